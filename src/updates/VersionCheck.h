#pragma once

namespace vk {
class AppContext;
}
namespace vk::server {
class SoapClient;
}

namespace vk::updates {

enum class VersionOutcome {
    Newer,       // a newer version was announced and stored; the callers show the notice
    Current,     // "Update Not Required" was shown
    Cancelled,   // a failure that the user cancelled
};

// CheckUpdates (server method VersionCheck): stores ProdVersion and ProdNotes as
// "UpdateVersion" and "UpdateNotes" as soon as they are read; a server error or a
// local failure offers Retry, which repeats the whole check.
VersionOutcome checkVersion(AppContext& ctx, server::SoapClient& client);

} // namespace vk::updates
