#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace vk::backup {

// A private work folder of one backup or restore, made inside a parent folder
// (".vk-restore-XXXXXX", ".vk-backup-XXXXXX", ".vk-zip-XXXXXX"). While its owner
// runs, the folder's "lock" file is locked (flock); the lock goes with the owner's
// process, so a run killed with -9 leaves a folder whose lock is free, and the next
// run removes it (removeAbandoned). The folder gets the owner-and-group or owner-only
// mode of the databases' folder (0770 or 0700): it holds copies of them.
class StagingFolder {
public:
    // Throws vk::Error when the folder cannot be made.
    StagingFolder(const QString& parent, const QString& prefix);
    // Removes the folder unless keep() was called.
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    QString path() const { return m_path; }
    QString name() const;
    QString filePath(const QString& name) const;
    // Leaves the folder in place when this object goes.
    void keep() { m_keep = true; }
    // Removes the folder now (the lock is held until the end); false when some of it stayed.
    bool remove();

    // The prefixes of the work folders of backups and restores.
    static QStringList prefixes();
    static constexpr const char* LockName = "lock";

    // Removes the folders of parent with one of prefixes (exactly 6 characters after
    // it) whose owner is gone: its lock is free; or, for a folder without a lock file,
    // it is empty or holds only a free "lock.new" (a run killed while making it), or,
    // left by an older version of the program, nothing in it changed for an hour. A
    // run that finds its new folder removed at that moment fails before it wrote
    // anything. keep, asked while the folder's lock is held
    // (so its owner can change nothing any more), spares a folder still needed.
    // Returns the removed folders' names; one that could not be removed is named in
    // failures.
    static QStringList removeAbandoned(const QString& parent, const QStringList& prefixes,
                                       const std::function<bool(const QString& name)>& keep = {},
                                       QStringList* failures = nullptr);

    // The lock of a staging folder (its file name, "lock" by default), taken without
    // waiting. Held until destroyed.
    class Lock {
    public:
        explicit Lock(const QString& folder, const QString& name = {});
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        // True: the folder's owner is gone and this object holds its lock now.
        bool acquired() const { return m_fd >= 0; }
        // True when the folder has no lock file (an older version's folder).
        bool missing() const { return m_missing; }

    private:
        int m_fd = -1;
        bool m_missing = false;
    };

private:
    QString m_path;
    int m_lockFd = -1;
    bool m_keep = false;
};

} // namespace vk::backup
