/*
 * Holds one record of a people table (customers, representatives, lienholders, dealers or the
 * organization) as the texts of its boxes, and moves it between those texts and the sales
 * database. Each kind has a static field list in tab order. m_values keeps one text per field at
 * the same index, and m_changed keeps the indexes whose text really changed. setValue and
 * leaveField normalise typed text, loadRecord fills the texts from the table, and save writes
 * every field of a new record or only the changed fields of a stored one, asking the user to retry
 * when the write throws. done and write both go through save; only done sets the chosen ID and
 * name.
 */
#include "PersonEditor.h"

#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "trace/Procedure.h"
#include "trace/SecretMask.h"

#include <QStringList>
#include <algorithm>

namespace vk::people {

namespace {

using Field = PersonEditor::Field;

// Masks use # for one digit and keep every other character fixed; a masked field's maxLength is
// its mask's length, 14 for this phone mask.
const QString kPhone = QStringLiteral("(###) ###-####");
const QString kDate = QStringLiteral("##/##/####");
// The text form of every date field: loadRecord shows dates this way, and age and dbValue parse
// them back with it, so it must keep kDate's layout.
const QString kDateFormat = QStringLiteral("MM/dd/yyyy");

// A shown box without a mask; its length caps the text in setValue.
Field plain(const char* name, const char* label, int length)
{
    return {QLatin1String(name), QLatin1String(label), length, QString(), false};
}

// A box whose length is taken from its mask rather than given.
Field masked(const char* name, const char* label, const QString& mask, bool hidden = false)
{
    return {QLatin1String(name), QLatin1String(label), static_cast<int>(mask.size()), mask, hidden};
}

// Tab order; the first field is where Enter wraps to.
const std::vector<Field>& customerFields()
{
    // Static, so fields() hands out references that stay valid and dbValue can turn a field's
    // address back into its index.
    static const std::vector<Field> f = {
        plain("Last Name", "Last Name", 40),
        plain("First Name", "First Name", 20),
        plain("Middle Initial", "M.I.", 1),
        plain("AptNo", "Apt#", 10),
        plain("Address", "Address", 40),
        plain("City", "City", 20),
        plain("State", "State", 2),
        plain("Zip Code", "ZipCode", 10),
        plain("County", "County", 20),
        masked("Home Phone", "Home Phone", kPhone),
        masked("Work Phone", "Business Phone", kPhone),
        masked("DOB", "D.O.B.", kDate, true),
        masked("Social Security", "Social Security #", QStringLiteral("###-##-####"), true),
        {QStringLiteral("Gender"), QString(), 1, QString(), true},
    };
    return f;
}

const std::vector<Field>& representativeFields()
{
    static const std::vector<Field> f = {
        plain("First", "First Name", 15),
        plain("Last", "Last Name", 25),
        masked("HPhone", "Home Phone", kPhone),
    };
    return f;
}

const std::vector<Field>& lienholderFields()
{
    static const std::vector<Field> f = {
        plain("Name", "Company Name", 50),
        plain("Address", "Address", 50),
        plain("City", "City", 20),
        plain("State", "State", 2),
        plain("Zip Code", "ZipCode", 10),
        masked("Telephone", "Phone #", kPhone),
    };
    return f;
}

const std::vector<Field>& dealerFields()
{
    static const std::vector<Field> f = {
        plain("Name", "Company Name", 50),
        plain("Address", "Address", 50),
        plain("City", "City", 20),
        plain("State", "State", 2),
        plain("Zip Code", "ZipCode", 10),
        masked("Phone Number", "Phone #", kPhone),
        plain("DealerID", "Dealer I.D.", 10),
    };
    return f;
}

// The one record of Finance Company; the corporate ID leads, Enter wraps to it.
const std::vector<Field>& organizationFields()
{
    static const std::vector<Field> f = {
        plain("CorpID", "Corporate ID#", 25),
        plain("Region ID", "Region Code", 25),
        plain("OrgType", "Organization Type", 10),
        plain("Name", "Company Name", 50),
        plain("Address", "Address", 50),
        plain("City", "City", 20),
        plain("State", "State", 2),
        plain("Zip Code", "ZipCode", 10),
        masked("Phone", "Phone #", kPhone),
        masked("Fax", "FAX #", kPhone),
    };
    return f;
}

const std::vector<Field>& fieldsOf(PersonKind kind)
{
    switch (kind) {
    case PersonKind::Organization: return organizationFields();
    case PersonKind::Customer: return customerFields();
    case PersonKind::Representative: return representativeFields();
    case PersonKind::Lienholder: return lienholderFields();
    case PersonKind::Dealer: return dealerFields();
    }
    // Reached only for a value outside the enum; such a kind gets the customer fields.
    return customerFields();
}

bool isDigit(QChar c)
{
    // Only ASCII digits count; any other character is a non-digit to applyMask.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString bracketed(const QString& name)
{
    // Table and field names hold spaces ("Last Name", "Selling Dealers"), so every name put into
    // the SQL is bracketed.
    return QLatin1Char('[') + name + QLatin1Char(']');
}

} // namespace

// A new editor starts as an unsaved new record with one null text per field of the kind; an empty
// module falls back to the kind's dialog name.
PersonEditor::PersonEditor(AppContext& ctx, PersonKind kind, const QString& module)
    : m_ctx(ctx), m_kind(kind), m_module(module.isEmpty() ? moduleName(kind) : module),
      m_values(fieldsOf(kind).size())
{
    m_caption = QStringLiteral("Add New %1 Record").arg(noun(kind));
}

namespace {
// The names of each kind, in the order of PersonKind.
struct KindNames {
    const char* noun;     // in the captions
    const char* module;   // the dialog, in the trace
    const char* table;
    const char* display;  // the field the Sales Editor's combo shows
};
// Indexed by the integer value of PersonKind, so the rows must stay in the enum's order; the
// Representative row names the Employee table.
constexpr KindNames kKinds[] = {
    {"Customer", "frmE_Cust1", "Customers", "Last Name"},
    {"Employee", "frmE_Emp1", "Employee", "Last"},
    {"Lienholder", "frmE_Lien1", "Lienholders", "Name"},
    {"Dealer", "frmE_Dlr1", "Selling Dealers", "Name"},
    {"Organization", "frmE_Co", "Finance Company", "Name"},
};
const KindNames& names(PersonKind kind)
{
    return kKinds[static_cast<int>(kind)];
}
} // namespace

QString PersonEditor::noun(PersonKind kind)
{
    return QLatin1String(names(kind).noun);
}

QString PersonEditor::moduleName(PersonKind kind)
{
    return QLatin1String(names(kind).module);
}

QString PersonEditor::tableName(PersonKind kind)
{
    return QLatin1String(names(kind).table);
}

QString PersonEditor::displayField(PersonKind kind)
{
    return QLatin1String(names(kind).display);
}

QString PersonEditor::idLabel() const
{
    return m_kind == PersonKind::Dealer ? QStringLiteral("Record ID#") : QStringLiteral("ID#");
}

const std::vector<PersonEditor::Field>& PersonEditor::fields() const
{
    return fieldsOf(m_kind);
}

int PersonEditor::indexOf(const QString& field) const
{
    const std::vector<Field>& f = fields();
    // Names compare without case and the first match wins; -1 for an unknown name, which value,
    // field and setValue turn into nothing.
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i].name.compare(field, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

const PersonEditor::Field* PersonEditor::field(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &fields()[static_cast<size_t>(i)];
}

QString PersonEditor::value(const QString& field) const
{
    const int i = indexOf(field);
    return i < 0 ? QString() : m_values[static_cast<size_t>(i)];
}

QString PersonEditor::applyMask(const QString& mask, const QString& text)
{
    // A text without any digit, such as "(___) ___-____", gives an empty result, so a cleared
    // masked box holds an empty text.
    if (std::none_of(text.begin(), text.end(), isDigit))
        return {};
    QString out = mask;
    // The text keeps its layout only when it has the mask's length and the same fixed character at
    // every non-# place, e.g. "(555) 12_-____" against the phone mask.
    bool sameLayout = text.size() == mask.size();
    for (qsizetype i = 0; sameLayout && i < mask.size(); ++i)
        if (mask[i] != QLatin1Char('#') && text[i] != mask[i])
            sameLayout = false;
    qsizetype next = 0;  // next character of text to take when filling from the left
    for (qsizetype i = 0; i < mask.size(); ++i) {
        if (mask[i] != QLatin1Char('#'))
            continue;
        QChar c = QLatin1Char('_');
        // Same layout: each # place keeps its own digit or gets _, so a half-typed date
        // "03/__/2001" comes back unchanged.
        if (sameLayout) {
            if (isDigit(text[i]))
                c = text[i];
        } else {
            // Other layout: digits are taken in order and everything else skipped, e.g.
            // "555.123.4567" into the phone mask gives "(555) 123-4567"; places after the last
            // digit get _.
            while (next < text.size() && !isDigit(text[next]))
                ++next;
            if (next < text.size())
                c = text[next++];
        }
        out[i] = c;
    }
    return out;
}

void PersonEditor::setValue(const QString& field, const QString& text)
{
    const int i = indexOf(field);
    if (i < 0)
        return;
    const Field& f = fields()[static_cast<size_t>(i)];
    // Plain texts are upper-cased, then cut to the box's length ("tx." in State gives "TX");
    // masked texts get their length from applyMask.
    QString v = f.mask.isEmpty() ? text.toUpper().left(f.maxLength) : applyMask(f.mask, text);
    // For OrgType the raw typed text is compared, not v, and the list's own spelling is stored, so
    // "lender" becomes "Lender"; any other text leaves the current value alone.
    if (m_kind == PersonKind::Organization && f.name == QLatin1String("OrgType")) {
        // A list of exactly four types: typing into it is ignored.
        const auto it = std::find_if(orgTypes().begin(), orgTypes().end(),
                                     [&](const QString& t) { return t.compare(text, Qt::CaseInsensitive) == 0; });
        if (it == orgTypes().end())
            return;
        v = *it;
    }
    QString& current = m_values[static_cast<size_t>(i)];
    // Only a real change marks the field; retyping the same text leaves m_changed, and so isDirty,
    // as they were.
    if (v == current)
        return;
    current = v;
    m_changed.insert(i);
}

void PersonEditor::leaveField(const QString& field)
{
    Procedure proc(m_ctx.trace(), m_module, QStringLiteral("Sub Field_LostFocus"),
                   [&] { return TraceArgs().add(u"Field", field).text(); });
    const int i = indexOf(field);
    // Only customer editors trim, and only for a field name that exists.
    if (m_kind != PersonKind::Customer || i < 0)
        return;
    const Field& f = fields()[static_cast<size_t>(i)];
    if (!f.mask.isEmpty() || f.hidden)
        return;
    QString& current = m_values[static_cast<size_t>(i)];
    // Texts shorter than two characters are left as typed, so a single space stays a single space.
    if (current.size() < 2)
        return;
    const QString trimmed = current.trimmed();
    if (trimmed == current)
        return;
    // " SMITH " becomes "SMITH" and the field counts as changed, so a stored record will write it.
    current = trimmed;
    m_changed.insert(i);
}

void PersonEditor::startNew()
{
    Procedure proc(m_ctx.trace(), m_module, QStringLiteral("Sub AddNew_Record"));
    // Every text is reset to null and the change set emptied; with m_isNew set, isDirty stays
    // false until some text is non-blank.
    m_values.assign(fields().size(), QString());
    m_changed.clear();
    m_id = 0;
    m_isNew = true;
    m_chosenId = 0;
    m_chosenName.clear();
    m_caption = QStringLiteral("Add New %1 Record").arg(noun(m_kind));
}

bool PersonEditor::loadRecord(long long id)
{
    Procedure proc(m_ctx.trace(), m_module, QStringLiteral("Function Load_Record"),
                   [&] { return TraceArgs().add(u"ID", id).text(); });
    bool found = false;
    proc.run([&] {
        QStringList cols;
        // The columns are selected in field order, so column i of the result belongs to
        // fields()[i].
        for (const Field& f : fields())
            cols << bracketed(f.name);
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE [ID] = ?")
                                  .arg(cols.join(QStringLiteral(", ")), bracketed(tableName(m_kind))),
                              {id});
        // No row: returns before any member is touched, so the editor keeps its previous record
        // and loadRecord returns false.
        if (!q.next())
            return;
        std::vector<QString> values;
        for (size_t i = 0; i < fields().size(); ++i) {
            const Field& f = fields()[i];
            const QVariant v = q.value(static_cast<int>(i));
            QString shown = text::str(v);
            // Date fields show the stored date as MM/dd/yyyy; a value that is no valid date keeps
            // text::str's form, not laid into the mask.
            if (f.mask == kDate) {
                const QDate d = text::toDate(v);
                if (d.isValid())
                    shown = d.toString(kDateFormat);
            } else if (!f.mask.isEmpty()) {
                // Other masked fields are laid into their mask, so a stored "5551234567" shows as
                // "(555) 123-4567".
                shown = applyMask(f.mask, shown);
            }
            values.push_back(shown);
        }
        // The members change together, and only after every column was read.
        m_values = std::move(values);
        m_changed.clear();
        m_id = id;
        m_isNew = false;
        m_chosenId = 0;
        m_chosenName.clear();
        m_caption = QStringLiteral("Edit %1 Record").arg(noun(m_kind));
        found = true;
    });
    return found;
}

const QStringList& PersonEditor::orgTypes()
{
    static const QStringList types = {QStringLiteral("Dealer"), QStringLiteral("Lender"), QStringLiteral("Auction"),
                                      QStringLiteral("Other")};
    return types;
}

int PersonEditor::ageOn(const QDate& born, const QDate& on)
{
    // Invalid dates, or on before born, give 0 rather than a negative age.
    if (!born.isValid() || !on.isValid() || on < born)
        return 0;
    // Born 15 March 2000, on 14 March 2024: 24 by the years, less one because the birthday is a
    // day away, so 23.
    int years = on.year() - born.year();
    // Before the birthday in the year of `on` the last year is not full yet.
    if (on.month() < born.month() || (on.month() == born.month() && on.day() < born.day()))
        --years;
    return years;
}

QString PersonEditor::age() const
{
    Procedure proc(m_ctx.trace(), m_module, QStringLiteral("Sub Get_Age"));
    // The DOB text must parse as MM/dd/yyyy; a half-filled mask such as "03/__/2001" does not and
    // gives "0". Today comes from the context's clock.
    const QDate born = QDate::fromString(value(QStringLiteral("DOB")), kDateFormat);
    if (!born.isValid())
        return QStringLiteral("0");
    return QString::number(ageOn(born, m_ctx.clock().today()));
}

bool PersonEditor::isBlank() const
{
    // Texts of only spaces count as blank, so a new record holding nothing but spaces is not
    // stored.
    return std::all_of(m_values.begin(), m_values.end(), [](const QString& v) { return v.trimmed().isEmpty(); });
}

QVariant PersonEditor::dbValue(const Field& f) const
{
    // f must be an element of fields(): its distance from the vector's start is its index into
    // m_values.
    const QString& v = m_values[static_cast<size_t>(&f - fields().data())];
    if (f.mask == kDate) {
        // The date box holds only real dates; anything else is no date.
        const QDate d = QDate::fromString(v, kDateFormat);
        // An unparsable text such as "02/30/2001", or a year before 1800, is sent as a null QDate.
        return d.isValid() && d.year() >= 1800 ? QVariant(d) : QVariant(QMetaType::fromType<QDate>());
    }
    // A blank box is an empty text, not a missing value.
    return v.isNull() ? QStringLiteral("") : v;
}

void PersonEditor::store(Database& db)
{
    const QString table = bracketed(tableName(m_kind));
    // The insert or update runs in one transaction; the members below change only after commit
    // returns, so a throw leaves the editor new or dirty for the next attempt.
    Database::Transaction tx(db);
    long long id = m_id;
    if (m_isNew) {
        QStringList cols, marks;
        QVariantList params;
        // A new record inserts every field in field order, hidden ones included.
        for (const Field& f : fields()) {
            cols << bracketed(f.name);
            marks << QStringLiteral("?");
            params << dbValue(f);
        }
        db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                params);
        // The database's last inserted ID; m_id takes it only after the commit.
        id = db.lastInsertId();
    } else {
        // Only what was changed, so the fields no box shows keep their stored form.
        QStringList sets;
        QVariantList params;
        // m_changed is an ordered set, so SET lists fields in tab order; save calls store only
        // while isDirty, so for a stored record the set is not empty.
        for (int i : m_changed) {
            const Field& f = fields()[static_cast<size_t>(i)];
            sets << bracketed(f.name) + QStringLiteral(" = ?");
            params << dbValue(f);
        }
        // The record's ID is the last parameter, for the WHERE.
        params << m_id;
        QSqlQuery q = db.exec(
            QStringLiteral("UPDATE %1 SET %2 WHERE [ID] = ?").arg(table, sets.join(QStringLiteral(", "))), params);
        // No affected row means no record with this ID; the Error reaches save like any other, so
        // the user may retry or cancel.
        if (q.numRowsAffected() == 0)
            throw Error(err::Database, QStringLiteral("The record is no longer in the database."), m_module,
                        Error::Category::Database);
    }
    tx.commit();
    m_id = id;
    m_isNew = false;
    m_changed.clear();
}

QString PersonEditor::failureText(const Error& e) const
{
    QString reason;
    if (e.number() == err::DatabaseBusy) {
        reason = QStringLiteral("The database is in use by another copy of the program.");
    } else if (e.number() == err::FileNotFound) {
        reason = QStringLiteral("The sales database could not be found.");
    } else {
        // The database's own words, without the statement and file that follow them.
        reason = e.description();
        // "no such column: Fax (UPDATE ...)" is cut to "no such column: Fax" and ends as "No such
        // column: Fax."; a text starting with " (" is not cut.
        const qsizetype cut = reason.indexOf(QLatin1String(" ("));
        if (cut > 0)
            reason.truncate(cut);
        // The text passes through secret::maskText before it is shown; an empty result gets no
        // capital and no stop.
        reason = secret::maskText(reason.trimmed());
        if (!reason.isEmpty()) {
            reason[0] = reason[0].toUpper();
            if (!reason.endsWith(QLatin1Char('.')))
                reason += QLatin1Char('.');
        }
    }
    // The last line follows m_isNew: cancelling a new record leaves it unstored, cancelling an
    // edit leaves the stored record unchanged.
    return QStringLiteral("The %1 record could not be saved.\n%2\n\n%3")
        .arg(noun(m_kind).toLower(), reason,
             m_isNew ? QStringLiteral("Choose Retry to try again, or Cancel to go on without saving it.")
                     : QStringLiteral("Choose Retry to try again, or Cancel to leave the saved record as it was."));
}

bool PersonEditor::save()
{
    Procedure proc(m_ctx.trace(), m_module, QStringLiteral("Function Save_Record"),
                   [&] { return TraceArgs().add(u"New", m_isNew).add(u"ID", m_id).text(); });
    // Nothing to write counts as success: a blank new record and an unchanged stored one return
    // true without opening the database.
    if (!isDirty())
        return true;
    // Each attempt opens the database anew; only an Error is caught, and any answer other than
    // Retry ends with false.
    for (;;) {
        try {
            Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
            store(db);
            return true;
        } catch (const Error& e) {
            const MsgAnswer a =
                m_ctx.prompter().message(failureText(e), m_caption, MsgIcon::Warning, MsgButtons::RetryCancel);
            if (a != MsgAnswer::Retry)
                return false;
        }
    }
}

bool PersonEditor::done()
{
    Procedure proc(m_ctx.trace(), m_module, QStringLiteral("Sub cmdDone_Click"));
    bool chosen = false;
    proc.run([&] {
        // A cancelled failed save leaves chosenId and chosenName as they were.
        if (!save())
            return;
        // A new record left blank was not stored, so there is nothing to choose.
        m_chosenId = m_id;
        // m_id is 0 only for a blank new record, which gets no name; otherwise the name is the
        // kind's display field, e.g. Last Name for a customer.
        m_chosenName = m_id ? value(displayField(m_kind)) : QString();
        chosen = true;
    });
    return chosen;
}

bool PersonEditor::write()
{
    Procedure proc(m_ctx.trace(), m_module, QStringLiteral("Sub Form_Unload"));
    bool written = false;
    // The same save as done, leaving the chosen ID and name untouched.
    proc.run([&] { written = save(); });
    return written;
}

} // namespace vk::people
