/*
 * Builds the updater's command line and launches it, either for a data update the server reports
 * as crucial or for a program update the user asks for. Each field is followed by a '|', and the
 * program comes from the "Updater Program" setting or else from fetchly in the program folder.
 * Both entry points run inside a traced Procedure and record the command line before launching.
 * They start nothing when the context has no startUpdater, and close the main window after a
 * launch succeeds.
 */
#include "UpdateCheck.h"

#include "SoapClient.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "data/Schema.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QDateTime>
#include <QFileInfo>

namespace vk::server {

QString updaterProgram(const QString& programFolder)
{
    return programFolder + QStringLiteral("/fetchly");
}

// Each field gets a trailing '|', the last one included, so {"a","b"} gives "a|b|" and an empty
// list gives an empty string.
QString updaterFields(const QStringList& fields)
{
    QString s;
    for (const QString& f : fields)
        s += f + QLatin1Char('|');
    return s;
}

QString updaterCommandLine(const QString& programFolder, const QStringList& fields)
{
    return updaterProgram(programFolder) + QLatin1Char(' ') + updaterFields(fields);
}

// A blank or whitespace-only setting falls back to the default in the program folder.
QString updaterProgram(const AppContext& ctx)
{
    const QString set = ctx.settings().read(settings::Settings, QStringLiteral("Updater Program")).trimmed();
    return set.isEmpty() ? updaterProgram(ctx.programFolder) : set;
}

// The marker file's modification date is sent as the last update, written as month/day/year
// without leading zeros. When the file is missing, a fixed date is sent instead.
QString lastUpdateText(const QString& dbFolder)
{
    const QFileInfo marker(dbfile::path(dbFolder, QStringLiteral("au.zip")));
    if (!marker.exists())
        return QStringLiteral("1/1/1990");
    return marker.lastModified().date().toString(QStringLiteral("M/d/yyyy"));
}

bool checkDataUpdate(AppContext& ctx, SoapClient& client, const std::function<void(const QString&)>& status,
                     DataCheckResult* result)
{
    // Without a caller's result, the findings go to a local copy that is discarded.
    DataCheckResult local;
    DataCheckResult& seen = result ? *result : local;
    Procedure proc(ctx.trace(), QStringLiteral("frmTrans"), QStringLiteral("Sub CheckDataUpdate"));
    bool started = false;
    proc.run([&] {
        const AccountIdentity account = getUserData(ctx);
        seen.lastUpdate = lastUpdateText(ctx.dbFolder);
        const Values request = {{QStringLiteral("UserName"), account.userName},
                                {QStringLiteral("UserID"), account.userId},
                                {QStringLiteral("LastUpdate"), seen.lastUpdate}};
        if (status)
            status(QStringLiteral("Checking server for updates..."));
        const CallResult reply = client.call(Method::CheckUpdates, request);
        // The check goes on only when the error dialog returns Retry, and then replied records
        // that the reply failed.
        if (reply.failure && client.showLocalError(*reply.failure) != MsgAnswer::Retry)
            return;
        seen.replied = !reply.failure;
        seen.update = reply.value(QStringLiteral("Update"));
        seen.remoteFile = reply.value(QStringLiteral("RemoteFile"));
        // Only the exact text "YES" counts as crucial.
        seen.crucial = seen.update == QLatin1String("YES");
        if (!seen.crucial)
            return;
        if (ctx.prompter().message(QStringLiteral("A crucial update for Velkora has been posted on our web server!  This "
                                                  "update may contain new rate information and should be downloaded as "
                                                  "soon as possible!\r\rDo you want to download the update now?"),
                                   QStringLiteral("CRUCIAL UPDATE NOTICE"), MsgIcon::Warning,
                                   MsgButtons::YesNo) != MsgAnswer::Yes)
            return;
        // Trailing slashes and backslashes are stripped, but at least one character is kept, so a
        // root such as "/" survives.
        QString folder = ctx.dbFolder;
        while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
            folder.chop(1);
        const QStringList fields = {account.userName, account.userId, folder, seen.remoteFile};
        const QString program = updaterProgram(ctx);
        // The command line is recorded before launch, so it is set even when no launcher exists or
        // launching fails.
        seen.commandLine = program + QLatin1Char(' ') + updaterFields(fields);
        if (!ctx.startUpdater)
            return;
        // The launcher receives the program and the joined fields as separate arguments.
        if (!ctx.startUpdater(program, updaterFields(fields))) {
            client.showLocalError(Error(err::FileNotFound, QStringLiteral("The updater could not be started: ") + program,
                                        QStringLiteral("CheckDataUpdate"), Error::Category::File));
            return;
        }
        started = true;
        seen.started = true;
        if (ctx.closeMainWindow)
            ctx.closeMainWindow();
    });
    // The status line is cleared after the procedure body returns, early exits included.
    if (status)
        status(QString());
    return started;
}

bool startProgramUpdate(AppContext& ctx, QString* commandLine)
{
    Procedure proc(ctx.trace(), QStringLiteral("frmUpdates"), QStringLiteral("Sub OKButton_Click"));
    bool started = false;
    proc.run([&] {
        const AccountIdentity account = getUserData(ctx);
        const QString program = updaterProgram(ctx);
        const QString fields = updaterFields({account.userName, account.userId});
        if (commandLine)
            *commandLine = program + QLatin1Char(' ') + fields;
        if (!ctx.startUpdater)
            return;
        // Here a launch failure is thrown to the Procedure, whereas the data check shows it
        // through the client.
        if (!ctx.startUpdater(program, fields))
            throw Error(err::FileNotFound, QStringLiteral("The updater could not be started: ") + program,
                        QStringLiteral("OKButton_Click"), Error::Category::File);
        started = true;
        if (ctx.closeMainWindow)
            ctx.closeMainWindow();
    });
    return started;
}

} // namespace vk::server
