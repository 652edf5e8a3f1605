/*
 * Keeps the blocks of certificate numbers and the mark of the highest number issued. They live in
 * the sales database until movePool or ensurePool builds a separate pool file, and poolPath picks
 * whichever applies on each call. Every method opens its own Database connection, and writers wrap
 * their changes in a transaction. takeCertificate is the allocating path: it attaches the pool to
 * the sales database, reads the blocks and mark, and lets nextFrom pick the number. The window
 * actions keep their failure text in m_failure, which getCertificates reports through its
 * procedure and the others through showFailure.
 */
#include "CertificatePool.h"

#include "SoapClient.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTimer>
#include <cmath>
#include <optional>

namespace vk::server {

namespace {

const QString kModule = QStringLiteral("modCertificates");
const QString kWindow = QStringLiteral("frmCert");
const QString kNotice = QStringLiteral("Notice");
const QString kInRange = QStringLiteral("Certificates already exist in this range!");

// The sale with the highest certificate (a certificate of "N/A" counts as 0).
const QString kHighestCertificate =
    QStringLiteral("SELECT Val([Warranty Certificate]) FROM [Deal] ORDER BY Val([Warranty Certificate]) DESC LIMIT 1");

// A number rounded to a whole number as the stored long fields take it (halves to even).
long long whole(double d)
{
    // llrint cannot represent an infinity or NaN, so these map to 0. Values beyond about ±9.2e18
    // are clamped before rounding for the same reason.
    if (!std::isfinite(d))
        return 0;
    if (d >= 9.2e18)
        return 9200000000000000000LL;
    if (d <= -9.2e18)
        return -9200000000000000000LL;
    // Uses the current rounding mode, by default to nearest with halves to even: 2.5 gives 2 and
    // 3.5 gives 4.
    return std::llrint(d);
}

long long wholeOf(const QString& text)
{
    return whole(text::val(text));
}

// Format "00000#": at least six digits, zero-filled.
QString sixDigits(long long n)
{
    // 42 gives 000042, 1234567 keeps its seven digits, and -7 gives -000007.
    const QString digits = QString::number(n < 0 ? -n : n).rightJustified(6, QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace

QString CertificatePool::poolFile() const
{
    return dbfile::path(m_ctx.dbFolder, DbFile::Pool);
}

QString CertificatePool::salesFile() const
{
    return dbfile::path(m_ctx.dbFolder, DbFile::Sales);
}

QString CertificatePool::poolPath() const
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function PoolPath"));
    const QString pool = poolFile();
    // Checked on every call, so readers switch to the pool file as soon as a move has renamed it
    // into place.
    return QFileInfo::exists(pool) ? pool : salesFile();
}

void CertificatePool::removeOldPool()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Remove_OldPool"));
    // A failure leaves the old blocks where they are; they are in the pool already,
    // and the next start removes them.
    proc.run([&] {
        Database db(salesFile());
        // There is nothing to remove when the sales database has no CertificatePool table or the
        // table is empty.
        if (!db.hasTable(QStringLiteral("CertificatePool")) ||
            db.scalar(QStringLiteral("SELECT count(*) FROM [CertificatePool]")).toLongLong() == 0)
            return;
        {
            // Checked on its own, so that a damaged pool is named as such.
            Database pool(poolFile());
            pool.scalar(QStringLiteral("SELECT count(*) FROM [CertificatePool]"));
        }
        // The pool is attached to the sales connection so that one DELETE can compare both tables.
        db.exec(QStringLiteral("ATTACH DATABASE ? AS [pool]"), {poolFile()});
        // The transaction starts after the attach. A block counts as held by the pool only when
        // Start and End both match.
        Database::Transaction tx(db);
        // Only what the pool holds goes: a block that never reached it is kept.
        db.exec(QStringLiteral("DELETE FROM [main].[CertificatePool] WHERE EXISTS (SELECT 1 FROM "
                               "[pool].[CertificatePool] AS p WHERE p.[Start] = [main].[CertificatePool].[Start] "
                               "AND p.[End] = [main].[CertificatePool].[End])"));
        tx.commit();
    });
}

bool CertificatePool::movePool()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Move_Pool"));
    m_failure.clear();
    // Once the pool file exists the move is done, and only leftover blocks in the sales database
    // are cleared.
    if (QFileInfo::exists(poolFile())) {
        removeOldPool();
        return true;
    }
    try {
        movePoolSteps();
    } catch (const std::exception& ex) {
        const auto* vkError = dynamic_cast<const Error*>(&ex);
        // An Error keeps its number and category. Any other exception becomes Error 51 with its
        // what() text.
        const Error e = vkError ? *vkError : Error(51, QString::fromUtf8(ex.what()), kModule);
        m_failure = e.description();
        // The handler's answer may end the program. Either way the move returns false, and the
        // blocks stay in the sales database.
        if (proc.report(e) == action::EndProgram)
            m_ctx.trace().endProgram();
        return false;
    }
    return true;
}

void CertificatePool::ensurePool()
{
    // Traced under the same name as movePool. Unlike movePool, it lets exceptions from
    // movePoolSteps pass to the caller and does not call removeOldPool when the pool already
    // exists.
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Move_Pool"));
    m_failure.clear();
    if (!QFileInfo::exists(poolFile()))
        movePoolSteps();
}

void CertificatePool::movePoolSteps()
{
    const QString pool = poolFile();
    // The file is built under another name and appears only when complete: a move
    // cut short leaves no pool file, so the next start moves the old blocks again
    // instead of taking an empty pool for a finished move. Every step must succeed:
    // a pool without the old blocks or without the mark would lose blocks or hand
    // out numbers already in use.
    const QString partial = pool + QStringLiteral(".new");
    const auto fail = [&](const QString& why) {
        throw Error(err::FileAccess,
                    QStringLiteral("The certificate pool could not be moved out of the sales database: %1").arg(why),
                    kModule, Error::Category::File);
    };
    // An earlier move cut short leaves its file and maybe its journal; a journal left
    // beside a new file of the same name would be played back into it.
    const auto removePartial = [&] {
        // The journal is removed before the file. gone turns false if either exists and cannot be
        // deleted.
        bool gone = true;
        for (const QString& f : {partial + QStringLiteral("-journal"), partial})
            if (QFileInfo::exists(f) && !QFile::remove(f))
                gone = false;
        return gone;
    };
    if (!removePartial())
        fail(QStringLiteral("the unfinished file %1 of an earlier move cannot be removed").arg(partial));
    try {
        {
            // Each inner scope closes its connection before the next file step, the last one
            // before the rename.
            Database db(partial, Database::Open::Create);
            schema::create(db, DbFile::Pool, schema::lastStep());
        }

        std::vector<QSqlRecord> oldBlocks;
        long long mark = 0;
        {
            Database db(salesFile());
            // A sales database without the table contributes no blocks, but still supplies the
            // mark.
            if (db.hasTable(QStringLiteral("CertificatePool")))
                oldBlocks =
                    db.rows(QStringLiteral("SELECT [Issued], [Start], [End], [Type] FROM [CertificatePool]"));
            // The first number issued after the move lies above every certificate in use.
            const QVariant highest = db.scalar(kHighestCertificate);
            // Example: a highest certificate of 150 gives mark 151. When the query yields no valid
            // value, the mark stays 0.
            if (highest.isValid())
                mark = whole(highest.toDouble()) + 1;
        }
        {
            Database db(partial);
            // Blocks and mark go in one transaction, so the partial file holds both or neither.
            Database::Transaction tx(db);
            QSqlQuery insert = db.prepare(
                QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES (?, ?, ?, ?)"));
            for (const QSqlRecord& r : oldBlocks)
                db.execPrepared(insert, {r.value(0), r.value(1), r.value(2), r.value(3)});
            db.exec(QStringLiteral("INSERT INTO [General] ([LastCertificate]) VALUES (?)"), {QString::number(mark)});
            tx.commit();
        }
        // The rename fails when the target already exists. If the pool is then present, that pool
        // is kept and this file is dropped.
        if (!QFile::rename(partial, pool)) {
            // Another copy of the program finished its move first: its pool stands.
            if (!QFileInfo::exists(pool))
                fail(QStringLiteral("%1 cannot be renamed to %2").arg(partial, pool));
            removePartial();
        }
    } catch (...) {
        // Any failure, including one thrown by fail() above, deletes the partial file and passes
        // the exception on. removeOldPool is then never reached.
        removePartial();
        throw;
    }
    // The old blocks go only once they are in the pool.
    removeOldPool();
}

QString CertificatePool::lastCertificatNO()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function LastCertificatNO"));
    Database db(poolPath());
    const QVariant v = db.scalar(QStringLiteral("SELECT max([End]) FROM [CertificatePool]"));
    // max over no rows yields NULL, which gives "0". A stored 399.4 is rounded to 399.
    return v.isValid() && !v.isNull() ? QString::number(whole(v.toDouble())) : QStringLiteral("0");
}

long long CertificatePool::lastLoggedCN()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function LastLoggedCN"));
    const QString path = poolPath();
    Database db(path);
    // Only the pool file has a General table holding the mark. Before the move, the value comes
    // from the sales certificates instead.
    if (path == poolFile()) {
        const QVariant v = db.scalar(QStringLiteral("SELECT [LastCertificate] FROM [General] LIMIT 1"));
        return v.isValid() ? wholeOf(text::str(v)) : 0;
    }
    // No pool yet: the highest certificate a sale carries.
    const QVariant v = db.scalar(kHighestCertificate);
    return v.isValid() ? whole(v.toDouble()) : 0;
}

QString CertificatePool::nextCertificateNO()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function NextCertificateNO"));
    std::vector<std::pair<long long, long long>> ranges;
    {
        Database db(poolPath());
        QSqlQuery q = db.exec(QStringLiteral("SELECT [Start], [End] FROM [CertificatePool] ORDER BY [Start] ASC"));
        while (q.next())
            ranges.emplace_back(whole(q.value(0).toDouble()), whole(q.value(1).toDouble()));
    }
    // With no blocks at all the result is 000000; otherwise nextFrom works from the current mark.
    return sixDigits(ranges.empty() ? 0 : nextFrom(ranges, lastLoggedCN()));
}

QString CertificatePool::takeCertificate(long long dealId)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function TakeCertificate"),
                   [&] { return TraceArgs().add(u"DealID", dealId).text(); });
    // The pool file must exist before it can be attached. ensurePool throws when the file cannot
    // be made.
    ensurePool();
    {
        // Read on its own first, so that a damaged pool is named as such and not as
        // the sales database it is attached to.
        Database pool(poolFile());
        pool.scalar(QStringLiteral("SELECT count(*) FROM [CertificatePool]"));
        pool.scalar(QStringLiteral("SELECT count(*) FROM [General]"));
    }
    // The connection, and the attachment with it, closes on the way out.
    Database db(salesFile());
    db.exec(QStringLiteral("ATTACH DATABASE ? AS [pool]"), {poolFile()});
    // One write transaction over the sale and the pool: the other copies wait, and
    // the number lands on the sale and in the mark together or not at all.
    Database::Transaction tx(db);
    // Read inside the write transaction, so no other copy can give this sale a number between this
    // read and the update.
    const auto sale = db.rows(QStringLiteral("SELECT [Warranty Certificate] FROM [Deal] WHERE [ID] = ?"), {dealId});
    if (sale.empty())
        throw Error(err::InvalidArgument, QStringLiteral("There is no sale with ID %1.").arg(dealId), kModule,
                    Error::Category::Data);
    QString certificate = text::str(sale[0].value(0));
    // A sale with a nonzero certificate keeps it: a reprint returns the same number and writes
    // nothing.
    if (wholeOf(certificate) != 0)
        return certificate;
    std::vector<std::pair<long long, long long>> ranges;
    QSqlQuery q = db.exec(QStringLiteral("SELECT [Start], [End] FROM [pool].[CertificatePool] ORDER BY [Start] ASC"));
    while (q.next())
        ranges.emplace_back(whole(q.value(0).toDouble()), whole(q.value(1).toDouble()));
    const QVariant mark = db.scalar(QStringLiteral("SELECT [LastCertificate] FROM [pool].[General] LIMIT 1"));
    const long long next = ranges.empty() ? 0 : nextFrom(ranges, mark.isValid() ? wholeOf(text::str(mark)) : 0);
    certificate = sixDigits(next);
    // A used-up pool returns 000000 before any write. The sale and the mark stay unchanged, and
    // the transaction is never committed.
    if (next == 0)
        return certificate;
    db.exec(QStringLiteral("UPDATE [Deal] SET [Warranty Certificate] = ? WHERE [ID] = ?"), {certificate, dealId});
    // The mark row is updated when it exists and inserted otherwise.
    if (mark.isValid())
        db.exec(QStringLiteral("UPDATE [pool].[General] SET [LastCertificate] = ?"), {QString::number(next)});
    else
        db.exec(QStringLiteral("INSERT INTO [pool].[General] ([LastCertificate]) VALUES (?)"), {QString::number(next)});
    tx.commit();
    return certificate;
}

long long CertificatePool::nextFrom(const std::vector<std::pair<long long, long long>>& ranges, long long mark)
{
    if (ranges.empty())
        return 0;
    const long long candidate = mark + 1;
    // A mark of -1 makes the candidate 0, which takes the first block's start.
    if (candidate == 0)
        return ranges.front().first;
    // Ranges must be sorted by start. With blocks (100,199) and (300,399): mark 150 gives 151,
    // inside the first block. Mark 199 gives 200, which lies below the second block, so 300 is
    // returned. Mark 399 gives 400, past every block, so 0 is returned.
    for (const auto& [start, end] : ranges) {
        if (start <= candidate && candidate <= end)
            return candidate;
        if (candidate < start && candidate < end)
            return start;
    }
    return 0;
}

void CertificatePool::saveCN(const QString& certNo)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub SaveCN"),
                   [&] { return TraceArgs().add(u"CertNO", certNo).text(); });
    Database db(poolFile());
    // Read and write under one lock, so two copies printing at once keep the higher mark.
    Database::Transaction tx(db);
    const QVariant mark = db.scalar(QStringLiteral("SELECT [LastCertificate] FROM [General] LIMIT 1"));
    // With no mark row, the number becomes the mark. Otherwise the values are compared as numbers,
    // so 000200 beats 150, and a lower or equal number leaves the mark as it is.
    if (!mark.isValid())
        db.exec(QStringLiteral("INSERT INTO [General] ([LastCertificate]) VALUES (?)"), {certNo.trimmed()});
    else if (text::val(text::str(mark)) < text::val(certNo))
        db.exec(QStringLiteral("UPDATE [General] SET [LastCertificate] = ?"), {certNo.trimmed()});
    tx.commit();
}

int CertificatePool::reOrderThreshold()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function ReOrderThreshold"));
    // This value is both the fallback and the floor of the result.
    constexpr int kLeast = 10;
    const QString path = dbfile::path(m_ctx.dbFolder, DbFile::Program);
    if (!QFileInfo::exists(path))
        return kLeast;
    Database db(path);
    if (!db.hasTable(QStringLiteral("Icons")))
        return kLeast;
    const QVariant v = db.scalar(QStringLiteral("SELECT [ReOrderAt] FROM [Icons] LIMIT 1"));
    if (!v.isValid() || v.isNull())
        return kLeast;
    const long long at = whole(text::val(text::str(v)));
    // ReOrderAt 5 gives 10, 50000 gives 32767, and 25 stays 25.
    return at < kLeast ? kLeast : (at > 32767 ? 32767 : static_cast<int>(at));
}

long long CertificatePool::remainingCount()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function RemainingCount"));
    const long long next = wholeOf(nextCertificateNO());
    if (next == 0)
        return 0;
    // Example: a last number of 399 and a next number of 151 give 248.
    return wholeOf(lastCertificatNO()) - next;
}

bool CertificatePool::needsBlock()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function NeedsBlock"));
    const long long next = wholeOf(nextCertificateNO());
    if (next == 0)
        return true;
    // With threshold 10, last 399 and next 390, the difference is 9, which is within the
    // threshold, so the result is true.
    return reOrderThreshold() >= wholeOf(lastCertificatNO()) - next;
}

QString CertificatePool::blockFault(long long start, long long end)
{
    // The start is checked first, so (0, -5) is reported for its start.
    if (start <= 0)
        return QStringLiteral("The certificate block %1 to %2 was not stored: its start must be greater than 0.")
            .arg(start)
            .arg(end);
    if (end < start)
        return QStringLiteral("The certificate block %1 to %2 was not stored: its end lies below its start.")
            .arg(start)
            .arg(end);
    return {};
}

void CertificatePool::saveBlock(long long start, long long end, const QString& type)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub SaveBlock"), [&] {
        return TraceArgs().add(u"Start_B", start).add(u"End_B", end).add(u"Type_B", type).text();
    });
    if (const QString fault = blockFault(start, end); !fault.isEmpty())
        throw Error(err::InvalidArgument, fault, kModule, Error::Category::Data);
    // Goes through poolPath, so before the move the block lands in the sales database's table.
    Database db(poolPath());
    Database::Transaction tx(db);
    // Issued is today's date from the context clock.
    db.exec(QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES (?, ?, ?, ?)"),
            {m_ctx.clock().today(), start, end, type});
    tx.commit();
}

void CertificatePool::addBlock(const QString& start, const QString& end)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub AddBlock"),
                   [&] { return TraceArgs().add(u"B_Start", start).add(u"B_End", end).text(); });
    // Both texts are rounded through wholeOf. If saveBlock throws, the message below is skipped.
    saveBlock(wholeOf(start), wholeOf(end), QStringLiteral("Phone"));
    // The reported count is End minus Start: a block from 100 to 199 reports 99.
    m_ctx.prompter().message(QString::number(whole(text::val(end) - text::val(start))) +
                                 QStringLiteral(" Certificates Added!"),
                             QStringLiteral("Certificate Block Added"), MsgIcon::Information, MsgButtons::Ok);
}

void CertificatePool::showFailure(Procedure& proc, const Error& e)
{
    m_failure = e.description();
    // Read before reporting, so the box below appears only when the handler tracks silently.
    const bool shown = !m_ctx.trace().silent();
    if (proc.report(e) == action::EndProgram)
        m_ctx.trace().endProgram();
    if (!shown)
        m_ctx.prompter().message(e.description(), QStringLiteral("Error"), MsgIcon::Critical, MsgButtons::Ok);
}

namespace {

// The error of an exception caught at a window's action.
Error errorOf(const std::exception& ex)
{
    if (const auto* e = dynamic_cast<const Error*>(&ex))
        return *e;
    return Error(51, QString::fromUtf8(ex.what()), kModule);
}

} // namespace

bool CertificatePool::removeAllCert()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub RemoveAllCert"));
    m_failure.clear();
    // Any answer but Yes returns false and leaves failure() empty.
    if (m_ctx.prompter().message(QStringLiteral("Delete All Certificates?  Are you sure?"),
                                 QStringLiteral("Delete All"), MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    try {
        Database db(poolPath());
        Database::Transaction tx(db);
        // Only CertificatePool rows are deleted; the mark in General stays.
        db.exec(QStringLiteral("DELETE FROM [CertificatePool]"));
        tx.commit();
    } catch (const std::exception& ex) {
        showFailure(proc, errorOf(ex));
        return false;
    }
    return true;
}

std::vector<CertificatePool::Block> CertificatePool::blocks()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function Blocks"));
    std::vector<Block> result;
    Database db(poolPath());
    // Without an order the blocks come as they were stored.
    QSqlQuery q = db.exec(QStringLiteral("SELECT [Issued], [Start], [End], [Type] FROM [CertificatePool]"));
    while (q.next())
        result.push_back({text::toDate(q.value(0)), whole(q.value(1).toDouble()), whole(q.value(2).toDouble()),
                          text::str(q.value(3))});
    return result;
}

std::optional<CertificatePool::Summary> CertificatePool::loadPool()
{
    // Traced under the window's name rather than the module's.
    Procedure proc(m_ctx.trace(), kWindow, QStringLiteral("Sub Load_Pool"));
    m_failure.clear();
    try {
        Summary s;
        s.blocks = blocks();
        s.remaining = remainingCount();
        return s;
    } catch (const std::exception& ex) {
        showFailure(proc, errorOf(ex));
        return std::nullopt;
    }
}

bool CertificatePool::addManualBlock(const QString& startText, const QString& endText)
{
    Procedure proc(m_ctx.trace(), kWindow, QStringLiteral("Sub Command1_Click"));
    m_failure.clear();
    const double start = text::val(startText);
    const double end = text::val(endText);
    const auto refuse = [&](const QString& why) {
        m_failure = why;
        m_ctx.prompter().beep();
        m_ctx.prompter().message(why, kNotice, MsgIcon::Warning, MsgButtons::Ok);
        return false;
    };
    try {
        // The values are compared as doubles after text::val. The checks run in this order, and
        // the first refusal wins.
        if (start == 0)
            return refuse(QStringLiteral("Start value must be greater than 0!"));
        if (end == 0)
            return refuse(QStringLiteral("End value must be greater than 0!"));
        if (start > end)
            return refuse(QStringLiteral("End value must be greater than Start value!"));
        // Example: with a highest End of 399, a start of 350 or 399 is refused.
        if (start <= text::val(lastCertificatNO()))
            return refuse(kInRange);
        {
            Database sales(salesFile());
            // Any sale whose certificate value falls between start and end, inclusive, counts as
            // an overlap.
            const QVariant used = sales.scalar(
                QStringLiteral("SELECT [Warranty Certificate] FROM [Deal] WHERE Val([Warranty Certificate]) >= ? "
                               "AND Val([Warranty Certificate]) <= ? ORDER BY [Warranty Certificate] ASC LIMIT 1"),
                {start, end});
            if (used.isValid())
                return refuse(kInRange);
        }
        // Declining the confirmation returns false and leaves failure() empty.
        if (m_ctx.prompter().message(QStringLiteral("Commit Certificates?"), QStringLiteral("Confirm Add"),
                                     MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
            return false;
        saveBlock(whole(start), whole(end), QStringLiteral("Manual"));
    } catch (const std::exception& ex) {
        showFailure(proc, errorOf(ex));
        return false;
    }
    m_ctx.prompter().message(QStringLiteral("Certificates Added!"), QStringLiteral("DONE"), MsgIcon::Information,
                             MsgButtons::Ok);
    return true;
}

bool CertificatePool::unlocked(const QString& typed) const
{
    // Both sides are uppercased, so letter case does not matter.
    return typed.toUpper() == m_ctx.settings().read(settings::Options, QStringLiteral("Pool Unlock")).toUpper();
}

bool CertificatePool::getCertificates(SoapClient& client, const std::function<void(const QString&)>& showProgress)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub GetCertificates"));
    m_failure.clear();
    // The dealer must learn of a block the server issued and this pool does not hold:
    // its numbers go into the message, to be entered by hand.
    const auto notStored = [&](long long start, long long end, const QString& why) {
        // Shows the block's numbers to the dealer, then returns an Error for the caller to throw.
        m_ctx.prompter().message(
            QStringLiteral("The server issued the certificate block %1 to %2, but it could not be stored in the "
                           "certificate pool:\r\n%3\r\n\r\nPlease write these numbers down and enter the block in the "
                           "Certificate Pool window, or call the administrator.")
                .arg(start)
                .arg(end)
                .arg(why),
            QStringLiteral("Certificate Block Not Stored"), MsgIcon::Critical, MsgButtons::Ok);
        return Error(err::FileAccess,
                     QStringLiteral("The certificate block %1 to %2 issued by the server was not stored: %3")
                         .arg(start)
                         .arg(end)
                         .arg(why),
                     kModule, Error::Category::Data);
    };
    // True when a block was stored; a refusal or a reply without a block stores
    // nothing and shows nothing, its text kept as the failure.
    const auto request = [&] {
        // Each request reads the account identity afresh and sends it with the call.
        const AccountIdentity id = getUserData(m_ctx);
        const CallResult reply = client.call(Method::RequestCertificates,
                                             {{QStringLiteral("UserName"), id.userName},
                                              {QStringLiteral("UserID"), id.userId}});
        // A call failure is thrown as it is, and the outer handler keeps its text in m_failure.
        if (reply.failure)
            throw *reply.failure;
        const QString serverMsg = reply.value(QStringLiteral("ServerMSG"));
        if (SoapClient::isRefusal(serverMsg)) {
            m_failure = serverMsg;
            return false;
        }
        // ServerERROR and ServerERRORNum are read with the rest but not acted on.
        const long long start = wholeOf(reply.value(QStringLiteral("BlockStart")));
        const long long end = wholeOf(reply.value(QStringLiteral("BlockEnd")));
        // A start of 0 or below means the server issued no block. The server's message, or a fixed
        // text when it is blank, becomes the failure.
        if (start <= 0) {
            m_failure = serverMsg.trimmed().isEmpty() ? QStringLiteral("The server issued no certificate block.")
                                                      : serverMsg;
            return false;
        }
        if (end < start)
            throw notStored(start, end, QStringLiteral("its end lies below its start."));
        if (showProgress)
            showProgress(serverMsg);
        // The message stays readable for a moment; the window keeps repainting.
        QEventLoop wait;
        // The loop ends through quit after one second. User input is excluded during the wait.
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        try {
            saveBlock(start, end, QStringLiteral("Internet"));
        } catch (const std::exception& ex) {
            // A storage failure is rethrown through notStored, which shows the dealer the block's
            // numbers.
            throw notStored(start, end, errorOf(ex).description());
        }
        return true;
    };
    bool stored = false;
    proc.run([&] {
        try {
            stored = request();
        } catch (const std::exception& ex) {
            // The text is kept before proc.run receives the exception to report, and stored stays
            // false.
            m_failure = errorOf(ex).description();
            throw;
        }
    });
    return stored;
}

} // namespace vk::server
