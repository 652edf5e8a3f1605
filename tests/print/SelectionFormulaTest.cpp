// Report selection formulas turned into SQL conditions: the text produced, the bound
// values, the errors, and the rows the conditions select in a real sales database.
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "print/SelectionFormula.h"

#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace vk;
using namespace vk::print;

namespace {

// The whitelist for most tests: a formula may name only these Table.Field entries.
const QStringList kFields = {
    QStringLiteral("Deal.ID"),           QStringLiteral("Deal.TransID"),         QStringLiteral("Deal.CTransID"),
    QStringLiteral("Deal.Warranty Start"), QStringLiteral("Deal.Buyer Last Name"), QStringLiteral("ProgramA.Class"),
    QStringLiteral("ProgramA.CAT"),      QStringLiteral("ProgramA.MilesLow"),    QStringLiteral("ProgramA.MilesHigh"),
};

// Each helper yields one exact QVariant type (qlonglong, double, QString or QDate), so
// expectParams can compare types as well as values.
QVariant n(qlonglong v) { return QVariant(v); }
QVariant d(double v) { return QVariant(v); }
QVariant s(const char* v) { return QVariant(QString::fromUtf8(v)); }
QVariant date(int y, int m, int day) { return QVariant(QDate(y, m, day)); }

// Values must match in type as well: a date bound as text or a number as text would
// compare differently in the database.
void expectParams(const QVariantList& actual, const QVariantList& expected, const QString& formula)
{
    // A size mismatch stops the check here, so the indexed loop never reads past either list.
    ASSERT_EQ(actual.size(), expected.size()) << formula.toStdString();
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].typeId(), expected[i].typeId()) << formula.toStdString() << " value " << i;
        EXPECT_EQ(actual[i], expected[i]) << formula.toStdString() << " value " << i;
    }
}

// Checks that the error is an InvalidArgument in the Data category and returns its description. A
// formula that parses returns "<no error>", so the failing comparison shows a readable value.
QString errorOf(const QString& formula)
{
    try {
        SelectionFormula(kFields).toSql(formula);
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::InvalidArgument);
        EXPECT_EQ(e.category(), Error::Category::Data);
        return e.description();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(SelectionFormula, TranslatesFormulasIntoPlaceholdersAndColumns)
{
    struct Case {
        const char* formula;
        const char* where;
        QVariantList params;
    };
    // Fields become [Table].[Field] and every literal becomes '?'. Keywords come out uppercased,
    // with spacing normalized. Whole numbers bind as qlonglong and numbers with a point as double;
    // 99999999999999999999 is too big for qlonglong and binds as the double 1e20. Doubled quotes
    // are undone in either quote style. Date(), #M/D/YYYY# and #YYYY-MM-DD# bind as QDate.
    const Case cases[] = {
        {"", "", {}},
        {"   ", "", {}},
        {"{Deal.ID} = 12", "[Deal].[ID] = ?", {n(12)}},
        {"{Deal.ID} =  12", "[Deal].[ID] = ?", {n(12)}},
        {"{Deal.TransID} = 5001", "[Deal].[TransID] = ?", {n(5001)}},
        {"{Deal.CTransID} = 7", "[Deal].[CTransID] = ?", {n(7)}},
        {"{ProgramA.Class} = 3 and {ProgramA.CAT} = 'GOLD' and {ProgramA.MilesLow} <= 45000 and "
         "{ProgramA.MilesHigh} >= 45000",
         "[ProgramA].[Class] = ? AND [ProgramA].[CAT] = ? AND [ProgramA].[MilesLow] <= ? AND [ProgramA].[MilesHigh] >= ?",
         {n(3), s("GOLD"), n(45000), n(45000)}},
        {"{Deal.Warranty Start} >= Date(2026,01,31) and {Deal.Warranty Start} <= Date(2026,12,31)",
         "[Deal].[Warranty Start] >= ? AND [Deal].[Warranty Start] <= ?", {date(2026, 1, 31), date(2026, 12, 31)}},
        {"{Deal.Warranty Start} <= Date( 2024 , 2 , 29 )", "[Deal].[Warranty Start] <= ?", {date(2024, 2, 29)}},
        {"{Deal.Warranty Start} > #1/31/2026#", "[Deal].[Warranty Start] > ?", {date(2026, 1, 31)}},
        {"{Deal.Warranty Start} < #2026-01-31#", "[Deal].[Warranty Start] < ?", {date(2026, 1, 31)}},
        {"{Deal.ID} <> -3", "[Deal].[ID] <> ?", {n(-3)}},
        {"{Deal.ID} < +3", "[Deal].[ID] < ?", {n(3)}},
        {"{Deal.ID} > 1.5", "[Deal].[ID] > ?", {d(1.5)}},
        {"{Deal.ID} > -.25", "[Deal].[ID] > ?", {d(-0.25)}},
        {"{Deal.ID} = 99999999999999999999", "[Deal].[ID] = ?", {d(1e20)}},
        {"{Deal.Buyer Last Name} = 'O''BRIEN'", "[Deal].[Buyer Last Name] = ?", {s("O'BRIEN")}},
        {"{Deal.Buyer Last Name} = \"SAY \"\"HI\"\"\"", "[Deal].[Buyer Last Name] = ?", {s("SAY \"HI\"")}},
        {"{Deal.Buyer Last Name} = 'A \"B\" C'", "[Deal].[Buyer Last Name] = ?", {s("A \"B\" C")}},
        {"{Deal.Buyer Last Name} = ''", "[Deal].[Buyer Last Name] = ?", {s("")}},
        {"NOT ({Deal.ID} = 1 Or {Deal.ID} = 2) aNd {Deal.TransID} > 0",
         "NOT ([Deal].[ID] = ? OR [Deal].[ID] = ?) AND [Deal].[TransID] > ?", {n(1), n(2), n(0)}},
        {"not not {Deal.ID}=1", "NOT NOT [Deal].[ID] = ?", {n(1)}},
        {"(({Deal.ID}>=1))", "(([Deal].[ID] >= ?))", {n(1)}},
        {"{Deal.TransID} <> {Deal.CTransID}", "[Deal].[TransID] <> [Deal].[CTransID]", {}},
        {"5001 = {Deal.TransID}", "? = [Deal].[TransID]", {n(5001)}},
        // Field names as the whitelist spells them, whatever the formula's letter case.
        {"{deal.warranty start} >= DATE(2026,1,5)", "[Deal].[Warranty Start] >= ?", {date(2026, 1, 5)}},
    };
    // One object translates every case in turn.
    const SelectionFormula formula(kFields);
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.formula);
        const SqlSelection sel = formula.toSql(text);
        EXPECT_EQ(sel.where, QString::fromUtf8(c.where)) << c.formula;
        expectParams(sel.params, c.params, text);
    }
}

TEST(SelectionFormula, MalformedFormulasNameThePositionAndWhatWasExpected)
{
    struct Case {
        const char* formula;
        const char* message;
    };
    // Positions count characters from 1, and an error at the end points one past the text. For
    // example, "{Deal.ID} >= " is 13 characters, so the missing value is reported at 14.
    // "{Deal.ID}" reports 10 the same way.
    const Case cases[] = {
        {"{Deal.ID} >= ", "expected a value after '>=' at position 14"},
        {"{Deal.ID} >= and {Deal.ID} = 1", "expected a value after '>=' at position 14"},
        {"{Deal.ID}", "expected a comparison operator after '{Deal.ID}' at position 10"},
        {"{Deal.ID} 1", "expected a comparison operator after '{Deal.ID}' at position 11"},
        {"{Deal.ID} = 1 and", "expected a condition after 'and' at position 18"},
        {"or {Deal.ID} = 1", "expected a condition at position 1"},
        {"()", "expected a condition after '(' at position 2"},
        {"{Deal.ID} = 1 {Deal.ID} = 2", "expected 'and', 'or' or the end of the formula after '1' at position 15"},
        {"({Deal.ID} = 1", "expected ')' to close the '(' at position 1, found the end of the formula at position 15"},
        {"(({Deal.ID} = 1) 2", "expected ')' to close the '(' at position 1, found '2' at position 18"},
        {"{Deal.ID} = 1)", "')' without a matching '(' at position 14"},
        {"{Deal.Buyer Last Name} = 'SMITH", "unterminated text starting at position 26"},
        {"{Deal.Buyer Last Name} = \"SMITH''", "unterminated text starting at position 26"},
        {"{Deal.ID} = SMITH", "unexpected word 'SMITH' at position 13"},
        {"{Deal.ID} = 1e5", "unexpected word 'e5' at position 14"},
        {"{Deal.ID} = true", "unexpected word 'true' at position 13"},
        {"{Deal.ID} = 1; DROP TABLE Deal", "unexpected ';' at position 14"},
        {"{Deal.ID} = 1 -- comment", "unexpected '-' at position 15"},
        {"{Deal.ID} = 1 /* x */", "unexpected '/' at position 15"},
        {"{Deal.ID} != 1", "unexpected '!' at position 11"},
        {"{Deal.ID} = [ID]", "unexpected '[' at position 13"},
        {"{Deal.ID} = Sum({Deal.ID})", "unknown function 'Sum' (only Date(year,month,day) is allowed) at position 13"},
        {"{Deal.Secret} = 1", "unknown field {Deal.Secret} at position 1"},
        {"{Deal.ID} = {Card.Card#}", "unknown field {Card.Card#} at position 13"},
        {"{Deal.ID = 1", "unterminated field name starting at position 1"},
        {"{ID} = 1", "expected a field written {Table.Field} at position 1"},
        {"{Deal.} = 1", "expected a field written {Table.Field} at position 1"},
        {"{Deal.I]D} = 1", "expected a field written {Table.Field} at position 1"},
        {"{Deal.Warranty Start} >= Date(2026,02,30)", "Date(2026,02,30) is not a valid date at position 26"},
        {"{Deal.Warranty Start} >= #31/1/2026#", "#31/1/2026# is not a valid date at position 26"},
        {"{Deal.Warranty Start} >= #2026-01-31", "unterminated date starting at position 26"},
        {"{Deal.Warranty Start} >= #Jan 31 2026#", "expected a date written #M/D/YYYY# or #YYYY-MM-DD# at position 26"},
        {"{Deal.Warranty Start} >= Date(2026,1)", "expected ',' in Date(year,month,day) at position 37"},
        {"{Deal.Warranty Start} >= Date(2026,,1)", "expected the month of Date(year,month,day) at position 36"},
        {"{Deal.Warranty Start} >= Date(20261,1,1)", "expected the year of Date(year,month,day) at position 31"},
        {"{Deal.Warranty Start} >= Date", "unexpected word 'Date' at position 26"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(QString::fromUtf8(c.formula)), QStringLiteral("Selection formula: ") + QString::fromUtf8(c.message))
            << c.formula;

    // Deep nesting is refused instead of exhausting the stack.
    EXPECT_TRUE(errorOf(QString(5000, QLatin1Char('(')) + QStringLiteral("{Deal.ID} = 1"))
                    .startsWith(QStringLiteral("Selection formula: the formula is nested too deeply at position ")));
    // Repeated "not" counts toward the depth just as parentheses do, and 5000 of either is
    // refused.
    EXPECT_TRUE(errorOf(QStringLiteral("not ").repeated(5000) + QStringLiteral("{Deal.ID} = 1"))
                    .startsWith(QStringLiteral("Selection formula: the formula is nested too deeply at position ")));
    // Nesting up to the limit is fine.
    const int depth = SelectionFormula::MaxDepth;
    // Exactly MaxDepth parentheses still parse, yielding the one bound value.
    EXPECT_EQ(SelectionFormula(kFields)
                  .toSql(QString(depth, QLatin1Char('(')) + QStringLiteral("{Deal.ID} = 1") + QString(depth, QLatin1Char(')')))
                  .params.size(),
              1);
}

TEST(SelectionFormula, InjectionAttemptsFailOrStayBoundValues)
{
    const SelectionFormula formula(kFields);
    // Separators, comment markers and mixed brackets are rejected by the tokenizer before any SQL
    // is produced.
    EXPECT_THROW(formula.toSql(QStringLiteral("{Deal.ID} = 1; DROP TABLE Deal")), Error);
    EXPECT_THROW(formula.toSql(QStringLiteral("{Deal.ID} = 1 or 1=1 --")), Error);
    EXPECT_THROW(formula.toSql(QStringLiteral("{Deal.ID] = 1 or [Deal}.[ID} = 1")), Error);

    // Quoted SQL text stays one bound string once its doubled quotes are undone, and the WHERE
    // text holds a single placeholder.
    const SqlSelection quoted = formula.toSql(QStringLiteral("{Deal.ID} = '1'' OR ''1''=''1'"));
    EXPECT_EQ(quoted.where, QStringLiteral("[Deal].[ID] = ?"));
    expectParams(quoted.params, {s("1' OR '1'='1")}, QStringLiteral("quoted"));
}

TEST(SelectionFormula, CallerDecidesFieldsAndColumnReferences)
{
    // Only sale fields without blanks, read from an aliased table.
    const SelectionFormula formula(
        [](const FormulaField& f) -> std::optional<FormulaField> {
            // The first callback accepts or rejects each parsed field and may return a
            // replacement. Only Deal fields without blanks pass here, so Warranty Start and any
            // ProgramA field throw.
            if (f.table != QLatin1String("Deal") || f.field.contains(QLatin1Char(' ')))
                return std::nullopt;
            return f;
        },
        [](const FormulaField& f) { return QStringLiteral("d.\"%1\"").arg(f.field); });
    // The second callback writes the column reference, giving d."Field" instead of the bracketed
    // form.
    const SqlSelection sel = formula.toSql(QStringLiteral("{Deal.TransID} = 5001 or {Deal.CTransID} = 7"));
    EXPECT_EQ(sel.where, QStringLiteral("d.\"TransID\" = ? OR d.\"CTransID\" = ?"));
    expectParams(sel.params, {n(5001), n(7)}, QStringLiteral("aliased"));
    EXPECT_THROW(formula.toSql(QStringLiteral("{Deal.Warranty Start} = #2026-01-01#")), Error);
    EXPECT_THROW(formula.toSql(QStringLiteral("{ProgramA.Class} = 3")), Error);

    // The set form: unlisted names and malformed entries allow nothing.
    EXPECT_THROW(SelectionFormula(QStringList{QStringLiteral("ID")}).toSql(QStringLiteral("{Deal.ID} = 1")), Error);
    // An entry without a table matches nothing, and an empty list allows no field. An empty
    // formula still translates, because it names no field.
    EXPECT_THROW(SelectionFormula(QStringList{}).toSql(QStringLiteral("{Deal.ID} = 1")), Error);
    EXPECT_EQ(SelectionFormula(QStringList{}).toSql(QString()).where, QString());
}

namespace {
struct SalesDb : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Database> db;

    void SetUp() override
    {
        // Each test gets a fresh temporary folder and five Deal rows inserted without IDs. The
        // expected lists assume they receive IDs 1 to 5 in insert order.
        createDatabaseFiles(dir.path());
        db = std::make_unique<Database>(dbfile::path(dir.path(), DbFile::Sales));
        // Buyer, transmission, cancellation transmission, warranty start.
        const QVariantList rows[] = {
            {"SMITH", 5001, 0, QDate(2026, 1, 15)},   {"O'BRIEN", 5001, 0, QDate(2026, 1, 31)},
            {"GARCIA", 5002, 7, QDate(2026, 2, 1)},   {"NGUYEN", 0, 7, QDate(2025, 12, 31)},
            {"JONES", 0, 0, QVariant()},
        };
        // Row 5 has no warranty start, so every date comparison leaves it out.
        for (const QVariantList& r : rows)
            db->exec(QStringLiteral("INSERT INTO [Deal] ([Buyer Last Name], [TransID], [CTransID], [Warranty Start]) "
                                    "VALUES (?, ?, ?, ?)"),
                     r);
    }

    QList<int> selected(const QString& formulaText)
    {
        // Adds WHERE only when the formula yields a condition, binds the values alongside, and
        // orders by ID so the lists compare in sequence.
        const SqlSelection sel = SelectionFormula(kFields).toSql(formulaText);
        QString sql = QStringLiteral("SELECT [ID] FROM [Deal]");
        if (!sel.where.isEmpty())
            sql += QStringLiteral(" WHERE ") + sel.where;
        QList<int> ids;
        for (const QSqlRecord& r : db->rows(sql + QStringLiteral(" ORDER BY [ID]"), sel.params))
            ids << r.value(0).toInt();
        return ids;
    }
};
} // namespace

TEST_F(SalesDb, FormulasSelectExactlyTheirRows)
{
    struct Case {
        const char* formula;
        QList<int> ids;
    };
    // The text '3' still finds ID 3, and 2.5 finds IDs 1 and 2. "and" binds tighter than "or": the
    // unbracketed case is 5002 or (CTransID 7 and TransID 0), giving 3 and 4. Bracketing the "or"
    // part leaves only 4. The quoted SQL text matches no row.
    const Case cases[] = {
        {"", {1, 2, 3, 4, 5}},
        {"{Deal.ID} =  3", {3}},
        {"{Deal.ID} = '3'", {3}},
        {"{Deal.ID} < 2.5", {1, 2}},
        {"{Deal.TransID} = 5001", {1, 2}},
        {"{Deal.CTransID} = 7", {3, 4}},
        {"{Deal.Warranty Start} >= Date(2026,01,01) and {Deal.Warranty Start} <= Date(2026,01,31)", {1, 2}},
        {"{Deal.Warranty Start} >= #2/1/2026#", {3}},
        {"{Deal.Warranty Start} < #2026-01-01#", {4}},
        {"{Deal.Buyer Last Name} = 'O''BRIEN'", {2}},
        {"not ({Deal.TransID} = 5001 or {Deal.CTransID} = 7)", {5}},
        {"{Deal.TransID} = 5002 or {Deal.CTransID} = 7 and {Deal.TransID} = 0", {3, 4}},
        {"({Deal.TransID} = 5002 or {Deal.CTransID} = 7) and {Deal.TransID} = 0", {4}},
        {"{Deal.ID} = '1'' OR ''1''=''1'", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selected(QString::fromUtf8(c.formula)), c.ids) << c.formula;
    // All five rows are still present after every formula, including the quoted SQL text.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM [Deal]")).toInt(), 5);
}
