/*
 * Drives the backup, update notice, support ticket and account setup windows through their
 * widgets. It runs them against a TestEnv with fresh database files and a stored dealer name.
 * Folder pickers and prompts are replaced through chooseFolder and env.prompter, so each test runs
 * without a user. Results are checked in settings, files on disk and prompter messages, and with
 * VK_SHOT_DIR set, shot() saves each window as a picture.
 */
#include "backup/ui/BackupWindow.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "server/SoapClient.h"
#include "settings/SettingsStore.h"
#include "support/TestEnv.h"
#include "updates/ui/UpdatesWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace vk;

namespace {

// With VK_SHOT_DIR set, each window is saved as a picture to look at.
void shot(QWidget& w, const char* name)
{
    // An empty or unset variable means no pictures; the name plus ".png" becomes the file name.
    const QString dir = qEnvironmentVariable("VK_SHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(QLatin1String(name) + QStringLiteral(".png")));
}

struct Windows : ::testing::Test {
    test::TestEnv env;
    void SetUp() override
    {
        // Every window here reads the databases, so the files are created before each test; the
        // QFS_Server row supplies the dealer name "ACME MOTORS".
        createDatabaseFiles(env.dbFolder());
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        db.exec(QStringLiteral("INSERT INTO [QFS_Server] ([UserName], [CorpID]) VALUES ('ACME MOTORS', '0')"));
    }
};

} // namespace

TEST_F(Windows, BackupWindowBacksUpIntoTheChosenFolderAndSaysWhere)
{
    backup::BackupWindow w(*env.ctx);
    w.resize(900, 600);
    w.show();
    EXPECT_EQ(w.Combo1->currentIndex(), 0);
    EXPECT_EQ(w.Label1_2->text(),
              QStringLiteral("Insert a blank floppy disk in your floppy drive and click the 'Start' button ..."));
    const QString target = env.path(QStringLiteral("usb"));
    QDir().mkpath(target);
    // Replaces the folder dialog, so the click on labPath picks target at once.
    w.chooseFolder = [&](const QString&) { return target; };
    QTest::mouseClick(w.labPath, Qt::LeftButton);
    // labWhere shows the archive path with native separators.
    EXPECT_TRUE(w.labWhere->text().contains(QDir::toNativeSeparators(target + QStringLiteral("/Backup.zip"))));
    // The backup has finished when the click returns, so the archive and the message are checked
    // right after it.
    QTest::mouseClick(w.SSCommand1, Qt::LeftButton);
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/Backup.zip")));
    EXPECT_EQ(env.prompter.messages().size(), 1);
    EXPECT_TRUE(env.prompter.messages()[0].startsWith(QStringLiteral("Backup Operation Successful!")));
    // After success the status text, frame title and progress bar are back to their idle state.
    EXPECT_EQ(w.labStat->text(), QString());
    EXPECT_EQ(w.fraStatus->title(), QStringLiteral("Status"));
    EXPECT_EQ(w.bar->value(), 0);

    w.Combo1->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user picks, so it is
    // emitted by hand to reach the window's handler.
    Q_EMIT w.Combo1->activated(1);
    EXPECT_EQ(w.Label1_2->text(), QStringLiteral("Insert your previously created backup disk in your floppy drive and "
                                                 "click the 'Start' button ..."));
    shot(w, "backup-window");
    w.close();
    // Closing stores the chosen folder under Settings/Backup Path.
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Backup Path")), w.core().folder());
}

// The backup's progress dialog: "Backing Up Data ..." with "Cancel"; a cancel stops
// the backup with no archive written and says so.
TEST_F(Windows, BackupProgressDialogCancelsTheBackup)
{
    backup::BackupWindow w(*env.ctx);
    w.resize(900, 600);
    w.show();
    const QString target = env.path(QStringLiteral("usb"));
    QDir().mkpath(target);
    w.chooseFolder = [&](const QString&) { return target; };
    QTest::mouseClick(w.labPath, Qt::LeftButton);

    // At the first file the dialog is up (shown at once here rather than after a
    // second) and the user presses its Cancel.
    QString label;
    bool hadCancel = false;
    // Keeps the window's own refresh and runs it first, so the status label is current before it
    // is read.
    const auto refresh = w.core().changed;
    w.core().changed = [&] {
        refresh();
        auto* dialog = w.findChild<QProgressDialog*>(QStringLiteral("dlgProgress"));
        // Acts only once, on the first call where the dialog exists, nothing has been recorded yet
        // and the status shows "Adding to archive ... (".
        if (!dialog || !label.isEmpty() || !w.labStat->text().startsWith(QStringLiteral("Adding to archive ... (")))
            return;
        dialog->show();
        // Lets the dialog lay out, so its label and Cancel button can be read.
        QApplication::processEvents();
        label = dialog->labelText();
        auto* cancel = dialog->findChild<QPushButton*>();
        hadCancel = cancel && cancel->isVisible();
        if (!qEnvironmentVariableIsEmpty("VK_SHOT_DIR")) {
            shot(*dialog, "backup-progress");
            shot(*w.window(), "backup-progress-window");
        }
        // Time to take a picture of the screen (under a real display).
        if (const int hold = qEnvironmentVariableIntValue("VK_SHOT_HOLD_MS"); hold > 0)
            QTest::qWait(hold);
        // The click happens inside the backup's own callback, as a user would press Cancel
        // mid-run.
        if (cancel)
            QTest::mouseClick(cancel, Qt::LeftButton);
    };
    QTest::mouseClick(w.SSCommand1, Qt::LeftButton);
    EXPECT_TRUE(label.startsWith(QStringLiteral("Adding to archive ... ("))) << label.toStdString();
    EXPECT_TRUE(hadCancel);
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/Backup.zip")));
    // Not even a partial or temporary file may remain in the folder.
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    ASSERT_EQ(env.prompter.messages().size(), 1);
    EXPECT_EQ(env.prompter.messages()[0], QStringLiteral("Backup cancelled. No archive was written."));
    // The dialog went with the run.
    EXPECT_EQ(w.findChild<QProgressDialog*>(QStringLiteral("dlgProgress")), nullptr);
}

TEST_F(Windows, UpdateNotificationShowsTheNotesAndRemindsLater)
{
    // Each '*' starts an item and the text after '|' is not shown, which gives two items separated
    // by a blank line.
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("UpdateVersion"), QStringLiteral("9.001"));
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("UpdateNotes"),
                       QStringLiteral("*Faster printing*New rate tables|ignored"));
    updates::UpdatesWindow w(*env.ctx);
    w.show();
    EXPECT_EQ(w.labVersion->text(), QStringLiteral("Version (9.001) includes the following changes..."));
    EXPECT_EQ(w.txtNotes->toPlainText(), QStringLiteral("*Faster printing\n\n*New rate tables"));
    shot(w, "update-notification");
    // Cancel stores server::versionText() as UpdateVersion, replacing 9.001.
    QTest::mouseClick(w.CancelButton, Qt::LeftButton);
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("UpdateVersion")),
              server::versionText());
}

TEST_F(Windows, SupportTicketKeepsAnUnsentDescriptionAndAccountSetupShowsItsMode)
{
    // The inner scope destroys the first window before the second opens, so the kept text must
    // come from stored state.
    server::SoapClient client(*env.ctx);
    {
        updates::SupportTicketWindow w(*env.ctx, client);
        w.show();
        EXPECT_EQ(w.labDlr->text(), QStringLiteral("ACME MOTORS"));
        EXPECT_FALSE(w.labNotSent->isVisible());
        w.txtMsg0->setPlainText(QStringLiteral("The printer jams"));
        shot(w, "support-ticket");
        // Answers "No" to the unsent-message question; the next window shows that the text was
        // kept.
        env.prompter.queueAnswer(QStringLiteral("No"));
        QTest::mouseClick(w.cmdDone, Qt::LeftButton);
        EXPECT_EQ(env.prompter.messages().last(),
                  QStringLiteral("You have an unsent message!  Do you wish to send this message before exiting?"));
    }
    updates::SupportTicketWindow again(*env.ctx, client);
    again.show();
    EXPECT_EQ(again.txtMsg0->toPlainText(), QStringLiteral("The printer jams"));
    EXPECT_TRUE(again.labNotSent->isVisible());
    again.reject();

    updates::AccountSetupWindow a(*env.ctx, client);
    a.show();
    EXPECT_EQ(a.windowTitle(), QStringLiteral("New Account Setup"));
    EXPECT_EQ(a.cmdSubmit->text(), QStringLiteral("&Submit"));
    shot(a, "account-setup");
    // Focusing the eighth box asks for an ID. The answer "123" is padded with zeros to ten digits,
    // and the window switches from new-account to account mode.
    env.prompter.queueAnswer(QStringLiteral("123"));
    a.boxes[7]->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(a.boxes[7]->text(), QStringLiteral("0000000123"));
    EXPECT_EQ(a.windowTitle(), QStringLiteral("Account Setup"));
    EXPECT_EQ(a.cmdSubmit->text(), QStringLiteral("&Done"));
    QTest::mouseClick(a.cmdSubmit, Qt::LeftButton);
    // Done stores the padded ID as the user ID.
    EXPECT_EQ(server::getUserData(*env.ctx).userId, QStringLiteral("0000000123"));
}
