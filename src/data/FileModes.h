#pragma once

#include <QString>

namespace vk::filemode {

// Files that hold secrets (the sales and finance databases, the pool, archives of
// them) are readable and writable by their owner and group only: 0660, or 0600
// when the folder itself gives its group no access (a private folder). Clerks
// who share a folder share it through its group.
unsigned secretMode(const QString& folder);

// Creates an empty file with the secret mode of its folder unless it exists; the
// database engine then fills it. Throws vk::Error when it cannot be created.
void createSecretFile(const QString& path);

// Sets a file's mode to the secret mode of its folder. Throws vk::Error when the
// mode cannot be set.
void restrictFile(const QString& path);

// Gives a replacement file the mode of the file it replaces (compaction, repair,
// restore); the secret mode of the folder when the original is gone. Throws on
// failure.
void copyMode(const QString& original, const QString& replacement);

} // namespace vk::filemode
