// One contract sold through the windows, as a clerk sells it on the demo folder: the
// sales list, a new sale, a new buyer through the compact dialog, the representative,
// the VIN decoded with the sample data, the odometer, the vehicle type and the model,
// the warranty group, the Warranties tab, an add-on, a plan, and the contract printed
// to the printer's PDF place. Then the paper and the stored sale are read back.
#include "data/Database.h"
#include "data/DemoData.h"
#include "data/Schema.h"
#include "gui/GuiWindowHost.h"
#include "people/ui/PersonDialog.h"
#include "print/ui/PrintFormWindow.h"
#include "sales/VinDecoder.h"
#include "sales/ui/QuotesWindow.h"
#include "sales/ui/SaleEditorWindow.h"
#include "shell/ui/MainWindow.h"
#include "support/TestEnv.h"
#include "support/WindowTesting.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::sales;
using test::TestEnv;

namespace {

// A 2017 Toyota Camry: the sample decoder data and NHTSA's vPIC data both decode it,
// and the demo's plans cover its model year.
const QString kVin = QStringLiteral("4T1BF1FK4HU276431");

// The decoder's match preselects the vehicle type and the model after a decode when
// exactly one entry fits, as it does for this car.
constexpr bool kDecodePreselects = true;

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Runs `act` once on the first modal dialog of type T, from the event loop its exec()
// runs; `seen` tells the test that it came. The watch ends with `owner` at the latest.
template <class T>
void whenModal(QObject* owner, bool& seen, std::function<void(T*)> act)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &seen, act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        seen = true;
        act(dialog);
    });
    timer->start();
}

// Puts the keyboard focus on an input as a click into it does, its window active
// again after a dialog or a list closed.
void focusOn(QWidget* input)
{
    QWidget* top = input->window();
    if (QApplication::activeWindow() != top) {
        QApplication::setActiveWindow(top);
        EXPECT_TRUE(QTest::qWaitForWindowActive(top));
    }
    input->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([input] { return input->hasFocus(); }, 5000)) << input->objectName().toStdString();
}

// A click on a menu item, in the menu that popped up.
void clickMenuItem(QMenu* menu, const QString& actionName)
{
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) << menu->objectName().toStdString();
    QAction* action = menu->findChild<QAction*>(actionName);
    if (!action)
        for (QAction* a : menu->actions())
            if (a->objectName() == actionName)
                action = a;
    ASSERT_NE(action, nullptr) << actionName.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    EXPECT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 5000));
}

// Opens a combo's list, moves to the row showing `text` and takes it with Enter, as
// the keyboard does in the open list.
void chooseInList(QComboBox* combo, const QString& text)
{
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isEnabled()) << combo->objectName().toStdString();
    focusOn(combo);
    const int row = combo->findText(text);
    ASSERT_GE(row, 0) << combo->objectName().toStdString() << " has no " << text.toStdString();
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 5000));
    view->setCurrentIndex(combo->model()->index(row, combo->modelColumn()));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }, 5000));
    EXPECT_EQ(combo->currentText(), text) << combo->objectName().toStdString();
}

// Types into a box and leaves it with Tab.
void typeAndLeave(QLineEdit* box, const QString& text)
{
    ASSERT_NE(box, nullptr);
    focusOn(box);
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
    QApplication::processEvents();
}

int rowShowing(const QAbstractItemModel* model, int column, const QString& text)
{
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, column).data().toString() == text)
            return r;
    return -1;
}

struct FirstContract : ::testing::Test {
    TestEnv env;
    GuiWindowHost host;
    std::unique_ptr<VinDecoder> decoder;

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        createDemoDatabase(env.dbFolder());
        host.setContext(env.ctx.get());
        env.ctx->windows = &host;
        // The decoder library and the sample data beside the program.
        env.ctx->programFolder = QStringLiteral(VK_PROGRAM_BIN);
        decoder = std::make_unique<VinDecoder>(*env.ctx);
        env.ctx->vinDecoder = decoder.get();
    }
    QVariant stored(long long id, const QString& field) const
    {
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        return db.scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(field), {id});
    }
    template <class T>
    static T* openChild(MainWindow& w)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
            if (auto* t = qobject_cast<T*>(sub->widget()))
                return t;
        return nullptr;
    }
};

// A click on a navigation bar item, found by its key.
void clickNavigation(MainWindow& w, const QString& key)
{
    QToolBox* bar = w.navigationBar();
    for (int g = 0; g < bar->count(); ++g) {
        auto* list = qobject_cast<QListWidget*>(bar->widget(g));
        if (!list)
            continue;
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            if (item->data(Qt::UserRole).toString() != key)
                continue;
            bar->setCurrentIndex(g);
            QApplication::processEvents();
            list->scrollToItem(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
            return;
        }
    }
    ADD_FAILURE() << "no navigation item " << key.toStdString();
}

} // namespace

TEST_F(FirstContract, ASaleThroughTheWindowsPrintsAContractWithTheDealerAndTheVehicle)
{
    MainWindow w(*env.ctx);
    w.resize(1280, 900);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(decoder->available());  // started by the main window's load

    // "Warranty Sales", then "&Add New Sale".
    clickNavigation(w, QStringLiteral("Warranties"));
    QuotesWindow* list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (list = openChild<QuotesWindow>(w)) != nullptr; }, 5000));
    QTest::mouseClick(list->Command1, Qt::LeftButton);
    SaleEditorWindow* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = openChild<SaleEditorWindow>(w)) != nullptr; }, 5000));
    ASSERT_TRUE(editor->isLoaded());
    const long long id = editor->editor().id();
    ASSERT_GT(id, 0);
    const auto combo = [editor](const char* name) { return editor->findChild<QComboBox*>(QLatin1String(name)); };
    const auto box = [editor](const char* name) { return editor->findChild<QLineEdit*>(QLatin1String(name)); };

    // The buyer: "..." of the Buyer frame, "&Add New Record", the compact dialog.
    bool buyerDialog = false;
    whenModal<people::PersonDialog>(&w, buyerDialog, [](people::PersonDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Add New Customer Record"));
        const struct {
            const char* field;
            const char* typed;
        } boxes[] = {{"First Name", "ada"},     {"Middle Initial", "n"}, {"Last Name", "okafor"},
                     {"Address", "12 birch ln"}, {"City", "springfield"}, {"State", "il"},
                     {"Zip Code", "62702"},     {"Home Phone", "2175550199"}};
        for (const auto& b : boxes) {
            QLineEdit* input = d->box(QLatin1String(b.field));
            ASSERT_NE(input, nullptr) << b.field;
            input->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(input, QLatin1String(b.typed));
        }
        QTest::mouseClick(d->doneButton(), Qt::LeftButton);
    });
    auto* buyerAction = editor->findChild<QToolButton*>(QStringLiteral("cmdAction0"));
    ASSERT_NE(buyerAction, nullptr);
    QTest::mouseClick(buyerAction, Qt::LeftButton);
    clickMenuItem(editor->findChild<QMenu*>(QStringLiteral("mnuOptions")), QStringLiteral("mnuAdd"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return buyerDialog && !QApplication::activeModalWidget(); }, 5000));
    EXPECT_EQ(combo("dbcDealIDs0")->currentText(), QStringLiteral("OKAFOR"));

    // The representative from the list.
    chooseInList(combo("dbcDealIDs1"), QStringLiteral("WHITFIELD"));

    // The VIN, decoded when the box is left; then the odometer.
    typeAndLeave(box("txtVin"), kVin.toLower());
    EXPECT_EQ(box("txtVin")->text(), kVin);
    EXPECT_EQ(box("txtYear")->text(), QStringLiteral("2017"));
    EXPECT_EQ(box("txtMake")->text(), QStringLiteral("TOYOTA"));
    EXPECT_TRUE(env.prompter.messages().isEmpty()) << env.prompter.messages().join(u'|').toStdString();
    typeAndLeave(box("txtOdometer"), QStringLiteral("42000"));

    // The vehicle type and the model: preselected by the decode where one entry fits,
    // picked by the clerk where not.
    QComboBox* type = combo("cboType");
    QComboBox* model = combo("cboModel");
    if (kDecodePreselects) {
        EXPECT_EQ(type->currentText(), QStringLiteral("CAR"));
        EXPECT_EQ(model->currentText(), QStringLiteral("CAMRY"));
    }
    if (type->currentText() != QLatin1String("CAR"))
        chooseInList(type, QStringLiteral("CAR"));
    if (model->currentText() != QLatin1String("CAMRY"))
        chooseInList(model, QStringLiteral("CAMRY"));
    EXPECT_EQ(type->currentText(), QStringLiteral("CAR"));
    EXPECT_EQ(model->currentText(), QStringLiteral("CAMRY"));

    // The demo has three warranty groups and no default one chosen: the clerk picks it.
    auto* groups = editor->findChild<QGroupBox*>(QStringLiteral("fraGroups"));
    ASSERT_NE(groups, nullptr);
    ASSERT_TRUE(groups->isVisible());
    chooseInList(combo("dbcGroups"), QStringLiteral("STANDARD PROGRAM"));

    // "Warranties".
    auto* tabs = editor->findChild<QTabWidget*>(QStringLiteral("tabSales"));
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    ASSERT_TRUE(QTest::qWaitFor([tabs] { return tabs->currentIndex() == 1; }, 5000));
    EXPECT_TRUE(env.prompter.messages().isEmpty()) << env.prompter.messages().join(u'|').toStdString();
    auto* plans = editor->findChild<QTableView*>(QStringLiteral("dbgPlans"));
    auto* addOns = editor->findChild<QTableView*>(QStringLiteral("dbgAddOns"));
    ASSERT_NE(plans, nullptr);
    ASSERT_NE(addOns, nullptr);
    ASSERT_EQ(plans->model()->rowCount(), 4);  // CLASSIC, 12 to 48 months, for class 2 at 42,000 miles
    EXPECT_EQ(combo("cboCat")->currentText(), QStringLiteral("CLASSIC"));

    // An add-on ticked with the space bar.
    const int rental = rowShowing(addOns->model(), 1, QStringLiteral("RENTAL CAR REIMBURSEMENT"));
    ASSERT_GE(rental, 0);
    focusOn(addOns);
    addOns->setCurrentIndex(addOns->model()->index(rental, 0));
    QTest::keyClick(addOns, Qt::Key_Space);
    EXPECT_EQ(addOns->model()->index(rental, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    const double addOnRetail = addOns->model()->index(rental, 2).data().toString().toDouble();
    EXPECT_EQ(addOnRetail, 95.0);

    // A plan clicked: 36 months.
    const int planRow = rowShowing(plans->model(), 3, QStringLiteral("CL136"));
    ASSERT_GE(planRow, 0);
    const QModelIndex planCell = plans->model()->index(planRow, 2);
    plans->scrollTo(planCell);
    QTest::mouseClick(plans->viewport(), Qt::LeftButton, {}, plans->visualRect(planCell).center());
    const double retail = plans->model()->index(planRow, 4).data().toString().toDouble();
    const double price = retail + addOnRetail;
    EXPECT_EQ(price, 1260.0);
    EXPECT_EQ(box("txtWarrPrice")->text().toDouble(), price);
    EXPECT_TRUE(env.prompter.messages().isEmpty()) << env.prompter.messages().join(u'|').toStdString();

    // "&Print", "Print &Warranty", then "Print to &Printer" and "&Done" in "Print Form...".
    // No printer is chosen: the contract goes to the database folder's PDF places.
    bool printWindow = false;
    QString certificateShown;
    whenModal<print::PrintFormWindow>(&w, printWindow, [&certificateShown](print::PrintFormWindow* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Print Form..."));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdPrinter")), Qt::LeftButton);
        certificateShown = d->certificateText();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdDone")), Qt::LeftButton);
    });
    // A box of its own that the print shows (where the files went) is noted and closed.
    QStringList boxes;
    QTimer boxCloser;
    boxCloser.setInterval(1);
    QObject::connect(&boxCloser, &QTimer::timeout, [&boxes] {
        if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << b->text();
            b->reject();
        }
    });
    boxCloser.start();
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("cmdPrint")), Qt::LeftButton);
    clickMenuItem(editor->findChild<QMenu*>(QStringLiteral("mnuPrint")), QStringLiteral("mnuPrintWarranty"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return printWindow && !QApplication::activeModalWidget(); }, 30000));
    boxCloser.stop();
    EXPECT_TRUE(env.prompter.errorReports().empty());

    const QString certificate = stored(id, QStringLiteral("Warranty Certificate")).toString();
    EXPECT_EQ(certificate, QStringLiteral("100101"));  // the demo pool's first number
    EXPECT_EQ(certificateShown, certificate);
    EXPECT_EQ(stored(id, QStringLiteral("Status")).toInt(), 1);  // finalized by the print

    // The archive copy of the warranty section, which is what went to the printer.
    const QString pdf = QDir(env.dbFolder()).filePath(QStringLiteral("Contracts/%1-%2.pdf").arg(certificate).arg(id));
    ASSERT_TRUE(QFileInfo::exists(pdf)) << pdf.toStdString();
    // The printer's own copy (no printer chosen) beside it.
    EXPECT_FALSE(QDir(QDir(env.dbFolder()).filePath(QStringLiteral("Printed"))).entryList({QStringLiteral("*.pdf")}).isEmpty());
    const QString paper = pdfText(pdf).simplified();
    if (!qEnvironmentVariableIsEmpty("VK_KEEP_CONTRACT"))
        QFile::copy(pdf, qEnvironmentVariable("VK_KEEP_CONTRACT"));

    const QString priceText = QLatin1Char('$') + QLocale(QLocale::English).toString(price, 'f', 2);
    const struct {
        const char* what;
        QString text;
    } onPaper[] = {
        {"buyer", QStringLiteral("ADA N OKAFOR")},
        {"buyer's address", QStringLiteral("12 BIRCH LN")},
        {"representative", QStringLiteral("DANA WHITFIELD")},
        {"year", QStringLiteral("2017")},
        {"make", QStringLiteral("TOYOTA")},
        {"VIN", kVin},
        {"plan code", QStringLiteral("CL136")},
        {"price", priceText},
        {"certificate", certificate},
        {"model", QStringLiteral("CAMRY")},
        {"organization as the dealer", QStringLiteral("PRAIRIE AUTO SALES")},
        {"organization's address", QStringLiteral("4100 W MAIN ST")},
        {"organization's telephone", QStringLiteral("(217) 555-0142")},
        {"signature line", QStringLiteral("DANA WHITFIELD for PRAIRIE AUTO SALES")},
    };
    for (const auto& p : onPaper)
        EXPECT_TRUE(paper.contains(p.text)) << p.what << ": \"" << p.text.toStdString() << "\" is not on the paper";
    // Section 5 names the organization, not an empty dealer.
    const qsizetype dealerSection = paper.indexOf(QStringLiteral("5. SELLING DEALER"));
    ASSERT_GE(dealerSection, 0);
    EXPECT_TRUE(paper.mid(dealerSection, 300).contains(QStringLiteral("PRAIRIE AUTO SALES")))
        << paper.mid(dealerSection, 300).toStdString();
    if (HasFailure())
        ADD_FAILURE() << "The paper reads: " << paper.toStdString();

    // The model the clerk picked is in the stored sale and still in its box.
    EXPECT_EQ(stored(id, QStringLiteral("Car_Model")).toString(), QStringLiteral("CAMRY"));
    EXPECT_EQ(model->currentText(), QStringLiteral("CAMRY"));

    // Back to the list: the editor stores the sale, the model stays.
    clickNavigation(w, QStringLiteral("Warranties"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return openChild<SaleEditorWindow>(w) == nullptr; }, 5000));
    EXPECT_EQ(stored(id, QStringLiteral("Car_Model")).toString(), QStringLiteral("CAMRY"));
    EXPECT_EQ(stored(id, QStringLiteral("Car_VIN")).toString(), kVin);
    EXPECT_EQ(stored(id, QStringLiteral("Warranty PlanCode")).toString(), QStringLiteral("CL136"));
    EXPECT_TRUE(env.prompter.errorReports().empty());
}
