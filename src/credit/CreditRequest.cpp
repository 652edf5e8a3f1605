/*
 * Backs the credit bureau request window: it owns the bound profile, keeps the window's font and
 * auto-print preferences, and does each button's work. The usual order is load(), then
 * setApplicant() to fetch or create the profile that the window's boxes edit through profile().
 * send() checks the profile, saves it, writes the request file and starts the external program.
 * viewReport(), deleteInfo() and print() work on the profile's report file and the stored report
 * row, and close() saves the profile and the preferences. Each step runs inside a Procedure named
 * after its window event.
 */
#include "CreditRequest.h"

#include "CreditProgram.h"
#include "RequestFile.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace vk::credit {

namespace {

const QString kModule = QStringLiteral("frmCredit");
const QString kCredit = QStringLiteral("Credit");
const QString kNotice = QStringLiteral("Notice");

// Function-local static hook, empty until setCreditInquiryWindow() stores one;
// hasCreditInquiryWindow() tests it and print() calls it.
CreditInquiryWindow& inquiryWindow()
{
    static CreditInquiryWindow w;
    return w;
}

} // namespace

void setCreditInquiryWindow(CreditInquiryWindow window)
{
    inquiryWindow() = std::move(window);
}

bool hasCreditInquiryWindow()
{
    return static_cast<bool>(inquiryWindow());
}

CreditRequest::CreditRequest(AppContext& ctx) : m_ctx(ctx) {}

void CreditRequest::load()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Load"));
    const SettingsStore& s = m_ctx.settings();
    m_font.name = s.read(kCredit, QStringLiteral("FontName"), QString());
    // A result of zero or below, e.g. from "0", falls back to 9; "11.5" keeps 11.5.
    const double size = text::val(s.read(kCredit, QStringLiteral("FontSize"), QStringLiteral("9")));
    m_font.size = size > 0 ? size : 9;
    m_font.bold = s.readBool(kCredit, QStringLiteral("FontBold"));
    m_font.italic = s.readBool(kCredit, QStringLiteral("FontItalic"));
    // Any stored value whose number is not zero turns auto print on, e.g. "1" or "2"; an absent
    // setting reads as "0".
    m_autoPrint = text::val(s.read(kCredit, QStringLiteral("Auto Print"), QStringLiteral("0"))) != 0;
}

void CreditRequest::setApplicant(long long customerId)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub GoTo_Bureau"),
                   [&] { return TraceArgs().add(u"ID", customerId).text(); });
    proc.run([&] {
        // The returned profile replaces the bound one entirely, and setSpouse() then normalises
        // its bureauType.
        m_profile = credit::setApplicant(m_ctx, customerId);
        setSpouse(m_profile.bureauType);
    });
}

QString CreditRequest::setSpouse(int bureauType)
{
    // Only 1 is kept. Any other value, e.g. 2 or -1, becomes 0, so bureauType holds 0 or 1 after
    // this call.
    m_profile.bureauType = bureauType == 1 ? 1 : 0;
    return m_profile.joint() ? QStringLiteral("txtFirst1") : QStringLiteral("txtFirst0");
}

// Each part gets its separator only when it is not empty. For example "12", "N", "MAIN", "ST", apt
// "4", "CITY", "ST", "12345" gives "<< 12 N. MAIN ST., Apt# 4, CITY, ST 12345 >>", and with every
// part empty the result is "<<  >>". Only the direction is tested after trimming.
QString CreditRequest::addressPreview() const
{
    const BureauProfile& p = m_profile;
    QString a = p.stNo.trimmed();
    if (!a.isEmpty())
        a += QLatin1Char(' ');
    a += p.stDir;
    if (!p.stDir.trimmed().isEmpty())
        a += QStringLiteral(". ");
    a += p.stName;
    if (!p.stName.isEmpty())
        a += QLatin1Char(' ');
    a += p.stType;
    if (!p.stType.isEmpty())
        a += QStringLiteral("., ");
    if (!p.aptNo.isEmpty())
        a += QStringLiteral("Apt# ") + p.aptNo + QStringLiteral(", ");
    a += p.city;
    if (!p.city.isEmpty())
        a += QStringLiteral(", ");
    a += p.state;
    if (!p.state.isEmpty())
        a += QLatin1Char(' ');
    a += p.zip;
    return QStringLiteral("<< ") + a + QStringLiteral(" >>");
}

CreditRequest::SendResult CreditRequest::send()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdSend_Click"));
    Prompter& ui = m_ctx.prompter();
    SendResult r;
    proc.run([&] {
        const BureauProfile& p = m_profile;
        // The bureau check returns on its own, so the name and address checks run only once at
        // least one report is picked.
        if (!p.efx && !p.xpn && !p.tuc) {
            ui.message(QStringLiteral("You must select at least one credit report!"), kNotice, MsgIcon::Information);
            r.focus = QStringLiteral("chkBureau0");
            return;
        }
        struct Check {
            QString value;
            const char* box;
            const char* message;
            bool spouse;
        };
        // Spouse rows are skipped unless the request is joint. The numbers are tested as
        // ssnDigits() returns them, not as typed.
        const Check checks[] = {
            {p.appFirst, "txtFirst0", "Applicants First Name cannot be left blank!", false},
            {p.appLast, "txtLast0", "Applicants Last Name cannot be left blank!", false},
            {ssnDigits(p.appSsn), "mskSS0", "Applicants Social Security # cannot be left blank!", false},
            {p.spouseFirst, "txtFirst1", "Spouses First Name cannot be left blank!", true},
            {p.spouseLast, "txtLast1", "Spouses Last Name cannot be left blank!", true},
            {ssnDigits(p.spouseSsn), "mskSS1", "Spouses Social Security # cannot be left blank!", true},
            {p.stName, "txtStreetName", "Street Name cannot be left blank!", false},
            {p.city, "txtCity", "City cannot be left blank!", false},
            {p.state, "txtState", "State cannot be left blank!", false},
            {p.zip, "txtZip", "Zip Code cannot be left blank!", false},
        };
        // Every blank box takes the focus in turn; only the last one's message shows.
        const Check* last = nullptr;
        for (const Check& c : checks) {
            if (c.spouse && !p.joint())
                continue;
            if (c.value.trimmed().isEmpty())
                last = &c;
        }
        if (last) {
            r.focus = QLatin1String(last->box);
            ui.message(QLatin1String(last->message), kNotice, MsgIcon::Information);
            return;
        }
        // The profile is saved before the record is built, so the stored profile matches what the
        // request file sends.
        saveProfile();
        r.fields = RequestFile::fields(p, reportPath(), m_autoPrint, m_ctx.settings());
        // The file is written before the program check below, so written can be true while started
        // stays false.
        RequestFile::write(RequestFile::requestPath(m_ctx.dbFolder), RequestFile::line(r.fields));
        r.written = true;
        const CreditProgram program(m_ctx);
        if (!program.exists()) {
            ui.message(QStringLiteral("The credit bureau software was not found on this computer!  You will need to "
                                      "reinstall ZENTRO to utilize this feature!"),
                       kNotice, MsgIcon::Information);
            return;
        }
        if (!program.start())
            throw Error(err::FileNotFound,
                        QStringLiteral("The credit bureau program '%1' could not be started.").arg(program.path()),
                        kModule, Error::Category::File);
        r.started = true;
        // lastRequest is stamped only after a successful start, which is why a second
        // saveProfile() follows.
        m_profile.lastRequest = m_ctx.clock().today();
        saveProfile();
    });
    return r;
}

QString CreditRequest::reportPath() const
{
    return RequestFile::reportPath(m_ctx.dbFolder, m_profile.profileId);
}

bool CreditRequest::reportExists() const
{
    // A profile without a positive ID has no report, even if a file for that ID were present.
    return m_profile.profileId > 0 && QFileInfo(reportPath()).isFile();
}

void CreditRequest::viewReport()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub SSIndexTab1_Click"));
    // Reset before the work, so a missing or unreadable file leaves "N/A" and an empty viewer.
    m_dateLine = QStringLiteral("File Date : N/A");
    m_reportText.clear();
    proc.run([&] {
        const QString path = reportPath();
        if (!reportExists()) {
            m_ctx.prompter().message(QStringLiteral("No Credit Report Found!"), kNotice, MsgIcon::Information);
            return;
        }
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw Error(err::FileAccess, QStringLiteral("The credit report '%1' could not be read.").arg(path), kModule,
                        Error::Category::File);
        m_dateLine = QStringLiteral("File Date : ") +
                     QFileInfo(path).lastModified().toString(QStringLiteral("M/d/yyyy h:mm:ss AP"));
        // The bytes are decoded with the local 8-bit codec, the same one RequestFile::write() uses
        // for the request line.
        m_reportText = QString::fromLocal8Bit(f.readAll());
    });
}

bool CreditRequest::deleteInfo(int which)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Delete_Info"),
                   [&] { return TraceArgs().add(u"Index", which).text(); });
    bool closing = false;
    proc.run([&] {
        const QString ask = which == 0
                                ? QStringLiteral("Delete this credit report?  Are you sure?")
                                : QStringLiteral("Delete this customer profile and credit report?  Are you sure?");
        if (m_ctx.prompter().message(ask, QStringLiteral("Confirm Delete"), MsgIcon::Question, MsgButtons::YesNo) !=
            MsgAnswer::Yes)
            return;
        m_dateLine = QStringLiteral("File Date : N/A");
        m_reportText.clear();
        // The report file goes in both cases; only which == 1 also deletes the profile row below.
        if (QFileInfo::exists(reportPath()))
            QFile::remove(reportPath());
        if (which == 1) {
            Database sales(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
            profiles::remove(sales, m_profile.profileId);
            // Nothing is written back when the window closes.
            m_profile.profileId = 0;
            closing = true;
        }
    });
    return closing;
}

void CreditRequest::creditSave(const QString& viewerText)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub CreditSave"));
    proc.run([&] {
        Database sales(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        Database::Transaction tx(sales);
        const QString text = viewerText.trimmed();
        // One shared row with CO_ID 1 holds the text. The update runs first and the insert runs
        // only when no row matched, so repeated saves reuse that row. tx.commit() is reached only
        // after both statements returned.
        QSqlQuery q = sales.exec(QStringLiteral("UPDATE [CreditReport] SET [CRF] = ? WHERE [CO_ID] = 1"), {text});
        if (q.numRowsAffected() == 0)
            sales.exec(QStringLiteral("INSERT INTO [CreditReport] ([CO_ID], [CRF]) VALUES (1, ?)"), {text});
        tx.commit();
    });
}

bool CreditRequest::print(const QString& viewerText)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdPrint_Click"));
    const QString templatePath = dbfile::path(m_ctx.dbFolder, QStringLiteral("credit.rep"));
    // Returns false without saving anything when the template or the hook is missing, leaving the
    // printing to the caller.
    if (!QFileInfo::exists(templatePath) || !hasCreditInquiryWindow())
        return false;
    // Saved first, so the inquiry window finds the current viewer text in the table.
    creditSave(viewerText);
    inquiryWindow()(m_ctx);
    return true;
}

void CreditRequest::dealerAgreement()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdAgreement_Click"));
    const QString pdf = dbfile::path(m_ctx.dbFolder, QStringLiteral("dlragree.pdf"));
    if (!QFileInfo::exists(pdf)) {
        m_ctx.prompter().message(
            QStringLiteral("The Dealer Agreement file was not found!  Please contact Quillfern for agreement details."),
            QStringLiteral("Dealer Agreement Missing"), MsgIcon::Information);
        return;
    }
    // When no openUrl handler is set, the button does nothing after the file check.
    if (m_ctx.openUrl)
        m_ctx.openUrl(QUrl::fromLocalFile(pdf).toString());
}

void CreditRequest::saveProfile()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Data1_Validate"),
                   [&] { return TraceArgs().add(u"ID", m_profile.profileId).text(); });
    // A profile without a positive ID is not written, e.g. after deleteInfo(1) set it to 0.
    if (m_profile.profileId <= 0)
        return;
    proc.run([&] {
        Database sales(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        profiles::save(sales, m_profile);
    });
}

void CreditRequest::close()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Unload"));
    // The profile is written before the preferences and outside the lambda below.
    saveProfile();
    SettingsStore& s = m_ctx.settings();
    // A preference that cannot be stored is reported by the standard handler.
    proc.run([&] {
        bool ok = s.save(kCredit, QStringLiteral("FontName"), m_font.name);
        // Each save() runs before && ok is tested, so one failure does not skip the later
        // settings; ok ends false if any of them failed.
        ok = s.save(kCredit, QStringLiteral("FontSize"), text::number(m_font.size)) && ok;
        ok = s.save(kCredit, QStringLiteral("FontBold"), m_font.bold ? QStringLiteral("True") : QStringLiteral("False")) && ok;
        ok = s.save(kCredit, QStringLiteral("FontItalic"), m_font.italic ? QStringLiteral("True") : QStringLiteral("False")) &&
             ok;
        ok = s.save(kCredit, QStringLiteral("Auto Print"), m_autoPrint ? QStringLiteral("1") : QStringLiteral("0")) && ok;
        if (!ok)
            throw Error(err::FileAccess, QStringLiteral("The credit request's font and print settings could not be stored."),
                        QString(), Error::Category::File);
    });
}

} // namespace vk::credit
