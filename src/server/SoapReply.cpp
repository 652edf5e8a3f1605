/*
 * Reads a SOAP reply into a table from reply element name to text, walking the document once with
 * a pull reader. parse tracks the nesting depth and how many of the three outer steps the open
 * elements match, and only elements directly under the method's Response element become entries,
 * which value then looks up.
 */
#include "SoapReply.h"

#include <QXmlStreamReader>

namespace vk::server {

SoapReply SoapReply::parse(const QByteArray& body, const QString& method)
{
    SoapReply reply;
    const QString steps[3] = {QStringLiteral("SOAP:Envelope"), QStringLiteral("SOAP:Body"),
                              QStringLiteral("m:") + method + QStringLiteral("Response")};
    QHash<QString, QString> values;
    QXmlStreamReader xml(body);
    // Prefixes are matched as written, declared or not.
    xml.setNamespaceProcessing(false);
    int depth = 0;
    int matched = 0;  // how many of the outer steps the open elements match
    QString current;  // the reply element being read, when inside one
    QString text;
    bool keep = false;  // first element of its name
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            // An outer step only counts when its parent step matched, so a Body outside the
            // Envelope, or a Response outside the Body, never opens the reply.
            if (depth <= 3 && matched == depth - 1 && xml.qualifiedName() == steps[depth - 1]) {
                matched = depth;
            } else if (depth == 4 && matched == 3) {
                current = xml.qualifiedName().toString();
                keep = !values.contains(current);
                text.clear();
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 4 && matched == 3 && keep)
                values.insert(current, text);
            if (depth == 4)
                keep = false;
            if (matched == depth)
                --matched;
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // Text of nested elements at any depth below a kept reply element is appended to that
            // element's text.
            if (keep && depth >= 4)
                text += xml.text();
            break;
        default:
            break;
        }
    }
    // Any reader error discards every value read so far, leaving wellFormed false.
    if (xml.hasError())
        return reply;
    reply.m_wellFormed = true;
    reply.m_values = std::move(values);
    return reply;
}

std::optional<QString> SoapReply::value(const QString& element) const
{
    const auto it = m_values.constFind(element);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace vk::server
