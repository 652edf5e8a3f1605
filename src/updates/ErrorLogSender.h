#pragma once

#include "ErrorLogSummary.h"

#include <QString>
#include <functional>

namespace vk {
class AppContext;
}
namespace vk::server {
class SoapClient;
}

namespace vk::updates {

// A log larger than this many bytes is not sent.
constexpr qint64 kMaxLogBytes = 150000;

// SendErrorLog: line breaks become blanks, SendLog sends it; Retry on a failure
// repeats the send. True when the server answered without error.
bool sendErrorLog(AppContext& ctx, server::SoapClient& client, const QString& log);

// The "Support Utility" frame of the Defaults window: "&Start Log", "Send &Log"
// and the status panel.
class SupportUtility {
public:
    SupportUtility(AppContext& ctx, server::SoapClient& client);

    // "Tracking Initiated" while the tracking flag of this run is set.
    QString panelText() const { return m_panel; }
    bool panelHighlighted() const { return m_highlighted; }
    // The Defaults window's activation.
    void activate();
    // "&Start Log": deletes the log and sets the tracking flag.
    void startLog();
    // "Send &Log". True when the log was sent. statusChanged runs when the panel changes.
    bool sendLog();
    std::function<void()> statusChanged;

    // "Log Size: " + " " + size + " Bytes".
    static QString sizeLine(qint64 bytes);

private:
    void setPanel(const QString& text, bool highlighted);

    AppContext& m_ctx;
    server::SoapClient& m_client;
    QString m_panel = QStringLiteral("Ready");
    bool m_highlighted = false;
};

} // namespace vk::updates
