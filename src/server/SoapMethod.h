#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <span>

namespace vk::server {

// Every method of the administrator's server.
enum class Method {
    WarrantySale,
    WarrantyCancel,
    SaleConfirmation,
    RequestCertificates,
    CheckUpdates,
    VersionCheck,
    SupportTicket,
    NewAccount,
    SendLog,
    CreditRequest,
};

// One row of the method table: what goes on the wire for a method.
struct MethodInfo {
    const char* name;
    const char* nameSpace;     // value of xmlns:m in the method's start tag
    const char* header;        // value of the SOAPMethodName request header
    const char* endpointKey;   // setting of section "Options"; null for a fixed address
    const char* path;          // default path of the setting, or the fixed path
    std::span<const char* const> request;  // request elements in wire order
    std::span<const char* const> reply;    // reply elements read, in order
};

const MethodInfo& methodInfo(Method m);

// Request values in wire order: element name and text.
using Values = QList<QPair<QString, QString>>;

// The envelope as one line, before escaping.
QString envelope(const MethodInfo& m, const Values& values);
// The escaping applied to every value before it is sent: "&" becomes "+", then "<"
// and ">" become their entities (so the server gets well-formed XML).
QString escapeValue(const QString& value);
// The request body as sent: the envelope with escaped values, UTF-8.
QByteArray requestBody(const MethodInfo& m, const Values& values);

} // namespace vk::server
