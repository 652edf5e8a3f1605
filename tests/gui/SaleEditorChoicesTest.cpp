// The Sales Editor keeps every choice the user made, however it was made, for the
// save, print, tab change or close that reads the sale next; an empty plan list says
// why; Ctrl+S saves.
#include "common/WindowHost.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "sales/ui/SaleEditorWindow.h"
#include "support/ScriptedHost.h"
#include "support/TestEnv.h"
#include "support/WindowTesting.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::sales;
using test::TestEnv;
using test::child;
using Host = test::ScriptedHost;

namespace {

// Group 1 ("STANDARD") and 2 ("PREFERRED"); HONDA ACCORD (class 2), CIVIC (class 1)
// and OTHER cars, 2WD; plans of class 2 in POWERTRAIN and CLASSIC for vehicles up to
// 12 model years old and 100,000 miles; two add-ons, the first free with POWERTRAIN.
struct Choices : ::testing::Test {
    // Supplies the database folder, the context, the prompter records and the settings.
    TestEnv env;
    Host host;
    std::unique_ptr<Database> sales;
    std::unique_ptr<Database> program;
    long long buyer = 0;
    // ID of the only Employee row. The dbcDealIDs1 case expects it to be saved as Rep ID.
    long long rep = 0;

    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        env.ctx->windows = &host;
        sales = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
        program = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Program));
        // Two groups, so the group combo has a second row for the dbcGroups case, and the no-group
        // case has two to choose from.
        program->exec(QStringLiteral("INSERT INTO [Warr_Groups] ([ID], [Caption]) VALUES (1, 'STANDARD'), "
                                     "(2, 'PREFERRED')"));
        // ClassA and ClassB both get the same class, so ACCORD is class 2 whichever column the
        // lookup reads. All plans are class 2, so CIVIC (class 1) has none.
        for (const auto& [model, cls] : {std::pair{"ACCORD", 2}, {"CIVIC", 1}, {"OTHER", 2}})
            program->exec(QStringLiteral("INSERT INTO [Classes] ([GroupID], [Make], [Model], [ClassA], [ClassB], "
                                         "[Drive], [Car_Trk], [Diesel], [Turbo]) VALUES (1, 'HONDA', ?, ?, ?, 0, 0, 0, 0)"),
                          {QString::fromLatin1(model), cls, cls});
        // The IDs count up from here: POWERTRAIN 12 is 101, POWERTRAIN 24 is 102, CLASSIC 12 is
        // 103 and CLASSIC 24 is 104. Codes are 1 or 2 followed by the months, for example "124".
        // Retail is 500 + months × 10 (620 or 740), and cost is 300 + months × 5 (360 or 420).
        int planId = 100;
        for (const char* cat : {"POWERTRAIN", "CLASSIC"})
            for (int months : {12, 24})
                program->exec(QStringLiteral("INSERT INTO [ProgramA] ([PlanID], [Class], [Cat], [Code], [MilesLow], "
                                             "[MilesHigh], [GroupID], [ModelYrLmt], [Deductible], [Menu Caption], "
                                             "[ProgMos], [ProgMiles], [Retail], [Cost], [Factory]) VALUES "
                                             "(?, 2, ?, ?, 0, 100000, 1, 12, 100, ?, ?, ?, ?, ?, 0)"),
                              {++planId, QString::fromLatin1(cat), QStringLiteral("%1%2").arg(cat[0] == 'P' ? 1 : 2).arg(months),
                               QStringLiteral("%1 %2").arg(QLatin1String(cat)).arg(months), months, months * 1000,
                               500 + months * 10, 300 + months * 5});
        program->exec(QStringLiteral("INSERT INTO [AddOnMaster] ([ID], [GroupID], [Description], [Amount], [Cost]) "
                                     "VALUES (1, 1, 'ROADSIDE', 45, 15), (2, 1, 'RENTAL', 95, 35)"));
        // The doubled quotes put single quotes inside the SQL literal. The test expects this
        // condition to make ROADSIDE, add-on 1, standard when the category is POWERTRAIN.
        program->exec(QStringLiteral("INSERT INTO [Conditions] ([ID], [GroupID], [Priority], [Condition]) VALUES "
                                     "(1, 1, 1, 'IF [Warranty Catagory] = ''POWERTRAIN'' THEN {StdAddOn} = 1')"));
        sales->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [State]) VALUES ('O''BRIEN', 'IL')"));
        buyer = sales->lastInsertId();
        sales->exec(QStringLiteral("INSERT INTO [Employee] ([Last], [First]) VALUES ('RIVERA', 'JO')"));
        rep = sales->lastInsertId();
    }

    // A 2019 HONDA car, 2WD, 45000 miles, group 1, without a model.
    long long addSale(const QString& model = QString())
    {
        // Warranty ID 0 means no plan has been chosen yet. A null model leaves Car_Model empty, so
        // the model combo starts without a choice.
        sales->exec(QStringLiteral("INSERT INTO [Deal] ([Buyer ID], [Buyer Last Name], [Car_Make], [Car_Year], "
                                   "[Car_Model], [Car_Drive], [Car_CT], [Car_Miles], [GroupID], [Warranty ID], "
                                   "[Warranty Start]) VALUES (?, 'O''BRIEN', 'HONDA', 2019, ?, 0, 0, 45000, 1, 0, "
                                   "'2026-11-03')"),
                    {buyer, model});
        return sales->lastInsertId();
    }
    // Returns the column as text, so numbers and flags are compared as strings, for example
    // "52000" or "-1".
    QString stored(long long id, const QString& field)
    {
        return sales->scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(field), {id}).toString();
    }
    // The latest text of the main window's status panel.
    QString statusText() const
    {
        // Keeps the text of the last status record for panel 2, or an empty string if there is
        // none.
        QString last;
        for (const auto& r : env.prompter.records(ScriptedPrompter::Kind::Status))
            if (r.panel == 2)
                last = r.text;
        return last;
    }
};

// The editor inside a main window, as the program shows it (the status bar is its).
struct Shown {
    // setCentralWidget makes this window the owner of the editor, so destroying main also destroys
    // the editor the raw pointer refers to.
    QMainWindow main;
    SaleEditorWindow* editor;
    Shown(AppContext& ctx, long long id) : editor(new SaleEditorWindow(ctx, id))
    {
        main.setCentralWidget(editor);
        main.resize(1200, 820);
        main.show();
        // Makes the main window active so that focus and key events reach the editor's controls as
        // they would for a user.
        QApplication::setActiveWindow(&main);
        QApplication::processEvents();
    }
    SaleEditorWindow& w() { return *editor; }
    template <class T>
    T* get(const char* name)
    {
        return child<T>(*editor, QString::fromLatin1(name));
    }
    // processEvents lets the tab-change handling finish before the test looks at the tab's
    // controls.
    void tab(int index)
    {
        get<QTabWidget>("tabSales")->setCurrentIndex(index);
        QApplication::processEvents();
    }
    // The key is sent to the focused widget, so Ctrl+S goes through the same shortcut path a
    // keypress would. The ASSERT only returns from this method when nothing has focus.
    void ctrlS()
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);
        QApplication::processEvents();
    }
};

} // namespace

// ACCORD chosen in the model combo each way a clerk can, then printed, saved, taken
// to the Warranties tab or left by closing: the stored sale has the model.
TEST_F(Choices, TheModelChosenReachesTheSaleBeforeAnythingReadsIt)
{
    enum class Way { Completion, Popup, Keys };
    enum class Then { PrintClick, PrintKey, CtrlS, WarrantiesTab, Close };
    // The ASSERTs here return from the lambda only; each one stops that run's choice, not the
    // whole test.
    const auto choose = [](Shown& s, Way way) {
        auto* model = s.get<QComboBox>("cboModel");
        model->setFocus(Qt::TabFocusReason);  // the list is filled on entering
        ASSERT_GE(model->findText(QStringLiteral("ACCORD")), 0);
        switch (way) {
        case Way::Completion:
            // "acc" completes inline to ACCORD; the box is not left.
            QTest::keyClicks(model, QStringLiteral("acc"));
            ASSERT_EQ(model->currentText(), QStringLiteral("ACCORD"));
            break;
        case Way::Popup: {
            model->showPopup();
            QAbstractItemView* list = model->view();
            // Waits up to 5 seconds for the popup list to show before clicking in it.
            ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 5000));
            const QModelIndex accord = list->model()->index(model->findText(QStringLiteral("ACCORD")), 0);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(accord).center());
            ASSERT_EQ(model->currentText(), QStringLiteral("ACCORD"));
            break;
        }
        case Way::Keys:
            // The sale has no model, so Down moves to the first item, which is expected to be
            // ACCORD.
            QTest::keyClick(model, Qt::Key_Down);
            ASSERT_EQ(model->currentText(), QStringLiteral("ACCORD"));
            break;
        }
    };
    const struct {
        const char* name;
        Then then;
    } points[] = {{"print by a click", Then::PrintClick},
                  {"print by Alt+P", Then::PrintKey},
                  {"Ctrl+S", Then::CtrlS},
                  {"the Warranties tab", Then::WarrantiesTab},
                  {"closing", Then::Close}};
    const struct {
        const char* name;
        Way way;
    } ways[] = {{"typed with completion", Way::Completion}, {"picked from the list", Way::Popup},
                {"chosen with the arrow keys", Way::Keys}};
    // Three ways times five follow-ups gives 15 runs, each on a new sale in a new window.
    for (const auto& way : ways) {
        for (const auto& point : points) {
            SCOPED_TRACE(testing::Message() << way.name << ", then " << point.name);
            const long long id = addSale();
            Shown s(*env.ctx, id);
            ASSERT_TRUE(s.w().isLoaded());
            choose(s, way.way);
            switch (point.then) {
            case Then::PrintClick:
            case Then::PrintKey: {
                // The contract's print window opens and is closed; the editor shows the
                // sale as the print stored it.
                QString opened;
                // A zero-interval timer fires repeatedly until a modal window appears. It then
                // stops, records the window's object name and closes it, so the print flow can
                // continue without a user.
                QTimer closer;
                QObject::connect(&closer, &QTimer::timeout, [&] {
                    if (QWidget* modal = QApplication::activeModalWidget()) {
                        closer.stop();
                        opened = modal->objectName();
                        modal->close();
                    }
                });
                closer.start(0);
                if (point.then == Then::PrintClick)
                    QTest::mouseClick(s.get<QPushButton>("cmdPrint"), Qt::LeftButton);
                else
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
                // The accelerator clicks the button a moment later, without moving the focus.
                (void)QTest::qWaitFor([&opened] { return !opened.isEmpty(); }, 5000);
                EXPECT_EQ(opened, QStringLiteral("frmMargin"));
                // Any message shown during printing is joined into the failure text.
                EXPECT_TRUE(env.prompter.messages().isEmpty()) << env.prompter.messages().join(u'|').toStdString();
                EXPECT_EQ(stored(id, QStringLiteral("Car_Model")), QStringLiteral("ACCORD"));
                EXPECT_EQ(s.get<QComboBox>("cboModel")->currentText(), QStringLiteral("ACCORD"));
                break;
            }
            case Then::CtrlS:
                s.ctrlS();
                EXPECT_EQ(stored(id, QStringLiteral("Car_Model")), QStringLiteral("ACCORD"));
                break;
            case Then::WarrantiesTab:
                s.tab(1);
                // The lookup and the conditions read the model chosen.
                EXPECT_EQ(s.w().editor().text(QStringLiteral("Car_Model")), QStringLiteral("ACCORD"));
                // ACCORD is class 2, and the first category, POWERTRAIN, lists two plans, 101 and
                // 102.
                EXPECT_EQ(s.w().editor().text(QStringLiteral("Car_Class")), QStringLiteral("2"));
                EXPECT_EQ(s.w().editor().planRows().size(), 2u);
                break;
            case Then::Close:
                break;
            }
            // Closing saves the sale, so every follow-up is also checked after the close.
            EXPECT_TRUE(s.w().close());
            EXPECT_EQ(stored(id, QStringLiteral("Car_Model")), QStringLiteral("ACCORD"));
            // Cleared so the next run's message and status checks start from nothing.
            env.prompter.clear();
        }
    }
}

// Every other bound control, changed with the keyboard and not left: Ctrl+S stores
// what it shows.
TEST_F(Choices, EveryControlsChoiceIsStoredByCtrlS)
{
    // selectAll lets the typed text replace a line edit's old value; other widget types take the
    // keys as they are.
    const auto type = [](QWidget* w, const QString& text) {
        w->setFocus(Qt::TabFocusReason);
        if (auto* box = qobject_cast<QLineEdit*>(w))
            box->selectAll();
        QTest::keyClicks(w, text);
    };
    const auto key = [](QWidget* w, Qt::Key k) {
        w->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w, k);
    };
    // control names the case for the trace, field is the Deal column, and expected is its stored
    // text.
    const struct {
        const char* control;
        std::function<void(Shown&)> change;
        const char* field;
        QString expected;
    } cases[] = {
        {"txtVin", [&](Shown& s) { type(s.get<QLineEdit>("txtVin"), QStringLiteral("1hgcm82633a004352")); }, "Car_VIN",
         QStringLiteral("1HGCM82633A004352")},
        {"txtOdometer", [&](Shown& s) { type(s.get<QLineEdit>("txtOdometer"), QStringLiteral("52000")); }, "Car_Miles",
         QStringLiteral("52000")},
        {"txtYear", [&](Shown& s) { type(s.get<QLineEdit>("txtYear"), QStringLiteral("2020")); }, "Car_Year",
         QStringLiteral("2020")},
        {"txtMake", [&](Shown& s) { type(s.get<QLineEdit>("txtMake"), QStringLiteral("acura")); }, "Car_Make",
         QStringLiteral("ACURA")},
        {"cboDrive", [&](Shown& s) { key(s.get<QComboBox>("cboDrive"), Qt::Key_Down); }, "Car_Drive", QStringLiteral("1")},
        {"cboType", [&](Shown& s) { key(s.get<QComboBox>("cboType"), Qt::Key_Down); }, "Car_CT", QStringLiteral("1")},
        {"chkTurbo", [&](Shown& s) { key(s.get<QCheckBox>("chkTurbo"), Qt::Key_Space); }, "Car_Turbo",
         QStringLiteral("-1")},
        {"chkDiesel", [&](Shown& s) { key(s.get<QCheckBox>("chkDiesel"), Qt::Key_Space); }, "Car_Diesel",
         QStringLiteral("-1")},
        {"chkLock", [&](Shown& s) { key(s.get<QCheckBox>("chkLock"), Qt::Key_Space); }, "Opt20", QStringLiteral("1")},
        {"optFinalized", [&](Shown& s) { key(s.get<QRadioButton>("optPending"), Qt::Key_Right); }, "Status",
         QStringLiteral("1")},
        {"dbcDealIDs1", [&](Shown& s) { key(s.get<QComboBox>("dbcDealIDs1"), Qt::Key_Down); }, "Rep ID",
         QString::number(rep)},
        {"dbcGroups", [&](Shown& s) { key(s.get<QComboBox>("dbcGroups"), Qt::Key_Down); }, "GroupID",
         QStringLiteral("2")},
        {"txtWarrPrice",
         [&](Shown& s) {
             s.tab(1);
             type(s.get<QLineEdit>("txtWarrPrice"), QStringLiteral("999"));
         },
         "Warranty Sell", QStringLiteral("999")},
        {"dteStart",
         [&](Shown& s) {
             s.tab(1);
             auto* date = s.get<QDateEdit>("dteStart");
             date->setFocus(Qt::TabFocusReason);
             // The month section is chosen so that the typed digits fill the month, day and year
             // in turn.
             date->setSelectedSection(QDateTimeEdit::MonthSection);
             QTest::keyClicks(date, QStringLiteral("12242026"));
             ASSERT_EQ(date->text(), QStringLiteral("12/24/2026"));
         },
         "Warranty Start", QStringLiteral("2026-12-24")},
        {"cboCat",
         [&](Shown& s) {
             s.tab(1);
             // Down moves the category from POWERTRAIN to CLASSIC.
             key(s.get<QComboBox>("cboCat"), Qt::Key_Down);
         },
         "Warranty Catagory", QStringLiteral("CLASSIC")},
        {"dbgPlans",
         [&](Shown& s) {
             s.tab(1);
             // Down moves the plan from row 0, plan 101, to row 1, plan 102.
             key(s.get<QTableView>("dbgPlans"), Qt::Key_Down);
         },
         "Warranty ID", QStringLiteral("102")},
        {"dbgAddOns",
         [&](Shown& s) {
             s.tab(1);
             auto* grid = s.get<QTableView>("dbgAddOns");
             grid->setFocus(Qt::TabFocusReason);
             // Row 1 is RENTAL, add-on 2, and Space ticks it, so Opt02 is expected to be -1.
             grid->setCurrentIndex(grid->model()->index(1, 0));
             QTest::keyClick(grid, Qt::Key_Space);
         },
         "Opt02", QStringLiteral("-1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        // Every case uses ACCORD, so the warranty tab has plans and add-ons to work with.
        const long long id = addSale(QStringLiteral("ACCORD"));
        Shown s(*env.ctx, id);
        c.change(s);
        s.ctrlS();
        EXPECT_EQ(stored(id, QString::fromLatin1(c.field)), c.expected);
        EXPECT_EQ(statusText(), QStringLiteral("Saved"));
        EXPECT_TRUE(s.w().close());
        env.prompter.clear();
    }
}

// Ctrl+S says why a sale was not stored, and changes nothing else of leaving the
// editor: no certificate "N/A", the window stays.
TEST_F(Choices, CtrlSSaysWhyNotAndLeavesTheEditorOpen)
{
    const long long id = addSale(QStringLiteral("ACCORD"));
    // The certificate is emptied so the check at the end can show that Ctrl+S does not write
    // "N/A".
    sales->exec(QStringLiteral("UPDATE [Deal] SET [Warranty Certificate] = '' WHERE [ID] = ?"), {id});
    Shown s(*env.ctx, id);
    auto* make = s.get<QLineEdit>("txtMake");
    make->setFocus();
    make->selectAll();
    QTest::keyClicks(make, QStringLiteral("acura"));
    {
        // Another copy changed the sale; nobody answers the conflict box: No.
        Database other(dbfile::path(env.dbFolder(), DbFile::Sales));
        other.exec(QStringLiteral("UPDATE [Deal] SET [Car_Year] = 2021 WHERE [ID] = ?"), {id});
    }
    // No answer is queued for the conflict prompt, so the save is refused and the status says why.
    s.ctrlS();
    EXPECT_EQ(statusText(), QStringLiteral("Sale %1 not saved: changed by another copy").arg(id));
    // The typed make was not stored, and the window stays open.
    EXPECT_EQ(stored(id, QStringLiteral("Car_Make")), QStringLiteral("HONDA"));
    EXPECT_TRUE(s.w().isVisible());

    make->setFocus();
    make->selectAll();
    // A second save after the refusal is expected to go through.
    QTest::keyClicks(make, QStringLiteral("lexus"));
    s.ctrlS();
    EXPECT_EQ(statusText(), QStringLiteral("Saved"));
    EXPECT_EQ(stored(id, QStringLiteral("Car_Make")), QStringLiteral("LEXUS"));
    EXPECT_EQ(stored(id, QStringLiteral("Warranty Certificate")), QString());  // closing puts "N/A" there, saving not
    EXPECT_TRUE(s.w().isVisible());
}

// The empty plan list says why in the grid's place; the add-on that a condition made
// standard says "Included".
TEST_F(Choices, AnEmptyPlanListSaysWhyInTheGridsPlace)
{
    const long long id = addSale(QStringLiteral("ACCORD"));
    // A 2003 model year falls outside the plans' ModelYrLmt of 12, so no plan is listed.
    sales->exec(QStringLiteral("UPDATE [Deal] SET [Car_Year] = 2003 WHERE [ID] = ?"), {id});
    Shown s(*env.ctx, id);
    s.tab(1);
    auto* place = s.get<QStackedWidget>("plansPlace");
    auto* reason = s.get<QLabel>("labNoPlans");
    // The stacked widget shows the reason label in place of the grid.
    EXPECT_EQ(place->currentWidget(), reason);
    EXPECT_TRUE(reason->isVisible());
    EXPECT_FALSE(s.get<QTableView>("dbgPlans")->isVisible());
    EXPECT_EQ(reason->text(), QStringLiteral("No plans listed: a 2003 vehicle is older than the warranty group's "
                                             "model-year limit; the oldest model year it takes is 2014."));
    EXPECT_EQ(s.get<QLabel>("labPlansCaption")->text(), QStringLiteral("Available Plans (0)"));

    // Without a group (two to choose from): choose one.
    s.tab(0);
    // The test expects this to leave the sale without a group, so the reason changes to asking for
    // one.
    s.w().editor().groupClicked(0);
    s.tab(1);
    EXPECT_EQ(reason->text(),
              QStringLiteral("No plans listed: choose the sale's warranty group under \"Use This Warranty Group\"."));
    s.tab(0);
    auto* groups = s.get<QComboBox>("dbcGroups");
    groups->setFocus();
    // Down picks STANDARD, group 1.
    QTest::keyClick(groups, Qt::Key_Down);  // STANDARD
    EXPECT_EQ(s.w().editor().text(QStringLiteral("GroupID")), QStringLiteral("1"));

    // A younger year lists the plans again, and the grid comes back.
    s.tab(0);
    auto* year = s.get<QLineEdit>("txtYear");
    year->setFocus();
    year->selectAll();
    // 2019 is within the limit, so the grid replaces the label again.
    QTest::keyClicks(year, QStringLiteral("2019"));
    s.tab(1);
    EXPECT_EQ(place->currentWidget(), s.get<QTableView>("dbgPlans"));
    EXPECT_FALSE(reason->isVisible());

    // POWERTRAIN makes ROADSIDE standard: ticked and "Included"; RENTAL shows its price.
    auto* addOns = s.get<QTableView>("dbgAddOns");
    // The POWERTRAIN condition ticks ROADSIDE and shows "Included" in place of its price.
    EXPECT_EQ(addOns->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), static_cast<int>(Qt::Checked));
    EXPECT_EQ(addOns->model()->index(0, 2).data().toString(), QStringLiteral("Included"));
    EXPECT_EQ(addOns->model()->index(1, 2).data().toString(), QStringLiteral("95.00"));
    // Ticked by the user it is charged: its price shows.
    addOns->setFocus();
    addOns->setCurrentIndex(addOns->model()->index(1, 0));
    // Ticking RENTAL by hand keeps its price of 95.00, and ROADSIDE stays "Included".
    QTest::keyClick(addOns, Qt::Key_Space);
    EXPECT_EQ(addOns->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), static_cast<int>(Qt::Checked));
    EXPECT_EQ(addOns->model()->index(1, 2).data().toString(), QStringLiteral("95.00"));
    EXPECT_EQ(addOns->model()->index(0, 2).data().toString(), QStringLiteral("Included"));
    EXPECT_TRUE(s.w().close());
}
