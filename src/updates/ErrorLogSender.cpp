/*
 * Sends the trace log to the server from the Defaults window's support frame. sendLog first checks
 * that the log file exists and is no larger than kMaxLogBytes. It then asks the user to confirm a
 * connection, condenses the log with errorLogSummary and passes the result to sendErrorLog.
 * sendErrorLog repeats the SendLog call for as long as the user picks Retry. startLog deletes the
 * log and sets the tracking flag in AppContext, which activate reads to restore the panel; every
 * panel change goes through setPanel so that statusChanged can repaint.
 */
#include "ErrorLogSender.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "server/SoapClient.h"
#include "trace/ErrorTrace.h"
#include "trace/Procedure.h"

#include <QFile>
#include <QFileInfo>

namespace vk::updates {

bool sendErrorLog(AppContext& ctx, server::SoapClient& client, const QString& log)
{
    Procedure proc(ctx.trace(), QStringLiteral("frmTcp"), QStringLiteral("Sub SendErrorLog"));
    bool sent = false;
    proc.run([&] {
        Prompter& ui = ctx.prompter();
        // The "\r\n" pair is replaced first so that a Windows line break becomes one blank rather
        // than two. Example: "a\r\nb\nc" becomes "a b c".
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
            if (const auto f = client.showFailure(r); f != server::SoapClient::Failure::None) {
                if (f == server::SoapClient::Failure::Retry)
                    continue;
                return;
            }
            client.showServerMessage(r.value(QStringLiteral("ServerMSG")));
            sent = true;
            return;
        }
    });
    // Repeated after run so that the busy state is cleared even if the lambda is left before its
    // own setBusy(false).
    ctx.prompter().setBusy(false);
    return sent;
}

SupportUtility::SupportUtility(AppContext& ctx, server::SoapClient& client) : m_ctx(ctx), m_client(client) {}

QString SupportUtility::sizeLine(qint64 bytes)
{
    // Example: sizeLine(1234) gives "Log Size:  1234 Bytes", with two blanks after the colon
    // because of the separate " " literal.
    return QStringLiteral("Log Size: ") + QStringLiteral(" ") + QString::number(bytes) + QStringLiteral(" Bytes");
}

void SupportUtility::setPanel(const QString& text, bool highlighted)
{
    m_panel = text;
    m_highlighted = highlighted;
    // statusChanged is optional; when it is unset, only the stored text and flag change.
    if (statusChanged)
        statusChanged();
}

void SupportUtility::activate()
{
    // Only a set tracking flag changes the panel; otherwise it keeps what it held, which is
    // "Ready" for a new object.
    if (m_ctx.logTracking)
        setPanel(QStringLiteral("Tracking Initiated"), true);
}

void SupportUtility::startLog()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("Defaults"), QStringLiteral("Sub cmdLogStart_Click"));
    proc.run([&] {
        // The old log is removed first so that tracking starts with a fresh file; a missing file
        // only makes QFile::remove return false.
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
        // Checked before the connection prompt, so an oversized log is refused without asking; a
        // log of exactly kMaxLogBytes is still sent.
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
        // The current highlight is kept while waiting; after the send the panel goes back to
        // "Ready", unhighlighted, whether or not the send succeeded.
        setPanel(QStringLiteral("Please Wait"), m_highlighted);
        ui.setBusy(true);
        // What is sent is this condensed summary, not the raw file.
        const QString summary = errorLogSummary(log.filePath(), m_ctx.fieldSeparator);
        ui.setBusy(false);
        sent = sendErrorLog(m_ctx, m_client, summary);
        setPanel(QStringLiteral("Ready"), false);
    });
    return sent;
}

} // namespace vk::updates
