#pragma once

#include <QString>

namespace vk {

class AppContext;

// "Repair Databases" and "Compact Databases". Both close the program's windows
// first, hold the file locked against the other copies of the program while they
// work, and tell the user the outcome.
class DbMaintenance {
public:
    explicit DbMaintenance(AppContext& ctx) : m_ctx(ctx) {}

    // FIX_DB: checks and rebuilds Db + ".mdb" of the database folder (Db is "VKP",
    // "VKPMISC" or "STMATRIX"), keeping the previous file as Db + ".bak".
    bool fixDb(const QString& db);
    // CompactDB: rebuilds the file Db of the database folder ("VKP.MDB",
    // "vkpmisc.mdb", "stmatrix.mdb"); no backup is kept.
    bool compactDb(const QString& db);

private:
    AppContext& m_ctx;
};

} // namespace vk
