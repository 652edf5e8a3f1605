/*
 * Tests the host communication window and the server notice window against a scratch sales
 * database. The fixture seeds six deals that differ in Status, TransID, Lien ID and Cancelled, so
 * each list the window offers has a known set of certificates: sales to report, cancellations, and
 * sales with or without a lienholder. The helpers read results back through the grid. column and
 * ticks flatten a view's model into string lists, and stored reads a Deal field by certificate to
 * confirm what a grid edit or a send wrote. The send tests start a local SOAP test server, name it
 * as the Service Host option and answer each call by its method name.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "print/PrintReport.h"
#include "print/ui/PrintHooks.h"
#include "server/CertificatePool.h"
#include "server/ServerMessage.h"
#include "server/ui/HostCommunicationWindow.h"
#include "server/ui/ServerMessageWindow.h"
#include "shell/ui/MainWindow.h"
#include "support/SoapTestServer.h"
#include "support/TestEnv.h"
#include "support/WindowTesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QScrollBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTextCursor>
#include <gtest/gtest.h>

using namespace vk;
using server::HostCommunicationWindow;
using server::ServerMessageWindow;
using test::TestEnv;
namespace transcol = server::transcol;

namespace {

// env supplies the context, the settings store and the prompter whose records the tests count.
struct HostWindow : ::testing::Test {
    TestEnv env;
    // Kept open for the whole test on the same Sales file the window reads, so tests can change
    // deals while a window is open and then read them back.
    std::unique_ptr<Database> db;

    void SetUp() override
    {
        // The database files are created in the test folder before the connection is opened on the
        // Sales file.
        createDatabaseFiles(env.dbFolder());
        db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
        // Three finalized unreported sales (the second with a lienholder), one reported
        // sale, one sale not finalized and one cancelled sale with a reason.
        addSale(1, 0, 0, "000101", "O'BRIEN", "2026-12-01");
        // Lien ID 7 makes 000102 the only sale with a lienholder, and so the one row of the
        // lienholder-only list.
        addSale(1, 0, 7, "000102", "GARCIA", "2026-12-02");
        addSale(1, 0, 0, "000103", "SMITH", "2026-12-03");
        // TransID 4001 marks this sale as reported, so it leaves the sales list and becomes the
        // only row of the cancellations list.
        addSale(1, 4001, 0, "000090", "JONES", "2026-11-01");
        // Status 0 means not finalized, so this deal shows in none of the lists.
        addSale(0, 0, 0, "N/A", "PENDING", "2026-12-04");
        // Reported and then cancelled, so it stays out of the cancellations list. Its reason,
        // TRADED IN, is the one entry the reason drop-down starts with.
        const long long cancelled = addSale(1, 3001, 0, "000050", "WHITE", "2026-10-01");
        db->exec(QStringLiteral("UPDATE [Deal] SET [Cancelled] = -1, [Cancellation Reason] = 'TRADED IN' WHERE [ID] = ?"),
                 {cancelled});
    }
    // Inserts one deal with the given flags and returns its new ID. Miles and make are the same
    // for every row, which is why the cancellation grid shows 41250.
    long long addSale(int status, long long transId, long long lienId, const char* cert, const char* buyer,
                      const char* start)
    {
        db->exec(QStringLiteral("INSERT INTO [Deal] ([Status], [TransID], [Lien ID], [Warranty Certificate], "
                                "[Buyer Last Name], [Warranty Start], [Car_Miles], [Car_Make]) VALUES (?, ?, ?, ?, ?, ?, "
                                "41250, 'HONDA')"),
                 {status, transId, lienId, QString::fromUtf8(cert), QString::fromUtf8(buyer), QString::fromUtf8(start)});
        return db->lastInsertId();
    }
    // The field name is spliced into the bracketed column name because a column cannot be a bound
    // parameter; the certificate is bound.
    QVariant stored(const QString& cert, const char* field)
    {
        return db->scalar(
            QStringLiteral("SELECT [%1] FROM [Deal] WHERE [Warranty Certificate] = ?").arg(QLatin1String(field)), {cert});
    }
    // Reads column c of the view's model from top to bottom in the given role, so comparing the
    // result with a QStringList checks both the values and their row order.
    static QStringList column(const QTableView& view, int c, int role = Qt::DisplayRole)
    {
        QStringList out;
        for (int r = 0; r < view.model()->rowCount(); ++r)
            out << view.model()->index(r, c).data(role).toString();
        return out;
    }
    // Maps each row's check state in the Selected column to X when checked and to - otherwise,
    // giving a compact picture of which rows are ticked.
    static QStringList ticks(const QTableView& view)
    {
        QStringList out;
        for (int r = 0; r < view.model()->rowCount(); ++r)
            out << (view.model()->index(r, transcol::Selected).data(Qt::CheckStateRole).toInt() == Qt::Checked
                        ? QStringLiteral("X")
                        : QStringLiteral("-"));
        return out;
    }
};

} // namespace

TEST_F(HostWindow, CaptionsOfTheNormalAndTheProcessMode)
{
    // Two values of the Internet Connection setting, with the captions each one gives. With 1 the
    // type frame and the status frame are shown; with 2 they are hidden and the certificate button
    // is shown instead.
    const struct {
        int internet;
        const char* header;
        const char* label;
        const char* send;
        bool typeAndStatus;
    } cases[] = {
        {1, " Report Warranty Sales To Host",
         "Below is a list of finalized warranty sales that have not yet been reported to the host", "&SEND", true},
        {2, " Process Warranty Sales", "Below is a list of finalized warranty sales that have not yet been processed",
         "&Process", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.internet);
        // Saved before the window is built, since the captions asserted right after construction
        // already follow it.
        env.settings->save(QStringLiteral("Settings"), QStringLiteral("Internet Connection"), c.internet);
        HostCommunicationWindow w(*env.ctx);
        EXPECT_EQ(w.objectName(), QStringLiteral("frmTrans"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Host Communication"));
        EXPECT_EQ(w.panHeader->text(), QString::fromUtf8(c.header));
        EXPECT_EQ(w.labList->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(w.cmdSend->text(), QString::fromUtf8(c.send));
        // isVisibleTo is used because the window is never shown here. It tells whether each
        // control would be visible once the window is shown.
        EXPECT_EQ(w.Frame1->isVisibleTo(&w), c.typeAndStatus);
        EXPECT_EQ(w.fraStatus->isVisibleTo(&w), c.typeAndStatus);
        EXPECT_EQ(w.cmdObtain->isVisibleTo(&w), !c.typeAndStatus);
        EXPECT_EQ(w.cmdObtain->text(), QStringLiteral("&Warranty Certificates"));
        EXPECT_EQ(w.fraStatus->title(), QStringLiteral("Status"));
        EXPECT_EQ(w.labProgress->text(), QStringLiteral("Ready"));
        EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("Report Sales"));
        EXPECT_EQ(w.Combo2->currentText(), QStringLiteral("ALL Records"));
        EXPECT_EQ(w.cmdSelect0->text(), QStringLiteral("Select &All"));
        EXPECT_EQ(w.cmdSelect1->text(), QStringLiteral("Select &None"));
        EXPECT_EQ(w.labCount->toolTip(), QStringLiteral("Certificate Pool"));
        // The finalized unreported sales, oldest first.
        EXPECT_EQ(column(*w.dbgQuotes, transcol::Certificate),
                  (QStringList{QStringLiteral("000101"), QStringLiteral("000102"), QStringLiteral("000103")}));
        // The stored 2026-12-01 comes out as M/d/yyyy without leading zeros.
        EXPECT_EQ(column(*w.dbgQuotes, transcol::Start).value(0), QStringLiteral("12/1/2026"));
    }
}

TEST_F(HostWindow, TheTypeSwitchChangesCaptionsColumnsAndList)
{
    HostCommunicationWindow w(*env.ctx);
    // These columns are shown only for cancellations. TransDate is their opposite and is shown
    // only for sales.
    const int cancelColumns[] = {transcol::Reason, transcol::Miles, transcol::CancellationDate};
    for (int c : cancelColumns)
        EXPECT_FALSE(w.columnShown(c)) << c;
    EXPECT_TRUE(w.columnShown(transcol::TransDate));
    EXPECT_TRUE(w.columnShown(transcol::Vin));

    // Every deal is ticked first, so the count below proves that switching the type cleared all of
    // them, not just the listed ones.
    db->exec(QStringLiteral("UPDATE [Deal] SET [Selected] = -1"));
    // Index 1 is the cancellations type.
    w.Combo1->setCurrentIndex(1);
    EXPECT_EQ(w.panHeader->text(), QStringLiteral(" Report Warranty Cancellations To Host"));
    EXPECT_EQ(w.labList->text(),
              QStringLiteral("Below is a list of finalized warranty sales that have already been reported to the host"));
    for (int c : cancelColumns)
        EXPECT_TRUE(w.columnShown(c)) << c;
    EXPECT_FALSE(w.columnShown(transcol::TransDate));
    EXPECT_EQ(column(*w.dbgQuotes, transcol::Certificate), QStringList{QStringLiteral("000090")});
    EXPECT_EQ(column(*w.dbgQuotes, transcol::Miles), QStringList{QStringLiteral("41250")});
    // A new type clears every selection and is remembered.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Count(*) FROM [Deal] WHERE [Selected] <> 0")).toInt(), 0);
    // LastLook stores the chosen type's caption text.
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("LastLook")),
              QStringLiteral("Report Cancellations"));

    w.Combo1->setCurrentIndex(0);
    EXPECT_EQ(w.panHeader->text(), QStringLiteral(" Report Warranty Sales To Host"));
    for (int c : cancelColumns)
        EXPECT_FALSE(w.columnShown(c)) << c;
    EXPECT_TRUE(w.columnShown(transcol::TransDate));
    // Back on sales, the three unreported sales are listed again.
    EXPECT_EQ(w.dbgQuotes->model()->rowCount(), 3);
}

TEST_F(HostWindow, TheSplitterKeepsTheFirstFiveColumnsUnlessHidden)
{
    {
        HostCommunicationWindow w(*env.ctx);
        test::showActive(w);
        // With the split box off, the left view shows columns 0 to 4 and the main grid hides them,
        // so each column appears in exactly one view.
        ASSERT_TRUE(w.dbgQuotesSplit->isVisible());
        for (int c = 0; c < server::TransColumnCount; ++c) {
            EXPECT_EQ(w.dbgQuotesSplit->isColumnHidden(c), c >= 5) << c;
            if (c < 5) {
                EXPECT_TRUE(w.dbgQuotes->isColumnHidden(c)) << c;
            }
        }
        // Both halves scroll together.
        for (int i = 0; i < 60; ++i)
            addSale(1, 0, 0, "000200", "MORE", "2026-12-10");
        // selectNone comes after the 60 inserts. The scroll assertion relies on the grid then
        // holding those rows, so there are enough rows to scroll to 20.
        w.selectNone();
        QApplication::processEvents();
        // Scrolling the main grid moves the left view to the same value, which keeps the frozen
        // columns beside their rows.
        w.dbgQuotes->verticalScrollBar()->setValue(20);
        EXPECT_EQ(w.dbgQuotesSplit->verticalScrollBar()->value(), 20);

        // Checking the box hides the left view and gives the first five columns back to the main
        // grid.
        w.chkSplit->setChecked(true);
        EXPECT_FALSE(w.dbgQuotesSplit->isVisible());
        for (int c = 0; c < 5; ++c)
            EXPECT_FALSE(w.dbgQuotes->isColumnHidden(c)) << c;
        // close() must be accepted, because it is what saves Trans Split, which is read after the
        // scope ends.
        EXPECT_TRUE(w.close());
    }
    EXPECT_TRUE(env.settings->readBool(QStringLiteral("Settings"), QStringLiteral("Trans Split")));
    // A new window reads the saved box: checked, with the left view hidden.
    HostCommunicationWindow again(*env.ctx);
    EXPECT_TRUE(again.chkSplit->isChecked());
    EXPECT_TRUE(again.dbgQuotesSplit->isHidden());
}

TEST_F(HostWindow, SelectAllAndNoneShowInTheGrid)
{
    HostCommunicationWindow w(*env.ctx);
    test::showActive(w);
    // Only the sales with a lienholder.
    w.Combo2->setCurrentIndex(0);
    EXPECT_EQ(column(*w.dbgQuotes, transcol::Certificate), QStringList{QStringLiteral("000102")});
    // Select All ticks only the listed row, so the all-records list afterwards shows a tick on
    // 000102 alone.
    w.cmdSelect0->click();
    // Both views share one model. That is why the left view's ticks match, and why an index taken
    // from dbgQuotes works for dbgQuotesSplit.
    EXPECT_EQ(ticks(*w.dbgQuotesSplit), QStringList{QStringLiteral("X")});
    w.Combo2->setCurrentIndex(2);
    EXPECT_EQ(ticks(*w.dbgQuotes), (QStringList{QStringLiteral("-"), QStringLiteral("X"), QStringLiteral("-")}));

    // The space bar on the tick column ticks the record, in the sale too.
    w.dbgQuotesSplit->setFocus();
    w.dbgQuotesSplit->setCurrentIndex(w.dbgQuotes->model()->index(2, transcol::Selected));
    // Space on the tick column of row 2 ticks 000103 and writes -1 to its Selected field at once.
    QTest::keyClick(w.dbgQuotesSplit, Qt::Key_Space);
    EXPECT_EQ(ticks(*w.dbgQuotes), (QStringList{QStringLiteral("-"), QStringLiteral("X"), QStringLiteral("X")}));
    EXPECT_EQ(stored(QStringLiteral("000103"), "Selected").toInt(), -1);

    w.cmdSelect0->click();
    EXPECT_EQ(ticks(*w.dbgQuotes), (QStringList{QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("X")}));
    // "Select None" also clears the records the lienholder filter hides.
    w.Combo2->setCurrentIndex(1);
    // With the without-lien list shown, Select None also clears 000102, which that list hides; the
    // count over the whole table proves it.
    w.cmdSelect1->click();
    EXPECT_EQ(ticks(*w.dbgQuotes), (QStringList{QStringLiteral("-"), QStringLiteral("-")}));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Count(*) FROM [Deal] WHERE [Selected] <> 0")).toInt(), 0);

    // Typing into the lienholder list changes nothing.
    w.Combo2->setFocus();
    // A typed letter leaves the current choice as it was.
    QTest::keyClicks(w.Combo2, QStringLiteral("a"));
    EXPECT_EQ(w.Combo2->currentText(), QStringLiteral("Without Lien"));

    // An empty list: "Select All" only beeps.
    db->exec(QStringLiteral("UPDATE [Deal] SET [Status] = 0"));
    w.Combo2->setCurrentIndex(2);
    ASSERT_EQ(w.dbgQuotes->model()->rowCount(), 0);
    // Cleared so that the beep counted below can only come from this click.
    env.prompter.clear();
    w.cmdSelect0->click();
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Beep).size(), 1u);
}

TEST_F(HostWindow, GridEditsWriteTheSaleInCapitals)
{
    HostCommunicationWindow w(*env.ctx);
    test::showActive(w);
    // The cancellations type lists only 000090.
    w.Combo1->setCurrentIndex(1);
    ASSERT_EQ(w.dbgQuotes->model()->rowCount(), 1);
    QAbstractItemModel* model = w.dbgQuotes->model();

    // The reason: a drop-down of the reasons used so far, typed in capitals, written on Enter.
    const QModelIndex reason = model->index(0, transcol::Reason);
    w.dbgQuotes->setFocus();
    w.dbgQuotes->setCurrentIndex(reason);
    // edit() opens the column's editor, which indexWidget returns while it is open.
    w.dbgQuotes->edit(reason);
    auto* combo = qobject_cast<QComboBox*>(w.dbgQuotes->indexWidget(reason));
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    // TRADED IN, the only reason stored so far, is the first entry.
    EXPECT_EQ(combo->findText(QStringLiteral("TRADED IN")), 0);
    combo->setFocus();
    // Typed in lower case and written in upper case when Enter commits the edit.
    QTest::keyClicks(combo, QStringLiteral("vehicle sold"));
    QTest::keyClick(combo, Qt::Key_Return);
    TRY_EXPECT_EQ(stored(QStringLiteral("000090"), "Cancellation Reason").toString(), QStringLiteral("VEHICLE SOLD"));
    EXPECT_EQ(model->index(0, transcol::Reason).data().toString(), QStringLiteral("VEHICLE SOLD"));

    // Miles and the cancellation date: an open edit is written before "&SEND" or a close.
    const QModelIndex miles = model->index(0, transcol::Miles);
    w.dbgQuotes->setCurrentIndex(miles);
    w.dbgQuotes->edit(miles);
    auto* box = qobject_cast<QLineEdit*>(w.dbgQuotes->indexWidget(miles));
    ASSERT_NE(box, nullptr);
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("52000"));
    // The typed 52000 sits only in the open editor until commitPending writes it to the deal,
    // which is read back right after.
    w.commitPending();
    EXPECT_EQ(stored(QStringLiteral("000090"), "Car_Miles").toInt(), 52000);

    // A value the field cannot take is refused with a beep.
    env.prompter.clear();
    // setData is called on the model directly, without an editor. SOON is not a date, so it is
    // refused, nothing is written and exactly one beep is recorded.
    EXPECT_FALSE(model->setData(model->index(0, transcol::CancellationDate), QStringLiteral("SOON")));
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Beep).size(), 1u);
    // A date typed as M/d/yyyy is stored as ISO 2026-12-05 and shown back in the typed form.
    EXPECT_TRUE(model->setData(model->index(0, transcol::CancellationDate), QStringLiteral("12/5/2026")));
    EXPECT_EQ(stored(QStringLiteral("000090"), "Cancellation Date").toString(), QStringLiteral("2026-12-05"));
    EXPECT_EQ(model->index(0, transcol::CancellationDate).data().toString(), QStringLiteral("12/5/2026"));

    // The other columns cannot be edited.
    for (int c : {int(transcol::Id), int(transcol::Certificate), int(transcol::Customer), int(transcol::TransId)})
        EXPECT_FALSE(model->flags(model->index(0, c)) & Qt::ItemIsEditable) << c;
}

TEST_F(HostWindow, SendRunsWithTheButtonsDisabledAndShowsItsProgress)
{
    using test::SoapTestServer;
    // Answers by SOAP method. WarrantySale returns TransID 5001 and a message naming the
    // AgreementNO it received, and SaleConfirmation returns YES with a CONFIRMED message. Any
    // other method gets Update NO with empty file fields.
    SoapTestServer server([](const SoapTestServer::Request& r, int) {
        const QByteArray method = r.method();
        if (method == "WarrantySale")
            return SoapTestServer::Response{200, SoapTestServer::reply(method, {{"TransID", "5001"},
                                                                                {"ServerMSG", "RECEIVED " + r.element("AgreementNO")},
                                                                                {"ServerERROR", ""},
                                                                                {"ServerERRORNum", "0"},
                                                                                {"EndUserMSG", ""}})};
        if (method == "SaleConfirmation")
            return SoapTestServer::Response{
                200, SoapTestServer::reply(method, {{"Confirmed", "YES"}, {"ServerMSG", "CONFIRMED " + r.element("AgreementNO")}})};
        return SoapTestServer::Response{200, SoapTestServer::reply(method, {{"Update", "NO"},
                                                                            {"FileDate", ""},
                                                                            {"RemoteFile", ""},
                                                                            {"ServerERROR", ""},
                                                                            {"ServerERRORNum", "0"}})};
    });
    // The window sends to the test server's host. Invoice Print is 0 here, while the invoice test
    // below uses 1.
    env.settings->save(QStringLiteral("Options"), QStringLiteral("Service Host"), server.host());
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Internet Connection"), 0);
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Invoice Print"), 0);
    server::CertificatePool(*env.ctx).saveBlock(100, 9000, QStringLiteral("Manual"));
    // Only 000101 and 000103 are ticked. 000102 is left out, so it should be the only row listed
    // afterwards.
    db->exec(QStringLiteral("UPDATE [Deal] SET [Selected] = -1 WHERE [Warranty Certificate] IN ('000101', '000103')"));

    HostCommunicationWindow w(*env.ctx);
    test::showActive(w);
    EXPECT_EQ(ticks(*w.dbgQuotes), (QStringList{QStringLiteral("X"), QStringLiteral("-"), QStringLiteral("X")}));
    // What the window shows whenever it repaints during the run.
    struct Seen {
        // One sample of what a repaint would show at that moment.
        bool busy, sendEnabled, selectEnabled, typeEnabled;
        QString status, progress;
    };
    std::vector<Seen> seen;
    QTimer watch;
    // An interval of 0 fires whenever the event loop runs. click() returns only after the send, so
    // the samples come from the event loops the send runs while it is busy.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        seen.push_back({env.ctx->busy, w.cmdSend->isEnabled(), w.cmdSelect0->isEnabled(), w.Combo1->isEnabled(),
                        w.fraStatus->title(), w.labProgress->text()});
    });
    watch.start();
    w.cmdSend->click();
    watch.stop();

    QStringList statuses, progress;
    for (const Seen& s : seen) {
        // Samples taken while not busy come from before or after the run and are skipped.
        if (!s.busy)
            continue;
        // While busy, Send, Select All and the type combo must all be disabled.
        EXPECT_FALSE(s.sendEnabled || s.selectEnabled || s.typeEnabled);
        if (!statuses.contains(s.status))
            statuses << s.status;
        if (!progress.contains(s.progress))
            progress << s.progress;
    }
    EXPECT_TRUE(statuses.contains(QStringLiteral("Sending records..."))) << statuses.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(statuses.contains(QStringLiteral("Confirming..."))) << statuses.join(QLatin1Char('|')).toStdString();
    // Each of these server messages must have shown in the progress label in at least one sample.
    for (const char* text : {"RECEIVED 000101", "RECEIVED 000103", "CONFIRMED 000103"})
        EXPECT_TRUE(progress.contains(QLatin1String(text))) << text << " " << progress.join(QLatin1Char('|')).toStdString();
    // The closing message counts the two sent records and ends with two CRLF pairs.
    EXPECT_TRUE(env.prompter.messages().contains(
        QStringLiteral("2 Record(s) Successfully Transmitted To The Server!\r\n\r\n")))
        << env.prompter.messages().join(QLatin1Char('|')).toStdString();

    // Afterwards: ready again, and only the sale not sent is left.
    EXPECT_FALSE(env.ctx->busy);
    EXPECT_TRUE(w.cmdSend->isEnabled());
    EXPECT_TRUE(w.cmdSelect0->isEnabled());
    EXPECT_EQ(w.fraStatus->title(), QStringLiteral("Status"));
    EXPECT_EQ(w.labProgress->text(), QStringLiteral("Ready"));
    // Only the unticked 000102 is left, and 000103 now holds the TransID 5001 the server returned.
    EXPECT_EQ(column(*w.dbgQuotes, transcol::Certificate), QStringList{QStringLiteral("000102")});
    EXPECT_EQ(stored(QStringLiteral("000103"), "TransID").toInt(), 5001);
}

TEST_F(HostWindow, TransmitItemOpensTheWindowMaximized)
{
    MainWindow main(*env.ctx);
    main.clickItem(QStringLiteral("Transmit"));
    // Deferred deletes are run first, so sub-windows already scheduled for deletion are gone
    // before they are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto windows = main.mdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->widget()->objectName(), QStringLiteral("frmTrans"));
    EXPECT_TRUE(windows[0]->isMaximized());
    // Leaving it saves the splitter box.
    env.settings->remove(QStringLiteral("Settings"), QStringLiteral("Trans Split"));
    main.clickItem(QStringLiteral("Warranties"));
    EXPECT_TRUE(env.settings->contains(QStringLiteral("Settings"), QStringLiteral("Trans Split")));
}

TEST_F(HostWindow, TheStartUpReminderComesFirstAndOpensTheWindowOnYes)
{
    // Three unsent sales and a server notice are set before the main window exists, so both come
    // at start-up.
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Sales Que"), 3);
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Server Message"), QStringLiteral("NEW RATES"));
    // Answers Yes to the reminder, which opens the host communication window.
    env.prompter.queueAnswer(QStringLiteral("Yes"));
    // The notice is shown after the reminder was answered.
    qsizetype asksBeforeNotice = -1;
    QTimer answer;
    answer.setInterval(10);
    // When the notice window is the active modal one, this records how many prompter messages were
    // shown by then and clicks OK. A value of 1 means only the reminder came before the notice.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* m = qobject_cast<ServerMessageWindow*>(QApplication::activeModalWidget())) {
            asksBeforeNotice = env.prompter.messages().size();
            m->SSCommand1->click();
        }
    });
    answer.start();
    MainWindow main(*env.ctx);
    // A child is opened first. At the end only frmTrans is left, so this label does not remain
    // once the window opens from the reminder.
    main.openChild(new QLabel(QStringLiteral("other")), false);
    test::showActive(main);
    TRY_EXPECT_EQ(main.findChild<HostCommunicationWindow*>() != nullptr, true);
    TRY_EXPECT_EQ(asksBeforeNotice, 1);
    // The reminder's count of 3 comes from the Sales Que setting.
    EXPECT_EQ(env.prompter.messages().value(0),
              QStringLiteral("You have 3 finalized sales that have not yet been transmitted to the host!  Do you wish to "
                             "transmit them now?"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto windows = main.mdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->widget()->objectName(), QStringLiteral("frmTrans"));
}

TEST_F(HostWindow, ServerMessageWindowShowsAndClearsTheNotice)
{
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Server Message"), QStringLiteral("PLEASE CALL US"));
    {
        ServerMessageWindow w(*env.ctx);
        EXPECT_EQ(w.objectName(), QStringLiteral("frmSvrMsg"));
        EXPECT_EQ(w.SSPanel1->text(), QStringLiteral("Message from Server..."));
        EXPECT_EQ(w.rtbMessage->toPlainText(), QStringLiteral("PLEASE CALL US"));
        EXPECT_TRUE(w.rtbMessage->isReadOnly());
        EXPECT_EQ(w.SSCommand1->text(), QStringLiteral("&OK"));
        EXPECT_EQ(w.cmdPrint->text(), QStringLiteral("&Print Message"));
        // Print Message starts disabled.
        EXPECT_FALSE(w.cmdPrint->isEnabled());
        EXPECT_EQ(w.size(), QSize(5910 / 15, 4935 / 15));
        // The window has none of the close, minimize and maximize buttons.
        EXPECT_FALSE(w.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        QString printed;
        QString selected = QStringLiteral("unset");
        // The printer callback receives the whole text and the selected part. With no selection,
        // the part is an empty string.
        w.setPrinter([&](const QString& text, const QString& part) {
            printed = text;
            selected = part;
        });
        w.cmdPrint->click();
        EXPECT_EQ(printed, QStringLiteral("PLEASE CALL US"));
        EXPECT_EQ(selected, QString());
        QTextCursor cursor = w.rtbMessage->textCursor();
        // Selecting positions 7 to 14 of PLEASE CALL US covers CALL US, which is what is passed as
        // the part.
        cursor.setPosition(7);
        cursor.setPosition(14, QTextCursor::KeepAnchor);
        w.rtbMessage->setTextCursor(cursor);
        w.cmdPrint->click();
        EXPECT_EQ(selected, QStringLiteral("CALL US"));
        // Nothing is saved before the window closes.
        EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Server Message")), QStringLiteral("PLEASE CALL US"));
        w.show();
        w.close();  // not only "&OK" runs the close
        // close() clears Server Message, while Last Server Message keeps the text; that is checked
        // after the window is destroyed.
        EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Server Message")), QString());
    }
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Last Server Message")), QStringLiteral("PLEASE CALL US"));
}

TEST_F(HostWindow, MainWindowActivationShowsANewNoticeOnce)
{
    MainWindow main(*env.ctx);
    test::showActive(main);
    QApplication::processEvents();
    // The notice is saved after the main window is up and active, so only a later activation can
    // show it.
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Server Message"), QStringLiteral("NEW RATES"));

    // Answers the window as a user would: reads it and clicks "&OK".
    QStringList shown;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* m = qobject_cast<ServerMessageWindow*>(QApplication::activeModalWidget())) {
            shown << m->rtbMessage->toPlainText();
            // The notice opens with the main window as its parent.
            EXPECT_EQ(m->parentWidget(), &main);
            m->SSCommand1->click();
        }
    });
    answer.start();
    // Deactivating and then reactivating gives the main window a fresh activation.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&main);
    TRY_EXPECT_EQ(shown, QStringList{QStringLiteral("NEW RATES")});
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Last Server Message")), QStringLiteral("NEW RATES"));
    // Once the notice is answered, nothing is pending.
    EXPECT_FALSE(server::ServerMessage::pending(*env.ctx));

    // The next activation has nothing new to show.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&main);
    // Two rounds of events give a second notice time to appear; none does.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(shown.size(), 1);
}

// The batch's invoice to the printer without a printer chosen: the clerk is told where
// the invoice's PDF file went, and it is there.
TEST_F(HostWindow, TheInvoiceWithoutAPrinterSaysWhereItsFileWent)
{
    using test::SoapTestServer;
    SoapTestServer server([](const SoapTestServer::Request& r, int) {
        const QByteArray method = r.method();
        if (method == "WarrantySale")
            return SoapTestServer::Response{200, SoapTestServer::reply(method, {{"TransID", "5001"},
                                                                                {"ServerMSG", "RECEIVED"},
                                                                                {"ServerERROR", ""},
                                                                                {"ServerERRORNum", "0"},
                                                                                {"EndUserMSG", ""}})};
        if (method == "SaleConfirmation")
            return SoapTestServer::Response{200, SoapTestServer::reply(method, {{"Confirmed", "YES"}, {"ServerMSG", "OK"}})};
        return SoapTestServer::Response{200, SoapTestServer::reply(method, {{"Update", "NO"},
                                                                            {"FileDate", ""},
                                                                            {"RemoteFile", ""},
                                                                            {"ServerERROR", ""},
                                                                            {"ServerERRORNum", "0"}})};
    });
    env.settings->save(QStringLiteral("Options"), QStringLiteral("Service Host"), server.host());
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Internet Connection"), 0);
    // Invoice Print 1 makes the send print the batch invoice.
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Invoice Print"), 1);
    server::CertificatePool(*env.ctx).saveBlock(100, 9000, QStringLiteral("Manual"));
    db->exec(QStringLiteral("UPDATE [Deal] SET [Selected] = -1 WHERE [Warranty Certificate] = '000101'"));
    {
        // A small INVOICE.RPX is written into the database folder before sending. It has a brace
        // placeholder for the title and a detail section between comment markers.
        QFile f(QDir(env.dbFolder()).filePath(QStringLiteral("INVOICE.RPX")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<p>{title}</p><!--detail--><p>Sale {Deal.Warranty Certificate} batch {Deal.TransID}</p><!--/detail-->");
    }
    // As the main window installs them; removed again, as the context ends with the test.
    print::installPrinterHook(*env.ctx);
    // The destructor clears both hooks when the test ends, also after a failed ASSERT returns
    // early, so no later test runs with them installed.
    struct Reset {
        ~Reset()
        {
            print::setPrinterHook({});
            print::setPrintedFilesHook({});
        }
    } reset;

    HostCommunicationWindow w(*env.ctx);
    test::showActive(w);
    w.cmdSend->click();

    // With no printer chosen, the invoice lands as exactly one file in the Printed folder.
    const QStringList invoices =
        QDir(QDir(env.dbFolder()).filePath(QStringLiteral("Printed"))).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(invoices.size(), 1) << invoices.join(QLatin1Char(' ')).toStdString();
    // cleanPath puts the path in the same form as the one in the message, so the two compare
    // equal.
    const QString file = QDir::cleanPath(QDir(env.dbFolder()).filePath(QStringLiteral("Printed/") + invoices[0]));
    EXPECT_TRUE(invoices[0].startsWith(QStringLiteral("INVOICE-")));
    QString told;
    // Keeps the text of the last message titled Printed to PDF.
    for (const auto& r : env.prompter.records(ScriptedPrompter::Kind::Message))
        if (r.title == QLatin1String("Printed to PDF"))
            told = r.text;
    // The message must hold the full path on its own line after the colon.
    EXPECT_TRUE(told.contains(QStringLiteral("saved as a PDF file:\n") + file + QLatin1Char('\n')))
        << env.prompter.messages().join(QLatin1Char('|')).toStdString();
    const auto status = env.prompter.records(ScriptedPrompter::Kind::Status);
    ASSERT_FALSE(status.empty());
    // The last status line reports the same path.
    EXPECT_EQ(status.back().text, QStringLiteral("Saved as PDF: ") + file);
}
