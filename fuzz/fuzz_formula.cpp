// Fuzz target for report selection formulas: whatever the text, the SQL condition
// holds nothing but allowed column references, placeholders, operators, parentheses
// and AND/OR/NOT, with one bound value per placeholder; anything else is an error.
#include "common/Error.h"
#include "print/SelectionFormula.h"

#include <QDate>
#include <QRegularExpression>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Built once; the pattern below allows exactly these columns, in the form [Table].[Column].
    static const vk::print::SelectionFormula formula(QStringList{
        QStringLiteral("Deal.ID"), QStringLiteral("Deal.TransID"), QStringLiteral("Deal.CTransID"),
        QStringLiteral("Deal.Warranty Start"), QStringLiteral("Deal.Buyer Last Name"),
        QStringLiteral("ProgramA.Class"), QStringLiteral("ProgramA.CAT")});
    vk::print::SqlSelection sel;
    // A rejected text must throw vk::Error; any other exception escapes and fails the run.
    try {
        sel = formula.toSql(text);
    } catch (const vk::Error& e) {
        // A rejection's description must start with the prefix and give a position.
        if (!e.description().startsWith(QStringLiteral("Selection formula: ")) ||
            !e.description().contains(QStringLiteral(" at position ")))
            std::abort();
        return 0;
    }
    // The whole condition must be these tokens and spaces only. For example, "[Deal].[ID] = ? AND
    // NOT [ProgramA].[CAT] <> ?" matches, while a quoted literal or an unlisted column does not.
    // An empty condition also matches.
    static const QRegularExpression safe(QStringLiteral(
        "^(\\[Deal\\]\\.\\[(ID|TransID|CTransID|Warranty Start|Buyer Last Name)\\]|\\[ProgramA\\]\\.\\[(Class|CAT)\\]"
        "|\\?|=|<>|<=|>=|<|>|\\(|\\)|AND|OR|NOT| )*$"));
    if (!safe.match(sel.where).hasMatch())
        std::abort();
    // The pattern already excludes literals, so each '?' is a placeholder and needs exactly one
    // bound value.
    if (sel.where.count(QLatin1Char('?')) != sel.params.size())
        std::abort();
    for (const QVariant& v : sel.params) {
        const int type = v.typeId();
        if (type != QMetaType::QDate && type != QMetaType::Double && type != QMetaType::LongLong &&
            type != QMetaType::QString)
            std::abort();
        // A date value must also be a valid date.
        if (type == QMetaType::QDate && !v.toDate().isValid())
            std::abort();
    }
    return 0;
}
