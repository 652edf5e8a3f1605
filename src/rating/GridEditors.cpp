/*
 * Builds the TableGrid of each rating-table editor and turns the filter rows of the classes and
 * state-matrix editors into Criterion lists. It also formats cell values for display and for the
 * clipboard. The code columns get their captions through nameOf, which indexes a caption list by
 * the stored number. Filter combo indexes are shifted to stored codes, so index 0 always means no
 * filter.
 */
#include "GridEditors.h"

#include "common/Currency.h"
#include "common/VbText.h"

namespace vk::rating {

namespace {
GridColumn col(const char* field, const char* caption = nullptr)
{
    // Without a caption the column header is the field name.
    return {QLatin1String(field), QLatin1String(caption ? caption : field)};
}

QString nameOf(const QVariant& code, const QStringList& names, int offset = 0)
{
    if (!code.isValid() || code.isNull())
        return {};
    // The code is read as a number and used as an index. For driveName, code 1 gives "4WD/AWD",
    // and code 5 falls outside the list and is shown as "5".
    const int i = static_cast<int>(text::val(text::str(code))) + offset;
    return i >= 0 && i < names.size() ? names[i] : text::str(code);
}
} // namespace

std::unique_ptr<TableGrid> classesGrid(AppContext& ctx)
{
    return std::make_unique<TableGrid>(
        ctx, DbFile::Program, QStringLiteral("Classes"),
        std::vector<GridColumn>{col("GroupID"), col("Make"), col("Model"), col("ClassA", "Class Used"),
                                col("ClassB", "Class New"), col("Drive"), col("Car_Trk"), col("Diesel"), col("Turbo")},
        QStringLiteral("Class Order"), QStringLiteral("Order By [Make] Asc"));
}

std::unique_ptr<TableGrid> addOnsGrid(AppContext& ctx)
{
    return std::make_unique<TableGrid>(ctx, DbFile::Program, QStringLiteral("AddOnMaster"),
                                       std::vector<GridColumn>{col("GroupID"), col("ID"), col("Cost"),
                                                               col("Amount", "Retail"), col("Description")});
}

std::unique_ptr<TableGrid> statesGrid(AppContext& ctx)
{
    return std::make_unique<TableGrid>(
        ctx, DbFile::StateMatrix, QStringLiteral("States"),
        std::vector<GridColumn>{col("GroupID"), col("State"), col("FileName"), col("PlanType"), col("CertCode"),
                                col("ACIN"), col("INS"), col("Cont-Version")},
        QStringLiteral("States Order"), QStringLiteral("Order By [State] Asc"));
}

std::unique_ptr<TableGrid> pricingGrid(AppContext& ctx)
{
    return std::make_unique<TableGrid>(ctx, DbFile::Program, QStringLiteral("Pricing"),
                                       std::vector<GridColumn>{col("Plan", "Plan Category"), col("Term"),
                                                               col("Amount"), col("PType", "Type")},
                                       QStringLiteral("Price Order"), QStringLiteral("Order By [Plan] Asc"));
}

std::vector<Criterion> classCriteria(const ClassFilter& f)
{
    using Op = Criterion::Op;
    std::vector<Criterion> out;
    auto number = [&](const char* field, const QString& v) {
        // A box holding only spaces does not filter; any other text is compared as a number
        // through text::val.
        if (!v.trimmed().isEmpty())
            out.push_back({QLatin1String(field), Op::Equal, text::val(v)});
    };
    auto starts = [&](const char* field, const QString& v) {
        if (!v.isEmpty())
            out.push_back({QLatin1String(field), Op::StartsWith, v});
    };
    number("GroupID", f.groupId);
    starts("Make", f.make);
    starts("Model", f.model);
    number("ClassA", f.classUsed);
    number("ClassB", f.classNew);
    // Combo index minus one is the stored code: "2WD/FWD" at index 1 filters Drive = 0, which
    // matches driveName's list.
    if (f.drive > 0)
        out.push_back({QStringLiteral("Drive"), Op::Equal, f.drive - 1});
    if (f.carTrk > 0)
        out.push_back({QStringLiteral("Car_Trk"), Op::Equal, f.carTrk - 1});
    // "YES" at index 2 filters on -1 and "NO" at index 1 filters on 0. yesNoName reads any nonzero
    // value as YES.
    if (f.diesel > 0)
        out.push_back({QStringLiteral("Diesel"), Op::Equal, f.diesel == 2 ? -1 : 0});
    if (f.turbo > 0)
        out.push_back({QStringLiteral("Turbo"), Op::Equal, f.turbo == 2 ? -1 : 0});
    return out;
}

std::vector<Criterion> stateCriteria(const StateFilter& f)
{
    using Op = Criterion::Op;
    std::vector<Criterion> out;
    if (!f.groupId.trimmed().isEmpty())
        out.push_back({QStringLiteral("GroupID"), Op::Equal, text::val(f.groupId)});
    if (!f.state.isEmpty())
        out.push_back({QStringLiteral("State"), Op::StartsWith, f.state});
    if (!f.certCode.isEmpty())
        out.push_back({QStringLiteral("CertCode"), Op::StartsWith, f.certCode});
    if (!f.fileName.isEmpty())
        out.push_back({QStringLiteral("FileName"), Op::StartsWith, f.fileName});
    // Only these two exact texts filter; an empty plan type or any other text adds no criterion.
    // Factory is 1, which matches planTypeName.
    if (f.planType == QLatin1String("Factory"))
        out.push_back({QStringLiteral("PlanType"), Op::Equal, 1});
    else if (f.planType == QLatin1String("Non-Factory"))
        out.push_back({QStringLiteral("PlanType"), Op::Equal, 0});
    return out;
}

QString clipboardValue(const QVariant& cell)
{
    const QString v = text::str(cell);
    // "ABC" becomes 'ABC' and "12.5" stays as it is. "0.00" is also quoted, because its value is 0
    // and it is not exactly "0".
    if (text::val(v) == 0 && v != QLatin1String("0"))
        return QLatin1Char('\'') + v + QLatin1Char('\'');
    return v;
}

QString pastedLabel(const QString& value)
{
    return QStringLiteral("<< ") + value + QStringLiteral("  ...   PASTED TO CLIPBOARD >>");
}

QString driveName(const QVariant& code)
{
    return nameOf(code, {QStringLiteral("2WD/FWD"), QStringLiteral("4WD/AWD")});
}

QString carTrkName(const QVariant& code)
{
    return nameOf(code, {QStringLiteral("CAR"), QStringLiteral("TRUCK"), QStringLiteral("VAN")});
}

QString yesNoName(const QVariant& code)
{
    if (!code.isValid() || code.isNull())
        return {};
    // Any nonzero value, such as -1 or 1, reads as YES.
    return text::val(text::str(code)) != 0 ? QStringLiteral("YES") : QStringLiteral("NO");
}

QString planTypeName(const QVariant& code)
{
    return nameOf(code, {QStringLiteral("Non-Factory"), QStringLiteral("Factory")});
}

QString currencyText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return Currency::fromVariant(value).toFixed(2);
}

QString priceTypeName(const QVariant& code)
{
    return nameOf(code, {QStringLiteral("Markup"), QStringLiteral("Flat"), QStringLiteral("Percent")});
}

} // namespace vk::rating
