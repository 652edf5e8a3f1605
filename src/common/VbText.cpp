/*
 * Converts between stored text and numbers, booleans and dates, and matches the query language's
 * patterns. val is the core numeric reader, toBool falls back to it, and number goes the other way
 * for writing. toDate accepts typed date variants or two text forms, and getStringDate and dbDate
 * write those two forms back out. The functions keep no state.
 */
#include "VbText.h"

#include <QDateTime>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vk::text {

double val(QStringView text)
{
    // Collect the characters that matter, dropping blanks, tabs and line feeds as the
    // classic conversion does.
    std::string s;
    s.reserve(static_cast<size_t>(text.size()));
    for (QChar c : text) {
        // Whitespace is dropped wherever it stands, so "1 2" reads as 12.
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        // The first non-ASCII character ends the text; nothing after it is read.
        if (c.unicode() > 127)
            break;
        s.push_back(static_cast<char>(c.unicode()));
    }
    // A radix prefix is "&" followed by H or O; any other letter after "&" gives 0.
    if (s.size() >= 2 && s[0] == '&') {
        int base = 0;
        size_t i = 2;
        if (s[1] == 'H' || s[1] == 'h')
            base = 16;
        else if (s[1] == 'O' || s[1] == 'o')
            base = 8;
        if (base == 0)
            return 0;
        unsigned long long v = 0;
        size_t digits = 0;
        // At most 16 digits are read, and reading stops at the first digit outside the base:
        // "&HFF" gives 255, "&O17" gives 15, and "&O19" gives 1.
        for (; i < s.size() && digits < 16; ++i, ++digits) {
            int d;
            char c = s[i];
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            if (d >= base)
                break;
            v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        }
        // The sum is unsigned, so hexadecimal and octal texts never read as negative.
        return static_cast<double>(v);
    }

    size_t i = 0;
    std::string num;
    // Copies the longest valid decimal prefix into a form strtod reads. At least one digit must
    // stand before or after the point, so "-" or "." alone reads as 0.
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        num.push_back(s[i++]);
    bool mantissa = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        num.push_back(s[i++]);
        mantissa = true;
    }
    if (i < s.size() && s[i] == '.') {
        num.push_back(s[i++]);
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            num.push_back(s[i++]);
            mantissa = true;
        }
    }
    if (!mantissa)
        return 0;
    // A D exponent is rewritten as "e" for strtod, and exponent digits stop after six. A marker
    // without digits is dropped: "1.5D2" gives 150, "12E" gives 12.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        std::string exp = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            exp.push_back(s[j++]);
        size_t startDigits = j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])) && j - startDigits < 6)
            exp.push_back(s[j++]);
        if (j > startDigits)
            num += exp;
    }
    double v = std::strtod(num.c_str(), nullptr);
    // An overflow such as "1E400" reads as 0, not as infinity.
    if (!std::isfinite(v))
        return 0;
    return v;
}

bool toBool(QStringView text)
{
    QStringView t = text.trimmed();
    // The words come first, then the numeric reading: "-1" gives true, "abc" reads as 0 and gives
    // false.
    if (t.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(u"false", Qt::CaseInsensitive) == 0 || t.isEmpty())
        return false;
    return val(t) != 0.0;
}

QString signed_(long long value)
{
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

QString number(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Whole values below 1e15 print without a decimal point, so 100.0 gives "100".
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    // Ten fixed decimals with trailing zeros cut give 1234.5 as "1234.5". For 1e-12 they cut down
    // to "0", which differs from the value, so the 'g' form "1e-12" is used.
    QString s = QString::number(value, 'f', 10);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    // Fall back to the shortest exact form when ten decimals are not enough.
    if (s.toDouble() != value)
        s = QString::number(value, 'g', 15);
    return s;
}

QDate toDate(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Typed dates return their date part at once; every other variant is read as text.
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    default:
        break;
    }
    const QString s = value.toString().trimmed();
    if (s.isEmpty())
        return {};
    // The ISO form is tried on the first ten characters, so a trailing time is ignored. Otherwise
    // the first blank-separated word is read as M/d/yyyy, which takes one- or two-digit month and
    // day; other text gives an invalid date.
    QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    if (d.isValid())
        return d;
    const QString datePart = s.section(QLatin1Char(' '), 0, 0);
    d = QDate::fromString(datePart, QStringLiteral("M/d/yyyy"));
    return d;
}

QString getStringDate(const QVariant& value)
{
    const QDate d = toDate(value);
    if (!d.isValid())
        return {};
    return QStringLiteral("%1/%2/%3").arg(d.month()).arg(d.day()).arg(d.year());
}

QString dbDate(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

bool like(QStringView pattern, QStringView value, QChar escape)
{
    // "*" and "%" match any run of characters, "?" and "_" one character; letter case
    // is ignored. Iterative matching with one back-track point keeps it linear-ish.
    // An escaped character is marked literal before the match.
    const QString folded = pattern.toString().toCaseFolded();
    // p and literal stay parallel: literal[i] marks p[i] as escaped. An escape character at the
    // very end is kept as an ordinary character.
    QString p;
    std::vector<bool> literal;
    p.reserve(folded.size());
    for (qsizetype i = 0; i < folded.size(); ++i) {
        if (!escape.isNull() && folded[i] == escape && i + 1 < folded.size()) {
            p += folded[++i];
            literal.push_back(true);
        } else {
            p += folded[i];
            literal.push_back(false);
        }
    }
    auto any = [&](qsizetype i) { return !literal[size_t(i)] && (p[i] == u'*' || p[i] == u'%'); };
    auto one = [&](qsizetype i) { return !literal[size_t(i)] && (p[i] == u'?' || p[i] == u'_'); };
    const QString v = value.toString().toCaseFolded();
    // starP holds the last wildcard's index and starV the value position where it stopped
    // absorbing. Tracing "a*c" on "abbc": the "c" fails against each "b", so the star takes one
    // more character each time until "c" meets "c" and the match succeeds.
    qsizetype pi = 0, vi = 0, starP = -1, starV = 0;
    while (vi < v.size()) {
        if (pi < p.size() && any(pi)) {
            starP = pi++;
            starV = vi;
        } else if (pi < p.size() && (one(pi) || p[pi] == v[vi])) {
            ++pi;
            ++vi;
        } else if (starP >= 0) {
            pi = starP + 1;
            vi = ++starV;
        } else {
            return false;
        }
    }
    // Trailing wildcards match nothing, so "abc*" matches "abc".
    while (pi < p.size() && any(pi))
        ++pi;
    return pi == p.size();
}

QString str(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

} // namespace vk::text
