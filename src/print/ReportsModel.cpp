/*
 * Backs the reports window. It lists the ".rep" templates of the database folder, keeps a
 * warranty-start date range and four margins typed in inches, and stores the margins and range
 * choice in settings. run marks the first Reports row, checks the chosen template exists, builds a
 * ReportJob with margins in twips and a selection formula over the dates, and hands it to
 * deliverReport; errors other than a cancel become a message. dateRangeSpan and reportSelection
 * compute the dates and the formula text.
 */
#include "ReportsModel.h"

#include "ReportOutput.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace vk::print {

namespace {

const QString kModule = QStringLiteral("frmReports");
const QString kSource = QStringLiteral("Reports");

const char* const kMarginKeys[] = {"Margin Left", "Margin Right", "Margin Top", "Margin Bottom"};

// Produces a formula term such as "{Deal.Warranty Start} >= Date(YYYY,MM,DD)", with the year
// zero-padded to four digits and the month and day to two.
QString dateTerm(const char* op, const QDate& d)
{
    return QStringLiteral("{Deal.Warranty Start} %1 Date(%2,%3,%4)")
        .arg(QLatin1String(op))
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

int twips(const QString& inches)
{
    // The inches are scaled to twips with one added, then floored. A margin typed as 0 becomes 1
    // twip, which the engine reads as "keep the template's margin"; 0.5 inches becomes 721.
    return static_cast<int>(std::floor(text::val(inches) * 1440.0 + 1.0));
}

} // namespace

DateSpan dateRangeSpan(int choice, const QDate& today)
{
    switch (static_cast<DateRange>(choice)) {
    case DateRange::Mtd:
        return {QDate(today.year(), today.month(), 1), today};
    case DateRange::LastMonth: {
        // The previous month with its own year: in January, December of last year.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        // A month's first day plus its length minus one is its last day, so a 30-day month ends at
        // first + 29.
        return {first, first.addDays(first.daysInMonth() - 1)};
    }
    case DateRange::Ytd:
        // YTD runs to the end of the year, not to today.
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case DateRange::LastYear:
        return {QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    case DateRange::All:
        break;
    }
    // ALL, or any number outside the list, gives two null dates and so no date condition.
    return {};
}

QString reportSelection(const QString& fileName, const QDate& from, const QDate& to)
{
    // The check ignores letter case, so "invoice.rep" also gets no selection.
    if (fileName.toUpper() == QLatin1String("INVOICE.REP"))
        return {};
    QString s;
    if (from.isValid())
        s = dateTerm(">=", from);
    // " and " joins the two terms only when both dates are set; with only one date set, a single
    // term stands alone.
    if (to.isValid()) {
        if (!s.trimmed().isEmpty())
            s += QStringLiteral(" and ");
        s += dateTerm("<=", to);
    }
    return s;
}

ReportsModel::ReportsModel(AppContext& ctx) : m_ctx(ctx) {}

const QStringList& ReportsModel::rangeChoices()
{
    static const QStringList choices = {QStringLiteral("ALL"), QStringLiteral("MTD"), QStringLiteral("Last Month"),
                                        QStringLiteral("YTD"), QStringLiteral("Last Year")};
    return choices;
}

void ReportsModel::load()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Load"));
    refreshFiles();
    // Get_Settings: errors are ignored, the window opens anyway.
    SettingsStore& s = m_ctx.settings();
    int choice = s.readInt(settings::Settings, QStringLiteral("Date Combo"));
    // A stored choice outside the list falls back to ALL.
    if (choice < 0 || choice >= rangeChoices().size())
        choice = 0;
    chooseRange(choice);
    // Margins are kept as the text that was stored and are converted to twips only when a report
    // runs.
    for (int i = 0; i < 4; ++i)
        m_margins[static_cast<size_t>(i)] = s.read(settings::Settings, QLatin1String(kMarginKeys[i]));
}

void ReportsModel::refreshFiles()
{
    QDir dir(m_ctx.dbFolder);
    m_files.clear();
    // "*.rep" in any letter case, as the folder of a Windows share may have them.
    const QStringList names = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& n : names)
        if (n.endsWith(QLatin1String(".rep"), Qt::CaseInsensitive))
            m_files << n;
    // The selection always resets to the first file, or to -1 when none is found.
    m_fileIndex = m_files.isEmpty() ? -1 : 0;
}

QString ReportsModel::fileName() const
{
    // An index set out of range reads as no file, which run reports as "Cannot open report file."
    return m_fileIndex >= 0 && m_fileIndex < m_files.size() ? m_files[m_fileIndex] : QString();
}

void ReportsModel::chooseRange(int choice)
{
    m_range = choice;
    const DateSpan span = dateRangeSpan(choice, m_ctx.clock().today());
    m_from = span.from;
    m_to = span.to;
}

bool ReportsModel::run(bool toPrinter, const QString& pdfOut)
{
    Procedure proc(m_ctx.trace(), kModule, toPrinter ? QStringLiteral("Sub cmdPrinter_Click")
                                                     : QStringLiteral("Sub cmdScreen_Click"));
    Prompter& ui = m_ctx.prompter();
    ui.setBusy(true);
    try {
        {
            Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
            Database::Transaction tx(db);
            // An empty Reports table gives a NULL minimum, which becomes DAO error 3021.
            const QVariant row = db.scalar(QStringLiteral("SELECT MIN(rowid) FROM [Reports]"));
            if (!row.isValid() || row.isNull())
                throw Error(3021, QStringLiteral("No current record."), QStringLiteral("DAO.Recordset"),
                            Error::Category::Database);
            // CID is set inside the transaction, and the inner block then ends both the
            // transaction and this database handle before the report reads the sales file.
            db.exec(QStringLiteral("UPDATE [Reports] SET [CID] = 1 WHERE rowid = ?"), {row});
            tx.commit();
        }
        const QString name = fileName();
        if (name.isEmpty())
            throw Error(20504, QStringLiteral("Cannot open report file."), kSource, Error::Category::File);
        // The path is built from the upper-cased name, and the existence check below applies to
        // that spelling.
        const QString path = dbfile::path(m_ctx.dbFolder, name.toUpper());
        if (!QFileInfo::exists(path))
            throw Error(20504, QStringLiteral("Cannot open report file."), kSource, Error::Category::File);

        ReportJob job;
        job.templatePath = path;
        job.title = title();
        job.dbFolder = m_ctx.dbFolder;
        job.margins = Margins{twips(m_margins[Left]), twips(m_margins[Right]), twips(m_margins[Top]),
                              twips(m_margins[Bottom])};
        // The date formula is converted by formulaSelection into the job's SQL selection.
        job.selection = formulaSelection(reportSelection(name, m_from, m_to));
        deliverReport(m_ctx, job, toPrinter, ReportSinks{showPreview, printPdf}, pdfOut);
    } catch (const Error& e) {
        // Busy is cleared on both paths, before the message here and before returning true below.
        ui.setBusy(false);
        // Stopped by the user: nothing to report.
        if (e.number() != err::Cancelled)
            ui.message(reportErrorText(e), QStringLiteral("Error"), MsgIcon::None, MsgButtons::Ok);
        return false;
    }
    ui.setBusy(false);
    return true;
}

void ReportsModel::save()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Save_Settings"));
    SettingsStore& s = m_ctx.settings();
    for (int i = 0; i < 4; ++i)
        s.save(settings::Settings, QLatin1String(kMarginKeys[i]), m_margins[static_cast<size_t>(i)]);
    // The range choice is stored as its list index, which load reads back and range-checks.
    s.save(settings::Settings, QStringLiteral("Date Combo"), QString::number(m_range));
}

} // namespace vk::print
