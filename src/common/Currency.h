#pragma once

#include <QString>
#include <QVariant>
#include <compare>
#include <cstdint>

namespace vk {

// Fixed-point money with four decimals, held as a count of ten-thousandths.
// Database values (stored as numbers rounded to four decimals) are read through it,
// so sums and prices never show binary floating-point error.
class Currency {
public:
    constexpr Currency() = default;
    static constexpr Currency fromUnits(int64_t units) { Currency c; c.m_units = units; return c; }
    static Currency fromDouble(double value);            // rounds half away from zero
    static Currency fromVariant(const QVariant& value);  // null and non-numbers give 0
    static bool parse(QStringView text, Currency& out);  // "1,234.5", "-12", "$3.25"

    constexpr int64_t units() const { return m_units; }
    double toDouble() const { return static_cast<double>(m_units) / 10000.0; }
    QVariant toDb() const { return toDouble(); }

    // Shortest decimal text: "1234.5", "100", "-0.25".
    QString toString() const;
    // Fixed decimals, no grouping: "1234.50".
    QString toFixed(int decimals = 2) const;

    constexpr Currency operator+(Currency o) const { return fromUnits(m_units + o.m_units); }
    constexpr Currency operator-(Currency o) const { return fromUnits(m_units - o.m_units); }
    constexpr Currency operator-() const { return fromUnits(-m_units); }
    Currency& operator+=(Currency o) { m_units += o.m_units; return *this; }
    Currency& operator-=(Currency o) { m_units -= o.m_units; return *this; }
    Currency operator*(double factor) const;   // rounded to four decimals
    Currency operator/(double divisor) const;  // rounded to four decimals
    constexpr auto operator<=>(const Currency&) const = default;

private:
    int64_t m_units = 0;
};

} // namespace vk
