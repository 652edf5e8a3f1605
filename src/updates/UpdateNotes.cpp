/*
 * Helpers for the Update Notification: the version comparison that decides whether it appears, and
 * the texts it shows.
 */
#include "UpdateNotes.h"

#include "common/AppContext.h"
#include "server/SoapClient.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

namespace vk::updates {

QString runningVersion()
{
    return server::versionText();
}

bool newerVersionAvailable(const QString& updateVersion, const QString& running)
{
    // Binary text comparison, as the stored version has always been compared.
    return QString::compare(updateVersion, running, Qt::CaseSensitive) > 0;
}

// Uses the stored UpdateVersion, so the result reflects the last check or the last "Remind Me
// Later" rather than a fresh server call.
bool newerVersionAvailable(const AppContext& ctx)
{
    return newerVersionAvailable(ctx.settings().read(settings::Settings, QStringLiteral("UpdateVersion")));
}

QString notesText(const QString& updateNotes)
{
    QString out;
    out.reserve(updateNotes.size() + 16);
    for (qsizetype i = 0; i < updateNotes.size(); ++i) {
        const QChar c = updateNotes[i];
        if (c == QLatin1Char('|'))
            break;
        // Example: "*Fix A*Fix B|more" gives "*Fix A", a blank line, then "*Fix B". The leading
        // '*' gets no break, and everything from the "|" on is dropped.
        if (c == QLatin1Char('*') && i > 0)
            out += QStringLiteral("\r\n\r\n");
        out += c;
    }
    return out;
}

QString versionCaption(const QString& updateVersion)
{
    return QStringLiteral("Version (") + updateVersion + QStringLiteral(") includes the following changes...");
}

} // namespace vk::updates
