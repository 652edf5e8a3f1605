#pragma once

#include "ZipArchive.h"

#include <QStringList>

namespace vk::backup {

// The files of a database folder that a manual backup holds: every "*.mdb" and,
// when there are any, every "*.rpt" (names matched without regard to case).
QStringList manualBackupFiles(const QString& dbFolder);

// Writes files into archive: each database as a consistent copy taken under a
// read lock (a copy being written by another user is waited for, code 40 when it
// stays locked), every other file as it is. Entries carry the file names only, so
// a restore puts them back into the database folder.
Outcome backupFiles(const QStringList& files, const QString& archive, const Progress& progress = {});

} // namespace vk::backup
