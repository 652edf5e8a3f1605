// velkora-cli backup, restore and daily-backup (the "Backup/Restore" window and the
// automatic backup at the close), and the server's support services: update-check,
// version-check, support-ticket, new-account and send-log, without a screen.
#include "Commands.h"

#include "backup/AutoBackup.h"
#include "backup/BackupFiles.h"
#include "backup/BackupRestore.h"
#include "backup/StagedRestore.h"
#include "common/Error.h"
#include "common/ProgramFolders.h"
#include "server/SoapClient.h"
#include "server/UpdateCheck.h"
#include "trace/ErrorTrace.h"
#include "updates/AccountSetup.h"
#include "updates/ErrorLogSender.h"
#include "updates/SupportTicket.h"
#include "updates/UpdateNotes.h"
#include "updates/VersionCheck.h"
#include "data/Schema.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace vk::cli {

namespace {

// --db, or the program's database folder (the setting "DB Path") as the windows take it.
QString dbFolderOf(const Args& a, Session& s)
{
    // --db takes precedence over the stored "DB Path". Either way existingFolder throws when the
    // path is not an existing folder, so a missing or unset setting fails here, before any work.
    if (a.has(QStringLiteral("--db")))
        return existingFolder(a.required(QStringLiteral("--db")));
    return existingFolder(s.settings.read(settings::Settings, QStringLiteral("DB Path")));
}

QString absoluteFile(const QString& path)
{
    // The path need not exist; it is only made absolute against the working directory and cleaned.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void noPositional(const Args& a, const char* command)
{
    // The same usage text for each command, built from the command's name.
    if (!a.positional.isEmpty())
        throw UsageError{QString::fromLatin1(command) + QStringLiteral(" takes no further arguments")};
}

// The reason of a failed backup, restore or daily backup, on standard error.
void printFailure(const char* command, const backup::Outcome& o)
{
    // CR and LF in the description become spaces, so each failure takes exactly one line of
    // standard error. For example, a two-line description prints as "velkora-cli: backup: Error
    // #<number>: first second".
    QTextStream err(stderr);
    err << "velkora-cli: " << command << ": Error #" << o.code << ": "
        << QString(o.description).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '))
        << Qt::endl;
}

// The recovery before a command, as an outcome: ok, or the reason the folder may
// not be worked on.
backup::Outcome recovered(Session& s)
{
    // Turns recoverFolder's exception into a value, so the commands can put it into their JSON and
    // exit status instead of unwinding. A default Outcome means the folder may be worked on.
    try {
        recoverFolder(s.ctx, s.ctx.dbFolder);
    } catch (const Error& e) {
        return {static_cast<int>(e.number()), e.description()};
    }
    return {};
}

} // namespace

// Only Completed and RolledBack are announced on standard error, and only Failed throws. Any other
// result passes silently. The thrown error carries the recovery's outcome code as its number,
// which recovered() turns back into an Outcome.
void recoverFolder(AppContext& ctx, const QString& folder)
{
    using Result = backup::StagedRestore::Recovery::Result;
    const backup::StagedRestore::Recovery r = backup::recoverInterruptedRestore(ctx, folder);
    if (r.result == Result::Completed || r.result == Result::RolledBack) {
        QTextStream err(stderr);
        err << "velkora-cli: " << r.message(folder) << Qt::endl;
    }
    if (r.result == Result::Failed)
        throw Error(r.outcome.code, r.message(folder), QStringLiteral("Restore"), Error::Category::File);
}

// Exit status 0 only when both the recovery and the backup succeed; otherwise 1, with the reason
// on standard error.
int cmdBackup(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--to"), QStringLiteral("--format")});
    const bool json = a.json();
    noPositional(a, "backup");
    s.ctx.dbFolder = dbFolderOf(a, s);
    const QString archive = absoluteFile(a.required(QStringLiteral("--to")));
    QStringList names;
    // A folder left half restored is finished first; a mixed one is never backed up.
    backup::Outcome o = recovered(s);
    if (o.ok()) {
        // The names are collected before the backup runs, but the JSON lists them only when the
        // outcome is ok.
        for (const QString& f : backup::manualBackupFiles(s.ctx.dbFolder))
            names << QFileInfo(f).fileName();
        // The bar's scope ends with the backup call, before any result is printed below.
        TerminalProgress bar(QStringLiteral("backup"));
        o = backup::backupDatabaseFolder(s.ctx, archive, backup::Progress(bar));
    }
    if (json) {
        OrderedJson j;
        j.add(QStringLiteral("archive"), archive);
        j.add(QStringLiteral("files"), o.ok() ? QJsonArray::fromStringList(names) : QJsonArray());
        // The archive's size on disk after a success, and 0 after a failure.
        j.add(QStringLiteral("bytes"), o.ok() ? QFileInfo(archive).size() : 0);
        j.add(QStringLiteral("code"), o.code);
        j.add(QStringLiteral("description"), o.description);
        // "error" repeats the description only on failure, so a script can test whether the key is
        // present.
        if (!o.ok())
            j.add(QStringLiteral("error"), o.description);
        out << j.text() << Qt::endl;
    }
    if (!o.ok())
        printFailure("backup", o);
    return o.ok() ? 0 : 1;
}

// o stays empty when restoreDatabaseFolder returns no outcome, which this command reports as
// cancelled with nothing changed. confirmed records whether an outcome came back at all.
int cmdRestore(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--from"), QStringLiteral("--format")});
    const bool json = a.json();
    noPositional(a, "restore");
    s.ctx.dbFolder = dbFolderOf(a, s);
    const QString archive = absoluteFile(a.required(QStringLiteral("--from")));
    // An interrupted restore is finished first. One that can be neither finished
    // nor undone is replaced by this one.
    std::optional<backup::Outcome> o;
    bool confirmed = false;
    if (const backup::Outcome before = recovered(s);
        !before.ok() && before.code != backup::code::Interrupted && before.code != backup::code::DamagedData) {
        o = before;
    } else {
        TerminalProgress bar(QStringLiteral("restore"));
        o = backup::restoreDatabaseFolder(s.ctx, archive, backup::Progress(bar));
        confirmed = o.has_value();
        // A restore that went through mends what an earlier one left: the error
        // reported about that one does not make this command a failure.
        if (o && o->ok()) {
            s.errorsReported = 0;
            s.firstError.clear();
        }
    }
    if (json) {
        OrderedJson j;
        j.add(QStringLiteral("archive"), archive);
        j.add(QStringLiteral("folder"), s.ctx.dbFolder);
        j.add(QStringLiteral("confirmed"), confirmed);
        j.add(QStringLiteral("restored"), o && o->ok());
        // code is null when there is no outcome (cancelled), not 0.
        j.add(QStringLiteral("code"), o ? QJsonValue(o->code) : QJsonValue(QJsonValue::Null));
        j.add(QStringLiteral("description"), o ? o->description : QString());
        if (o && !o->ok())
            j.add(QStringLiteral("error"), o->description);
        out << j.text() << Qt::endl;
    }
    if (!o) {
        QTextStream err(stderr);
        err << "velkora-cli: restore: cancelled; no file was changed." << Qt::endl;
    } else if (!o->ok()) {
        printFailure("restore", *o);
    }
    // Cancellation and failure both exit with 1; only a completed restore gives 0.
    return o && o->ok() ? 0 : 1;
}

// A failed recovery fills only r.outcome; the other fields keep AutoBackupResult's defaults, and
// the rotation is not touched.
int cmdDailyBackup(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a =
        Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--program-dir"), QStringLiteral("--format")});
    const bool json = a.json();
    noPositional(a, "daily-backup");
    s.ctx.dbFolder = dbFolderOf(a, s);
    if (a.has(QStringLiteral("--program-dir")))
        s.ctx.programFolder = existingFolder(a.required(QStringLiteral("--program-dir")));
    // A folder left half restored is finished first; a mixed one is never backed up
    // (and the rotation stays where it is).
    backup::AutoBackupResult r;
    r.outcome = recovered(s);
    if (r.outcome.ok()) {
        TerminalProgress bar(QStringLiteral("daily-backup"));
        r = backup::autoBackUp(s.ctx, {}, backup::Progress(bar));
    }
    // r.archive is joined to the writable form of the program folder. The path is computed only
    // when the backup ran; otherwise it is empty, and JSON shows null.
    const QString path = r.ran ? QDir(folders::writable(s.ctx.programFolder)).filePath(r.archive) : QString();
    if (json) {
        OrderedJson j;
        j.add(QStringLiteral("ran"), r.ran);
        j.add(QStringLiteral("archive"), r.ran ? QJsonValue(path) : QJsonValue(QJsonValue::Null));
        j.add(QStringLiteral("written"), r.written);
        j.add(QStringLiteral("code"), r.outcome.code);
        j.add(QStringLiteral("description"), r.outcome.description);
        if (!r.outcome.ok())
            j.add(QStringLiteral("error"), r.outcome.description);
        out << j.text() << Qt::endl;
    } else if (!r.outcome.ok()) {
        // Said on standard error below.
    } else if (!r.ran) {
        out << "The automatic backup of today has already been made." << Qt::endl;
    } else if (r.written) {
        out << "Backed up to " << QDir::toNativeSeparators(path) << Qt::endl;
    } else {
        // Running without writing an archive still counts as success; only the rotation advanced.
        out << "No archive written (no database to back up); the rotation moved on to " << r.archive << Qt::endl;
    }
    if (!r.outcome.ok()) {
        printFailure("daily-backup", r.outcome);
        // A run that failed may still have written the archive or advanced the rotation, so this
        // is said after the failure line.
        if (r.ran) {
            QTextStream err(stderr);
            err << "velkora-cli: daily-backup: " << (r.written ? "the archive was written to " : "no archive written; ")
                << "the rotation moved on to " << r.archive << Qt::endl;
        }
    }
    return r.outcome.ok() ? 0 : 1;
}

int cmdUpdateCheck(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--format")},
                               {QStringLiteral("--run-updater")});
    // Called only so that an unknown --format is a usage error; the output is JSON either way.
    a.json();
    noPositional(a, "update-check");
    s.ctx.dbFolder = dbFolderOf(a, s);
    // The updater is started (with an argument list, never through a shell) only
    // when asked for; the command line is shown either way.
    if (a.has(QStringLiteral("--run-updater")))
        s.ctx.startUpdater = [](const QString& program, const QString& fields) {
            // Started detached with fields as its only argument, so the command does not wait for
            // the updater; the returned bool is the hook's result.
            return QProcess::startDetached(program, {fields});
        };
    server::SoapClient client(s.ctx);
    server::DataCheckResult r;
    // The results come back through &r.
    server::checkDataUpdate(s.ctx, client, {}, &r);
    OrderedJson j;
    j.add(QStringLiteral("last_update"), r.lastUpdate);
    j.add(QStringLiteral("update"), r.update);
    j.add(QStringLiteral("crucial"), r.crucial);
    // updater is null when no command line was built.
    j.add(QStringLiteral("updater"), r.commandLine.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(r.commandLine));
    out << j.text() << Qt::endl;
    // Exit status 1 only when the server gave no reply; finding an update, even a crucial one, is
    // still a success.
    return r.replied ? 0 : 1;
}

int cmdVersionCheck(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--format")});
    // As above, only rejects a bad --format.
    a.json();
    noPositional(a, "version-check");
    s.ctx.dbFolder = dbFolderOf(a, s);
    server::SoapClient client(s.ctx);
    const updates::VersionOutcome o = updates::checkVersion(s.ctx, client);
    OrderedJson j;
    j.add(QStringLiteral("running"), updates::runningVersion());
    // Read after checkVersion, so these show what the check left in the settings.
    j.add(QStringLiteral("update_version"), s.settings.read(settings::Settings, QStringLiteral("UpdateVersion")));
    j.add(QStringLiteral("update_notes"), s.settings.read(settings::Settings, QStringLiteral("UpdateNotes")));
    j.add(QStringLiteral("newer"), o == updates::VersionOutcome::Newer);
    j.add(QStringLiteral("checked"), o != updates::VersionOutcome::Cancelled);
    out << j.text() << Qt::endl;
    // Only a cancelled check fails; an older or equal version exits with 0.
    return o == updates::VersionOutcome::Cancelled ? 1 : 0;
}

int cmdSupportTicket(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--message"), QStringLiteral("--contact"),
                                      QStringLiteral("--phone"), QStringLiteral("--email"), QStringLiteral("--format")});
    a.json();
    noPositional(a, "support-ticket");
    s.ctx.dbFolder = dbFolderOf(a, s);
    server::SoapClient client(s.ctx);
    updates::SupportTicket t(s.ctx, client);
    // The window's boxes: as stored from the last time, changed by the options.
    t.activate();
    using B = updates::SupportTicket;
    // --message is required. Contact and phone are upper-cased below, while the e-mail is kept as
    // typed.
    t.setBox(B::Description, a.required(QStringLiteral("--message")));
    if (a.has(QStringLiteral("--contact")))
        t.setBox(B::Contact, a.value(QStringLiteral("--contact")).toUpper());
    if (a.has(QStringLiteral("--phone")))
        t.setBox(B::Phone, a.value(QStringLiteral("--phone")).toUpper());
    if (a.has(QStringLiteral("--email")))
        t.setBox(B::EMail, a.value(QStringLiteral("--email")));
    // A negative result means no required box was missing. Otherwise the result indexes names: 0
    // gives "description" and 1 gives "contact".
    const int missing = t.submit();
    // A submit counts as sent only when no box was missing and the description box is empty
    // afterwards.
    const bool sent = missing < 0 && t.box(B::Description).isEmpty();
    // Closed only after the description box has been read.
    t.close();
    static const char* const names[] = {"description", "contact", "phone", "email"};
    OrderedJson j;
    j.add(QStringLiteral("sent"), sent);
    j.add(QStringLiteral("missing"), missing < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(QLatin1String(names[missing])));
    out << j.text() << Qt::endl;
    return sent ? 0 : 1;
}

int cmdNewAccount(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--format")});
    // As above, only rejects a bad --format.
    a.json();
    noPositional(a, "new-account");
    s.ctx.dbFolder = dbFolderOf(a, s);
    server::SoapClient client(s.ctx);
    updates::AccountSetup setup(s.ctx, client);
    setup.load();
    // "&Submit" with the stored account record; an account that has its corporate
    // ID is "&Done" and sends nothing.
    const bool already = setup.doneMode();
    int missing = -1;
    if (!already)
        setup.submit(&missing);
    // Indexed by the missing field number from submit, in this order: 0 is "Company Name" and 6 is
    // "Contact Person".
    static const char* const names[] = {"Company Name", "Address", "City", "State", "Zip Code", "Phone", "Contact Person"};
    OrderedJson j;
    j.add(QStringLiteral("corp_id"), setup.field(updates::AccountSetup::CorpID));
    j.add(QStringLiteral("set_up"), setup.doneMode());
    j.add(QStringLiteral("sent"), !already && missing < 0);
    j.add(QStringLiteral("missing"), missing < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(QLatin1String(names[missing])));
    out << j.text() << Qt::endl;
    // Success means the account is set up once the command ends; an account that was already set
    // up exits with 0 without sending.
    return setup.doneMode() ? 0 : 1;
}

int cmdSendLog(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--log"), QStringLiteral("--format")});
    a.json();
    noPositional(a, "send-log");
    s.ctx.dbFolder = dbFolderOf(a, s);
    // --log replaces the trace's log file before the utility and the summary read it.
    if (a.has(QStringLiteral("--log")))
        s.trace.setLogFile(absoluteFile(a.required(QStringLiteral("--log"))));
    server::SoapClient client(s.ctx);
    updates::SupportUtility utility(s.ctx, client);
    const QFileInfo log(s.trace.logFile());
    const bool sent = utility.sendLog();
    OrderedJson j;
    j.add(QStringLiteral("log"), log.absoluteFilePath());
    // size is null, not 0, when the log file does not exist. The summary is built from the same
    // path, with the context's field separator.
    j.add(QStringLiteral("size"), log.exists() ? QJsonValue(log.size()) : QJsonValue(QJsonValue::Null));
    j.add(QStringLiteral("summary"), updates::errorLogSummary(log.absoluteFilePath(), s.ctx.fieldSeparator));
    j.add(QStringLiteral("sent"), sent);
    out << j.text() << Qt::endl;
    // The exit status follows sendLog alone.
    return sent ? 0 : 1;
}

} // namespace vk::cli
