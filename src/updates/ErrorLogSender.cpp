#include "ErrorLogSender.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "server/SoapClient.h"
#include "trace/ErrorTrace.h"
#include "trace/Procedure.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace vk::updates {

namespace {

// The first ten characters of a report's opening and closing lines hold the date
// the trace writes there (mm/dd/yyyy); other common forms count too.
bool startsWithDate(const QString& line)
{
    if (line.size() < 10)
        return false;
    const QString head = line.left(10);
    for (const char* f : {"MM/dd/yyyy", "yyyy-MM-dd", "M/d/yyyy", "dd.MM.yyyy"}) {
        if (QDate::fromString(head.trimmed(), QLatin1String(f)).isValid())
            return true;
    }
    return false;
}

const char* const kItems[] = {"Category", "Source", "Module", "Procedure", "Line Number", "Error No.", "Description"};

class Summary {
public:
    explicit Summary(QChar separator) : m_sep(separator) {}
    void line(const QString& raw)
    {
        const QString line = raw.trimmed();
        if (startsWithDate(line)) {
            m_out += QStringLiteral("Error Block:  ") + line.left(19) + m_sep;
            if (++m_stamps % 2 == 0)
                m_out += m_sep;
        }
        for (const char* item : kItems) {
            if (line.startsWith(QLatin1String(item))) {
                m_out += line + m_sep;
                break;
            }
        }
    }
    QString result() const { return m_out.trimmed(); }

private:
    QChar m_sep;
    QString m_out;
    int m_stamps = 0;
};

} // namespace

QString errorLogSummaryOf(const QString& logText, QChar separator)
{
    Summary s(separator);
    QString text = logText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break ends the last line; it starts none.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (i + 1 < lines.size() || !lines[i].isEmpty())
            s.line(lines[i]);
    return s.result();
}

QString errorLogSummary(const QString& logFile, QChar separator, const std::function<void()>& pump)
{
    QFile f(logFile);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return QString();
    Summary s(separator);
    QTextStream in(&f);
    QString line;
    while (in.readLineInto(&line)) {
        if (pump)
            pump();
        s.line(line);
    }
    return s.result();
}

bool sendErrorLog(AppContext& ctx, server::SoapClient& client, const QString& log)
{
    Procedure proc(ctx.trace(), QStringLiteral("frmTcp"), QStringLiteral("Sub SendErrorLog"));
    bool sent = false;
    proc.run([&] {
        Prompter& ui = ctx.prompter();
        QString oneLine = log;
        oneLine.replace(QLatin1String("\r\n"), QLatin1String(" "));
        oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
        oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
        for (;;) {
            ui.setBusy(true);
            const server::AccountIdentity account = server::getUserData(ctx);
            const server::CallResult r =
                client.call(server::Method::SendLog, {{QStringLiteral("UserName"), account.userName},
                                                      {QStringLiteral("UserID"), account.userId},
                                                      {QStringLiteral("ErrorLOG"), oneLine}});
            ui.setBusy(false);
            if (r.failure) {
                if (client.showLocalError(*r.failure) == MsgAnswer::Retry)
                    continue;
                return;
            }
            if (server::SoapClient::isServerError(r.value(QStringLiteral("ServerERRORNum")))) {
                if (client.showServerError(r.value(QStringLiteral("ServerERRORNum")),
                                           r.value(QStringLiteral("ServerERROR"))) == MsgAnswer::Retry)
                    continue;
                return;
            }
            client.showServerMessage(r.value(QStringLiteral("ServerMSG")));
            sent = true;
            return;
        }
    });
    ctx.prompter().setBusy(false);
    return sent;
}

SupportUtility::SupportUtility(AppContext& ctx, server::SoapClient& client) : m_ctx(ctx), m_client(client) {}

QString SupportUtility::sizeLine(qint64 bytes)
{
    return QStringLiteral("Log Size: ") + QStringLiteral(" ") + QString::number(bytes) + QStringLiteral(" Bytes");
}

void SupportUtility::setPanel(const QString& text, bool highlighted)
{
    m_panel = text;
    m_highlighted = highlighted;
    if (statusChanged)
        statusChanged();
}

void SupportUtility::activate()
{
    if (m_ctx.logTracking)
        setPanel(QStringLiteral("Tracking Initiated"), true);
}

void SupportUtility::startLog()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("Defaults"), QStringLiteral("Sub cmdLogStart_Click"));
    proc.run([&] {
        QFile::remove(m_ctx.trace().logFile());
        setPanel(QStringLiteral("Tracking Initiated"), true);
        m_ctx.logTracking = true;
    });
}

bool SupportUtility::sendLog()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("Defaults"), QStringLiteral("Sub cmdLogSend_Click"));
    bool sent = false;
    proc.run([&] {
        Prompter& ui = m_ctx.prompter();
        const QFileInfo log(m_ctx.trace().logFile());
        if (!log.exists()) {
            ui.message(QStringLiteral("No Error Log File Was Found!"), QStringLiteral("Notice"), MsgIcon::Information,
                       MsgButtons::Ok);
            return;
        }
        const qint64 size = log.size();
        if (size > kMaxLogBytes) {
            ui.message(QStringLiteral("Error Log Is Too Large To Send Using This Method!\r\n") + sizeLine(size),
                       QStringLiteral("Notice"), MsgIcon::Information, MsgButtons::Ok);
            return;
        }
        if (ui.message(QStringLiteral("Make sure you have an active Internet connection before proceeding.\r\n") +
                           sizeLine(size),
                       QStringLiteral("Internet Connection Required"), MsgIcon::Information,
                       MsgButtons::OkCancel) != MsgAnswer::Ok)
            return;
        setPanel(QStringLiteral("Please Wait"), m_highlighted);
        ui.setBusy(true);
        const QString summary = errorLogSummary(log.filePath(), m_ctx.fieldSeparator);
        ui.setBusy(false);
        sent = sendErrorLog(m_ctx, m_client, summary);
        setPanel(QStringLiteral("Ready"), false);
    });
    return sent;
}

} // namespace vk::updates
