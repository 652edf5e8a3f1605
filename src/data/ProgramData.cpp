/*
 * Reads and edits the program database, opening it anew on every call at the path derived from the
 * context's database folder. The calls cover icon flags, the factory disclaimer, warranty group
 * captions, the distinct groups and terms of ProgramA, and the first Reporting row. Each method
 * creates a Procedure that traces it under a module name with its arguments. The database work
 * runs inside proc.run and fills a local that keeps its default value (false, empty, "0", 0) when
 * the body does not set it. Writes run in a Transaction that is committed as the body's last step.
 */
#include "ProgramData.h"

#include "Database.h"
#include "Schema.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "trace/Procedure.h"

namespace vk {

namespace {
const QString kInfo = QStringLiteral("Info");
const QString kModule = QStringLiteral("modVK");

// Collects the first column of every row, in the order the query returns them.
QVariantList column(Database& db, const QString& sql)
{
    QVariantList out;
    QSqlQuery q = db.exec(sql);
    while (q.next())
        out << q.value(0);
    return out;
}
} // namespace

QString ProgramData::path() const
{
    return dbfile::path(m_ctx.dbFolder, DbFile::Program);
}

bool ProgramData::hideIcon(const QString& icoName)
{
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Function HideIcon"),
                   [&] { return TraceArgs().add(u"IcoName", icoName).text(); });
    // An unknown name, or a field that is not YesNo, returns false before the database is opened.
    // The query then uses the schema's spelling of the field rather than the caller's.
    bool result = false;
    // The name becomes part of the query, so only the flag fields of Icons are taken.
    const TableDef* icons = schema::table(DbFile::Program, u"Icons");
    const FieldDef* f = icons ? schema::field(*icons, icoName) : nullptr;
    if (!f || f->type != FieldType::YesNo)
        return false;
    proc.run([&] {
        Database db(path());
        const QVariant v = db.scalar(QStringLiteral("SELECT [%1] FROM [Icons] LIMIT 1").arg(QLatin1String(f->name)));
        // Only the first row counts. A missing row or a null gives false, and text::val of the
        // value decides otherwise: "-1" or "1" is true, "0" is false.
        result = v.isValid() && !v.isNull() && text::val(v.toString()) != 0.0;
    });
    return result;
}

QString ProgramData::factoryDisclaimer()
{
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Function Factory_Disclaimer"));
    QString result;
    proc.run([&] {
        Database db(path());
        // The disclaimer is read from the first row of Icons, the same table that holds the icon
        // flags.
        result = text::str(db.scalar(QStringLiteral("SELECT [FactoryDisclaimer] FROM [Icons] LIMIT 1")));
    });
    return result;
}

QString ProgramData::getGroup(const QString& defGroup)
{
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Function Get_Group"),
                   [&] { return TraceArgs().add(u"DefGroup", defGroup).text(); });
    // With duplicate captions the lowest ID wins. The ID is returned as text through text::number,
    // and the default "0" stands when no caption matches.
    QString result = QStringLiteral("0");
    proc.run([&] {
        Database db(path());
        const QVariant v =
            db.scalar(QStringLiteral("SELECT [ID] FROM [Warr_Groups] WHERE [Caption] = ? ORDER BY [ID] LIMIT 1"), {defGroup});
        if (v.isValid() && !v.isNull())
            result = text::number(v.toDouble());
    });
    return result;
}

QString ProgramData::firstWarrantyGroupCaption()
{
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Function Get_FirstWarrantyGroupCaption"));
    QString result;
    proc.run([&] {
        Database db(path());
        result = text::str(db.scalar(QStringLiteral("SELECT [Caption] FROM [Warr_Groups] ORDER BY [ID] Asc LIMIT 1")));
    });
    return result;
}

QStringList ProgramData::warrantyGroupCaptions()
{
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Sub Get_WarrantyGroupCaptions"),
                   [] { return TraceArgs().object(u"Combo", u"ComboBox").text(); });
    QStringList result;
    proc.run([&] {
        Database db(path());
        // Captions come in ID order, so the first one is the value firstWarrantyGroupCaption
        // returns.
        for (const QVariant& v : column(db, QStringLiteral("SELECT [Caption] FROM [Warr_Groups] ORDER BY [ID] Asc")))
            result << text::str(v);
    });
    return result;
}

QVariantList ProgramData::groups()
{
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Sub Get_Groups"), [] {
        return TraceArgs().object(u"CBO", u"ComboBox").object(u"DBD", u"SSDBDropDown").text();
    });
    QVariantList result;
    proc.run([&] {
        Database db(path());
        result = column(db, QStringLiteral("SELECT DISTINCT [GroupID] FROM [ProgramA] ORDER BY [GroupID] Asc"));
    });
    return result;
}

QVariantList ProgramData::terms()
{
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Sub Get_Terms"), [] {
        return TraceArgs().object(u"T_Combo", u"ComboBox").object(u"List", u"ListBox").text();
    });
    QVariantList result;
    proc.run([&] {
        Database db(path());
        result = column(db, QStringLiteral("SELECT DISTINCT [ProgMos] FROM [ProgramA] ORDER BY [ProgMos] Asc"));
    });
    return result;
}

// Gives each distinct non-null GroupID in ProgramA a Warr_Groups row when it has none, and returns
// how many rows were added. Existing rows keep their captions and flags.
int ProgramData::getWarrantyGroups()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Get_WarrantyGroups"));
    int added = 0;
    proc.run([&] {
        Database db(path());
        Database::Transaction tx(db);
        const QVariantList ids =
            column(db, QStringLiteral("SELECT DISTINCT [GroupID] FROM [ProgramA] WHERE [GroupID] IS NOT NULL "
                                      "ORDER BY [GroupID] Asc"));
        for (const QVariant& id : ids) {
            if (db.scalar(QStringLiteral("SELECT count(*) FROM [Warr_Groups] WHERE [ID] = ?"), {id}).toLongLong() > 0)
                continue;
            const long long n = static_cast<long long>(id.toDouble());
            db.exec(QStringLiteral("INSERT INTO [Warr_Groups] ([ID], [IsDefault], [Caption]) VALUES (?, 0, ?)"),
                    {n, QStringLiteral("Group ") + text::signed_(n)});
            ++added;
        }
        tx.commit();
    });
    return added;
}

bool ProgramData::resetWarrantyGroups()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("Icons"), QStringLiteral("Sub cmdResetGroups_Click"));
    // Any answer but Yes returns false and leaves the table untouched.
    if (m_ctx.prompter().message(QStringLiteral("Reset Warranty Groups? Are You Sure?"), QStringLiteral("Reset Groups"),
                                 MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    proc.run([&] {
        Database db(path());
        Database::Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM [Warr_Groups]"));
        tx.commit();
    });
    // The rebuild runs in its own transaction after the delete has committed. All captions and
    // IsDefault flags therefore revert to the generated ones. The result is true even when no rows
    // come back.
    getWarrantyGroups();
    return true;
}

void ProgramData::updatePriceCol(Currency priceAdds, Currency markUp, const QString& plan, long long groupId)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub UpdatePriceCol"), [&] {
        return TraceArgs()
            .add(u"PriceAdds", priceAdds.toString())
            .add(u"MarkUp", markUp.toString())
            .add(u"Plan", plan)
            .add(u"GroupID", groupId)
            .text();
    });
    proc.run([&] {
        Database db(path());
        Database::Transaction tx(db);
        // Only the Reporting row with the lowest rowid is updated. An empty table throws Error
        // 3021 and nothing is written.
        const QVariant first = db.scalar(QStringLiteral("SELECT rowid FROM [Reporting] ORDER BY rowid LIMIT 1"));
        if (!first.isValid())
            throw Error(3021, QStringLiteral("No current record."), QStringLiteral("Database"), Error::Category::Database);
        // The currency values are stored through toDb, and the plan and group are stored as given.
        db.exec(QStringLiteral("UPDATE [Reporting] SET [AddOns] = ?, [GroupID] = ?, [DefaultMU] = ?, [ActivePlan] = ? "
                               "WHERE rowid = ?"),
                {priceAdds.toDb(), groupId, markUp.toDb(), plan, first});
        tx.commit();
    });
}

} // namespace vk
