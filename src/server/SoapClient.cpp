/*
 * Posts SOAP requests over Qt networking and turns each reply into values or a failure, and shows
 * the dialogs that follow from them. call() builds the body with requestBody, and postAndWait
 * waits on a local event loop bounded by a timeout and a size cap. The body is then parsed with
 * SoapReply, and the method's listed reply elements are collected. Transport problems land in
 * CallResult::failure instead of escaping as exceptions. showFailure picks the local-error or
 * server-error dialog from that result.
 */
#include "SoapClient.h"

#include "SoapReply.h"
#include "common/AppContext.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace vk::server {

namespace {

// A reply larger than this is no answer of the administrator's server.
constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;

const QString kNotConnected = QStringLiteral(
    "Unable to connect to remote server!  Please make sure you have an active Internet connection and try again!");

Error transportError(QNetworkReply::NetworkError e, const QString& qtText, const QString& url)
{
    // Three Qt errors get their own numbers and texts; any other keeps Qt's description under the
    // generic failure number.
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
        return Error(soaperr::CannotConnect,
                     QStringLiteral("A connection with the server could not be established (%1).").arg(url),
                     QStringLiteral("SoapClient"), Error::Category::Server);
    case QNetworkReply::RemoteHostClosedError:
        return Error(soaperr::ConnectionReset,
                     QStringLiteral("The connection with the server was terminated abnormally."),
                     QStringLiteral("SoapClient"), Error::Category::Server);
    case QNetworkReply::HostNotFoundError:
        return Error(soaperr::NameNotResolved,
                     QStringLiteral("The server name or address could not be resolved (%1).").arg(url),
                     QStringLiteral("SoapClient"), Error::Category::Server);
    default:
        return Error(soaperr::Failed, qtText, QStringLiteral("SoapClient"), Error::Category::Server);
    }
}

// Errors after which the body is still the server's answer (the status is not examined).
bool isHttpStatusError(QNetworkReply::NetworkError e)
{
    // Tests the raw enum value against Qt's ranges for content errors (201–299) and server-side
    // protocol errors (401–499), which Qt reports for HTTP error statuses. Such a reply's body
    // still reaches the parser.
    const int n = static_cast<int>(e);
    return (n >= 201 && n <= 299) || (n >= 401 && n <= 499);
}

} // namespace

AccountIdentity getUserData(const AppContext& ctx)
{
    AccountIdentity id;
    // An Error from opening or reading keeps the fields read so far and leaves the rest empty.
    try {
        Database db(dbfile::path(ctx.dbFolder, DbFile::Sales));
        if (db.hasTable(QStringLiteral("QFS_Server"))) {
            const auto rows = db.rows(QStringLiteral("SELECT [UserName], [CorpID] FROM [QFS_Server] LIMIT 1"));
            if (!rows.empty()) {
                id.userName = text::str(rows[0].value(0));
                id.userId = text::str(rows[0].value(1));
            }
        }
        if (db.hasTable(QStringLiteral("Finance Company"))) {
            const auto rows =
                db.rows(QStringLiteral("SELECT [OrgType], [Phone] FROM [Finance Company] ORDER BY [ID] LIMIT 1"));
            if (!rows.empty()) {
                id.orgType = text::str(rows[0].value(0));
                id.phone = text::str(rows[0].value(1));
            }
        }
    } catch (const Error&) {
        // An account that cannot be read sends empty values; the server refuses them.
    }
    return id;
}

bool askInternetAccess(AppContext& ctx)
{
    // Only the value 1 asks; any other value proceeds without a dialog. Any answer but No counts
    // as consent.
    if (ctx.settings().readInt(settings::Settings, QStringLiteral("Internet Connection")) != 1)
        return true;
    return ctx.prompter().message(
               QStringLiteral("To use this feature you must have Internet access on this PC.  If you use AOL (America On "
                              "Line), you must log on to your service before proceeding!\r\n\r\nClick 'Yes' to proceed or "
                              "'No' to cancel ..."),
               QStringLiteral("Internet Instructions"), MsgIcon::Information, MsgButtons::YesNo) != MsgAnswer::No;
}

QString versionText()
{
    // The patch is zero-padded to three digits: major 3 and patch 7 give "3.007".
    return QStringLiteral("%1.%2").arg(VK_VERSION_MAJOR).arg(VK_VERSION_PATCH, 3, 10, QLatin1Char('0'));
}

void CallResult::applyTo(QHash<QString, QString>& vars) const
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        vars.insert(it.key(), it.value());
}

SoapClient::SoapClient(AppContext& ctx) : m_ctx(ctx), m_net(std::make_unique<QNetworkAccessManager>())
{
    // Replies are read as they come: no redirects, no cookies.
    m_net->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

SoapClient::~SoapClient() = default;

QString SoapClient::endpoint(Method m) const
{
    const MethodInfo& info = methodInfo(m);
    // A method with a setting key takes its address from the Options section, trimmed. One without
    // uses the service URL built from its fixed path.
    if (info.endpointKey)
        return m_ctx.settings().read(settings::Options, QLatin1String(info.endpointKey)).trimmed();
    return m_ctx.settings().serviceUrl(QLatin1String(info.path));
}

int SoapClient::timeoutSeconds() const
{
    const int s = static_cast<int>(m_ctx.settings().readNumber(settings::Options, QStringLiteral("Transfer Timeout")));
    // A zero or negative setting falls back to 60 seconds.
    return s > 0 ? s : 60;
}

QByteArray SoapClient::postAndWait(const QString& url, const MethodInfo& info, const Values& request)
{
    const QUrl target(url);
    // An address lacking a scheme or host is refused before any network use, reported as an
    // unresolved name.
    if (!target.isValid() || target.scheme().isEmpty() || target.host().isEmpty())
        throw Error(soaperr::NameNotResolved, QStringLiteral("The server address '%1' is not valid.").arg(url),
                    QStringLiteral("SoapClient"), Error::Category::Server);
    QNetworkRequest req(target);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml"));
    req.setRawHeader(QByteArrayLiteral("SOAPMethodName"), QByteArray(info.header));
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QNetworkReply* reply = m_net->post(req, requestBody(info, request));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Aborting makes the reply finish, so the loop quits through the finished connection. The flag
    // tells this abort apart from other errors.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    // Stops as soon as more than 16,777,216 bytes have arrived, rather than after the whole reply
    // is buffered.
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > kMaxReplyBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    const int seconds = timeoutSeconds();
    timer.start(seconds * 1000);
    // A reply already finished will not emit finished again, so exec would sit until the timer.
    // User input is held back while waiting.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    // The reply is handed to deleteLater on every exit from here, including the throws below.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
    // Checked before the error test, because an aborted reply reports a cancellation that would
    // otherwise become the generic failure.
    if (timedOut)
        throw Error(soaperr::TimedOut,
                    QStringLiteral("The server did not answer within %1 seconds (setting \"Transfer Timeout\").")
                        .arg(seconds),
                    QStringLiteral("SoapClient"), Error::Category::Server);
    if (tooLarge)
        throw Error(soaperr::Failed, QStringLiteral("The server's reply is larger than %1 bytes.").arg(kMaxReplyBytes),
                    QStringLiteral("SoapClient"), Error::Category::Server);
    if (reply->error() != QNetworkReply::NoError && !isHttpStatusError(reply->error()))
        throw transportError(reply->error(), reply->errorString(), url);
    return reply->readAll();
}

CallResult SoapClient::call(const QString& url, Method m, const Values& request)
{
    const MethodInfo& info = methodInfo(m);
    CallResult result;
    QByteArray body;
    try {
        body = postAndWait(url, info, request);
    } catch (const Error& e) {
        result.failure = e;
        return result;
    }
    const SoapReply reply = SoapReply::parse(body, QLatin1String(info.name));
    // Elements are read in table order, and only the first missing one sets failure; later gaps
    // are just absent. A confirmation reply without ServerMSG still yields Confirmed, with failure
    // naming ServerMSG. An empty reply list never fails here.
    for (const char* element : info.reply) {
        const QString name = QLatin1String(element);
        if (const auto v = reply.value(name))
            result.values.insert(name, *v);
        else if (!result.failure)
            result.failure = Error(soaperr::MissingElement,
                                   QStringLiteral("Object variable or With block variable not set (reply element %1)")
                                       .arg(name),
                                   QStringLiteral("SoapClient"), Error::Category::Server);
    }
    return result;
}

bool SoapClient::isRefusal(const QString& serverMsg)
{
    static const QString notActive = QStringLiteral(
        "This account has been setup but it has not been activated yet!  Please try again later.  Thank You.");
    // A bare five-character "Sorry" is not a refusal, but "Sorry." is. The not-activated text must
    // match whole.
    return serverMsg == notActive || (serverMsg.size() > 5 && serverMsg.startsWith(QLatin1String("Sorry")));
}

bool SoapClient::isServerError(const QString& errorNum)
{
    return text::val(errorNum) > 0;
}

QString SoapClient::localErrorText(const Error& e)
{
    // A reply that lacked an element is shown as the connection message, with no error number.
    if (e.number() == soaperr::MissingElement)
        return kNotConnected;
    // The extra space goes only before non-negative numbers, so a minus sign takes its place: 91
    // gives "Error#  91" and -5 gives "Error# -5".
    return QStringLiteral("Error# ") + (e.number() >= 0 ? QStringLiteral(" ") : QString()) +
           QString::number(e.number()) + QStringLiteral("\r\r") + e.description();
}

MsgAnswer SoapClient::showLocalError(const Error& e)
{
    return m_ctx.prompter().message(localErrorText(e), QStringLiteral("Local Error"), MsgIcon::Warning, MsgButtons::RetryCancel);
}

MsgAnswer SoapClient::showServerError(const QString& errorNum, const QString& errorText)
{
    return m_ctx.prompter().message(QStringLiteral("Error# ") + errorNum + QStringLiteral("\r\r") + errorText,
                      QStringLiteral("Server Error"), MsgIcon::Warning, MsgButtons::RetryCancel);
}

SoapClient::Failure SoapClient::showFailure(const CallResult& r)
{
    const QString errorNum = r.value(QStringLiteral("ServerERRORNum"));
    if (!r.failure && !isServerError(errorNum))
        return Failure::None;
    m_ctx.prompter().setBusy(false);
    // A local failure takes precedence over any server error values in the reply. Retry maps to
    // Retry; any other answer, Cancel included, maps to Stop.
    const MsgAnswer a = r.failure ? showLocalError(*r.failure)
                                  : showServerError(errorNum, r.value(QStringLiteral("ServerERROR")));
    return a == MsgAnswer::Retry ? Failure::Retry : Failure::Stop;
}

void SoapClient::showRefusal(const QString& serverMsg)
{
    m_ctx.prompter().message(serverMsg, QStringLiteral("Unable To Transmit"), MsgIcon::Warning, MsgButtons::Ok);
}

void SoapClient::showServerMessage(const QString& serverMsg)
{
    m_ctx.prompter().message(serverMsg, QStringLiteral("Server Message"), MsgIcon::Information, MsgButtons::Ok);
}

} // namespace vk::server
