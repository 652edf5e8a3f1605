#pragma once

#include "ZipArchive.h"

#include <QString>
#include <functional>

namespace vk {
class AppContext;
}

namespace vk::backup {

// AutoBackUp: at the first close of a day, the sales and program databases go into
// the next of the six archives "a.zip" to "f.zip" in the program folder (for an
// installed program its per-user folder, folders::writable).
struct AutoBackupResult {
    bool ran = false;        // false: already done today
    QString archive;         // the archive of this turn of the rotation
    bool written = false;    // the archive was written (there was a database to back up)
    Outcome outcome;         // the first failure (with the others' reasons added); ok without one
};

// The archive after current in the rotation: "a.zip" after "f.zip" and after any
// name that is not one of the six.
QString nextRotation(const QString& current);

// Step by step: a failed zip still advances the rotation and records the day, but
// every failure is reported to the error trace and kept in the result's outcome
// (written stays false). show is called with true before the work (the window
// "Unloading Velkora..." appears) and false after it; progress moves its bar.
AutoBackupResult autoBackUp(AppContext& ctx, const std::function<void(bool)>& show = {},
                            const Progress& progress = {});

} // namespace vk::backup
