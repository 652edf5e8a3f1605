/*
 * Holds the Support Ticket window's state and sends its ticket. activate fills the four boxes from
 * the Options settings and from the account. submit checks the boxes and calls submitTicket, which
 * builds the text with ticketMessage and repeats the server call while the user picks Retry. close
 * writes the boxes back so that they survive between openings. The not-sent flag is recomputed
 * from the description after activate and after submit.
 */
#include "SupportTicket.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "server/SoapClient.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

namespace vk::updates {

namespace {

// Indexed by Box, so the order must stay Description, Contact, Phone, EMail to match the enum
// values 0 to 3.
const char* const kKeys[4] = {"Support MSG", "Support Contact", "Support Phone", "Support EMail"};

} // namespace

QString ticketMessage(const QString& description, const QString& phone, const QString& contact, const QString& email)
{
    // Example: contact C, phone P, email E and description D give "Contact C - P or E - about the
    // following...\r\nD".
    return QStringLiteral("Contact ") + contact + QStringLiteral(" - ") + phone + QStringLiteral(" or ") + email +
           QStringLiteral(" - about the following...\r\n") + description;
}

bool submitTicket(AppContext& ctx, server::SoapClient& client, const QString& description, const QString& phone,
                  const QString& contact, const QString& email)
{
    Procedure proc(ctx.trace(), QStringLiteral("frmTcp"), QStringLiteral("Sub SubmitTicket"));
    bool sent = false;
    proc.run([&] {
        Prompter& ui = ctx.prompter();
        const QString message = ticketMessage(description, phone, contact, email);
        for (;;) {
            ui.setBusy(true);
            const server::AccountIdentity account = server::getUserData(ctx);
            const server::CallResult r =
                client.call(server::Method::SupportTicket, {{QStringLiteral("UserName"), account.userName},
                                                            {QStringLiteral("UserID"), account.userId},
                                                            {QStringLiteral("Message"), message},
                                                            {QStringLiteral("AppVersion"), server::versionText()}});
            // The end-user message is stored before the failure test, so it is kept even from a
            // reply that then reports an error; a blank one leaves the stored value as it was.
            const QString endUser = r.value(QStringLiteral("EndUserMSG")).trimmed();
            if (!endUser.isEmpty())
                ctx.settings().save(settings::Settings, QStringLiteral("Server Message"), endUser);
            // Retry repeats everything from setBusy(true), including reading the account again;
            // any other failure leaves sent false.
            if (const auto f = client.showFailure(r); f != server::SoapClient::Failure::None) {
                if (f == server::SoapClient::Failure::Retry)
                    continue;
                return;
            }
            client.showServerMessage(r.value(QStringLiteral("ServerMSG")));
            sent = true;
            ui.setBusy(false);
            return;
        }
    });
    // The cancelled-failure return leaves the loop without clearing busy, so busy is cleared here
    // after run.
    ctx.prompter().setBusy(false);
    return sent;
}

SupportTicket::SupportTicket(AppContext& ctx, server::SoapClient& client) : m_ctx(ctx), m_client(client) {}

void SupportTicket::activate()
{
    const server::AccountIdentity account = server::getUserData(m_ctx);
    m_dealer = account.userName;
    for (int i = 0; i < 4; ++i)
        m_boxes[i] = m_ctx.settings().read(settings::Options, QLatin1String(kKeys[i]));
    // A description saved from an earlier opening counts as not sent.
    m_notSent = !m_boxes[Description].trimmed().isEmpty();
    // Only a blank phone box takes the account's phone; a saved phone is kept.
    if (m_boxes[Phone].trimmed().isEmpty())
        m_boxes[Phone] = account.phone;
}

void SupportTicket::close()
{
    for (int i = 0; i < 4; ++i)
        m_ctx.settings().save(settings::Options, QLatin1String(kKeys[i]), m_boxes[i]);
}

int SupportTicket::submit()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("frmEmail"), QStringLiteral("Sub cmdSubmit_Click"));
    int blank = -1;
    proc.run([&] {
        // The boxes are checked in this order and the first blank one stops the check, so the
        // index returned is the first blank box of Description, Contact, Phone, EMail.
        for (int b : {Description, Contact, Phone, EMail}) {
            if (m_boxes[b].trimmed().isEmpty()) {
                blank = b;
                m_ctx.prompter().message(QStringLiteral("Please fill in all the fields!"), QStringLiteral("Attention"),
                                         MsgIcon::Warning, MsgButtons::Ok);
                return;
            }
        }
        if (submitTicket(m_ctx, m_client, m_boxes[Description], m_boxes[Phone], m_boxes[Contact], m_boxes[EMail]))
            m_boxes[Description].clear();
        m_notSent = !m_boxes[Description].trimmed().isEmpty();
    });
    return blank;
}

void SupportTicket::done()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("frmEmail"), QStringLiteral("Sub cmdDone_Click"));
    proc.run([&] {
        // The question is asked only when the description is not blank. The window still closes
        // after a No, or after a submit that stops at a blank box, because the result of submit is
        // not used.
        if (!m_boxes[Description].trimmed().isEmpty() &&
            m_ctx.prompter().message(QStringLiteral("You have an unsent message!  Do you wish to send this message "
                                                    "before exiting?"),
                                     QStringLiteral("Pending Message"), MsgIcon::Question,
                                     MsgButtons::YesNo) == MsgAnswer::Yes)
            submit();
    });
}

} // namespace vk::updates
