/*
 * Drives the warranty-sales windows through their widgets against a freshly created database, then
 * checks both what the windows show and what lands in the Deal table and the settings. The
 * SalesWindows fixture builds the database files, routes the context's window requests to a
 * GuiWindowHost, and keeps its own Database on the sales file so tests can seed rows with addSale
 * and read results back. Windows are opened either directly or through MainWindow's navigation
 * items, and open<T> finds whichever MDI child currently holds a window of type T. One test skips
 * the fixture, using the demo database and a started VIN decoder to follow a sale from VIN to
 * stored price.
 */
#include "data/Database.h"
#include "data/DemoData.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "gui/GuiWindowHost.h"
#include "people/ui/PersonDialog.h"
#include "sales/ui/QuotesWindow.h"
#include "sales/SalesList.h"
#include "sales/VinDecoder.h"
#include "sales/DamagedFile.h"
#include "sales/ui/SaleEditorWindow.h"
#include "shell/ui/MainWindow.h"
#include "support/TestEnv.h"
#include "support/WindowTesting.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::sales;
using test::TestEnv;


namespace {

struct SalesWindows : ::testing::Test {
    TestEnv env;
    GuiWindowHost host;
    std::unique_ptr<Database> db;

    void SetUp() override
    {
        // The files must exist before the Database below opens the sales file, and the context
        // must point at the host before any window asks it to open another window.
        createDatabaseFiles(env.dbFolder());
        host.setContext(env.ctx.get());
        env.ctx->windows = &host;
        db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
    }
    template <class T>
    static T* open(MainWindow& w)
    {
        // Flushing deferred deletes first keeps a window that the last step closed, but has not
        // yet destroyed, from being found as still open. The first sub-window whose widget casts
        // to T is returned, or nullptr if none does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
            if (auto* t = qobject_cast<T*>(sub->widget()))
                return t;
        return nullptr;
    }
    // Inserts a bare sale and returns its new ID. Cancelled is set to -1 when a Trans-ID is given
    // and to 0 otherwise, so addSale("SENT", 1, 5001, "1001") stores a cancelled row and
    // addSale("OBRIEN", 0, 0, "N/A") does not.
    long long addSale(const char* buyer, int status, long long transId, const char* cert)
    {
        db->exec(QStringLiteral("INSERT INTO [Deal] ([Buyer Last Name], [Status], [TransID], [Cancelled], "
                                "[Warranty Certificate]) VALUES (?, ?, ?, ?, ?)"),
                 {QString::fromUtf8(buyer), status, transId, transId > 0 ? -1 : 0, QString::fromUtf8(cert)});
        return db->lastInsertId();
    }
};

} // namespace

TEST_F(SalesWindows, ASaleAddedFromTheListIsStoredWhenTheEditorCloses)
{
    MainWindow w(*env.ctx);
    w.resize(1200, 850);
    w.show();
    w.clickItem(QStringLiteral("Warranties"));
    QuotesWindow* list = open<QuotesWindow>(w);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->labCount->text(), QStringLiteral("Records = 0"));

    list->Command1->click();  // "&Add New Sale"
    // Adding a sale replaces the list with the editor, so the list is no longer open.
    EXPECT_EQ(open<QuotesWindow>(w), nullptr);
    SaleEditorWindow* editor = open<SaleEditorWindow>(w);
    ASSERT_NE(editor, nullptr);
    // A positive ID means the editor has already created the row before anything is typed.
    const long long id = editor->editor().id();
    ASSERT_GT(id, 0);

    // A new buyer through the compact dialog of the Options menu.
    QTimer::singleShot(0, [] {
        // The timer is queued before the menu action opens the modal dialog, so it fires inside
        // that dialog's event loop and finds it as the active modal widget.
        auto* dialog = qobject_cast<people::PersonDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add New Customer Record"));
        dialog->box(QStringLiteral("Last Name"))->setFocus();
        QTest::keyClicks(dialog->box(QStringLiteral("Last Name")), QStringLiteral("okafor"));
        QTest::keyClicks(dialog->box(QStringLiteral("First Name")), QStringLiteral("ada"));
        dialog->doneButton()->click();
    });
    editor->findChild<QToolButton*>(QStringLiteral("cmdAction0"))->click();
    QAction* add = editor->findChild<QAction*>(QStringLiteral("mnuAdd"));
    ASSERT_NE(add, nullptr);
    add->trigger();
    auto* buyer = editor->findChild<QComboBox*>(QStringLiteral("dbcDealIDs0"));
    ASSERT_NE(buyer, nullptr);
    // The name is typed in lower case but is expected back in capitals.
    TRY_EXPECT_EQ(editor->editor().personText(PeopleIndex::Buyer), QStringLiteral("OKAFOR"));

    auto* vin = editor->findChild<QLineEdit*>(QStringLiteral("txtVin"));
    vin->setFocus();
    // The VIN is typed in lower case; the list later shows it in capitals.
    QTest::keyClicks(vin, QStringLiteral("1hgcm82633a004352"));

    // Back to the list through the navigation bar: the editor stores the sale.
    w.clickItem(QStringLiteral("Warranties"));
    EXPECT_EQ(open<SaleEditorWindow>(w), nullptr);
    list = open<QuotesWindow>(w);
    ASSERT_NE(list, nullptr);
    // Column 7 holds the buyer and column 11 the VIN. A new sale stores "N/A" as its certificate,
    // and the dialog must have added exactly one customer record.
    EXPECT_EQ(list->labCount->text(), QStringLiteral("Records = 1"));
    EXPECT_EQ(list->dbgQuotes->model()->index(0, 7).data().toString(), QStringLiteral("OKAFOR"));
    EXPECT_EQ(list->dbgQuotes->model()->index(0, 11).data().toString(), QStringLiteral("1HGCM82633A004352"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT [Warranty Certificate] FROM [Deal] WHERE [ID] = ?"), {id}).toString(),
              QStringLiteral("N/A"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [Customers] WHERE [Last Name] = 'OKAFOR'")).toInt(), 1);
}

TEST_F(SalesWindows, ADamagedSalesTableIsAnErrorBoxNotAnEmptyList)
{
    // Seeds 600 rows whose Car_OtherStuff is each number zero-padded to 200 digits, so the Deal
    // table spans many pages and each kind of damage has real pages to hit.
    db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                            "INSERT INTO [Deal] ([Buyer Last Name], [Car_OtherStuff], [Warranty Certificate]) "
                            "SELECT 'SMITH', printf('%0200d', i), 'N/A' FROM n"));
    // The fixture's handle on the file is closed before the file is copied and damaged.
    db.reset();
    const QString path = dbfile::path(env.dbFolder(), DbFile::Sales);
    const QString clean = env.path(QStringLiteral("clean.mdb"));
    // Every damage kind starts again from this undamaged copy, so the damage from one pass never
    // carries into the next.
    ASSERT_TRUE(QFile::copy(path, clean));
    const test::lists::Damage damages[] = {test::lists::Damage::ZeroBytes, test::lists::Damage::GarbageRootPage, test::lists::Damage::TextFile,
                                    test::lists::Damage::GarbageLastLeaf};
    for (const test::lists::Damage d : damages) {
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(clean, path));
        test::lists::damageFile(path, d, QStringLiteral("Deal"));
        // The customer filter reads the IDs through the name's index: then only the
        // rows of the damaged page fail, when the grid shows them.
        if (d == test::lists::Damage::GarbageLastLeaf)
            env.settings->save(QStringLiteral("Sales"), QStringLiteral("Sorting"), QStringLiteral(" Order By [ID] Desc"));
        // Cleared so errors() counts only the boxes raised by this pass's window.
        env.prompter.clear();
        QuotesWindow w(*env.ctx);
        w.resize(1100, 760);
        w.show();
        QApplication::processEvents();
        QApplication::processEvents();
        // Collects the text of critical message boxes titled "Warranty Sales", which is how the
        // list reports a read failure.
        auto errors = [&] {
            QStringList out;
            for (const auto& box : env.prompter.records(ScriptedPrompter::Kind::Message))
                if (box.icon == MsgIcon::Critical && box.title == QStringLiteral("Warranty Sales"))
                    out << box.text;
            return out;
        };
        // Exactly one error box per damage kind; on failure the message names the damage and lists
        // every prompt shown.
        ASSERT_EQ(errors().size(), 1) << test::lists::damageName(d) << ": " << env.prompter.messages().join(u'|').toStdString();
        EXPECT_TRUE(errors()[0].startsWith(QStringLiteral("The sales list could not be read: "))) << test::lists::damageName(d);
        EXPECT_FALSE(w.list().error().isEmpty()) << test::lists::damageName(d);
        if (d == test::lists::Damage::GarbageLastLeaf) {
            // Through the name's index the IDs are read whole; the newest rows, on
            // the damaged page, fail as the grid shows them, and that is said too.
            QTest::keyClicks(w.Text1, QStringLiteral("smith"));
            // All 600 IDs are found through the index, yet showing the rows from the damaged page
            // raises a second error box.
            EXPECT_EQ(w.list().rowCount(), 600);
            TRY_EXPECT_EQ(errors().size(), 2);
            EXPECT_TRUE(errors().value(1).startsWith(QStringLiteral("The sales list could not be read: ")));
            EXPECT_FALSE(w.list().error().isEmpty());
        }
        w.close();
        // The sorting is removed so the next pass uses the default order again.
        env.settings->remove(QStringLiteral("Sales"), QStringLiteral("Sorting"));
    }
}

TEST_F(SalesWindows, TheListsFilterRowButtonsAndSettings)
{
    // Three sales: one pending without a certificate, one transmitted with Trans-ID 5001, and one
    // pending with certificate 1002 that is ready to be finalized.
    const long long pending = addSale("OBRIEN", 0, 0, "N/A");
    const long long sent = addSale("SENT", 1, 5001, "1001");
    const long long ready = addSale("OWENS", 0, 0, "1002");
    {
        QuotesWindow list(*env.ctx);
        list.resize(1000, 600);
        list.show();
        EXPECT_EQ(list.windowTitle(), QStringLiteral("Warranty Sales"));
        EXPECT_EQ(list.labCount->text(), QStringLiteral("Records = 3"));
        // By default column 4 is shown and column 5 hidden; choosing status index 4 swaps them
        // below.
        EXPECT_FALSE(list.dbgQuotes->isColumnHidden(4));
        EXPECT_TRUE(list.dbgQuotes->isColumnHidden(5));

        // Typed characters become capitals and filter at once.
        list.Text1->setFocus();
        // "o" becomes "O" and matches OBRIEN and OWENS but not SENT, giving 2 records.
        QTest::keyClicks(list.Text1, QStringLiteral("o"));
        EXPECT_EQ(list.Text1->text(), QStringLiteral("O"));
        EXPECT_EQ(list.labCount->text(), QStringLiteral("Records = 2"));
        list.Command4->click();  // "&Clear"
        EXPECT_EQ(list.labCount->text(), QStringLiteral("Records = 3"));

        // A Trans-ID shows the status "Finalized and Transmitted".
        QTest::keyClicks(list.txtTransID, QStringLiteral("5001"));
        EXPECT_EQ(list.cboStatus->currentText(), QStringLiteral("Finalized and Transmitted"));
        EXPECT_EQ(list.labCount->text(), QStringLiteral("Records = 1"));
        EXPECT_FALSE(list.Command6->isEnabled());  // transmitted

        // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
        // signal is emitted by hand to run the window's handler.
        list.cboStatus->setCurrentIndex(4);
        Q_EMIT list.cboStatus->activated(4);
        EXPECT_TRUE(list.dbgQuotes->isColumnHidden(4));
        EXPECT_FALSE(list.dbgQuotes->isColumnHidden(5));
        EXPECT_TRUE(list.txtTransID->text().isEmpty());
        list.cboStatus->setCurrentIndex(0);
        Q_EMIT list.cboStatus->activated(0);

        // Marking a sale with a certificate finalized changes the caption.
        list.dbgQuotes->selectRow(list.list().rowOf(ready));
        EXPECT_EQ(list.Command6->text(), QStringLiteral("Mark as Finalized"));
        list.Command6->click();
        EXPECT_EQ(list.Command6->text(), QStringLiteral("Un-Mark as Finalized"));
        EXPECT_EQ(list.dbgQuotes->model()->index(list.list().rowOf(ready), 2).data().toString(), QStringLiteral("Yes"));

        // Delete asks first; the scripted answer is Yes.
        list.dbgQuotes->selectRow(list.list().rowOf(pending));
        env.prompter.queueMessageAnswer(MsgAnswer::Yes);
        list.Command2->click();
        EXPECT_EQ(env.prompter.messages().last(), QStringLiteral("(OBRIEN)\r\nDelete This Record? Are You Sure?"));
        EXPECT_EQ(list.labCount->text(), QStringLiteral("Records = 2"));

        // A header click sorts descending first.
        list.dbgQuotes->horizontalHeader()->sectionClicked(0);
        EXPECT_EQ(list.dbgQuotes->model()->index(0, 0).data().toString(), QString::number(ready));
        // The column width and the selected row are stored when the window closes and are read
        // back after the scope ends.
        list.dbgQuotes->setColumnWidth(7, 300);
        list.dbgQuotes->selectRow(list.list().rowOf(sent));
        list.close();
    }
    // The header click is stored as an ORDER BY clause, and the last selected sale as LastRecord.
    EXPECT_EQ(env.settings->read(QStringLiteral("Sales"), QStringLiteral("Sorting")), QStringLiteral(" ORDER BY [ID] DESC"));
    EXPECT_EQ(env.settings->read(QStringLiteral("Sales"), QStringLiteral("LastRecord")), QString::number(sent));
    EXPECT_NE(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Grid Column 7")), QStringLiteral("0"));

    // Reopened: the same order and the same current sale.
    QuotesWindow again(*env.ctx);
    again.show();
    EXPECT_EQ(again.dbgQuotes->model()->index(0, 0).data().toString(), QString::number(ready));
    EXPECT_EQ(again.dbgQuotes->currentIndex().row(), again.list().rowOf(sent));
}

TEST(SaleFromVinToPrice, TheDecodedVehicleGetsAClassPlansAndAPriceThatIsStored)
{
    TestEnv env;
    // Uses the demo database, and the program folder from the build, so the decoder can start.
    createDemoDatabase(env.dbFolder());
    env.ctx->programFolder = QStringLiteral(VK_PROGRAM_BIN);
    VinDecoder decoder(*env.ctx);
    decoder.startVINDecoder();
    // The decoder must be running before the context is given it; otherwise the test stops here.
    ASSERT_TRUE(decoder.available());
    env.ctx->vinDecoder = &decoder;
    // The warranty group chosen here decides which plans the editor offers.
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Warranty Group"), QStringLiteral("STANDARD PROGRAM"));
    SalesList list(*env.ctx);
    ASSERT_TRUE(list.load());
    const std::optional<long long> id = list.addNewSale();
    ASSERT_TRUE(id.has_value());

    SaleEditorWindow w(*env.ctx, *id);
    w.resize(1100, 760);
    w.show();
    // Making the window active lets the focus changes below deliver focus events to its boxes.
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
    auto box = [&w](const char* name) { return w.findChild<QLineEdit*>(QLatin1String(name)); };
    box("txtVin")->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(box("txtVin"), QStringLiteral("1ftfw1et7efa12345"));
    // Tab leaves the VIN box; year 2014 and make FORD are expected from decoding this VIN.
    QTest::keyClick(box("txtVin"), Qt::Key_Tab);
    TRY_EXPECT_EQ(box("txtYear")->text(), QStringLiteral("2014"));
    EXPECT_EQ(box("txtMake")->text(), QStringLiteral("FORD"));

    // The clerk picks the type and the model and types the odometer.
    auto* type = w.findChild<QComboBox*>(QStringLiteral("cboType"));
    type->setCurrentIndex(1);
    // Emitted by hand for the same reason as in the list test: setCurrentIndex alone does not emit
    // activated.
    Q_EMIT type->activated(1);
    auto* model = w.findChild<QComboBox*>(QStringLiteral("cboModel"));
    model->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(model->findText(QStringLiteral("F-150")) >= 0);
    model->setCurrentText(QStringLiteral("F-150"));
    box("txtOdometer")->setFocus(Qt::MouseFocusReason);
    // Selecting all first makes the typed odometer replace the box's current value.
    box("txtOdometer")->selectAll();
    QTest::keyClicks(box("txtOdometer"), QStringLiteral("61000"));
    // Focus moves off the odometer box so that its edit ends before the plans page is opened.
    box("txtMake")->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();

    w.findChild<QTabWidget*>(QStringLiteral("tabSales"))->setCurrentIndex(1);
    QApplication::processEvents();
    SaleEditor& e = w.editor();
    EXPECT_NE(e.text(QStringLiteral("Car_Class")), QStringLiteral("0"));
    ASSERT_FALSE(e.planRows().empty());
    // The caption carries the number of plan rows, so three rows would read "Available Plans (3)".
    EXPECT_EQ(e.planCaption(), QStringLiteral("Available Plans (%1)").arg(e.planRows().size()));
    const QString price = e.text(QStringLiteral("Warranty Sell"));
    EXPECT_NE(price, QStringLiteral("0"));
    ASSERT_FALSE(e.addOnRows().empty());
    auto* addOns = w.findChild<QTableView*>(QStringLiteral("dbgAddOns"));
    // Checking the first add-on must raise Warranty Sell by exactly that add-on's amount;
    // comparing as Currency avoids floating-point differences.
    addOns->model()->setData(addOns->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    QApplication::processEvents();
    const Currency raised = Currency::fromVariant(e.value(QStringLiteral("Warranty Sell")));
    EXPECT_EQ(raised, Currency::fromVariant(price.toDouble()) + Currency::fromVariant(e.addOnRows()[0].amount));
    const QString planId = e.text(QStringLiteral("Warranty ID"));
    // close() must return true, and the sale is read back below from a new connection to the file.
    ASSERT_TRUE(w.close());

    Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
    const auto row = db.rows(QStringLiteral("SELECT [Car_Year], [Car_Make], [Car_Model], [Warranty ID], [Warranty Sell], "
                                            "[Warranty Expiration] FROM [Deal] WHERE [ID] = ?"),
                             {*id});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].value(0).toInt(), 2014);
    EXPECT_EQ(row[0].value(1).toString(), QStringLiteral("FORD"));
    EXPECT_EQ(row[0].value(2).toString(), QStringLiteral("F-150"));
    EXPECT_EQ(row[0].value(3).toString(), planId);
    EXPECT_EQ(Currency::fromVariant(row[0].value(4)), raised);
    // The stored sale must also carry an expiration date.
    EXPECT_FALSE(row[0].value(5).isNull());
}

// The window's header sort orders the certificate column by its number ("N/A" as 0),
// and its name box takes "%" and "_" as the characters they are.
TEST_F(SalesWindows, TheListsHeaderSortsByTypeAndItsNameBoxTakesCharactersLiterally)
{
    // Names hold "%", "_" and a near match for each, and the certificates mix "N/A" with numbers
    // whose text order differs from their numeric order.
    const long long none = addSale("100%", 0, 0, "N/A");
    const long long big = addSale("1000", 1, 0, "100200");
    const long long small = addSale("A_B", 1, 0, "9");
    const long long other = addSale("AXB", 1, 0, "10");
    QuotesWindow list(*env.ctx);
    list.resize(1000, 600);
    list.show();
    auto shownIds = [&] {
        std::vector<long long> out;
        for (int r = 0; r < list.dbgQuotes->model()->rowCount(); ++r)
            out.push_back(list.dbgQuotes->model()->index(r, 0).data().toLongLong());
        return out;
    };
    list.dbgQuotes->horizontalHeader()->sectionClicked(3);  // "Certificate #", descending first
    // Compared as numbers, descending gives 100200, 10, 9, then "N/A" as 0; as text, "9" would
    // sort ahead of "100200".
    EXPECT_EQ(shownIds(), (std::vector<long long>{big, other, small, none}));
    list.dbgQuotes->horizontalHeader()->sectionClicked(3);
    EXPECT_EQ(shownIds(), (std::vector<long long>{none, small, other, big}));

    const struct {
        const char* typed;
        std::vector<long long> expected;
    } cases[] = {{"100%", {none}}, {"A_", {small}}, {"%", {}}, {"_", {}}, {"A*B", {small, other}}};
    for (const auto& c : cases) {
        // Cleared for each case so the previous case's text never prefixes the next.
        list.Text1->clear();
        QTest::keyClicks(list.Text1, QString::fromUtf8(c.typed));
        EXPECT_EQ(shownIds(), c.expected) << c.typed;
    }
}
