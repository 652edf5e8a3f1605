/*
 * Tests the print windows: reports, contract and dealer forms, preview, the sale editor's Print
 * button, the credit and dealer agreement windows, and the message shown when a print is saved as
 * PDF. SetUp stores one customer and three sales whose warranty starts fall in December 2026,
 * November 2026 and June 2025. The SALE-nn lines a rendered template prints therefore show which
 * sales a date range or selection chose. Rendered PDFs are checked by their text via the external
 * `pdftotext` tool, with such tests skipped when it is absent, or by page count via
 * `QPdfDocument`. Print hooks are process-wide, so they are cleared in TearDown or by the
 * `InstalledHooks` guard.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "print/PrintReport.h"
#include "print/ui/CreditPrintWindow.h"
#include "print/ui/FormsWindow.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintFormWindow.h"
#include "print/ui/PrintHooks.h"
#include "print/ui/ReportsWindow.h"
#include "gui/GuiPrompter.h"
#include "sales/ui/SaleEditorWindow.h"
#include "server/CertificatePool.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "shell/ui/MainWindow.h"
#include "support/TestEnv.h"
#include "support/WindowTesting.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDesktopServices>
#include <QMessageBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::print;
using test::child;
using test::TestEnv;

namespace {

// Lists each sale's ID with its warranty start.
const char* kListTemplate = "<!--page size=Letter left=720 right=720 top=720 bottom=720-->\n"
                            "<h3>{title}</h3>\n"
                            "<table><!--detail--><tr><td>SALE-{Deal.ID}</td><td>{Deal.Warranty Start:date}</td></tr>"
                            "<!--/detail--></table>\n";

// Runs `pdftotext` with "-" so the text comes on standard output, waiting up to 30 seconds. If the
// process fails, the `EXPECT` records it and whatever was read, possibly nothing, is returned.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The load result is not checked; a file that fails to load counts as zero pages.
int pdfPages(const QString& pdf)
{
    QPdfDocument doc;
    doc.load(pdf);
    return doc.pageCount();
}

struct PrintWindows : ::testing::Test {
    TestEnv env;
    // The connection stays open for the whole test, so checks can query rows the windows wrote.
    std::unique_ptr<Database> db;

    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
        // Customer 1 in state OH is the buyer of every sale; the contract tests pair it with a
        // state matrix row for group 1 and OH.
        db->exec(QStringLiteral("INSERT INTO [Customers] ([ID], [Last Name], [State]) VALUES (1, 'O''BRIEN', 'OH')"));
        addSale(11, "2026-12-05");
        addSale(12, "2026-11-20");
        addSale(13, "2025-06-01");
    }
    // A main window of a test installs the print hooks on its context, which ends with the test.
    void TearDown() override
    {
        setPreviewHook({});
        setPrinterHook({});
        setPrintedFilesHook({});
    }
    // Sales differ only in ID and warranty start. Each has buyer 1, group 1, plan "G24" and an
    // empty certificate number.
    void addSale(int id, const char* start)
    {
        db->exec(QStringLiteral("INSERT INTO [Deal] ([ID], [Buyer ID], [Warranty Start], [Warranty Expiration], "
                                "[Car_Model], [Warranty Certificate], [GroupID], [Warranty PlanCode]) "
                                "VALUES (?, 1, ?, '2029-01-01', 'CIVIC', '', 1, 'G24')"),
                 {id, QString::fromLatin1(start)});
    }
    // Writes into the database folder, where the windows look for templates. An `ASSERT` failure
    // here only leaves this helper.
    void write(const QString& name, const QByteArray& data = {})
    {
        QFile f(QDir(env.dbFolder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QString out(const char* name) const { return env.path(QLatin1String(name)); }
};

// With the month-to-date range, only the December sale 11 falls within 12/01/2026 to 12/12/2026.
// Sale 12 (2026-11-20) and sale 13 (2025-06-01) are left out.
TEST_F(PrintWindows, ReportsWindowListsReportsAndRunsTheRange)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // Three templates are written, but only the two ".rep" files are listed, whatever the case of
    // the extension; "contract.rpt" is not. They are sorted with "invoice.REP" before "Sales.rep".
    write(QStringLiteral("Sales.rep"), kListTemplate);
    write(QStringLiteral("invoice.REP"), kListTemplate);
    write(QStringLiteral("contract.rpt"), kListTemplate);
    // The saved range index 1 is restored as "MTD" when the window opens.
    env.settings->save(settings::Settings, QStringLiteral("Date Combo"), QStringLiteral("1"));  // MTD

    MainWindow main(*env.ctx);
    main.clickItem(QStringLiteral("Reports"));
    const auto windows = main.mdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 1);
    QMdiSubWindow* sub = windows[0];
    auto* w = qobject_cast<ReportsWindow*>(sub->widget());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Reports"));

    auto* files = child<QListWidget>(*w, QStringLiteral("File1"));
    ASSERT_EQ(files->count(), 2);
    EXPECT_EQ(files->item(0)->text(), QStringLiteral("invoice.REP"));
    EXPECT_EQ(files->item(1)->text(), QStringLiteral("Sales.rep"));
    EXPECT_EQ(files->currentRow(), 0);
    auto* range = child<QComboBox>(*w, QStringLiteral("cboDate"));
    auto* from = child<QDateEdit>(*w, QStringLiteral("dteFrom"));
    auto* to = child<QDateEdit>(*w, QStringLiteral("dteTo"));
    EXPECT_EQ(range->currentText(), QStringLiteral("MTD"));
    EXPECT_EQ(from->text(), QStringLiteral("12/01/2026"));
    EXPECT_EQ(to->text(), QStringLiteral("12/12/2026"));

    // The preview and the printer get the rendered PDF.
    QStringList shown;
    QStringList printed;
    // The model's preview and print sinks are replaced, so nothing is shown or sent anywhere and
    // the calls are only recorded.
    w->model().showPreview = [&](const QString& pdf, const QString& title) { shown << title + "|" + pdf; };
    w->model().printPdf = [&](const QString& pdf) {
        printed << pdf;
        return true;
    };

    // The month to date: only the December sale.
    files->setCurrentRow(1);
    ASSERT_TRUE(w->runReport(false, out("mtd.pdf")));
    QString text = pdfText(out("mtd.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("Velkora Custom Report")));
    EXPECT_TRUE(text.contains(QStringLiteral("SALE-11")));
    EXPECT_FALSE(text.contains(QStringLiteral("SALE-12")));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT [CID] FROM [Reports]")).toInt(), 1);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Velkora Custom Report|") + out("mtd.pdf")});

    // "Last Year", chosen in the list; then "ALL" empties both boxes.
    range->setCurrentIndex(4);
    Q_EMIT range->activated(4);
    EXPECT_EQ(from->text(), QStringLiteral("01/01/2025"));
    EXPECT_EQ(to->text(), QStringLiteral("12/31/2025"));
    // With printing requested, the rendered file is passed to `printPdf`.
    ASSERT_TRUE(w->runReport(true, out("last.pdf")));
    EXPECT_EQ(printed, QStringList{out("last.pdf")});
    text = pdfText(out("last.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("SALE-13")));
    EXPECT_FALSE(text.contains(QStringLiteral("SALE-11")));
    // Without a file of its own the printer gets the printer's PDF place.
    env.settings->save(settings::Settings, QStringLiteral("Printer PDF"), out("printer.pdf"));
    ASSERT_TRUE(w->runReport(true));
    EXPECT_EQ(printed.last(), out("printer.pdf"));
    EXPECT_TRUE(pdfText(out("printer.pdf")).contains(QStringLiteral("SALE-13")));
    // Index 0 ("ALL") blanks both date boxes.
    range->setCurrentIndex(0);
    Q_EMIT range->activated(0);
    EXPECT_EQ(from->text().trimmed(), QString());
    EXPECT_EQ(to->text().trimmed(), QString());

    // The invoice report runs over every sale whatever the dates.
    range->setCurrentIndex(4);
    Q_EMIT range->activated(4);
    // "invoice.REP" lists all three sales although "Last Year" is chosen, so this report ignores
    // the date range.
    files->setCurrentRow(0);
    ASSERT_TRUE(w->runReport(false, out("invoice.pdf")));
    text = pdfText(out("invoice.pdf"));
    for (const char* s : {"SALE-11", "SALE-12", "SALE-13"})
        EXPECT_TRUE(text.contains(QLatin1String(s))) << s;
    EXPECT_TRUE(env.prompter.messages().isEmpty());

    // The margins and the choice are kept when the window closes.
    child<QLineEdit>(*w, QStringLiteral("txtLeft"))->setText(QStringLiteral("0.5"));
    sub->close();
    // Flushing deferred deletes destroys the closed subwindow before the settings are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(env.settings->read(settings::Settings, QStringLiteral("Margin Left")), QStringLiteral("0.5"));
    EXPECT_EQ(env.settings->read(settings::Settings, QStringLiteral("Date Combo")), QStringLiteral("4"));
}

TEST_F(PrintWindows, ContractWindowPrintsToScreenThroughItsRunner)
{
    Database matrix(dbfile::path(env.dbFolder(), DbFile::StateMatrix));
    // Group 1 in OH maps to the "OhContract" file, which the window shows as "OHCONTRACT.RPT".
    matrix.exec(QStringLiteral("INSERT INTO [States] ([GroupID], [State], [FileName], [PlanType]) VALUES "
                               "(1, 'OH', 'OhContract', 0)"));
    PrintFormWindow w(*env.ctx);
    std::vector<ReportRequest> runs;
    // The runner is replaced so no report engine runs; each request is recorded, and the call
    // returns 0.
    w.contract().runReport = [&](const ReportRequest& r) {
        runs.push_back(r);
        return 0L;
    };
    ASSERT_TRUE(w.setDeal(11, 1, QStringLiteral("G24")));
    test::showActive(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Print Form..."));
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("labFileName"))->text(), QStringLiteral("OHCONTRACT.RPT"));
    auto* cert = child<QLineEdit>(w, QStringLiteral("txtCertificate"));
    // An empty certificate number shows as "N/A" in a read-only box.
    EXPECT_EQ(cert->text(), QStringLiteral("N/A"));
    EXPECT_TRUE(cert->isReadOnly());
    EXPECT_TRUE(w.findChild<QButtonGroup*>(QStringLiteral("dboPrinter"))->button(2)->isChecked());

    // A margin is stored in [Forms] for the form's file name when editing finishes, here 0.5 for
    // "OHCONTRACT.RPT".
    child<QLineEdit>(w, QStringLiteral("txtTop"))->setText(QStringLiteral("0.50"));
    Q_EMIT child<QLineEdit>(w, QStringLiteral("txtTop"))->editingFinished();
    // The screen button sends one request that selects deal 11, with destination "0" and the
    // edited top margin.
    child<QPushButton>(w, QStringLiteral("cmdScreen"))->click();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].selection, QStringLiteral("{Deal.ID} = 11"));
    EXPECT_EQ(runs[0].destination, QStringLiteral("0"));
    EXPECT_EQ(runs[0].top, QStringLiteral("0.50"));
    EXPECT_TRUE(runs[0].fileName.endsWith(QStringLiteral("/OHCONTRACT.RPT")));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT [Top] FROM [Forms] WHERE [FileName] = 'OHCONTRACT.RPT'")).toDouble(), 0.5);

    // Right-click on the label: the box opens for editing, the label turns red;
    // leaving it locks it again and stores the number.
    auto* label = child<QLabel>(w, QStringLiteral("Label2"));
    QTest::mouseClick(label, Qt::RightButton);
    EXPECT_FALSE(cert->isReadOnly());
    EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("red")));
    // The number is stored upper-cased ("a123" becomes "A123") and the box is locked again.
    cert->setText(QStringLiteral("a123"));
    Q_EMIT cert->editingFinished();
    EXPECT_TRUE(cert->isReadOnly());
    EXPECT_FALSE(label->styleSheet().contains(QStringLiteral("red")));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT [Warranty Certificate] FROM [Deal] WHERE [ID] = 11")).toString(),
              QStringLiteral("A123"));

    // Copies below 1 become 1; the choices are saved at close.
    auto* copies = child<QLineEdit>(w, QStringLiteral("txtCopies"));
    // Below 1 is raised to 1 when editing finishes.
    copies->setText(QStringLiteral("-2"));
    Q_EMIT copies->editingFinished();
    EXPECT_EQ(copies->text(), QStringLiteral("1"));
    // At most two digits: 99 copies in one print.
    copies->clear();
    copies->setFocus();
    // The box takes at most two digits, so six keystrokes leave "10".
    QTest::keyClicks(copies, QStringLiteral("100000"));
    EXPECT_EQ(copies->text(), QStringLiteral("10"));
    copies->setText(QStringLiteral("1"));
    Q_EMIT copies->editingFinished();
    // The screen choice and the copies are saved to settings by Done.
    w.findChild<QButtonGroup*>(QStringLiteral("dboScreen"))->button(1)->click();
    child<QPushButton>(w, QStringLiteral("cmdDone"))->click();
    EXPECT_EQ(env.settings->read(settings::Settings, QStringLiteral("Screen Option")), QStringLiteral("1"));
    EXPECT_EQ(env.settings->read(settings::Settings, QStringLiteral("Print Copies")), QStringLiteral("1"));
}

TEST_F(PrintWindows, FormsWindowPrintsTheDealerForm)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // The template is written as "FINCONT.RPT" but requested as "Fincont.rpt", and it is still
    // found.
    write(QStringLiteral("FINCONT.RPT"), kListTemplate);
    FormsWindow w(*env.ctx);
    w.setPrintForm(12, QStringLiteral("Fincont.rpt"), QStringLiteral("Finance Contract"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Print Form"));
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("panPrint"))->text(), QStringLiteral("Print ... Finance Contract"));
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtTop"))->text(), QStringLiteral("0.00"));
    // Opening the form creates its [Forms] row, and the top margin shows as "0.00".
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [Forms] WHERE [FileName] = 'Fincont.rpt'")).toInt(), 1);

    QString previewed;
    w.form().sinks.showPreview = [&](const QString& pdf, const QString& title) { previewed = title + "|" + pdf; };
    // Printing for deal 12 shows only SALE-12, so the form selects its own deal.
    ASSERT_TRUE(w.form().print(false, out("form.pdf")));
    EXPECT_EQ(previewed, QStringLiteral("Finance Contract|") + out("form.pdf"));
    const QString text = pdfText(out("form.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("SALE-12")));
    EXPECT_FALSE(text.contains(QStringLiteral("SALE-11")));

    // A missing template: the error message, nothing shown.
    w.setPrintForm(12, QStringLiteral("apfc.rpt"), QStringLiteral("APFC Contract"));
    previewed.clear();
    EXPECT_FALSE(w.form().print(false, out("none.pdf")));
    EXPECT_TRUE(previewed.isEmpty());
    ASSERT_EQ(env.prompter.messages().size(), 1);
    EXPECT_TRUE(env.prompter.messages()[0].startsWith(QStringLiteral("Error # ")));
}

TEST_F(PrintWindows, PreviewPagesThroughAndPrintsToAPdf)
{
    // Three pages of text.
    QString text;
    // Three hundred lines are enough to fill at least three pages.
    for (int i = 1; i <= 300; ++i)
        text += QStringLiteral("LINE %1\n").arg(i);
    ASSERT_TRUE(textToPdf(text, out("text.pdf")));
    const int pages = pdfPages(out("text.pdf"));
    ASSERT_GE(pages, 3);

    PreviewWindow w(out("text.pdf"), QStringLiteral("Message from Server"));
    test::showActive(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Message from Server"));
    ASSERT_TRUE(w.isLoaded());
    EXPECT_EQ(w.pageCount(), pages);
    auto* label = child<QLabel>(w, QStringLiteral("labPage"));
    EXPECT_EQ(label->text(), QStringLiteral("Page 1 of %1").arg(pages));
    child<QPushButton>(w, QStringLiteral("cmdNext"))->click();
    // `currentPage` counts from 0 while the label counts from 1: after Next the page is 1, and
    // after Last it is pages - 1 while the label reads "Page N of N".
    EXPECT_EQ(w.currentPage(), 1);
    child<QPushButton>(w, QStringLiteral("cmdLast"))->click();
    EXPECT_EQ(w.currentPage(), pages - 1);
    EXPECT_FALSE(child<QPushButton>(w, QStringLiteral("cmdNext"))->isEnabled());
    EXPECT_EQ(label->text(), QStringLiteral("Page %1 of %1").arg(pages));
    auto* zoom = child<QComboBox>(w, QStringLiteral("cboZoom"));
    zoom->setCurrentText(QStringLiteral("200%"));
    // A zoom of "200%" gives the factor 2.0.
    EXPECT_DOUBLE_EQ(w.zoomFactor(), 2.0);

    // "&Print" hands the file to the printer; painted onto a PDF it keeps its pages.
    QString printed;
    auto* printButton = child<QPushButton>(w, QStringLiteral("cmdPrint"));
    EXPECT_FALSE(printButton->isEnabled());  // nobody to print to yet
    // The printer callback paints the given PDF onto a new writer with the argument 2. The result
    // has twice the pages, so 3 pages give 6.
    w.setPrinter([&](const QString& pdf) {
        printed = pdf;
        QPdfWriter writer(out("printed.pdf"));
        return PreviewWindow::paintPdf(pdf, writer, 2);
    });
    child<QPushButton>(w, QStringLiteral("cmdPrint"))->click();
    EXPECT_EQ(printed, out("text.pdf"));
    EXPECT_EQ(pdfPages(out("printed.pdf")), 2 * pages);
    // The text check runs only where `pdftotext` is installed; the page checks above do not need
    // it.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        EXPECT_TRUE(pdfText(out("text.pdf")).contains(QStringLiteral("LINE 300")));
    }
}

// The Sales Editor's "&Print": the contract window at once without dealer forms,
// the menu with them.
TEST_F(PrintWindows, SaleEditorPrintOpensTheContractOrTheMenu)
{
    // The editor is opened on sale 11, whose plan and group have the OH contract.
    sales::SaleEditorWindow editor(*env.ctx, 11);
    ASSERT_TRUE(editor.isLoaded());
    test::showActive(editor);
    auto* print = child<QPushButton>(editor, QStringLiteral("cmdPrint"));
    ASSERT_TRUE(print->isEnabled());

    QString opened;
    // The timer waits up to 5 seconds for a modal window, records its object name and title, and
    // closes it, so `click` can return.
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = modal->objectName() + "|" + modal->windowTitle();
            modal->close();
        }
    });
    print->click();
    // With no dealer form file, Print opens the contract window "frmMargin" directly.
    EXPECT_EQ(opened, QStringLiteral("frmMargin|Print Form..."));
    EXPECT_TRUE(env.prompter.messages().isEmpty());
    EXPECT_EQ(editor.editor().text(QStringLiteral("Warranty Certificate")), QStringLiteral("N/A"));

    // A "coupon.rpt" in the folder makes Print show the "mnuPrint" menu, which lists the dealer
    // form after the warranty entry.
    write(QStringLiteral("coupon.rpt"), kListTemplate);
    print->click();
    auto* menu = editor.findChild<QMenu*>(QStringLiteral("mnuPrint"));
    ASSERT_NE(menu, nullptr);
    TRY_EXPECT_EQ(menu->isVisible(), true);
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Print &Warranty"), QStringLiteral("Print Coupon")}));
    opened.clear();
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = modal->objectName() + "|" + child<QLabel>(*modal, QStringLiteral("panPrint"))->text();
            modal->close();
        }
    });
    // The second action opens the forms window "frmForms" captioned for the coupon.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(opened, QStringLiteral("frmForms|Print ... Warranty Coupon"));
    menu->close();
}

} // namespace

TEST_F(PrintWindows, CreditWindowsKeepTheirMarginsAndTheAgreementMustPrintOnce)
{
    // The agreement window: only "&OK" while the agreement is missing.
    QString shownTitle;
    int buttons = 0;
    // With no agreement file, `ensure` shows "Missing Files" with a single OK button and returns
    // false.
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        shownTitle = w->windowTitle();
        buttons = static_cast<int>(w->findChildren<QPushButton*>().size());
        child<QPushButton>(*w, QStringLiteral("cmdOK"))->click();
    });
    EXPECT_FALSE(DealerAgreementWindow::ensure(*env.ctx, nullptr));
    EXPECT_EQ(shownTitle, QStringLiteral("Missing Files"));
    EXPECT_EQ(buttons, 1);
    // The agreement PDF now exists, and "Printer PDF" sends the print to a file the test can
    // check.
    ASSERT_TRUE(textToPdf(QStringLiteral("DEALER AGREEMENT"), QDir(env.dbFolder()).filePath("dlragree.pdf")));
    env.settings->save(settings::Settings, QStringLiteral("Printer PDF"), out("agreement.pdf"));
    {
        DealerAgreementWindow w(*env.ctx);
        w.printWaitMs = 0;
        test::showActive(w);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Print Agreement?"));
        // "No" to the question: the window stays and nothing is stored.
        env.prompter.queueMessageAnswer(MsgAnswer::No);
        child<QPushButton>(w, QStringLiteral("cmdYes"))->click();
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(QFileInfo::exists(out("agreement.pdf")));
        EXPECT_FALSE(env.settings->readBool(settings::Settings, QStringLiteral("Dlr Agreement")));
        env.prompter.queueMessageAnswer(MsgAnswer::Yes);
        child<QPushButton>(w, QStringLiteral("cmdYes"))->click();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    // Printed once: the credit functions open without the window.
    EXPECT_TRUE(DealerAgreementWindow::ensure(*env.ctx, nullptr));

    // The saved right margin appears in the credit window's box.
    env.settings->save(settings::Settings, QStringLiteral("Right Margin"), QStringLiteral("0.25"));
    CreditPrintWindow w(*env.ctx);
    test::showActive(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Print"));
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("panPrint"))->text(), QStringLiteral("Print ... Credit Inquiry Report"));
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtRight"))->text(), QStringLiteral("0.25"));
    auto* left = child<QLineEdit>(w, QStringLiteral("txtLeft"));
    left->setText(QStringLiteral("0.75"));
    QStringList shown;
    // The preview hook records the title and deletes the PDF; it is cleared right after the click
    // so no later print uses it.
    setPreviewHook([&](const QString& pdf, const QString& title) {
        shown << title;
        QFile::remove(pdf);
    });
    // The credit template is copied from the application's resources into the database folder,
    // where the window reads it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/reports/credit.rep"), QDir(env.dbFolder()).filePath("credit.rep")));
    child<QPushButton>(w, QStringLiteral("cmdPrint0"))->click();
    setPreviewHook({});
    EXPECT_EQ(shown, QStringList{"Credit Inquiry Report"});
    // The edited left margin is saved by printing.
    EXPECT_EQ(env.settings->read(settings::Settings, QStringLiteral("Left Margin")), QStringLiteral("0.75"));
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).size(), 2u);
}

namespace {

// Where QDesktopServices would open a local file or folder.
class FolderOpener : public QObject {
    Q_OBJECT
public:
    // Each URL that `QDesktopServices` hands to the `open` slot is recorded. The handler is found
    // by slot name, which is why this class needs `Q_OBJECT` and the moc include at the end of the
    // file.
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// The print hooks as the main window installs them, removed at the end.
struct InstalledHooks {
    // Installs the printer hook on the given context; the destructor clears both process-wide
    // hooks even if the test fails early.
    explicit InstalledHooks(AppContext& ctx) { installPrinterHook(ctx); }
    ~InstalledHooks()
    {
        setPrinterHook({});
        setPrintedFilesHook({});
    }
};

// Returns the files in a folder sorted by name as cleaned absolute paths, in the form the messages
// name them, or an empty list if the folder does not exist.
QStringList filesIn(const QString& folder)
{
    QStringList out;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        out << QDir::cleanPath(f.absoluteFilePath());
    return out;
}

} // namespace

// "Print to Printer" with no printer chosen: the PDF files are the print, and the clerk
// is told where each went, in the status bar and in one message for the whole print.
TEST_F(PrintWindows, PrintToPrinterWithoutAPrinterNamesEveryFileItWrote)
{
    // The OH contract needs both a template and a coverage PDF, and the pool block 100–199
    // supplies a certificate number for the sale.
    Database matrix(dbfile::path(env.dbFolder(), DbFile::StateMatrix));
    matrix.exec(QStringLiteral("INSERT INTO [States] ([GroupID], [State], [FileName], [PlanType]) VALUES "
                               "(1, 'OH', 'OhContract', 0)"));
    write(QStringLiteral("OhContract.rpt"), kListTemplate);
    ASSERT_TRUE(textToPdf(QStringLiteral("COVERAGE SECTION"), QDir(env.dbFolder()).filePath(QStringLiteral("OhContract.pdf"))));
    write(QStringLiteral("FINCONT.RPT"), kListTemplate);
    server::CertificatePool pool(*env.ctx);
    pool.movePool();
    pool.saveBlock(100, 199, QStringLiteral("Manual"));
    // With no printer set, prints become PDF files in the "Printed" and "Contracts" folders,
    // reported through the scripted prompter.
    const InstalledHooks hooks(*env.ctx);
    const QString printedDir = QDir(env.dbFolder()).filePath(QStringLiteral("Printed"));
    const QString contractsDir = QDir(env.dbFolder()).filePath(QStringLiteral("Contracts"));

    // Keeps only the "Printed to PDF" messages, so other messages do not affect the counts.
    const auto toldMessages = [&] {
        std::vector<ScriptedPrompter::Record> out;
        for (const auto& r : env.prompter.records(ScriptedPrompter::Kind::Message))
            if (r.title == QLatin1String("Printed to PDF"))
                out.push_back(r);
        return out;
    };
    // Gives the latest status record, or an empty record if there is none.
    const auto status = [&] {
        const auto all = env.prompter.records(ScriptedPrompter::Kind::Status);
        return all.empty() ? ScriptedPrompter::Record{} : all.back();
    };

    // The contract, both sections: the warranty section and its archive copy, the coverage section.
    {
        PrintFormWindow w(*env.ctx);
        ASSERT_TRUE(w.setDeal(11, 1, QStringLiteral("G24")));
        test::showActive(w);
        ASSERT_TRUE(w.findChild<QButtonGroup*>(QStringLiteral("dboPrinter"))->button(2)->isChecked());
        // The window is destroyed at the end of the block, after the print.
        child<QPushButton>(w, QStringLiteral("cmdPrinter"))->click();
    }
    // The contract prints three files: the warranty section, its archive copy and the coverage
    // section. All are listed in one message and in status panel 2.
    const QStringList contractFiles = filesIn(printedDir) + filesIn(contractsDir);
    ASSERT_EQ(contractFiles.size(), 3) << contractFiles.join(QLatin1Char(' ')).toStdString();
    auto told = toldMessages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].icon, MsgIcon::Information);
    EXPECT_TRUE(told[0].text.startsWith(QStringLiteral("No printer is chosen, so the print was saved as PDF files:\n")))
        << told[0].text.toStdString();
    EXPECT_EQ(status().panel, 2);
    EXPECT_TRUE(status().text.startsWith(QStringLiteral("Saved as PDF: "))) << status().text.toStdString();
    for (const QString& f : contractFiles) {
        EXPECT_TRUE(told[0].text.contains(f)) << f.toStdString() << "\n" << told[0].text.toStdString();
        EXPECT_TRUE(status().text.contains(f)) << f.toStdString();
    }
    // The archive copy is named after the certificate number padded to six digits and the deal:
    // certificate 100 for deal 11 gives "000100-11.pdf".
    EXPECT_TRUE(told[0].text.contains(QStringLiteral("/Contracts/000100-11.pdf"))) << told[0].text.toStdString();

    // A dealer form's "Print To &Printer": one file, one message.
    env.prompter.clear();
    {
        FormsWindow w(*env.ctx);
        w.setPrintForm(12, QStringLiteral("Fincont.rpt"), QStringLiteral("Finance Contract"));
        test::showActive(w);
        child<QPushButton>(w, QStringLiteral("cmdPrint1"))->click();
    }
    // Removing the contract's files leaves just the file this form wrote.
    QStringList formFiles = filesIn(printedDir);
    for (const QString& f : contractFiles)
        formFiles.removeAll(f);
    ASSERT_EQ(formFiles.size(), 1);
    EXPECT_TRUE(QFileInfo(formFiles[0]).fileName().startsWith(QStringLiteral("FINCONT-")));
    told = toldMessages();
    ASSERT_EQ(told.size(), 1u);
    // A single file uses the singular wording and the hint to choose a printer.
    EXPECT_EQ(told[0].text, QStringLiteral("No printer is chosen, so the print was saved as a PDF file:\n") + formFiles[0] +
                                QStringLiteral("\n\nChoose a printer with \"Printer Setup\" to print on paper."));
    EXPECT_EQ(status().text, QStringLiteral("Saved as PDF: ") + formFiles[0]);
}

// The windows' message: the files named, OK and "Open Folder", which opens the folder
// of the print; the status bar names them too.
TEST_F(PrintWindows, PrintedToPdfMessageOpensTheFolder)
{
    // A real GUI prompter shows actual message boxes, while its status output is captured as
    // "panel|text".
    GuiPrompter gui;
    QStringList statusTexts;
    gui.statusSink = [&](int panel, const QString& text) { statusTexts << QString::number(panel) + QLatin1Char('|') + text; };
    // Shares the environment's settings, clock and trace, but reports through the GUI prompter
    // instead of the scripted one.
    AppContext guiCtx(*env.settings, env.clock, gui, *env.trace);
    guiCtx.dbFolder = env.dbFolder();
    const InstalledHooks hooks(guiCtx);
    FolderOpener opener;
    // Routes `file:` URLs to the recorder, so "Open Folder" opens nothing on the machine.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    // The file need not exist; only its name and folder are used.
    const QString file = QDir(env.dbFolder()).filePath(QStringLiteral("Printed/INVOICE-20261212-103000.pdf"));

    QString shown;
    QStringList buttons;
    // Waits for the modal message box, records its title, text and buttons, then clicks "Open
    // Folder".
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = box->windowTitle() + QLatin1Char('|') + box->text();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        if (auto* open = box->findChild<QPushButton*>(QStringLiteral("cmdOpenFolder")))
            open->click();
    });
    // Shows the message modally, so this returns once the timer has clicked the box closed.
    tellPrintedFiles(guiCtx, {QStringLiteral("Velkora Custom Report"), {file}, QString()});
    // The handler is removed before `opener` goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    EXPECT_EQ(shown, QStringLiteral("Printed to PDF|No printer is chosen, so the print was saved as a PDF file:\n") + file +
                         QStringLiteral("\n\nChoose a printer with \"Printer Setup\" to print on paper."));
    EXPECT_TRUE(buttons.contains(QStringLiteral("Open Folder"))) << buttons.join(QLatin1Char(',')).toStdString();
    ASSERT_EQ(opener.opened.size(), 1);
    // "Open Folder" opens the folder holding the printed file, not the file itself.
    EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(QDir(env.dbFolder()).filePath(QStringLiteral("Printed"))));
    EXPECT_EQ(statusTexts, QStringList{QStringLiteral("2|Saved as PDF: ") + file});
}

#include "PrintWindowsTest.moc"
