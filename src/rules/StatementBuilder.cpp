#include "StatementBuilder.h"

#include "common/VbText.h"

namespace vk::rules {

namespace {
const QString kSection = QStringLiteral("\u00A7");
}

QString stringConstant(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString buildStatement(const std::vector<ConditionItem>& items, const std::vector<QString>& values, int year)
{
    QString st;
    const size_t n = items.size();
    auto textAt = [&](size_t i) { return i < n ? items[i].text : QString(); };
    auto valueAt = [&](size_t i) { return i < n ? values[i] : kSection; };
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
            if (next != QLatin1String("{Contains}") && prev != QLatin1String("{ExtractNumber}"))
                piece = QLatin1Char(' ') + stringConstant(values[i]);
            break;
        case Function:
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
                piece = QStringLiteral(" Instr(") + stringConstant(i > 0 ? values[i - 1] : kSection) +
                        QStringLiteral(", ") + stringConstant(strippedOuter(next)) + QStringLiteral(") > 0");
            else if (item.text == QLatin1String("{ExtractNumber}")) {
                QString digits;
                for (QChar c : valueAt(i + 1))
                    if (c >= u'0' && c <= u'9')
                        digits.append(c);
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
