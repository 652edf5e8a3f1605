#pragma once

#include "common/Progress.h"

#include <QString>
#include <functional>

namespace vk {

class AppContext;

// "Repair Databases" and "Compact Databases". Both close the program's windows
// first, hold the file locked against the other copies of the program while they
// work, and tell the user the outcome. The file is rebuilt into "temp.mdb" and the
// rebuilt content written back into the same file in one transaction of the
// database engine, so a run that is killed leaves either the old or the new
// content, never a mix, and the file keeps its permissions. The temporary file is
// owner and group only, locked while in use (two copies of the program do not
// share it) and emptied or removed by the next run when a run was killed.
class DbMaintenance {
public:
    explicit DbMaintenance(AppContext& ctx) : m_ctx(ctx) {}

    // Told of each stage of a run. Repair and compaction only report: their work is
    // one rebuild into the temporary file and one transaction back into the file.
    void setProgressSink(ProgressSink& sink) { m_sink = &sink; }

    // FIX_DB: checks and rebuilds Db + ".mdb" of the database folder (Db is "VKP",
    // "VKPMISC" or "STMATRIX"), keeping the previous file as Db + ".bak".
    bool fixDb(const QString& db);
    // CompactDB: rebuilds the file Db of the database folder ("VKP.MDB",
    // "vkpmisc.mdb", "stmatrix.mdb"); no backup is kept.
    bool compactDb(const QString& db);

    // The description of the error of the last failed run; empty after a success.
    const QString& lastError() const { return m_lastError; }

private:
    // Closes the windows, runs the work with the temporary file's path and tells the
    // user the outcome.
    bool run(const QString& procedure, const QString& dbName, const std::function<void(const QString&)>& work,
             const QString& completed);

    AppContext& m_ctx;
    QString m_lastError;
    ProgressSink* m_sink = &noProgress();
};

} // namespace vk
