/*
 * Defines the words of warranty condition formulas and checks formulas against them. cutFormula
 * splits a formula at blanks into items, and itemType gives each item a value of the ItemType
 * enum. testCondition cuts the formula and then runs its checks in a fixed order: unknown items,
 * unknown field names, neighbouring pairs, and finally the shape of the whole formula. Each
 * failing check overwrites the message and caret left by the one before it. operators() and
 * functions() are the shared word lists that itemType and the editor's pick lists read, and
 * definition() gives the help text for a selected item.
 */
#include "ConditionLanguage.h"

#include "common/VbText.h"

namespace vk::rules {

const QStringList& operators()
{
    // Built once on first call. itemType matches against this list case-sensitively, so a
    // lower-case "if" or "then" is not an Operator.
    static const QStringList ops = {QStringLiteral("IF"), QStringLiteral("AND"), QStringLiteral("OR"),
                                    QStringLiteral("THEN"), QStringLiteral("+"), QStringLiteral("-"),
                                    QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<"),
                                    QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>")};
    return ops;
}

const QStringList& functions()
{
    static const QStringList fns = {QStringLiteral("{Class}"),    QStringLiteral("{Year}"),
                                    QStringLiteral("{Contains}"), QStringLiteral("{StdAddOn}"),
                                    QStringLiteral("{ExcAddOn}"), QStringLiteral("{ExtractNumber}"),
                                    QStringLiteral("{ChgAddOn}")};
    return fns;
}

// Any value outside the enum, such as the -1 that testCondition uses for "no item", gives an empty
// string.
QString typeName(int type)
{
    switch (type) {
    case Error: return QStringLiteral("Error");
    case Operator: return QStringLiteral("Operator");
    case Database: return QStringLiteral("Database");
    case Function: return QStringLiteral("Function");
    case LiteralString: return QStringLiteral("Literal String");
    case Number: return QStringLiteral("Numbric Expression");
    }
    return {};
}

QString definition(const QString& item)
{
    struct Def {
        const char* item;
        const char* text;
        const char* example;
    };
    static const Def defs[] = {
        {"+", "Add (x+y)", nullptr},
        {"-", "Subtract (x-y)", nullptr},
        {">", "Greater Than (y>x)", nullptr},
        {"<", "Less Than (x<y)", nullptr},
        {"<>", "Less Than / Greater Than or Does Not Equal (x<>y)", nullptr},
        {"=", "Equals (x=x)", nullptr},
        {"IF", "Example: IF [Car_Make] = 'TOYOTA' then {Class} = {Class} + 1", nullptr},
        {"THEN", "Example: if [Car_Make] = 'TOYOTA' THEN {Class} = {Class} + 1", nullptr},
        {"AND", "Example: if [Car_Make] = 'TOYOTA' AND [Car_Model] = 'CAMRY' then {Class} = {Class} + 1", nullptr},
        {"OR", "Example: if [Car_Make] = 'TOYOTA' OR [Car_Make] = 'SUBARU' then {Class} = {Class} + 1", nullptr},
        {"{Class}", "Holds value of vehicle warranty Class.", "Example: IF [Car_Make] = 'DODGE' THEN {Class} = 4"},
        {"{Contains}", "Used to compare two strings.",
         "Example: IF [Car_Make] = 'JAGUAR'  AND [Car_VIN] [Contains] 'XJ6' THEN {Class} = 4"},
        {"{Year}", "Returns the current Year.", "Example: IF [Car_Year] > {Year}  -1 THEN {Class} = 1"},
        {"{StdAddOn}", "Marks a given Add-On as standard.",
         "Example: IF [Warranty Catagory] = 'POWERTRAIN' THEN {StdAddOn} = 1"},
        {"{ExcAddOn}", "Forces a given Add-On to be excluded.",
         "Example: IF [Warranty Catagory] = 'POWERTRAIN' THEN {ExcAddOn} = 2"},
        {"{ExtractNumber}", "Extracts a number from a given 'String'.",
         "Example: IF {ExtractNumber} [Car_Model] > 499 THEN {Class} = 0"},
        {"{ChgAddOn}", "Forces a given Add-On to be included with charges.",
         "Example: IF [Car_Turbo]  = 0 THEN {ChgAddOn} = 2"},
    };
    // The item is echoed even when no entry matches, and the match is case-sensitive: "XYZ" gives
    // "XYZ ... " with nothing after it.
    QString out = item + QStringLiteral(" ... ");
    for (const Def& d : defs) {
        if (item != QLatin1String(d.item))
            continue;
        out += QLatin1String(d.text);
        if (d.example)
            out += QLatin1Char('\r') + QLatin1String(d.example);
        break;
    }
    return out;
}

QString strippedOuter(const QString& s)
{
    // Texts shorter than two characters give an empty string; "[Car_Make]" gives "Car_Make".
    return s.size() < 2 ? QString() : s.mid(1, s.size() - 2);
}

int itemType(const QString& item)
{
    // Each test below overrides the ones before it, so the last match wins. An item that looks
    // like a literal and also passes the number test becomes a Number, and an item matching none
    // of them stays Error (0).
    int type = Error;
    if (operators().contains(item))
        type = Operator;
    if (item.startsWith(QLatin1Char('[')) && item.endsWith(QLatin1Char(']')))
        type = Database;
    if (functions().contains(item))
        type = Function;
    if (item.startsWith(QLatin1Char('\'')) && item.endsWith(QLatin1Char('\'')))
        type = LiteralString;
    // The literal "0" is tested apart because a zero from text::val cannot by itself tell zero
    // from text that is not a number.
    if (item == QLatin1String("0") || text::val(item) != 0.0)
        type = Number;
    return type;
}

std::vector<ConditionItem> cutFormula(const QString& formula)
{
    std::vector<ConditionItem> items;
    bool inside = false;
    QString current;
    for (qsizetype i = 0; i < formula.size(); ++i) {
        const QChar c = formula[i];
        // An opening [ or { always sets inside, a quote toggles it, and a closing ] or } clears it
        // no matter what opened it.
        if (c == u'{' || c == u'[')
            inside = true;
        else if (c == u'\'')
            inside = !inside;
        else if (c == u'}' || c == u']')
            inside = false;
        current.append(c);
        // The character is appended before this test, so the cutting blank lands in current and is
        // removed by trimmed(). Example: "IF [Car Make] = 'A B' THEN {Class} = 4" gives IF, [Car
        // Make], =, 'A B', THEN, {Class}, =, 4. If a mark is still open at the last character, no
        // item is pushed from that point on.
        if ((c == u' ' || i == formula.size() - 1) && !inside) {
            const QString item = current.trimmed();
            if (!item.isEmpty())
                items.push_back({item, itemType(item)});
            current.clear();
        }
    }
    return items;
}

TestResult testCondition(const QString& formula, const QStringList& fieldNames)
{
    TestResult r;
    r.items = cutFormula(formula);
    // The default caret sits just past the end of the formula, and it is kept when no check fails.
    r.caret = static_cast<int>(formula.size());
    const auto& items = r.items;
    // Returns the 1-based position of the first case-insensitive occurrence of the item's text, so
    // a repeated item always reports where it first appears.
    auto at = [&](const ConditionItem& item) {
        return static_cast<int>(formula.indexOf(item.text, 0, Qt::CaseInsensitive)) + 1;
    };
    // Every failure overwrites both message and caret, so when several checks fail, the one run
    // last is the one reported.
    auto fail = [&](const QString& message, int caret) {
        r.message = message;
        r.caret = caret;
    };

    for (const ConditionItem& item : items)
        if (item.type == Error)
            fail(QStringLiteral("Syntax error in formula...\r\r") + item.text, at(item));

    // A field item counts as known only when its bracketed text exactly matches a name in
    // fieldNames, case-sensitively.
    for (const ConditionItem& item : items) {
        if (item.type != Database)
            continue;
        bool known = false;
        for (const QString& f : fieldNames)
            if (item.text == QLatin1Char('[') + f + QLatin1Char(']'))
                known = true;
        if (!known)
            fail(QStringLiteral("There following database field is unknown...\r\r") + item.text, at(item));
    }

    // This sentinel, of type -1, is the neighbour before the first item and after the last. It
    // matches no real type, so a last item fails any check that needs something after it, for
    // example a formula ending in a field.
    const ConditionItem none{QString(), -1};
    for (size_t i = 0; i < items.size(); ++i) {
        const ConditionItem& item = items[i];
        const ConditionItem& next = i + 1 < items.size() ? items[i + 1] : none;
        const ConditionItem& prev = i > 0 ? items[i - 1] : none;
        const int pos = at(item);
        const bool isContains = item.text == QLatin1String("{Contains}");
        // {Contains} is a Function, so a field may be followed by it instead of an Operator.
        // Functions are excused from needing an operator next only when they are {Contains} or
        // {ExtractNumber}.
        if (item.type == Database && next.type != Operator && next.text != QLatin1String("{Contains}"))
            fail(QStringLiteral("[Database Fields] must be followed by an Operator"), pos);
        if (item.type == Function && next.type != Operator && !isContains &&
            item.text != QLatin1String("{ExtractNumber}"))
            fail(QStringLiteral("[Functions] must be followed by an Operator"), pos);
        if (item.type == Operator && next.type == Operator)
            fail(QStringLiteral("Operators cannot be followed by another Operator"), pos);
        if (item.type == LiteralString && next.type == LiteralString)
            fail(QStringLiteral("A 'Literal String' cannot be followed by another 'Literal String'"), pos);
        if (item.type == Number && next.type == Number)
            fail(QStringLiteral("A Numbric Expression cannot be followed by another Numbric Expression"), pos);
        if (item.type == LiteralString && next.type == Number)
            fail(QStringLiteral("A 'Literal String' cannot be followed by a Numberic Expession"), pos);
        if (item.type == Number && next.type == LiteralString)
            fail(QStringLiteral("A Nuberic Expression cannot be followed by another 'Literal String'"), pos);
        if (item.text == QLatin1String("THEN") && next.type != Function)
            fail(QStringLiteral("'THEN' operator must be followed by a [Function]"), pos);
        if (isContains && next.type != LiteralString)
            fail(QStringLiteral("The '{Contains}' function must be followed by a 'Literal String'"), pos);
        if (isContains && prev.type != Database)
            fail(QStringLiteral("The '{Contains}' function must be preceded by a [Database Field]"), pos);
        if (item.text == QLatin1String("{ExtractNumber}") && next.type != Database)
            fail(QStringLiteral("The '{ExtractNumber}' function must be followed by a [Database Field]"), pos);
    }

    // These whole-formula checks run after the item checks, so their messages replace earlier
    // ones. The IF check runs last and wins, with caret 1, whenever the first item is not IF.
    if (!formula.contains(QLatin1String("THEN"), Qt::CaseInsensitive))
        fail(QStringLiteral("'THEN' operator must be present in formula"), 1);
    if (items.size() < 3 || items[2].type != Operator)
        fail(QStringLiteral("The third item in a condition must be an operator!"), 3);
    if (items.size() < 2 || items[1].type != Database)
        fail(QStringLiteral("The second item in a condition must be a {database field]!"), 3);
    if (items.empty() || items[0].text != QLatin1String("IF"))
        fail(QStringLiteral("All formulas must begin with the 'IF' operator!"), 1);

    // good depends only on whether any check set a message. The success text is filled in
    // afterwards, so callers always get a non-empty message.
    r.good = r.message.isEmpty();
    if (r.good)
        r.message = NoErrorsMessage;
    return r;
}

} // namespace vk::rules
