#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vk {
class AppContext;
class Error;
class Procedure;
}

namespace vk::server {

class SoapClient;

// The certificate pool: the blocks of certificate numbers the administrator has
// issued to this installation (vkcp.sfx), the high-water mark of the numbers handed
// out, and the one-time move of the blocks out of the sales database. Every call
// opens the pool and closes it again, so several copies of the program can share it.
//
// The pool file is a plain SQLite database like the other files of the database
// folder: SQLite has no database password, so the file carries none.
class CertificatePool {
public:
    struct Block {
        QDate issued;
        long long start = 0;
        long long end = 0;
        QString type;  // "Internet", "Manual" or "Phone"
    };

    // What the Certificate Pool window shows: the blocks and the unused count.
    struct Summary {
        std::vector<Block> blocks;
        long long remaining = 0;
    };

    explicit CertificatePool(AppContext& ctx) : m_ctx(ctx) {}

    // The reason the last operation that reports its own failures (movePool,
    // loadPool, addManualBlock, removeAllCert, getCertificates) did not do its work;
    // empty after one that did.
    const QString& failure() const { return m_failure; }

    // PoolPath: the pool file when it exists, otherwise the sales database (the
    // blocks' old home).
    QString poolPath() const;
    // Move_Pool: creates the pool file once, with the old blocks of the sales
    // database and a high-water mark above every certificate already used. The file
    // appears only when it is complete: a step that fails stops the move, leaves the
    // blocks in the sales database and is reported through the handler. True when
    // the pool file exists afterwards.
    bool movePool();
    // The move for callers that take the failure themselves, when the pool file does
    // not exist yet: it exists afterwards, or a vk::Error tells why it could not be made.
    void ensurePool();
    // Remove_OldPool: deletes the blocks of the sales database's CertificatePool that
    // the pool holds (a block the pool lacks stays where it is). A failure is
    // reported and leaves them for the next run.
    void removeOldPool();

    // The readers throw vk::Error when the pool cannot be read: a damaged file is
    // not an empty pool.
    // LastCertificatNO: the highest End of all blocks; "0" when there is none.
    QString lastCertificatNO();
    // LastLoggedCN: the high-water mark of the numbers issued.
    long long lastLoggedCN();
    // NextCertificateNO: the next free number with six digits; "000000" when none is left.
    QString nextCertificateNO();
    // SaveCN: records a number as issued. The mark never goes down. Throws when it
    // cannot be written.
    void saveCN(const QString& certNo);
    // The certificate of a sale at its first contract print: a sale without one
    // ("N/A" or 0) gets the next free number, written into the sale and recorded as
    // issued in one transaction over both files, so a failed print never burns a
    // number and two copies printing at once never get the same one. Returns the
    // sale's certificate; "000000" (nothing written) when the pool is used up.
    // Throws when the sale does not exist or the files cannot be read or written.
    QString takeCertificate(long long dealId);
    // The next free number after mark in blocks (start, end) ordered by start; 0
    // when none is left.
    static long long nextFrom(const std::vector<std::pair<long long, long long>>& ranges, long long mark);
    // ReOrderThreshold: Icons.ReOrderAt of the program database, at least 10 (10
    // without the file, the table, a row or a value; a damaged file throws).
    int reOrderThreshold();
    // The unused numbers: LastCertificatNO - NextCertificateNO, 0 when none is left.
    long long remainingCount();
    // True when the supply has dropped to the reorder threshold or is used up.
    bool needsBlock();

    // Why a block cannot be stored (its start is not above 0, or its end lies
    // below its start); empty for a block that can.
    static QString blockFault(long long start, long long end);
    // SaveBlock: adds a block issued today. A block that blockFault refuses, or a
    // pool that cannot be written, throws vk::Error; nothing is stored then.
    void saveBlock(long long start, long long end, const QString& type);
    // AddBlock: adds a block obtained by telephone and reports the count added.
    // Throws as saveBlock does (the caller's handler reports it).
    void addBlock(const QString& start, const QString& end);
    // RemoveAllCert: deletes every block after the user confirms; the mark stays.
    // True when the blocks were deleted; a failure is reported and shown.
    bool removeAllCert();
    // The blocks in stored order.
    std::vector<Block> blocks();
    // Load_Pool of the Certificate Pool window: the blocks and the unused count. A
    // pool that cannot be read is reported and shown in the error box; nothing then.
    std::optional<Summary> loadPool();

    // "&Add Block" of the Certificate Pool window: the checks in their order, the
    // confirmation, the block stored as "Manual". True when it was stored; a failure
    // to store it is reported and shown.
    bool addManualBlock(const QString& startText, const QString& endText);
    // The lock of the Certificate Pool window: the typed text is the unlock text
    // (setting "Pool Unlock") in any letter case.
    bool unlocked(const QString& typed) const;

    // GetCertificates: asks the server for a block (RequestCertificates) and stores
    // it as "Internet". showProgress gets the server's message before the block is
    // stored. A failure is reported through the handler; a block the server issued
    // that cannot be stored (or whose end lies below its start) is also shown in a
    // message with its numbers, so that the dealer can enter it by hand. True when a
    // block was stored; false otherwise, with the reason as failure() (the server's
    // refusal, or a reply without a block, stores nothing and shows nothing).
    bool getCertificates(SoapClient& client, const std::function<void(const QString&)>& showProgress);

    // A failure of an action the user started: reported through the procedure's
    // handler, and shown in an error box when the handler shows nothing (silent
    // tracking), so that it is never lost. Keeps its text as failure().
    void showFailure(Procedure& proc, const Error& e);

private:
    QString poolFile() const;
    QString salesFile() const;
    void movePoolSteps();

    AppContext& m_ctx;
    QString m_failure;
};

} // namespace vk::server
