/*
 * Backs the account setup window. Its eight text fields are loaded from and saved to the first row
 * of the QFS_Server table in the sales database. A nonzero numeric CorpID means the account
 * already exists: the captions and header then switch, and submit returns true at once. Otherwise
 * submit checks the fields, saves them and calls setupAccount. setupAccount sends a NewAccount
 * request, stores the CorpID the server returns and saves again. Database and server steps run
 * under Procedure, so their errors are reported through the error trace.
 */
#include "AccountSetup.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "server/SoapClient.h"
#include "trace/Procedure.h"

#include <QCryptographicHash>
#include <QSysInfo>

namespace vk::updates {

namespace {

// Same column order as the SELECT in load and the UPDATE in save.
const char* const kColumns[AccountSetup::FieldCount] = {"UserName", "Address", "City",    "State",
                                                        "Zip Code", "Phone",   "Contact", "CorpID"};

// Leading and trailing blanks are ignored. Text that is not a whole number, such as "" or "12A",
// gives false, and so do "0" and "0000000000".
bool numericNonZero(const QString& s)
{
    bool ok = false;
    const qlonglong n = s.trimmed().toLongLong(&ok);
    return ok && n != 0;
}

} // namespace

AccountSetup::AccountSetup(AppContext& ctx, server::SoapClient& client) : m_ctx(ctx), m_client(client) {}

void AccountSetup::load()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("frmSetup"), QStringLiteral("Sub Form_Load"));
    proc.run([&] {
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        Database::Transaction t(db);
        auto rows = db.rows(QStringLiteral("SELECT [UserName], [Address], [City], [State], [Zip Code], [Phone], "
                                           "[Contact], [CorpID] FROM [QFS_Server] ORDER BY rowid LIMIT 1"));
        // An empty table gets one row with CorpID "0", so a record always exists afterwards and
        // the window opens in new-account mode.
        if (rows.empty()) {
            db.exec(QStringLiteral("INSERT INTO [QFS_Server] ([CorpID]) VALUES (?)"), {QStringLiteral("0")});
            rows = db.rows(QStringLiteral("SELECT [UserName], [Address], [City], [State], [Zip Code], [Phone], "
                                          "[Contact], [CorpID] FROM [QFS_Server] ORDER BY rowid LIMIT 1"));
        }
        t.commit();
        // rows.at(0) exists because the empty case inserted a row. Each column is read as text
        // into the field of the same index.
        for (int i = 0; i < FieldCount; ++i)
            m_fields[i] = text::str(rows.at(0).value(i));
    });
}

void AccountSetup::save()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("frmSetup"), QStringLiteral("Sub Form_Unload"));
    proc.run([&] {
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        Database::Transaction t(db);
        QVariantList values;
        for (int i = 0; i < FieldCount; ++i)
            values << m_fields[i];
        // Only the row with the lowest rowid is updated, which is the same row load reads with
        // ORDER BY rowid LIMIT 1.
        db.exec(QStringLiteral("UPDATE [QFS_Server] SET [UserName] = ?, [Address] = ?, [City] = ?, [State] = ?, "
                               "[Zip Code] = ?, [Phone] = ?, [Contact] = ?, [CorpID] = ? WHERE rowid = (SELECT "
                               "MIN(rowid) FROM [QFS_Server])"),
                values);
        t.commit();
    });
}

void AccountSetup::setField(Field f, const QString& text)
{
    // Every field is stored in upper case. Single quotes are removed from the company name only,
    // so "O'Neil Supply" becomes "ONEIL SUPPLY".
    QString t = text.toUpper();
    if (f == Name)
        t.remove(QLatin1Char('\''));
    m_fields[f] = t;
}

bool AccountSetup::doneMode() const
{
    return numericNonZero(m_fields[CorpID]);
}

QString AccountSetup::caption() const
{
    return doneMode() ? QStringLiteral("Account Setup") : QStringLiteral("New Account Setup");
}

QString AccountSetup::submitCaption() const
{
    return doneMode() ? QStringLiteral("&Done") : QStringLiteral("&Submit");
}

QString AccountSetup::header() const
{
    return doneMode() ? QStringLiteral("The accuracy of the information below is important so our Server can identify "
                                       "your account when transmitting data.")
                      : QStringLiteral("Before transmitting data to our Server, you must supply some information so the "
                                       "Server can create your new account.  Please log-on to your Internet service, "
                                       "fill in all of the fields below and click the \"Submit\" button...");
}

void AccountSetup::corpIdFocus()
{
    const QString answer = m_ctx.prompter().inputBox(
        QStringLiteral("DO NOT CHANGE THIS NUMBER WITHOUT INSTRUCTIONS FROM QUILLFERN!\r\rThe Corporate ID Number must "
                       "be assigned by our server or you will not be able to Transmit!"),
        QStringLiteral("WARNING"), m_fields[CorpID]);
    // A blank answer or a cancelled box keeps the current ID.
    if (answer.trimmed().isEmpty())
        return;
    // The answer's numeric value is padded with zeros to ten digits, so 4217 becomes "0000004217".
    m_fields[CorpID] = QStringLiteral("%1").arg(static_cast<qlonglong>(text::val(answer)), 10, 10, QLatin1Char('0'));
}

void AccountSetup::noInternet()
{
    m_ctx.prompter().message(
        QStringLiteral("To setup your account over the phone, simply contact Quillfern at (800) 555-0142."),
        QStringLiteral("Account Setup"), MsgIcon::Information, MsgButtons::Ok);
}

bool AccountSetup::submit(int* missing)
{
    // -1 means no field was found missing.
    if (missing)
        *missing = -1;
    // In done mode the account already exists, so nothing is checked or sent.
    if (doneMode())
        return true;
    struct Check {
        Field field;
        const char* question;
    };
    static const Check checks[] = {
        {Name, "Please enter your Company Name?"},
        {Address, "Please enter your Address?"},
        {City, "Please enter your City?"},
        {State, "Please enter your State?"},
        {Zip, "Please enter your Zip Code?"},
        {Phone, "Please enter your Phone Number (example: 555-555-5555)?"},
        {Contact, "Please enter the name of your Contact Person?"},
    };
    for (const Check& c : checks) {
        // The phone number must be exactly 12 characters long, untrimmed, as in 555-555-5555.
        // Every other field only needs a non-blank value. The first failing field in list order is
        // the one reported and asked for.
        const bool bad = c.field == Phone ? m_fields[Phone].size() != 12 : m_fields[c.field].trimmed().isEmpty();
        if (bad) {
            if (missing)
                *missing = c.field;
            m_ctx.prompter().message(QStringLiteral("All fields must be filled in!\r\r") + QLatin1String(c.question),
                                     QStringLiteral("Missing Data"), MsgIcon::Warning, MsgButtons::Ok);
            return false;
        }
    }
    // The company name is the UserName the request sends.
    save();
    setupAccount();
    return false;
}

QString AccountSetup::serialNumber()
{
    // When the platform gives no machine ID, the host name is used instead. The serial is the
    // first 16 hex digits of a SHA-256 hash, in upper case, so the same machine always gives the
    // same serial.
    QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty())
        id = QSysInfo::machineHostName().toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash("velkora:" + id, QCryptographicHash::Sha256).toHex().left(16))
        .toUpper();
}

bool AccountSetup::setupAccount()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("frmTcp"), QStringLiteral("Sub SetupAccount"));
    bool ok = false;
    proc.run([&] {
        Prompter& ui = m_ctx.prompter();
        // The request is sent again only when showFailure answers Retry. Any other failure leaves
        // the lambda with ok still false and CorpID unchanged.
        for (;;) {
            ui.setBusy(true);
            const server::AccountIdentity account = server::getUserData(m_ctx);
            const server::CallResult r = m_client.call(
                server::Method::NewAccount,
                {{QStringLiteral("UserName"), account.userName}, {QStringLiteral("Address"), m_fields[Address]},
                 {QStringLiteral("City"), m_fields[City]},       {QStringLiteral("State"), m_fields[State]},
                 {QStringLiteral("ZipCode"), m_fields[Zip]},     {QStringLiteral("Phone"), m_fields[Phone]},
                 {QStringLiteral("Contact"), m_fields[Contact]}, {QStringLiteral("AppName"), QStringLiteral("VELKORA")},
                 {QStringLiteral("SerialNum"), serialNumber()}});
            if (const auto f = m_client.showFailure(r); f != server::SoapClient::Failure::None) {
                if (f == server::SoapClient::Failure::Retry)
                    continue;
                return;
            }
            m_client.showServerMessage(r.value(QStringLiteral("ServerMSG")));
            // A nonzero CorpID from the response switches the window into done mode.
            m_fields[CorpID] = r.value(QStringLiteral("CorpID"));
            ok = true;
            ui.setBusy(false);
            return;
        }
    });
    // Busy is cleared here too, so the early return and an error caught by run also end the busy
    // state.
    m_ctx.prompter().setBusy(false);
    // The corporate ID is kept in the account record (the window stores it on close).
    if (ok)
        save();
    return ok;
}

} // namespace vk::updates
