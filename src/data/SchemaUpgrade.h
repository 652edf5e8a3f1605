#pragma once

#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QStringList>
#include <optional>

namespace vk {

class AppContext;

// Brings the database files of the database folder up to the current schema.
class SchemaUpgrade {
public:
    struct Result {
        bool ran = false;       // false when the sales database was already current
        QStringList added;      // "VKP.MDB: Deal.DealNo", "VKPMISC.MDB: table Warr_Groups"
        int descriptions = 0;   // coverage descriptions written
    };

    explicit SchemaUpgrade(AppContext& ctx) : m_ctx(ctx) {}

    // Check_Fields: runs the upgrade steps unless the sales database is current
    // (its Deal table has CIN); doIt = true forces them. Every step ignores its own
    // errors, so running it again changes nothing. Ends with UpdateDescriptions.
    Result checkFields(std::optional<bool> doIt = std::nullopt);

    // UpdateDescriptions: writes the coverage description of every sale that has none.
    int updateDescriptions();

    bool isCurrent();

    // Creates the indexes of the current schema that a file lacks (files made
    // before an index was added); errors are ignored.
    void ensureIndexes();

private:
    AppContext& m_ctx;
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
