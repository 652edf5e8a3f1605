/*
 * Runs the telephone block request. load reads the account's corporate ID. siteCode draws a random
 * code for the entered block and remembers that block. validate compares the typed answer with an
 * HMAC of that code, the block and the ID, then hands the block to CertificatePool. The site code
 * and the remembered block are shared state: validate checks the remembered block, not the boxes,
 * so clearSiteCode must run whenever a block box changes.
 */
#include "BlockRequest.h"

#include "CertificatePool.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <cmath>

namespace vk::server {

namespace {

const QString kModule = QStringLiteral("frmObtain");

// Format "000000000#" of a stored ID: a numeric text gets ten digits, any other
// text stays as it is.
QString tenDigits(const QString& id)
{
    bool ok = false;
    const double d = id.trimmed().toDouble(&ok);
    // Text that is not a number, is infinite or lies beyond the long long range comes back
    // unchanged, e.g. "ABC".
    if (!ok || !std::isfinite(d) || std::fabs(d) >= 9e18)
        return id;
    // Rounded to the nearest whole number: "123" gives 0000000123, and "-5" gives -0000000005,
    // with the sign put before the zero-filled magnitude.
    const long long n = std::llrint(d);
    const QString digits = QString::number(n < 0 ? -n : n).rightJustified(10, QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace

void BlockRequest::load()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Load"));
    // Cleared first, so an empty Finance Company table or a failing query leaves no ID from an
    // earlier load.
    m_userId.clear();
    proc.run([&] {
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        const auto rows = db.rows(QStringLiteral("SELECT [CorpID] FROM [Finance Company] ORDER BY [ID] LIMIT 1"));
        if (!rows.empty())
            m_userId = tenDigits(text::str(rows[0].value(0)));
    });
}

QString BlockRequest::caption() const
{
    return QStringLiteral("Certificate Block Request ... (User ID: ") + m_userId + QLatin1Char(')');
}

QString BlockRequest::normalizeBlock(const QString& text)
{
    const double d = text::val(text);
    // A non-finite value becomes 0. floor rounds toward minus infinity, so -1.5 gives -2 rather
    // than -1.
    return text::number(std::isfinite(d) ? std::floor(d) : 0.0);
}

QString BlockRequest::siteCode(const QString& start, const QString& end)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Image1_Click"),
                   [&] { return TraceArgs().add(u"Start", start).add(u"End", end).text(); });
    // Both boxes are checked after trimming. When either is blank, the previous site code and
    // block stay as they were.
    if (start.trimmed().isEmpty() || end.trimmed().isEmpty()) {
        m_ctx.prompter().message(
            QStringLiteral("You must enter a value in both the 'Block Start' and 'Block End' boxes!"),
            QStringLiteral("Notice"), MsgIcon::None, MsgButtons::Ok);
        return {};
    }
    // A new code each time: a code read out once is worth nothing for another block.
    m_siteCode = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
    // validate hashes and adds the trimmed block stored here, not whatever the boxes hold at
    // validation time.
    m_start = start.trimmed();
    m_end = end.trimmed();
    return m_siteCode;
}

void BlockRequest::clearSiteCode()
{
    m_siteCode.clear();
    m_start.clear();
    m_end.clear();
}

bool BlockRequest::validate(const QString& code)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdValidate_Click"));
    const QString key = m_ctx.settings().read(settings::Options, QStringLiteral("Site Key"));
    // Without a site code, any typed code is reported as incorrect. The Site Key is read from
    // settings on every attempt.
    if (!canValidate() || code.trimmed() != validationCode(key, m_siteCode, m_start, m_end, m_userId)) {
        m_ctx.prompter().message(QStringLiteral("The validation code is incorrect! Please enter correct code!"),
                                 QStringLiteral("WARNING"), MsgIcon::Critical, MsgButtons::Ok);
        return false;
    }
    // A block without a start, or whose end lies below its start, is no block,
    // whatever its code; the Certificate Pool window's words say why.
    const QString refusal = text::val(m_start) <= 0 ? QStringLiteral("Start value must be greater than 0!")
                            : text::val(m_end) < text::val(m_start)
                                ? QStringLiteral("End value must be greater than Start value!")
                                : QString();
    if (!refusal.isEmpty()) {
        m_ctx.prompter().beep();
        m_ctx.prompter().message(refusal, QStringLiteral("Notice"), MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    // addBlock throws as saveBlock does. An Error keeps its own description; any other exception
    // is wrapped with its what() text.
    CertificatePool pool(m_ctx);
    try {
        pool.addBlock(m_start, m_end);
    } catch (const Error& e) {
        // The boxes keep the block, to be validated again.
        pool.showFailure(proc, e);
        return false;
    } catch (const std::exception& e) {
        pool.showFailure(proc, Error(51, QString::fromUtf8(e.what()), kModule));
        return false;
    }
    // Cleared only after the block is stored: a failed add keeps the code and the block, so the
    // same validation code can be entered again.
    clearSiteCode();
    return true;
}

QString BlockRequest::validationCode(const QString& key, const QString& siteCode, const QString& start,
                                     const QString& end, const QString& userId)
{
    const QString message = siteCode + QLatin1Char('|') + start + QLatin1Char('|') + end + QLatin1Char('|') + userId;
    const QByteArray mac =
        QMessageAuthenticationCode::hash(message.toUtf8(), key.toUtf8(), QCryptographicHash::Sha256);
    quint64 n = 0;
    for (int i = 0; i < 8; ++i)
        n = (n << 8) | static_cast<quint8>(mac[i]);
    // Example: if n ends in ...00004321, the remainder is 4321 and the code is 00004321.
    return QString::number(n % 100000000ULL).rightJustified(8, QLatin1Char('0'));
}

} // namespace vk::server
