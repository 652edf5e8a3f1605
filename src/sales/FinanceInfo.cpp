/*
 * Holds the payment details of one sale's row in the Finance table of the finance database as text
 * values, one per field, and normally writes back only what changed. open must come first: it
 * creates the row if the sale has none, loads it into m_values and copies them to m_stored.
 * Without a successful open, save returns false. Between loading and saving, getPmts, setBoxes and
 * enterTarget derive the payment amount, which payment group is enabled, and where Enter moves
 * next. save compares m_values with m_stored, updates the changed columns in a transaction,
 * inserts the row again if it vanished, and on failure prompts to retry or cancel.
 */
#include "FinanceInfo.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "trace/Procedure.h"

#include <QSqlRecord>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <optional>

namespace vk::sales {

namespace {

const QString kModule = QStringLiteral("frmBankInfo");
const QString kCaption = QStringLiteral("Finance Info");

enum class Kind { Text, Number, Money };

struct Column {
    const char* name;
    Kind kind;
};

// The stored fields in the order of FinanceInfo's Field enumeration.
constexpr Column kColumns[] = {
    {"Vendor", Kind::Text},   {"Term", Kind::Number},     {"PmtMethod", Kind::Text}, {"Card#", Kind::Text},
    {"CardExp", Kind::Text},  {"PmtType", Kind::Text},    {"BankName", Kind::Text},  {"Routing#", Kind::Text},
    {"ChkAcct#", Kind::Text}, {"DownPay", Kind::Money},   {"PmtAmt", Kind::Money},
};

QString columnName(int field)
{
    // Brackets quote names such as Card# that would not parse bare; field must be a valid index
    // into kColumns.
    return QLatin1Char('[') + QLatin1String(kColumns[field].name) + QLatin1Char(']');
}

// The largest amount a currency holds, in whole units.
constexpr double kMaxAmount = 922337203685477.0;

std::optional<Currency> amountOf(double value)
{
    // Rejecting NaN, infinity and magnitudes at or above kMaxAmount keeps Currency::fromDouble
    // within range; callers treat nullopt as unusable input.
    if (!std::isfinite(value) || std::fabs(value) >= kMaxAmount)
        return std::nullopt;
    return Currency::fromDouble(value);
}

// What a box shows for a stored value.
QString shown(const QVariant& v, Kind kind)
{
    if (!v.isValid() || v.isNull())
        return {};
    // A text column, or any value the driver returns as a string, is shown as stored; otherwise
    // Number columns go through text::number and Money columns are formatted by Currency.
    if (kind == Kind::Text || v.typeId() == QMetaType::QString)
        return text::str(v);
    if (kind == Kind::Number)
        return text::number(v.toDouble());
    return Currency::fromVariant(v).toString();
}

// The value stored for a box's text: numbers are read from the start of the text,
// a blank number is stored as nothing.
QVariant stored(const QString& value, Kind kind)
{
    if (kind == Kind::Text)
        return value;
    // A blank number becomes a typed null, so the column is cleared rather than set to 0.
    if (value.trimmed().isEmpty())
        return QVariant(QMetaType(QMetaType::Double));
    const double d = text::val(value);
    if (kind == Kind::Number)
        return d;
    const std::optional<Currency> amount = amountOf(d);
    // computePayment quietly yields no payment for such input, but here an oversized amount aborts
    // the write with an Error, which save turns into a Retry/Cancel prompt.
    if (!amount)
        throw Error(6, QStringLiteral("The amount %1 is too large to store.").arg(value.trimmed()), kModule);
    return amount->toDb();
}

// a / b rounded half away from zero.
int64_t roundedQuotient(int64_t a, int64_t b)
{
    // Integer division truncates toward zero, and the remainder check then rounds. For 7/2, q is 3
    // and r is 1, and 2*1 >= 2 moves q to 4. For -7/2, q is -3 and r is -1, which moves q to -4.
    int64_t q = a / b;
    const int64_t r = a % b;
    if (2 * (r < 0 ? -r : r) >= (b < 0 ? -b : b))
        q += ((a < 0) != (b < 0)) ? -1 : 1;
    return q;
}

// Plain words for why a write failed: the database's own reason without the
// statement it was running.
QString reasonOf(const Error& e)
{
    if (e.number() == err::DatabaseBusy)
        return QStringLiteral("Another copy of the program is using the finance database.");
    QString reason = e.description();
    // For example, "Table is locked (UPDATE ...)" becomes "Table is locked."; a reason that starts
    // with " (" is kept whole, because statement must be above 0.
    const int statement = reason.indexOf(QStringLiteral(" ("));
    if (statement > 0 && reason.endsWith(QLatin1Char(')')))
        reason.truncate(statement);
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    return reason;
}

} // namespace

FinanceInfo::FinanceInfo(AppContext& ctx) : m_ctx(ctx) {}

FinanceInfo::~FinanceInfo() = default;

bool FinanceInfo::open(long long dealId, const QString& sellPriceText)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Load"));
    // Everything is reset before the database is opened, so a failed open keeps no state from the
    // previous sale and a later save returns false.
    m_db.reset();
    m_dealId = dealId;
    m_sellPrice = sellPriceText;
    m_values = {};
    m_stored = {};
    m_payment = {};
    m_cardEnabled = true;
    m_bankEnabled = true;
    std::unique_ptr<Database> db;
    const bool ok = proc.run([&] {
        db = std::make_unique<Database>(dbfile::path(m_ctx.dbFolder, DbFile::Finance));
        const QString count = QStringLiteral("SELECT COUNT(*) FROM [Finance] WHERE [DealID] = ?");
        // A sale without a finance row gets an empty one, so load and write always have a row to
        // work on.
        if (db->scalar(count, {dealId}).toLongLong() == 0) {
            // Checked again under the write lock: another copy may have added it meanwhile.
            Database::Transaction t(*db);
            if (db->scalar(count, {dealId}).toLongLong() == 0)
                db->exec(QStringLiteral("INSERT INTO [Finance] ([DealID]) VALUES (?)"), {dealId});
            t.commit();
        }
        // m_db is set before load because load reads through it; it is cleared again below when
        // the run fails.
        m_db = std::move(db);
        load();
    });
    if (!ok)
        m_db.reset();
    return ok;
}

void FinanceInfo::load()
{
    const auto rows = m_db->rows(QStringLiteral("SELECT * FROM [Finance] WHERE [DealID] = ?"), {m_dealId});
    if (rows.empty())
        throw Error(err::Database, QStringLiteral("The finance record of sale %1 is missing.").arg(m_dealId), kModule,
                    Error::Category::Database);
    for (int f = 0; f < FieldCount; ++f)
        m_values[f] = shown(rows.front().value(QLatin1String(kColumns[f].name)), kColumns[f].kind);
    // m_stored is the baseline for isChanged and for choosing which columns write updates.
    m_stored = m_values;
}

Currency FinanceInfo::computePayment(const QString& sellPrice, const QString& downPay, const QString& term)
{
    const double n = text::val(term);
    const std::optional<Currency> price = amountOf(text::val(sellPrice));
    const std::optional<Currency> down = amountOf(text::val(downPay));
    int64_t diff = 0;
    // A zero or unreadable term, an out-of-range amount, or an overflowing difference each returns
    // a default Currency instead of throwing.
    if (n == 0 || !std::isfinite(n) || !price || !down || __builtin_sub_overflow(price->units(), down->units(), &diff))
        return {};
    // Ten-thousandths to cents: whole terms divide exactly.
    if (n == std::trunc(n) && std::fabs(n) < 1e12)
        return Currency::fromUnits(roundedQuotient(diff, static_cast<int64_t>(n) * 100) * 100);
    // A fractional term goes through doubles, where std::round also rounds halves away from zero.
    const double cents = std::round(static_cast<double>(diff) / 100.0 / n);
    if (!std::isfinite(cents) || std::fabs(cents) >= kMaxAmount)
        return {};
    return Currency::fromUnits(static_cast<int64_t>(cents) * 100);
}

void FinanceInfo::getPmts()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Get_Pmts"));
    // The price is the text given to open, not a stored field. The new amount goes into m_values,
    // so isChanged sees it and save writes it.
    m_payment = computePayment(m_sellPrice, m_values[DownPay], m_values[Term]);
    m_values[PmtAmt] = m_payment.toFixed(2);
}

void FinanceInfo::setBoxes()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Set_Boxes"));
    const QString& method = m_values[PmtMethod];
    // Only exactly CREDIT or DEBIT changes the flags; any other method keeps the current state,
    // which is both enabled after open.
    if (method == QLatin1String("CREDIT")) {
        m_cardEnabled = true;
        m_bankEnabled = false;
    } else if (method == QLatin1String("DEBIT")) {
        m_cardEnabled = false;
        m_bankEnabled = true;
    }
}

int FinanceInfo::enterTarget(int currentPosition, bool cardEnabled, bool bankEnabled)
{
    int target = currentPosition + 1;
    // Moving past the last position, or from one outside the range, wraps to the vendor box.
    if (target < PosVendor || target > PosDownPay)
        return PosVendor;
    // The skips chain: with both groups disabled, Enter just before the card number lands on the
    // down payment.
    if (target == PosCardNo && !cardEnabled)
        target = PosBankName;
    if (target == PosBankName && !bankEnabled)
        target = PosDownPay;
    return target;
}

bool FinanceInfo::isChanged() const
{
    return m_values != m_stored;
}

void FinanceInfo::write()
{
    QStringList sets;
    QVariantList params;
    for (int f = 0; f < FieldCount; ++f) {
        // Only changed columns are set; save calls write only when isChanged, so the SET list is
        // not empty.
        if (m_values[f] == m_stored[f])
            continue;
        sets << columnName(f) + QStringLiteral(" = ?");
        params << stored(m_values[f], kColumns[f].kind);
    }
    // DealID goes last to match the WHERE placeholder, which follows the SET values.
    params << m_dealId;
    Database::Transaction t(*m_db);
    QSqlQuery q = m_db->exec(QStringLiteral("UPDATE [Finance] SET %1 WHERE [DealID] = ?").arg(sets.join(QStringLiteral(", "))),
                             params);
    if (q.numRowsAffected() == 0) {
        // Another copy removed the record meanwhile: the sale keeps one all the same.
        QStringList names{QStringLiteral("[DealID]")};
        QStringList marks{QStringLiteral("?")};
        QVariantList all{m_dealId};
        // The insert writes every field, not only the changed ones, so the new row holds the whole
        // form.
        for (int f = 0; f < FieldCount; ++f) {
            names << columnName(f);
            marks << QStringLiteral("?");
            all << stored(m_values[f], kColumns[f].kind);
        }
        m_db->exec(QStringLiteral("INSERT INTO [Finance] (%1) VALUES (%2)")
                       .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                   all);
    }
    t.commit();
}

bool FinanceInfo::save()
{
    if (!m_db)
        return false;
    // An unchanged form counts as saved without touching the database.
    if (!isChanged())
        return true;
    int cancel = 0;
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Unload"),
                   [&] { return TraceArgs().add(u"Cancel", cancel).text(); });
    // Each failure asks again. Only Retry repeats the write; any other answer gives up and traces
    // Cancel as -1.
    for (;;) {
        try {
            write();
            // Moving the baseline after a successful write makes a later save do nothing until a
            // value changes again.
            m_stored = m_values;
            return true;
        } catch (const Error& e) {
            const QString text =
                QStringLiteral("The payment details of sale %1 could not be saved.\n\n%2\n\n"
                               "Choose Retry to try again, or Cancel to go back without saving them.")
                    .arg(m_dealId)
                    .arg(reasonOf(e));
            if (m_ctx.prompter().message(text, kCaption, MsgIcon::Warning, MsgButtons::RetryCancel) != MsgAnswer::Retry) {
                cancel = -1;
                return false;
            }
        }
    }
}

} // namespace vk::sales
