/*
 * Implements Currency's conversions, parsing and formatting on its count of ten-thousandths.
 * Integers are scaled exactly, doubles are rounded to the nearest unit, and text goes through
 * parse(). toString and toFixed render the units back as decimal text. Multiplication and division
 * pass through double and round back to four decimals.
 */
#include "Currency.h"

#include <cmath>
#include <cstdlib>

namespace vk {

Currency Currency::fromDouble(double value)
{
    // NaN and infinities give zero rather than an undefined conversion.
    if (!std::isfinite(value))
        return {};
    return fromUnits(static_cast<int64_t>(std::llround(value * 10000.0)));
}

Currency Currency::fromVariant(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Integer types are scaled directly, so 12 becomes 120000 units without any floating-point
        // step.
        return fromUnits(value.toLongLong() * 10000);
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    default: {
        Currency c;
        // Text such as "$1,234.5" is parsed; text that does not parse gives zero.
        if (parse(value.toString(), c))
            return c;
        return {};
    }
    }
}

bool Currency::parse(QStringView text, Currency& out)
{
    QString t;
    for (QChar ch : text) {
        // Commas, dollar signs and spaces are dropped anywhere in the text, so "$1 234" reads as
        // "1234".
        if (ch == u',' || ch == u'$' || ch == u' ')
            continue;
        t.append(ch);
    }
    if (t.isEmpty())
        return false;
    bool negative = false;
    int i = 0;
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        i = 1;
    }
    int64_t whole = 0;
    int64_t frac = 0;
    int fracDigits = 0;
    bool anyDigit = false;
    bool point = false;
    int roundDigit = -1;
    for (; i < t.size(); ++i) {
        QChar ch = t[i];
        // Only the first point is taken as the decimal point; a second one fails the digit check
        // below.
        if (ch == u'.' && !point) {
            point = true;
            continue;
        }
        if (!ch.isDigit() || ch.unicode() > 127)
            return false;
        int d = ch.unicode() - '0';
        anyDigit = true;
        if (!point) {
            // This cap keeps whole * 10000 below the int64 limit: 90e12 * 10 + 9 is about 9e14,
            // and times 10000 that is about 9e18, under 9.22e18.
            if (whole > 90'000'000'000'000LL)
                return false;
            whole = whole * 10 + d;
        } else if (fracDigits < 4) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else if (roundDigit < 0) {
            roundDigit = d;
        }
    }
    if (!anyDigit)
        return false;
    // Short fractions are padded to four digits: "1.5" gives frac 5000.
    while (fracDigits < 4) {
        frac *= 10;
        ++fracDigits;
    }
    // Rounding is applied to the magnitude before the sign, so negatives also round half away from
    // zero.
    int64_t units = whole * 10000 + frac + (roundDigit >= 5 ? 1 : 0);
    out = fromUnits(negative ? -units : units);
    return true;
}

QString Currency::toString() const
{
    const bool negative = m_units < 0;
    // The magnitude is computed as -(m_units + 1) + 1 so that the most negative int64 does not
    // overflow.
    const uint64_t a = negative ? static_cast<uint64_t>(-(m_units + 1)) + 1 : static_cast<uint64_t>(m_units);
    QString s = QString::number(a / 10000);
    uint64_t frac = a % 10000;
    if (frac != 0) {
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        // Trailing zeros are trimmed: 12500 units gives "1.25".
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += QLatin1Char('.') + f;
    }
    return negative ? QLatin1Char('-') + s : s;
}

QString Currency::toFixed(int decimals) const
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 4)
        decimals = 4;
    int64_t div = 1;
    // div is 10^(4 - decimals); for 2 decimals it is 100.
    for (int i = decimals; i < 4; ++i)
        div *= 10;
    // Round half away from zero to the wanted number of decimals.
    int64_t u = m_units;
    int64_t q = u / div;
    int64_t r = u % div;
    // For example, at 2 decimals 12345 units gives q = 123 and r = 45, and since 90 < 100 the
    // result is "1.23". For 12350, r = 50 and 100 >= 100, so q becomes 124 and the result is
    // "1.24". For -12350, q becomes -124.
    if (2 * std::llabs(r) >= div)
        q += (u < 0 ? -1 : 1);
    const bool negative = q < 0;
    uint64_t a = negative ? static_cast<uint64_t>(-q) : static_cast<uint64_t>(q);
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    QString s = QString::number(a / static_cast<uint64_t>(scale));
    if (decimals > 0)
        s += QLatin1Char('.') + QStringLiteral("%1").arg(a % static_cast<uint64_t>(scale), decimals, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + s : s;
}

Currency Currency::operator*(double factor) const
{
    return fromDouble(toDouble() * factor);
}

Currency Currency::operator/(double divisor) const
{
    // Dividing by zero gives zero instead of passing an infinity on.
    if (divisor == 0)
        return {};
    return fromDouble(toDouble() / divisor);
}

} // namespace vk
