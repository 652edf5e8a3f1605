#pragma once

#include "common/Progress.h"

#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QStringList>
#include <optional>

namespace vk {

class AppContext;

// Brings the database files of the database folder up to the current schema.
//
// Every step of the upgrade has its own test of whether it is done (its table
// exists, its fields exist, every sale has its coverage description), so a run that
// was stopped half-way is finished by the next one. Each step is one transaction;
// the descriptions are written in batches, each its own transaction. A database
// file that is missing is left alone (it gets no new fields). A file that cannot be
// read, or that the engine's quick check finds damaged, stops the upgrade before
// anything is written; a file that cannot be written stops it at its first step,
// the steps done before are kept. Either way vk::Error names the file and the reason.
class SchemaUpgrade {
public:
    struct Result {
        bool ran = false;       // false when every step was already done
        QStringList added;      // "VKP.MDB: Deal.DealNo", "VKPMISC.MDB: table Warr_Groups"
        int descriptions = 0;   // coverage descriptions written
    };

    // Sales written per transaction of the description pass.
    static constexpr int DescriptionBatch = 2000;

    explicit SchemaUpgrade(AppContext& ctx) : m_ctx(ctx) {}

    // Told of each step of a run that upgrades (nothing when the files are
    // current). The upgrade only reports: the program cannot run on files half
    // way, and each step is its own transaction that a later start finishes.
    void setProgressSink(ProgressSink& sink) { m_sink = &sink; }

    // Check_Fields: runs the steps that are not done yet, then UpdateDescriptions;
    // nothing when every step is done, unless doIt = true forces the run (which still
    // creates only what is missing). Creates the missing indexes of the current
    // schema in every case. Throws vk::Error on the first failure.
    Result checkFields(std::optional<bool> doIt = std::nullopt);

    // UpdateDescriptions: writes the coverage description of every sale that has
    // none. Throws vk::Error on failure; the batches committed before stay.
    int updateDescriptions();

    // True when every step is done in every database file that exists (and the
    // sales database exists). Throws vk::Error when a file cannot be read or lacks
    // a table that a step adds fields to.
    bool isCurrent();

    // Creates the indexes of the current schema that a file lacks (files made
    // before an index was added). Throws vk::Error when one cannot be created.
    void ensureIndexes();

private:
    AppContext& m_ctx;
    ProgressSink* m_sink = &noProgress();
};

// The fields of a sale that its coverage description is made of.
struct CoverageFields {
    QVariant category, plan, deductible, planCode, carClass, classOverride, start, expiration, sell, cost, options;
    static CoverageFields fromRecord(const QSqlRecord& deal);
};

// The coverage description of a sale (Warranty Desc).
QString coverageDescription(const CoverageFields& deal, bool showCost);

// Creates the database files a new installation needs in a folder, each with the
// current schema; files that exist are left alone. Returns the names created.
QStringList createDatabaseFiles(const QString& folder);

} // namespace vk
