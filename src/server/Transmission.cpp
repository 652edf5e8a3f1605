/*
 * Drives the transmission window: it lists finalized sales not yet reported (or reported ones, for
 * cancellation), lets the user tick and edit them, and runs a send that posts them to the server
 * and stamps them in the sales database. A send goes through send, which first replays journaled
 * confirmations and may top up the certificate pool; then sendPhase builds every request before
 * posting any, and confirmPhase confirms each record, journaling it before stamping it. m_rows is
 * the shared list: buildList fills it, editing and selection patch it, and both phases read it.
 * checkQue and isCancelled are standalone helpers over the same sales database.
 */
#include "Transmission.h"

#include "CertificatePool.h"
#include "ConfirmationJournal.h"
#include "SoapClient.h"
#include "UpdateCheck.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Currency.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "sales/ListSort.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlRecord>
#include <algorithm>

namespace vk::server {

namespace {

// Module name given to every trace Procedure of this class; checkQue traces under its own module
// name.
const QString kModule = QStringLiteral("frmTrans");
// Order clause appended to the list query until sortBy replaces it with the clause from
// listsort::recordSort.
const QString kDefaultOrder = QStringLiteral(" order by [Warranty Start] asc");

// Column table, in the order of the transcol indices: columnList selects the fields in this order
// and readRows reads each value back by position, so moving a row here moves its data too. The
// flag is what setValue checks before accepting an edit; five columns carry it.
const std::array<TransColumn, TransColumnCount> kColumns = {{
    {"Selected", "Selected", true},
    {"ID#", "ID", false},
    {"Start", "Warranty Start", false},
    {"Certificate #", "Warranty Certificate", false},
    {"Customer", "Buyer Last Name", false},
    {"Reason for Cancellation (Required)", "Cancellation Reason", true},
    {"Miles", "Car_Miles", true},
    {"Cancellation Date", "Cancellation Date", true},
    {"Trans-Date", "TransDate", false},
    {"Trans-ID#", "TransID", false},
    {"Year", "Car_Year", false},
    {"Lien-ID#", "Lien ID", true},
    {"Make", "Car_Make", false},
    {"Model", "Car_Model", false},
    {"V.I.N. #", "Car_VIN", false},
}};

// Database field of a column; std::array::at throws on an index outside the table, so callers
// check the range first.
QString field(int column)
{
    return QLatin1String(kColumns.at(static_cast<size_t>(column)).field);
}

// Each method opens its own Database on this path and closes it on return; no connection is kept
// between calls.
QString salesPath(const AppContext& ctx)
{
    return dbfile::path(ctx.dbFolder, DbFile::Sales);
}

// A stored number as the requests write it: no blanks, shortest form; empty for none.
QString numberText(const QVariant& v)
{
    // Null or invalid values give empty text; a string is trimmed, a blank one stays empty and any
    // other is re-read with text::val before formatting; every other type is taken as a double.
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().isEmpty() ? QString() : text::number(text::val(v.toString()));
    return text::number(v.toDouble());
}

QString dateText(const QVariant& v)
{
    const QDate d = text::toDate(v);
    // Invalid or unreadable dates give empty text; valid ones are zero-padded month and day and a
    // four-digit year, separated by slashes.
    return d.isValid() ? d.toString(QStringLiteral("MM/dd/yyyy")) : QString();
}

// Add-on amounts: a blank in front of a number that is not negative.
QString amountText(Currency c)
{
    // Zero counts as not negative and gets the blank too, so only a negative amount starts
    // straight with the currency text.
    return c.units() >= 0 ? QLatin1Char(' ') + c.toString() : c.toString();
}

bool isTransId(const QString& s)
{
    // Only whole-number text above zero passes: "0", "", "-3" and "1.5" are all rejected, so
    // confirmPhase never records a confirmation under a missing or zero transaction number.
    bool ok = false;
    const long long n = s.toLongLong(&ok);
    return ok && n > 0;
}

} // namespace

const std::array<TransColumn, TransColumnCount>& transColumns()
{
    return kColumns;
}

// Indexed by TransType cast to int, so the order must follow the enum; the chosen caption is also
// what setType stores in LastLook.
const QStringList& Transmission::typeCaptions()
{
    static const QStringList c = {QStringLiteral("Report Sales"), QStringLiteral("Report Cancellations")};
    return c;
}

const QStringList& Transmission::lienCaptions()
{
    static const QStringList c = {QStringLiteral("With Lien"), QStringLiteral("Without Lien"), QStringLiteral("ALL Records")};
    return c;
}

// What one run carries from record to record.
struct Transmission::Run {
    SoapClient client;
    QString transId;                   // the run's transaction ID
    QHash<QString, QString> reply;     // the last reply's values
    // Records the server took without a transport failure, each once (see markSent), in the order
    // first sent.
    std::vector<long long> sent;
    // Records whose stamp committed in confirmPhase; send reports them and confirmPhase drops
    // their journal entries.
    std::vector<long long> confirmed;
    std::vector<long long> unstamped;  // confirmed at the server, not marked here
    QSet<long long> held;              // in the journal already: never sent again
    QString stampError;                // why a stamp failed
    bool unrecorded = false;           // a confirmation is neither stamped nor journaled
    QString error;                     // why the run stopped
    bool cancelled = false;            // the user stopped it between two records
    // Ticked deals counted over the whole table at the start of a phase; it is both the progress
    // maximum and the RecordCount each sale request carries.
    int selectedCount = 0;
    // Records stamped during confirmPhase; this is the number the completion message reports.
    int sentCount = 0;

    explicit Run(AppContext& ctx) : client(ctx) {}
    // A server error answered with Retry restarts the send pass and posts the same records again;
    // the search keeps each ID in the list once.
    void markSent(long long id)
    {
        if (std::find(sent.begin(), sent.end(), id) == sent.end())
            sent.push_back(id);
    }
};

Transmission::Transmission(AppContext& ctx) : m_ctx(ctx), m_order(kDefaultOrder) {}

Transmission::~Transmission() = default;

// Called when the window opens; ending in setType rebuilds the list, and clears all ticks when the
// saved LastLook names the other list.
void Transmission::load()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Load"));
    m_internet = m_ctx.settings().readInt(settings::Settings, QStringLiteral("Internet Connection"));
    m_lien = LienFilter::All;
    m_hideSplitter = m_ctx.settings().readBool(settings::Settings, QStringLiteral("Trans Split"));
    setType(TransType::Sales);
}

QString Transmission::header() const
{
    // Process mode takes precedence over the type, so both types show the same header there.
    if (processMode())
        return QStringLiteral(" Process Warranty Sales");
    return m_type == TransType::Sales ? QStringLiteral(" Report Warranty Sales To Host")
                                      : QStringLiteral(" Report Warranty Cancellations To Host");
}

QString Transmission::listLabel() const
{
    if (processMode())
        return QStringLiteral("Below is a list of finalized warranty sales that have not yet been processed");
    return m_type == TransType::Sales
               ? QStringLiteral("Below is a list of finalized warranty sales that have not yet been reported to the host")
               : QStringLiteral("Below is a list of finalized warranty sales that have already been reported to the host");
}

QString Transmission::sendCaption() const
{
    return processMode() ? QStringLiteral("&Process") : QStringLiteral("&SEND");
}

void Transmission::setType(TransType type)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Combo1_Click"));
    // Ticks are cleared in the database only when the view differs from the one saved last, so
    // reopening the same view keeps the user's selection, while switching views never carries
    // ticks across.
    proc.run([&] {
        m_type = type;
        const QString caption = typeCaptions().at(static_cast<int>(type));
        if (caption != m_ctx.settings().read(settings::Settings, QStringLiteral("LastLook"))) {
            deselectAll();
            m_ctx.settings().save(settings::Settings, QStringLiteral("LastLook"), caption);
        }
    });
    // The list is rebuilt after the traced block, with the new type already set.
    buildList();
}

void Transmission::setLienFilter(LienFilter f)
{
    m_lien = f;
    buildList();
}

void Transmission::close()
{
    // Stored as "1" or "0"; load reads it back with readBool.
    m_ctx.settings().save(settings::Settings, QStringLiteral("Trans Split"),
                          m_hideSplitter ? QStringLiteral("1") : QStringLiteral("0"));
}

// Reason, Miles and Cancellation Date show only for cancellations and Trans-Date only for sales;
// any other column in range is always shown, and an index outside the table never is.
bool Transmission::columnVisible(int column) const
{
    const bool cancellations = m_type == TransType::Cancellations;
    switch (column) {
    case transcol::Reason:
    case transcol::Miles:
    case transcol::CancellationDate:
        return cancellations;
    case transcol::TransDate:
        return !cancellations;
    default:
        return column >= 0 && column < TransColumnCount;
    }
}

namespace {

// Both lists need Status 1 and exclude cancelled deals; a sale with TransID 0 is not yet reported,
// while one with TransID above 0 is a candidate for cancellation. With and without lien test Lien
// ID above 0 or equal to 0; All adds no test.
QString listWhere(TransType type, LienFilter lien)
{
    QString w = type == TransType::Sales ? QStringLiteral(" Where [TransID] = 0 and [Status] = 1")
                                         : QStringLiteral(" Where [TransID] > 0 and [Status] = 1");
    if (lien == LienFilter::WithLien)
        w += QStringLiteral(" and [Lien ID] > 0");
    else if (lien == LienFilter::WithoutLien)
        w += QStringLiteral(" and [Lien ID] = 0");
    return w + QStringLiteral(" and [Cancelled] = 0");
}

// Yields "[Selected], [ID], [Warranty Start], ..." in table order, which readRows relies on.
QString columnList()
{
    QStringList f;
    for (const TransColumn& c : kColumns)
        f << QLatin1Char('[') + QLatin1String(c.field) + QLatin1Char(']');
    return f.join(QStringLiteral(", "));
}

std::vector<TransRow> readRows(Database& db, const QString& sql)
{
    std::vector<TransRow> rows;
    QSqlQuery q = db.exec(sql);
    while (q.next()) {
        TransRow r;
        r.id = q.value(transcol::Id).toLongLong();
        for (int c = 0; c < TransColumnCount; ++c)
            r.values[static_cast<size_t>(c)] = q.value(c);
        // Selected is stored as -1 or 0 (selectAll writes -1, setValue a bool); it is normalised
        // so the cached row holds true or false.
        r.values[transcol::Selected] = text::val(text::str(q.value(transcol::Selected))) != 0;
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace

// Replaces m_rows wholesale, so row indices such as m_focusRow or a search result hold only until
// the next rebuild; the certificate count is refreshed every time.
void Transmission::buildList()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub BuildList"));
    proc.run([&] {
        Database db(salesPath(m_ctx));
        m_rows = readRows(db, QStringLiteral("Select ") + columnList() + QStringLiteral(" from [Deal]") +
                                  listWhere(m_type, m_lien) + m_order);
    });
    getCount();
}

// Linear search by deal ID; -1 when the deal is not in the current list, which callers treat as
// nothing to patch or focus.
int Transmission::rowOf(long long id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return static_cast<int>(i);
    return -1;
}

void Transmission::getCount()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Get_Count"));
    // Cleared before the read so a failing pool leaves the count blank instead of stale.
    m_count.clear();
    proc.run([&] {
        CertificatePool pool(m_ctx);
        // The count is shown only when the pool's last certificate number reads as something other
        // than 0.
        if (text::val(pool.lastCertificatNO()) != 0)
            m_count = QString::number(pool.remainingCount()) + QStringLiteral(" Remaining Certificates");
    });
}

bool Transmission::setValue(long long id, int column, const QVariant& value)
{
    // Rejects indices outside the table and every column without the editable flag before anything
    // is converted.
    if (column < 0 || column >= TransColumnCount || !kColumns[static_cast<size_t>(column)].editable)
        return false;
    QVariant stored;
    // The trimmed text is what gets parsed; Reason below keeps the untrimmed value.
    const QString typed = value.toString().trimmed();
    switch (column) {
    case transcol::Selected:
        stored = value.toBool();
        break;
    case transcol::Reason:
        stored = value.toString();
        break;
    case transcol::Miles:
    case transcol::LienId: {
        bool ok = false;
        const double n = typed.toDouble(&ok);
        // Miles and Lien ID must parse as a number of 0 or more: "-1" or "abc" returns false with
        // nothing written. Lien ID is truncated to an integer, so "12.7" stores 12, while Miles
        // keeps the fraction.
        if (!ok || n < 0)
            return false;
        stored = column == transcol::LienId ? QVariant(static_cast<long long>(n)) : QVariant(n);
        break;
    }
    case transcol::CancellationDate:
        if (typed.isEmpty()) {
            // A blank date becomes a null QVariant of string type, so the column is set to SQL
            // NULL.
            stored = QVariant(QMetaType(QMetaType::QString));
        } else {
            // A QDate value is taken as it is; any other value is parsed from its trimmed text,
            // and an unreadable one returns false.
            const QDate d = value.typeId() == QMetaType::QDate ? value.toDate() : text::toDate(typed);
            if (!d.isValid())
                return false;
            stored = d;
        }
        break;
    default:
        return false;
    }
    // Set only after the commit, so a failed UPDATE leaves the cached row untouched and returns
    // false.
    bool written = false;
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub dbgQuotes_AfterColUpdate"),
                   [&] { return TraceArgs().add(u"ID", id).add(u"ColIndex", column).text(); });
    proc.run([&] {
        Database db(salesPath(m_ctx));
        Database::Transaction tx(db);
        db.exec(QStringLiteral("UPDATE [Deal] SET [%1] = ? WHERE [ID] = ?").arg(field(column)), {stored, id});
        tx.commit();
        written = true;
    });
    // The cached row is patched instead of rebuilding the list, so the grid keeps its order; a
    // date goes in through text::dbDate, other columns as stored.
    if (written) {
        const int row = rowOf(id);
        if (row >= 0) {
            QVariant shown = stored;
            if (column == transcol::CancellationDate && !stored.isNull())
                shown = text::dbDate(stored.toDate());
            m_rows[static_cast<size_t>(row)].values[static_cast<size_t>(column)] = shown;
        }
    }
    return written;
}

QStringList Transmission::reasons()
{
    QStringList out;
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Get_Reasons"));
    proc.run([&] {
        Database db(salesPath(m_ctx));
        // Each distinct stored reason once, in ascending order.
        QSqlQuery q = db.exec(QStringLiteral("Select DISTINCT [Cancellation Reason] From [Deal] Group By "
                                             "[Cancellation Reason] Order By [Cancellation Reason] Asc"));
        while (q.next())
            out << text::str(q.value(0));
    });
    return out;
}

void Transmission::sortBy(int column)
{
    // Out-of-range columns are ignored; otherwise the order clause is replaced and the list
    // rebuilt.
    if (column < 0 || column >= TransColumnCount)
        return;
    m_order = listsort::recordSort(m_ctx, field(column));
    buildList();
}

bool Transmission::selectAll()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdSelect_Click"), [] { return QStringLiteral("Index=0"); });
    // An empty list beeps and returns false without touching the database.
    if (m_rows.empty()) {
        m_ctx.prompter().beep();
        return false;
    }
    // Only the rows of the current list are ticked, all in one transaction; the cached rows are
    // marked only after the commit succeeds.
    proc.run([&] {
        Database db(salesPath(m_ctx));
        Database::Transaction tx(db);
        QSqlQuery q = db.prepare(QStringLiteral("UPDATE [Deal] SET [Selected] = -1 WHERE [ID] = ?"));
        for (const TransRow& r : m_rows)
            db.execPrepared(q, {r.id});
        tx.commit();
        for (TransRow& r : m_rows)
            r.values[transcol::Selected] = true;
    });
    return true;
}

// Clears the tick on every deal in the table, not only the listed ones, and rebuilds nothing;
// callers wrap it in their own trace and rebuild when needed.
void Transmission::deselectAll()
{
    Database db(salesPath(m_ctx));
    Database::Transaction tx(db);
    db.exec(QStringLiteral("UPDATE [Deal] SET [Selected] = 0 WHERE [Selected] <> 0"));
    tx.commit();
}

void Transmission::selectNone()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdSelect_Click"), [] { return QStringLiteral("Index=1"); });
    proc.run([&] { deselectAll(); });
    buildList();
}

int Transmission::search()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Command1_Click"));
    const QString answer = m_ctx.prompter().inputBox(QStringLiteral("Enter the warranty certificate#?"), QStringLiteral("Search"));
    // A blank answer returns -1 quietly; only a certificate that is not in the list gets a
    // message.
    if (answer.trimmed().isEmpty())
        return -1;
    const QString wanted = answer.trimmed();
    // The first row whose certificate equals the trimmed answer, ignoring case, wins; the index is
    // into m_rows.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (text::str(m_rows[i].values[transcol::Certificate]).compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    m_ctx.prompter().message(QStringLiteral("Certificate# ") + answer + QStringLiteral(" was not found!"),
                             QStringLiteral("Notice"), MsgIcon::Information, MsgButtons::Ok);
    return -1;
}

int Transmission::dealsSelected()
{
    Database db(salesPath(m_ctx));
    // Counts ticks across the whole Deal table, so deals ticked but hidden by the lien filter
    // count too.
    return db.scalar(QStringLiteral("Select Count(ID) as [Total] from [Deal] Where [Selected] <> 0")).toInt();
}

QString Transmission::newTransId()
{
    Database db(salesPath(m_ctx));
    // The highest TransID plus one, so 41 gives "42"; an empty table yields no row and "0".
    const QVariant top = db.scalar(QStringLiteral("SELECT [TransID] FROM [Deal] ORDER BY [TransID] DESC LIMIT 1"));
    if (!top.isValid())
        return QStringLiteral("0");
    return QString::number(static_cast<long long>(text::val(text::str(top))) + 1);
}

// True only when at least one deal is ticked and every ticked deal has a reason; for the lowest-ID
// ticked deal without one, m_focusRow points at its row, or -1 when it is not listed.
bool Transmission::chkReasons()
{
    Database db(salesPath(m_ctx));
    const int selected = db.scalar(QStringLiteral("SELECT Count(*) FROM [Deal] WHERE [Selected] <> 0")).toInt();
    // A reason that was never typed (Null) is as missing as an empty one.
    const QVariant missing =
        db.scalar(QStringLiteral("SELECT [ID] FROM [Deal] WHERE [Selected] <> 0 AND ([Cancellation Reason] IS NULL OR "
                                 "Trim([Cancellation Reason]) = '') ORDER BY [ID] LIMIT 1"));
    if (missing.isValid()) {
        m_focusRow = rowOf(missing.toLongLong());
        return false;
    }
    return selected > 0;
}

void Transmission::progress()
{
    // Nothing reaches the sink before a maximum is set; changed is still called below.
    if (m_sink && m_progressMax > 0) {
        // Sending and confirming are the two halves of one bar (a Process run
        // only confirms).
        const bool confirming = m_statusCaption == QLatin1String("Confirming...");
        const qint64 phases = processMode() ? 1 : 2;
        // With 10 records, sending record 4 gives 4 of 20 and confirming record 4 gives 14 of 20;
        // in Process mode confirming record 4 gives 4 of 10.
        const qint64 done = (confirming && !processMode() ? m_progressMax : 0) + std::min(m_progressValue, m_progressMax);
        const QString what = confirming ? QStringLiteral("Confirming record %1 of %2")
                                        : QStringLiteral("Sending record %1 of %2");
        // The bar only moves forward: after a Retry restart resets m_progressValue to 0, nothing
        // goes to the sink until the new count passes the old one.
        if (done > m_sinkDone) {
            m_sinkDone = done;
            m_sink->step(done, phases * m_progressMax, what.arg(std::min(m_progressValue, m_progressMax)).arg(m_progressMax));
        }
    }
    if (changed)
        changed();
}

bool Transmission::stopRequested() const
{
    // False when no sink is attached, so a run without one cannot be stopped.
    return m_sink && m_sink->cancelled();
}

namespace {

// Throws when a record the request needs cannot be read.
Values saleRecord(AppContext& ctx, Database& db, const QSqlRecord& deal)
{
    // v reads a field of the deal record and s gives that field as text.
    auto v = [&](const char* name) { return deal.value(QLatin1String(name)); };
    auto s = [&](const char* name) { return text::str(v(name)); };
    QSqlRecord buyer, dealer, lien;
    // No matching row gives an empty record, whose fields then read as empty text.
    auto first = [&](const QString& sql, const QVariant& id) {
        const auto rows = db.rows(sql, {id});
        return rows.empty() ? QSqlRecord() : rows[0];
    };
    // A person that cannot be read must not go out as blank fields; one that is
    // not on file (no lienholder, say) does.
    auto lookup = [&](const char* what, const QString& sql, const QVariant& id) {
        try {
            return first(sql, id);
        } catch (const Error& e) {
            // The error keeps its number, source and category; only the description changes, to
            // name the person that could not be read.
            throw Error(e.number(), QStringLiteral("its %1 cannot be read: %2").arg(QLatin1String(what), e.description()),
                        e.source(), e.category());
        }
    };
    buyer = lookup("buyer", QStringLiteral("SELECT * FROM [Customers] WHERE [ID] = ?"), v("Buyer ID"));
    dealer = lookup("selling dealer", QStringLiteral("SELECT * FROM [Selling Dealers] WHERE [ID] = ?"), v("Dealer ID"));
    lien = lookup("lienholder", QStringLiteral("SELECT * FROM [Lienholders] WHERE [ID] = ?"), v("Lien ID"));
    auto of = [](const QSqlRecord& r, const char* name) { return text::str(r.value(QLatin1String(name))); };

    // The eleven contract codes joined; one missing code leaves the whole text empty.
    QString codes;
    // Each code is followed by ctx.fieldSeparator, so a full set ends in one; the joined text is
    // sent as BuyerSocSec.
    for (const char* f : {"CertCode", "ACIN", "INS", "Cont-Version", "ActualRCC", "ClassListCode", "Car_Series", "Car_Trim",
                          "Car_Type", "Car_Body", "CIN"}) {
        if (v(f).isNull()) {
            codes.clear();
            break;
        }
        codes += s(f) + ctx.fieldSeparator;
    }

    Values r;
    // Elements go out in the order they are added here.
    auto add = [&](const char* name, const QString& value) { r.push_back({QLatin1String(name), value}); };
    add("AgreementNO", s("Warranty Certificate"));
    add("BuyerFName", of(buyer, "First Name"));
    add("BuyerMName", of(buyer, "Middle Initial"));
    add("BuyerLName", of(buyer, "Last Name"));
    add("BuyerPhone", of(buyer, "Home Phone"));
    add("BuyerStreet", of(buyer, "Address"));
    add("BuyerAptNo", of(buyer, "AptNo"));
    add("BuyerGender", of(buyer, "Gender"));
    add("BuyerCity", of(buyer, "City"));
    add("BuyerState", of(buyer, "State"));
    add("BuyerZip", of(buyer, "Zip Code"));
    add("BuyerDOB", dateText(buyer.value(QStringLiteral("DOB"))));
    add("BuyerSocSec", codes);
    add("CarYear", numberText(v("Car_Year")));
    add("CarMake", s("Car_Make"));
    add("CarModel", s("Car_Model"));
    add("CarVin", s("Car_VIN"));
    add("Car_CT", numberText(v("Car_CT")));
    add("CarDrive", numberText(v("Car_Drive")));
    add("CarOdometer", numberText(v("Car_Miles")));
    // Money fields are empty when null and Currency text otherwise; WarrSell and WarrCost below
    // follow the same rule.
    add("CarPrice", v("Car_Price").isNull() ? QString() : Currency::fromVariant(v("Car_Price")).toString());
    add("DlrName", of(dealer, "Name"));
    add("DlrID", of(dealer, "DealerID"));
    add("DlrPhone", of(dealer, "Phone Number"));
    add("DlrAddress", of(dealer, "Address"));
    add("DlrCity", of(dealer, "City"));
    add("DlrState", of(dealer, "State"));
    add("DlrZip", of(dealer, "Zip Code"));
    add("LienName", of(lien, "Name"));
    add("LienPhone", of(lien, "Telephone"));
    add("LienAddr", of(lien, "Address"));
    add("LienCity", of(lien, "City"));
    add("LienState", of(lien, "State"));
    add("LienZip", of(lien, "Zip Code"));
    add("WarrCategory", s("Warranty Catagory"));
    add("WarrantyStart", dateText(v("Warranty Start")));
    add("WarrantyExpire", dateText(v("Warranty Expiration")));
    add("WarrPlanCode", s("Warranty PlanCode"));
    add("WarrSell", v("Warranty Sell").isNull() ? QString() : Currency::fromVariant(v("Warranty Sell")).toString());
    add("WarrCost", v("Warranty Cost").isNull() ? QString() : Currency::fromVariant(v("Warranty Cost")).toString());
    add("WarrTerm", numberText(v("Warranty Term")));
    add("WarrMiles", numberText(v("Warranty Miles")));
    add("WarrDeduct", numberText(v("Warranty Deductible")));
    add("WarrClass", s("Car_Class"));
    add("WarrGroupID", numberText(v("GroupID")));
    add("ClassOverRide", numberText(v("ClassOverride")));
    add("Vin_Model", s("Vin_Model"));
    add("OptionString", s("Option_String"));
    return r;
}

// Get_PmtInfo: the payment elements of the finance record; "NA" for each when
// there is none, and none at all when a payment amount is missing. A finance
// database that cannot be read throws: the sale must not go out without them.
Values paymentInfo(Database* fin, long long dealId)
{
    // names and fields are paired by index: names[i] is the element sent for the Finance field
    // fields[i].
    static const char* const names[] = {"PI_Vendor", "PI_DownPay", "PI_Term", "PI_PmtAmt", "PI_PmtMethod", "PI_PmtType",
                                        "PI_Card",   "PI_CardExp", "PI_BankName", "PI_Routing", "PI_ChkAcct"};
    static const char* const fields[] = {"Vendor",  "DownPay", "Term",     "PmtAmt",   "PmtMethod", "PmtType",
                                         "Card#",   "CardExp", "BankName", "Routing#", "ChkAcct#"};
    Values out;
    std::vector<QSqlRecord> rows;
    // Without a finance database (fin null), rows stays empty and every element goes out as NA.
    if (fin) {
        try {
            rows = fin->rows(QStringLiteral("SELECT * FROM [Finance] WHERE [DealID] = ? LIMIT 1"), {dealId});
        } catch (const Error& e) {
            throw Error(e.number(), QStringLiteral("its payment details cannot be read: %1").arg(e.description()),
                        e.source(), e.category());
        }
    }
    if (rows.empty()) {
        for (const char* n : names)
            out.push_back({QLatin1String(n), QStringLiteral("NA")});
        return out;
    }
    const QSqlRecord& r = rows[0];
    // A record lacking any of DownPay, Term or PmtAmt sends no payment elements at all, not even
    // NA.
    for (const char* f : {"DownPay", "Term", "PmtAmt"})
        if (r.value(QLatin1String(f)).isNull())
            return out;
    for (size_t i = 0; i < std::size(names); ++i) {
        const QVariant value = r.value(QLatin1String(fields[i]));
        // Other null fields are left out one by one, so the list can be shorter than names.
        if (value.isNull())
            continue;
        // Indices 1 to 3 are DownPay, Term and PmtAmt, written as numbers; the rest go as text.
        const bool numeric = i >= 1 && i <= 3;
        out.push_back({QLatin1String(names[i]), numeric ? numberText(value) : text::str(value)});
    }
    return out;
}

// The finance database of the folder; null when the folder has none (no sale has
// payment details). One that exists and cannot be opened throws.
std::unique_ptr<Database> openFinance(const AppContext& ctx)
{
    const QString path = dbfile::path(ctx.dbFolder, DbFile::Finance);
    // A missing file is no error: sales then go out with NA payment elements.
    if (!QFileInfo::exists(path))
        return nullptr;
    try {
        return std::make_unique<Database>(path);
    } catch (const Error& e) {
        throw Error(e.number(), QStringLiteral("its payment details cannot be read: %1").arg(e.description()),
                    e.source(), e.category());
    }
}

} // namespace

// Every exit from the traced block, early returns included, falls through to the reset below,
// which clears busy state, rebuilds the list and reports progress once more.
TransmitResult Transmission::send()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdSend_Click"));
    TransmitResult result;
    Prompter& ui = m_ctx.prompter();
    // Cleared so that only this run's missing reason can set it.
    m_focusRow = -1;
    // Busy is dropped before the modal message; journaled tells the message whether the records
    // are at least in the confirmation journal.
    auto warnUnstamped = [&](const std::vector<long long>& ids, const QString& transIds, const QString& reason,
                             bool journaled) {
        ui.setBusy(false);
        ui.message(unstampedMessage(m_type, ids, transIds, reason, journaled), QStringLiteral("Unable To Update"),
                   MsgIcon::Critical, MsgButtons::Ok);
    };
    // Reset so the forward-only check in progress starts over for this run.
    m_sinkDone = 0;
    const bool ran = proc.run([&] {
        Run run(m_ctx);
        // Confirmations an earlier run could not stamp are stamped first; those
        // that still cannot be are never sent again.
        const JournalReplay replay = replayConfirmations(m_ctx);
        if (!replay.remaining.empty()) {
            std::vector<long long> ids;
            QStringList transIds;
            // Only replayed records of the shown type are held back; those of the other type are
            // left for that view's run.
            for (const ConfirmedRecord& r : replay.remaining) {
                if (r.type != m_type)
                    continue;
                run.held.insert(r.id);
                ids.push_back(r.id);
                // Several records can share one transaction, so each number is listed once.
                if (!transIds.contains(QString::number(r.transId)))
                    transIds << QString::number(r.transId);
            }
            if (!ids.empty()) {
                result.unstamped = ids;
                warnUnstamped(ids, transIds.join(QStringLiteral(", ")), replay.error, true);
            }
        }
        // Stamps done by the replay change which deals the list query returns.
        if (!replay.stamped.empty())
            buildList();
        CertificatePool pool(m_ctx);
        // In Process mode the computer has no Internet access: no server is asked.
        // A pool that cannot be read is reported and not topped up (a block the
        // server issued could not be kept); the sales still go out.
        bool needBlock = false;
        // A pool read error is reported but does not stop the run: needBlock stays false, and
        // result.error can still be replaced by a later run error.
        if (!processMode()) {
            try {
                needBlock = pool.needsBlock();
            } catch (const Error& e) {
                proc.report(e);
                result.error = QStringLiteral("The certificate pool could not be read: ") + e.description();
                ui.message(result.error + QStringLiteral("\r\n\r\nNo certificate block is requested until it can be."),
                           QStringLiteral("Certificate Pool"), MsgIcon::Critical, MsgButtons::Ok);
            }
        }
        // When askInternetAccess returns false, the run ends here with no further message.
        if (!askInternetAccess(m_ctx))
            return;
        const int selected = dealsSelected();
        // A run with nothing ticked still goes on when the pool needs a block, and then only
        // fetches certificates.
        if (selected == 0 && !needBlock) {
            ui.message(QStringLiteral("You have not selected any records for processing! Please try again!"),
                       QStringLiteral("Unable to transmit"), MsgIcon::Warning, MsgButtons::Ok);
            return;
        }
        if (m_type == TransType::Cancellations && !chkReasons()) {
            ui.message(QStringLiteral("The 'Reason for Cancellation' field must be filled in on each cancellation before "
                                      "transmitting!"),
                       QStringLiteral("Notice"), MsgIcon::Warning, MsgButtons::Ok);
            return;
        }
        // Messages from the pool request go to m_progressText and the progress display; the count
        // is refreshed afterwards.
        if (needBlock) {
            pool.getCertificates(run.client, [&](const QString& msg) {
                m_progressText = msg;
                progress();
            });
            getCount();
        }
        if (m_ctx.settings().readInt(settings::Settings, QStringLiteral("Invoice Print")) == 1 && selected > 0)
            ui.message(QStringLiteral("Please make sure your printer is ready before proceeding!"), QStringLiteral("NOTICE"),
                       MsgIcon::Information, MsgButtons::Ok);
        // Both busy flags stay set through the phases and are cleared after the traced block,
        // whatever happened.
        m_ctx.busy = true;
        ui.setBusy(true);
        bool completed = true;
        if (selected > 0) {
            // confirmPhase runs only when the send phase finished: a build error, a refusal, a
            // declined error or a stop skips it, and the records stay ticked.
            completed = sendPhase(run);
            if (completed) {
                confirmPhase(run);
                if (!run.unstamped.empty()) {
                    warnUnstamped(run.unstamped, run.transId, run.stampError, !run.unrecorded);
                    for (long long id : run.unstamped)
                        if (std::find(result.unstamped.begin(), result.unstamped.end(), id) == result.unstamped.end())
                            result.unstamped.push_back(id);
                    // This replaces any earlier error text of the run.
                    run.error = QStringLiteral("%1 confirmed record(s) could not be marked here: %2")
                                    .arg(run.unstamped.size())
                                    .arg(run.stampError);
                }
                // A stop during confirmation is reported only when no stamp failure already set
                // the error.
                if (run.cancelled && run.error.isEmpty())
                    run.error = QStringLiteral("Cancelled: %1 record(s) were confirmed and marked; the others stay "
                                               "selected for the next run.")
                                    .arg(run.sentCount);
                // The count is of the records marked here, not of those the server took.
                const QString text =
                    QString::number(run.sentCount) +
                    (m_type == TransType::Sales ? QStringLiteral(" Record(s) Successfully Transmitted To The Server!\r\n\r\n")
                                                : QStringLiteral(" Cancellation(s) Successfully Transmitted To The Server!\r\n\r\n"));
                ui.setBusy(false);
                ui.message(text, QStringLiteral("Transmission Completed"), MsgIcon::Information, MsgButtons::Ok);
                result.message = text;
                // The invoice uses m_windowTransId, set by confirmPhase; a print failure is shown
                // but leaves the stamped records as they are.
                if (printInvoice) {
                    try {
                        printInvoice(m_type, m_windowTransId);
                    } catch (const Error& e) {
                        proc.report(e);
                        if (run.error.isEmpty())
                            run.error = QStringLiteral("The invoice could not be printed: ") + e.description();
                        ui.message(QStringLiteral("The invoice could not be printed: ") + e.description(),
                                   QStringLiteral("Print Invoice"), MsgIcon::Critical, MsgButtons::Ok);
                    }
                }
            }
            // The data check follows every run that sent records.
            if (!processMode() && !run.sent.empty())
                checkDataUpdate(m_ctx, run.client, [&](const QString& s) {
                    // An empty status text puts back the plain Status caption.
                    m_statusCaption = s.isEmpty() ? QStringLiteral("Status") : s;
                    progress();
                });
        }
        result.transId = run.transId;
        result.sent = run.sent;
        result.confirmed = run.confirmed;
        if (!run.error.isEmpty())
            result.error = run.error;
        // A run with nothing ticked still counts as completed.
        result.completed = completed && !run.cancelled;
        // Fills the bar when it moved at all during a completed run.
        if (result.completed && m_sink && m_sinkDone > 0)
            m_sink->step(1, 1, QString());
    });
    // When the traced block failed, its last error is used unless a more specific one was already
    // set.
    if (!ran && result.error.isEmpty())
        result.error = proc.lastError();
    m_progressValue = 0;
    m_progressText = QStringLiteral("Ready");
    m_statusCaption = QStringLiteral("Status");
    m_ctx.busy = false;
    ui.setBusy(false);
    // Stamped records leave the list; unconfirmed ones stay ticked in it.
    buildList();
    progress();
    return result;
}

bool Transmission::sendPhase(Run& run)
{
    const bool sales = m_type == TransType::Sales;
    Procedure proc(m_ctx.trace(), kModule, sales ? QStringLiteral("Sub SendSales") : QStringLiteral("Sub SendCancellations"));
    if (processMode()) {
        // Nothing to post without a connection: the confirmation phase numbers the run.
        run.selectedCount = dealsSelected();
        return true;
    }
    const Method method = sales ? Method::WarrantySale : Method::WarrantyCancel;
    for (;;) {  // a server error's Retry starts the whole run again
        // Each pass re-reads the endpoint, account and count, and clears the transaction number
        // and last reply, so a restart begins like a fresh run.
        const QString url = run.client.endpoint(method);
        const AccountIdentity account = getUserData(m_ctx);
        const QString version = versionText();
        run.selectedCount = dealsSelected();
        m_statusCaption = QStringLiteral("Sending records...");
        m_progressMax = run.selectedCount;
        m_progressValue = 0;
        run.transId.clear();
        run.reply.clear();
        if (!sales) {
            // Cancellations go out for every ticked record, whatever the list shows.
            Database list(salesPath(m_ctx));
            // Sales use the current list as built, so only the ticked rows it shows are sent.
            m_rows = readRows(list, QStringLiteral("Select ") + columnList() +
                                      QStringLiteral(" from [Deal] Where [Selected] <> 0 order by [ID] asc"));
        }
        progress();
        // Every request is put together before the first goes out: a sale whose
        // people, add-ons or payment details cannot be read stops the run with
        // nothing sent, rather than going out with those fields blank.
        std::vector<std::pair<long long, Values>> bodies;
        {
            Database db(salesPath(m_ctx));
            // Tracks the deal being built so an error can name it; it stays 0 when opening the
            // finance database fails.
            long long current = 0;
            try {
                std::unique_ptr<Database> fin;
                if (sales)
                    fin = openFinance(m_ctx);
                for (const TransRow& row : m_rows) {
                    // Held records were journaled earlier and are never posted again; a deal
                    // deleted since the list was read is skipped.
                    if (!row.selected() || run.held.contains(row.id))
                        continue;
                    current = row.id;
                    const auto deals = db.rows(QStringLiteral("SELECT * FROM [Deal] WHERE [ID] = ?"), {row.id});
                    if (deals.empty())
                        continue;
                    bodies.push_back({row.id, recordRequest(db, fin.get(), deals[0], version, run.selectedCount)});
                }
            } catch (const Error& e) {
                const QString why = current > 0 ? QStringLiteral("Sale %1 cannot be sent: %2").arg(current).arg(e.description())
                                                : e.description();
                proc.report(Error(e.number(), why, e.source(), e.category()));
                run.error = why;
                m_ctx.prompter().setBusy(false);
                m_ctx.prompter().message(why + QStringLiteral("\r\n\r\nNo record was sent."),
                                         QStringLiteral("Unable To Transmit"), MsgIcon::Critical, MsgButtons::Ok);
                return false;
            }
        }
        // The first request carries TransID 0; each reply's TransID goes into the next request,
        // and the run keeps the first one it got, which confirmPhase stamps.
        QString nextTransId = QStringLiteral("0");
        int done = 0;
        bool restart = false;
        for (const auto& [id, body] : bodies) {
            // Stopping here is what a Cancel on a local error does: nothing is
            // confirmed or marked, the records stay selected.
            if (stopRequested()) {
                run.cancelled = true;
                run.error = QStringLiteral("Cancelled: no record was confirmed; the records stay selected.");
                return false;
            }
            Values request;
            request.push_back({QStringLiteral("UserName"), account.userName});
            request.push_back({QStringLiteral("UserID"), account.userId});
            request.push_back({QStringLiteral("TransID"), nextTransId});
            request += body;
            const CallResult reply = run.client.call(url, method, request);
            reply.applyTo(run.reply);
            // A transport failure asks the user: with Retry the loop moves on to the next record
            // and the failed one is not marked sent; any other answer ends the phase.
            if (reply.failure && run.client.showLocalError(*reply.failure) != MsgAnswer::Retry)
                return false;
            nextTransId = run.reply.value(QStringLiteral("TransID"));
            if (run.transId.isEmpty())
                run.transId = nextTransId;
            const QString serverMsg = run.reply.value(QStringLiteral("ServerMSG"));
            // A refusal in ServerMSG ends the phase at once, so nothing is confirmed.
            if (SoapClient::isRefusal(serverMsg)) {
                m_ctx.prompter().setBusy(false);
                run.client.showRefusal(serverMsg);
                return false;
            }
            m_progressValue = ++done;
            m_progressText = serverMsg;
            progress();
            const QString errorNum = run.reply.value(QStringLiteral("ServerERRORNum"));
            // On a server error, Retry leaves the loop and starts the whole pass again from
            // TransID 0; any other answer ends the phase with nothing confirmed.
            if (SoapClient::isServerError(errorNum)) {
                if (run.client.showServerError(errorNum, run.reply.value(QStringLiteral("ServerERROR"))) != MsgAnswer::Retry)
                    return false;
                restart = true;
                break;
            }
            if (!reply.failure)
                run.markSent(id);
        }
        if (!restart)
            return true;
    }
}

// Builds a record's elements without the UserName, UserID and TransID that sendPhase puts in
// front; each read error is rethrown with its cause named, so sendPhase can stop before posting.
Values Transmission::recordRequest(Database& db, Database* fin, const QSqlRecord& deal, const QString& version,
                                 int recordCount)
{
    Values request;
    const QVariant id = deal.value(QStringLiteral("ID"));
    if (m_type == TransType::Sales) {
        request += saleRecord(m_ctx, db, deal);
        request.push_back({QStringLiteral("ProgVersion"), version});
        request.push_back({QStringLiteral("RecordCount"), QString::number(recordCount)});
        Currency cost, sell;
        try {
            // Only ticked add-ons of the deal's own group that are not marked NC are summed, for
            // both cost and amount.
            const QVariantList ids = {id, deal.value(QStringLiteral("GroupID"))};
            cost = Currency::fromVariant(db.scalar(QStringLiteral("SELECT Sum([Cost]) FROM [AddOns] WHERE [DealID] = ? "
                                                                  "AND [NC] = 0 AND [Selected] <> 0 AND [GroupID] = ?"),
                                                   ids));
            sell = Currency::fromVariant(db.scalar(QStringLiteral("SELECT Sum([Amount]) FROM [AddOns] WHERE [DealID] = ? "
                                                                  "AND [NC] = 0 AND [Selected] <> 0 AND [GroupID] = ?"),
                                                   ids));
        } catch (const Error& e) {
            throw Error(e.number(), QStringLiteral("its add-ons cannot be read: %1").arg(e.description()), e.source(),
                        e.category());
        }
        request.push_back({QStringLiteral("AddOnCost"), amountText(cost)});
        request.push_back({QStringLiteral("AddOnSell"), amountText(sell)});
        request += paymentInfo(fin, id.toLongLong());
    } else {
        // A cancellation sends five elements; the buyer's last name is looked up because the deal
        // holds only the buyer ID.
        QString customer;
        try {
            customer = text::str(db.scalar(QStringLiteral("SELECT [Last Name] FROM [Customers] WHERE [ID] = ?"),
                                           {deal.value(QStringLiteral("Buyer ID"))}));
        } catch (const Error& e) {
            throw Error(e.number(), QStringLiteral("its buyer cannot be read: %1").arg(e.description()), e.source(),
                        e.category());
        }
        request.push_back({QStringLiteral("AgreementNO"), text::str(deal.value(QStringLiteral("Warranty Certificate")))});
        request.push_back({QStringLiteral("CarMiles"), numberText(deal.value(QStringLiteral("Car_Miles")))});
        request.push_back({QStringLiteral("Reason"), text::str(deal.value(QStringLiteral("Cancellation Reason")))});
        request.push_back({QStringLiteral("Customer"), customer});
        // Unlike the sale dates, this one goes through text::getStringDate rather than dateText.
        request.push_back({QStringLiteral("CancelDate"), text::getStringDate(deal.value(QStringLiteral("Cancellation Date")))});
    }
    return request;
}

void Transmission::confirmPhase(Run& run)
{
    const bool sales = m_type == TransType::Sales;
    Procedure proc(m_ctx.trace(), kModule, sales ? QStringLiteral("Sub Update_DB") : QStringLiteral("Sub UpdateCancellations"));
    const QString url = run.client.endpoint(Method::SaleConfirmation);
    // An empty list confirms nothing; the endpoint has already been read by then.
    if (m_rows.empty())
        return;
    const QDate today = m_ctx.clock().today();
    ConfirmationJournal journal(m_ctx.dbFolder);
    std::vector<ConfirmedRecord> journaled;
    // One transaction per record: a confirmed record is stamped at once, and a run
    // that stops half-way leaves every other record as it was. A record counts only
    // once its stamp committed; before the stamp is tried the confirmation is in
    // the journal, so a stamp that fails is done by the next run or start-up.
    std::unique_ptr<Database> db;
    // The database is opened on the first stamp and released before the journal is trimmed;
    // stamping goes false after the first failed stamp.
    bool stamping = true;
    // Every failure is traced, but only the first one's text is kept for the user.
    auto fail = [&](const Error& e) {
        proc.report(e);
        if (run.stampError.isEmpty())
            run.stampError = e.description();
    };
    // Journals, then stamps, one record; true when either step held, false when the confirmation
    // would be lost, which ends both loops.
    auto record = [&](long long id, const QString& transId) {
        const ConfirmedRecord entry{m_type, id, transId.toLongLong(), today};
        bool kept = false;
        try {
            journal.append(entry);
            journaled.push_back(entry);
            kept = true;
        } catch (const Error& e) {
            fail(e);
        }
        bool stamped = false;
        if (stamping) {
            try {
                if (!db)
                    db = std::make_unique<Database>(salesPath(m_ctx));
                Database::Transaction tx(*db);
                // A sale gets the run's TransID and today's TransDate and loses its tick; a
                // cancellation is marked cancelled with today's date and the run's number in
                // CTransID.
                if (sales)
                    db->exec(QStringLiteral("UPDATE [Deal] SET [TransID] = ?, [TransDate] = ?, [Selected] = 0 WHERE [ID] = ?"),
                             {transId.toLongLong(), today, id});
                else
                    db->exec(QStringLiteral("UPDATE [Deal] SET [Cancelled] = -1, [Cancellation Date] = ?, [Selected] = 0, "
                                            "[CTransID] = ? WHERE [ID] = ?"),
                             {today, transId.toLongLong(), id});
                tx.commit();
                stamped = true;
            } catch (const Error& e) {
                // The rest of the run goes to the journal only: each further stamp
                // would wait out the same lock or fail on the same disk.
                fail(e);
                stamping = false;
            }
        }
        // An unstamped record stays ticked in the database; unrecorded notes that not even the
        // journal has it.
        if (stamped) {
            run.confirmed.push_back(id);
            ++run.sentCount;
        } else {
            run.unstamped.push_back(id);
            if (!kept)
                run.unrecorded = true;
        }
        return stamped || kept;
    };
    // Both loops walk a copy of the list taken here.
    const std::vector<TransRow> rows = m_rows;
    if (processMode()) {
        // Process mode numbers the run itself from the database and asks no server.
        const QString transId = newTransId();
        run.transId = transId;
        // Each ticked row that is not held is recorded in list order; the first one that cannot be
        // kept at all ends the loop.
        for (const TransRow& row : rows)
            if (row.selected() && !run.held.contains(row.id) && isTransId(transId) && !record(row.id, transId))
                break;
        m_windowTransId = transId;
    } else {
        m_windowTransId = run.transId;
        // The second half of the bar starts again from 0 with the same maximum as the send phase.
        m_progressMax = run.selectedCount;
        m_progressValue = 0;
        m_statusCaption = QStringLiteral("Confirming...");
        progress();
        const AccountIdentity account = getUserData(m_ctx);
        for (const TransRow& row : rows) {
            if (!row.selected() || run.held.contains(row.id))
                continue;
            // Between two records: what is confirmed stays confirmed and marked,
            // the rest stay selected.
            if (stopRequested()) {
                run.cancelled = true;
                break;
            }
            const Values request = {{QStringLiteral("UserID"), account.userId},
                                    {QStringLiteral("TransID"), run.transId},
                                    {QStringLiteral("AgreementNO"), text::str(row.values[transcol::Certificate])},
                                    {QStringLiteral("Customer"), text::str(row.values[transcol::Customer])},
                                    {QStringLiteral("ConfirmType"), sales ? QStringLiteral("SALE") : QStringLiteral("CANCELLATION")}};
            const CallResult reply = run.client.call(url, Method::SaleConfirmation, request);
            // Counted for every record asked, confirmed or not.
            ++m_progressValue;
            m_progressText = reply.value(QStringLiteral("ServerMSG"));
            // A record counts as confirmed only on a complete reply saying "YES" for a
            // run that has a transaction number to stamp.
            if (!reply.failure && reply.value(QStringLiteral("Confirmed")) == QLatin1String("YES") && isTransId(run.transId) &&
                !record(row.id, run.transId)) {
                // Neither stamped nor journaled: a further confirmation would be lost
                // the same way. The rest stay picked and go out again next time.
                progress();
                break;
            }
            // A record the server did not confirm stays ticked and unstamped for the next run.
            progress();
        }
    }
    // The stamping connection is closed before the journal entries are dropped.
    db.reset();
    // What is stamped leaves the journal; what is not stays for the next pass.
    std::vector<ConfirmedRecord> done;
    // Entries journaled in this run whose stamp committed are removed; journaled but unstamped
    // ones stay for replayConfirmations.
    for (const ConfirmedRecord& r : journaled)
        if (std::find(run.confirmed.begin(), run.confirmed.end(), r.id) != run.confirmed.end())
            done.push_back(r);
    if (!done.empty()) {
        try {
            journal.drop(done);
        } catch (const Error& e) {
            // Harmless: the next pass finds these sales stamped and drops them.
            proc.report(e);
        }
    }
}

// Reminder for unreported finalized sales: true only when their count reaches the Sales Que
// setting and the user answers Yes. A threshold that reads as 0 asks on every call, and the
// message quotes the threshold, not the actual count.
bool checkQue(AppContext& ctx)
{
    Procedure proc(ctx.trace(), QStringLiteral("modVK"), QStringLiteral("Sub Check_Que"));
    bool open = false;
    proc.run([&] {
        const long long threshold = static_cast<long long>(text::val(ctx.settings().read(settings::Settings, QStringLiteral("Sales Que"))));
        Database db(dbfile::path(ctx.dbFolder, DbFile::Sales));
        const long long count =
            db.scalar(QStringLiteral("SELECT Count(*) FROM [Deal] WHERE [TransID] = 0 AND [Status] = 1")).toLongLong();
        if (count < threshold)
            return;
        open = ctx.prompter().message(QStringLiteral("You have ") + QString::number(threshold) +
                                          QStringLiteral(" finalized sales that have not yet been transmitted to the host!  "
                                                         "Do you wish to transmit them now?"),
                                      QStringLiteral("Reminder"), MsgIcon::Question, MsgButtons::YesNo) == MsgAnswer::Yes;
    });
    return open;
}

// True when the deal's Cancelled field reads as a nonzero number; the database is opened just for
// this query.
bool isCancelled(AppContext& ctx, long long id)
{
    Database db(dbfile::path(ctx.dbFolder, DbFile::Sales));
    return text::val(text::str(db.scalar(QStringLiteral("SELECT [Cancelled] FROM [Deal] WHERE [ID] = ?"), {id}))) != 0;
}

} // namespace vk::server
