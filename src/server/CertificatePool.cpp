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
    if (!std::isfinite(d))
        return 0;
    if (d >= 9.2e18)
        return 9200000000000000000LL;
    if (d <= -9.2e18)
        return -9200000000000000000LL;
    return std::llrint(d);
}

long long wholeOf(const QString& text)
{
    return whole(text::val(text));
}

// Format "00000#": at least six digits, zero-filled.
QString sixDigits(long long n)
{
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
    return QFileInfo::exists(pool) ? pool : salesFile();
}

void CertificatePool::removeOldPool()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Remove_OldPool"));
    Procedure::ignoreErrors([&] {
        Database db(salesFile());
        Database::Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM [CertificatePool]"));
        tx.commit();
    });
}

void CertificatePool::movePool()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Move_Pool"));
    const QString pool = poolFile();
    if (QFileInfo::exists(pool)) {
        removeOldPool();
        return;
    }
    // The file is built under another name and appears only when complete: a move
    // cut short leaves no pool file, so the next start moves the old blocks again
    // instead of taking an empty pool for a finished move.
    const QString partial = pool + QStringLiteral(".new");
    Procedure::ignoreErrors([&] {
        QFile::remove(partial);
        Database db(partial, Database::Open::Create);
        schema::create(db, DbFile::Pool, schema::lastStep());
    });

    std::vector<QSqlRecord> oldBlocks;
    Procedure::ignoreErrors([&] {
        Database db(salesFile());
        oldBlocks = db.rows(QStringLiteral("SELECT [Issued], [Start], [End], [Type] FROM [CertificatePool]"));
    });
    bool copied = false;
    if (!oldBlocks.empty()) {
        Procedure::ignoreErrors([&] {
            Database db(partial);
            Database::Transaction tx(db);
            QSqlQuery insert = db.prepare(
                QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES (?, ?, ?, ?)"));
            for (const QSqlRecord& r : oldBlocks)
                db.execPrepared(insert, {r.value(0), r.value(1), r.value(2), r.value(3)});
            tx.commit();
            copied = true;
        });
    }

    // The first number issued after the move lies above every certificate in use.
    long long mark = 0;
    Procedure::ignoreErrors([&] {
        Database db(salesFile());
        const QVariant highest = db.scalar(kHighestCertificate);
        if (highest.isValid())
            mark = whole(highest.toDouble()) + 1;
    });
    Procedure::ignoreErrors([&] {
        Database db(partial);
        Database::Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO [General] ([LastCertificate]) VALUES (?)"), {QString::number(mark)});
        tx.commit();
    });

    bool moved = false;
    Procedure::ignoreErrors([&] {
        moved = QFile::rename(partial, pool);
        if (!moved)
            QFile::remove(partial);
    });
    // The old blocks go only once they are in the pool.
    if (moved && copied)
        removeOldPool();
}

QString CertificatePool::lastCertificatNO()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function LastCertificatNO"));
    QString result = QStringLiteral("0");
    proc.run([&] {
        Database db(poolPath());
        const QVariant v = db.scalar(QStringLiteral("SELECT max([End]) FROM [CertificatePool]"));
        if (v.isValid() && !v.isNull())
            result = QString::number(whole(v.toDouble()));
    });
    return result;
}

long long CertificatePool::lastLoggedCN()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function LastLoggedCN"));
    long long result = 0;
    proc.run([&] {
        const QString path = poolPath();
        Database db(path);
        if (path == poolFile()) {
            const QVariant v = db.scalar(QStringLiteral("SELECT [LastCertificate] FROM [General] LIMIT 1"));
            result = v.isValid() ? wholeOf(text::str(v)) : 0;
        } else {
            // No pool yet: the highest certificate a sale carries.
            const QVariant v = db.scalar(kHighestCertificate);
            result = v.isValid() ? whole(v.toDouble()) : 0;
        }
    });
    return result;
}

QString CertificatePool::nextCertificateNO()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function NextCertificateNO"));
    long long result = 0;
    proc.run([&] {
        std::vector<std::pair<long long, long long>> ranges;
        {
            Database db(poolPath());
            QSqlQuery q = db.exec(QStringLiteral("SELECT [Start], [End] FROM [CertificatePool] ORDER BY [Start] ASC"));
            while (q.next())
                ranges.emplace_back(whole(q.value(0).toDouble()), whole(q.value(1).toDouble()));
        }
        if (ranges.empty())
            return;
        result = nextFrom(ranges, lastLoggedCN());
    });
    return sixDigits(result);
}

QString CertificatePool::takeCertificate(long long dealId)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function TakeCertificate"),
                   [&] { return TraceArgs().add(u"DealID", dealId).text(); });
    if (!QFileInfo::exists(poolFile()))
        movePool();
    Database db(salesFile());
    db.exec(QStringLiteral("ATTACH DATABASE ? AS [pool]"), {poolFile()});
    QString certificate;
    try {
        // One write transaction over the sale and the pool: the other copies wait,
        // and the number lands on the sale and in the mark together or not at all.
        Database::Transaction tx(db);
        const auto sale = db.rows(QStringLiteral("SELECT [Warranty Certificate] FROM [Deal] WHERE [ID] = ?"), {dealId});
        if (sale.empty())
            throw Error(err::InvalidArgument, QStringLiteral("There is no sale with ID %1.").arg(dealId), kModule,
                        Error::Category::Data);
        certificate = text::str(sale[0].value(0));
        if (wholeOf(certificate) == 0) {
            std::vector<std::pair<long long, long long>> ranges;
            QSqlQuery q = db.exec(QStringLiteral("SELECT [Start], [End] FROM [pool].[CertificatePool] ORDER BY [Start] ASC"));
            while (q.next())
                ranges.emplace_back(whole(q.value(0).toDouble()), whole(q.value(1).toDouble()));
            const QVariant mark = db.scalar(QStringLiteral("SELECT [LastCertificate] FROM [pool].[General] LIMIT 1"));
            const long long next = ranges.empty() ? 0 : nextFrom(ranges, mark.isValid() ? wholeOf(text::str(mark)) : 0);
            certificate = sixDigits(next);
            if (next != 0) {
                db.exec(QStringLiteral("UPDATE [Deal] SET [Warranty Certificate] = ? WHERE [ID] = ?"), {certificate, dealId});
                if (mark.isValid())
                    db.exec(QStringLiteral("UPDATE [pool].[General] SET [LastCertificate] = ?"), {QString::number(next)});
                else
                    db.exec(QStringLiteral("INSERT INTO [pool].[General] ([LastCertificate]) VALUES (?)"),
                            {QString::number(next)});
                tx.commit();
            }
        }
    } catch (...) {
        Procedure::ignoreErrors([&] { db.exec(QStringLiteral("DETACH DATABASE [pool]")); });
        throw;
    }
    Procedure::ignoreErrors([&] { db.exec(QStringLiteral("DETACH DATABASE [pool]")); });
    return certificate;
}

long long CertificatePool::nextFrom(const std::vector<std::pair<long long, long long>>& ranges, long long mark)
{
    if (ranges.empty())
        return 0;
    const long long candidate = mark + 1;
    if (candidate == 0)
        return ranges.front().first;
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
    proc.run([&] {
        Database db(poolFile());
        // Read and write under one lock, so two copies printing at once keep the higher mark.
        Database::Transaction tx(db);
        const QVariant mark = db.scalar(QStringLiteral("SELECT [LastCertificate] FROM [General] LIMIT 1"));
        if (!mark.isValid())
            db.exec(QStringLiteral("INSERT INTO [General] ([LastCertificate]) VALUES (?)"), {certNo.trimmed()});
        else if (text::val(text::str(mark)) < text::val(certNo))
            db.exec(QStringLiteral("UPDATE [General] SET [LastCertificate] = ?"), {certNo.trimmed()});
        tx.commit();
    });
}

int CertificatePool::reOrderThreshold()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function ReOrderThreshold"));
    constexpr int kLeast = 10;
    int result = kLeast;
    proc.run([&] {
        const QString path = dbfile::path(m_ctx.dbFolder, DbFile::Program);
        if (!QFileInfo::exists(path))
            return;
        Database db(path);
        if (!db.hasTable(QStringLiteral("Icons")))
            return;
        const QVariant v = db.scalar(QStringLiteral("SELECT [ReOrderAt] FROM [Icons] LIMIT 1"));
        if (!v.isValid() || v.isNull())
            return;
        const long long at = whole(text::val(text::str(v)));
        result = at < kLeast ? kLeast : (at > 32767 ? 32767 : static_cast<int>(at));
    });
    return result;
}

long long CertificatePool::remainingCount()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function RemainingCount"));
    const long long next = wholeOf(nextCertificateNO());
    if (next == 0)
        return 0;
    return wholeOf(lastCertificatNO()) - next;
}

bool CertificatePool::needsBlock()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function NeedsBlock"));
    const long long next = wholeOf(nextCertificateNO());
    if (next == 0)
        return true;
    return reOrderThreshold() >= wholeOf(lastCertificatNO()) - next;
}

void CertificatePool::saveBlock(long long start, long long end, const QString& type)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub SaveBlock"), [&] {
        return TraceArgs().add(u"Start_B", start).add(u"End_B", end).add(u"Type_B", type).text();
    });
    proc.run([&] {
        Database db(poolPath());
        Database::Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES (?, ?, ?, ?)"),
                {m_ctx.clock().today(), start, end, type});
        tx.commit();
    });
}

void CertificatePool::addBlock(const QString& start, const QString& end)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub AddBlock"),
                   [&] { return TraceArgs().add(u"B_Start", start).add(u"B_End", end).text(); });
    proc.run([&] {
        {
            Database db(poolPath());
            Database::Transaction tx(db);
            db.exec(QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES (?, ?, ?, ?)"),
                    {m_ctx.clock().today(), wholeOf(start), wholeOf(end), QStringLiteral("Phone")});
            tx.commit();
        }
        m_ctx.prompter().message(QString::number(whole(text::val(end) - text::val(start))) +
                                     QStringLiteral(" Certificates Added!"),
                                 QStringLiteral("Certificate Block Added"), MsgIcon::Information, MsgButtons::Ok);
    });
}

bool CertificatePool::removeAllCert()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub RemoveAllCert"));
    bool removed = false;
    proc.run([&] {
        if (m_ctx.prompter().message(QStringLiteral("Delete All Certificates?  Are you sure?"),
                                     QStringLiteral("Delete All"), MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
            return;
        Database db(poolPath());
        Database::Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM [CertificatePool]"));
        tx.commit();
        removed = true;
    });
    return removed;
}

std::vector<CertificatePool::Block> CertificatePool::blocks()
{
    Procedure proc(m_ctx.trace(), kWindow, QStringLiteral("Sub Load_Pool"));
    std::vector<Block> result;
    proc.run([&] {
        Database db(poolPath());
        // Without an order the blocks come as they were stored.
        QSqlQuery q = db.exec(QStringLiteral("SELECT [Issued], [Start], [End], [Type] FROM [CertificatePool]"));
        while (q.next())
            result.push_back({text::toDate(q.value(0)), whole(q.value(1).toDouble()), whole(q.value(2).toDouble()),
                              text::str(q.value(3))});
    });
    return result;
}

bool CertificatePool::addManualBlock(const QString& startText, const QString& endText)
{
    Procedure proc(m_ctx.trace(), kWindow, QStringLiteral("Sub Command1_Click"));
    bool stored = false;
    proc.run([&] {
        const double start = text::val(startText);
        const double end = text::val(endText);
        const auto refuse = [&](const QString& why) {
            m_ctx.prompter().beep();
            m_ctx.prompter().message(why, kNotice, MsgIcon::Warning, MsgButtons::Ok);
        };
        if (start == 0)
            return refuse(QStringLiteral("Start value must be greater than 0!"));
        if (end == 0)
            return refuse(QStringLiteral("End value must be greater than 0!"));
        if (start > end)
            return refuse(QStringLiteral("End value must be greater than Start value!"));
        if (start <= text::val(lastCertificatNO()))
            return refuse(kInRange);
        {
            Database sales(salesFile());
            const QVariant used = sales.scalar(
                QStringLiteral("SELECT [Warranty Certificate] FROM [Deal] WHERE Val([Warranty Certificate]) >= ? "
                               "AND Val([Warranty Certificate]) <= ? ORDER BY [Warranty Certificate] ASC LIMIT 1"),
                {start, end});
            if (used.isValid())
                return refuse(kInRange);
        }
        if (m_ctx.prompter().message(QStringLiteral("Commit Certificates?"), QStringLiteral("Confirm Add"),
                                     MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
            return;
        saveBlock(whole(start), whole(end), QStringLiteral("Manual"));
        stored = true;
        m_ctx.prompter().message(QStringLiteral("Certificates Added!"), QStringLiteral("DONE"), MsgIcon::Information,
                                 MsgButtons::Ok);
    });
    return stored;
}

bool CertificatePool::unlocked(const QString& typed) const
{
    return typed.toUpper() == m_ctx.settings().read(settings::Options, QStringLiteral("Pool Unlock")).toUpper();
}

void CertificatePool::getCertificates(SoapClient& client, const std::function<void(const QString&)>& showProgress)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub GetCertificates"));
    proc.run([&] {
        const AccountIdentity id = getUserData(m_ctx);
        const CallResult reply = client.call(Method::RequestCertificates,
                                             {{QStringLiteral("UserName"), id.userName},
                                              {QStringLiteral("UserID"), id.userId}});
        if (reply.failure)
            throw *reply.failure;
        const QString serverMsg = reply.value(QStringLiteral("ServerMSG"));
        if (SoapClient::isRefusal(serverMsg))
            return;
        // ServerERROR and ServerERRORNum are read with the rest but not acted on.
        const long long start = wholeOf(reply.value(QStringLiteral("BlockStart")));
        const long long end = wholeOf(reply.value(QStringLiteral("BlockEnd")));
        if (start <= 0)
            return;
        if (showProgress)
            showProgress(serverMsg);
        // The message stays readable for a moment; the window keeps repainting.
        QEventLoop wait;
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        saveBlock(start, end, QStringLiteral("Internet"));
    });
}

} // namespace vk::server
