/*
 * Makes the private work folders of backups and restores and cleans up those whose runs died. The
 * constructor creates the folder with mkdtemp and gives it a mode derived from the parent's file
 * mode. It then creates a lock file, flock-locks it and only after that renames it to its final
 * name; the descriptor stays open, so the lock is held until the object is destroyed or the
 * process ends. removeAbandoned scans a parent for folders with known prefixes and probes each one
 * with Lock: a lock it can take means the owner is gone, and the folder is deleted unless keep
 * spares it.
 */
#include "StagingFolder.h"

#include "data/DurableFile.h"
#include "common/Error.h"
#include "data/FileModes.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vk::backup {

namespace {

// A folder without a lock file is taken for abandoned only when nothing in it
// changed for this long: a live run of an older version keeps writing into it.
constexpr qint64 kLocklessAgeSeconds = 3600;

// Never returns. ENOSPC and EDQUOT become err::DiskFull, so a full disk or an exhausted quota is
// reported as such; every other errno becomes err::FileAccess, with the system's message in the
// text.
[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    throw Error(error == ENOSPC || error == EDQUOT ? err::DiskFull : err::FileAccess,
                QStringLiteral("Could not %1 '%2': %3")
                    .arg(what, QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error))),
                QStringLiteral("Backup"), Error::Category::File);
}

// Gives the latest modification time, in UTC, of the folder itself and of everything beneath it,
// hidden and system entries included; removeAbandoned compares it with now to judge how old a
// lockless folder is.
QDateTime newestChange(const QString& folder)
{
    QDateTime newest = QFileInfo(folder).lastModified().toUTC();
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QDateTime t = it.fileInfo().lastModified().toUTC();
        if (t > newest)
            newest = t;
    }
    return newest;
}

// A name matches only as a prefix followed by exactly six characters, the count mkdtemp fills in
// for XXXXXX: ".vk-zip-a1B2c3" matches, ".vk-zip-old" does not. What the six characters are is not
// checked.
bool isStagingName(const QString& name, const QStringList& prefixes)
{
    for (const QString& p : prefixes)
        if (name.startsWith(p) && name.size() == p.size() + 6)
            return true;
    return false;
}

} // namespace

StagingFolder::StagingFolder(const QString& parent, const QString& prefix)
{
    QByteArray templ = QFile::encodeName(QDir(parent).filePath(prefix + QStringLiteral("XXXXXX")));
    // mkdtemp rewrites the trailing XXXXXX in place, so templ then holds the path of the folder it
    // created.
    if (!::mkdtemp(templ.data()))
        fail(QStringLiteral("create a folder in"), parent, errno);
    m_path = QFile::decodeName(templ);
    // rwx for those the databases' mode gives rw.
    const unsigned fileMode = filemode::secretMode(parent);
    // Owner execute is added when the file mode gives the owner read or write, and group execute
    // likewise: 0660 gives 0770, 0600 gives 0700.
    const unsigned folderMode = fileMode | ((fileMode & 0600) ? 0100 : 0) | ((fileMode & 0060) ? 0010 : 0);
    const QString lockNew = filePath(QStringLiteral("lock.new"));
    try {
        if (::chmod(templ.constData(), static_cast<mode_t>(folderMode)) != 0)
            fail(QStringLiteral("set the permissions of"), m_path, errno);
        // The lock file gets its final name only once it is locked: a folder with a
        // "lock" whose lock is free is certainly abandoned.
        m_lockFd = ::open(QFile::encodeName(lockNew).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                          static_cast<mode_t>(fileMode));
        if (m_lockFd < 0)
            fail(QStringLiteral("create"), lockNew, errno);
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
            fail(QStringLiteral("lock"), lockNew, errno);
        // The rename keeps the open descriptor and its flock, so the file appears under the name
        // "lock" already locked.
        if (std::rename(QFile::encodeName(lockNew).constData(),
                        QFile::encodeName(filePath(QLatin1String(LockName))).constData()) != 0)
            fail(QStringLiteral("create"), filePath(QLatin1String(LockName)), errno);
    } catch (...) {
        // Any failure after mkdtemp undoes everything before rethrowing: closing the descriptor
        // frees the lock, and the half-made folder is deleted.
        if (m_lockFd >= 0)
            ::close(m_lockFd);
        m_lockFd = -1;
        QDir(m_path).removeRecursively();
        throw;
    }
}

StagingFolder::~StagingFolder()
{
    // The folder is removed before the descriptor is closed, so it is deleted while its lock is
    // still held.
    if (!m_keep)
        remove();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString StagingFolder::name() const
{
    return QFileInfo(m_path).fileName();
}

QString StagingFolder::filePath(const QString& name) const
{
    return QDir(m_path).filePath(name);
}

bool StagingFolder::remove()
{
    // A path that is empty or already gone counts as removed.
    if (m_path.isEmpty() || !QFileInfo::exists(m_path))
        return true;
    return QDir(m_path).removeRecursively();
}

QStringList StagingFolder::prefixes()
{
    return {QStringLiteral(".vk-restore-"), QStringLiteral(".vk-backup-"), QStringLiteral(".vk-zip-")};
}

StagingFolder::Lock::Lock(const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name.isEmpty() ? QLatin1String(LockName) : name);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // m_missing is set only for ENOENT. Any other open failure, or a lock held elsewhere,
        // leaves both acquired() and missing() false, which removeAbandoned treats as a live
        // owner.
        m_missing = errno == ENOENT;
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

StagingFolder::Lock::~Lock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QStringList StagingFolder::removeAbandoned(const QString& parent, const QStringList& prefixes,
                                           const std::function<bool(const QString&)>& keep, QStringList* failures)
{
    QStringList removed;
    const QDir dir(parent);
    // Symbolic links are left out of the scan.
    const QStringList names = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!isStagingName(name, prefixes))
            continue;
        const QString path = dir.filePath(name);
        // lock lives to the end of the iteration, so this process holds the owner's lock through
        // keep and the deletion.
        const Lock lock(path);
        bool abandoned = lock.acquired();
        if (!abandoned && lock.missing()) {
            // A run killed while it made the folder leaves it empty, or with the lock
            // file under its first name and not locked: nothing in it to wait for.
            const QStringList inside = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            if (inside.isEmpty())
                abandoned = true;
            else if (inside == QStringList{QStringLiteral("lock.new")})
                abandoned = Lock(path, QStringLiteral("lock.new")).acquired();
            else
                abandoned = newestChange(path).secsTo(QDateTime::currentDateTimeUtc()) > kLocklessAgeSeconds;
        }
        // keep is asked only about folders already judged abandoned.
        if (!abandoned || (keep && keep(name)))
            continue;
        // A folder that stayed in part is reported in failures, if given, and not in the returned
        // list.
        if (QDir(path).removeRecursively())
            removed << name;
        else if (failures)
            *failures << name;
    }
    return removed;
}

} // namespace vk::backup
