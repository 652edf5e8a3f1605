#include "StagedRestore.h"

#include "data/Database.h"
#include "data/DatabaseSnapshot.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <vector>

namespace vk::backup {

namespace {

bool renameOver(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), ec);
    return !ec;
}

// One file of the archive on its way into the folder.
struct Step {
    QString name;       // relative name in the archive
    QString staged;     // unpacked copy
    QString target;     // the file it replaces (an existing file matched without regard to case)
    QString saved;      // the old content, kept until the end
    bool existed = false;
    bool database = false;
    std::unique_ptr<Database> lock;  // the replaced database, locked against other users
    bool applied = false;
};

// The target of a relative name: each part matched to an existing entry without
// regard to case, as the program matches its database files.
QString targetPath(const QString& folder, const QString& name)
{
    QString path = folder;
    for (const QString& part : name.split(QLatin1Char('/')))
        path = dbfile::path(path, part);
    return path;
}

Outcome failure(int c, const QString& text)
{
    return {c, text};
}

} // namespace

bool StagedRestore::isDatabaseName(const QString& name)
{
    return name.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive);
}

Outcome StagedRestore::run(const QString& archive, const QString& folder, const Options& options,
                           const Progress& progress)
{
    QList<ZipArchive::Entry> entries;
    if (Outcome o = ZipArchive::list(archive, entries); !o.ok())
        return o;
    bool hasDatabase = false;
    for (const auto& e : entries)
        hasDatabase = hasDatabase || (!e.folder && isDatabaseName(e.name));
    if (options.requireDatabase && !hasDatabase)
        return failure(code::NothingToRestore,
                       QStringLiteral("'%1' holds no database.").arg(QDir::toNativeSeparators(archive)));

    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return failure(code::CannotWrite,
                       QStringLiteral("The folder '%1' could not be created.").arg(QDir::toNativeSeparators(folder)));
    QTemporaryDir staging(QDir(folder).filePath(QStringLiteral(".vk-restore-XXXXXX")));
    if (!staging.isValid())
        return failure(code::CannotWrite,
                       QStringLiteral("Nothing can be written in '%1'.").arg(QDir::toNativeSeparators(folder)));
    const QDir newDir(staging.filePath(QStringLiteral("new")));
    const QDir oldDir(staging.filePath(QStringLiteral("old")));
    QDir().mkpath(newDir.path());
    QDir().mkpath(oldDir.path());

    // 1. Unpack and check, with nothing in the folder touched yet.
    const Progress unpacking = [&](int percent, const QString& file) {
        if (progress)
            progress(percent / 2, file);
    };
    if (Outcome o = ZipArchive::extract(archive, newDir.path(), unpacking); !o.ok())
        return o;
    std::vector<Step> steps;
    int saved = 0;
    for (const auto& e : entries) {
        if (e.folder)
            continue;
        Step s;
        s.name = e.name;
        s.staged = newDir.filePath(e.name);
        s.target = targetPath(folder, e.name);
        s.existed = QFileInfo::exists(s.target);
        s.database = isDatabaseName(e.name);
        s.saved = oldDir.filePath(QStringLiteral("%1.old").arg(++saved));
        if (s.existed && !QFileInfo(s.target).isFile())
            return failure(code::UnsafeEntry,
                           QStringLiteral("'%1' is not a file.").arg(QDir::toNativeSeparators(s.target)));
        if (s.database) {
            try {
                const QStringList problems = dbsnapshot::integrityProblems(s.staged);
                if (!problems.isEmpty())
                    return failure(code::DamagedData,
                                   QStringLiteral("%1 in the archive is damaged: %2").arg(e.name, problems.first()));
            } catch (const Error& err) {
                return failure(code::DamagedData,
                               QStringLiteral("%1 in the archive is not a sound database: %2").arg(e.name, err.description()));
            }
        }
        steps.push_back(std::move(s));
    }

    // 2. Lock and save every file that will be replaced.
    for (Step& s : steps) {
        if (!s.existed)
            continue;
        try {
            if (s.database) {
                s.lock = std::make_unique<Database>(s.target);
                dbsnapshot::lockExclusively(*s.lock);
                dbsnapshot::snapshot(*s.lock, s.saved);
            } else if (!QFile::copy(s.target, s.saved)) {
                return failure(code::CannotWrite, QStringLiteral("'%1' could not be saved before it is replaced.")
                                                      .arg(QDir::toNativeSeparators(s.target)));
            }
        } catch (const Error& err) {
            if (err.number() == err::DatabaseBusy)
                return failure(code::InUse, err.description());
            return failure(code::SourceUnreadable, err.description());
        }
    }

    // 3. Replace; on the first failure put back what was replaced.
    Outcome result;
    int index = 0;
    for (Step& s : steps) {
        if (progress)
            progress(50 + 50 * index++ / static_cast<int>(steps.size()), s.name);
        try {
            if (s.database && s.existed) {
                dbsnapshot::copyInto(*s.lock, s.staged);
            } else {
                QDir().mkpath(QFileInfo(s.target).absolutePath());
                if (!renameOver(s.staged, s.target))
                    throw Error(err::FileAccess,
                                QStringLiteral("'%1' could not be written.").arg(QDir::toNativeSeparators(s.target)));
            }
            s.applied = true;
        } catch (const Error& err) {
            result = failure(err.number() == err::DatabaseBusy ? code::InUse : code::CannotWrite, err.description());
            break;
        }
    }
    if (!result.ok()) {
        for (Step& s : steps) {
            if (!s.applied)
                continue;
            try {
                if (s.database && s.existed)
                    dbsnapshot::copyInto(*s.lock, s.saved);
                else if (s.existed)
                    renameOver(s.saved, s.target);
                else
                    QFile::remove(s.target);
            } catch (const Error&) {
                // The old content could not be put back: keep it for support.
                staging.setAutoRemove(false);
                result.description += QStringLiteral(" The previous %1 is kept as '%2'.")
                                          .arg(s.name, QDir::toNativeSeparators(s.saved));
            }
        }
    }
    if (progress && result.ok())
        progress(100, QString());
    return result;
}

} // namespace vk::backup
