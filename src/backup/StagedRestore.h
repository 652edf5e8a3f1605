#pragma once

#include "ZipArchive.h"

#include <QStringList>

namespace vk::backup {

// Puts the files of an archive into a folder so that it is never half done, not
// even across a crash:
// 1. the archive is unpacked into a private folder beside the target
//    (".vk-restore-XXXXXX") and every database in it must pass the engine's
//    integrity check;
// 2. every database it replaces is locked (another user keeps it: code 40) and a
//    copy of every file it replaces is saved there;
// 3. the marker ".vk-restore.pending" is written into the folder (synced): from
//    here on the restore is decided;
// 4. the files are replaced, databases page by page in one transaction each (other
//    copies that have the file open see the restored data), the marker noting each
//    file done;
// 5. the marker is removed, then the private folder.
// A failure in step 4 puts back what was replaced. A run killed in step 4 is
// finished by recover(), which the program runs at start-up and before each
// command: it completes the restore from the unpacked files, or, when those are
// gone, puts the saved files back. A run killed before step 3 changed nothing.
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

    // The marker's file name in the folder.
    static QString markerName();

    struct Recovery {
        enum class Result {
            Nothing,     // no interrupted restore
            Completed,   // an interrupted restore was finished
            RolledBack,  // an interrupted restore was undone: the folder is as before it
            Busy,        // a restore of this folder is running in another process
            Failed       // an interrupted restore could be neither finished nor undone (yet)
        };
        Result result = Result::Nothing;
        QString archive;       // the archive the interrupted restore came from
        Outcome outcome;       // Failed: the code (40: a database is in use) and the reason
        QStringList removed;   // abandoned work folders removed
        QStringList stuck;     // abandoned work folders that could not be removed (tried again next time)
        // A sentence for the user on what was done; empty for Nothing and Busy.
        QString message(const QString& folder) const;
    };

    // Finishes or undoes an interrupted restore of folder and removes the work
    // folders of killed backups and restores in it. Cheap when there is nothing to do.
    static Recovery recover(const QString& folder);
};

} // namespace vk::backup
