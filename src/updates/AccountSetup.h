#pragma once

#include <QString>

namespace vk {
class AppContext;
}
namespace vk::server {
class SoapClient;
}

namespace vk::updates {

// The "New Account Setup" window's state (frmSetup), bound to the first record of
// QFS_Server, and SetupAccount.
class AccountSetup {
public:
    enum Field { Name, Address, City, State, Zip, Phone, Contact, CorpID, FieldCount };

    AccountSetup(AppContext& ctx, server::SoapClient& client);

    // Load: the account record, added with CorpID "0" when there is none.
    void load();
    // Writes the record back.
    void save();

    QString field(Field f) const { return m_fields[f]; }
    // Typed text: upper case; an apostrophe in the company name is dropped.
    void setField(Field f, const QString& text);

    // "&Done" mode: a numeric corporate ID other than 0.
    bool doneMode() const;
    QString caption() const;
    QString submitCaption() const;
    QString header() const;

    // The corporate ID box got the focus: the WARNING input box; a non-blank answer
    // is stored with ten digits.
    void corpIdFocus();
    // "&I don't have Internet Access in this PC".
    void noInternet();
    // cmdSubmit: in "&Done" mode true (the window closes). In "&Submit" mode the
    // first missing field is reported (its index in missing) and false returned;
    // otherwise the record is written and SetupAccount sent; false (stays open).
    bool submit(int* missing = nullptr);

    // SetupAccount: NewAccount with the six values; the reply's CorpID goes into the
    // corporate ID field. True when the server answered without error.
    bool setupAccount();

    // The installation identifier sent as SerialNum.
    static QString serialNumber();

private:
    AppContext& m_ctx;
    server::SoapClient& m_client;
    QString m_fields[FieldCount];
};

} // namespace vk::updates
