/*
 * Answers rating questions from the Classes and ProgramA tables of an open program database. These
 * cover a vehicle's class, the models and types in use, the plans that match a query, why a query
 * matched none, and the categories. Small helpers turn stored values into text and whole-number
 * query parameters. expiration and getAge work on dates alone and never touch the database.
 * whyNoPlans repeats the filters of plans one at a time to name the first one that empties the
 * set.
 */
#include "RatingTables.h"

#include "common/VbText.h"
#include "data/Database.h"

#include <QSqlRecord>
#include <algorithm>
#include <cmath>

namespace vk::rating {

namespace {

QString yesNo(const QVariant& v)
{
    // Any value that reads as nonzero, such as -1, gives "True".
    return text::val(text::str(v)) != 0 ? QStringLiteral("True") : QStringLiteral("False");
}

QString numberText(const QVariant& v)
{
    // Null or invalid gives an empty text. A numeric value is reformatted through text::number,
    // and anything else is shown as stored.
    if (!v.isValid() || v.isNull())
        return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? text::number(d) : v.toString();
}

// StampClassMsg.
QString stamp(const QSqlRecord& r)
{
    const QString cr = QStringLiteral("\r");
    // The text ends at "Conds: \t", where a caller can append the condition count.
    return QStringLiteral("Make: \t") + text::str(r.value(QStringLiteral("Make"))) + cr + QStringLiteral("Model: \t") +
           text::str(r.value(QStringLiteral("Model"))) + cr + QStringLiteral("ClassA: \t") +
           numberText(r.value(QStringLiteral("ClassA"))) + cr + QStringLiteral("ClassB: \t") +
           numberText(r.value(QStringLiteral("ClassB"))) + cr + QStringLiteral("Drive: \t") +
           numberText(r.value(QStringLiteral("Drive"))) + cr + QStringLiteral("Car_Trk: \t") +
           numberText(r.value(QStringLiteral("Car_Trk"))) + cr + QStringLiteral("Diesel: \t") +
           yesNo(r.value(QStringLiteral("Diesel"))) + cr + QStringLiteral("Turbo: \t") +
           yesNo(r.value(QStringLiteral("Turbo"))) + cr + QStringLiteral("Conds: \t");
}

QVariant whole(double v)
{
    // Integral doubles below about 2^53, where doubles stop being exact, are bound as integers, so
    // 3.0 is sent as 3. Fractional values such as 2.5 stay doubles.
    if (v == std::floor(v) && std::fabs(v) < 9e15)
        return static_cast<long long>(v);
    return v;
}

} // namespace

ClassResult lookupClass(Database& program, const ClassInput& in)
{
    ClassResult result;
    // Any category containing NEW, in any case, reads ClassB; all others read ClassA.
    const char* column = in.category.contains(QLatin1String("NEW"), Qt::CaseInsensitive) ? "ClassB" : "ClassA";
    const QString model = in.model.toUpper();
    const std::vector<QSqlRecord> rows = program.rows(
        QStringLiteral("SELECT * FROM [Classes] WHERE [Make] = ? AND [Drive] = ? AND [Car_Trk] = ? AND [GroupID] = ? "
                       "ORDER BY rowid"),
        {in.make, in.drive, in.type, whole(in.group)});
    // The first pass matches a row whose Model text the vehicle's model contains. The fallback
    // pass takes only rows whose Model is OTHER.
    auto pass = [&](bool otherRows) {
        bool hit = false;
        for (const QSqlRecord& r : rows) {
            const QString rowModel = text::str(r.value(QStringLiteral("Model")));
            bool modelOk = false;
            if (otherRows)
                modelOk = rowModel.compare(QLatin1String("OTHER"), Qt::CaseInsensitive) == 0;
            else
                modelOk = model.contains(rowModel.toUpper());
            if (!modelOk)
                continue;
            // -1 is the stored true value for these flags. A row with both flags at 0 is plain and
            // hits any vehicle.
            const bool rowTurbo = text::val(text::str(r.value(QStringLiteral("Turbo")))) == -1;
            const bool rowDiesel = text::val(text::str(r.value(QStringLiteral("Diesel")))) == -1;
            const bool plain = text::val(text::str(r.value(QStringLiteral("Turbo")))) == 0 &&
                               text::val(text::str(r.value(QStringLiteral("Diesel")))) == 0;
            // The three tests run one after the other; each hit replaces the class.
            const int hits = (plain ? 1 : 0) + (in.turbo && rowTurbo ? 1 : 0) + (in.diesel && rowDiesel ? 1 : 0);
            if (hits == 0)
                continue;
            // The class is rewritten through text::val and text::number, so its stored formatting
            // is normalised.
            result.vClass = text::number(text::val(text::str(r.value(QLatin1String(column)))));
            result.trace = stamp(r);
            hit = true;
        }
        return hit;
    };
    // When neither pass hits, vClass keeps its "0", which whyNoPlans reports as NoClass.
    if (!pass(false))
        pass(true);
    return result;
}

QStringList models(Database& program, const QString& make, int type, int drive)
{
    QStringList out;
    QSqlQuery q = program.exec(QStringLiteral("SELECT [Model] FROM [Classes] WHERE [Make] = ? AND [Car_Trk] = ? AND "
                                              "[Drive] = ? ORDER BY rowid"),
                               {make, type, drive});
    while (q.next()) {
        const QString m = text::str(q.value(0));
        // The case-insensitive test keeps the first spelling met in rowid order.
        if (!out.contains(m, Qt::CaseInsensitive))
            out << m;
    }
    return out;
}

QList<int> vehicleTypesInUse(Database& program)
{
    QList<int> out;
    for (const QSqlRecord& r : program.rows(QStringLiteral("SELECT DISTINCT [Car_Trk] FROM [Classes] WHERE [Car_Trk] IS "
                                                          "NOT NULL ORDER BY [Car_Trk]")))
        out << static_cast<int>(text::val(text::str(r.value(0))));
    return out;
}

bool groupYearLimit(Database& program, double group)
{
    const QVariant v = program.scalar(
        QStringLiteral("SELECT [ModelYrLmt] FROM [ProgramA] WHERE [GroupID] = ? ORDER BY rowid LIMIT 1"), {whole(group)});
    // A group with no row gives an invalid value and so no limit.
    return v.isValid() && text::val(text::str(v)) > 0;
}

PlanList plans(Database& program, const PlanQuery& q)
{
    PlanList out;
    const bool all = q.category == QLatin1String("ALL CATEGORIES");
    const bool yearLimit = groupYearLimit(program, q.group);
    // where and params build the SQL, while select builds the matching report formula text, clause
    // for clause.
    QString where = QStringLiteral("[Class] = ?");
    QVariantList params{whole(text::val(q.vClass))};
    QString select = QStringLiteral("{ProgramA.Class} = ") + text::signed_(static_cast<long long>(text::val(q.vClass)));
    // With "ALL CATEGORIES", no category condition goes into either the SQL or the formula.
    if (!all) {
        where += QStringLiteral(" AND [Cat] = ?");
        params << q.category;
        // A quote inside the category is written twice, as the formula language reads it.
        select += QStringLiteral(" and {ProgramA.CAT} = '") + QString(q.category).replace(QStringLiteral("'"), QStringLiteral("''")) +
                  QLatin1Char('\'');
    }
    where += QStringLiteral(" AND [MilesLow] <= ? AND [MilesHigh] >= ? AND [GroupID] = ?");
    params << whole(q.odometer) << whole(q.odometer) << whole(q.group);
    const QString odometer = text::signed_(static_cast<long long>(q.odometer));
    select += QStringLiteral(" and {ProgramA.MilesLow} <= ") + odometer + QStringLiteral(" and {ProgramA.MilesHigh} >= ") +
              odometer + QStringLiteral(" and {ProgramA.GroupID} = ") + text::signed_(static_cast<long long>(q.group));
    // The age condition applies only when the group's first row sets a limit; this is the same
    // test whyNoPlans uses.
    if (yearLimit) {
        where += QStringLiteral(" AND [ModelYrLmt] >= ?");
        params << q.age;
        select += QStringLiteral(" and {ProgramA.ModelYrLmt} >= ") + text::signed_(q.age);
    }
    out.select = select;
    QSqlQuery r = program.exec(QStringLiteral("SELECT [PlanID], [Cat], [Code], [Menu Caption], [ClassListCode], "
                                              "[ActualRCC], [Deductible], [Retail], [Cost], [ProgMos], [ProgMiles], "
                                              "[Factory] FROM [ProgramA] WHERE ") +
                                   where + QStringLiteral(" ORDER BY [Code] Asc, [Deductible] Asc, rowid Asc"),
                               params);
    while (r.next()) {
        PlanRow p;
        p.planId = r.value(0);
        p.cat = r.value(1);
        p.code = r.value(2);
        p.menuCaption = r.value(3);
        p.classListCode = r.value(4);
        p.actualRcc = r.value(5);
        // The raw value is kept so a null deductible can be told apart from the converted amount.
        p.deductibleRaw = r.value(6);
        p.deductible = Currency::fromVariant(p.deductibleRaw);
        p.retail = Currency::fromVariant(r.value(7));
        p.cost = Currency::fromVariant(r.value(8));
        p.progMos = r.value(9);
        p.progMiles = r.value(10);
        p.factory = r.value(11);
        out.rows.push_back(std::move(p));
    }
    return out;
}

NoPlans whyNoPlans(Database& program, const PlanQuery& q)
{
    NoPlans out;
    // The "0" that lookupClass returns when nothing matched lands here.
    if (static_cast<long long>(text::val(q.vClass)) == 0) {
        out.why = NoPlans::Why::NoClass;
        return out;
    }
    struct Row {
        QString cat;
        double low = 0;
        double high = 0;
        int yearLimit = 0;
    };
    std::vector<Row> rows;
    for (const QSqlRecord& r : program.rows(QStringLiteral("SELECT [Cat], [MilesLow], [MilesHigh], [ModelYrLmt] FROM "
                                                          "[ProgramA] WHERE [Class] = ? AND [GroupID] = ? ORDER BY "
                                                          "[Code] Asc, rowid Asc"),
                                           {whole(text::val(q.vClass)), whole(q.group)}))
        rows.push_back({text::str(r.value(0)), text::val(text::str(r.value(1))), text::val(text::str(r.value(2))),
                        static_cast<int>(text::val(text::str(r.value(3))))});
    if (rows.empty()) {
        out.why = NoPlans::Why::NoPlansForClass;
        return out;
    }
    // Each condition of the lookup in turn, on the rows that met the ones before.
    auto keep = [&rows](auto&& test) {
        std::vector<Row> kept;
        for (const Row& row : rows)
            if (test(row))
                kept.push_back(row);
        return kept;
    };
    if (groupYearLimit(program, q.group)) {
        std::vector<Row> young = keep([&](const Row& row) { return row.yearLimit >= q.age; });
        if (young.empty()) {
            out.why = NoPlans::Why::TooOld;
            // The largest limit is taken over all of the class's rows for the group.
            for (const Row& row : rows)
                out.largestYearLimit = std::max(out.largestYearLimit, row.yearLimit);
            return out;
        }
        rows = std::move(young);
    }
    std::vector<Row> covered = keep([&](const Row& row) { return row.low <= q.odometer && row.high >= q.odometer; });
    if (covered.empty()) {
        // highestMiles is taken over the rows that passed the age test.
        for (const Row& row : rows)
            out.highestMiles = std::max(out.highestMiles, row.high);
        // Anything not above every row's high mark counts as outside: ranges 0 to 36000 and 50000
        // to 100000 with an odometer of 40000 give OdometerOutside.
        out.why = q.odometer > out.highestMiles ? NoPlans::Why::OdometerAbove : NoPlans::Why::OdometerOutside;
        return out;
    }
    rows = std::move(covered);
    if (q.category != QLatin1String("ALL CATEGORIES")) {
        const bool any = !keep([&](const Row& row) { return row.cat.compare(q.category, Qt::CaseInsensitive) == 0; })
                              .empty();
        if (!any) {
            out.why = NoPlans::Why::Category;
            // The offered categories come from rows that passed the age and odometer tests:
            // non-empty, distinct ignoring case, in code order.
            for (const Row& row : rows)
                if (!row.cat.isEmpty() && !out.categories.contains(row.cat, Qt::CaseInsensitive))
                    out.categories << row.cat;
            return out;
        }
    }
    // Every condition left some rows, so no single reason can be named.
    out.why = NoPlans::Why::Unknown;
    return out;
}

QStringList categories(Database& program, double group)
{
    QStringList out;
    // A group of 0 means every group.
    QSqlQuery q = group == 0
                      ? program.exec(QStringLiteral("SELECT [Cat] FROM [ProgramA] ORDER BY [Code] Asc, rowid Asc"))
                      : program.exec(QStringLiteral("SELECT [Cat] FROM [ProgramA] WHERE [GroupID] = ? "
                                                    "ORDER BY [Code] Asc, rowid Asc"),
                                     {whole(group)});
    while (q.next()) {
        if (q.value(0).isNull())
            continue;
        const QString c = q.value(0).toString();
        if (!out.contains(c, Qt::CaseInsensitive))
            out << c;
    }
    return out;
}

QDate expiration(const QDate& saleDate, double termMonths, bool factory, bool modelYearOption, double modelYear)
{
    QDate start = saleDate;
    if (factory && modelYearOption) {
        // A date that does not exist in the model year leaves the sale date as the start.
        const QDate moved(static_cast<int>(modelYear), saleDate.month(), saleDate.day());
        if (moved.isValid())
            start = moved;
    }
    // The term is truncated to whole months. addMonths clamps to the month's last day, so the 31st
    // plus one month lands on the last day of a shorter month.
    return start.addMonths(static_cast<int>(termMonths));
}

QString getAge(int t, QString& date1, const QString& date2, const QDate& today)
{
    QDate reference = text::toDate(date2);
    if (!reference.isValid())
        reference = today;
    const QDate born = text::toDate(date1);
    if (!born.isValid())
        return QStringLiteral("0");
    date1 = born.toString(QStringLiteral("MM/dd/yyyy"));
    if (t == 0) {
        // Days are ignored, so only whole calendar months count. Born in month 6 with a reference
        // 14 years later in month 5 gives 167 months and 13 years. The division truncates toward
        // zero.
        const int months = (reference.year() - born.year()) * 12 + reference.month() - born.month();
        return QString::number(months / 12);
    }
    if (t == 1)
        return QString::number(born.daysTo(reference));
    return QStringLiteral("0");
}

} // namespace vk::rating
