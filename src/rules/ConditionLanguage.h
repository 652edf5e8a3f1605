#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace vk::rules {

// Item types of a condition formula, numbered as in the tester's legend.
enum ItemType { Error = 0, Operator = 1, Database = 2, Function = 3, LiteralString = 4, Number = 5 };

struct ConditionItem {
    QString text;
    int type = Error;
};

// The operators and functions in the order the program lists them.
const QStringList& operators();
const QStringList& functions();
// The legend name of an item type ("Error", "Operator", ...).
QString typeName(int type);

// The "Definition" text of an item: the item, " ... " and its definition (for a
// function followed by a carriage return and its example).
QString definition(const QString& item);

// The text without its first and last character.
QString strippedOuter(const QString& s);

// The type of one item.
int itemType(const QString& item);

// Cuts a formula into items (Fill_ConditionCombos): blanks inside brackets, braces
// and single quotes do not cut; a bracket, brace or quote left open swallows the rest.
std::vector<ConditionItem> cutFormula(const QString& formula);

// What the Condition Tester found.
struct TestResult {
    std::vector<ConditionItem> items;
    bool good = false;
    QString message;  // the result panel's text
    int caret = 0;    // where the editor puts the text caret
};

inline const QString NoErrorsMessage =
    QStringLiteral("No errors found in formula ... be sure to test formula with and actual sample entry in database!");

// Condition_IsGood: checks a formula against the vocabulary; fieldNames are the
// fields of the sale table.
TestResult testCondition(const QString& formula, const QStringList& fieldNames);

} // namespace vk::rules
