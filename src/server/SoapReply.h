#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace vk::server {

// A server reply read by element name: the first element along
// "SOAP:Envelope/SOAP:Body/m:" + method + "Response/" + name, each step matched by
// its qualified name exactly as written. A body that is not well-formed XML reads
// as an empty document.
class SoapReply {
public:
    static SoapReply parse(const QByteArray& body, const QString& method);

    // The element's text (all text inside it); nothing when the path selects nothing.
    std::optional<QString> value(const QString& element) const;
    bool wellFormed() const { return m_wellFormed; }

private:
    QHash<QString, QString> m_values;
    bool m_wellFormed = false;
};

} // namespace vk::server
