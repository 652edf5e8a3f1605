// The VIN box of the Sales Editor and the "Other Vehicle Details" window, decoding
// with the library and the sample data of the program folder.
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "sales/VinDecoder.h"
#include "sales/ui/OtherDetailsWindow.h"
#include "sales/ui/SaleEditorWindow.h"
#include "shell/ui/DefaultsWindow.h"
#include "shell/ui/MainWindow.h"
#include "support/TestEnv.h"
#include "support/WindowTesting.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::sales;
using test::TestEnv;
using test::child;
using test::showActive;

namespace {

// Each test gets a fresh database folder with the schema files created, its own connection to the
// sales file for setting up and checking rows, and a started VIN decoder that is registered in the
// context.
struct VinStepWindowFixture : ::testing::Test {
    TestEnv env;
    std::unique_ptr<Database> db;
    std::unique_ptr<VinDecoder> decoder;

    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
        // The decoder finds its library through programFolder; the reset test below shows that
        // another folder leaves it off.
        env.ctx->programFolder = QStringLiteral(VK_PROGRAM_BIN);
        decoder = std::make_unique<VinDecoder>(*env.ctx);
        decoder->startVINDecoder();
        // A fatal failure in SetUp skips the test body, so no test here runs without a working
        // decoder.
        ASSERT_TRUE(decoder->available());
        env.ctx->vinDecoder = decoder.get();
    }
    // Inserts a Deal row from Status, CertCode and INS, in that order, and returns its ID; values
    // must hold exactly three entries.
    long long addSale(const QVariantList& values)
    {
        db->exec(QStringLiteral("INSERT INTO [Deal] ([Status], [CertCode], [INS]) VALUES (?, ?, ?)"), values);
        return db->lastInsertId();
    }
};

// Types a VIN into the box and leaves it with Tab.
void typeVin(SaleEditorWindow& w, const QString& vin)
{
    // Mouse-reason focus and selectAll make the typed text replace the old VIN. Tab then takes
    // focus out of the box, which is when decoding happens. processEvents lets queued handlers
    // finish before the caller checks the fields.
    auto* box = child<QLineEdit>(w, QStringLiteral("txtVin"));
    box->setFocus(Qt::MouseFocusReason);
    box->selectAll();
    QTest::keyClicks(box, vin);
    QTest::keyClick(box, Qt::Key_Tab);
    QApplication::processEvents();
}

} // namespace

TEST_F(VinStepWindowFixture, LeavingTheVinBoxFillsTheVehicle)
{
    const long long id = addSale({0, QString(), QString()});
    SaleEditorWindow w(*env.ctx, id);
    showActive(w);

    // A VIN typed in lower case comes back in upper case after decoding.
    typeVin(w, QStringLiteral("1hgcm82633a004352"));
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtVin"))->text(), QStringLiteral("1HGCM82633A004352"));
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtYear"))->text(), QStringLiteral("2003"));
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtMake"))->text(), QStringLiteral("HONDA"));
    EXPECT_EQ(child<QComboBox>(w, QStringLiteral("cboDrive"))->currentText(), QStringLiteral("2WD/FWD"));
    EXPECT_FALSE(child<QCheckBox>(w, QStringLiteral("chkTurbo"))->isChecked());
    // A VIN that decodes raises no message; joining the messages prints any that did appear when
    // the check fails.
    EXPECT_TRUE(env.prompter.messages().isEmpty()) << env.prompter.messages().join(u'|').toStdString();

    // Another VIN: a 4WD turbo truck ticks what it has.
    typeVin(w, QStringLiteral("1FTFW1ET7EFA12345"));
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtYear"))->text(), QStringLiteral("2014"));
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtMake"))->text(), QStringLiteral("FORD"));
    EXPECT_EQ(child<QComboBox>(w, QStringLiteral("cboDrive"))->currentText(), QStringLiteral("4WD/AWD"));
    EXPECT_TRUE(child<QCheckBox>(w, QStringLiteral("chkTurbo"))->isChecked());

    // A VIN that does not decode says why and leaves the vehicle.
    typeVin(w, QStringLiteral("1FTFW1ET8EFA12345"));
    // The prompter was never cleared, so exactly one message in total also shows that both earlier
    // VINs decoded silently.
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("VIN is incorrect!")});
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtMake"))->text(), QStringLiteral("FORD"));

    // Closing stores the vehicle, which comes from the second VIN because the failed third one
    // changed nothing; the model shows a decoded value that is not one of the checked boxes.
    EXPECT_TRUE(w.close());
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT [Car_Year] FROM [Deal] WHERE [ID] = ?"), {id}).toInt(), 2014);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT [Vin_Model] FROM [Deal] WHERE [ID] = ?"), {id}).toString(),
              QStringLiteral("F-150"));
}

TEST_F(VinStepWindowFixture, OtherVehicleInfoListsTheDetails)
{
    // CertCode VK7 and INS I-9 show up again as the last rows of the details grid.
    const long long id = addSale({0, QStringLiteral("VK7"), QStringLiteral("I-9")});
    SaleEditorWindow w(*env.ctx, id);
    showActive(w);
    typeVin(w, QStringLiteral("1HGCM82633A004352"));

    auto* other = child<QPushButton>(w, QStringLiteral("cmdOther"));
    ASSERT_TRUE(other->isEnabled());
    EXPECT_EQ(other->text(), QStringLiteral("&Other Vehicle Info"));
    bool seen = false;
    // The click runs the dialog modally and blocks, so the checks are queued to run inside its
    // event loop. reject() ends the loop, and seen confirms the lambda actually ran.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<OtherDetailsWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->objectName(), QStringLiteral("frmOther"));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Other Vehicle Details"));
        // The expected size is given in twips and converted with the dialog's own twipsToPixels;
        // equal minimum and maximum sizes mean the window cannot be resized.
        EXPECT_EQ(dialog->size(), QSize(dialog->twipsToPixels(6345), dialog->twipsToPixels(5655)));
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        QTableView* grid = dialog->dbgOther;
        EXPECT_EQ(grid->geometry().size(), dialog->size());   // the grid fills the window
        const QAbstractItemModel* m = grid->model();
        EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Description"));
        EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
        // 27 decoded rows are followed by 4 rows from the sale; a field the sale leaves unset
        // shows an empty value.
        ASSERT_EQ(m->rowCount(), 27 + 4);
        EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("Model Year"));
        EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("2003"));
        EXPECT_EQ(m->index(2, 1).data().toString(), QStringLiteral("ACCORD"));
        const char* const names[] = {"Cert Code", "Cont-Version", "ACIN", "INS"};
        const char* const values[] = {"VK7", "", "", "I-9"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(m->index(27 + i, 0).data().toString(), QLatin1String(names[i]));
            EXPECT_EQ(m->index(27 + i, 1).data().toString(), QLatin1String(values[i]));
        }
        dialog->reject();
    });
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(w.close());
}

TEST_F(VinStepWindowFixture, TheMainWindowStartsTheDecoderAndThePreferencesShowIt)
{
    // The fixture's decoder is released first, so available() being true afterwards proves that
    // building the MainWindow started it.
    decoder->release();
    MainWindow w(*env.ctx);
    EXPECT_TRUE(decoder->available());   // started by the load
    w.clickItem(QStringLiteral("Defaults"));
    auto* d = w.findChild<DefaultsWindow*>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->labVin->text(), QStringLiteral("Vin-Decoder Ready"));
    EXPECT_TRUE(d->labVin->styleSheet().contains(QStringLiteral("background: #00c000")));

    // Reset: yellow while the decoder starts under the hourglass, then the state again.
    QStringList whileBusy;
    // echo is called for every prompter record. When the hourglass switches on, it captures the
    // label's text and style, which shows the state while the decoder is starting.
    env.prompter.echo = [&](const ScriptedPrompter::Record& r) {
        if (r.kind == ScriptedPrompter::Kind::Busy && r.flag)
            whileBusy << d->labVin->text() + QLatin1Char(' ') + d->labVin->styleSheet();
    };
    d->cmdVinReset->click();
    ASSERT_EQ(whileBusy.size(), 1);
    EXPECT_TRUE(whileBusy[0].startsWith(QStringLiteral("Initializing Vin-Decoder...")));
    EXPECT_TRUE(whileBusy[0].contains(QStringLiteral("background: #ffff00")));
    EXPECT_EQ(d->labVin->text(), QStringLiteral("Vin-Decoder Ready"));

    // Without its library the decoder stays off.
    env.ctx->programFolder = env.programFolder();
    d->cmdVinReset->click();
    EXPECT_FALSE(decoder->available());
    EXPECT_EQ(d->labVin->text(), QStringLiteral("Vin-Decoder In-Active"));
    EXPECT_TRUE(d->labVin->styleSheet().contains(QStringLiteral("background: #ff0000")));
    env.ctx->programFolder = QStringLiteral(VK_PROGRAM_BIN);
    d->cmdVinReset->click();
    EXPECT_TRUE(decoder->available());

    // Closing the main window releases it.
    env.prompter.echo = nullptr;
    // echo was cleared just before, so the lambda, which reads d, does not run while the window
    // closes.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(decoder->available());
}
