#pragma once

#include <QString>

namespace vk {
class AppContext;
}
namespace vk::server {
class SoapClient;
}

namespace vk::updates {

// SubmitTicket: sends the description with the contact details to the support
// group. A server error or a local failure offers Retry (the whole call again);
// Cancel ends without clearing anything. True when the server took the ticket.
bool submitTicket(AppContext& ctx, server::SoapClient& client, const QString& description, const QString& phone,
                  const QString& contact, const QString& email);

// The message text SubmitTicket sends.
QString ticketMessage(const QString& description, const QString& phone, const QString& contact, const QString& email);

// The "Support Ticket" window's state (frmEmail): the four boxes kept in the
// settings between openings, the red notice, submit and done.
class SupportTicket {
public:
    enum Box { Description = 0, Contact = 1, Phone = 2, EMail = 3 };

    SupportTicket(AppContext& ctx, server::SoapClient& client);

    // Activation: the account's name, the boxes from the settings, the
    // organization's phone when the phone box is blank.
    void activate();
    // Closing: the boxes go back into the settings.
    void close();

    QString dealer() const { return m_dealer; }
    QString box(Box b) const { return m_boxes[b]; }
    void setBox(Box b, const QString& text) { m_boxes[b] = text; }
    // labNotSent: shown while the description is not blank.
    bool notSentShown() const { return m_notSent; }

    // cmdSubmit: the first blank box (its index, for the focus) gets the message;
    // -1 when the ticket was submitted (whether or not it was sent).
    int submit();
    // cmdDone: asks about an unsent description (Yes submits); then the window closes.
    void done();

private:
    AppContext& m_ctx;
    server::SoapClient& m_client;
    QString m_dealer;
    QString m_boxes[4];
    bool m_notSent = false;
};

} // namespace vk::updates
