// velkora-cli print, report and invoice: the print windows' runs into a PDF file.
#include "Commands.h"

#include "common/Error.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "print/ContractPrint.h"
#include "print/FormPrint.h"
#include "print/PrintMenu.h"
#include "print/PrintReport.h"
#include "print/ReportOutput.h"
#include "print/ReportsModel.h"
#include "print/SelectionFormula.h"
#include "server/CertificatePool.h"
#include "server/Transmission.h"
#include "sales/SaleEditor.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <array>

namespace vk::cli {

namespace {

// Stores the --db folder on the session context and throws a File error when the sales database is
// not in it; every command in this file calls it inside its try.
void openFolder(const Args& a, Session& s)
{
    s.ctx.dbFolder = existingFolder(a.required(QStringLiteral("--db")));
    if (!QFileInfo::exists(dbfile::path(s.ctx.dbFolder, DbFile::Sales)))
        throw Error(err::FileNotFound, QStringLiteral("No sales database (VKP.MDB) in '%1'.").arg(s.ctx.dbFolder),
                    QString(), Error::Category::File);
}

// A relative --pdf is made absolute against the working directory and cleaned of "." and ".."
// parts.
QString pdfPath(const Args& a)
{
    return QDir::cleanPath(QFileInfo(a.required(QStringLiteral("--pdf"))).absoluteFilePath());
}

// The optional dealer forms: the option's name, the template and the window's caption.
struct DealerForm {
    const char* name;
    const char* file;
    const char* caption;
};
// Matched against --form after it is lowercased, so every name here must stay in lower case; a
// name may appear only once.
constexpr std::array kForms = std::to_array<DealerForm>({
    {"finance", "Fincont.rpt", "Finance Contract"},
    {"inspection", "inspect.rpt", "Inspection Form"},
    {"coupon", "coupon.rpt", "Warranty Coupon"},
    {"plans", "Plans.rpt", "Available Warranty Plans"},
    {"apfc", "apfc.rpt", "APFC Contract"},
    {"mepco", "mepco.rpt", "MEPCO Contract"},
    {"spp", "spp.rpt", "SPP Contract"},
});

// One run's outcome: printed starts false and failure empty, and the command supplies a default
// reason when both stay so.
struct FormRun {
    print::ReportResult result;
    bool printed = false;
    QString failure;    // why it did not print
    QStringList files;  // the PDF files written: the print, then its archive copy
};

// Paths as a JSON array.
QString filesJson(const QStringList& files)
{
    // Compact, so the array stays on the one output line; an empty list gives "[]".
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(files)).toJson(QJsonDocument::Compact));
}

// A command's refusal or failure: its reason on standard error and, with --format
// json, as the "error" of a JSON object (fields, when given, come first). Exit 1.
int failed(QTextStream& out, bool json, const QString& why, const OrderedJson& fields = {})
{
    QTextStream err(stderr);
    err << "velkora-cli: " << oneLine(why) << Qt::endl;
    if (json) {
        OrderedJson o = fields;
        o.add(QStringLiteral("error"), oneLine(why));
        out << o.text() << Qt::endl;
    }
    return 1;
}

// The warranty section to the printer as "Print Form..." does it (certificate, copies,
// finalizing, the archive copy), the printer being the PDF file.
FormRun printContract(Session& s, long long id, long long group, const QString& planCode, const QString& copies,
                      const QString& pdf)
{
    // What the main window does at load: the pool moved out of the sales database
    // once (a move that fails stops the print with its reason).
    server::CertificatePool pool(s.ctx);
    // The pool is prepared only when its file is not yet in the folder.
    if (!QFileInfo::exists(dbfile::path(s.ctx.dbFolder, DbFile::Pool)))
        pool.ensurePool();

    // The template data is loaded before setDeal, and setDeal before activate, which takes the
    // sale's group and plan code.
    print::ContractPrint cp(s.ctx);
    cp.load();
    // When setDeal gives no reason of its own, a missing sale is assumed.
    if (!cp.setDeal(id))
        throw Error(err::InvalidArgument, cp.failure().isEmpty()
                                              ? QStringLiteral("There is no sale with ID %1.").arg(id)
                                              : cp.failure());
    // activate reports trouble only through failure(), so a non-empty failure after it stops the
    // print.
    cp.activate(group, planCode);
    if (!cp.failure().isEmpty())
        throw Error(err::FileAccess, cp.failure());
    // Checked before a certificate is taken for a contract that cannot print.
    if (cp.baseName().isEmpty() || !QFileInfo::exists(dbfile::path(s.ctx.dbFolder, cp.fileLabel())))
        throw Error(err::FileNotFound,
                    cp.baseName().isEmpty()
                        ? QStringLiteral("The state matrix has no contract for this sale's group, plan type and "
                                         "buyer's state.")
                        : QStringLiteral("The contract template %1 is not in '%2'.").arg(cp.fileLabel(), s.ctx.dbFolder),
                    QString(), Error::Category::File);
    // Without --copies the count loaded with the sale stands.
    if (!copies.isEmpty())
        cp.setCopies(copies);
    cp.setPrinterOption(static_cast<int>(print::ContractPrint::Section::Warranty));

    // Every copy in the one file: the first run prints them all.
    FormRun run;
    // The count is clamped to 1..MaxCopies: "0" or a blank gives 1, and anything above the maximum
    // gives MaxCopies.
    const int n = std::clamp(static_cast<int>(text::val(cp.copies())), 1, print::ContractPrint::MaxCopies);
    int calls = 0;
    QString reportError;
    // The lambda captures locals by reference and is only invoked within printToPrinter below; the
    // first call writes all n copies to the PDF and records its pages, files and error, while each
    // later call returns 0 so the remaining copies count as done without writing again.
    cp.runReport = [&](const print::ReportRequest& r) -> long {
        if (calls++ > 0)
            return 0;
        print::PrintedReport p;
        const long e = print::printReport(s.ctx, r, pdf, n, &p);
        run.result = p.result;
        run.files = p.files;
        reportError = p.error;
        return e;
    };
    run.printed = cp.printToPrinter();
    // The report's own error, when there is one, goes before ContractPrint's reason, joined by a
    // space.
    if (!run.printed)
        run.failure = reportError.isEmpty() ? cp.failure() : reportError + QLatin1Char(' ') + cp.failure();
    return run;
}

// A dealer form as the "Print Form" window prints it, on its core: its caption as
// the title, its Forms row's top and left margins, the editor's plan selection for
// the plans.
FormRun printDealerForm(Session& s, const DealerForm& form, long long id, const QString& planSelect,
                        const QString& copies, const QString& pdf)
{
    // Checked before FormPrint is built, so a missing template names the form's caption in its
    // reason.
    const QString file = QString::fromLatin1(form.file);
    if (!QFileInfo::exists(dbfile::path(s.ctx.dbFolder, file)))
        throw Error(err::FileNotFound,
                    QStringLiteral("The template %1 is not in '%2'; the %3 cannot be printed.")
                        .arg(file.toLower(), s.ctx.dbFolder, QString::fromLatin1(form.caption)),
                    QString(), Error::Category::File);
    print::FormPrint fp(s.ctx);
    fp.setPrintForm(id, file, QString::fromLatin1(form.caption));
    fp.setPlanSelect(planSelect);
    FormRun run;
    // A blank --copies means one copy, and the count is clamped as for the contract.
    const int n = std::clamp(static_cast<int>(text::val(copies.isEmpty() ? QStringLiteral("1") : copies)), 1,
                             print::ContractPrint::MaxCopies);
    // Only the PDF itself is listed as written; no archive copy is added for a dealer form.
    run.printed = fp.print(true, pdf, n, &run.result);
    if (run.printed)
        run.files << pdf;
    else
        run.failure = fp.failure();
    return run;
}

} // namespace

int cmdPrint(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--sale"), QStringLiteral("--form"),
                                      QStringLiteral("--pdf"), QStringLiteral("--copies"), QStringLiteral("--format")});
    const bool json = a.json();
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("print takes no further arguments")};
    bool idOk = false;
    // The sale ID must parse as a whole number; "12a" is a usage error.
    const long long id = a.required(QStringLiteral("--sale")).toLongLong(&idOk);
    if (!idOk)
        throw UsageError{QStringLiteral("--sale takes a sale ID")};
    // Lowercased, so "Finance" picks the finance form.
    const QString form = a.required(QStringLiteral("--form")).toLower();
    const DealerForm* dealerForm = nullptr;
    for (const DealerForm& f : kForms)
        if (form == QLatin1String(f.name))
            dealerForm = &f;
    // contract is the one choice outside kForms, and it prints through printContract.
    if (!dealerForm && form != QLatin1String("contract"))
        throw UsageError{QStringLiteral("--form takes contract, finance, inspection, coupon, plans, apfc, mepco or spp")};
    // As many copies as the print window's box takes, no more.
    const QString copies = a.value(QStringLiteral("--copies"));
    bool copiesOk = false;
    const int copyCount = copies.toInt(&copiesOk);
    // Only a whole number from 1 to MaxCopies is accepted; the check counts only when --copies is
    // given.
    const bool copiesInBox = copiesOk && copyCount >= 1 && copyCount <= print::ContractPrint::MaxCopies;
    if (a.has(QStringLiteral("--copies")) && !copiesInBox)
        throw UsageError{QStringLiteral("--copies takes a number from 1 to %1").arg(print::ContractPrint::MaxCopies)};
    const QString pdf = pdfPath(a);

    try {
        openFolder(a, s);
        // Opens the sales database afresh on each call, so the read after printing sees what the
        // print wrote.
        const auto dealValues = [&] {
            Database db(dbfile::path(s.ctx.dbFolder, DbFile::Sales));
            return db.rows(QStringLiteral("SELECT [Warranty Certificate], [Status] FROM [Deal] WHERE [ID] = ?"), {id});
        };
        // Read first: a sales database that cannot be read says so, not "no sale".
        if (dealValues().empty())
            throw Error(err::InvalidArgument, QStringLiteral("There is no sale with ID %1.").arg(id));

        // The Sales Editor's "&Print" on the stored sale: the add-ons, the state matrix and
        // the save, then its refusals (a plan without coverage for the vehicle's age, no
        // model, a buyer without a state), before any number is taken.
        FormRun run;
        {
            // The braces end the editor's life before the sale is read again below.
            sales::SaleEditor editor(s.ctx);
            editor.setDecodeOnLoad(false);
            editor.load();
            if (!editor.setDBs(id))
                throw Error(err::InvalidArgument, QStringLiteral("The sale with ID %1 could not be opened.").arg(id));
            editor.activate();
            // The plans form is recognised by its template file, not by the option name.
            const bool plans = dealerForm && print::PrintMenu::isPlansFile(QString::fromLatin1(dealerForm->file));
            if (plans) {
                // The plans print from the Warranties tab, with the plans it lists.
                editor.setWarrantiesShowing(true);
                // The plans list is built as the Warranties tab (index 1) builds it, so
                // planSelect() below holds the listed plans.
                editor.tabChanged(1);
            }
            // Only Menu or Warranty continue to printing; any other answer leaves run unprinted,
            // with the refusal written into run.failure.
            const auto next = print::PrintStart::run(s.ctx, editor, nullptr, &run.failure);
            const bool go = next == print::PrintStart::Next::Menu || next == print::PrintStart::Next::Warranty;
            // A dealer form prints straight away, while the contract first needs printWarranty to
            // agree; its group comes from the editor's GroupID text.
            if (go && dealerForm)
                run = printDealerForm(s, *dealerForm, id, plans ? editor.planSelect() : QString(), copies, pdf);
            else if (go && print::PrintStart::printWarranty(s.ctx, editor, &run.failure))
                run = printContract(s, id, static_cast<long long>(text::val(editor.text(QStringLiteral("GroupID")))),
                                    editor.text(QStringLiteral("Warranty PlanCode")), copies, pdf);
        }
        // Covers a refusal that gave no reason.
        if (!run.printed && run.failure.isEmpty())
            run.failure = QStringLiteral("The %1 of sale %2 was not printed.").arg(form).arg(id);
        const auto after = dealValues();
        if (after.empty())
            throw Error(err::InvalidArgument, QStringLiteral("There is no sale with ID %1.").arg(id));
        // The certificate and status are read after printing; Status 1 counts as finalized.
        const QString certificate = text::str(after[0].value(0));
        const bool finalized = after[0].value(1).toInt() == 1;
        OrderedJson o;
        o.add(QStringLiteral("sale"), id);
        o.add(QStringLiteral("form"), form);
        // On failure the same fields are written before "error", with a null pdf.
        o.add(QStringLiteral("pdf"), run.printed ? QJsonValue(pdf) : QJsonValue(QJsonValue::Null));
        o.add(QStringLiteral("certificate"), certificate);
        o.add(QStringLiteral("pages"), run.result.pages);
        o.add(QStringLiteral("finalized"), finalized);
        o.addRaw(QStringLiteral("files"), filesJson(run.files));
        if (!run.printed)
            return failed(out, json, run.failure, o);
        if (json) {
            out << o.text() << Qt::endl;
        } else {
            out << "Printed the " << form << " of sale " << id << " to " << QDir::toNativeSeparators(pdf) << ": "
                << run.result.pages << (run.result.pages == 1 ? " page" : " pages") << Qt::endl;
            out << "Certificate: " << certificate << (finalized ? " (finalized)" : "") << Qt::endl;
            for (const QString& f : run.files)
                out << "Written: " << QDir::toNativeSeparators(f) << Qt::endl;
        }
        return 0;
    } catch (const Error& e) {
        return failed(out, json, e.description());
    }
}

int cmdReport(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--from"), QStringLiteral("--to"),
                                      QStringLiteral("--pdf"), QStringLiteral("--format")});
    const bool json = a.json();
    // Exactly one positional argument, the report's file name.
    if (a.positional.size() != 1)
        throw UsageError{QStringLiteral("report takes the name of one report (a .rep file of the database folder)")};
    QString name = a.positional[0];
    // Folder separators are refused so the report always comes from the database folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        throw UsageError{QStringLiteral("report takes a file name of the database folder, without a folder")};
    // A bare name gets ".rep": "sales" becomes "sales.rep", while "sales.txt" is kept as given.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".rep");
    // Only strict YYYY-MM-DD is accepted, so "2024-1-5" is refused; an absent option gives an
    // invalid QDate, which reaches reportSelection as no bound.
    const auto date = [&](const char* opt) {
        const QString v = a.value(QLatin1String(opt));
        const QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
        if (a.has(QLatin1String(opt)) && !d.isValid())
            throw UsageError{QLatin1String(opt) + QStringLiteral(" takes a date written YYYY-MM-DD")};
        return d;
    };
    const QDate from = date("--from");
    const QDate to = date("--to");
    const QString pdf = pdfPath(a);
    try {
        openFolder(a, s);

        print::ReportRequest r;
        // The file name is upper-cased: "sales.rep" is looked up as "SALES.REP".
        r.fileName = QDir(s.ctx.dbFolder).filePath(name.toUpper());
        r.menuCaption = QStringLiteral("Velkora Custom Report");
        // The Reports window's selection: the warranty start dates, none for the invoice report.
        r.selection = print::reportSelection(name, from, to);
        r.destination = QStringLiteral("1");
        SettingsStore& st = s.ctx.settings();
        // The four margins are read as stored in the settings, without conversion here.
        r.left = st.read(settings::Settings, QStringLiteral("Margin Left"));
        r.right = st.read(settings::Settings, QStringLiteral("Margin Right"));
        r.top = st.read(settings::Settings, QStringLiteral("Margin Top"));
        r.bottom = st.read(settings::Settings, QStringLiteral("Margin Bottom"));
        {
            // The window's run marks the Reports row.
            Database db(dbfile::path(s.ctx.dbFolder, DbFile::Sales));
            // With no WHERE, every Reports row gets CID 1, and the change is committed before the
            // report runs.
            Database::Transaction tx(db);
            db.exec(QStringLiteral("UPDATE [Reports] SET [CID] = ?"), {1});
            tx.commit();
        }
        print::PrintedReport printed;
        // One copy; any non-zero result counts as failure, and its reason is printed.error.
        if (print::printReport(s.ctx, r, pdf, 1, &printed) != 0) {
            OrderedJson o;
            o.add(QStringLiteral("report"), name);
            o.add(QStringLiteral("pdf"), QJsonValue(QJsonValue::Null));
            o.addRaw(QStringLiteral("files"), filesJson(printed.files));
            return failed(out, json, printed.error, o);
        }
        if (json) {
            OrderedJson o;
            o.add(QStringLiteral("report"), name);
            o.add(QStringLiteral("pdf"), pdf);
            o.add(QStringLiteral("records"), printed.result.records);
            o.add(QStringLiteral("pages"), printed.result.pages);
            o.addRaw(QStringLiteral("files"), filesJson(printed.files));
            out << o.text() << Qt::endl;
        } else {
            out << "Printed " << name << " to " << QDir::toNativeSeparators(pdf) << ": " << printed.result.records
                << " records, " << printed.result.pages << (printed.result.pages == 1 ? " page" : " pages") << Qt::endl;
        }
        return 0;
    } catch (const Error& e) {
        return failed(out, json, e.description());
    }
}

int cmdInvoice(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--transid"), QStringLiteral("--pdf"),
                                      QStringLiteral("--format")},
                               {QStringLiteral("--cancel")});
    const bool json = a.json();
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("invoice takes no further arguments")};
    // The transaction number must parse as a whole number but is passed on as the text given.
    const QString transId = a.required(QStringLiteral("--transid"));
    bool ok = false;
    transId.toLongLong(&ok);
    if (!ok)
        throw UsageError{QStringLiteral("--transid takes a transaction number")};
    const QString pdf = pdfPath(a);
    const bool cancel = a.has(QStringLiteral("--cancel"));
    try {
        openFolder(a, s);
        print::PrintedReport printed;
        // --cancel prints the cancellations invoice; otherwise the sales invoice.
        const long e = print::printInvoice(s.ctx, cancel ? server::TransType::Cancellations : server::TransType::Sales,
                                           transId, pdf, &printed);
        // A zero result with no PDF path means nothing was printed; that is reported as a missing
        // invoice template rather than success.
        const bool written = e == 0 && !printed.pdfPath.isEmpty();
        OrderedJson o;
        o.add(QStringLiteral("transid"), transId);
        o.add(QStringLiteral("pdf"), written ? QJsonValue(pdf) : QJsonValue(QJsonValue::Null));
        o.add(QStringLiteral("records"), printed.result.records);
        o.add(QStringLiteral("pages"), printed.result.pages);
        o.addRaw(QStringLiteral("files"), filesJson(printed.files));
        if (e != 0)
            return failed(out, json, printed.error, o);
        if (!written) {
            const QString tpl = cancel ? QStringLiteral("cancel.rpx") : QStringLiteral("invoice.rpx");
            return failed(out, json, QStringLiteral("no %1 in '%2'; nothing was printed").arg(tpl, s.ctx.dbFolder), o);
        }
        if (json)
            out << o.text() << Qt::endl;
        else
            out << "Printed the invoice of transaction " << transId << " to " << QDir::toNativeSeparators(pdf) << ": "
                << printed.result.records << " records, " << printed.result.pages
                << (printed.result.pages == 1 ? " page" : " pages") << Qt::endl;
        return 0;
    } catch (const Error& e) {
        return failed(out, json, e.description());
    }
}

} // namespace vk::cli
