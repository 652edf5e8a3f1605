/*
 * Runs the program's start-up steps in order. First it finds a database folder, asking for one or
 * offering a demo folder when the saved folder holds no sales database. It then finishes an
 * interrupted restore and installs a packed replacement database once. Next it makes the needed
 * folders, starts the error trace and upgrades the database fields. run returns false when the
 * program should end. unpackArchive is the ZIP extractor that checkDbReplace uses; it returns 0 or
 * a libzip error code, or one of the two codes defined here.
 */
#include "StartUp.h"

#include "backup/BackupRestore.h"
#include "common/AppContext.h"
#include "common/Error.h"
#include "common/ProgramFolders.h"
#include "common/Prompter.h"
#include "data/DemoData.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "settings/SettingsStore.h"
#include "trace/ErrorTrace.h"
#include "trace/Procedure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <zip.h>

namespace vk {

namespace {
const QString kModule = QStringLiteral("Splash");
const QString S = QStringLiteral("Settings");

// Codes of unpackArchive beyond libzip's own error codes.
constexpr int kUnsafeEntry = 1001;
constexpr int kWriteFailed = 1002;

// safeEntry rejects empty names, names starting with "/" or "\", names containing ":" or "\", and
// any ".." segment. For example, "data/a.mdb" passes and "data/../a.mdb" fails.
bool safeEntry(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.contains(QLatin1Char('\\')))
        return false;
    for (const QString& part : name.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return false;
    return true;
}
} // namespace

int unpackArchive(const QString& archive, const QString& folder, const QString& password)
{
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    // When the open fails without setting a code, ZIP_ER_OPEN is returned so failure is never
    // reported as 0.
    if (!za)
        return error ? error : ZIP_ER_OPEN;
    const QByteArray pw = password.toUtf8();
    zip_set_default_password(za, pw.constData());
    const zip_int64_t n = zip_get_num_entries(za, 0);
    int result = 0;
    // Every name is checked before anything is written, so one unsafe entry leaves the folder
    // unchanged and returns kUnsafeEntry.
    for (zip_int64_t i = 0; i < n && result == 0; ++i) {
        const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
        if (!name || !safeEntry(QString::fromUtf8(name)))
            result = kUnsafeEntry;
    }
    const QDir dir(folder);
    for (zip_int64_t i = 0; i < n && result == 0; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
        // A name ending in "/" is a directory entry: it is created and has no content to copy.
        if (name.endsWith(QLatin1Char('/'))) {
            dir.mkpath(name);
            continue;
        }
        zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (!zf) {
            result = zip_error_code_zip(zip_get_error(za));
            break;
        }
        const QString target = dir.filePath(name);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // A file of the same name (in any letter case) is replaced.
        const QString existing = dbfile::path(QFileInfo(target).absolutePath(), QFileInfo(target).fileName());
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // read leaves the old file as it was.
        QSaveFile out(existing);
        if (!out.open(QIODevice::WriteOnly)) {
            zip_fclose(zf);
            result = kWriteFailed;
            break;
        }
        char buf[65536];
        zip_int64_t got;
        // The loop ends at 0 for end of entry or at a negative value for a read error, which the
        // next line turns into a code.
        while ((got = zip_fread(zf, buf, sizeof buf)) > 0)
            out.write(buf, got);
        const int readError = got < 0 ? zip_error_code_zip(zip_file_get_error(zf)) : 0;
        zip_fclose(zf);
        if (readError) {
            out.cancelWriting();
            result = readError;
            break;
        }
        if (!out.commit())
            result = kWriteFailed;
    }
    // The archive was opened read-only, so it is closed without writing anything back.
    zip_discard(za);
    return result;
}

QString StartUp::versionLabel()
{
    // VK_VERSION_MAJOR, VK_VERSION_MINOR and VK_VERSION_PATCH are build-time values, giving for
    // example "Version 3.1.4".
    return QStringLiteral("Version %1.%2.%3").arg(VK_VERSION_MAJOR).arg(VK_VERSION_MINOR).arg(VK_VERSION_PATCH);
}

std::optional<QString> StartUp::newDbPath(const QString& oldPath)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function New_DBPath"),
                   [&] { return TraceArgs().add(u"OldPath", oldPath).text(); });
    for (;;) {
        const QString chosen = m_ctx.prompter().openFile(QStringLiteral("Locate Database..."), oldPath,
                                                         QStringLiteral("*.mdb"),
                                                         QStringLiteral("Databases (*.mdb *.MDB)"));
        const QFileInfo fi(chosen);
        // A chosen file with the wrong name repeats the question. A cancelled dialog (empty
        // choice) ends with nullopt.
        if (!chosen.isEmpty() && fi.fileName().toUpper() != QLatin1String("VKP.MDB")) {
            m_ctx.prompter().message(QStringLiteral("The file that you selected was not {VKP.MDB}.  Please try again!"),
                                     QStringLiteral("Network Path"), MsgIcon::Warning, MsgButtons::Ok);
            continue;
        }
        if (chosen.isEmpty())
            return std::nullopt;
        const QString folder = QDir::cleanPath(fi.absolutePath());
        // Unlike DefaultSettings::browse, this saves "DB Path" at once.
        m_ctx.settings().save(S, QStringLiteral("DB Path"), folder);
        return folder;
    }
}

QString StartUp::demoFolder() const
{
    // With no folder set, a "Velkora Demo" folder in the home directory is used.
    return m_demoFolder.isEmpty() ? QDir::home().filePath(QStringLiteral("Velkora Demo")) : m_demoFolder;
}

std::optional<QString> StartUp::firstStart()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function First_Start"));
    const QString demo = QDir::cleanPath(demoFolder());
    for (;;) {
        const MsgAnswer answer = m_ctx.prompter().message(
            QStringLiteral("No database folder has been chosen yet.\r\n\r\n"
                           "Yes: create a demo database folder to try the program:\r\n%1\r\n\r\n"
                           "No: choose the sales database (VKP.MDB) of an existing folder.\r\n\r\n"
                           "Cancel: end the program.")
                .arg(QDir::toNativeSeparators(demo)),
            QStringLiteral("Database Folder"), MsgIcon::Question, MsgButtons::YesNoCancel);
        // No goes straight to choosing an existing VKP.MDB from the home folder. Cancel, or
        // closing the box, ends the program.
        if (answer == MsgAnswer::No)
            return newDbPath(QDir::homePath());
        if (answer != MsgAnswer::Yes)
            return std::nullopt;
        try {
            // A demo folder that already has a sales database is reused as it is; only the setting
            // is written.
            if (!QFileInfo::exists(dbfile::path(demo, DbFile::Sales))) {
                // Made aside and moved in place whole: a failure leaves no half demo behind.
                const QString parent = QFileInfo(demo).absolutePath();
                if (!QDir().mkpath(parent))
                    throw Error(err::FileAccess, QStringLiteral("'%1' cannot be created.").arg(parent));
                // The staging folder sits in the same parent as the demo folder so the rename
                // below is a move within one folder. Until setAutoRemove(false), a failure deletes
                // it.
                QTemporaryDir staging(parent + QStringLiteral("/.velkora-demo-XXXXXX"));
                if (!staging.isValid())
                    throw Error(err::FileAccess, QStringLiteral("No folder can be written in '%1'.").arg(parent));
                createDemoDatabase(staging.path());
                // rmdir removes only an empty folder. A non-empty one stays and makes the rename
                // fail with the message below.
                QDir().rmdir(demo);  // an empty folder of that name makes way
                if (!QDir().rename(staging.path(), demo))
                    throw Error(err::FileAccess,
                                QStringLiteral("'%1' is in the way; move it or choose another folder.").arg(demo));
                staging.setAutoRemove(false);
            }
            if (!m_ctx.settings().save(S, QStringLiteral("DB Path"), demo))
                throw Error(err::FileAccess, QStringLiteral("The setting \"DB Path\" could not be saved."));
            return demo;
        } catch (const Error& e) {
            proc.report(e);
            m_ctx.prompter().message(QStringLiteral("The demo database folder could not be created:\r\n") + e.description(),
                                     QStringLiteral("Database Folder"), MsgIcon::Critical, MsgButtons::Ok);
        }
    }
}

void StartUp::checkDbReplace()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Check_DB_Replace"));
    proc.run([&] {
        const QString archive = dbfile::path(m_ctx.programFolder, QStringLiteral("qfs.dbr"));
        // Skipped once "OrigDBReplaced" is "YES" or when no qfs.dbr is in the program folder.
        if (m_ctx.settings().read(S, QStringLiteral("OrigDBReplaced")) == QLatin1String("YES") ||
            !QFileInfo::exists(archive))
            return;
        const int code = unpackArchive(archive, m_ctx.dbFolder, m_ctx.settings().read(S, QStringLiteral("Archive Password")));
        // On failure the flag stays unset and the archive stays, so the next start tries again.
        if (code != 0) {
            m_ctx.prompter().message(QStringLiteral("While trying to replace the database an error occured!\r\n\r\nError# ") +
                                         QString::number(code),
                                     QStringLiteral("Notice"), MsgIcon::Information, MsgButtons::Ok);
            return;
        }
        // The flag is saved before the archive is removed, so a failed removal never installs the
        // same archive twice.
        m_ctx.settings().save(S, QStringLiteral("OrigDBReplaced"), QStringLiteral("YES"));
        QFile::remove(archive);
        m_ctx.prompter().message(QStringLiteral("Your new database has been successfully installed!"),
                                 QStringLiteral("Notice"), MsgIcon::Information, MsgButtons::OkCancel);
    });
}

bool StartUp::run()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Load"));
    bool go = true;
    proc.run([&] {
        m_ctx.fieldSeparator = QChar(0x00A7);
        QString folder = QDir::cleanPath(m_ctx.settings().read(S, QStringLiteral("DB Path")));
        if (!QFileInfo::exists(dbfile::path(folder, DbFile::Sales))) {
            // The demo offer appears only when "DB Path" was never stored and the program folder
            // counts as installed. Otherwise the user picks a VKP.MDB starting from the saved
            // folder.
            const bool firstOfInstalled = !m_ctx.settings().contains(S, QStringLiteral("DB Path")) &&
                                          folders::installed(m_ctx.programFolder);
            const std::optional<QString> chosen = firstOfInstalled ? firstStart() : newDbPath(folder);
            if (!chosen) {
                go = false;
                return;
            }
            folder = *chosen;
        }
        // Set before recovery and the database replacement, which both use m_ctx.dbFolder.
        m_ctx.dbFolder = folder;
        // A restore of the folder that was interrupted is finished (or undone) before
        // anything opens a database; with the databases possibly mixed the program stops.
        if (!backup::recoverAtStartUp(m_ctx)) {
            go = false;
            return;
        }
        checkDbReplace();
        // A "Credit" subfolder is made in the database folder, and a "Data" subfolder in the
        // program's writable folder.
        QDir(m_ctx.dbFolder).mkpath(QStringLiteral("Credit"));
        const QString own = folders::writable(m_ctx.programFolder);
        QDir(own).mkpath(QStringLiteral("Data"));
        ErrorTrace& trace = m_ctx.trace();
        // The trace is started and given its log file and mode only after the steps above. Errors
        // before this point use the trace as it stood.
        trace.start();
        trace.setLogFile(own + QStringLiteral("/Fserror.log"));
        trace.applyMode(ErrorTrace::modeFromSettings(m_ctx.settings()));
        // A failed upgrade is reported (the log, or the error dialog by the "Error
        // Tracking" mode) and told in a box whatever the mode; the start goes on
        // with the files as they are and the next start finishes what is left.
        try {
            SchemaUpgrade upgrade(m_ctx);
            const auto progress = m_ctx.startProgress(QStringLiteral("Velkora"), QStringLiteral("Upgrading the databases ..."), false);
            upgrade.setProgressSink(*progress);
            // Passes false where DefaultSettings::verifyDatabase passes true.
            upgrade.checkFields(false);
        } catch (const Error& e) {
            proc.report(e);
            m_ctx.prompter().message(QStringLiteral("The databases could not be brought up to date:\r\n") +
                                         e.description() +
                                         QStringLiteral("\r\n\r\nThe program goes on with them as they are; the next "
                                                        "start tries again."),
                                     QStringLiteral("Upgrade"), MsgIcon::Critical, MsgButtons::Ok);
        }
    });
    // False only when no database folder was chosen or when recovery of an interrupted restore
    // stopped the start.
    return go;
}

} // namespace vk
