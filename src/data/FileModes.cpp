/*
 * Chooses permission bits for secret files from their folder's group bits and applies them. A
 * folder that gives its group neither read nor search yields 0600. Any other folder, or one that
 * cannot be stat'ed, yields 0660. Creating, restricting and copying modes all go through
 * secretMode and report refusals as err::FileAccess through one helper.
 */
#include "FileModes.h"

#include "common/Error.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vk::filemode {

namespace {

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    throw Error(err::FileAccess,
                QStringLiteral("Could not %1 '%2': %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))),
                QStringLiteral("FileModes"), Error::Category::File);
}

} // namespace

unsigned secretMode(const QString& folder)
{
    struct stat st {};
    // For example, a folder with mode 0700 gives 0600. Folders with 0750 or 0710 give 0660,
    // because either group bit is enough.
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IXGRP)) == 0)
        return 0600;
    return 0660;
}

void createSecretFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          static_cast<mode_t>(secretMode(folderOf(path))));
    if (fd < 0) {
        // An existing file is left as it is, mode included, and no error is raised.
        if (errno == EEXIST)
            return;
        fail(QStringLiteral("create"), path, errno);
    }
    // The umask may have taken group bits the folder's group needs.
    const int rc = ::fchmod(fd, static_cast<mode_t>(secretMode(folderOf(path))));
    // errno is taken before close can change it. The chmod result is checked only after the
    // descriptor is closed.
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        fail(QStringLiteral("set the permissions of"), path, error);
}

void restrictFile(const QString& path)
{
    if (::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(secretMode(folderOf(path)))) != 0)
        fail(QStringLiteral("set the permissions of"), path, errno);
}

void copyMode(const QString& original, const QString& replacement)
{
    struct stat st {};
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits. When the original cannot be stat'ed, the replacement's own folder decides the mode.
    const mode_t mode = ::stat(QFile::encodeName(original).constData(), &st) == 0
                            ? (st.st_mode & 07777)
                            : static_cast<mode_t>(secretMode(folderOf(replacement)));
    if (::chmod(QFile::encodeName(replacement).constData(), mode) != 0)
        fail(QStringLiteral("set the permissions of"), replacement, errno);
}

} // namespace vk::filemode
