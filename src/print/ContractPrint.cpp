/*
 * Prints the contract of one sale. load reads the copies and the two section options from the
 * settings, and close saves them back. setDeal fixes the sale and its certificate. activate picks
 * the warranty template from the state matrix and loads or creates its Forms row, which holds the
 * caption and margins. The print methods build a ReportRequest from that state and hand it to the
 * runReport, printPdf and showCoverage callbacks. Printing needs setDeal and activate first,
 * because the request uses the sale id, file label and caption they set. setDeal, activate and
 * printToPrinter each clear m_failure and set it again when they fail.
 */
#include "ContractPrint.h"

#include "PrintReport.h"
#include "ReportOutput.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "server/CertificatePool.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace vk::print {

namespace {

const QString kModule = QStringLiteral("frmMargin");

int twips(const QString& inches, double extra)
{
    const double v = text::val(inches) * 1440.0 + extra;
    return static_cast<int>(std::floor(v));
}

} // namespace

int reportMarginTwips(const QString& inches)
{
    // Print_Report margins carry one extra twip, so "0.25" becomes 361.
    return twips(inches, 1.0);
}

int formMarginTwips(const QString& inches)
{
    // The form window's margins have no extra twip, so "0.25" becomes 360.
    return twips(inches, 0.0);
}

ContractPrint::ContractPrint(AppContext& ctx) : m_ctx(ctx) {}

void ContractPrint::load()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Load"));
    SettingsStore& s = m_ctx.settings();
    // Goes through setCopies, so a stored count outside 1..MaxCopies is brought back into range.
    setCopies(s.read(settings::Settings, QStringLiteral("Print Copies")));
    m_printerOption = s.readInt(settings::Settings, QStringLiteral("Printer Option"));
    m_screenOption = s.readInt(settings::Settings, QStringLiteral("Screen Option"));
}

bool ContractPrint::setDeal(long long id)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub SetDeal"), [&] { return TraceArgs().add(u"ID", id).text(); });
    bool found = false;
    // If no row is found, this stays empty and the method returns false, so failure() tells a
    // missing sale apart from one that could not be read.
    m_failure.clear();
    try {
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        Database::Transaction tx(db);
        const auto rows = db.rows(QStringLiteral("SELECT [Warranty Certificate] FROM [Deal] WHERE [ID] = ?"), {id});
        // Returns before m_dealId is set, so the previous sale stays current. Nothing was written,
        // so leaving the transaction uncommitted loses nothing.
        if (rows.empty())
            return false;
        m_dealId = id;
        m_certificate = text::str(rows[0].value(0));
        // A blank certificate is stored as "N/A" in the same transaction, so the box and the sale
        // show the same text.
        if (m_certificate.trimmed().isEmpty()) {
            m_certificate = QStringLiteral("N/A");
            db.exec(QStringLiteral("UPDATE [Deal] SET [Warranty Certificate] = ? WHERE [ID] = ?"), {m_certificate, id});
        }
        tx.commit();
        found = true;
    } catch (const std::exception& ex) {
        m_failure = reportPrintFailure(m_ctx, proc, printError(ex));
    }
    return found;
}

QString ContractPrint::baseName() const
{
    return m_ctx.contractBaseName;
}

void ContractPrint::activate(long long groupId, const QString& planCode)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Activate"));
    m_failure.clear();
    try {
        QString state;
        {
            Database sales(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
            state = text::str(sales.scalar(QStringLiteral("SELECT [State] FROM [Customers] WHERE [ID] = "
                                                          "(SELECT [Buyer ID] FROM [Deal] WHERE [ID] = ?)"),
                                           {m_dealId}));
        }
        // A plan code starting with '4' selects plan type 1; any other code, such as "2B", selects
        // 0.
        const int planType = planCode.startsWith(QLatin1Char('4')) ? 1 : 0;
        Database matrix(dbfile::path(m_ctx.dbFolder, DbFile::StateMatrix));
        const QVariant name = matrix.scalar(
            QStringLiteral("SELECT [FileName] FROM [States] WHERE [GroupID] = ? AND [PlanType] = ? AND [State] = ? LIMIT 1"),
            {groupId, planType, state});
        // A state without a row keeps the contract of the last lookup.
        if (name.isValid())
            m_ctx.contractBaseName = text::str(name);
    } catch (const std::exception& ex) {
        // A state matrix that cannot be read is no missing row: the contract found
        // for another sale must not print for this one unseen.
        m_failure = reportPrintFailure(m_ctx, proc, printError(ex));
    }
    // Runs even after a failed lookup, so the label comes from whatever base name the context
    // holds. For example, "wty_tx" gives "WTY_TX.RPT". The base name is kept in the shared
    // AppContext.
    m_fileLabel = (m_ctx.contractBaseName + QStringLiteral(".rpt")).toUpper();
    loadFormsRow();
}

void ContractPrint::loadFormsRow()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub labFileName_Change"));
    proc.run([&] {
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        Database::Transaction tx(db);
        auto rows = db.rows(QStringLiteral("SELECT [MenuCaption], [Top], [Left] FROM [Forms] WHERE [FileName] = ? LIMIT 1"),
                            {m_fileLabel});
        // A template seen for the first time gets a row whose caption is its own file label and
        // whose margins are all zero. The row is then read again.
        if (rows.empty()) {
            db.exec(QStringLiteral("INSERT INTO [Forms] ([FileName], [MenuCaption], [InActive], [Top], [Bottom], [Left], "
                                   "[Right]) VALUES (?, ?, 0, 0, 0, 0, 0)"),
                    {m_fileLabel, m_fileLabel});
            rows = db.rows(QStringLiteral("SELECT [MenuCaption], [Top], [Left] FROM [Forms] WHERE [FileName] = ? LIMIT 1"),
                           {m_fileLabel});
        }
        tx.commit();
        // If the row still cannot be read, the previous caption and margins stay.
        if (rows.empty())
            return;
        m_menuCaption = text::str(rows[0].value(0));
        // The stored value goes through val and back to text, so the margin box always shows a
        // plain number.
        m_top = text::number(text::val(text::str(rows[0].value(1))));
        m_left = text::number(text::val(text::str(rows[0].value(2))));
    });
}

void ContractPrint::storeMargin(const char* field, const QString& value)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub No_Blank"));
    proc.run([&] {
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        Database::Transaction tx(db);
        // The field name is put into the SQL text. Only the literals "Top" and "Left" reach this
        // point, from the two setters below. The value is stored as a number.
        db.exec(QStringLiteral("UPDATE [Forms] SET [%1] = ? WHERE [FileName] = ?").arg(QLatin1String(field)),
                {text::val(value), m_fileLabel});
        tx.commit();
    });
}

void ContractPrint::setTopMargin(const QString& text)
{
    m_top = text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed();
    storeMargin("Top", m_top);
}

void ContractPrint::setLeftMargin(const QString& text)
{
    m_left = text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed();
    storeMargin("Left", m_left);
}

void ContractPrint::setCopies(const QString& text)
{
    const double n = text::val(text);
    // The typed text is kept as it stands when it is in range. "2.5" stays "2.5" here, and
    // printToPrinter later truncates it to 2. "150" becomes "99" and "0" becomes "1".
    m_copies = n < 1 ? QStringLiteral("1") : n > MaxCopies ? QString::number(MaxCopies) : text.trimmed();
}

ReportRequest ContractPrint::warrantyRequest(const QString& destination) const
{
    ReportRequest r;
    // The template path is the database folder plus the upper-cased label. The right and bottom
    // margins are always "0".
    r.fileName = m_ctx.dbFolder + QLatin1Char('/') + m_fileLabel;
    r.menuCaption = m_menuCaption;
    r.selection = QStringLiteral("{Deal.ID} = ") + QString::number(m_dealId);
    r.destination = destination;
    r.left = m_left;
    r.right = QStringLiteral("0");
    r.top = m_top;
    r.bottom = QStringLiteral("0");
    // Only printer output is archived, named after the certificate and the sale. Certificate
    // "A100" and sale 42 give "Contracts/A100-42.pdf".
    if (destination == QLatin1String("1"))
        r.archiveAs = QStringLiteral("Contracts/") + m_certificate + QLatin1Char('-') + QString::number(m_dealId) +
                      QStringLiteral(".pdf");
    return r;
}

long ContractPrint::printToScreen()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdScreen_Click"));
    long error = 0;
    m_ctx.prompter().setBusy(true);
    // The Coverage option shows only the PDF viewer. Warranty and Both preview only the warranty
    // section. If the callback is unset, nothing is shown and 0 is returned.
    if (m_screenOption == static_cast<int>(Section::Coverage)) {
        if (showCoverage)
            showCoverage(dbfile::path(m_ctx.dbFolder, m_ctx.contractBaseName + QStringLiteral(".pdf")));
    } else if (runReport) {
        error = runReport(warrantyRequest(QStringLiteral("0")));
    }
    m_ctx.prompter().setBusy(false);
    return error;
}

bool ContractPrint::printToPrinter()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdPrinter_Click"));
    m_failure.clear();
    try {
        // The number is written into the sale together with the pool's mark, before
        // anything prints: a contract never carries a number the pool has not recorded.
        m_certificate = server::CertificatePool(m_ctx).takeCertificate(m_dealId);
    } catch (const std::exception& ex) {
        m_failure = reportPrintFailure(m_ctx, proc, printError(ex));
        return false;
    }
    // A certificate whose numeric value is 0 is taken to mean the pool is used up. The box then
    // shows "N/A" again, and nothing prints.
    if (text::val(m_certificate) == 0) {
        m_failure = QStringLiteral("You have run out of certificates and you will have to obtain more before printing "
                                   "any more warranties!");
        m_ctx.prompter().message(m_failure, QStringLiteral("Velkora"), MsgIcon::None, MsgButtons::Ok);
        m_certificate = QStringLiteral("N/A");
        return false;
    }
    // Every copy and section, told once with its archive copy when this ends.
    const PrintedFilesBatch told;
    m_ctx.prompter().setBusy(true);
    long error = 0;
    // Truncates the copies text toward zero and clamps it to 1..99. For example, "2.5" gives 2
    // copies.
    const int copies = std::clamp(static_cast<int>(text::val(m_copies)), 1, MaxCopies);
    try {
        // The warranty section prints for Warranty and Both. The loop stops at the first copy that
        // returns an error number.
        if (m_printerOption != static_cast<int>(Section::Coverage))
            for (int i = 0; i < copies && error == 0; ++i)
                error = runReport ? runReport(warrantyRequest(QStringLiteral("1"))) : 0;
        // The coverage PDF prints for Coverage and Both, and only if the warranty section had no
        // error. If printPdf is unset, the coverage section is skipped with no error.
        if (error == 0 && m_printerOption != static_cast<int>(Section::Warranty) && printPdf &&
            !printPdf(dbfile::path(m_ctx.dbFolder, m_ctx.contractBaseName + QStringLiteral(".pdf"))))
            error = err::FileAccess;
    } catch (const std::exception& ex) {
        // The busy state is cleared on this path as well as the normal one before the failure is
        // reported.
        m_ctx.prompter().setBusy(false);
        m_failure = reportPrintFailure(m_ctx, proc, printError(ex));
        return false;
    }
    m_ctx.prompter().setBusy(false);
    if (error != 0) {
        // The report's own "Error # " box has shown why.
        m_failure = QStringLiteral("The contract of sale %1 was not printed (error %2); certificate %3 stays with the "
                                   "sale.")
                        .arg(m_dealId)
                        .arg(error)
                        .arg(m_certificate);
        return false;
    }
    try {
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        Database::Transaction tx(db);
        // The sale is marked status 1 only after every section and copy has printed.
        db.exec(QStringLiteral("UPDATE [Deal] SET [Status] = 1 WHERE [ID] = ?"), {m_dealId});
        tx.commit();
    } catch (const std::exception& ex) {
        const Error e = printError(ex);
        m_failure = reportPrintFailure(
            m_ctx, proc,
            Error(e.number(),
                  QStringLiteral("The contract of sale %1 was printed with certificate %2, but the sale could not be "
                                 "marked finalized: %3")
                      .arg(m_dealId)
                      .arg(m_certificate, e.description()),
                  e.source(), e.category()));
        return false;
    }
    return true;
}

void ContractPrint::close()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Unload"));
    SettingsStore& s = m_ctx.settings();
    // Writes back the three values that load reads.
    s.save(settings::Settings, QStringLiteral("Print Copies"), m_copies);
    s.save(settings::Settings, QStringLiteral("Printer Option"), QString::number(m_printerOption));
    s.save(settings::Settings, QStringLiteral("Screen Option"), QString::number(m_screenOption));
}

} // namespace vk::print
