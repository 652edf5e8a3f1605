/*
 * Maps the Customers and Bureaus tables of the sales database to BureauProfile. getBureauInfo
 * reads a customer and cuts its fields, and profiles load, save and remove the Bureaus rows keyed
 * by Profile#. setApplicant returns the stored profile or builds one from the customer and saves
 * it at once. deleteBureau removes the older report file and then the row. profileFields, valuesOf
 * and the indexes in load must keep one order, because columns are read and values are bound by
 * position.
 */
#include "BureauProfile.h"

#include "common/AppContext.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "trace/Procedure.h"

#include <QDir>
#include <QFile>

namespace vk::credit {

namespace {

// The trace module for the applicant procedures; deleteBureau traces under a different module.
const QString kModule = QStringLiteral("frmCredit");

// The profile's fields in the order of the statements below.
const QStringList& profileFields()
{
    // This order is used by the SELECT and INSERT column lists, the SET clause in save, valuesOf
    // and the indexes 0 to 23 in load. Adding a field means changing all four.
    static const QStringList f = {
        QStringLiteral("BureauType"),  QStringLiteral("EFX"),         QStringLiteral("XPN"),
        QStringLiteral("TUC"),         QStringLiteral("AppFirst"),    QStringLiteral("AppMiddle"),
        QStringLiteral("AppLast"),     QStringLiteral("AppGen"),      QStringLiteral("AppSSN"),
        QStringLiteral("SpouseFirst"), QStringLiteral("SpouseMiddle"), QStringLiteral("SpouseLast"),
        QStringLiteral("SpouseGen"),   QStringLiteral("SpouseSSN"),   QStringLiteral("StNo"),
        QStringLiteral("StDir"),       QStringLiteral("StName"),      QStringLiteral("StType"),
        QStringLiteral("AptNo"),       QStringLiteral("City"),        QStringLiteral("State"),
        QStringLiteral("Zip"),         QStringLiteral("Notes"),       QStringLiteral("LastRequest"),
    };
    return f;
}

QVariantList valuesOf(const BureauProfile& p)
{
    // Null strings are written as empty text and the flags as -1 or 0. An invalid date is written
    // as a null date variant.
    auto t = [](const QString& s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); };
    return {p.bureauType,     p.efx ? -1 : 0,     p.xpn ? -1 : 0,   p.tuc ? -1 : 0,    t(p.appFirst),
            t(p.appMiddle),   t(p.appLast),       t(p.appGen),      t(p.appSsn),       t(p.spouseFirst),
            t(p.spouseMiddle), t(p.spouseLast),   t(p.spouseGen),   t(p.spouseSsn),    t(p.stNo),
            t(p.stDir),       t(p.stName),        t(p.stType),      t(p.aptNo),        t(p.city),
            t(p.state),       t(p.zip),           t(p.notes),
            p.lastRequest.isValid() ? QVariant(p.lastRequest) : QVariant(QMetaType::fromType<QDate>())};
}

QString columnList()
{
    QStringList cols;
    for (const QString& f : profileFields())
        cols << QLatin1Char('[') + f + QLatin1Char(']');
    return cols.join(QStringLiteral(", "));
}

} // namespace

SplitAddress splitAddress(const QString& address)
{
    const qsizetype blank = address.indexOf(QLatin1Char(' '));
    // The blank must come after at least one character, and the lead only needs to start with a
    // positive number. "12 Main St" splits into "12" and "Main St", "12A Main" keeps "12A" because
    // val reads 12, and "Apt 4" or "0 Main" stay whole.
    if (blank > 0) {
        const QString lead = address.left(blank);
        if (text::val(lead) > 0)
            return {lead, address.mid(blank + 1)};
    }
    return {QString(), address};
}

QString ssnDigits(const QString& text)
{
    QString d;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            d += c;
    // Extra digits are dropped and fewer than nine are returned as they are.
    return d.left(9);
}

std::optional<BureauInfo> getBureauInfo(Database& sales, long long customerId)
{
    const auto rows = sales.rows(QStringLiteral("SELECT [Address], [Last Name], [First Name], [Middle Initial], "
                                                "[Social Security], [City], [State], [Zip Code] FROM [Customers] "
                                                "WHERE [ID] = ?"),
                                 {customerId});
    if (rows.empty())
        return std::nullopt;
    const QSqlRecord& r = rows.front();
    BureauInfo info;
    // Columns are read by their position in the SELECT above.
    const SplitAddress a = splitAddress(text::str(r.value(0)));
    info.stNo = a.number;
    info.stName = a.name;
    info.last = text::str(r.value(1)).left(25);
    info.first = text::str(r.value(2)).left(15);
    info.middle = text::str(r.value(3)).left(1);
    // The stored number may carry the mask's dashes: its nine digits, not its first
    // nine characters.
    info.ssn = ssnDigits(text::str(r.value(4)));
    info.city = text::str(r.value(5)).left(20);
    info.state = text::str(r.value(6)).left(2);
    info.zip = text::str(r.value(7)).left(5);
    return info;
}

namespace profiles {

std::optional<BureauProfile> load(Database& sales, long long profileId)
{
    const auto rows = sales.rows(
        QStringLiteral("SELECT %1 FROM [Bureaus] WHERE [Profile#] = ?").arg(columnList()), {profileId});
    if (rows.empty())
        return std::nullopt;
    const QSqlRecord& r = rows.front();
    auto s = [&](int i) { return text::str(r.value(i)); };
    auto b = [&](int i) { return text::val(s(i)) != 0; };
    BureauProfile p;
    p.profileId = profileId;
    // Only a stored 1 means Joint; any other value becomes 0. A flag is true for any non-zero
    // numeric text, such as a stored -1.
    p.bureauType = text::val(s(0)) == 1 ? 1 : 0;
    p.efx = b(1);
    p.xpn = b(2);
    p.tuc = b(3);
    p.appFirst = s(4);
    p.appMiddle = s(5);
    p.appLast = s(6);
    p.appGen = s(7);
    p.appSsn = s(8);
    p.spouseFirst = s(9);
    p.spouseMiddle = s(10);
    p.spouseLast = s(11);
    p.spouseGen = s(12);
    p.spouseSsn = s(13);
    p.stNo = s(14);
    p.stDir = s(15);
    p.stName = s(16);
    p.stType = s(17);
    p.aptNo = s(18);
    p.city = s(19);
    p.state = s(20);
    p.zip = s(21);
    p.notes = s(22);
    p.lastRequest = text::toDate(r.value(23));
    return p;
}

void save(Database& sales, const BureauProfile& p)
{
    Database::Transaction tx(sales);
    QVariantList params = valuesOf(p);
    QStringList sets;
    for (const QString& f : profileFields())
        sets << QLatin1Char('[') + f + QStringLiteral("] = ?");
    params << p.profileId;
    QSqlQuery q = sales.exec(
        QStringLiteral("UPDATE [Bureaus] SET %1 WHERE [Profile#] = ?").arg(sets.join(QStringLiteral(", "))), params);
    // No updated row means no profile yet, so the row is inserted with Profile# first and the same
    // values in the same order. There is one placeholder per field plus one for the ID.
    if (q.numRowsAffected() == 0) {
        QVariantList insert{p.profileId};
        insert << valuesOf(p);
        QStringList marks(profileFields().size() + 1, QStringLiteral("?"));
        sales.exec(QStringLiteral("INSERT INTO [Bureaus] ([Profile#], %1) VALUES (%2)")
                       .arg(columnList(), marks.join(QStringLiteral(", "))),
                   insert);
    }
    tx.commit();
}

void remove(Database& sales, long long profileId)
{
    Database::Transaction tx(sales);
    // An ID without a row deletes nothing.
    sales.exec(QStringLiteral("DELETE FROM [Bureaus] WHERE [Profile#] = ?"), {profileId});
    tx.commit();
}

} // namespace profiles

BureauProfile setApplicant(AppContext& ctx, long long customerId)
{
    Procedure proc(ctx.trace(), kModule, QStringLiteral("Sub Set_Applicant"),
                   [&] { return TraceArgs().add(u"ID", customerId).text(); });
    Database sales(dbfile::path(ctx.dbFolder, DbFile::Sales));
    // A stored profile wins and the customer is not read again, so later customer changes do not
    // reach it.
    if (std::optional<BureauProfile> stored = profiles::load(sales, customerId))
        return *stored;
    BureauProfile p;
    p.profileId = customerId;
    {
        Procedure info(ctx.trace(), kModule, QStringLiteral("Sub GetBureau_Info"),
                       [&] { return TraceArgs().add(u"ID", customerId).text(); });
        // With no customer row the profile keeps only its ID and empty fields, and it is still
        // saved.
        if (const std::optional<BureauInfo> c = getBureauInfo(sales, customerId)) {
            p.stNo = c->stNo;
            p.stName = c->stName;
            p.appFirst = c->first;
            p.appMiddle = c->middle;
            p.appLast = c->last;
            p.appSsn = c->ssn;
            p.city = c->city;
            p.state = c->state;
            p.zip = c->zip;
        }
    }
    // Saved at once, so the next call loads it instead of rebuilding it.
    profiles::save(sales, p);
    return p;
}

void deleteBureau(AppContext& ctx, long long customerId)
{
    Procedure proc(ctx.trace(), QStringLiteral("modVK"), QStringLiteral("Sub Delete_Bureau"),
                   [&] { return TraceArgs().add(u"ID", customerId).text(); });
    proc.run([&] {
        Database sales(dbfile::path(ctx.dbFolder, DbFile::Sales));
        // Without a profile, neither the file nor the row is touched.
        if (!profiles::load(sales, customerId))
            return;
        // The file "<ID>.TXT" sits in the "credco" folder under the database folder. It is removed
        // before the profile row.
        const QString old = dbfile::path(QDir(ctx.dbFolder).filePath(QStringLiteral("credco")),
                                         QString::number(customerId) + QStringLiteral(".TXT"));
        if (QFile::exists(old))
            QFile::remove(old);
        profiles::remove(sales, customerId);
    });
}

} // namespace vk::credit
