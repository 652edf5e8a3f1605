#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

namespace vk::print {

// A field of a selection formula, {Table.Field}.
struct FormulaField {
    QString table;
    QString field;
};

// A selection formula turned into SQL: the condition for a WHERE clause (empty when
// the formula selects every record) and the values of its "?" placeholders in order.
struct SqlSelection {
    QString where;
    QVariantList params;
};

// The record selection formula a report is run with, such as
//   {Deal.Warranty Start} >= Date(2026,01,31) and {Deal.TransID} = 5001
// translated into an SQL condition. Fields must pass the caller's whitelist and
// become column references; every value becomes a bound parameter (dates QDate,
// whole numbers qlonglong, other numbers double, texts QString). Anything outside
// the formula language throws vk::Error naming the position (1-based).
class SelectionFormula {
public:
    // Decides whether a field exists; returns its proper spelling, or nothing.
    using FieldLookup = std::function<std::optional<FormulaField>(const FormulaField& asWritten)>;
    // The SQL column reference of an allowed field.
    using ColumnMapper = std::function<QString(const FormulaField& field)>;

    // Allowed fields given as a function; column references by `columnOf` (default
    // quotedColumn).
    explicit SelectionFormula(FieldLookup lookup, ColumnMapper columnOf = {});
    // Allowed fields given as "Table.Field" names, matched ignoring letter case.
    explicit SelectionFormula(const QStringList& allowedFields, ColumnMapper columnOf = {});

    SqlSelection toSql(const QString& formula) const;

    // [Table].[Field]
    static QString quotedColumn(const FormulaField& field);
    // A lookup over "Table.Field" names, ignoring letter case, giving the listed spelling.
    static FieldLookup fieldSet(const QStringList& allowedFields);

    // Deepest nesting of parentheses and "not" a formula may have.
    static constexpr int MaxDepth = 64;

private:
    FieldLookup m_lookup;
    ColumnMapper m_columnOf;
};

} // namespace vk::print
