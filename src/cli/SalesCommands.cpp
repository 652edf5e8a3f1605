// velkora-cli sales and sale: the sales list and the Sales Editor without a screen,
// on the same core objects as their windows.
#include "Commands.h"

#include "common/Error.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "sales/SaleEditor.h"
#include "sales/SalesList.h"
#include "trace/SecretMask.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

namespace vk::cli {

namespace {

QJsonValue jsonValue(const QVariant& v)
{
    // An invalid or null value becomes JSON null, never an empty string.
    if (!v.isValid() || v.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    // All four integer types become 64-bit JSON integers.
    case QMetaType::ULongLong: return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // A whole double whose magnitude is below 9e15 is written as an integer, so 42.0 prints as
        // 42 while 42.5 stays 42.5. The bound keeps the conversion inside the range where a double
        // still holds every whole number exactly.
        if (d == std::floor(d) && std::fabs(d) < 9e15)
            return static_cast<qint64>(d);
        return d;
    }
    // Every other type, a bool or a date among them, goes out as its string form.
    default: return v.toString();
    }
}

// textValue is the text-mode counterpart of jsonValue. Null becomes an empty string, doubles go
// through text::number, and everything else uses toString.
QString textValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return text::number(v.toDouble());
    return v.toString();
}

// The database folder of --db, with its sales database.
QString salesFolder(const Args& a)
{
    const QString folder = existingFolder(a.required(QStringLiteral("--db")));
    // The folder must hold the sales database itself. The finance database is optional and is
    // looked for later in storedSale.
    if (!QFileInfo::exists(dbfile::path(folder, DbFile::Sales)))
        throw Error(err::FileNotFound, QStringLiteral("No sales database (VKP.MDB) in '%1'.").arg(folder), QString(),
                    Error::Category::File);
    return folder;
}

long long saleId(const Args& a)
{
    bool ok = false;
    const long long id = a.required(QStringLiteral("--sale")).toLongLong(&ok);
    // Unlike the condition ID of conditions-set, a sale ID must also be positive. "0" and "-3" are
    // refused as usage errors.
    if (!ok || id <= 0)
        throw UsageError{QStringLiteral("--sale takes a sale ID")};
    return id;
}

// noSale is the one not-found error for show, set, the status commands and delete. It is returned
// so that callers can throw it.
Error noSale(long long id)
{
    return Error(err::InvalidArgument, QStringLiteral("There is no sale with ID %1.").arg(id), QString(),
                 Error::Category::Data);
}

// The stored sale, every field by name; the payment details of the finance
// database under "Finance", their card and account numbers masked unless revealed.
OrderedJson storedSale(Session& s, long long id, bool reveal)
{
    Database db(dbfile::path(s.ctx.dbFolder, DbFile::Sales));
    // The query uses a bound parameter. No row means the ID names no sale.
    const auto rows = db.rows(QStringLiteral("SELECT * FROM [Deal] WHERE [ID] = ?"), {id});
    if (rows.empty())
        throw noSale(id);
    OrderedJson o;
    // Every column of the Deal row is added under its own name, in the order the query returns
    // them.
    for (int i = 0; i < rows[0].count(); ++i)
        o.add(rows[0].fieldName(i), jsonValue(rows[0].value(i)));
    // Finance stays JSON null when the finance database is missing or has no row for the sale.
    QJsonValue finance(QJsonValue::Null);
    const QString finPath = dbfile::path(s.ctx.dbFolder, DbFile::Finance);
    if (QFileInfo::exists(finPath)) {
        Database fin(finPath);
        // Only the earliest row for the sale, by rowid, is shown, even when several exist.
        const auto f = fin.rows(QStringLiteral("SELECT * FROM [Finance] WHERE [DealID] = ? ORDER BY rowid LIMIT 1"), {id});
        if (!f.empty()) {
            QJsonObject p;
            for (int i = 0; i < f[0].count(); ++i) {
                const QString name = f[0].fieldName(i);
                QJsonValue v = jsonValue(f[0].value(i));
                // Only string values of fields that isSecretName flags are masked. Numbers pass
                // through, and --reveal turns masking off.
                if (!reveal && secret::isSecretName(name) && v.isString())
                    v = secret::maskValue(name, v.toString());
                p.insert(name, v);
            }
            finance = p;
        }
    }
    o.add(QStringLiteral("Finance"), finance);
    return o;
}

void printSale(QTextStream& out, const OrderedJson& sale, bool json)
{
    if (json) {
        out << sale.text() << Qt::endl;
        return;
    }
    for (const auto& [key, valueJson] : sale.items()) {
        // Each stored value is JSON text. It is wrapped in brackets because a bare scalar such as
        // 42 is not a JSON document fromJson accepts. For example, "42" becomes [42] and its first
        // element 42.
        const QJsonValue value = QJsonDocument::fromJson((QLatin1Char('[') + valueJson + QLatin1Char(']')).toUtf8()).array().at(0);
        if (key != QLatin1String("Finance")) {
            out << key << ": " << textValue(value.toVariant()) << Qt::endl;
            continue;
        }
        // A null Finance turns into an empty object, so text mode then prints no Finance lines at
        // all.
        const QJsonObject fin = value.toObject();
        for (auto it = fin.begin(); it != fin.end(); ++it)
            out << "Finance " << it.key() << ": " << textValue(it.value().toVariant()) << Qt::endl;
    }
}

// A failure of a command: its reason on standard error (as an error box, which the
// command line prints there) and, with --format json, the object the command prints
// with the reason added as "error". Exit status 1.
int failed(Session& s, QTextStream& out, bool json, const QString& reason, OrderedJson o = {})
{
    // The reason goes through the prompter even with --format json, so standard error carries it
    // in both modes.
    s.prompter.message(reason, QStringLiteral("Error"), MsgIcon::Critical, MsgButtons::Ok);
    if (json) {
        o.add(QStringLiteral("error"), reason);
        out << o.text() << Qt::endl;
    }
    return 1;
}

int statusIndex(const QString& name)
{
    const QStringList names = {QStringLiteral("all"), QStringLiteral("pending"), QStringLiteral("finalized"),
                               QStringLiteral("reported"), QStringLiteral("cancelled")};
    // The match ignores case, so "Finalized" gives 2. "all" is 0 and "cancelled" is 4, and that
    // index is what chooseStatus receives.
    const int i = static_cast<int>(names.indexOf(name.toLower()));
    if (i < 0)
        throw UsageError{QStringLiteral("--status takes all, pending, finalized, reported or cancelled")};
    return i;
}

// The list on the sale of that ID, whatever the remembered filter.
void selectSale(sales::SalesList& list, long long id)
{
    // The list is loaded first. A load failure with no message of its own gets a generic database
    // message.
    if (!list.load())
        throw Error(err::Database, list.error().isEmpty() ? QStringLiteral("The sales database could not be opened.")
                                                          : list.error());
    // Switching to the All filter lets selectId find a sale whatever status filter the list
    // remembered.
    list.chooseStatus(static_cast<int>(sales::StatusFilter::All));
    if (!list.error().isEmpty())
        throw Error(err::Database, list.error());
    if (!list.selectId(id))
        throw noSale(id);
}

int cmdSaleNew(const Args& a, Session& s, QTextStream& out)
{
    const bool json = a.json();
    s.ctx.dbFolder = salesFolder(a);
    sales::SalesList list(s.ctx);
    if (!list.load())
        throw Error(err::Database, list.error().isEmpty() ? QStringLiteral("The sales database could not be opened.")
                                                          : list.error());
    // An empty optional means the new row was not stored. The command throws rather than printing
    // an ID.
    const std::optional<long long> id = list.addNewSale();
    if (!id)
        throw Error(err::Database, QStringLiteral("The new sale could not be stored."));
    if (json)
        printJson(out, {{QStringLiteral("ID"), *id}});
    else
        out << "Sale " << *id << " added." << Qt::endl;
    return 0;
}

int cmdSaleStatus(const Args& a, Session& s, QTextStream& out, bool finalize)
{
    const bool json = a.json();
    s.ctx.dbFolder = salesFolder(a);
    const long long id = saleId(a);
    sales::SalesList list(s.ctx);
    selectSale(list, id);
    const int row = list.currentRow();
    // A positive number in column 4 of the selected row stops both finalize and pending before
    // anything changes.
    if (text::val(textValue(list.value(row, 4))) > 0)
        throw Error(err::InvalidArgument,
                    QStringLiteral("Sale %1 has been transmitted to the Host; it can no longer be marked or un-marked.")
                        .arg(id),
                    QString(), Error::Category::Data);
    // The sale counts as finalized only when column 2 reads exactly 1. Any other value is treated
    // as pending.
    const bool isFinal = text::val(textValue(list.value(row, 2))) == 1;
    // result builds the ID and Status object that the JSON output uses on every exit from this
    // command.
    auto result = [&](const QVariant& status) {
        OrderedJson o;
        o.add(QStringLiteral("ID"), id);
        o.add(QStringLiteral("Status"), jsonValue(status));
        return o;
    };
    // The list's button only turns a pending sale into a finalized one and back: a
    // sale already in the state asked for is not changed, and the command says so.
    if (finalize == isFinal)
        return failed(s, out, json,
                      QStringLiteral("Sale %1 is already %2; nothing changed.")
                          .arg(id)
                          .arg(isFinal ? QStringLiteral("finalized") : QStringLiteral("pending")),
                      result(list.value(row, 2)));
    // The same call serves finalize and pending. The check above ensures it can only move the sale
    // into the state asked for.
    const bool ok = list.markFinalized();
    // The list reads the changed row again.
    const QVariant status = list.value(row, 2);
    if (!ok) {
        // Its reason is already on standard error (the notice or the error box).
        if (json) {
            OrderedJson o = result(status);
            // When finalizing a sale whose column 3 is 0, JSON gives the certificate message.
            // Every other failure gets the generic message.
            o.add(QStringLiteral("error"),
                  finalize && text::val(textValue(list.value(row, 3))) == 0
                      ? QStringLiteral("A Warranty Cannot Be Finalized Without A Certificate#!")
                      : QStringLiteral("The status of sale %1 was not changed.").arg(id));
            out << o.text() << Qt::endl;
        }
        return 1;
    }
    if (json)
        out << result(status).text() << Qt::endl;
    else
        out << "Sale " << id << (text::val(textValue(status)) == 1 ? " is finalized." : " is pending.") << Qt::endl;
    return 0;
}

int cmdSaleDelete(const Args& a, Session& s, QTextStream& out)
{
    const bool json = a.json();
    s.ctx.dbFolder = salesFolder(a);
    const long long id = saleId(a);
    sales::SalesList list(s.ctx);
    selectSale(list, id);
    // deleteCurrent works on the row selectSale chose. When nothing was deleted, text mode prints
    // nothing and the exit status is 1.
    const bool deleted = list.deleteCurrent();
    if (json)
        printJson(out, {{QStringLiteral("ID"), id}, {QStringLiteral("deleted"), deleted}});
    else if (deleted)
        out << "Sale " << id << " deleted." << Qt::endl;
    return deleted ? 0 : 1;
}

sales::PeopleIndex peopleIndexOf(const QString& field, bool* found)
{
    const QStringList fields = {QStringLiteral("Buyer ID"), QStringLiteral("Rep ID"), QStringLiteral("Lien ID"),
                                QStringLiteral("Dealer ID")};
    // The field name is matched without regard to case, and its position becomes the enum value.
    // For example, "rep id" gives index 1.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(field, Qt::CaseInsensitive) == 0) {
            *found = true;
            return static_cast<sales::PeopleIndex>(i);
        }
    *found = false;
    // Buyer is returned only as a placeholder when nothing matched. Callers must check *found
    // before using the index.
    return sales::PeopleIndex::Buyer;
}

int cmdSaleSet(const Args& a, Session& s, QTextStream& out)
{
    const bool json = a.json();
    s.ctx.dbFolder = salesFolder(a);
    const long long id = saleId(a);
    if (a.positional.isEmpty())
        throw UsageError{QStringLiteral("sale set takes FIELD=VALUE assignments")};
    struct Assignment {
        QString field;
        QString value;
    };
    std::vector<Assignment> assignments;
    for (const QString& p : a.positional) {
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        // A position of -1 (no '=') or 0 (an empty field name) is refused. Splitting at the first
        // '=' lets a value contain further '=' signs or be empty.
        if (eq <= 0)
            throw UsageError{QStringLiteral("not a FIELD=VALUE assignment: ") + p};
        // The field name is trimmed but the value is kept as typed, so leading or trailing spaces
        // reach the editor.
        assignments.push_back({p.left(eq).trimmed(), p.mid(eq + 1)});
    }

    sales::SaleEditor editor(s.ctx);
    // The command line has no VIN decoder; a sale's vehicle stays as stored.
    editor.setDecodeOnLoad(false);
    // The editor is loaded before setDBs reads the sale into it.
    editor.load();
    // A failed setDBs with a load error is a database error. Without one, the sale simply does not
    // exist.
    if (!editor.setDBs(id)) {
        if (!editor.loadError().isEmpty())
            throw Error(err::Database, QStringLiteral("Sale %1 could not be read: %2").arg(id).arg(editor.loadError()),
                        QString(), Error::Category::Database);
        throw noSale(id);
    }
    // What could not be read would be stored as if it had been (the add-on marks, the
    // buyer's name): nothing is changed then.
    if (!editor.loadProblems().isEmpty())
        throw Error(err::Database,
                    QStringLiteral("Sale %1 not saved: %2.").arg(id).arg(editor.loadProblems().join(QStringLiteral("; "))),
                    QString(), Error::Category::Database);
    // activate is called only once the sale has been read without problems.
    editor.activate();
    auto fail = [](const QString& why) {
        return Error(err::InvalidArgument, why, QString(), Error::Category::Data);
    };
    // A reported sale is refused before any assignment is tried. The notice goes to the prompter,
    // and JSON gets the same reason.
    if (editor.isReported()) {
        s.ctx.prompter().message(sales::SaleEditor::reportedReason(), QStringLiteral("Notice"), MsgIcon::Information,
                                 MsgButtons::Ok);
        if (json) {
            OrderedJson o;
            o.add(QStringLiteral("ID"), id);
            o.add(QStringLiteral("error"), sales::SaleEditor::reportedReason());
            out << o.text() << Qt::endl;
        }
        return 1;
    }
    // Every assignment goes into the editor first; the sale is stored only when all
    // of them were taken.
    bool peopleChanged = false;
    bool buyerNameGiven = false;
    const QString categoryBefore = editor.text(QStringLiteral("Warranty Catagory"));
    // Opt20 assignments run in a first pass so the Lock Rep state is settled before any Rep ID
    // assignment checks repFrameEnabled.
    for (const Assignment& as : assignments) {
        if (as.field.compare(QLatin1String("Opt20"), Qt::CaseInsensitive) == 0) {
            // Either a nonzero number or a value toBool accepts turns the lock on. For example,
            // "1" turns it on and "0" turns it off.
            const bool on = text::val(as.value) != 0 || text::toBool(as.value);
            editor.setLockRep(on);
            // setLockRep may refuse to turn the lock off. The read-back catches that, and the
            // assignment fails instead of being silently dropped.
            if (editor.lockRep() != on)
                throw fail(QStringLiteral("Lock Rep stays on: turning it off takes the manager password in the Sales "
                                          "Editor."));
        }
    }
    for (const Assignment& as : assignments) {
        if (as.field.compare(QLatin1String("Opt20"), Qt::CaseInsensitive) == 0)
            continue;
        // Any name that is not bound to the editor stops the whole command before anything is
        // saved.
        if (!sales::SaleEditor::isBoundField(as.field))
            throw fail(QStringLiteral("'%1' is not a field of the Sales Editor.").arg(as.field));
        bool person = false;
        const sales::PeopleIndex index = peopleIndexOf(as.field, &person);
        if (person) {
            bool ok = false;
            // A blank value becomes person record 0. A non-blank value must parse as a whole
            // number or the assignment fails.
            const long long personId = as.value.trimmed().isEmpty() ? 0 : as.value.trimmed().toLongLong(&ok);
            if (!as.value.trimmed().isEmpty() && !ok)
                throw fail(QStringLiteral("%1 takes a record number, not '%2'.").arg(as.field, as.value));
            if (index == sales::PeopleIndex::Representative && !editor.repFrameEnabled())
                throw fail(QStringLiteral("The representative is locked (Lock Rep)."));
            // A frame the organization type hides: its person stays as stored.
            const QString locked = editor.lockedReason(as.field);
            // A locked frame refuses only a change. Assigning the person it already holds passes.
            if (!locked.isEmpty() && static_cast<long long>(text::val(editor.text(as.field))) != personId)
                throw fail(locked);
            // choosePerson rejects a record number it cannot find, including 0 when it has no such
            // record.
            if (!editor.choosePerson(index, personId))
                throw fail(QStringLiteral("There is no record %1 for %2.").arg(personId).arg(as.field));
            peopleChanged = true;
            continue;
        }
        if (as.field.compare(QLatin1String("Buyer Last Name"), Qt::CaseInsensitive) == 0)
            buyerNameGiven = true;
        QString why;
        // The class entered by hand, as the class label's manual entry takes it: its
        // number, marked "(M)" unless it is 0; a blank answer only drops the mark.
        if (as.field.compare(QLatin1String("Car_Class"), Qt::CaseInsensitive) == 0) {
            if (as.value.trimmed().isEmpty()) {
                editor.setText(QStringLiteral("ClassOverride"), QStringLiteral("0"), &why);
                continue;
            }
            // The class goes through text::val and back through text::number. For example, "3"
            // stores class 3 with ClassOverride -1, while "0" stores 0 with ClassOverride 0.
            const double cls = text::val(as.value);
            if (!editor.setText(QStringLiteral("Car_Class"), text::number(cls), &why) ||
                !editor.setText(QStringLiteral("ClassOverride"), cls == 0 ? QStringLiteral("0") : QStringLiteral("-1"),
                                &why))
                throw fail(why);
            continue;
        }
        // The value from before the assignment is kept so that a locked box can be detected from
        // the read-back below.
        const QString before = editor.text(as.field);
        if (as.field.compare(QLatin1String("Car_Model"), Qt::CaseInsensitive) == 0)
            editor.setModelText(as.value);
        if (!editor.setText(as.field, as.value, &why))
            throw fail(why);
        // A box a flag locks or hides, a frame the organization type hides: the value
        // stays as it is (a blank certificate is "N/A", as closing the editor stores it).
        const QString locked = editor.lockedReason(as.field);
        if (!locked.isEmpty()) {
            auto shown = [&](QString t) {
                if (as.field.compare(QLatin1String("Warranty Certificate"), Qt::CaseInsensitive) == 0 &&
                    t.trimmed().isEmpty())
                    t = QStringLiteral("N/A");
                return t;
            };
            // Both sides are compared in their shown form, so a blank certificate read back as
            // "N/A" is not taken for a change.
            if (shown(editor.text(as.field)) != shown(before))
                throw fail(locked);
        }
        // The group combo offers the warranty groups of the program database only.
        if (as.field.compare(QLatin1String("GroupID"), Qt::CaseInsensitive) == 0 && editor.text(as.field) != before) {
            // The check runs only when GroupID actually changed. The number read back must match
            // the ID of one of the editor's group rows.
            const long long group = static_cast<long long>(text::val(editor.text(as.field)));
            const auto groups = editor.groupRows();
            if (std::none_of(groups.begin(), groups.end(), [&](const sales::GroupRow& g) { return g.id == group; }))
                throw fail(QStringLiteral("GroupID takes a warranty group of the program's list, not '%1'.").arg(as.value));
        }
        // As when the odometer box is left: whole miles.
        if (as.field.compare(QLatin1String("Car_Miles"), Qt::CaseInsensitive) == 0)
            editor.odometerLeft();
    }
    // The category box is a list: it shows the categories of the sale's group only.
    const QString category = editor.text(QStringLiteral("Warranty Catagory"));
    // The category is checked once, after every assignment, because a GroupID change in the same
    // command decides which categories are valid. The match ignores case.
    if (category != categoryBefore) {
        if (!editor.getCategories())
            throw fail(QStringLiteral("The warranty categories could not be read, so Warranty Catagory was not changed."));
        if (!editor.categoryList().contains(category, Qt::CaseInsensitive))
            throw fail(QStringLiteral("Warranty Catagory takes a category of the sale's warranty group (%1), not '%2'.")
                           .arg(editor.categoryList().join(QStringLiteral(", ")), category));
    }
    // As when a people combo is left: the buyer's name and the sale date go with it.
    if (peopleChanged && !buyerNameGiven)
        editor.updateBuyer();
    // The editor stores on close, and the command reads what happened from lastSaveResult.
    editor.close();
    using Save = sales::SaleEditor::SaveResult;
    const Save result = editor.lastSaveResult();
    // Saved and Unchanged both count as success. JSON then prints the sale as read back from the
    // database, with finance secrets masked.
    if (result == Save::Saved || result == Save::Unchanged) {
        if (json)
            printSale(out, storedSale(s, id, false), true);
        else
            out << "Sale " << id << " saved." << Qt::endl;
        return 0;
    }
    // Not stored: the write failed, another copy deleted the sale, or another copy
    // changed it and its version was kept (the cautious answer to the conflict box,
    // or nothing to put over it).
    const QString reason = result == Save::Reloaded ? sales::SaleEditor::changedByAnotherCopy()
                                                    : editor.notSavedReason();
    OrderedJson sale;
    // A deleted sale cannot be read back. A sale that fails to read falls back to an object with
    // only the ID, so JSON always carries the error.
    if (json && result != Save::Deleted) {
        try {
            sale = storedSale(s, id, false);
        } catch (const Error&) {
            sale = OrderedJson();
            sale.add(QStringLiteral("ID"), id);
        }
    } else {
        sale.add(QStringLiteral("ID"), id);
    }
    s.prompter.message(QStringLiteral("Sale %1 not saved: %2").arg(id).arg(reason), QStringLiteral("Error"),
                       MsgIcon::Critical, MsgButtons::Ok);
    if (json) {
        sale.add(QStringLiteral("error"), QStringLiteral("not saved: ") + reason);
        out << sale.text() << Qt::endl;
    }
    return 1;
}

} // namespace

int cmdSales(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args,
                               {QStringLiteral("--db"), QStringLiteral("--status"), QStringLiteral("--rep"),
                                QStringLiteral("--customer"), QStringLiteral("--transid"), QStringLiteral("--format")});
    const bool json = a.json();
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("sales takes no further arguments")};
    s.ctx.dbFolder = salesFolder(a);
    // -1 means no --status was given, and chooseStatus is then not called at all.
    const int status = a.has(QStringLiteral("--status")) ? statusIndex(a.value(QStringLiteral("--status"))) : -1;
    sales::SalesList list(s.ctx);
    // A list that cannot be read (or read whole) is an error, never an empty list.
    auto unreadable = [&] {
        return failed(s, out, json, list.error().isEmpty() ? QStringLiteral("The sales list could not be read.") : list.error());
    };
    if (!list.load())
        return unreadable();
    if (status >= 0)
        list.chooseStatus(status);
    if (a.has(QStringLiteral("--customer")))
        list.setCustomerName(a.value(QStringLiteral("--customer")));
    if (a.has(QStringLiteral("--rep")))
        list.setRepId(a.value(QStringLiteral("--rep")));
    if (a.has(QStringLiteral("--transid")))
        list.setTransId(a.value(QStringLiteral("--transid")));
    // The filter setters report trouble through error(), which is checked once after all of them.
    if (!list.error().isEmpty())
        return unreadable();

    const auto& columns = sales::saleColumns();
    if (json) {
        QStringList rows;
        // JSON lists every column of every row, visible or not, under the column's field name.
        for (int r = 0; r < list.rowCount(); ++r) {
            OrderedJson o;
            for (int c = 0; c < sales::SaleColumnCount; ++c)
                o.add(QLatin1String(columns[static_cast<size_t>(c)].field), jsonValue(list.value(r, c)));
            rows << o.text();
        }
        // Reading the values can still fail part way. The error is checked again before anything
        // is printed.
        if (!list.error().isEmpty())
            return unreadable();
        OrderedJson o;
        // addRaw inserts the array text as it is, so each row keeps its key order.
        o.addRaw(QStringLiteral("sales"), QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']'));
        o.add(QStringLiteral("count"), list.rowCount());
        out << o.text() << Qt::endl;
        return 0;
    }
    QStringList header;
    // Text mode shows only visible columns, with the same test for the header and for each cell so
    // they stay aligned.
    for (int c = 0; c < sales::SaleColumnCount; ++c)
        if (list.columnVisible(c))
            header << QLatin1String(columns[static_cast<size_t>(c)].caption);
    // The rows are read before anything is printed, so a list that stops part way
    // prints no part of itself.
    QStringList lines;
    lines << header.join(QLatin1Char('\t'));
    for (int r = 0; r < list.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < sales::SaleColumnCount; ++c) {
            if (!list.columnVisible(c))
                continue;
            const QVariant v = list.value(r, c);
            // Columns 1 and 6 go through getStringDate. Every other cell uses textValue.
            cells << (c == 1 || c == 6 ? text::getStringDate(v) : textValue(v));
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    if (!list.error().isEmpty())
        return unreadable();
    for (const QString& line : lines)
        out << line << Qt::endl;
    // The count line comes from the list itself, after the rows.
    out << list.countText() << Qt::endl;
    return 0;
}

int cmdSale(const QStringList& args, Session& s, QTextStream& out)
{
    if (args.isEmpty())
        throw UsageError{QStringLiteral("sale takes new, show, set, finalize, pending or delete")};
    const QString sub = args.first();
    const QStringList rest = args.mid(1);
    // common lists the options shared by show, set, finalize, pending and delete. new takes no
    // --sale.
    const QStringList common = {QStringLiteral("--db"), QStringLiteral("--sale"), QStringLiteral("--format")};
    if (sub == QLatin1String("new")) {
        const Args a = Args::parse(rest, {QStringLiteral("--db"), QStringLiteral("--format")});
        if (!a.positional.isEmpty())
            throw UsageError{QStringLiteral("sale new takes no further arguments")};
        return cmdSaleNew(a, s, out);
    }
    if (sub == QLatin1String("show")) {
        // Only show accepts --reveal, which stops the masking of finance card and account numbers.
        const Args a = Args::parse(rest, common, {QStringLiteral("--reveal")});
        const bool json = a.json();
        if (!a.positional.isEmpty())
            throw UsageError{QStringLiteral("sale show takes no further arguments")};
        s.ctx.dbFolder = salesFolder(a);
        printSale(out, storedSale(s, saleId(a), a.has(QStringLiteral("--reveal"))), json);
        return 0;
    }
    if (sub == QLatin1String("set"))
        return cmdSaleSet(Args::parse(rest, common), s, out);
    if (sub == QLatin1String("finalize") || sub == QLatin1String("pending") || sub == QLatin1String("delete")) {
        const Args a = Args::parse(rest, common);
        if (!a.positional.isEmpty())
            throw UsageError{QStringLiteral("sale %1 takes no further arguments").arg(sub)};
        if (sub == QLatin1String("delete"))
            return cmdSaleDelete(a, s, out);
        return cmdSaleStatus(a, s, out, sub == QLatin1String("finalize"));
    }
    // Sub-commands are matched exactly and with case, so "Show" is refused as unknown.
    throw UsageError{QStringLiteral("unknown sale command ") + sub};
}

} // namespace vk::cli
