/*
 * Lists the files of a manual backup and writes a set of files into one zip archive. Each database
 * is first copied with dbsnapshot::snapshot into a staging folder beside the archive, and those
 * copies, not the live files, go into the zip; other files are zipped as they are. Every failure
 * is returned as an Outcome.
 */
#include "BackupFiles.h"

#include "StagedRestore.h"
#include "StagingFolder.h"
#include "data/Database.h"
#include "data/DatabaseSnapshot.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace vk::backup {

QStringList manualBackupFiles(const QString& dbFolder)
{
    const QDir dir(dbFolder);
    // Sorted by name ignoring case. Every .mdb file comes before every .rpt file, and each group
    // keeps that order.
    const QStringList names = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    QStringList files;
    for (const QString& suffix : {QStringLiteral(".mdb"), QStringLiteral(".rpt")})
        for (const QString& name : names)
            if (name.endsWith(suffix, Qt::CaseInsensitive))
                files << dir.filePath(name);
    return files;
}

Outcome backupFiles(const QStringList& files, const QString& archive, const Progress& progress)
{
    const QString archiveFolder = QFileInfo(archive).absolutePath();
    if (!QFileInfo(archiveFolder).isDir() && !QDir().mkpath(archiveFolder))
        return {code::CannotWrite,
                QStringLiteral("The folder '%1' could not be created.").arg(QDir::toNativeSeparators(archiveFolder))};
    // Copies of the databases wait in a private folder on the archive's disk; those
    // of killed runs are removed first.
    StagingFolder::removeAbandoned(archiveFolder, {QStringLiteral(".vk-backup-"), QStringLiteral(".vk-zip-")});
    // Held by pointer so that a constructor failure can be caught and turned into an Outcome.
    std::unique_ptr<StagingFolder> stagingFolder;
    try {
        stagingFolder = std::make_unique<StagingFolder>(archiveFolder, QStringLiteral(".vk-backup-"));
    } catch (const Error& e) {
        return {code::CannotWrite, QStringLiteral("Nothing can be written in '%1': %2")
                                       .arg(QDir::toNativeSeparators(archiveFolder), e.description())};
    }
    StagingFolder& staging = *stagingFolder;
    QList<QPair<QString, QString>> entries;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        // Files that are not databases are zipped in place, with no snapshot and no cancel check.
        if (!StagedRestore::isDatabaseName(name)) {
            entries.push_back({name, file});
            continue;
        }
        // Cancelling is checked only before each database snapshot.
        if (progress.cancelled())
            return {code::Cancelled, cancelledText()};
        if (progress)
            progress(0, name);
        const QString copy = staging.filePath(name);
        try {
            Database db(file);
            dbsnapshot::snapshot(db, copy);
        } catch (const Error& e) {
            // A busy database gives InUse and any other error SourceUnreadable; either way the zip
            // is never written.
            if (e.number() == err::DatabaseBusy)
                return {code::InUse, e.description()};
            return {code::SourceUnreadable, e.description()};
        }
        entries.push_back({name, copy});
    }
    // Each entry pairs the name used in the archive with the file whose contents are stored.
    return ZipArchive::write(archive, entries, progress);
}

} // namespace vk::backup
