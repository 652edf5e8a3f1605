/*
 * Turns a parsed condition (its items plus one value per item for a sale) into one line of the
 * statement language that ScriptEngine runs. buildStatement appends one piece per item, in order,
 * and most pieces begin with a space. A field becomes a quoted string constant, or True/False when
 * it is a yes/no field compared with a number; the anonymous helpers find the operand across the
 * comparison to make that choice. {Contains} and {ExtractNumber} write the value of a neighbouring
 * item, so that item writes nothing itself.
 */
#include "StatementBuilder.h"

#include "common/VbText.h"

namespace vk::rules {

namespace {

// The value used for an item that has none: valueAt returns it past the last item, and {Contains}
// uses it when it stands first.
const QString kSection = QStringLiteral("\u00A7");

bool isComparison(const ConditionItem& item)
{
    static const QStringList ops = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
                                    QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">=")};
    return item.type == Operator && ops.contains(item.text);
}

// Items [from, to) form a number: numbers, {Year}, {ExtractNumber} with its field,
// joined by + and -.
bool isNumberOperand(const std::vector<ConditionItem>& items, size_t from, size_t to)
{
    // An empty range, or one holding only + and -, gives false, and any other item gives false at
    // once. For example, [{Year}, -, 5] counts as a number, and so does [{ExtractNumber}, field],
    // because the field after it is skipped.
    bool number = false;
    for (size_t k = from; k < to; ++k) {
        const ConditionItem& item = items[k];
        if (item.type == Number || item.text == QLatin1String("{Year}") ||
            item.text == QLatin1String("{ExtractNumber}"))
            number = true;
        else if (item.type == Database && k > 0 && items[k - 1].text == QLatin1String("{ExtractNumber}"))
            continue;
        else if (item.text != QLatin1String("+") && item.text != QLatin1String("-"))
            return false;
    }
    return number;
}

// The operand runs up to the next comparison, IF, AND, OR or THEN.
bool endsOperand(const ConditionItem& item)
{
    return item.type == Operator && item.text != QLatin1String("+") && item.text != QLatin1String("-");
}

// Whether the item at i is compared with a number, on either side of its comparison.
bool comparedWithNumber(const std::vector<ConditionItem>& items, size_t i)
{
    const size_t n = items.size();
    // The right side is tried first; when the next item is a comparison, the left side is never
    // looked at. For example, items [field, =, 1] with i = 0 scan the range [2, 3), which holds a
    // Number, so the result is true.
    if (i + 1 < n && isComparison(items[i + 1])) {
        size_t end = i + 2;
        while (end < n && !endsOperand(items[end]))
            ++end;
        return isNumberOperand(items, i + 2, end);
    }
    // i >= 2 leaves room for at least one item before the comparison. The scan walks left until it
    // meets an ending operator or the first item.
    if (i >= 2 && isComparison(items[i - 1])) {
        size_t start = i - 1;
        while (start > 0 && !endsOperand(items[start - 1]))
            --start;
        return isNumberOperand(items, start, i - 1);
    }
    return false;
}

// A yes/no value as the Boolean constant it reads as, or nothing.
QString booleanConstant(const ItemValue& v)
{
    // Any other text, or a value not flagged yes/no, gives a null string, so the caller writes a
    // string constant instead.
    if (v.yesNo && (v.text == QLatin1String("True") || v.text == QLatin1String("False")))
        return v.text;
    return {};
}

} // namespace

QString stringConstant(const QString& text)
{
    QString s = text;
    // Doubling keeps the constant one token: a"b becomes "a""b".
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString buildStatement(const std::vector<ConditionItem>& items, const std::vector<QString>& values, int year)
{
    // Each value is marked not yes/no, so every field comes out as a string constant.
    std::vector<ItemValue> plain;
    plain.reserve(values.size());
    for (const QString& v : values)
        plain.push_back({v, false});
    return buildStatement(items, plain, year);
}

QString buildStatement(const std::vector<ConditionItem>& items, const std::vector<ItemValue>& values, int year)
{
    QString st;
    const size_t n = items.size();
    // Past the last item, the next text is empty and the next value is the section sign. values is
    // indexed directly by item index, so it needs an entry for every item.
    auto textAt = [&](size_t i) { return i < n ? items[i].text : QString(); };
    auto valueAt = [&](size_t i) { return i < n ? values[i].text : kSection; };
    for (size_t i = 0; i < n; ++i) {
        const ConditionItem& item = items[i];
        const QString prev = i > 0 ? items[i - 1].text : QString();
        const QString next = textAt(i + 1);
        QString piece;  // null: the item gives nothing
        switch (item.type) {
        case Operator:
            piece = QLatin1Char(' ') + item.text;
            break;
        case Database:
            // A field before {Contains} or after {ExtractNumber} writes nothing here, because that
            // function writes the field's value itself.
            if (next != QLatin1String("{Contains}") && prev != QLatin1String("{ExtractNumber}")) {
                const QString boolean = comparedWithNumber(items, i) ? booleanConstant(values[i]) : QString();
                piece = QLatin1Char(' ') + (boolean.isEmpty() ? stringConstant(values[i].text) : boolean);
            }
            break;
        case Function:
            // Unknown function names leave the piece null. {Contains} writes Instr(previous item's
            // value, next item's text through strippedOuter) > 0, and the LiteralString case then
            // skips that next item.
            if (item.text == QLatin1String("{Class}"))
                piece = QStringLiteral(" VClass");
            else if (item.text == QLatin1String("{StdAddOn}"))
                piece = QStringLiteral(" StdItem");
            else if (item.text == QLatin1String("{ExcAddOn}"))
                piece = QStringLiteral(" ExcItem");
            else if (item.text == QLatin1String("{ChgAddOn}"))
                piece = QStringLiteral(" ChgItem");
            else if (item.text == QLatin1String("{Year}"))
                piece = QLatin1Char(' ') + text::signed_(year);
            else if (item.text == QLatin1String("{Contains}"))
                piece = QStringLiteral(" Instr(") + stringConstant(i > 0 ? values[i - 1].text : kSection) +
                        QStringLiteral(", ") + stringConstant(strippedOuter(next)) + QStringLiteral(") > 0");
            else if (item.text == QLatin1String("{ExtractNumber}")) {
                QString digits;
                for (QChar c : valueAt(i + 1))
                    if (c >= u'0' && c <= u'9')
                        digits.append(c);
                // Leading zeros are dropped but one digit always stays, and the piece starts with
                // two spaces. "A-0072" gives 72, "000" gives 0, and a value with no digits (the
                // section sign included) gives 0.
                while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
                    digits.remove(0, 1);
                piece = QStringLiteral("  ") + (digits.isEmpty() ? QStringLiteral("0") : digits);
            }
            break;
        case LiteralString:
            if (prev != QLatin1String("{Contains}"))
                piece = QLatin1Char(' ') + stringConstant(strippedOuter(item.text));
            break;
        case Number:
            piece = QLatin1Char(' ') + item.text;
            break;
        default:
            break;
        }
        // Every item whose piece stayed null lands here, a skipped field or string included. At
        // positions 0 and 3 the raw text is written with no leading space, at position 1 it gets
        // the DealData.Recordset! prefix, and at any other position nothing is written.
        if (piece.isNull()) {
            // A well-formed condition never gets here; what is written keeps the
            // statement as the language would have seen it.
            if (i == 0 || i == 3)
                piece = item.text;
            else if (i == 1)
                piece = QStringLiteral("DealData.Recordset!") + item.text;
        }
        st += piece;
    }
    return st;
}

} // namespace vk::rules
