#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

// Text and number conversions with the rules the stored data was written by:
// numeric reads of text, booleans stored as "True"/"-1", numbers written with a
// blank for the sign, and month/day/year dates.
namespace vk::text {

// Leading number of a text: blanks are skipped anywhere, then an optional sign,
// digits, a decimal point and an exponent (E or D); "&H" and "&O" prefixes read
// hexadecimal and octal. A text without a leading number reads as 0.
double val(QStringView text);

// Boolean of a stored text: "True"/"False" in any case, or a number (non-zero is true).
// Anything else reads as false.
bool toBool(QStringView text);

// Whole number written with a leading blank in place of a plus sign: 3 -> " 3", -3 -> "-3".
QString signed_(long long value);

// A number as the program writes it into texts: shortest form, no exponent for
// ordinary values, no trailing zeros ("1234.5", "100", "0.25").
QString number(double value);

// Reads a stored date: a QDate/QDateTime, "yyyy-mm-dd" with an optional time, or
// "m/d/yyyy". Invalid QDate when the value is not a date.
QDate toDate(const QVariant& value);

// Month/day/year separated by "/" without leading zeros; "" when the value is not a date.
QString getStringDate(const QVariant& value);

// The date as stored in the databases (yyyy-mm-dd).
QString dbDate(const QDate& date);

// Pattern matching of the query language: "*" and "%" match any run of characters,
// "?" and "_" one character; letter case is ignored, also for non-ASCII letters.
// With an escape character, the character after it matches only itself.
bool like(QStringView pattern, QStringView value, QChar escape = QChar());

// Null and invalid variants read as empty text.
QString str(const QVariant& value);

} // namespace vk::text
