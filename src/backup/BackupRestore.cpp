/*
 * Backs the Backup/Restore window and shares its backup, restore and start-up recovery procedures
 * with other callers. BackupRestore keeps the drive and folder, which are read from and saved to
 * the settings store, along with the backup/restore choice, the status texts and the progress that
 * the window reads. Each change calls notify so the window can repaint. start builds a progress
 * callback that fills these fields and any sink, then runs backupDatabaseFolder or
 * restoreDatabaseFolder; these do the work through backupFiles or StagedRestore::run and show the
 * outcomeMessage in a message box. recoverAtStartUp runs StagedRestore::recover on the database
 * folder and decides whether the program may go on.
 */
#include "BackupRestore.h"

#include "BackupFiles.h"
#include "StagedRestore.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace vk::backup {

namespace {

const QString kModule = QStringLiteral("frmBackup");

// Returns empty when no listed drive holds path; with drives "/" and "/home", "/home/ann/x" gives
// "/home".
QString driveOf(const QString& path)
{
    // The mounted folder holding path: the longest drive it lies under.
    QString best;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const QString& d : BackupRestore::drives()) {
        // The trailing slash keeps "/homework" from counting as lying under "/home".
        const QString root = d.endsWith(QLatin1Char('/')) ? d : d + QLatin1Char('/');
        // Appending '/' lets a drive's own root match: "/home" becomes "/home/", which starts with
        // "/home/".
        if ((clean + QLatin1Char('/')).startsWith(root) && d.size() > best.size())
            best = d;
    }
    return best;
}

} // namespace

BackupRestore::BackupRestore(AppContext& ctx) : m_ctx(ctx) {}

QStringList BackupRestore::drives()
{
    // File system types that hold no real storage.
    static const QStringList pseudo = {QStringLiteral("proc"),   QStringLiteral("sysfs"),  QStringLiteral("devtmpfs"),
                                       QStringLiteral("tmpfs"),  QStringLiteral("cgroup"), QStringLiteral("cgroup2"),
                                       QStringLiteral("devpts"), QStringLiteral("mqueue"), QStringLiteral("securityfs"),
                                       QStringLiteral("ramfs"),  QStringLiteral("squashfs")};
    QStringList list;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        // RAM disks and drives that cannot take a file are left out.
        if (!s.isValid() || !s.isReady() || s.isReadOnly() || pseudo.contains(QString::fromLatin1(s.fileSystemType())))
            continue;
        const QString root = s.rootPath();
        // Mounts under these system folders are skipped even when their type is not in the list.
        if (root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys")) ||
            root.startsWith(QLatin1String("/dev")) || root.startsWith(QLatin1String("/run")))
            continue;
        list << root;
    }
    // A root reported by more than one volume appears once, and the list comes back sorted.
    list.removeDuplicates();
    list.sort();
    return list;
}

QString BackupRestore::archivePath(const QString& drive, const QString& folder)
{
    // cleanPath folds the doubled slashes: drive "/" with folder "/home/ann" gives
    // "/home/ann/Backup.zip", and drive "/media/usb" with an empty folder gives
    // "/media/usb/Backup.zip".
    return QDir::cleanPath(drive + QLatin1Char('/') + folder + QStringLiteral("/Backup.zip"));
}

QString BackupRestore::generalLine()
{
    return QStringLiteral("Use the Backup/Restore screen to create backups or restore your data if disaster strikes.");
}

QString BackupRestore::choiceInstruction(Choice c)
{
    return c == Backup
               ? QStringLiteral("Insert a blank floppy disk in your floppy drive and click the 'Start' button ...")
               : QStringLiteral("Insert your previously created backup disk in your floppy drive and click the 'Start' "
                                "button ...");
}

void BackupRestore::load()
{
    m_drive = m_ctx.settings().read(settings::Settings, QStringLiteral("Backup Drive"));
    m_folder = m_ctx.settings().read(settings::Settings, QStringLiteral("Backup Path"));
    // A drive letter of another system (the default "a:") is no place here: the
    // drive of the user's home folder stands in for it.
    if (!QDir::isAbsolutePath(m_drive) || !QFileInfo(m_drive).isDir()) {
        // Falls back to the root folder when no listed drive holds the home folder.
        m_drive = driveOf(QDir::homePath());
        if (m_drive.isEmpty())
            m_drive = QDir::rootPath();
        // The folder is derived only when none was stored. It is the home path without the drive
        // prefix: drive "/home" and home "/home/ann" give "/ann". Drive "/" keeps the whole path.
        // When the drive is the home folder itself, the folder stays empty.
        if (m_folder.isEmpty() && m_drive != QDir::homePath())
            m_folder = QDir::homePath().mid(m_drive == QLatin1String("/") ? 0 : m_drive.size());
    }
    // Also sets the instruction text and notifies, so the window starts on the backup text.
    setChoice(Backup);
}

void BackupRestore::close()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Unload"));
    // Both saves run before either result is checked, so a failed first save does not skip the
    // second. A failure goes to the error trace, not to a message box.
    const bool drive = m_ctx.settings().save(settings::Settings, QStringLiteral("Backup Drive"), m_drive);
    const bool folder = m_ctx.settings().save(settings::Settings, QStringLiteral("Backup Path"), m_folder);
    if (!drive || !folder)
        proc.report(Error(err::FileAccess,
                          QStringLiteral("The settings \"Backup Drive\" and \"Backup Path\" could not be saved in '%1'.")
                              .arg(QDir::toNativeSeparators(m_ctx.settings().path())),
                          QStringLiteral("Backup"), Error::Category::File));
}

void BackupRestore::setChoice(Choice c)
{
    m_choice = c;
    m_instruction = choiceInstruction(c);
    notify();
}

void BackupRestore::chooseDrive(const QString& drive)
{
    // Compared with the stored setting, not with m_drive, so picking the saved drive again keeps
    // the current folder.
    if (drive != m_ctx.settings().read(settings::Settings, QStringLiteral("Backup Drive")))
        m_folder.clear();
    m_drive = drive;
    notify();
}

QString BackupRestore::browseStart() const
{
    // A folder of only spaces counts as blank here.
    if (m_folder.trimmed().isEmpty() && driveOf(m_ctx.dbFolder) == m_drive)
        return m_ctx.dbFolder;
    return QDir::cleanPath(m_drive + QLatin1Char('/') + m_folder);
}

void BackupRestore::setBrowsed(const QString& chosen)
{
    if (chosen.isEmpty()) {
        m_folder.clear();
    } else {
        // With drives "/" and "/media/usb", choosing "/media/usb/backups" sets the drive
        // "/media/usb" and the folder "/backups". Choosing "/" gives the folder "/", which is then
        // cleared.
        const QString clean = QDir::cleanPath(chosen);
        const QString d = driveOf(clean);
        if (!d.isEmpty())
            m_drive = d;
        m_folder = d == QLatin1String("/") ? clean : clean.mid(d.size());
        if (m_folder == QLatin1String("/"))
            m_folder.clear();
    }
    notify();
}

void BackupRestore::notify()
{
    // changed may be unset, so it is called only when set.
    if (changed)
        changed();
}

// Returns the window to rest after an operation: busy off, no status text, zero progress, and the
// instruction of the current choice.
void BackupRestore::idle()
{
    m_ctx.prompter().setBusy(false);
    m_status.clear();
    m_progress = 0;
    m_statusFrame = QStringLiteral("Status");
    m_instruction = choiceInstruction(m_choice);
    notify();
}

OutcomeMessage outcomeMessage(bool backup, const Outcome& o, const QString& archive)
{
    const QString op = backup ? QStringLiteral("Backup") : QStringLiteral("Restore");
    if (o.ok()) {
        if (!backup)
            return {QStringLiteral("Restore Operation Successful!"), QStringLiteral("Notice"), false};
        // The archive holds payment and Social Security data: say where it went.
        return {QStringLiteral("Backup Operation Successful!\r\rThe backup was written to %1 and can be read by your "
                               "user account only.  Keep it as safe as the data it holds.")
                    .arg(QDir::toNativeSeparators(archive)),
                QStringLiteral("Done!"), false};
    }
    // A cancel is shown as a notice, not an error.
    if (o.code == code::Cancelled)
        return {op + (backup ? QStringLiteral(" cancelled. No archive was written.")
                             : QStringLiteral(" cancelled. No data file was changed.")),
                QStringLiteral("Notice"), false};
    if (o.code == code::InUse)
        return {op + QStringLiteral(" Operation Unsuccessful! If You Are Running This Application Over A Network, Have "
                                    "All Users Log Of And Then Try This Operation Again!"),
                QStringLiteral("WARNING"), true};
    // For example, "Error #N... Restore Operation Unsuccessful!", with the description after a
    // blank line.
    QString text = QStringLiteral("Error #%1... ").arg(o.code) + op + QStringLiteral(" Operation Unsuccessful!");
    if (!o.description.isEmpty())
        text += QStringLiteral("\r\r") + o.description;
    // An interrupted restore may have replaced files already, so the assurance is left off.
    if (!backup && o.code != code::Interrupted)
        text += QStringLiteral("\r\rNo data file was changed.");
    return {text, QStringLiteral("WARNING"), true};
}

Outcome backupDatabaseFolder(AppContext& ctx, const QString& archive, const Progress& progress)
{
    const QStringList files = manualBackupFiles(ctx.dbFolder);
    // With no database in the folder, backupFiles is never called and no archive is written.
    const Outcome o = files.isEmpty() ? Outcome{code::NothingToBackUp,
                                                QStringLiteral("There is no database in '%1'.")
                                                    .arg(QDir::toNativeSeparators(ctx.dbFolder))}
                                      : backupFiles(files, archive, progress);
    // The message box is shown for every outcome, success included.
    const OutcomeMessage m = outcomeMessage(true, o, archive);
    ctx.prompter().message(m.text, m.title, m.error ? MsgIcon::Critical : MsgIcon::Information, MsgButtons::Ok);
    return o;
}

std::optional<Outcome> restoreDatabaseFolder(AppContext& ctx, const QString& archive, const Progress& progress,
                                             const std::function<void()>& confirmed)
{
    // Any answer but OK returns nullopt at once: no message, no callback, nothing touched.
    if (ctx.prompter().message(QStringLiteral("RESTORE DATA FILES?  ARE YOU SURE?\r\rAll data files will be overwritten!"),
                               QStringLiteral("Confirmation Required"), MsgIcon::Warning,
                               MsgButtons::OkCancel) != MsgAnswer::Ok)
        return std::nullopt;
    // Runs after the confirmation and before the restore, so the caller's status texts appear only
    // for a confirmed restore.
    if (confirmed)
        confirmed();
    const Outcome o = StagedRestore::run(archive, ctx.dbFolder, {}, progress);
    const OutcomeMessage m = outcomeMessage(false, o, archive);
    ctx.prompter().message(m.text, m.title, m.error ? MsgIcon::Critical : MsgIcon::Information, MsgButtons::Ok);
    return o;
}

StagedRestore::Recovery recoverInterruptedRestore(AppContext& ctx, const QString& folder)
{
    Procedure proc(ctx.trace(), kModule, QStringLiteral("Function Recover_Restore"),
                   [&] { return TraceArgs().add(u"Folder", folder).text(); });
    const StagedRestore::Recovery r = StagedRestore::recover(folder);
    // The recovery's own code is kept in the trace. Leftover work folders are reported separately,
    // whatever the result.
    if (r.result == StagedRestore::Recovery::Result::Failed)
        proc.report(Error(r.outcome.code, r.message(folder), QStringLiteral("Restore"), Error::Category::File));
    if (!r.stuck.isEmpty())
        proc.report(Error(err::FileAccess,
                          QStringLiteral("The work folders %1 of killed backups or restores in '%2' could not be removed.")
                              .arg(r.stuck.join(QStringLiteral(", ")), QDir::toNativeSeparators(folder)),
                          QStringLiteral("Restore"), Error::Category::File));
    return r;
}

bool needsNewRestore(const StagedRestore::Recovery& r)
{
    // Only a lost work folder or a damaged marker counts; a busy database or an unwritable folder
    // may pass on a later try.
    return r.result == StagedRestore::Recovery::Result::Failed &&
           (r.outcome.code == code::Interrupted || r.outcome.code == code::DamagedData);
}

bool recoverAtStartUp(AppContext& ctx)
{
    using Result = StagedRestore::Recovery::Result;
    const StagedRestore::Recovery r = recoverInterruptedRestore(ctx, ctx.dbFolder);
    switch (r.result) {
    // Busy means another process holds the work folder's lock; start-up goes on without a message.
    case Result::Nothing:
    case Result::Busy: return true;
    case Result::Completed:
    case Result::RolledBack:
        ctx.prompter().message(r.message(ctx.dbFolder), QStringLiteral("Notice"), MsgIcon::Information, MsgButtons::Ok);
        return true;
    case Result::Failed: break;
    }
    // A failure that only a new restore mends lets the program run, with a warning icon. Any other
    // failure shows a critical icon and returns false.
    const bool goOn = needsNewRestore(r);
    ctx.prompter().message(r.message(ctx.dbFolder), QStringLiteral("WARNING"),
                           goOn ? MsgIcon::Warning : MsgIcon::Critical, MsgButtons::Ok);
    return goOn;
}

bool BackupRestore::start()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub SSCommand1_Click"));
    bool success = false;
    proc.run([&] {
        Prompter& ui = m_ctx.prompter();
        const QString archive = this->archive();
        const bool backup = m_choice == Backup;
        // For a backup this runs at once. For a restore it is passed as the confirmation callback,
        // so it runs only after OK.
        auto begin = [&] {
            ui.setBusy(true);
            m_statusFrame = m_status =
                backup ? QStringLiteral("Backing Up Data ...") : QStringLiteral("Restoring Data ...");
            m_progress = 0;
            m_instruction = generalLine();
            notify();
        };
        // The status text changes only when a file name comes with the call, so the final (100,
        // empty) call keeps the last name shown.
        Progress progress = [&](int percent, const QString& file) {
            m_progress = std::clamp(percent, 0, 100);
            if (!file.isEmpty())
                m_status = (backup ? QStringLiteral("Adding to archive ... (") : QStringLiteral("Restoring ... (")) +
                           file + QLatin1Char(')');
            if (m_sink)
                m_sink->step(m_progress, 100, m_status);
            notify();
        };
        // Stopping is wired in only when a sink is set; without one the operation cannot be
        // cancelled from here.
        if (m_sink)
            progress.stop = [this] { return m_sink->cancelled(); };
        if (backup) {
            begin();
            success = backupDatabaseFolder(m_ctx, archive, progress).ok();
            // lastArchive changes only on a successful backup.
            if (success)
                m_lastArchive = archive;
        } else {
            const std::optional<Outcome> o = restoreDatabaseFolder(m_ctx, archive, progress, begin);
            // A declined confirmation (nullopt) counts as no success.
            success = o && o->ok();
        }
        idle();
    });
    // Busy is cleared once more outside the lambda, so this does not depend on the lambda reaching
    // idle().
    m_ctx.prompter().setBusy(false);
    return success;
}

} // namespace vk::backup
