/*
 * Tests the certificate pool window and the block request window, both directly and as opened by
 * `GuiWindowHost`. SetUp creates the database files, calls `CertificatePool::movePool` and adds a
 * finance company whose CorpID "123" the block request window shows zero-padded as "0000000123".
 * The helper `show` makes a window active and flushes events before focus-dependent key input.
 * Pool contents are checked both in the window's grid and through a new `CertificatePool` reading
 * `blocks()`. Messages and the answers to them go through the scripted prompter in the test
 * environment.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "gui/GuiWindowHost.h"
#include "server/BlockRequest.h"
#include "server/CertificatePool.h"
#include "server/ui/BlockRequestWindow.h"
#include "server/ui/CertificatePoolWindow.h"
#include "settings/SettingKeys.h"
#include "support/FileDamage.h"
#include "support/TestEnv.h"
#include "support/WindowTesting.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::server;
using test::TestEnv;

namespace {

struct PoolWindows : ::testing::Test {
    TestEnv env;
    // Runs before every test, so each window starts from new database files and the same single
    // finance company.
    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        CertificatePool(*env.ctx).movePool();
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        db.exec(QStringLiteral("INSERT INTO [Finance Company] ([Name], [CorpID]) VALUES ('FIRST', '123')"));
    }
    static void show(QWidget& w)
    {
        // Activation and pending events are handled before `QTest` sends keys, so they reach the
        // focused box.
        w.show();
        QApplication::setActiveWindow(&w);
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(PoolWindows, CertificatePoolOpensLockedAndAddsABlockOnceUnlocked)
{
    CertificatePoolWindow w(*env.ctx);
    show(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Certificate Pool"));
    // The window size is fixed at 362×313.
    EXPECT_EQ(w.size(), QSize(362, 313));
    EXPECT_EQ(w.gridCaption(), QStringLiteral("Certificate Pool ... ") + dbfile::path(env.dbFolder(), DbFile::Pool));
    EXPECT_EQ(w.panCerts->text(), QStringLiteral("0 unused certificates remianing"));
    EXPECT_EQ(w.dbgPool->model()->rowCount(), 0);
    EXPECT_EQ(w.txtPassword->echoMode(), QLineEdit::Password);
    // The add frame, Remove and Command1 all start disabled until the password box unlocks them.
    EXPECT_FALSE(w.fraAdd->isEnabled());
    EXPECT_FALSE(w.cmdRemove->isEnabled());
    EXPECT_FALSE(w.Command1->isEnabled());

    w.txtPassword->setFocus();
    // The add controls unlock only while the box holds exactly the full password. Six characters
    // leave them locked, the seventh unlocks them, an eighth locks them again, and Backspace
    // unlocks them once more.
    QTest::keyClicks(w.txtPassword, QStringLiteral("KELPFI"));
    EXPECT_FALSE(w.fraAdd->isEnabled());
    QTest::keyClicks(w.txtPassword, QStringLiteral("N"));
    EXPECT_TRUE(w.fraAdd->isEnabled());
    EXPECT_TRUE(w.cmdRemove->isEnabled());
    QTest::keyClicks(w.txtPassword, QStringLiteral("x"));  // one character too many locks again
    EXPECT_FALSE(w.fraAdd->isEnabled());
    QTest::keyClick(w.txtPassword, Qt::Key_Backspace);
    ASSERT_TRUE(w.fraAdd->isEnabled());

    QTest::keyClicks(w.txtStart, QStringLiteral("500"));
    QTest::keyClicks(w.txtEnd, QStringLiteral("599"));
    // Queues "Yes" for the "Commit Certificates?" question, so the block is committed and
    // "Certificates Added!" follows.
    env.prompter.queueMessageAnswer(MsgAnswer::Yes);
    w.Command1->click();
    EXPECT_EQ(env.prompter.messages(),
              (QStringList{QStringLiteral("Commit Certificates?"), QStringLiteral("Certificates Added!")}));
    QAbstractItemModel* grid = w.dbgPool->model();
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Issued"));
    // Issued shows the fixed date that the test environment supplies, in MM/DD/YYYY form. Type is
    // "Manual" for blocks added in this window.
    EXPECT_EQ(grid->index(0, 0).data().toString(), QStringLiteral("12/12/2026"));
    EXPECT_EQ(grid->index(0, 1).data().toString(), QStringLiteral("500"));
    EXPECT_EQ(grid->index(0, 2).data().toString(), QStringLiteral("599"));
    EXPECT_EQ(grid->index(0, 3).data().toString(), QStringLiteral("Manual"));
    EXPECT_TRUE(w.txtStart->text().isEmpty());
    EXPECT_TRUE(w.txtEnd->text().isEmpty());
    // The unused count is end minus start: 599 - 500 = 99. After a commit both range boxes are
    // cleared.
    EXPECT_EQ(w.panCerts->text(), QStringLiteral("99 unused certificates remianing"));

    // Remove asks first; with "Yes" the only block goes and the count returns to 0.
    env.prompter.queueMessageAnswer(MsgAnswer::Yes);
    w.cmdRemove->click();
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(w.panCerts->text(), QStringLiteral("0 unused certificates remianing"));
}

TEST_F(PoolWindows, BlockRequestAddsTheValidatedBlock)
{
    BlockRequestWindow w(*env.ctx);
    show(w);
    // The title carries the company's CorpID padded with zeros to ten digits: "123" becomes
    // "0000000123".
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Certificate Block Request ... (User ID: 0000000123)"));
    EXPECT_EQ(w.size(), QSize(453, 239));
    EXPECT_EQ(w.labNote->text(),
              QStringLiteral("Certificate blocks are generally obtained automatically over the Internet.  However, if "
                             "you do not have access to the Internet then warranty blocks can be obtained over the "
                             "telephone.  Simply call us Mon. - Fri., 9am - 5pm ET.\r\rQuillfern\r(800) 555-0142"));
    EXPECT_FALSE(w.cmdValidate->isEnabled());

    // Leaving a box keeps its whole number.
    w.txtStart->setFocus();
    // Moving focus away trims the box to its leading whole number, so "1000x" becomes "1000".
    QTest::keyClicks(w.txtStart, QStringLiteral("1000x"));
    w.txtEnd->setFocus();
    TRY_EXPECT_EQ(w.txtStart->text(), QStringLiteral("1000"));
    QTest::keyClicks(w.txtEnd, QStringLiteral("1099.9"));
    // Clicking Image1 trims End in the same way ("1099.9" becomes "1099") and fills the
    // six-character site code, which enables Validate.
    w.Image1->click();
    EXPECT_EQ(w.txtEnd->text(), QStringLiteral("1099"));
    const QString site = w.labSiteCode->text();
    ASSERT_EQ(site.size(), 6);
    EXPECT_TRUE(w.cmdValidate->isEnabled());

    // A wrong code keeps everything.
    QTest::keyClicks(w.txtVCode, QStringLiteral("12345678"));
    w.cmdValidate->click();
    EXPECT_EQ(env.prompter.messages(),
              QStringList{QStringLiteral("The validation code is incorrect! Please enter correct code!")});
    EXPECT_EQ(w.labSiteCode->text(), site);
    EXPECT_EQ(w.txtStart->text(), QStringLiteral("1000"));
    EXPECT_TRUE(CertificatePool(*env.ctx).blocks().empty());

    env.prompter.clear();
    // The correct code is built from the same site code, range and padded user ID that the window
    // holds.
    w.txtVCode->setText(BlockRequest::validationCode(QStringLiteral("quillfern-site"), site, QStringLiteral("1000"),
                                                     QStringLiteral("1099"), QStringLiteral("0000000123")));
    w.cmdValidate->click();
    // The count is again end minus start: 1099 - 1000 = 99. On success every box is cleared and
    // Validate disabled.
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("99 Certificates Added!")});
    for (QLineEdit* box : {w.txtStart, w.txtEnd, w.labSiteCode, w.txtVCode})
        EXPECT_TRUE(box->text().isEmpty()) << box->objectName().toStdString();
    EXPECT_FALSE(w.cmdValidate->isEnabled());
    const auto blocks = CertificatePool(*env.ctx).blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].start, 1000);
    EXPECT_EQ(blocks[0].end, 1099);
    // A block added through this window is stored with type "Phone".
    EXPECT_EQ(blocks[0].type, QStringLiteral("Phone"));

    // A site code made for one block does not validate another.
    QTest::keyClicks(w.txtStart, QStringLiteral("2000"));
    QTest::keyClicks(w.txtEnd, QStringLiteral("2099"));
    w.Image1->click();
    ASSERT_TRUE(w.cmdValidate->isEnabled());
    // Any edit to the range after the site code was made clears that code and disables Validate. A
    // code for 2000–2099 therefore cannot validate 2000–20999.
    QTest::keyClicks(w.txtEnd, QStringLiteral("9"));
    EXPECT_TRUE(w.labSiteCode->text().isEmpty());
    EXPECT_FALSE(w.cmdValidate->isEnabled());
}

TEST_F(PoolWindows, TheWindowHostOpensBothModally)
{
    GuiWindowHost host;
    host.setContext(env.ctx.get());
    QStringList seen;
    // Each timer fires once, so `closeWhenShown` must be armed again before each host call. It
    // records the modal window's object name and closes it, which lets the blocking host call
    // return.
    const auto closeWhenShown = [&] {
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            seen << modal->objectName();
            modal->close();
        });
    };
    closeWhenShown();
    host.showCertificatePool();
    closeWhenShown();
    host.showBlockRequest();
    // Both calls opened a modal window, in order, with the object names "frmCert" and "frmObtain".
    EXPECT_EQ(seen, (QStringList{QStringLiteral("frmCert"), QStringLiteral("frmObtain")}));
}

TEST_F(PoolWindows, ADamagedPoolShowsTheErrorBoxNotAnEmptyPool)
{
    const QString file = dbfile::path(env.dbFolder(), DbFile::Pool);
    {
        // A real block goes in first, so an empty grid afterwards can only come from the damage
        // and not from an empty pool.
        Database db(file);
        db.exec(QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES "
                               "('2026-01-05', 100, 199, 'Internet')"));
    }
    // Damages the pool file's header so that reading the CertificatePool table fails.
    ASSERT_TRUE(test::damageFile(file, test::Damage::GarbageHeader, QStringLiteral("CertificatePool")));
    CertificatePoolWindow w(*env.ctx);
    show(w);
    // Opening the window produces exactly one Critical message titled "Error", and it names a
    // file.
    const auto m = env.prompter.records(ScriptedPrompter::Kind::Message);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].title, QStringLiteral("Error"));
    EXPECT_EQ(m[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(m[0].text.contains(QStringLiteral("vkcp.sfx"))) << m[0].text.toStdString();
    EXPECT_EQ(w.dbgPool->model()->rowCount(), 0);
    // No count: "0 unused certificates" would read as a pool used up.
    EXPECT_TRUE(w.panCerts->text().isEmpty()) << w.panCerts->text().toStdString();
}
