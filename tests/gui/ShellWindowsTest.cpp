/*
 * Tests the main shell window and its smaller windows: the navigation bar and its items, the
 * defaults and control-panel windows, the password, error and notice dialogs, and the guard
 * against a second running copy. Tests on ShellFixture get fresh database files and a TestEnv
 * whose context, settings store and scripted prompter the windows use. Windows are built on that
 * context and driven through their public widgets and methods. Results are then checked in three
 * places: widget state, stored settings and rows of the program database.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "shell/SingleInstance.h"
#include "shell/ui/ControlPanelWindow.h"
#include "shell/ui/DisclaimerWindow.h"
#include "shell/ui/DefaultsWindow.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/PasswordDialog.h"
#include "support/TestEnv.h"
#include "trace/ui/ErrorDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QSpinBox>
#include <QToolBox>
#include <QDockWidget>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vk;
using test::TestEnv;

namespace {
struct ShellFixture : ::testing::Test {
    TestEnv env;
    void SetUp() override { createDatabaseFiles(env.dbFolder()); }
    // Finds the navigation bar's dock by its object name.
    QDockWidget* dock(MainWindow& w) { return w.findChild<QDockWidget*>(QStringLiteral("SSListBar1")); }
};
} // namespace

TEST_F(ShellFixture, AFreshProfileOpensWithEveryDefault)
{
    MainWindow w(*env.ctx);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Velkora Plus by Quillfern"));
    // The default size is given in twips and converted to pixels: 8550 by 7425 twips.
    EXPECT_EQ(w.size(), QSize(w.twipsToPixels(8550), w.twipsToPixels(7425)));
    EXPECT_EQ(w.dockWidgetArea(dock(w)), Qt::LeftDockWidgetArea);
    // 1500 twips, or wider where the longest caption word needs it.
    EXPECT_EQ(w.barWidthTwips(), 1500);
    EXPECT_EQ(dock(w)->width(), std::max(w.twipsToPixels(1500), w.minimumBarWidth()));
    // The first status panel is kept as wide as the bar.
    EXPECT_EQ(w.statusPanel(1)->width(), dock(w)->width());
    EXPECT_EQ(w.statusPanel(3)->text(), QStringLiteral("12/12/2026"));
    // Three groups hold all the items listed next, in this order.
    EXPECT_EQ(w.navigationBar()->count(), 3);
    EXPECT_EQ(w.itemKeys(), (QStringList{QStringLiteral("Home"), QStringLiteral("Warranties"), QStringLiteral("Dashboard"),
                                         QStringLiteral("Credit"), QStringLiteral("Transmit"), QStringLiteral("Reports"), QStringLiteral("ZNAD"),
                                         QStringLiteral("Support"), QStringLiteral("Updates"), QStringLiteral("Exit"),
                                         QStringLiteral("Organization"), QStringLiteral("Reps"), QStringLiteral("Customers"),
                                         QStringLiteral("Dealers"), QStringLiteral("Lienholders"), QStringLiteral("Defaults"),
                                         QStringLiteral("Data"), QStringLiteral("Repair"), QStringLiteral("Backup")}));
    // At start the only child window is the main form.
    ASSERT_EQ(w.mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(w.mdiArea()->subWindowList()[0]->widget()->objectName(), QStringLiteral("frmMain"));
}

TEST_F(ShellFixture, ItemsFollowOrganizationInternetAndWebLink)
{
    {
        // Both databases are closed at the end of this block, before MainWindow reads them.
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        db.exec(QStringLiteral("INSERT INTO [Finance Company] ([Name], [OrgType]) VALUES ('FIRST BANK', 'Lender')"));
        Database prog(dbfile::path(env.dbFolder(), DbFile::Program));
        // Setting Icon0 and Icon1 to -1 switches options that change which items appear.
        prog.exec(QStringLiteral("UPDATE [Icons] SET [Icon0] = -1, [Icon1] = -1"));
    }
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Internet Connection"), 2);
    // A web.txt in the program folder adds the web item; removing it and rebuilding the menu drops
    // the item again.
    QFile web(env.programFolder() + QStringLiteral("/web.txt"));
    ASSERT_TRUE(web.open(QIODevice::WriteOnly));
    web.write("www.quillfern.com\n");
    web.close();
    MainWindow w(*env.ctx);
    const QStringList captions = w.itemCaptions();
    EXPECT_TRUE(captions.contains(QStringLiteral("Process Sales")));
    EXPECT_FALSE(captions.contains(QStringLiteral("Host Communications")));
    EXPECT_FALSE(captions.contains(QStringLiteral("Lienholders")));
    EXPECT_FALSE(captions.contains(QStringLiteral("Credit Bureaus")));
    EXPECT_FALSE(captions.contains(QStringLiteral("Serious Automotive Software")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Check Us Out On The WEB")));

    QFile::remove(web.fileName());
    w.rebuildMenu();
    EXPECT_FALSE(w.itemKeys().contains(QStringLiteral("WEB")));
}

TEST_F(ShellFixture, AClickWhileTransmittingOnlyShowsTheNotice)
{
    MainWindow w(*env.ctx);
    w.openChild(new QLabel(QStringLiteral("child")), false);
    ASSERT_EQ(w.mdiArea()->subWindowList().size(), 2);
    // While busy, a navigation click only shows the notice and leaves both child windows open.
    env.ctx->busy = true;
    w.clickItem(QStringLiteral("Defaults"));
    EXPECT_EQ(env.prompter.messages(),
              QStringList{QStringLiteral("Transmission to the host is still in progress!  You must wait until the "
                                         "operation is finished before leaving this screen!")});
    EXPECT_EQ(w.mdiArea()->subWindowList().size(), 2);

    env.ctx->busy = false;
    w.clickItem(QStringLiteral("Defaults"));
    // Once not busy, Defaults replaces every open child, and after the deferred deletes only
    // frmDefaults remains.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto windows = w.mdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->widget()->objectName(), QStringLiteral("frmDefaults"));
}

TEST_F(ShellFixture, DockRightMovesTheBarAtOnceAndIsRemembered)
{
    {
        MainWindow w(*env.ctx);
        w.clickItem(QStringLiteral("Defaults"));
        auto* defaults = w.findChild<DefaultsWindow*>();
        ASSERT_NE(defaults, nullptr);
        // Alignment index 1 moves the bar to the right at once, and the slider sets its width in
        // twips.
        defaults->cboAlign->setCurrentIndex(1);
        EXPECT_EQ(w.dockWidgetArea(dock(w)), Qt::RightDockWidgetArea);
        defaults->slider1->setValue(2400);
        EXPECT_EQ(dock(w)->width(), w.twipsToPixels(2400));
        w.close();
    }
    // Right alignment is stored as 4 and read back by the next window.
    EXPECT_EQ(env.settings->readInt(QStringLiteral("Settings"), QStringLiteral("BarAlign")), 4);
    MainWindow again(*env.ctx);
    EXPECT_EQ(again.dockWidgetArea(dock(again)), Qt::RightDockWidgetArea);
    EXPECT_EQ(again.barAlign(), 4);
}

TEST_F(ShellFixture, ShutdownClosesEveryChildWindowFirst)
{
    MainWindow w(*env.ctx);
    w.openChild(new QLabel(QStringLiteral("one")), false);
    w.openChild(new QLabel(QStringLiteral("two")), false);
    int openAtBackup = -1;
    // The hook runs after the children are closed and records how many were still open, which must
    // be 0.
    w.afterChildrenClosed = [&] { openAtBackup = static_cast<int>(w.mdiArea()->subWindowList().size()); };
    w.close();
    EXPECT_EQ(openAtBackup, 0);
    // The window's width is saved in twips on close.
    EXPECT_EQ(env.settings->readInt(QStringLiteral("Settings"), QStringLiteral("Width")), w.pixelsToTwips(w.width()));
}

TEST_F(ShellFixture, DefaultSettingsWindowReadsAndSavesTheSettings)
{
    MainWindow w(*env.ctx);
    w.clickItem(QStringLiteral("Defaults"));
    auto* d = w.findChild<DefaultsWindow*>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral(" Default Settings"));
    EXPECT_EQ(d->labVin->text(), QStringLiteral("Vin-Decoder In-Active"));
    EXPECT_EQ(d->txtSales->text(), QStringLiteral("10"));
    EXPECT_FALSE(d->cmdRecreate->isEnabled());
    d->txtSales->setText(QStringLiteral("25"));
    d->cboAccess->setCurrentIndex(2);
    d->cboSize->setCurrentIndex(1);
    // The icon size is already stored while the window is still open; the sales queue size is
    // checked after it closes.
    EXPECT_EQ(env.settings->readInt(QStringLiteral("Settings"), QStringLiteral("Icons")), 1);
    d->parentWidget()->close();
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Sales Que")), QStringLiteral("25"));
    // Access index 2 is stored as Internet Connection 2.
    EXPECT_EQ(env.settings->readInt(QStringLiteral("Settings"), QStringLiteral("Internet Connection")), 2);

    // "&Verify Database" runs every upgrade step and says so.
    w.clickItem(QStringLiteral("Defaults"));
    // The window is looked up again because the earlier one was closed.
    d = w.findChild<DefaultsWindow*>();
    env.prompter.clear();
    d->cmdVerify->click();
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("Databases Verified!")});
}

TEST_F(ShellFixture, ControlPanelEditsOptionsAndAddresses)
{
    {
        Database prog(dbfile::path(env.dbFolder(), DbFile::Program));
        // The Icons table is emptied, so accepting the panel must write its row anew.
        prog.exec(QStringLiteral("DELETE FROM [Icons]"));
        prog.exec(QStringLiteral("INSERT INTO [ProgramA] ([PlanID], [GroupID]) VALUES (1, 3)"));
    }
    {
        ControlPanelWindow panel(*env.ctx);
        EXPECT_EQ(panel.windowTitle(), QStringLiteral("Control Panel"));
        EXPECT_EQ(panel.groups->rowCount(), 1);
        // Group 3 from ProgramA is shown as "Group  3", with two spaces.
        EXPECT_EQ(panel.groups->item(0, 1)->text(), QStringLiteral("Group  3"));
        EXPECT_EQ(panel.combo1->currentIndex(), 1);
        EXPECT_EQ(panel.addresses[1]->text(), QStringLiteral("http://service.quillfern.com/SVRAddWS.asp"));
        panel.flags[3]->setChecked(true);
        panel.txtReorder->setValue(25);
        panel.txtDisclaimer->setPlainText(QString(300, QLatin1Char('D')));
        // The box cuts the 300 characters down to 255, which is also what gets stored.
        EXPECT_EQ(panel.txtDisclaimer->toPlainText().size(), 255);
        panel.combo1->setCurrentIndex(2);
        panel.addresses[1]->setText(QStringLiteral("http://127.0.0.1:8080/SVRAddWS.asp"));
        // Accepting writes flags[3] as Icon3 = -1 while Icon2 keeps 0, and combo1 index 2 becomes
        // Error Tracking "2".
        panel.accept();
    }
    Database prog(dbfile::path(env.dbFolder(), DbFile::Program));
    const QSqlRecord r = prog.rows(QStringLiteral("SELECT * FROM [Icons]"))[0];
    EXPECT_EQ(r.value(QStringLiteral("Icon3")).toInt(), -1);
    EXPECT_EQ(r.value(QStringLiteral("Icon2")).toInt(), 0);
    EXPECT_EQ(r.value(QStringLiteral("ReOrderAt")).toInt(), 25);
    EXPECT_EQ(r.value(QStringLiteral("FactoryDisclaimer")).toString().size(), 255);
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Error Tracking")), QStringLiteral("2"));
    EXPECT_EQ(env.settings->read(QStringLiteral("Options"), QStringLiteral("SVR Sale")),
              QStringLiteral("http://127.0.0.1:8080/SVRAddWS.asp"));
}

TEST_F(ShellFixture, ControlPanelSetsTheServiceHostAndTheAddressesThatFollowIt)
{
    const QString sale = QStringLiteral("Sales Server Address");
    {
        ControlPanelWindow panel(*env.ctx);
        EXPECT_EQ(panel.txtServiceHost->text(), QStringLiteral("service.quillfern.com"));
        // The host's label sits on the server page with the addresses.
        auto* form = qobject_cast<QFormLayout*>(panel.txtServiceHost->parentWidget()->layout());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(qobject_cast<QLabel*>(form->labelForField(panel.txtServiceHost))->text(), QStringLiteral("Service Host"));
        EXPECT_EQ(panel.addresses[0]->parentWidget(), panel.txtServiceHost->parentWidget());
        ASSERT_EQ(qobject_cast<QLabel*>(form->labelForField(panel.addresses[1]))->text(), sale);

        // An address typed in by hand keeps its text when the host changes, while the addresses
        // built from the host follow it.
        panel.addresses[0]->setText(QStringLiteral("http://accounts.example.net/SVRAddUser.asp"));  // typed in: stays
        panel.txtServiceHost->setFocus();
        panel.txtServiceHost->selectAll();
        // Select-all then typing replaces the host; addresses 1 and 5 are rebuilt on the new host
        // as each key arrives.
        QTest::keyClicks(panel.txtServiceHost, QStringLiteral("127.0.0.1:8080"));
        EXPECT_EQ(panel.addresses[1]->text(), QStringLiteral("http://127.0.0.1:8080/SVRAddWS.asp"));
        EXPECT_EQ(panel.addresses[5]->text(), QStringLiteral("http://127.0.0.1:8080/SVRUpdates.asp"));
        EXPECT_EQ(panel.addresses[0]->text(), QStringLiteral("http://accounts.example.net/SVRAddUser.asp"));
        panel.accept();
        EXPECT_EQ(panel.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(env.prompter.messages().isEmpty());
    EXPECT_EQ(env.settings->read(QStringLiteral("Options"), QStringLiteral("Service Host")), QStringLiteral("127.0.0.1:8080"));
    EXPECT_EQ(env.settings->read(QStringLiteral("Options"), QStringLiteral("SVR Sale")),
              QStringLiteral("http://127.0.0.1:8080/SVRAddWS.asp"));
    EXPECT_EQ(env.settings->read(QStringLiteral("Options"), QStringLiteral("SVR New Account")),
              QStringLiteral("http://accounts.example.net/SVRAddUser.asp"));
    // The fixed addresses go to the new host as well.
    EXPECT_EQ(env.settings->serviceUrl(QStringLiteral("/SVRDataCheck.asp")), QStringLiteral("http://127.0.0.1:8080/SVRDataCheck.asp"));
    {
        ControlPanelWindow again(*env.ctx);
        EXPECT_EQ(again.txtServiceHost->text(), QStringLiteral("127.0.0.1:8080"));
    }

    // A host that makes no address is refused with its reason; the window stays and nothing is saved.
    const QStringList bad = {QString(), QStringLiteral("   "), QStringLiteral("http://127.0.0.1"), QStringLiteral("bad host"),
                             QStringLiteral("example.com/path"), QStringLiteral("user@example.com"), QStringLiteral("example.com:port")};
    for (const QString& host : bad) {
        SCOPED_TRACE(host.toStdString());
        env.prompter.clear();
        ControlPanelWindow panel(*env.ctx);
        panel.show();
        panel.txtServiceHost->setText(host);
        panel.combo1->setCurrentIndex(0);
        panel.accept();
        EXPECT_TRUE(panel.isVisible());
        ASSERT_EQ(env.prompter.messages().size(), 1);
        EXPECT_TRUE(env.prompter.messages()[0].startsWith(QStringLiteral("The Service Host")));
        // Neither the bad host nor the combo change made in the same accept is saved; Error
        // Tracking stays at 1.
        EXPECT_EQ(env.settings->read(QStringLiteral("Options"), QStringLiteral("Service Host")), QStringLiteral("127.0.0.1:8080"));
        EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Error Tracking")), QStringLiteral("1"));
        // Restored and rejected, the window closes without a prompt.
        panel.txtServiceHost->setText(QStringLiteral("127.0.0.1:8080"));
        panel.combo1->setCurrentIndex(1);
        panel.reject();
        EXPECT_FALSE(panel.isVisible());
    }

    // A host stored elsewhere in another form is not the window's to judge while it stays as it is.
    env.prompter.clear();
    // Saved straight into the settings, so the window only shows it; accepting without touching it
    // neither warns nor rewrites it.
    env.settings->save(QStringLiteral("Options"), QStringLiteral("Service Host"), QStringLiteral("127.0.0.1:8080/vk"));
    {
        ControlPanelWindow panel(*env.ctx);
        panel.show();
        panel.accept();
        EXPECT_FALSE(panel.isVisible());
    }
    EXPECT_TRUE(env.prompter.messages().isEmpty());
    EXPECT_EQ(env.settings->read(QStringLiteral("Options"), QStringLiteral("Service Host")), QStringLiteral("127.0.0.1:8080/vk"));
}

TEST_F(ShellFixture, PasswordAndErrorDialogs)
{
    PasswordDialog pw(*env.ctx);
    pw.entry()->setText(QStringLiteral("guess"));
    // A wrong entry is refused with a message and leaves the dialog unaccepted; the right one is
    // accepted.
    pw.ok();
    EXPECT_FALSE(pw.accepted());
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("The password you have entered is incorrect!  Please try again!")});
    pw.entry()->setText(QStringLiteral("quorvane"));
    pw.ok();
    EXPECT_TRUE(pw.accepted());

    ErrorReport report;
    report.module = QStringLiteral("VINbas");
    report.procedure = QStringLiteral("Sub DecodeVIN");
    report.number = 13;
    report.description = QStringLiteral("Type mismatch");
    ErrorDialog dialog(report);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Program Error Intercepted"));
    // The report is shown as 4 entries.
    EXPECT_EQ(dialog.viewList()->count(), 4);
    dialog.commentBox()->setPlainText(QStringLiteral("saving a sale"));
    dialog.close();  // only the buttons end it
    // The click is queued before exec() because exec() blocks; breaking out keeps the comment
    // typed earlier.
    QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QPushButton*>(QStringLiteral("cmdBreak"))->click(); });
    dialog.exec();
    EXPECT_TRUE(dialog.answer().breakTo);
    EXPECT_EQ(dialog.answer().comment, QStringLiteral("saving a sale"));
}

TEST_F(ShellFixture, WebItemAsksFirstAndReportsAFailedBrowser)
{
    QFile web(env.programFolder() + QStringLiteral("/web.txt"));
    ASSERT_TRUE(web.open(QIODevice::WriteOnly));
    web.write("www.quillfern.com\n");
    web.close();
    MainWindow w(*env.ctx);
    QStringList opened;
    // Records each URL and reports failure, so the failure message can be checked without starting
    // a browser.
    env.ctx->openUrl = [&](const QString& url) {
        opened << url;
        return false;
    };
    // "Internet Connection" 1: the user is asked first; No stops.
    env.prompter.queueMessageAnswer(MsgAnswer::No);
    w.clickItem(QStringLiteral("WEB"));
    EXPECT_TRUE(opened.isEmpty());
    env.prompter.queueMessageAnswer(MsgAnswer::Yes);
    w.clickItem(QStringLiteral("WEB"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://www.quillfern.com")});
    const QStringList messages = env.prompter.messages();
    // Three messages: the question after each click, then the failure notice.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("To use this feature you must have Internet access on this PC.")));
    EXPECT_EQ(messages[2], QStringLiteral("Unable to access the Internet, please check your connection properties and retry!"));
}

TEST_F(ShellFixture, MainWindowLoadSetsTheDefaultGroupAndNoticeWindowSavesItsChoices)
{
    {
        Database prog(dbfile::path(env.dbFolder(), DbFile::Program));
        prog.exec(QStringLiteral("INSERT INTO [ProgramA] ([PlanID], [GroupID]) VALUES (1, 7)"));
        prog.exec(QStringLiteral("UPDATE [Icons] SET [FactoryDisclaimer] = 'NOT A FACTORY WARRANTY'"));
    }
    MainWindow w(*env.ctx);
    // The first load leaves the Warranty Group setting empty.
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Warranty Group")), QString());
    MainWindow again(*env.ctx);  // the first load listed group 7; the next one takes it as the default
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Warranty Group")), QStringLiteral("Group  7"));

    DisclaimerWindow notice(*env.ctx);
    EXPECT_EQ(notice.windowTitle(), QStringLiteral("IMPORTANT NOTICE"));
    // With the one-time box checked, accepting stores OneTimeMessages as -1 and Flasher as 0.
    notice.chkOneTime->setChecked(true);
    notice.accept();
    EXPECT_EQ(env.settings->readInt(QStringLiteral("Settings"), QStringLiteral("OneTimeMessages")), -1);
    EXPECT_EQ(env.settings->readInt(QStringLiteral("Settings"), QStringLiteral("Flasher")), 0);
}

TEST(SingleInstance, ASecondStartAsksTheFirstToComeForward)
{
    // The process ID keeps the name apart from other test runs on the same machine.
    const QString name = QStringLiteral("velkora-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance first(name);
    ASSERT_TRUE(first.claim());
    int asked = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++asked; });
    SingleInstance second(name);
    // The second claim fails, and instead it asks the first instance to come forward.
    EXPECT_FALSE(second.claim());
    // Events are processed for up to 50 rounds of 20 ms until the request arrives, and exactly one
    // request must arrive.
    for (int i = 0; i < 50 && asked == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(asked, 1);
}
