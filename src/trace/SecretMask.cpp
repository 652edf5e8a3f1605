/*
 * Masks secrets for trace and log text in two ways: by parameter name, where a secret name's value
 * is starred, and by content, where free text is scanned for Social Security and card number
 * patterns. A password-like name hides the whole value, and every other secret keeps its last four
 * letters or digits. maskText runs its three patterns in a fixed order over the text.
 */
#include "SecretMask.h"

#include <QRegularExpression>

namespace vk::secret {

namespace {
// Names are matched by case-insensitive substring, except "pw", which counts only at the end of
// the name: "UserPW" matches but "PWList" does not.
bool isPasswordName(QStringView n)
{
    return n.contains(u"password", Qt::CaseInsensitive) || n.contains(u"pwd", Qt::CaseInsensitive) ||
           n.endsWith(u"pw", Qt::CaseInsensitive) || n.contains(u"passwd", Qt::CaseInsensitive);
}

// Walks back from the end and counts only letters and digits, so separators are kept and skipped:
// "1234-5678-9012" becomes "****-****-9012".
QString starAllButLast4(const QString& value)
{
    QString out = value;
    int digitsSeen = 0;
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (out[i].isLetterOrNumber()) {
            if (digitsSeen >= 4)
                out[i] = QLatin1Char('*');
            ++digitsSeen;
        }
    }
    return out;
}
// Stars all but the last four characters of every match.
QString starMatches(const QString& text, const QRegularExpression& re)
{
    // Text between matches is copied as it is, and each match is replaced by its starred form.
    QString result;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += text.mid(last, m.capturedStart() - last);
        result += starAllButLast4(m.captured());
        last = m.capturedEnd();
    }
    return result + text.mid(last);
}
} // namespace

bool isSecretName(QStringView name)
{
    static const char16_t* const parts[] = {u"ssn",   u"socsec",  u"social", u"card",
                                            u"acct",  u"account", u"routing"};
    // Password-like names are checked first. The other parts match as case-insensitive substrings,
    // so "CardNo" and "AccountID" both count.
    if (isPasswordName(name))
        return true;
    for (const char16_t* p : parts)
        if (name.contains(QStringView(p), Qt::CaseInsensitive))
            return true;
    return false;
}

QString maskValue(QStringView name, const QString& value)
{
    // An empty value stays empty. A password always becomes four stars, whatever its length, so
    // its length is not shown.
    if (value.isEmpty())
        return value;
    if (isPasswordName(name))
        return QStringLiteral("****");
    return starAllButLast4(value);
}

QString maskText(const QString& text)
{
    // Social Security numbers (###-##-#### or nine digits) and card numbers
    // (13 to 19 digits, optionally in groups split by blanks or dashes).
    static const QRegularExpression ssn(QStringLiteral("(?<![0-9])[0-9]{3}-[0-9]{2}-([0-9]{4})(?![0-9])"));
    // The card pattern allows one blank or dash after each digit but the last, over 13 to 19
    // digits. The lookarounds stop a match from starting or ending inside a longer run of digits.
    static const QRegularExpression card(
        QStringLiteral("(?<![0-9])(?:[0-9][ -]?){12,18}[0-9](?![0-9])"));
    static const QRegularExpression nine(QStringLiteral("(?<![0-9])[0-9]{9}(?![0-9])"));
    QString out = text;
    // The dashed form is replaced first and keeps its captured last four digits. The stars it
    // leaves stop the later passes from matching it again.
    out.replace(ssn, QStringLiteral("***-**-\\1"));
    return starMatches(starMatches(out, card), nine);
}

} // namespace vk::secret
