/*
 * Resolves the read-only and writable folders relative to the program folder. The shared folder
 * <prefix>/share/velkora next to bin marks an installed tree. The data, library and writable
 * lookups first try the program folder or its installed counterpart, then fall back to the program
 * folder.
 */
#include "ProgramFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vk::folders {

namespace {
const QString kSystemFile = QStringLiteral("NKSYSTEM.BIN");
const QString kLibrary = QStringLiteral("libNK_LIB.so");

QString beside(const QString& programFolder, const QString& relative)
{
    // cleanPath folds "/../", so "/usr/bin" with "share/velkora" gives "/usr/share/velkora".
    return QDir::cleanPath(programFolder + QStringLiteral("/../") + relative);
}
} // namespace

QString sharedData(const QString& programFolder)
{
    const QString shared = beside(programFolder, QStringLiteral("share/velkora"));
    return QFileInfo(shared).isDir() ? shared : QString();
}

bool installed(const QString& programFolder)
{
    return !sharedData(programFolder).isEmpty();
}

QString vinData(const QString& programFolder)
{
    // A copy of the system file in the program folder takes precedence over the shared one.
    if (QFileInfo::exists(QDir(programFolder).filePath(kSystemFile)))
        return programFolder;
    const QString shared = sharedData(programFolder);
    if (!shared.isEmpty() && QFileInfo::exists(QDir(shared).filePath(kSystemFile)))
        return shared;
    return programFolder;
}

QString writable(const QString& programFolder)
{
    if (!installed(programFolder))
        return programFolder;
    // For an installed tree, writes go to a per-user data folder, because the program folder is
    // not the user's to write.
    const QString own =
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/velkora"));
    QDir().mkpath(own);  // when it cannot be made, the writes into it fail as they would in the program folder
    return own;
}

QString decoderLibrary(const QString& programFolder)
{
    const QString own = QDir(programFolder).filePath(kLibrary);
    if (QFileInfo::exists(own))
        return own;
    const QString priv = QDir(beside(programFolder, QStringLiteral("lib/velkora"))).filePath(kLibrary);
    // When the library is in neither place, the program folder's path is returned so that its
    // later load reports the failure.
    return QFileInfo::exists(priv) ? priv : own;
}

} // namespace vk::folders
