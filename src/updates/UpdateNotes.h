#pragma once

#include <QString>

namespace vk {
class AppContext;
}

namespace vk::updates {

// The running version as the notification compares it: major, ".", revision with
// three digits (3.012).
QString runningVersion();
// True when the announced version compares greater than the running one as text,
// character by character (so 3.012 is greater than 10.001); an empty text never is.
bool newerVersionAvailable(const QString& updateVersion, const QString& running = runningVersion());
// The same with the stored "UpdateVersion".
bool newerVersionAvailable(const AppContext& ctx);

// txtNotes of the Update Notification: the notes up to the first "|", every "*"
// but the first character starting a new paragraph (a blank line before it).
QString notesText(const QString& updateNotes);

// labVersion: "Version (" + version + ") includes the following changes...".
QString versionCaption(const QString& updateVersion);

} // namespace vk::updates
