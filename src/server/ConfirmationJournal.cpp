/*
 * Keeps one tab-separated line per server confirmation in a journal beside the sales database, and
 * replays it into the Deal table. append writes lines through durable::append. records reads them
 * back, passing over malformed or unterminated lines and duplicates. drop rewrites or removes the
 * file. replayConfirmations stamps every record in one transaction, then drops all records it
 * read. stampJournalAtStartUp turns what stays unstamped into one message per kind, built by
 * unstampedMessage.
 */
#include "ConfirmationJournal.h"

#include "common/AppContext.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "data/Database.h"
#include "data/DurableFile.h"
#include "data/FileModes.h"
#include "data/Schema.h"
#include "trace/Procedure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace vk::server {

namespace {

const QString kModule = QStringLiteral("frmTrans");

// Four fields joined by tabs: the kind word, the sale ID, the transaction ID and the ISO date,
// closed by a newline. The newline is what records() takes as proof that the line was written
// whole.
QByteArray line(const ConfirmedRecord& r)
{
    return (r.type == TransType::Sales ? QByteArrayLiteral("SALE") : QByteArrayLiteral("CANCEL")) + '\t' +
           QByteArray::number(r.id) + '\t' + QByteArray::number(r.transId) + '\t' +
           r.date.toString(Qt::ISODate).toLatin1() + '\n';
}

// Reads one line without its newline. It needs exactly four fields, a known kind word, two
// positive integer IDs and a valid ISO date. On false, r may be partly filled and must be
// discarded.
bool parse(const QByteArray& text, ConfirmedRecord& r)
{
    const QList<QByteArray> f = text.split('\t');
    if (f.size() != 4)
        return false;
    if (f[0] == "SALE")
        r.type = TransType::Sales;
    else if (f[0] == "CANCEL")
        r.type = TransType::Cancellations;
    else
        return false;
    bool okId = false, okTrans = false;
    r.id = f[1].toLongLong(&okId);
    r.transId = f[2].toLongLong(&okTrans);
    r.date = QDate::fromString(QString::fromLatin1(f[3]), Qt::ISODate);
    return okId && okTrans && r.id > 0 && r.transId > 0 && r.date.isValid();
}

} // namespace

ConfirmationJournal::ConfirmationJournal(const QString& dbFolder)
    : m_path(QDir(dbFolder).filePath(fileName()))
{
}

const QString& ConfirmationJournal::fileName()
{
    static const QString name = QStringLiteral("Confirmed.jnl");
    return name;
}

void ConfirmationJournal::append(const ConfirmedRecord& r)
{
    durable::append(m_path, line(r), filemode::secretMode(QFileInfo(m_path).absolutePath()));
}

std::vector<ConfirmedRecord> ConfirmationJournal::records() const
{
    std::vector<ConfirmedRecord> out;
    QFile f(m_path);
    if (!f.exists())
        return out;
    // An existing but unreadable file throws rather than reading as empty. Otherwise drop(), which
    // calls records(), would take it for an empty journal and remove it.
    if (!f.open(QIODevice::ReadOnly))
        throw Error(err::FileAccess,
                    QStringLiteral("Could not read the confirmation journal '%1': %2").arg(m_path, f.errorString()),
                    QString(), Error::Category::File);
    const QByteArray all = f.readAll();
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            break;  // no line break: the write was cut short before its flush
        ConfirmedRecord r;
        // A record equal in kind, IDs and date to one already read is kept once, because append
        // does not check for repeats.
        if (parse(all.mid(start, end - start), r) && std::find(out.begin(), out.end(), r) == out.end())
            out.push_back(r);
        start = end + 1;
    }
    return out;
}

void ConfirmationJournal::drop(const std::vector<ConfirmedRecord>& done)
{
    // Reads the file again instead of trusting the caller's list, so records appended since the
    // caller's read stay. Unparsable or cut-short lines are not written into the new file.
    std::vector<ConfirmedRecord> keep;
    for (const ConfirmedRecord& r : records())
        if (std::find(done.begin(), done.end(), r) == done.end())
            keep.push_back(r);
    if (keep.empty()) {
        durable::removeFile(m_path);
        return;
    }
    QByteArray content;
    for (const ConfirmedRecord& r : keep)
        content += line(r);
    const QString folder = QFileInfo(m_path).absolutePath();
    durable::replaceFile(m_path, content, filemode::secretMode(folder), folder);
}

JournalReplay replayConfirmations(AppContext& ctx)
{
    JournalReplay result;
    ConfirmationJournal journal(ctx.dbFolder);
    if (!QFileInfo::exists(journal.path()))
        return result;
    Procedure proc(ctx.trace(), kModule, QStringLiteral("Sub Stamp_Journal"));
    bool committed = false;
    try {
        const std::vector<ConfirmedRecord> records = journal.records();
        // Starts as every record, so a failure before the commit reports all of them as still
        // waiting.
        result.remaining = records;
        if (!records.empty()) {
            Database db(dbfile::path(ctx.dbFolder, DbFile::Sales));
            Database::Transaction tx(db);
            // Only a Deal whose TransID is 0 or null is stamped, so a sale keeps its first stamp.
            // The cancel statement likewise touches only rows not yet cancelled.
            QSqlQuery sale = db.prepare(QStringLiteral(
                "UPDATE [Deal] SET [TransID] = ?, [TransDate] = ?, [Selected] = 0 WHERE [ID] = ? AND "
                "([TransID] = 0 OR [TransID] IS NULL)"));
            QSqlQuery cancel = db.prepare(QStringLiteral(
                "UPDATE [Deal] SET [Cancelled] = -1, [Cancellation Date] = ?, [Selected] = 0, [CTransID] = ? WHERE "
                "[ID] = ? AND ([Cancelled] = 0 OR [Cancelled] IS NULL)"));
            std::vector<ConfirmedRecord> stamped;
            for (const ConfirmedRecord& r : records) {
                QSqlQuery& q = r.type == TransType::Sales ? sale : cancel;
                if (r.type == TransType::Sales)
                    db.execPrepared(q, {r.transId, r.date, r.id});
                else
                    db.execPrepared(q, {r.date, r.transId, r.id});
                // Zero rows means the sale was already stamped or no longer exists. The record is
                // left out of stamped but is still dropped below.
                if (q.numRowsAffected() > 0)
                    stamped.push_back(r);
            }
            // The prepared queries are released before the commit, so neither holds an active
            // statement on the connection when the transaction ends.
            sale = QSqlQuery();
            cancel = QSqlQuery();
            tx.commit();
            result.stamped = std::move(stamped);
        }
        // Set before drop, so a drop that throws after the committed stamps clears remaining in
        // the handler instead of reporting those records as waiting.
        committed = true;
        // Every record is now shown by its sale (or its sale is gone); a file of
        // lines cut short goes as well.
        result.remaining.clear();
        journal.drop(records);
    } catch (const Error& e) {
        // Stamped but still in the journal is harmless: the next pass finds the
        // sales stamped and drops the records.
        if (committed)
            result.remaining.clear();
        result.error = e.description();
        proc.report(e);
    }
    return result;
}

void stampJournalAtStartUp(AppContext& ctx)
{
    const JournalReplay replay = replayConfirmations(ctx);
    // Sale IDs are gathered in journal order, repeats included, while each transaction number is
    // listed once. For example, sales 12 and 15 of transaction 345 give ids 12, 15 and "345".
    for (TransType type : {TransType::Sales, TransType::Cancellations}) {
        std::vector<long long> ids;
        QStringList transIds;
        for (const ConfirmedRecord& r : replay.remaining) {
            if (r.type != type)
                continue;
            ids.push_back(r.id);
            if (!transIds.contains(QString::number(r.transId)))
                transIds << QString::number(r.transId);
        }
        if (!ids.empty())
            ctx.prompter().message(unstampedMessage(type, ids, transIds.join(QStringLiteral(", ")), replay.error, true),
                                   QStringLiteral("Unable To Update"), MsgIcon::Critical, MsgButtons::Ok);
    }
}

QString unstampedMessage(TransType type, const std::vector<long long>& ids, const QString& transIds,
                         const QString& reason, bool journaled)
{
    QStringList list;
    for (long long id : ids)
        list << QString::number(id);
    const QString what = type == TransType::Sales ? QStringLiteral("sale(s)") : QStringLiteral("cancellation(s)");
    // The first arg fills %1 with the count, and the four-argument arg fills %2 to %5. Sales 12
    // and 15 of "345" read "The server confirmed 2 sale(s) (ID# 12, 15, Trans-ID# 345) that could
    // not be marked as reported here".
    QString text = QStringLiteral("The server confirmed %1 %2 (ID# %3, Trans-ID# %4) that could not be marked as %5 "
                                  "here")
                       .arg(ids.size())
                       .arg(what, list.join(QStringLiteral(", ")), transIds,
                            type == TransType::Sales ? QStringLiteral("reported") : QStringLiteral("cancelled"));
    // Appended after the arg calls, so a percent sign in the reason is never taken as a
    // placeholder.
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    text += QStringLiteral("\r\n\r\n");
    text += journaled ? QStringLiteral("They are kept in the file %1 of the database folder and will be marked at the "
                                       "next transmission or start-up; they will not be sent again.")
                            .arg(ConfirmationJournal::fileName())
                      : QStringLiteral("They could not be recorded anywhere: please write these numbers down and mark "
                                       "the sales by hand, or they will be sent again.");
    return text;
}

} // namespace vk::server
