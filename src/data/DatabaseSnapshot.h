#pragma once

#include <QString>
#include <QStringList>

namespace vk {

class Database;

// Whole-file operations on the database engine's files, for backup and restore.
// They stay here with the rest of the engine's own syntax.
namespace dbsnapshot {

// A consistent copy of the open database written to path (which must not exist),
// taken under a read lock, so that a copy being written by another user is never
// caught half-way.
void snapshot(Database& db, const QString& path);
// The problems the engine's integrity check finds; empty when the file is sound. A
// file that is not a database throws.
QStringList integrityProblems(const QString& path);
QStringList integrityProblems(Database& db);
// Takes the write lock and keeps it until db is closed; throws err::DatabaseBusy
// when another connection holds the file.
void lockExclusively(Database& db);
// Replaces the content of the locked database page by page with that of source, in
// one transaction of the engine: either all of it is written or none.
void copyInto(Database& db, const QString& sourcePath);

} // namespace dbsnapshot
} // namespace vk
