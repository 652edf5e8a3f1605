#include "UpdateCheck.h"

#include "SoapClient.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "data/Schema.h"
#include "trace/Procedure.h"

#include <QDateTime>
#include <QFileInfo>

namespace vk::server {

QString updaterProgram(const QString& programFolder)
{
    return programFolder + QStringLiteral("/fetchly");
}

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

QString lastUpdateText(const QString& dbFolder)
{
    const QFileInfo marker(dbfile::path(dbFolder, QStringLiteral("au.zip")));
    if (!marker.exists())
        return QStringLiteral("1/1/1990");
    return marker.lastModified().date().toString(QStringLiteral("M/d/yyyy"));
}

bool checkDataUpdate(AppContext& ctx, SoapClient& client, const std::function<void(const QString&)>& status)
{
    Procedure proc(ctx.trace(), QStringLiteral("frmTrans"), QStringLiteral("Sub CheckDataUpdate"));
    bool started = false;
    proc.run([&] {
        const AccountIdentity account = getUserData(ctx);
        const Values request = {{QStringLiteral("UserName"), account.userName},
                                {QStringLiteral("UserID"), account.userId},
                                {QStringLiteral("LastUpdate"), lastUpdateText(ctx.dbFolder)}};
        if (status)
            status(QStringLiteral("Checking server for updates..."));
        const CallResult reply = client.call(Method::CheckUpdates, request);
        if (reply.failure && client.showLocalError(*reply.failure) != MsgAnswer::Retry)
            return;
        if (reply.value(QStringLiteral("Update")) != QLatin1String("YES"))
            return;
        if (ctx.prompter().message(QStringLiteral("A crucial update for Velkora has been posted on our web server!  This "
                                                  "update may contain new rate information and should be downloaded as "
                                                  "soon as possible!\r\rDo you want to download the update now?"),
                                   QStringLiteral("CRUCIAL UPDATE NOTICE"), MsgIcon::Warning,
                                   MsgButtons::YesNo) != MsgAnswer::Yes)
            return;
        if (!ctx.startUpdater)
            return;
        QString folder = ctx.dbFolder;
        while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
            folder.chop(1);
        const QStringList fields = {account.userName, account.userId, folder, reply.value(QStringLiteral("RemoteFile"))};
        const QString program = updaterProgram(ctx.programFolder);
        if (!ctx.startUpdater(program, updaterFields(fields))) {
            client.showLocalError(Error(err::FileNotFound, QStringLiteral("The updater could not be started: ") + program,
                                        QStringLiteral("CheckDataUpdate"), Error::Category::File));
            return;
        }
        started = true;
        if (ctx.closeMainWindow)
            ctx.closeMainWindow();
    });
    if (status)
        status(QString());
    return started;
}

} // namespace vk::server
