#pragma once

#include "ZipArchive.h"

namespace vk::backup {

// Puts the files of an archive into a folder so that it is never half done: the
// archive is unpacked into a private folder beside the target and every database
// in it must pass the engine's integrity check; then every database it replaces is
// locked (another user keeps it: code 40) and saved, and only then are the files
// replaced, databases page by page in one transaction each. When any step fails
// every file already replaced is put back and the folder is as it was.
class StagedRestore {
public:
    struct Options {
        // Refuse an archive without a database (".mdb").
        bool requireDatabase = true;
    };

    static Outcome run(const QString& archive, const QString& folder, const Options& options,
                       const Progress& progress = {});
    static Outcome run(const QString& archive, const QString& folder) { return run(archive, folder, Options{}); }

    // True for the database files whose content is checked and replaced in place.
    static bool isDatabaseName(const QString& name);
};

} // namespace vk::backup
