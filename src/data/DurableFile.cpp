/*
 * Implements file operations that are on the disk when they return, working directly on POSIX
 * descriptors. Data is written into a freshly created file, which is fsynced and closed. Only then
 * is it renamed into place or left where it is. The folder holding the new name is synced last, so
 * the entry itself also survives a crash. The replacing operations write a uniquely named
 * temporary in a caller-given folder and rename it over the target. Any failure before that rename
 * unlinks the temporary and rethrows. Every system error goes through one helper that throws
 * vk::Error, and descriptors are held by a guard that closes them when an exception passes.
 */
#include "DurableFile.h"

#include "common/Error.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vk::durable {

namespace {

// Counter for temporary names, shared by the whole process. It is atomic so that concurrent calls
// in one process never draw the same number; the pid in the name keeps processes apart.
QAtomicInteger<quint32> g_temp;

// A full disk or exceeded quota (ENOSPC, EDQUOT) becomes err::DiskFull and any other errno becomes
// err::FileAccess. The message carries the native path and the strerror text.
[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    throw Error(error == ENOSPC || error == EDQUOT ? err::DiskFull : err::FileAccess,
                QStringLiteral("Could not %1 '%2': %3")
                    .arg(what, QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error))),
                QString(), Error::Category::File);
}

// Closes a descriptor on every way out.
struct Fd {
    // -1 means the guard owns nothing, and the destructor then does nothing.
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Hands the descriptor to the caller so that it can close it and check the result itself.
    // After this the guard no longer owns it, so it is never closed twice.
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// write may store fewer bytes than asked, so the loop advances until all are written, retrying on
// EINTR. For example, 100000 bytes may go out as 65536 and then 34464.
void writeAll(int fd, const char* data, qint64 size, const QString& path)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("write"), path, errno);
        }
        data += n;
        size -= n;
    }
}

// The fsync comes before any rename that makes the content visible. The descriptor is released
// before close, so a failing close is reported once and never retried by the guard.
void syncAndClose(Fd& f, const QString& path)
{
    if (::fsync(f.fd) != 0)
        fail(QStringLiteral("write"), path, errno);
    if (::close(f.release()) != 0)
        fail(QStringLiteral("write"), path, errno);
}

// O_EXCL makes the open fail when the path exists, so this never truncates or reuses an existing
// file.
int createNew(const QString& path, unsigned mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd < 0)
        fail(QStringLiteral("create"), path, errno);
    // The umask may have taken bits the mode asks for.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        // errno is saved before close, since close can overwrite it.
        const int e = errno;
        ::close(fd);
        fail(QStringLiteral("set the permissions of"), path, e);
    }
    return fd;
}

// Copies in 64 KiB chunks until read returns 0 at the end of the file, retrying reads on EINTR.
// The source descriptor is closed by its guard on every way out.
void copyContent(const QString& from, int to, const QString& toPath)
{
    Fd in{::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        fail(QStringLiteral("read"), from, errno);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("read"), from, errno);
        }
        if (n == 0)
            break;
        writeAll(to, buffer, n, toPath);
    }
}

// fetchAndAdd returns the old value, so the first name in a process ends in 1. For example, pid
// 4120 on its third call gives ".put-4120-3".
QString tempName(const QString& folder)
{
    return QDir(folder).filePath(
        QStringLiteral(".put-%1-%2").arg(::getpid()).arg(g_temp.fetchAndAddRelaxed(1) + 1));
}

// Within one file system, rename replaces an existing target in a single step. Any refusal is
// reported against the target name.
void renameOver(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(QStringLiteral("write"), to, errno);
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

void syncFile(const QString& path)
{
    Fd f{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0)
        fail(QStringLiteral("open"), path, errno);
    if (::fsync(f.fd) != 0)
        fail(QStringLiteral("write"), path, errno);
}

void syncFolder(const QString& path)
{
    Fd f{::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (f.fd < 0)
        fail(QStringLiteral("open"), path, errno);
    // Some file systems cannot sync a folder (EINVAL): their renames are already durable or never.
    if (::fsync(f.fd) != 0 && errno != EINVAL)
        fail(QStringLiteral("write"), path, errno);
}

// The order is write, sync, close, rename, then sync the folder, so the rename never exposes
// partial content. Once the rename has succeeded, a failing folder sync still throws, but path
// already holds the new bytes.
void replaceFile(const QString& path, const QByteArray& bytes, unsigned mode, const QString& tempFolder)
{
    const QString temp = tempName(tempFolder);
    Fd f{createNew(temp, mode)};
    try {
        writeAll(f.fd, bytes.constData(), bytes.size(), temp);
        syncAndClose(f, temp);
        renameOver(temp, path);
    } catch (...) {
        ::unlink(QFile::encodeName(temp).constData());
        throw;
    }
    syncFolder(folderOf(path));
    // The temporary's name left tempFolder in the rename. When tempFolder is another folder, that
    // removal is synced too.
    if (folderOf(path) != QFileInfo(tempFolder).absoluteFilePath())
        syncFolder(tempFolder);
}

void copyFile(const QString& from, const QString& to, unsigned mode)
{
    // createNew is outside the try, so an existing file that made it fail is never unlinked. Only
    // a partial copy made here is removed.
    Fd f{createNew(to, mode)};
    try {
        copyContent(from, f.fd, to);
        syncAndClose(f, to);
    } catch (...) {
        ::unlink(QFile::encodeName(to).constData());
        throw;
    }
    syncFolder(folderOf(to));
}

// Follows the same sequence as replaceFile, but streams its content from a file instead of memory.
void copyOver(const QString& from, const QString& to, unsigned mode, const QString& tempFolder)
{
    const QString temp = tempName(tempFolder);
    Fd f{createNew(temp, mode)};
    try {
        copyContent(from, f.fd, temp);
        syncAndClose(f, temp);
        renameOver(temp, to);
    } catch (...) {
        ::unlink(QFile::encodeName(temp).constData());
        throw;
    }
    syncFolder(folderOf(to));
    if (folderOf(to) != QFileInfo(tempFolder).absoluteFilePath())
        syncFolder(tempFolder);
}

void append(const QString& path, const QByteArray& bytes, unsigned mode)
{
    // existed is read before the open, so only a file this call creates causes its folder to be
    // synced. The mode only applies on creation, and the umask filters it because no fchmod
    // follows.
    const bool existed = QFileInfo::exists(path);
    Fd f{::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode))};
    if (f.fd < 0)
        fail(QStringLiteral("open"), path, errno);
    writeAll(f.fd, bytes.constData(), bytes.size(), path);
    // fdatasync flushes the appended data and the size needed to read it back, without forcing the
    // other metadata.
    if (::fdatasync(f.fd) != 0)
        fail(QStringLiteral("write"), path, errno);
    if (::close(f.release()) != 0)
        fail(QStringLiteral("write"), path, errno);
    if (!existed)
        syncFolder(folderOf(path));
}

void removeFile(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        // A missing file, or a missing folder on its way, is no error.
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        fail(QStringLiteral("remove"), path, errno);
    }
    syncFolder(folderOf(path));
}

void rename(const QString& from, const QString& to)
{
    renameOver(from, to);
    syncFolder(folderOf(to));
    // A move between folders changes two entries, so both folders are synced. A rename within one
    // folder syncs it once.
    if (folderOf(to) != folderOf(from))
        syncFolder(folderOf(from));
}

} // namespace vk::durable
