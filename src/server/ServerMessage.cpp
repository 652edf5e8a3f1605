/*
 * Reads the server's notice into m_text for display, and on close stores it as the last message
 * and clears the new one. close() relies on the text that load() left. Both keys sit in the
 * "Settings" section, and each step runs inside a traced procedure.
 */
#include "ServerMessage.h"

#include "common/AppContext.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

namespace vk::server {

namespace {
const QString kModule = QStringLiteral("frmSvrMsg");
const QString kSection = QStringLiteral("Settings");
const QString kMessage = QStringLiteral("Server Message");
const QString kLast = QStringLiteral("Last Server Message");
} // namespace

void ServerMessage::load()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Load"));
    // Cleared first, so a failed read leaves no text from an earlier load.
    m_text.clear();
    proc.run([&] {
        const QString message = m_ctx.settings().read(kSection, kMessage);
        if (!message.isEmpty())
            m_text = message;
        if (m_text.isEmpty())
            m_text = m_ctx.settings().read(kSection, kLast);
    });
}

void ServerMessage::close()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Unload"));
    proc.run([&] {
        m_ctx.settings().save(kSection, kLast, m_text);
        m_ctx.settings().save(kSection, kMessage, QString());
    });
}

bool ServerMessage::pending(AppContext& ctx)
{
    return !ctx.settings().read(kSection, kMessage).isEmpty();
}

} // namespace vk::server
