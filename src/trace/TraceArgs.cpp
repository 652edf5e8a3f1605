/*
 * Each call appends one "name=value" part through raw, and text() wraps the joined parts in
 * parentheses. Integers and doubles are turned into text and then passed to the string add, so a
 * secret name masks numeric values too. Booleans, dates, objects and missing values go straight to
 * raw and are never masked.
 */
#include "TraceArgs.h"

#include "SecretMask.h"
#include "common/VbText.h"

#include <QDateTime>

namespace vk {

TraceArgs& TraceArgs::raw(QStringView name, const QString& shown)
{
    m_parts << name.toString() + QLatin1Char('=') + shown;
    return *this;
}

TraceArgs& TraceArgs::add(QStringView name, const QString& value)
{
    // Masking depends on the name only: ("CardNum", "4111222233334444") gives
    // "CardNum=************4444".
    return raw(name, secret::isSecretName(name) ? secret::maskValue(name, value) : value);
}

TraceArgs& TraceArgs::add(QStringView name, long long value)
{
    return add(name, QString::number(value));
}

TraceArgs& TraceArgs::add(QStringView name, double value)
{
    return add(name, text::number(value));
}

TraceArgs& TraceArgs::add(QStringView name, bool value)
{
    return raw(name, value ? QStringLiteral("True") : QStringLiteral("False"));
}

TraceArgs& TraceArgs::add(QStringView name, const QDate& value)
{
    return raw(name, text::getStringDate(value));
}

TraceArgs& TraceArgs::variant(QStringView name, const QVariant& value)
{
    // An invalid or null variant shows as "name=" with nothing after it.
    if (!value.isValid() || value.isNull())
        return raw(name, QString());
    switch (value.typeId()) {
    case QMetaType::Bool:
        return add(name, value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return add(name, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return add(name, value.toDouble());
    case QMetaType::QDate:
        return add(name, value.toDate());
    case QMetaType::QDateTime:
        // A date-time loses its time part and is shown like a date.
        return add(name, value.toDateTime().date());
    case QMetaType::QString:
        return add(name, value.toString());
    default:
        return raw(name, QStringLiteral("<variant>"));
    }
}

TraceArgs& TraceArgs::object(QStringView name, QStringView typeName)
{
    return raw(name, QLatin1Char('<') + typeName.toString() + QLatin1Char('>'));
}

TraceArgs& TraceArgs::missing(QStringView name)
{
    return raw(name, QStringLiteral("<Missing>"));
}

QString TraceArgs::text() const
{
    // With no parts this gives "()", the same text Procedure uses when no argument builder is
    // given.
    return QLatin1Char('(') + m_parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace vk
