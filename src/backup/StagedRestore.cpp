#include "StagedRestore.h"

#include "data/DurableFile.h"
#include "StagingFolder.h"
#include "data/Database.h"
#include "data/DatabaseSnapshot.h"
#include "data/FileModes.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace vk::backup {

namespace {

const QString kMarker = QStringLiteral(".vk-restore.pending");
const QString kPrefix = QStringLiteral(".vk-restore-");

// One file of the archive on its way into the folder. Paths are relative: target
// to the folder, staged and saved to the work folder, so that a rerun finds them
// wherever the folder is mounted.
struct Step {
    QString name;        // the archive entry
    QString target;      // the file it replaces or creates (an existing name matched without regard to case)
    QString staged;      // the unpacked, checked copy
    QString saved;       // the old content; empty when there was no file
    bool pages = false;  // an existing database, replaced page by page under its lock
    unsigned mode = 0;   // the mode of a file put in place whole
    bool done = false;
};

// The content of the marker: what the restore does and how far it got.
struct Marker {
    QString archive;
    QString staging;   // the work folder's name in the folder
    bool back = false; // undoing: the saved files go back
    std::vector<Step> steps;

    QByteArray json() const
    {
        QJsonArray files;
        for (const Step& s : steps)
            files.append(QJsonObject{{QStringLiteral("name"), s.name},
                                     {QStringLiteral("target"), s.target},
                                     {QStringLiteral("staged"), s.staged},
                                     {QStringLiteral("saved"), s.saved},
                                     {QStringLiteral("pages"), s.pages},
                                     {QStringLiteral("mode"), static_cast<int>(s.mode)},
                                     {QStringLiteral("done"), s.done}});
        return QJsonDocument(QJsonObject{{QStringLiteral("archive"), archive},
                                         {QStringLiteral("staging"), staging},
                                         {QStringLiteral("state"), back ? QStringLiteral("back") : QStringLiteral("forward")},
                                         {QStringLiteral("files"), files}})
            .toJson(QJsonDocument::Indented);
    }

    // Null when the text is not a marker this program wrote (every name must stay
    // inside the folder).
    static std::optional<Marker> parse(const QByteArray& bytes)
    {
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
        if (pe.error != QJsonParseError::NoError || !doc.isObject())
            return std::nullopt;
        const QJsonObject o = doc.object();
        Marker m;
        m.archive = o.value(QStringLiteral("archive")).toString();
        m.staging = o.value(QStringLiteral("staging")).toString();
        const QString state = o.value(QStringLiteral("state")).toString();
        if (state != QLatin1String("forward") && state != QLatin1String("back"))
            return std::nullopt;
        m.back = state == QLatin1String("back");
        if (!m.staging.startsWith(kPrefix) || m.staging.size() != kPrefix.size() + 6 || !ZipArchive::safeName(m.staging) ||
            m.staging.contains(QLatin1Char('/')))
            return std::nullopt;
        for (const QJsonValue& v : o.value(QStringLiteral("files")).toArray()) {
            const QJsonObject f = v.toObject();
            Step s;
            s.name = f.value(QStringLiteral("name")).toString();
            s.target = f.value(QStringLiteral("target")).toString();
            s.staged = f.value(QStringLiteral("staged")).toString();
            s.saved = f.value(QStringLiteral("saved")).toString();
            s.pages = f.value(QStringLiteral("pages")).toBool();
            s.mode = static_cast<unsigned>(f.value(QStringLiteral("mode")).toInt()) & 07777;
            s.done = f.value(QStringLiteral("done")).toBool();
            if (!ZipArchive::safeName(s.target) || !ZipArchive::safeName(s.staged) ||
                (!s.saved.isEmpty() && !ZipArchive::safeName(s.saved)) || (s.pages && s.saved.isEmpty()))
                return std::nullopt;
            m.steps.push_back(s);
        }
        return m;
    }
};

int codeOf(const Error& e)
{
    return e.number() == err::DatabaseBusy ? code::InUse : code::CannotWrite;
}

// The target of a relative name: each part matched to an existing entry without
// regard to case, as the program matches its database files.
QString targetPath(const QString& folder, const QString& name)
{
    QString path = folder;
    for (const QString& part : name.split(QLatin1Char('/')))
        path = dbfile::path(path, part);
    return path;
}

unsigned modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// The mode a program's new file gets (0666 less the umask), read without changing
// the umask, which is shared by every thread.
unsigned defaultFileMode()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const unsigned mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666 & ~mask;
            }
        }
    }
    return 0644;
}

// True when two files hold the same bytes.
bool sameContent(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray ba = fa.read(1 << 20);
        if (ba.isEmpty() || ba != fb.read(ba.size()))
            return false;
    }
    return true;
}

// A restore (or its recovery) at work: the folder, the work folder, the marker and
// the locks of the databases replaced page by page.
class Job {
public:
    Job(QString folder, QString staging, Marker marker)
        : m_folder(std::move(folder)), m_staging(std::move(staging)), m(std::move(marker)), m_locks(m.steps.size())
    {
    }

    Marker& marker() { return m; }
    QString target(const Step& s) const { return QDir(m_folder).filePath(s.target); }
    QString staged(const Step& s) const { return QDir(m_staging).filePath(s.staged); }
    QString saved(const Step& s) const { return QDir(m_staging).filePath(s.saved); }
    QString markerPath() const { return QDir(m_folder).filePath(kMarker); }

    // Takes the write lock of every database replaced page by page; throws
    // err::DatabaseBusy when another copy holds one.
    void lockDatabases()
    {
        for (size_t i = 0; i < m.steps.size(); ++i) {
            if (!m.steps[i].pages || m_locks[i])
                continue;
            auto db = std::make_unique<Database>(target(m.steps[i]));
            dbsnapshot::lockExclusively(*db);
            m_locks[i] = std::move(db);
        }
    }
    void adoptLock(size_t i, std::unique_ptr<Database> db) { m_locks[i] = std::move(db); }
    void release()
    {
        for (auto& lock : m_locks)
            lock.reset();
    }

    void writeMarker()
    {
        durable::replaceFile(markerPath(), m.json(), filemode::secretMode(m_folder), m_staging);
    }
    void removeMarker() { durable::removeFile(markerPath()); }

    // Puts the staged file of each step not done in place, noting each one done.
    void forward(const Progress& progress = {})
    {
        const int total = static_cast<int>(m.steps.size());
        for (size_t i = 0; i < m.steps.size(); ++i) {
            Step& s = m.steps[i];
            if (progress)
                progress(50 + 50 * static_cast<int>(i) / std::max(total, 1), s.name);
            if (s.done)
                continue;
            const QString t = target(s);
            try {
                if (s.pages) {
                    dbsnapshot::copyInto(*m_locks[i], staged(s));
                } else {
                    if (!QDir().mkpath(QFileInfo(t).absolutePath()))
                        throw Error(err::FileAccess, QStringLiteral("the folder could not be made"),
                                    QStringLiteral("Backup"), Error::Category::File);
                    durable::copyOver(staged(s), t, s.mode, m_staging);
                }
            } catch (const Error& e) {
                throw Error(e.number(),
                            QStringLiteral("'%1' could not be written: %2").arg(QDir::toNativeSeparators(t), e.description()),
                            e.source(), e.category());
            }
            s.done = true;
            writeMarker();
            // Not needed any more: its room on the disk goes to the next file.
            QFile::remove(staged(s));
        }
    }

    // The unpacked files are not needed to go back: their room on the disk goes
    // to the marker, the journals and the copies of the way back. Without them a
    // rerun goes back too.
    void dropUnpacked() { QDir(QDir(m_staging).filePath(QStringLiteral("new"))).removeRecursively(); }

    // Puts every saved file back and removes the files the restore created. A file
    // that still is as it was is left alone: on a full disk there may be no room for
    // the journal of putting it back.
    void backward()
    {
        for (size_t i = m.steps.size(); i-- > 0;) {
            const Step& s = m.steps[i];
            if (s.saved.isEmpty())
                durable::removeFile(target(s));
            else if (sameContent(target(s), saved(s)))
                continue;
            else if (s.pages)
                dbsnapshot::copyInto(*m_locks[i], saved(s));
            else
                durable::copyOver(saved(s), target(s), s.mode, m_staging);
        }
    }

    // True when the staged file of every step not done is there.
    bool canGoForward() const
    {
        for (const Step& s : m.steps)
            if (!s.done && !QFileInfo(staged(s)).isFile())
                return false;
        return true;
    }
    bool canGoBack() const
    {
        for (const Step& s : m.steps)
            if (!s.saved.isEmpty() && !QFileInfo(saved(s)).isFile())
                return false;
        return true;
    }

private:
    QString m_folder;
    QString m_staging;
    Marker m;
    std::vector<std::unique_ptr<Database>> m_locks;
};

Outcome failure(int c, const QString& text)
{
    return {c, text};
}

// Reads the marker; nullopt when it is gone, a failure when it cannot be used.
std::optional<Marker> readMarker(const QString& path, Outcome& problem)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (!f.exists())
            return std::nullopt;
        problem = failure(code::CannotWrite, QStringLiteral("The marker '%1' of an interrupted restore cannot be read: %2")
                                                 .arg(QDir::toNativeSeparators(path), f.errorString()));
        return std::nullopt;
    }
    std::optional<Marker> m = Marker::parse(f.readAll());
    if (!m)
        problem = failure(code::DamagedData, QStringLiteral("The marker '%1' of an interrupted restore is damaged.")
                                                 .arg(QDir::toNativeSeparators(path)));
    return m;
}

} // namespace

bool StagedRestore::isDatabaseName(const QString& name)
{
    return name.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive);
}

QString StagedRestore::markerName()
{
    return kMarker;
}

QString StagedRestore::Recovery::message(const QString& folder) const
{
    QString what = QStringLiteral("The restore of '%1'").arg(QDir::toNativeSeparators(folder));
    if (!archive.isEmpty())
        what += QStringLiteral(" from '%1'").arg(QDir::toNativeSeparators(archive));
    switch (result) {
    case Result::Nothing:
    case Result::Busy: return {};
    case Result::Completed: return what + QStringLiteral(" had been interrupted; it has now been completed.");
    case Result::RolledBack:
        return what + QStringLiteral(" had been interrupted and could not be completed (%1); it has been undone: the "
                                     "data files are as they were before it.")
                          .arg(outcome.description);
    case Result::Failed: break;
    }
    QString text = what + QStringLiteral(" had been interrupted and can be neither completed nor undone: ") +
                   outcome.description;
    if (outcome.code == code::InUse)
        text += QStringLiteral(" Have all users leave the program and try again.");
    else if (outcome.code == code::Interrupted || outcome.code == code::DamagedData)
        text += QStringLiteral(" The data files may be partly restored: restore the archive again.");
    else
        text += QStringLiteral(" This is tried again the next time.");
    return text;
}

StagedRestore::Recovery StagedRestore::recover(const QString& folder)
{
    Recovery r;
    const QString markerPath = QDir(folder).filePath(kMarker);
    // Work folders whose owner is gone, but not the one a marker (perhaps written
    // just now by a run killed right after) still needs.
    const auto cleanUp = [&] {
        r.removed += StagingFolder::removeAbandoned(
            folder, StagingFolder::prefixes(),
            [&](const QString& name) {
                Outcome unused;
                const std::optional<Marker> pending = readMarker(markerPath, unused);
                return QFileInfo::exists(markerPath) && (!pending || pending->staging == name);
            },
            &r.stuck);
    };
    if (!QFileInfo::exists(markerPath)) {
        cleanUp();
        return r;
    }
    Outcome problem;
    std::optional<Marker> m = readMarker(markerPath, problem);
    if (!m) {
        if (!problem.ok()) {
            r.result = Recovery::Result::Failed;
            r.outcome = problem;
        } else {
            cleanUp();
        }
        return r;
    }
    r.archive = m->archive;
    const QString staging = QDir(folder).filePath(m->staging);
    if (!QFileInfo(staging).isDir()) {
        // Finished by someone else just now, or the work folder was removed by hand.
        if (!QFileInfo::exists(markerPath)) {
            cleanUp();
            return r;
        }
        r.result = Recovery::Result::Failed;
        r.outcome = failure(code::Interrupted, QStringLiteral("the files it had unpacked and saved ('%1') are gone.")
                                                   .arg(QDir::toNativeSeparators(staging)));
        cleanUp();
        return r;
    }
    const StagingFolder::Lock lock(staging);
    if (!lock.acquired() && !lock.missing()) {
        r.result = Recovery::Result::Busy;
        return r;
    }
    // The owner is gone and the work folder is ours now; the marker may have been
    // removed in the meantime by the one that held it.
    m = readMarker(markerPath, problem);
    if (!m) {
        if (!problem.ok()) {
            r.result = Recovery::Result::Failed;
            r.outcome = problem;
        } else {
            cleanUp();
        }
        return r;
    }
    Job job(folder, staging, *m);
    try {
        job.lockDatabases();
    } catch (const Error& e) {
        r.result = Recovery::Result::Failed;
        r.outcome = failure(codeOf(e), e.description());
        return r;
    }
    try {
        bool undo = job.marker().back || !job.canGoForward();
        if (!undo) {
            try {
                job.forward();
                r.result = Recovery::Result::Completed;
            } catch (const Error& e) {
                r.outcome = failure(codeOf(e), e.description());
                undo = true;
            }
        } else if (!job.marker().back) {
            r.outcome = failure(code::Interrupted, QStringLiteral("some of the files it had unpacked are gone"));
        }
        if (undo) {
            if (!job.canGoBack()) {
                r.result = Recovery::Result::Failed;
                r.outcome = failure(code::Interrupted,
                                    QStringLiteral("the files it had unpacked and the copies of the replaced files in "
                                                   "'%1' are incomplete.")
                                        .arg(QDir::toNativeSeparators(staging)));
                return r;
            }
            job.dropUnpacked();
            if (!job.marker().back) {
                job.marker().back = true;
                job.writeMarker();
            }
            job.backward();
            r.result = Recovery::Result::RolledBack;
            if (r.outcome.ok())
                r.outcome = failure(code::Interrupted, QStringLiteral("it was being undone"));
        }
        job.removeMarker();
    } catch (const Error& e) {
        r.result = Recovery::Result::Failed;
        r.outcome = failure(codeOf(e), e.description());
        return r;
    }
    job.release();
    QDir(staging).removeRecursively();
    cleanUp();
    return r;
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

    // An interrupted restore of this folder is finished (or undone) first.
    const Recovery before = recover(folder);
    bool staleMarker = false;
    if (before.result == Recovery::Result::Busy)
        return failure(code::InUse, QStringLiteral("Another restore of '%1' is running.").arg(QDir::toNativeSeparators(folder)));
    if (before.result == Recovery::Result::Failed) {
        // A restore whose work folder is gone, or whose marker is damaged, can only
        // be replaced by a new one.
        if (before.outcome.code != code::Interrupted && before.outcome.code != code::DamagedData)
            return failure(before.outcome.code, before.message(folder));
        staleMarker = true;
    }

    std::unique_ptr<StagingFolder> staging;
    try {
        staging = std::make_unique<StagingFolder>(folder, kPrefix);
    } catch (const Error& e) {
        return failure(code::CannotWrite, QStringLiteral("Nothing can be written in '%1': %2")
                                              .arg(QDir::toNativeSeparators(folder), e.description()));
    }
    const QDir newDir(staging->filePath(QStringLiteral("new")));
    const QDir oldDir(staging->filePath(QStringLiteral("old")));
    if (!QDir().mkpath(newDir.path()) || !QDir().mkpath(oldDir.path()))
        return failure(code::CannotWrite,
                       QStringLiteral("Nothing can be written in '%1'.").arg(QDir::toNativeSeparators(folder)));

    // 1. Unpack and check, with nothing in the folder touched yet.
    Progress unpacking = [&](int percent, const QString& file) {
        if (progress)
            progress(percent / 2, file);
    };
    unpacking.stop = progress.stop;
    if (Outcome o = ZipArchive::extract(archive, newDir.path(), unpacking); !o.ok())
        return o;
    Marker marker;
    marker.archive = QFileInfo(archive).absoluteFilePath();
    marker.staging = staging->name();
    const unsigned newFileMode = defaultFileMode();
    int saved = 0;
    for (const auto& e : entries) {
        if (e.folder)
            continue;
        Step s;
        s.name = e.name;
        const QString target = targetPath(folder, e.name);
        s.target = QDir(folder).relativeFilePath(target);
        s.staged = QStringLiteral("new/") + e.name;
        const bool existed = QFileInfo::exists(target);
        const bool database = isDatabaseName(e.name);
        if (existed && !QFileInfo(target).isFile())
            return failure(code::UnsafeEntry,
                           QStringLiteral("'%1' is not a file.").arg(QDir::toNativeSeparators(target)));
        if (database) {
            try {
                const QStringList problems = dbsnapshot::integrityProblems(newDir.filePath(e.name));
                if (!problems.isEmpty())
                    return failure(code::DamagedData,
                                   QStringLiteral("%1 in the archive is damaged: %2").arg(e.name, problems.first()));
            } catch (const Error& err) {
                return failure(code::DamagedData,
                               QStringLiteral("%1 in the archive is not a sound database: %2").arg(e.name, err.description()));
            }
        }
        if (existed)
            s.saved = QStringLiteral("old/%1.old").arg(++saved);
        // A file put in place whole keeps the mode of the one it replaces; a new
        // database gets the mode of the folder's databases.
        s.mode = existed    ? modeOf(target)
                 : database ? filemode::secretMode(QFileInfo(target).absolutePath())
                            : newFileMode;
        marker.steps.push_back(s);
    }
    Job job(folder, staging->path(), marker);

    // 2. Lock and save every file that will be replaced; the unpacked files go to the disk.
    const unsigned savedMode = filemode::secretMode(folder);
    try {
        for (size_t i = 0; i < job.marker().steps.size(); ++i) {
            Step& s = job.marker().steps[i];
            durable::syncFile(job.staged(s));
            if (s.saved.isEmpty())
                continue;
            if (isDatabaseName(s.name)) {
                std::unique_ptr<Database> db;
                try {
                    db = std::make_unique<Database>(job.target(s));
                    dbsnapshot::lockExclusively(*db);
                    s.pages = true;
                } catch (const Error& err) {
                    if (err.number() == err::DatabaseBusy)
                        throw;
                    // Not a database any more (a damaged header, a text file): it is
                    // replaced whole, unless the engine left a journal for it.
                    if (QFileInfo::exists(job.target(s) + QStringLiteral("-journal")))
                        throw Error(err::FileAccess,
                                    QStringLiteral("'%1' is damaged and has an unfinished journal beside it.")
                                        .arg(QDir::toNativeSeparators(job.target(s))),
                                    QStringLiteral("Backup"), Error::Category::File);
                    db.reset();
                }
                if (db)
                    job.adoptLock(i, std::move(db));
            }
            durable::copyFile(job.target(s), job.saved(s), savedMode);
        }
        durable::syncFolder(newDir.path());
        durable::syncFolder(oldDir.path());
        durable::syncFolder(staging->path());
    } catch (const Error& err) {
        if (err.number() == err::DatabaseBusy)
            return failure(code::InUse, err.description());
        return failure(err.category() == Error::Category::Database ? code::SourceUnreadable : code::CannotWrite,
                       err.description());
    }

    // The last moment a restore can stop with the folder untouched.
    if (progress.cancelled())
        return failure(code::Cancelled, cancelledText());

    // 3. The marker: from here on the restore is decided and a rerun finishes it.
    const QString markerPath = QDir(folder).filePath(kMarker);
    if (QFileInfo::exists(markerPath) && !staleMarker)
        return failure(code::InUse, QStringLiteral("Another restore of '%1' is running.").arg(QDir::toNativeSeparators(folder)));
    try {
        job.writeMarker();
    } catch (const Error& err) {
        // Nothing is replaced yet: a marker that made it to the folder goes again.
        try {
            job.removeMarker();
        } catch (const Error&) {
            // It stays, and so do the files it names: the next start finishes the restore.
            staging->keep();
            return failure(code::Interrupted,
                           err.description() + QStringLiteral(" The restore is finished the next time the program starts."));
        }
        return failure(code::CannotWrite, err.description());
    }

    // 4. Replace; on a failure put back what was replaced.
    Outcome result;
    try {
        job.forward(progress);
    } catch (const Error& err) {
        result = failure(codeOf(err), err.description());
    }
    if (result.ok()) {
        try {
            job.removeMarker();
        } catch (const Error& err) {
            // Every file is restored; the marker left makes the next start finish the restore.
            staging->keep();
            return failure(code::Interrupted,
                           QStringLiteral("Every file was restored, but the marker '%1' could not be removed (%2); "
                                          "this is done the next time the program starts.")
                               .arg(QDir::toNativeSeparators(markerPath), err.description()));
        }
    } else {
        try {
            job.dropUnpacked();
            job.marker().back = true;
            job.writeMarker();
            job.backward();
            job.removeMarker();
        } catch (const Error& err) {
            // The marker stays: the next start of the program (or the next command) finishes putting the files back.
            staging->keep();
            result.code = code::Interrupted;
            result.description += QStringLiteral(" Not every replaced file could be put back yet (%1); this is done "
                                                 "the next time the program starts.")
                                      .arg(err.description());
            return result;
        }
    }
    job.release();
    staging.reset();
    if (progress && result.ok())
        progress(100, QString());
    return result;
}

} // namespace vk::backup
