#pragma once

#include "StagedRestore.h"
#include "ZipArchive.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vk {
class AppContext;
}

namespace vk::backup {

// The state and procedures of the "Backup/Restore" window (frmBackup): the drive
// and folder of the archive, the choice between backup and restore, the status
// texts and the progress. The window shows what this holds.
class BackupRestore {
public:
    enum Choice { Backup = 0, Restore = 1 };

    explicit BackupRestore(AppContext& ctx);

    // The drives (mounted folders on this system) the archive can go to.
    static QStringList drives();
    // drive + folder + "/Backup.zip".
    static QString archivePath(const QString& drive, const QString& folder);

    // Load: "Backup Drive" and "Backup Path", choice 0.
    void load();
    // Closing the window: saves drive and folder.
    void close();

    QString drive() const { return m_drive; }
    QString folder() const { return m_folder; }
    Choice choice() const { return m_choice; }
    QString archive() const { return archivePath(m_drive, m_folder); }

    void setChoice(Choice c);
    // A drive other than the stored one clears the folder.
    void chooseDrive(const QString& drive);
    // Where the folder chooser starts: the database folder when the folder is blank
    // and the drive is the one holding it, otherwise drive + folder.
    QString browseStart() const;
    // The chooser's answer: a folder on the drive (shown without the drive); an
    // empty answer (cancelled) clears the folder.
    void setBrowsed(const QString& chosen);

    // "Start": backup or restore with the messages of the outcome; true on success.
    bool start();

    // Texts of the window: the line under the header (Label1(2)), the status
    // frame's caption, labStat, the progress bar.
    QString instruction() const { return m_instruction; }
    QString statusFrame() const { return m_statusFrame; }
    QString status() const { return m_status; }
    int progress() const { return m_progress; }
    // The archive the last successful backup wrote.
    QString lastArchive() const { return m_lastArchive; }
    // Called whenever a text or the progress changes (the window repaints).
    std::function<void()> changed;
    // Also told of the progress during "Start", and asked whether to stop (before
    // the archive or the restored files are committed); null: nobody.
    void setProgressSink(ProgressSink* sink) { m_sink = sink; }

    static QString generalLine();
    static QString choiceInstruction(Choice c);

private:
    void idle();
    void notify();

    AppContext& m_ctx;
    QString m_drive;
    QString m_folder;
    Choice m_choice = Backup;
    QString m_instruction;
    QString m_statusFrame = QStringLiteral("Status");
    QString m_status;
    int m_progress = 0;
    QString m_lastArchive;
    ProgressSink* m_sink = nullptr;
};

// The message of a manual operation's outcome: code 0, code 40 and the rest.
struct OutcomeMessage {
    QString text;
    QString title;
    bool error = false;
};
OutcomeMessage outcomeMessage(bool backup, const Outcome& o, const QString& archive);

// The two operations with their messages, as "Start" runs them; the window and the
// command line share them. The restore first asks for confirmation: nothing when
// the answer is not OK.
Outcome backupDatabaseFolder(AppContext& ctx, const QString& archive, const Progress& progress = {});
std::optional<Outcome> restoreDatabaseFolder(AppContext& ctx, const QString& archive, const Progress& progress = {},
                                             const std::function<void()>& confirmed = {});

// Finishes or undoes an interrupted restore of folder and removes the work folders
// of killed backups and restores in it (StagedRestore::recover); a failure is
// reported to the error trace.
StagedRestore::Recovery recoverInterruptedRestore(AppContext& ctx, const QString& folder);

// True when the failure of a recovery is for good (the interrupted restore's files
// are gone or its marker is damaged): only a new restore mends the folder, so a new
// restore may go ahead, and the program may run to make it.
bool needsNewRestore(const StagedRestore::Recovery& r);

// At start-up, before any database is opened: recovers the database folder and
// tells the user what was done in a message box. False when the program must not
// go on (a database is in use by another copy, the folder cannot be written).
bool recoverAtStartUp(AppContext& ctx);

} // namespace vk::backup
