#pragma once

#include "Transmission.h"

#include <QDate>
#include <QString>
#include <vector>

namespace vk {
class AppContext;
}

namespace vk::server {

// One confirmation the server answered "YES": the sale, the run's transaction
// number and the day it was confirmed.
struct ConfirmedRecord {
    TransType type = TransType::Sales;
    long long id = 0;
    long long transId = 0;
    QDate date;
    bool operator==(const ConfirmedRecord&) const = default;
};

// The confirmations the server gave that the sales database may not show yet.
// Each one is appended and flushed to disk before its sale is stamped, so a
// stamp that fails (a lock held too long, a read-only or full disk, a crash)
// loses nothing: the next run and the next start-up stamp what the journal
// holds, and a sale in it is never sent again. The file is one line per
// confirmation; a line cut short by a crash is passed over.
class ConfirmationJournal {
public:
    explicit ConfirmationJournal(const QString& dbFolder);

    static const QString& fileName();
    const QString& path() const { return m_path; }

    // Appends the record and flushes it to disk; throws vk::Error when it cannot.
    void append(const ConfirmedRecord& r);
    // The records in the file (none when there is no file); throws when it
    // exists and cannot be read.
    std::vector<ConfirmedRecord> records() const;
    // Drops the given records: the file is replaced by one without them, or
    // removed when nothing is left. Throws when it cannot.
    void drop(const std::vector<ConfirmedRecord>& done);

private:
    QString m_path;
};

// What stamping the journal's records did.
struct JournalReplay {
    std::vector<ConfirmedRecord> stamped;    // now marked in the sales database
    std::vector<ConfirmedRecord> remaining;  // still only in the journal
    QString error;                           // why they remain; empty when none does
};

// Stamps every record the journal holds that its sale does not show yet (in one
// transaction) and drops the records from the journal. Records whose sale is
// already stamped, or gone, are dropped as well. Reports a failure to the trace.
JournalReplay replayConfirmations(AppContext& ctx);

// Start-up: stamps what the journal holds and, when some of it cannot be
// stamped, tells the user which records wait and why.
void stampJournalAtStartUp(AppContext& ctx);

// The message shown when confirmed records could not be marked here: names the
// records, the transaction number and the reason.
QString unstampedMessage(TransType type, const std::vector<long long>& ids, const QString& transIds,
                         const QString& reason, bool journaled);

} // namespace vk::server
