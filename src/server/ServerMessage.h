#pragma once

#include <QString>

namespace vk {
class AppContext;
}

namespace vk::server {

// frmSvrMsg, "Message from Server": the notice the server left for the user
// ("Server Message"), shown once at the next activation of the main window and
// kept afterwards as "Last Server Message".
class ServerMessage {
public:
    explicit ServerMessage(AppContext& ctx) : m_ctx(ctx) {}

    // Load: the new notice, or else the last one shown.
    void load();
    const QString& text() const { return m_text; }
    // Closing, whatever closes the window: the text shown becomes the last message
    // and the new notice is cleared, so it is shown by itself only once.
    void close();

    // True when a notice waits to be shown.
    static bool pending(AppContext& ctx);

private:
    AppContext& m_ctx;
    QString m_text;
};

} // namespace vk::server
