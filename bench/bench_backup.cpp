// Backup and restore of a database folder with 100,000 sales: the manual backup
// into one archive and the staged restore from it.
#include "backup/BackupFiles.h"
#include "backup/StagedRestore.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vk;

namespace {

// Builds, once per process, a temporary database folder whose sales file holds 100,000 Deal rows,
// then times a full manual backup of that folder into one zip archive and a staged restore from
// that archive back into the same folder. Both benchmarks share the one folder through folder(),
// so the restore reads whatever archive the backup left and writes one itself when run alone. Each
// runs three timed passes and reports a failed outcome through its description.
struct Folder {
    QTemporaryDir dir;
    QString db() const { return dir.filePath(QStringLiteral("db")); }
    QString archive() const { return dir.filePath(QStringLiteral("out/Backup.zip")); }
    Folder()
    {
        QDir().mkpath(db());
        createDatabaseFiles(db());
        Database d(dbfile::path(db(), DbFile::Sales));
        Database::Transaction t(d);
        QSqlQuery q = d.prepare(QStringLiteral(
            "INSERT INTO [Deal] ([Buyer Last Name], [Car_VIN], [Car_Make], [Car_Model], [Warranty Start], [Warranty Sell]) "
            "VALUES (?, ?, ?, ?, ?, ?)"));
        // Example: i = 42 gives buyer 'BUYER 42', VIN '1HGCM82633A000042', start 2026-01-01 plus
        // 42 days and sell 1337.0; six zero-padded digits cover every i up to 99,999.
        for (int i = 0; i < 100000; ++i)
            d.execPrepared(q, {QStringLiteral("BUYER %1").arg(i), QStringLiteral("1HGCM82633A%1").arg(i, 6, 10, QLatin1Char('0')),
                               QStringLiteral("HONDA"), QStringLiteral("ACCORD"), QDate(2026, 1, 1).addDays(i % 365),
                               1295.0 + i % 100});
        t.commit();
    }
};

Folder& folder()
{
    // Static, so the folder is built on the first call, outside any timed loop, and its temporary
    // directory is removed at process exit.
    static Folder f;
    return f;
}

void BM_Backup(benchmark::State& state)
{
    Folder& f = folder();
    const QStringList files = backup::manualBackupFiles(f.db());
    for (auto _ : state) {
        const backup::Outcome o = backup::backupFiles(files, f.archive());
        if (!o.ok())
            state.SkipWithError(o.description.toUtf8().constData());
    }
    qint64 dbBytes = 0;
    for (const QString& file : files)
        dbBytes += QFileInfo(file).size();
    state.counters["db_bytes"] = static_cast<double>(dbBytes);
    state.counters["archive_bytes"] = static_cast<double>(QFileInfo(f.archive()).size());
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Restore(benchmark::State& state)
{
    Folder& f = folder();
    // The archive exists here only if BM_Backup ran first; otherwise one is written now, before
    // the timed loop.
    if (!QFileInfo::exists(f.archive()))
        backup::backupFiles(backup::manualBackupFiles(f.db()), f.archive());
    for (auto _ : state) {
        const backup::Outcome o = backup::StagedRestore::run(f.archive(), f.db());
        if (!o.ok())
            state.SkipWithError(o.description.toUtf8().constData());
    }
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
