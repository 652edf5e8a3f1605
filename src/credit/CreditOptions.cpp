/*
 * Keeps the per-bureau credit query options in three parallel arrays indexed by bureau number, and
 * maps them to nine "Credit" settings whose keys join a prefix (CGA-, FD-, RS-) with the bureau
 * suffix. load() fills the arrays, the dialog edits them directly, and restoreDefaults() resets
 * them in memory only, so nothing reaches the settings until save() runs. The static tables give
 * the suffix, heading and risk model list for a bureau number. connectionSettings() does not use
 * the arrays and only launches the external program.
 */
#include "CreditOptions.h"

#include "CreditProgram.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

namespace vk::credit {

namespace {
const QString kModule = QStringLiteral("frmCreditOptions");
const QString kCredit = QStringLiteral("Credit");
} // namespace

// Any bureau outside 0..Bureaus-1 falls back to index 0, so suffix(-1) and suffix(3) both give
// "XPN" and the table is never read out of range.
QString CreditOptions::suffix(int bureau)
{
    static const char* const s[] = {"XPN", "TU", "EFX"};
    return QLatin1String(s[bureau < 0 || bureau >= Bureaus ? 0 : bureau]);
}

// Same fallback as suffix(): an out-of-range bureau gets the heading of bureau 0.
QString CreditOptions::heading(int bureau)
{
    static const char* const s[] = {"Experian", "Trans Union", "Equifax"};
    return QLatin1String(s[bureau < 0 || bureau >= Bureaus ? 0 : bureau]);
}

// Each list is a function-local static built on the first call, so the returned reference stays
// valid for the program's lifetime. Bureaus 1 and 2 pick their own lists, and every other value
// gets bureau 0's list, as in suffix().
const std::vector<std::pair<QString, QString>>& CreditOptions::riskModels(int bureau)
{
    auto list = [](std::initializer_list<std::pair<const char*, const char*>> items) {
        std::vector<std::pair<QString, QString>> out;
        for (const auto& [code, name] : items)
            out.emplace_back(QLatin1String(code), QLatin1String(name));
        return out;
    };
    static const std::vector<std::pair<QString, QString>> experian = list({
        {"RM-3", "NATIONAL RISK MODEL"},        {"RM-4", "NATIONAL EQUIVELANCY"},
        {"RM-6", "FICO INSTALLMENT MODEL"},     {"RM-7", "FICO AUTO MODEL"},
        {"RM-8", "FICO PERSONAL FIN MODEL"},    {"RM-9", "FICO BANKCARD MODEL"},
        {"RM-A", "OLD NATIONAL RISK MODEL"},    {"RM-B", "MDS BANKRUPTCY II MODEL"},
        {"RM-F", "FICO II (BASE MODEL)"},       {"RM-G", "FICO COLLECTSCORE MODEL"},
        {"RM-H", "FICO RECOVERYSCORE (B"},      {"RM-I", "FICO MODEL"},
        {"RM-J", "FICO RECOVERYSCORE (R"},      {"RM-K", "BANKCARD MODEL"},
        {"RM-N", "INSTALLMENT LOAN"},           {"RM-R", "PERSONAL FINANCE"},
        {"RM-V", "AUTO LOAN"},
    });
    static const std::vector<std::pair<QString, QString>> transUnion = list({
        {"0002", "EMPIRICA"}, {"0004", "EMPIRICA PF"}, {"0008", "EMPIRICA AU"}, {"0016", "EMPIRICA IL"},
        {"0032", "New DELPHI"},
    });
    static const std::vector<std::pair<QString, QString>> equifax = list({{"BEACON", ""}, {"DAS", ""}});
    switch (bureau) {
    case 1: return transUnion;
    case 2: return equifax;
    default: return experian;
    }
}

void CreditOptions::load()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Load"));
    const SettingsStore& s = m_ctx.settings();
    for (int b = 0; b < Bureaus; ++b) {
        const size_t i = static_cast<size_t>(b);
        // An absent setting reads as "1", so addresses start ticked. Only a value that is exactly
        // "1" after trimming counts as on, so "10" or "Y" reads as off.
        address[i] = s.read(kCredit, QStringLiteral("CGA-") + suffix(b), QStringLiteral("1")).trimmed() == u'1';
        fraud[i] = s.read(kCredit, QStringLiteral("FD-") + suffix(b), QStringLiteral("0")).trimmed() == u'1';
        // The risk code is kept as stored, with no check against riskModels(); empty means no
        // model.
        risk[i] = s.read(kCredit, QStringLiteral("RS-") + suffix(b), QString());
    }
}

bool CreditOptions::restoreDefaults()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdDefaults_Click"));
    if (m_ctx.prompter().message(QStringLiteral("Restore default settings"), QStringLiteral("Restore Defaults"),
                                 MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    address.fill(true);
    fraud.fill(false);
    risk.fill(QString());
    return true;
}

bool CreditOptions::connectionSettings()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdConnection_Click"));
    const CreditProgram program(m_ctx);
    if (!program.exists()) {
        m_ctx.prompter().message(QStringLiteral("The credit bureau software was not found on this computer!  You will "
                                                "need to reinstall Velkora to utilize this feature!"),
                                 QStringLiteral("Notice"), MsgIcon::Information);
        return false;
    }
    // started is set only after start() returned true, so the result is true only when the lambda
    // ran to its end.
    bool started = false;
    proc.run([&] {
        if (!program.start({QStringLiteral("/s")}))
            throw Error(err::FileNotFound,
                        QStringLiteral("The credit bureau program '%1' could not be started.").arg(program.path()),
                        kModule, Error::Category::File);
        started = true;
    });
    return started;
}

// Writes in the same form load() parses, "1"/"0" for the flags and the raw risk code, so a load
// after a save gives back the same arrays.
void CreditOptions::save()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Unload"));
    SettingsStore& s = m_ctx.settings();
    for (int b = 0; b < Bureaus; ++b) {
        const size_t i = static_cast<size_t>(b);
        s.save(kCredit, QStringLiteral("CGA-") + suffix(b), address[i] ? QStringLiteral("1") : QStringLiteral("0"));
        s.save(kCredit, QStringLiteral("FD-") + suffix(b), fraud[i] ? QStringLiteral("1") : QStringLiteral("0"));
        s.save(kCredit, QStringLiteral("RS-") + suffix(b), risk[i]);
    }
}

} // namespace vk::credit
