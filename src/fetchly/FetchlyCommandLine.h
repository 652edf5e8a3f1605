#pragma once

#include <QString>
#include <QStringList>

namespace vk::fetchly {

// The updater's command line: fields each ended by "|" (text after the last "|"
// is no field); the first four are user name, user ID, target folder and remote
// file. A target folder makes the run a crucial update.
struct CommandLine {
    QStringList fields;
    QString userName;
    QString userId;
    QString targetFolder;
    QString remoteFile;
    bool crucial() const { return !targetFolder.isEmpty(); }
};

// The whole command line is trimmed first; blanks inside fields stay.
CommandLine parseCommandLine(const QString& line);

} // namespace vk::fetchly
