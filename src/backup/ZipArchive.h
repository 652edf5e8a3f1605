#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <algorithm>
#include <functional>
#include <type_traits>

#include "common/Progress.h"

namespace vk::backup {

// Result codes of the archive operations: 0 success, 40 a database in use by
// another copy of the program; every other code names one kind of failure.
namespace code {
constexpr int Ok = 0;
constexpr int InUse = 40;
constexpr int SourceUnreadable = 10;   // a file to archive could not be read
constexpr int CannotWrite = 11;        // the archive or a restored file could not be written
constexpr int NotAnArchive = 12;       // missing, unreadable or not a valid zip archive
constexpr int UnsafeEntry = 13;        // an entry would land outside the target folder
constexpr int DamagedData = 14;        // an entry fails its checksum, or a database its check
constexpr int NothingToRestore = 15;   // the archive holds no database
constexpr int NothingToBackUp = 16;    // the folder holds no database
constexpr int Interrupted = 17;        // an interrupted restore can be neither finished nor undone yet
constexpr int Cancelled = 18;          // stopped by the user before anything was changed
} // namespace code

struct Outcome {
    int code = code::Ok;
    QString description;
    bool ok() const { return code == code::Ok; }
};

// Percentage of the whole operation and the file being worked on (empty while
// only the percentage moves), and whether the user stopped it. An operation asks
// cancelled() only before it commits anything (a backup before the archive takes
// its name, a restore before its marker is written): a cancelled one changed nothing.
struct Progress {
    std::function<void(int percent, const QString& file)> report;
    std::function<bool()> stop;

    Progress() = default;
    template <typename F>
        requires(!std::is_same_v<std::decay_t<F>, Progress> && std::is_invocable_v<F, int, const QString&>)
    Progress(F f) : report(std::move(f))
    {
    }
    // Reports to a sink (percent of 100) and asks it whether to stop.
    explicit Progress(ProgressSink& sink)
        : report([&sink](int percent, const QString& file) { sink.step(std::clamp(percent, 0, 100), 100, file); }),
          stop([&sink] { return sink.cancelled(); })
    {
    }
    explicit operator bool() const { return bool(report); }
    void operator()(int percent, const QString& file) const
    {
        if (report)
            report(percent, file);
    }
    bool cancelled() const { return stop && stop(); }
};

// Zip archives through libzip. Entry names are checked before anything is
// unpacked: an absolute name, a ".." step, a drive letter, a backslash or a
// symbolic link refuses the whole archive.
class ZipArchive {
public:
    struct Entry {
        QString name;
        qint64 size = 0;
        bool folder = false;
    };

    // Writes files (name in the archive, path of the file) into a new archive.
    // The archive is built under a temporary name, readable by its owner only, and
    // takes the place of an older one only when it is complete.
    static Outcome write(const QString& archive, const QList<QPair<QString, QString>>& files,
                         const Progress& progress = {});

    // The entries of a valid archive whose names are all safe to unpack.
    static Outcome list(const QString& archive, QList<Entry>& entries);

    // Unpacks every entry into folder (which must exist), checking each entry's
    // checksum. Nothing is written when the archive fails list().
    static Outcome extract(const QString& archive, const QString& folder, const Progress& progress = {});

    // True for a relative name without "..", drive or backslash.
    static bool safeName(const QString& name);
};

} // namespace vk::backup
