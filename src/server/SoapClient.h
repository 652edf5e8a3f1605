#pragma once

#include "SoapMethod.h"
#include "common/Error.h"
#include "common/Prompter.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vk {
class AppContext;
}

namespace vk::server {

// Error numbers of failed exchanges. A reply that lacks an element raises the
// "object not set" error; transport failures carry the numbers the system's HTTP
// client gives for them.
namespace soaperr {
constexpr long MissingElement = 91;
constexpr long CannotConnect = -2147012867;
constexpr long ConnectionReset = -2147012866;
constexpr long TimedOut = -2147012894;
constexpr long NameNotResolved = -2147012889;
constexpr long Failed = -2147467259;
} // namespace soaperr

// The dealer's server account, read fresh for every request.
struct AccountIdentity {
    QString userName;
    QString userId;
    QString orgType;
    QString phone;
};
// GetUserData: the first QFS_Server row (UserName, CorpID) and the first
// Finance Company row (OrgType, Phone); a missing table or row leaves its values empty.
AccountIdentity getUserData(const AppContext& ctx);

// With "Internet Connection" 1 (the user logs on through other software first):
// the reminder to go online, Yes or No. False when the user answered No.
bool askInternetAccess(AppContext& ctx);

// The running version as the server sees it: major, ".", revision with three digits.
QString versionText();

// The outcome of one server call.
struct CallResult {
    // The reply values that were present (every listed element the reply has).
    QHash<QString, QString> values;
    // A local failure: the post failed, or the reply lacked a listed element.
    std::optional<Error> failure;

    QString value(const QString& name) const { return values.value(name); }
    // Copies the values that were read over vars; a value not read keeps what vars had.
    void applyTo(QHash<QString, QString>& vars) const;
};

// One server exchange: posts an envelope with its two headers and reads the
// method's reply values. A procedure keeps one client for all its calls, so that
// one connection serves a whole loop. The wait runs a local event loop (windows
// repaint) and ends after the setting "Transfer Timeout".
class SoapClient {
public:
    explicit SoapClient(AppContext& ctx);
    ~SoapClient();
    SoapClient(const SoapClient&) = delete;
    SoapClient& operator=(const SoapClient&) = delete;

    // The address of a method: its setting (with the default from "Service Host") or
    // the fixed address.
    QString endpoint(Method m) const;

    // Posts the request to url and reads the method's reply values in table order.
    CallResult call(const QString& url, Method m, const Values& request);
    CallResult call(Method m, const Values& request) { return call(endpoint(m), m, request); }

    // Seconds before a call counts as failed.
    int timeoutSeconds() const;

    // The refusal test: the not-activated text, or a message longer than five
    // characters beginning "Sorry".
    static bool isRefusal(const QString& serverMsg);
    // The server-error test: the leading number of ServerERRORNum is above zero.
    static bool isServerError(const QString& errorNum);

    // The dialogs of the failure classes. Retry or Cancel for the first two.
    static QString localErrorText(const Error& e);
    MsgAnswer showLocalError(const Error& e);
    MsgAnswer showServerError(const QString& errorNum, const QString& errorText);
    // The dialog of a failed reply (a local failure, else a server error), with the
    // busy pointer off: Retry or Stop as the user answered; None when the reply is
    // neither.
    enum class Failure { None, Retry, Stop };
    Failure showFailure(const CallResult& r);
    void showRefusal(const QString& serverMsg);
    void showServerMessage(const QString& serverMsg);

private:
    // The reply body; throws the local failure of a post that got none.
    QByteArray postAndWait(const QString& url, const MethodInfo& info, const Values& request);

    AppContext& m_ctx;
    std::unique_ptr<QNetworkAccessManager> m_net;
};

} // namespace vk::server
