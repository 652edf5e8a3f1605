#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace vk {

// Builds the argument text of a trace entry: "(" + name=value pairs joined by ", "
// + ")", "()" without parameters. Values of secret parameters are masked.
class TraceArgs {
public:
    TraceArgs& add(QStringView name, const QString& value);
    TraceArgs& add(QStringView name, const char* value) { return add(name, QString::fromUtf8(value)); }
    TraceArgs& add(QStringView name, int value) { return add(name, static_cast<long long>(value)); }
    TraceArgs& add(QStringView name, long value) { return add(name, static_cast<long long>(value)); }
    TraceArgs& add(QStringView name, long long value);
    TraceArgs& add(QStringView name, double value);
    TraceArgs& add(QStringView name, bool value);
    TraceArgs& add(QStringView name, const QDate& value);
    // An untyped value: shown when it is a number, date, text or Boolean (null shows
    // as nothing), otherwise "<variant>".
    TraceArgs& variant(QStringView name, const QVariant& value);
    // An object parameter (window, control, data source): "<" + type name + ">".
    TraceArgs& object(QStringView name, QStringView typeName);
    // An optional parameter the caller left out: "<Missing>".
    TraceArgs& missing(QStringView name);
    template <class T>
    TraceArgs& optional(QStringView name, const std::optional<T>& value)
    {
        return value ? add(name, *value) : missing(name);
    }

    QString text() const;

private:
    TraceArgs& raw(QStringView name, const QString& shown);
    QStringList m_parts;
};

} // namespace vk
