#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace vk {
class AppContext;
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

    explicit CertificatePool(AppContext& ctx) : m_ctx(ctx) {}

    // PoolPath: the pool file when it exists, otherwise the sales database (the
    // blocks' old home).
    QString poolPath() const;
    // Move_Pool: creates the pool file once, with the old blocks of the sales
    // database and a high-water mark above every certificate already used. Every
    // error is ignored; a failing step is skipped.
    void movePool();
    // Remove_OldPool: empties the sales database's CertificatePool (errors ignored).
    void removeOldPool();

    // LastCertificatNO: the highest End of all blocks; "0" when there is none.
    QString lastCertificatNO();
    // LastLoggedCN: the high-water mark of the numbers issued.
    long long lastLoggedCN();
    // NextCertificateNO: the next free number with six digits; "000000" when none is left.
    QString nextCertificateNO();
    // SaveCN: records a number as issued. The mark never goes down.
    void saveCN(const QString& certNo);
    // The certificate of a sale at its first contract print: a sale without one
    // ("N/A" or 0) gets the next free number, written into the sale and recorded as
    // issued in one transaction over both files, so a failed print never burns a
    // number and two copies printing at once never get the same one. Returns the
    // sale's certificate; "000000" (nothing written) when the pool is used up.
    // Throws when the sale does not exist or the files cannot be written.
    QString takeCertificate(long long dealId);
    // The next free number after mark in blocks (start, end) ordered by start; 0
    // when none is left.
    static long long nextFrom(const std::vector<std::pair<long long, long long>>& ranges, long long mark);
    // ReOrderThreshold: Icons.ReOrderAt of the program database, at least 10.
    int reOrderThreshold();
    // The unused numbers: LastCertificatNO - NextCertificateNO, 0 when none is left.
    long long remainingCount();
    // True when the supply has dropped to the reorder threshold or is used up.
    bool needsBlock();

    // SaveBlock: adds a block issued today.
    void saveBlock(long long start, long long end, const QString& type);
    // AddBlock: adds a block obtained by telephone and reports the count added.
    void addBlock(const QString& start, const QString& end);
    // RemoveAllCert: deletes every block after the user confirms; the mark stays.
    // True when the blocks were deleted.
    bool removeAllCert();
    // The blocks in stored order.
    std::vector<Block> blocks();

    // "&Add Block" of the Certificate Pool window: the checks in their order, the
    // confirmation, the block stored as "Manual". True when it was stored.
    bool addManualBlock(const QString& startText, const QString& endText);
    // The lock of the Certificate Pool window: the typed text is the unlock text
    // (setting "Pool Unlock") in any letter case.
    bool unlocked(const QString& typed) const;

    // GetCertificates: asks the server for a block (RequestCertificates) and stores
    // it as "Internet". showProgress gets the server's message before the block is
    // stored.
    void getCertificates(SoapClient& client, const std::function<void(const QString&)>& showProgress);

private:
    QString poolFile() const;
    QString salesFile() const;

    AppContext& m_ctx;
};

} // namespace vk::server
