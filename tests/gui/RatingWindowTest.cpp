/*
 * Exercises the Sales Editor's warranty tab, the profit dialog, the factory disclaimer and the
 * model list, using a scripted host and prompter over freshly created databases. RatingFixture
 * seeds the program, state-matrix and sales databases in SetUp. Each test then adds a sale with
 * addSale, opens a SaleEditorWindow on it, and usually switches to the warranties tab with
 * showWarranties. It acts on widgets found by object name and, once the window is closed, reads
 * the saved row back with stored. The helpers below click grid rows, read cell text, choose combo
 * rows through the activated signal, and find a visible DisclaimerWindow.
 */
#include "common/WindowHost.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "sales/ProfitModel.h"
#include "sales/ui/ProfitDialog.h"
#include "sales/ui/SaleEditorWindow.h"
#include "shell/ui/DisclaimerWindow.h"
#include "support/ScriptedHost.h"
#include "support/TestEnv.h"
#include "support/WindowTesting.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::sales;
using test::TestEnv;
using test::child;
using test::showActive;
using Host = test::ScriptedHost;

namespace {

// SetUp writes this text into Icons.FactoryDisclaimer, and the factory test compares both the
// panel and the notice to it, so any text shown there can be traced back to this one row.
const QString kDisclaimer = QStringLiteral("THE FACTORY PLAN STARTS WITH THE MODEL YEAR.");

// A program database with one group (1): class 4 for a HONDA ACCORD car, plans of
// classes 4 and 5 in three categories, two add-ons and the state codes of IL.
struct RatingFixture : ::testing::Test {
    // Supplies the database folder, the application context, the scripted prompter and the
    // settings store that every test reads.
    TestEnv env;
    // SetUp installs this as the context's window host; the cost test sets its password answer and
    // reads how many times a password was asked for.
    Host host;
    std::unique_ptr<Database> sales;
    std::unique_ptr<Database> program;
    // ID of the one customer row inserted in SetUp; addSale writes it as Buyer ID by default.
    long long buyer = 0;

    // Order matters: the database files must exist before the Database objects open them, and the
    // host must be in the context before any window is built.
    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        env.ctx->windows = &host;
        sales = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
        program = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Program));
        // All plans are in class 4 except 301, which is class 5, and only 401 is marked Factory.
        // POWERTRAIN class 4 has two plans that share code 100: plan 101 with deductible 100 and
        // plan 102 with deductible 0. The tests expect 102 in grid row 0, so the grid lists rows
        // by code and then by deductible.
        const struct {
            int planId, vClass;
            const char* cat;
            const char* code;
            double deductible;
            const char* caption;
            int months;
            double cost, retail;
            int factory;
        } plans[] = {
            {101, 4, "POWERTRAIN", "100", 100, "POWERTRAIN 36", 36, 400, 900, 0},
            {102, 4, "POWERTRAIN", "100", 0, "POWERTRAIN 24 ZERO", 24, 450, 1000, 0},
            {201, 4, "GOLD", "200", 100, "GOLD 36", 36, 600, 1400, 0},
            {301, 5, "POWERTRAIN", "300", 100, "POWERTRAIN CLASS 5", 12, 500, 950, 0},
            {401, 4, "FACTORY", "400", 50, "FACTORY WRAP 48", 48, 300, 800, 1},
        };
        // Each plan covers 0 to 100000 miles in group 1, and ProgMiles is months times 1000; for
        // example, the 36-month plan gets 36000.
        for (const auto& p : plans)
            program->exec(QStringLiteral("INSERT INTO [ProgramA] ([PlanID], [Class], [Cat], [Code], [MilesLow], "
                                         "[MilesHigh], [GroupID], [Deductible], [Menu Caption], [ProgMos], [ProgMiles], "
                                         "[Cost], [Retail], [Factory]) VALUES (?, ?, ?, ?, 0, 100000, 1, ?, ?, ?, ?, ?, "
                                         "?, ?)"),
                          {p.planId, p.vClass, QString::fromLatin1(p.cat), QString::fromLatin1(p.code), p.deductible,
                           QString::fromLatin1(p.caption), p.months, p.months * 1000, p.cost, p.retail, p.factory});
        // ACCORD and CIVIC are both HONDA cars with drive 0, ClassA 4 and ClassB 6. The tests
        // expect class 4 on the warranty tab for this sale.
        for (const char* model : {"ACCORD", "CIVIC"})
            program->exec(QStringLiteral("INSERT INTO [Classes] ([GroupID], [Make], [Model], [ClassA], [ClassB], [Drive], "
                                         "[Car_Trk]) VALUES (1, 'HONDA', ?, 4, 6, 0, 0)"),
                          {QString::fromLatin1(model)});
        // These amounts drive the price tests: ticking WEAR AND TEAR (150) on plan 101 (retail
        // 900) is expected to give 1050.
        program->exec(QStringLiteral("INSERT INTO [AddOnMaster] ([ID], [GroupID], [Description], [Amount], [Cost]) "
                                     "VALUES (1, 1, 'WEAR AND TEAR', 150, 50), (2, 1, 'ROADSIDE', 75, 20)"));
        // Icons may already hold a row after createDatabaseFiles. A row is inserted only when the
        // table is empty, so the UPDATE below always has exactly one row to set.
        if (program->scalar(QStringLiteral("SELECT count(*) FROM [Icons]")).toInt() == 0)
            program->exec(QStringLiteral("INSERT INTO [Icons] ([Icon0]) VALUES (0)"));
        program->exec(QStringLiteral("UPDATE [Icons] SET [FactoryDisclaimer] = ?"), {kDisclaimer});
        // A local connection that closes at the end of SetUp. Its IL row for group 1 supplies the
        // CertCode IL-C that the first test expects to be stored.
        Database matrix(dbfile::path(env.dbFolder(), DbFile::StateMatrix));
        matrix.exec(QStringLiteral("INSERT INTO [States] ([GroupID], [State], [PlanType], [CertCode], [ACIN], [INS], "
                                   "[Cont-Version], [CIN]) VALUES (1, 'IL', 0, 'IL-C', 'A1', 'INS1', 'V2', 'C9')"));
        // The customer's state is IL, so the state-matrix row above applies to every sale.
        sales->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [State]) VALUES ('O''BRIEN', 'IL')"));
        buyer = sales->lastInsertId();
    }

    // A sale of a 2019 HONDA ACCORD car, 2WD, 45000 miles, sold 11/03/2026.
    long long addSale(const QStringList& fields = {}, const QVariantList& values = {})
    {
        // The default columns and their values are paired by position. Each name in fields
        // replaces the default at its index or is appended. For example, addSale({"Car_Drive"},
        // {2}) changes index 4 from 0 to 2. values must have at least as many entries as fields.
        QStringList all = {QStringLiteral("Buyer ID"), QStringLiteral("Car_Make"), QStringLiteral("Car_Year"),
                           QStringLiteral("Car_Model"), QStringLiteral("Car_Drive"), QStringLiteral("Car_CT"),
                           QStringLiteral("Car_Miles"), QStringLiteral("GroupID"), QStringLiteral("Warranty Start"),
                           QStringLiteral("TaxRate")};
        QVariantList params = {buyer, QStringLiteral("HONDA"), 2019, QStringLiteral("ACCORD"), 0, 0, 45000, 1,
                               QStringLiteral("2026-11-03"), 7.25};
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const qsizetype at = all.indexOf(fields[i]);
            if (at >= 0) {
                params[at] = values[i];
            } else {
                all << fields[i];
                params << values[i];
            }
        }
        // One placeholder per column, including any appended ones.
        QStringList marks;
        for (qsizetype i = 0; i < all.size(); ++i)
            marks << QStringLiteral("?");
        // Joining the names with "], [" inside the outer brackets gives each name its own
        // brackets, for example "[Buyer ID], [Car_Make]", which the spaces in some column names
        // require.
        sales->exec(QStringLiteral("INSERT INTO [Deal] ([%1]) VALUES (%2)")
                        .arg(all.join(QStringLiteral("], [")), marks.join(QStringLiteral(", "))),
                    params);
        // lastInsertId is read on the same connection right after the insert, so it is the new
        // deal's ID.
        return sales->lastInsertId();
    }
    // Reads one column of the deal through the fixture's own connection. The tests call it after
    // the window has closed and written its record.
    QVariant stored(long long id, const QString& field)
    {
        return sales->scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(field), {id});
    }
};

// Index 1 is the warranties tab. processEvents lets the tab-change handling, such as the plan
// lookup, run before the test checks anything.
void showWarranties(QWidget& w)
{
    child<QTabWidget>(w, QStringLiteral("tabSales"))->setCurrentIndex(1);
    QApplication::processEvents();
}

// Returns display-role text, so the expected values use the grid's formatting, for example
// "900.00".
QString cell(QTableView* grid, int row, int column)
{
    return grid->model()->index(row, column).data().toString();
}

// Clicks the centre of the row's first cell in viewport coordinates, so the view's own mouse
// handling sets the current row and fires whatever a real click fires.
void clickRow(QTableView* grid, int row)
{
    const QRect r = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

// setCurrentIndex does not emit activated, so it is emitted here by hand. This runs handlers tied
// to activated even when the row is already current, which the second FACTORY pick relies on.
void pick(QComboBox* combo, int row)
{
    combo->setCurrentIndex(row);
    Q_EMIT combo->activated(row);
}

// Returns the first visible DisclaimerWindow among the top-level widgets, or nullptr. Hidden
// windows are skipped, so a dismissed notice counts as none.
DisclaimerWindow* noticeWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<DisclaimerWindow*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

TEST_F(RatingFixture, TheWarrantyTabListsPricesAndStoresThePlan)
{
    const long long id = addSale();
    {
        // The window lives in this inner block, so it is destroyed before the saved values are
        // read below.
        SaleEditorWindow w(*env.ctx, id);
        showActive(w);
        auto* plans = child<QTableView>(w, QStringLiteral("dbgPlans"));
        auto* addOns = child<QTableView>(w, QStringLiteral("dbgAddOns"));
        auto* price = child<QLineEdit>(w, QStringLiteral("txtWarrPrice"));
        showWarranties(w);

        // The first category of the group, its plans of class 4 by code and deductible.
        auto* category = child<QComboBox>(w, QStringLiteral("cboCat"));
        // The categories are expected in the order their plans were inserted, with only group 1's
        // categories listed.
        QStringList categories;
        for (int i = 0; i < category->count(); ++i)
            categories << category->itemText(i);
        EXPECT_EQ(categories, (QStringList{QStringLiteral("POWERTRAIN"), QStringLiteral("GOLD"), QStringLiteral("FACTORY")}));
        EXPECT_EQ(category->currentText(), QStringLiteral("POWERTRAIN"));
        EXPECT_EQ(QApplication::focusWidget(), category);
        EXPECT_EQ(child<QLabel>(w, QStringLiteral("labWClass"))->text(), QStringLiteral("4"));
        EXPECT_TRUE(child<QLabel>(w, QStringLiteral("labMClass"))->isHidden());
        // Two plans match: 101 and 102 are class 4 POWERTRAIN. Plan 301 is also POWERTRAIN but
        // class 5.
        EXPECT_EQ(child<QLabel>(w, QStringLiteral("labPlansCaption"))->text(), QStringLiteral("Available Plans (2)"));
        ASSERT_EQ(plans->model()->rowCount(), 2);
        // Row 0 is plan 102 (deductible 0), ahead of 101 (deductible 100), even though it was
        // inserted second.
        EXPECT_EQ(cell(plans, 0, 2), QStringLiteral("POWERTRAIN 24 ZERO"));
        EXPECT_EQ(cell(plans, 0, 1), QStringLiteral("0.00"));
        EXPECT_EQ(cell(plans, 1, 0), QStringLiteral("POWERTRAIN"));
        EXPECT_EQ(cell(plans, 1, 1), QStringLiteral("100.00"));
        EXPECT_EQ(cell(plans, 1, 3), QStringLiteral("100"));
        EXPECT_EQ(cell(plans, 1, 4), QStringLiteral("900.00"));
        EXPECT_EQ(cell(plans, 1, 5), QStringLiteral("400.00"));
        EXPECT_FALSE(plans->isColumnHidden(5));  // DETAILS is ticked
        // A new sale takes the price of the plan under the cursor.
        EXPECT_EQ(plans->currentIndex().row(), 0);
        // A new sale takes plan 102's retail of 1000, shown without decimals in the price box.
        EXPECT_EQ(price->text(), QStringLiteral("1000"));

        // The add-ons of the group, none ticked.
        ASSERT_TRUE(addOns->isVisible());
        ASSERT_EQ(addOns->model()->rowCount(), 2);
        EXPECT_EQ(cell(addOns, 0, 1), QStringLiteral("WEAR AND TEAR"));
        EXPECT_EQ(cell(addOns, 0, 2), QStringLiteral("150.00"));
        EXPECT_EQ(addOns->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
        EXPECT_TRUE(addOns->isColumnHidden(4));

        // Another plan: its price, its expiration and its description.
        clickRow(plans, 1);
        // Row 1 is plan 101, whose retail is 900.
        EXPECT_EQ(price->text(), QStringLiteral("900"));
        // The expiration is 36 months, plan 101's ProgMos, after the warranty start.
        EXPECT_EQ(child<QLabel>(w, QStringLiteral("labWExp"))->text(), QStringLiteral("11/03/2029"));
        EXPECT_EQ(child<QLabel>(w, QStringLiteral("labDesc"))->text(),
                  QStringLiteral("POWERTRAIN - POWERTRAIN 36 - $100.00 Deductible - Plan Code: 100 - Class: 4\n"
                                 "Effective: 11/03/2026 - Expires: 11/03/2029 - Sell: 900 - Cost: 400"));

        // Ticking an add-on adds its amount to the price.
        auto* addOnModel = static_cast<QStandardItemModel*>(addOns->model());
        addOnModel->setData(addOnModel->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        // 900 for plan 101 plus 150 for WEAR AND TEAR gives 1050.
        EXPECT_EQ(price->text(), QStringLiteral("1050"));
        EXPECT_EQ(addOns->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_TRUE(child<QLabel>(w, QStringLiteral("labDesc"))->text().endsWith(QStringLiteral(" - Add On's: WEAR AND TEAR - ")));

        // DETAILS off: no cost column, no cost in the description.
        child<QCheckBox>(w, QStringLiteral("chkDetails"))->click();
        EXPECT_TRUE(plans->isColumnHidden(5));
        // Column 4 of the add-on grid was already hidden with DETAILS on; column 3 is hidden only
        // now.
        EXPECT_TRUE(addOns->isColumnHidden(3));
        EXPECT_FALSE(child<QLabel>(w, QStringLiteral("labDesc"))->text().contains(QStringLiteral("Cost:")));

        // A typed price shows in the description when the box is left.
        price->setFocus();
        price->selectAll();
        QTest::keyClicks(price, QStringLiteral("1111"));
        category->setFocus();
        EXPECT_TRUE(child<QLabel>(w, QStringLiteral("labDesc"))->text().contains(QStringLiteral(" - Sell: 1111")));
        EXPECT_TRUE(w.close());
    }
    // The last plan clicked was row 1, plan 101, and the typed 1111 is its stored price.
    EXPECT_EQ(stored(id, QStringLiteral("Warranty ID")).toInt(), 101);
    EXPECT_EQ(stored(id, QStringLiteral("Warranty Sell")).toDouble(), 1111.0);
    EXPECT_EQ(stored(id, QStringLiteral("Warranty Cost")).toDouble(), 450.0);
    EXPECT_EQ(stored(id, QStringLiteral("Warranty Plan")).toString(), QStringLiteral("POWERTRAIN 36"));
    EXPECT_EQ(stored(id, QStringLiteral("Warranty Expiration")).toString(), QStringLiteral("2029-11-03"));
    EXPECT_EQ(stored(id, QStringLiteral("Car_Class")).toString(), QStringLiteral("4"));
    EXPECT_EQ(stored(id, QStringLiteral("CertCode")).toString(), QStringLiteral("IL-C"));
    // -1 is the stored value of a ticked flag here: Opt01 for the first add-on and Selected in
    // AddOns below.
    EXPECT_EQ(stored(id, QStringLiteral("Opt01")).toString(), QStringLiteral("-1"));
    // The option string lists each ticked add-on followed by " - ".
    EXPECT_EQ(stored(id, QStringLiteral("Option_String")).toString(), QStringLiteral("WEAR AND TEAR - "));
    EXPECT_EQ(sales->scalar(QStringLiteral("SELECT [Selected] FROM [AddOns] WHERE [DealID] = ? AND [ID] = 1"), {id}).toInt(),
              -1);
}

TEST_F(RatingFixture, ALookupWithoutTheVehicleDataGoesBackToTheMissingInput)
{
    // Each case blanks one piece of vehicle data the lookup needs: drive 2, type 3, no model, or 0
    // miles. input names the control the editor is expected to send the focus back to.
    const struct {
        const char* field;
        QVariant value;
        const char* input;
    } cases[] = {
        {"Car_Drive", 2, "cboDrive"},
        {"Car_CT", 3, "cboType"},
        {"Car_Model", QString(), "cboModel"},
        {"Car_Miles", 0, "txtOdometer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // A new sale per case, so the value left by one case cannot reach the next.
        const long long id = addSale({QString::fromLatin1(c.field)}, {c.value});
        // Cleared so the beep check below counts only this case's prompts.
        env.prompter.clear();
        SaleEditorWindow w(*env.ctx, id);
        showActive(w);
        showWarranties(w);
        // The editor is expected to switch back to tab 0, where the missing input lives.
        EXPECT_EQ(child<QTabWidget>(w, QStringLiteral("tabSales"))->currentIndex(), 0);
        EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(w, QString::fromLatin1(c.input)));
        EXPECT_FALSE(env.prompter.records(ScriptedPrompter::Kind::Beep).empty());
        // No lookup ran, so the plan grid has no rows.
        EXPECT_EQ(child<QTableView>(w, QStringLiteral("dbgPlans"))->model()->rowCount(), 0);
        EXPECT_TRUE(w.close());
    }
}

TEST_F(RatingFixture, AClassEnteredByHandIsMarkedAndListsItsPlans)
{
    const long long id = addSale();
    SaleEditorWindow w(*env.ctx, id);
    showActive(w);
    showWarranties(w);
    auto* vClass = child<QLabel>(w, QStringLiteral("labWClass"));
    auto* manual = child<QLabel>(w, QStringLiteral("labMClass"));
    auto* caption = child<QLabel>(w, QStringLiteral("labPlansCaption"));

    // A left click must not open the class prompt.
    QTest::mouseClick(vClass, Qt::LeftButton);  // only the right button asks
    EXPECT_TRUE(env.prompter.records(ScriptedPrompter::Kind::Input).empty());

    // The queued answer is taken by the next input prompt, which the right click opens.
    env.prompter.queueInput(QStringLiteral("5"));
    QTest::mouseClick(vClass, Qt::RightButton);
    const auto asked = env.prompter.records(ScriptedPrompter::Kind::Input);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Manual Class Change"));
    EXPECT_EQ(vClass->text(), QStringLiteral("5"));
    EXPECT_FALSE(manual->isHidden());
    // Class 5 has one plan, 301.
    EXPECT_EQ(caption->text(), QStringLiteral("Available Plans (1)"));
    EXPECT_EQ(cell(child<QTableView>(w, QStringLiteral("dbgPlans")), 0, 2), QStringLiteral("POWERTRAIN CLASS 5"));

    // Zero hands the class back to the lookup.
    env.prompter.queueInput(QStringLiteral("0"));
    QTest::mouseClick(vClass, Qt::RightButton);
    EXPECT_EQ(vClass->text(), QStringLiteral("4"));
    EXPECT_TRUE(manual->isHidden());
    EXPECT_EQ(caption->text(), QStringLiteral("Available Plans (2)"));
    EXPECT_TRUE(w.close());
}

TEST_F(RatingFixture, TheProfitDialogAdjustsThePriceAndTheEditorKeepsTheProfit)
{
    const long long id = addSale();
    SaleEditorWindow w(*env.ctx, id);
    showActive(w);
    showWarranties(w);
    auto* plans = child<QTableView>(w, QStringLiteral("dbgPlans"));
    // Row 1 is plan 101.
    clickRow(plans, 1);  // cost 400, price 900
    ASSERT_EQ(child<QLineEdit>(w, QStringLiteral("txtWarrPrice"))->text(), QStringLiteral("900"));

    QString defaultAnswer;
    // Records the default answer the prompt offered, so the test can check that it was the current
    // profit.
    env.prompter.answered = [&](const ScriptedPrompter::Answered& a) { defaultAnswer = a.defaultAnswer; };
    {
        // The model and dialog live in this block and are destroyed at its end, before the window
        // they refer to.
        ProfitModel model(*env.ctx, w.editor());
        ProfitDialog dialog(model, &w);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Warranty Profit"));
        auto* profit = child<QLineEdit>(dialog, QStringLiteral("txtProfit"));
        auto* sell = child<QLineEdit>(dialog, QStringLiteral("txtSell"));
        auto* taxes = child<QLineEdit>(dialog, QStringLiteral("txtTaxes"));
        auto* taxRate = child<QLineEdit>(dialog, QStringLiteral("txtTaxRate"));
        EXPECT_EQ(child<QLineEdit>(dialog, QStringLiteral("txtCost"))->text(), QStringLiteral("400.00"));
        EXPECT_EQ(sell->text(), QStringLiteral("900.00"));
        // Sell 900 minus cost 400 gives a profit of 500.
        EXPECT_EQ(profit->text(), QStringLiteral("500.00"));
        // 900 × 7.25 / 100 = 65.25.
        EXPECT_EQ(taxes->text(), QStringLiteral("65.25"));  // 7.25 % of 900
        EXPECT_EQ(taxRate->text(), QStringLiteral("7.25"));
        EXPECT_EQ(profit->palette().color(QPalette::Text), QColor(Qt::black));
        // DETAILS is shown: no manager password here.
        EXPECT_FALSE(child<QWidget>(dialog, QStringLiteral("txtAlternate"))->isVisibleTo(&dialog));

        // The new profit of 250 is added to cost 400, giving a price of 650. The changed boxes
        // turn red (192, 0, 0).
        env.prompter.queueInput(QStringLiteral("250"));
        child<QPushButton>(dialog, QStringLiteral("cmdAdjust"))->click();
        const auto asked = env.prompter.records(ScriptedPrompter::Kind::Input);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, QStringLiteral("Price Adjustment"));
        EXPECT_EQ(asked[0].text, QStringLiteral("Enter a new profit value below and the warranty price will be "
                                                "adjusted.\r\rEnter amount?"));
        EXPECT_EQ(defaultAnswer, QStringLiteral("500.00"));
        EXPECT_EQ(profit->text(), QStringLiteral("250.00"));
        EXPECT_EQ(sell->text(), QStringLiteral("650.00"));
        EXPECT_EQ(profit->palette().color(QPalette::Text), QColor(192, 0, 0));
        EXPECT_EQ(sell->palette().color(QPalette::Text), QColor(192, 0, 0));
        // The editor keeps the profit as its markup, which is used to price later plans.
        EXPECT_EQ(w.editor().markup(), QStringLiteral("250.00"));

        // A blank answer changes nothing.
        env.prompter.queueInput(QStringLiteral(" "));
        child<QPushButton>(dialog, QStringLiteral("cmdAdjust"))->click();
        EXPECT_EQ(profit->text(), QStringLiteral("250.00"));

        // The tax rate box recomputes the taxes of the selling price as keys are released.
        taxRate->setFocus();
        taxRate->selectAll();
        // keyClicks after selectAll replaces 7.25 with 10, and the taxes are worked out on the
        // adjusted price: 650 × 10 / 100 = 65.00.
        QTest::keyClicks(taxRate, QStringLiteral("10"));
        EXPECT_EQ(taxes->text(), QStringLiteral("65.00"));
        // Accepting hands the price and tax rate back to the editor, as the two checks below
        // confirm.
        dialog.done(QDialog::Accepted);
    }
    EXPECT_EQ(w.editor().text(QStringLiteral("Warranty Sell")), QStringLiteral("650"));
    EXPECT_EQ(w.editor().text(QStringLiteral("TaxRate")), QStringLiteral("10"));

    // Every plan priced later is its cost plus the profit.
    clickRow(plans, 0);  // cost 450
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtWarrPrice"))->text(), QStringLiteral("700"));
    EXPECT_TRUE(w.close());
    EXPECT_EQ(stored(id, QStringLiteral("Warranty Sell")).toDouble(), 700.0);
    EXPECT_EQ(stored(id, QStringLiteral("TaxRate")).toDouble(), 10.0);
}

TEST_F(RatingFixture, TheCostButtonAsksForThePasswordWhereTheCostIsHidden)
{
    // Three cases. With the cost shown, there is no password prompt and the dialog opens. With the
    // cost hidden and the password refused, there is one prompt and no dialog. With the cost
    // hidden and the password given, there is one prompt, and the dialog opens with its password
    // box visible.
    const struct {
        bool costHidden;
        bool password;
        int asked;
        bool opens;
    } cases[] = {{false, false, 0, true}, {true, false, 1, false}, {true, true, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "hidden " << c.costHidden << " password " << c.password);
        // Icon7 set to -1 hides the cost, which the test sees as the DETAILS box being hidden.
        program->exec(QStringLiteral("UPDATE [Icons] SET [Icon7] = ?"), {c.costHidden ? -1 : 0});
        // Sets the host's answer to the password prompt and resets its count for this case.
        host.password = c.password;
        host.passwordAsked = 0;
        const long long id = addSale();
        SaleEditorWindow w(*env.ctx, id);
        showActive(w);
        showWarranties(w);
        EXPECT_EQ(child<QCheckBox>(w, QStringLiteral("chkDetails"))->isHidden(), c.costHidden);

        bool opened = false;
        bool passwordShown = false;
        QString passwordText;
        // A zero-time timer fires once the event loop runs. If the dialog was opened modally, it
        // reads the dialog, types a new password and clicks OK. If no dialog is active, it returns
        // and the case records that nothing opened.
        QTimer::singleShot(0, &w, [&] {
            auto* dialog = qobject_cast<ProfitDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            opened = true;
            auto* password = child<QLineEdit>(*dialog, QStringLiteral("txtAlternate"));
            passwordShown = password->isVisible();
            passwordText = password->text();
            password->setText(QStringLiteral("newpass"));
            child<QPushButton>(*dialog, QStringLiteral("cmdOK"))->click();
        });
        child<QPushButton>(w, QStringLiteral("cmdCost"))->click();
        // When no dialog ran its own loop, this is where the timer fires.
        QApplication::processEvents();
        EXPECT_EQ(host.passwordAsked, c.asked);
        EXPECT_EQ(opened, c.opens);
        if (c.opens) {
            EXPECT_EQ(passwordShown, c.costHidden);
            // Both open cases expect the same starting text in the password box. The setting takes
            // the typed text only when the box was shown.
            EXPECT_EQ(passwordText, QStringLiteral("quorvane"));
            EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Alternate")),
                      c.costHidden ? QStringLiteral("newpass") : QStringLiteral("quorvane"));
        }
        // Removed so the next case starts from the same Alternate setting.
        env.settings->remove(QStringLiteral("Settings"), QStringLiteral("Alternate"));
        EXPECT_TRUE(w.close());
    }
}

TEST_F(RatingFixture, AFactoryPlanShowsTheDisclaimerUntilTheUserTurnsItOff)
{
    const long long id = addSale();
    SaleEditorWindow w(*env.ctx, id);
    showActive(w);
    showWarranties(w);
    auto* panel = child<QLabel>(w, QStringLiteral("panDisclaimer"));
    auto* category = child<QComboBox>(w, QStringLiteral("cboCat"));
    // No factory plan is chosen yet, so the panel is empty and no notice is shown.
    EXPECT_EQ(panel->text(), QString());
    EXPECT_EQ(noticeWindow(), nullptr);

    // FACTORY has only plan 401, the one Factory plan.
    pick(category, category->findText(QStringLiteral("FACTORY")));
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("labPlansCaption"))->text(), QStringLiteral("Available Plans (1)"));
    EXPECT_EQ(panel->text(), kDisclaimer);
    DisclaimerWindow* notice = noticeWindow();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->windowTitle(), QStringLiteral("IMPORTANT NOTICE"));
    // The notice is non-modal, so the editor stays usable while it shows.
    EXPECT_EQ(notice->windowModality(), Qt::NonModal);  // the editor stays usable

    // Choosing the factory category again while the notice shows opens no second one.
    pick(category, category->findText(QStringLiteral("FACTORY")));
    int open = 0;
    // Counts every visible DisclaimerWindow, not just the first one as noticeWindow would.
    for (QWidget* t : QApplication::topLevelWidgets())
        open += qobject_cast<DisclaimerWindow*>(t) && t->isVisible() ? 1 : 0;
    EXPECT_EQ(open, 1);

    // Both choices off: the panel is cleared at once and the notice stays away.
    notice->chkOneTime->setChecked(true);
    notice->chkFlasher->setChecked(true);
    notice->accept();
    EXPECT_EQ(panel->text(), QString());
    EXPECT_EQ(env.settings->readInt(QStringLiteral("Settings"), QStringLiteral("OneTimeMessages")), -1);
    TRY_EXPECT_EQ(noticeWindow(), nullptr);
    // A second factory pick now shows neither the notice nor the panel text.
    pick(category, category->findText(QStringLiteral("FACTORY")));
    EXPECT_EQ(noticeWindow(), nullptr);
    EXPECT_EQ(panel->text(), QString());

    // A plan that is not a factory plan clears the panel.
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Flasher"), 0);
    pick(category, category->findText(QStringLiteral("FACTORY")));
    EXPECT_EQ(panel->text(), kDisclaimer);
    // GOLD has no factory plan, so the panel is cleared.
    pick(category, category->findText(QStringLiteral("GOLD")));
    EXPECT_EQ(panel->text(), QString());
    EXPECT_TRUE(w.close());
}

TEST_F(RatingFixture, TheModelListFollowsTheVehicleTypeAndDrive)
{
    // Car_CT is overwritten to 3, the value the lookup test treats as missing. Vin_Model is
    // appended as an extra column.
    const long long id = addSale({QStringLiteral("Car_CT"), QStringLiteral("Vin_Model")},
                                 {3, QStringLiteral("ACCORD EX-L")});
    SaleEditorWindow w(*env.ctx, id);
    showActive(w);
    auto* model = child<QComboBox>(w, QStringLiteral("cboModel"));
    auto* type = child<QComboBox>(w, QStringLiteral("cboType"));

    // Without a vehicle type there is no list: the type comes first.
    model->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), type);
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Beep).size(), 1u);
    EXPECT_EQ(model->count(), 0);

    // Choosing the type moves on to the model, whose list the focus fills.
    pick(type, 0);
    EXPECT_EQ(QApplication::focusWidget(), model);
    EXPECT_EQ(model->lineEdit()->selectedText(), QStringLiteral("ACCORD"));
    QStringList models;
    for (int i = 0; i < model->count(); ++i)
        models << model->itemText(i);
    EXPECT_EQ(models, (QStringList{QStringLiteral("ACCORD"), QStringLiteral("CIVIC")}));
    EXPECT_EQ(model->currentText(), QStringLiteral("ACCORD"));

    // "OTHER" stands for the model the VIN gave.
    model->lineEdit()->selectAll();
    // Typing "other" and then leaving the box makes the editor use the model the VIN gave, which
    // is ACCORD EX-L here.
    QTest::keyClicks(model, QStringLiteral("other"));
    child<QLineEdit>(w, QStringLiteral("txtMake"))->setFocus();
    EXPECT_EQ(w.editor().modelText(), QStringLiteral("ACCORD EX-L"));
    EXPECT_EQ(model->currentText(), QStringLiteral("ACCORD EX-L"));

    // A model chosen from the list hands the focus to the buyer.
    model->setFocus();
    // Choosing row 1, CIVIC, from the list sets the model and sends the focus to dbcDealIDs0.
    pick(model, 1);
    EXPECT_EQ(w.editor().modelText(), QStringLiteral("CIVIC"));
    EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(w, QStringLiteral("dbcDealIDs0")));
    EXPECT_TRUE(w.close());
    // Closing the window writes the chosen model to the sale.
    EXPECT_EQ(stored(id, QStringLiteral("Car_Model")).toString(), QStringLiteral("CIVIC"));
}
