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
#include <array>

namespace vk::cli {

namespace {

void openFolder(const Args& a, Session& s)
{
    s.ctx.dbFolder = existingFolder(a.required(QStringLiteral("--db")));
    if (!QFileInfo::exists(dbfile::path(s.ctx.dbFolder, DbFile::Sales)))
        throw Error(err::FileNotFound, QStringLiteral("No sales database (VKP.MDB) in '%1'.").arg(s.ctx.dbFolder),
                    QString(), Error::Category::File);
}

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
constexpr std::array kForms = std::to_array<DealerForm>({
    {"finance", "Fincont.rpt", "Finance Contract"},
    {"inspection", "inspect.rpt", "Inspection Form"},
    {"coupon", "coupon.rpt", "Warranty Coupon"},
    {"plans", "Plans.rpt", "Available Warranty Plans"},
    {"apfc", "apfc.rpt", "APFC Contract"},
    {"mepco", "mepco.rpt", "MEPCO Contract"},
    {"spp", "spp.rpt", "SPP Contract"},
});

struct FormRun {
    print::ReportResult result;
    bool printed = false;
};

// The warranty section to the printer as "Print Form..." does it (certificate, copies,
// finalizing, the archive copy), the printer being the PDF file.
FormRun printContract(Session& s, long long id, long long group, const QString& planCode, const QString& copies,
                      const QString& pdf)
{
    server::CertificatePool pool(s.ctx);
    if (!QFileInfo::exists(dbfile::path(s.ctx.dbFolder, DbFile::Pool)))
        pool.movePool();

    print::ContractPrint cp(s.ctx);
    cp.load();
    if (!cp.setDeal(id))
        throw Error(err::InvalidArgument, QStringLiteral("There is no sale with ID %1.").arg(id));
    cp.activate(group, planCode);
    // Checked before a certificate is taken for a contract that cannot print.
    if (cp.baseName().isEmpty() || !QFileInfo::exists(dbfile::path(s.ctx.dbFolder, cp.fileLabel())))
        throw Error(err::FileNotFound,
                    cp.baseName().isEmpty()
                        ? QStringLiteral("The state matrix has no contract for this sale's group, plan type and "
                                         "buyer's state.")
                        : QStringLiteral("The contract template %1 is not in '%2'.").arg(cp.fileLabel(), s.ctx.dbFolder),
                    QString(), Error::Category::File);
    if (!copies.isEmpty())
        cp.setCopies(copies);
    cp.setPrinterOption(static_cast<int>(print::ContractPrint::Section::Warranty));

    // Every copy in the one file: the first run prints them all.
    FormRun run;
    const int n = std::max(1, static_cast<int>(text::val(cp.copies())));
    int calls = 0;
    cp.runReport = [&](const print::ReportRequest& r) -> long {
        if (calls++ > 0)
            return 0;
        print::PrintedReport p;
        const long e = print::printReport(s.ctx, r, pdf, n, &p);
        run.result = p.result;
        return e;
    };
    run.printed = cp.printToPrinter();
    return run;
}

// A dealer form as the "Print Form" window prints it, on its core: its caption as
// the title, its Forms row's top and left margins, the editor's plan selection for
// the plans.
FormRun printDealerForm(Session& s, const DealerForm& form, long long id, const QString& planSelect,
                        const QString& copies, const QString& pdf)
{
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
    const int n = std::max(1, static_cast<int>(text::val(copies.isEmpty() ? QStringLiteral("1") : copies)));
    run.printed = fp.print(true, pdf, n, &run.result);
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
    const long long id = a.required(QStringLiteral("--sale")).toLongLong(&idOk);
    if (!idOk)
        throw UsageError{QStringLiteral("--sale takes a sale ID")};
    const QString form = a.required(QStringLiteral("--form")).toLower();
    const DealerForm* dealerForm = nullptr;
    for (const DealerForm& f : kForms)
        if (form == QLatin1String(f.name))
            dealerForm = &f;
    if (!dealerForm && form != QLatin1String("contract"))
        throw UsageError{QStringLiteral("--form takes contract, finance, inspection, coupon, plans, apfc, mepco or spp")};
    const QString copies = a.value(QStringLiteral("--copies"));
    if (a.has(QStringLiteral("--copies")) && copies.toInt() < 1)
        throw UsageError{QStringLiteral("--copies takes a number of 1 or more")};
    const QString pdf = pdfPath(a);
    openFolder(a, s);

    const auto dealValues = [&] {
        Database db(dbfile::path(s.ctx.dbFolder, DbFile::Sales));
        return db.rows(QStringLiteral("SELECT [Warranty Certificate], [Status] FROM [Deal] WHERE [ID] = ?"), {id});
    };

    // The Sales Editor's "&Print" on the stored sale: the add-ons, the state matrix and
    // the save, then its refusals (a plan without coverage for the vehicle's age, no
    // model, a buyer without a state), before any number is taken.
    FormRun run;
    {
        sales::SaleEditor editor(s.ctx);
        editor.setDecodeOnLoad(false);
        editor.load();
        if (!editor.setDBs(id))
            throw Error(err::InvalidArgument, QStringLiteral("There is no sale with ID %1.").arg(id));
        editor.activate();
        const bool plans = dealerForm && print::PrintMenu::isPlansFile(QString::fromLatin1(dealerForm->file));
        if (plans) {
            // The plans print from the Warranties tab, with the plans it lists.
            editor.setWarrantiesShowing(true);
            editor.tabChanged(1);
        }
        const auto next = print::PrintStart::run(s.ctx, editor);
        const bool go = next == print::PrintStart::Next::Menu || next == print::PrintStart::Next::Warranty;
        if (go && dealerForm)
            run = printDealerForm(s, *dealerForm, id, plans ? editor.planSelect() : QString(), copies, pdf);
        else if (go && print::PrintStart::printWarranty(s.ctx, editor))
            run = printContract(s, id, static_cast<long long>(text::val(editor.text(QStringLiteral("GroupID")))),
                                editor.text(QStringLiteral("Warranty PlanCode")), copies, pdf);
    }
    const auto after = dealValues()[0];
    const QString certificate = text::str(after.value(0));
    const bool finalized = after.value(1).toInt() == 1;
    if (json) {
        OrderedJson o;
        o.add(QStringLiteral("sale"), id);
        o.add(QStringLiteral("form"), form);
        o.add(QStringLiteral("pdf"), run.printed ? QJsonValue(pdf) : QJsonValue(QJsonValue::Null));
        o.add(QStringLiteral("certificate"), certificate);
        o.add(QStringLiteral("pages"), run.result.pages);
        o.add(QStringLiteral("finalized"), finalized);
        out << o.text() << Qt::endl;
    } else if (run.printed) {
        out << "Printed the " << form << " of sale " << id << " to " << QDir::toNativeSeparators(pdf) << ": "
            << run.result.pages << (run.result.pages == 1 ? " page" : " pages") << Qt::endl;
        out << "Certificate: " << certificate << (finalized ? " (finalized)" : "") << Qt::endl;
    }
    return run.printed ? 0 : 1;
}

int cmdReport(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--from"), QStringLiteral("--to"),
                                      QStringLiteral("--pdf"), QStringLiteral("--format")});
    const bool json = a.json();
    if (a.positional.size() != 1)
        throw UsageError{QStringLiteral("report takes the name of one report (a .rep file of the database folder)")};
    QString name = a.positional[0];
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        throw UsageError{QStringLiteral("report takes a file name of the database folder, without a folder")};
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".rep");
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
    openFolder(a, s);

    print::ReportRequest r;
    r.fileName = QDir(s.ctx.dbFolder).filePath(name.toUpper());
    r.menuCaption = QStringLiteral("Velkora Custom Report");
    // The Reports window's selection: the warranty start dates, none for the invoice report.
    r.selection = print::reportSelection(name, from, to);
    r.destination = QStringLiteral("1");
    SettingsStore& st = s.ctx.settings();
    r.left = st.read(settings::Settings, QStringLiteral("Margin Left"));
    r.right = st.read(settings::Settings, QStringLiteral("Margin Right"));
    r.top = st.read(settings::Settings, QStringLiteral("Margin Top"));
    r.bottom = st.read(settings::Settings, QStringLiteral("Margin Bottom"));
    {
        // The window's run marks the Reports row.
        Database db(dbfile::path(s.ctx.dbFolder, DbFile::Sales));
        Database::Transaction tx(db);
        db.exec(QStringLiteral("UPDATE [Reports] SET [CID] = ?"), {1});
        tx.commit();
    }
    print::PrintedReport printed;
    if (print::printReport(s.ctx, r, pdf, 1, &printed) != 0)
        return 1;
    if (json) {
        OrderedJson o;
        o.add(QStringLiteral("report"), name);
        o.add(QStringLiteral("pdf"), pdf);
        o.add(QStringLiteral("records"), printed.result.records);
        o.add(QStringLiteral("pages"), printed.result.pages);
        out << o.text() << Qt::endl;
    } else {
        out << "Printed " << name << " to " << QDir::toNativeSeparators(pdf) << ": " << printed.result.records
            << " records, " << printed.result.pages << (printed.result.pages == 1 ? " page" : " pages") << Qt::endl;
    }
    return 0;
}

int cmdInvoice(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--transid"), QStringLiteral("--pdf"),
                                      QStringLiteral("--format")},
                               {QStringLiteral("--cancel")});
    const bool json = a.json();
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("invoice takes no further arguments")};
    const QString transId = a.required(QStringLiteral("--transid"));
    bool ok = false;
    transId.toLongLong(&ok);
    if (!ok)
        throw UsageError{QStringLiteral("--transid takes a transaction number")};
    const QString pdf = pdfPath(a);
    openFolder(a, s);
    const bool cancel = a.has(QStringLiteral("--cancel"));
    print::PrintedReport printed;
    const long e = print::printInvoice(s.ctx, cancel ? server::TransType::Cancellations : server::TransType::Sales,
                                       transId, pdf, &printed);
    if (e != 0)
        return 1;
    const bool written = !printed.pdfPath.isEmpty();
    if (json) {
        OrderedJson o;
        o.add(QStringLiteral("transid"), transId);
        o.add(QStringLiteral("pdf"), written ? QJsonValue(pdf) : QJsonValue(QJsonValue::Null));
        o.add(QStringLiteral("records"), printed.result.records);
        o.add(QStringLiteral("pages"), printed.result.pages);
        out << o.text() << Qt::endl;
    } else if (written) {
        out << "Printed the invoice of transaction " << transId << " to " << QDir::toNativeSeparators(pdf) << ": "
            << printed.result.records << " records, " << printed.result.pages
            << (printed.result.pages == 1 ? " page" : " pages") << Qt::endl;
    }
    if (!written) {
        QTextStream err(stderr);
        err << "velkora-cli: no " << (cancel ? "cancel.rpx" : "invoice.rpx") << " in '" << s.ctx.dbFolder
            << "'; nothing was printed" << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace vk::cli
