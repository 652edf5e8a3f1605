// velkora-cli server-message: the "Message from Server" window without a screen.
#include "Commands.h"

#include "server/ServerMessage.h"

namespace vk::cli {

int cmdServerMessage(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--format")});
    const bool json = a.json();
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("server-message takes no further arguments")};
    // Shown once, as the window does: the notice then becomes the last message.
    server::ServerMessage message(s.ctx);
    message.load();
    const QString text = message.text();
    message.close();
    if (json)
        printJson(out, {{QStringLiteral("message"), text}});
    else if (!text.isEmpty())
        out << text << Qt::endl;
    return 0;
}

} // namespace vk::cli
