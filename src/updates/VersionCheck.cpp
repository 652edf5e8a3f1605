/*
 * Asks the server whether a newer version exists and records its answer. checkVersion calls
 * VersionCheck, stores any ProdVersion and ProdNotes in the settings, and lets SoapClient report a
 * failure. It loops while the user picks Retry. On success it compares the stored version with the
 * running one, and it shows "Update Not Required" when nothing newer was announced.
 */
#include "VersionCheck.h"

#include "UpdateNotes.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "server/SoapClient.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

namespace vk::updates {

VersionOutcome checkVersion(AppContext& ctx, server::SoapClient& client)
{
    using server::Method;
    Procedure proc(ctx.trace(), QStringLiteral("frmTcp"), QStringLiteral("Sub CheckUpdates"));
    // Stays Cancelled unless a reply gets through without a failure.
    VersionOutcome outcome = VersionOutcome::Cancelled;
    proc.run([&] {
        Prompter& ui = ctx.prompter();
        for (;;) {
            ui.setBusy(true);
            const server::AccountIdentity account = server::getUserData(ctx);
            const server::CallResult r = client.call(Method::VersionCheck,
                                                     {{QStringLiteral("UserName"), account.userName},
                                                      {QStringLiteral("UserID"), account.userId},
                                                      {QStringLiteral("AppVersion"), server::versionText()}});
            // The two values are kept as soon as they are read, before the error test.
            for (const char* key : {"ProdVersion", "ProdNotes"}) {
                const QString name = QLatin1String(key);
                // A key missing from the reply leaves the value stored by an earlier check in
                // place.
                if (r.values.contains(name))
                    ctx.settings().save(settings::Settings,
                                        name == QLatin1String("ProdVersion") ? QStringLiteral("UpdateVersion")
                                                                             : QStringLiteral("UpdateNotes"),
                                        r.value(name));
            }
            if (const auto f = client.showFailure(r); f != server::SoapClient::Failure::None) {
                if (f == server::SoapClient::Failure::Retry)
                    continue;
                return;
            }
            // Reads the value just stored, so the saves above must come first; if the reply had no
            // ProdVersion, the earlier stored value decides.
            if (newerVersionAvailable(ctx)) {
                outcome = VersionOutcome::Newer;
            } else {
                ui.message(QStringLiteral("You have the most current version of the software!\r\nNo update is required "
                                          "at this time!"),
                           QStringLiteral("Update Not Required"), MsgIcon::Information, MsgButtons::Ok);
                outcome = VersionOutcome::Current;
            }
            ui.setBusy(false);
            return;
        }
    });
    // Covers the cancelled-failure return, which leaves the loop without clearing busy.
    ctx.prompter().setBusy(false);
    return outcome;
}

} // namespace vk::updates
