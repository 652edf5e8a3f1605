/*
 * Holds one fixed description per server method and builds the SOAP envelope for it. Each
 * description gives the element name, the namespace, the header, the address source and the
 * request and reply element lists. methodInfo finds an entry by the Method's value. envelope and
 * requestBody both go through build: the first writes values as given, the second escapes them and
 * encodes the result as UTF-8 for posting.
 */
#include "SoapMethod.h"

#include <array>

namespace vk::server {

namespace {

constexpr std::array kSaleRequest = {
    "UserName",    "UserID",      "TransID",     "AgreementNO", "BuyerFName",    "BuyerMName",   "BuyerLName",
    "BuyerPhone",  "BuyerStreet", "BuyerAptNo",  "BuyerGender", "BuyerCity",     "BuyerState",   "BuyerZip",
    "BuyerDOB",    "BuyerSocSec", "CarYear",     "CarMake",     "CarModel",      "CarVin",       "Car_CT",
    "CarDrive",    "CarOdometer", "CarPrice",    "DlrName",     "DlrID",         "DlrPhone",     "DlrAddress",
    "DlrCity",     "DlrState",    "DlrZip",      "LienName",    "LienPhone",     "LienAddr",     "LienCity",
    "LienState",   "LienZip",     "WarrCategory", "WarrantyStart", "WarrantyExpire", "WarrPlanCode", "WarrSell",
    "WarrCost",    "WarrTerm",    "WarrMiles",   "WarrDeduct",  "WarrClass",     "WarrGroupID",  "ClassOverRide",
    "Vin_Model",   "OptionString", "ProgVersion", "RecordCount", "AddOnCost",    "AddOnSell",    "PI_Vendor",
    "PI_DownPay",  "PI_Term",     "PI_PmtAmt",   "PI_PmtMethod", "PI_PmtType",   "PI_Card",      "PI_CardExp",
    "PI_BankName", "PI_Routing",  "PI_ChkAcct"};
// Pins the count at 66, so adding or losing an element while editing the table fails the build.
static_assert(kSaleRequest.size() == 66);
// Shared with WarrantyCancel, so both read TransID, the server texts and EndUserMSG.
constexpr std::array kSaleReply = {"TransID", "ServerMSG", "ServerERROR", "ServerERRORNum", "EndUserMSG"};
constexpr std::array kCancelRequest = {"UserName", "UserID",   "TransID",  "AgreementNO",
                                       "CarMiles", "Reason",   "Customer", "CancelDate"};
constexpr std::array kConfirmRequest = {"UserID", "TransID", "AgreementNO", "Customer", "ConfirmType"};
constexpr std::array kConfirmReply = {"Confirmed", "ServerMSG"};
// One list serves as the request of RequestCertificates and the request of CreditRequest.
constexpr std::array kIdentity = {"UserName", "UserID"};
constexpr std::array kCertificatesReply = {"BlockStart", "BlockEnd", "ServerMSG", "ServerERROR", "ServerERRORNum"};
constexpr std::array kUpdatesRequest = {"UserName", "UserID", "LastUpdate"};
constexpr std::array kUpdatesReply = {"Update", "FileDate", "RemoteFile", "ServerERROR", "ServerERRORNum"};
constexpr std::array kVersionRequest = {"UserName", "UserID", "AppVersion"};
constexpr std::array kVersionReply = {"ProdVersion", "ProdNotes", "ServerERROR", "ServerERRORNum"};
constexpr std::array kTicketRequest = {"UserName", "UserID", "Message", "AppVersion"};
constexpr std::array kTicketReply = {"ServerMSG", "ServerERROR", "ServerERRORNum", "EndUserMSG"};
constexpr std::array kAccountRequest = {"UserName", "Address", "City",    "State",    "ZipCode",
                                        "Phone",    "Contact", "AppName", "SerialNum"};
constexpr std::array kAccountReply = {"CorpID", "ServerMSG", "ServerERROR", "ServerERRORNum"};
constexpr std::array kLogRequest = {"UserName", "UserID", "ErrorLOG"};
constexpr std::array kServerReply = {"ServerMSG", "ServerERROR", "ServerERRORNum"};

// The cancellation carries the sale's header, and SendLog's header names another
// namespace than its start tag: both as the server expects them.
const std::array<MethodInfo, 10> kMethods = {{
    {"WarrantySale", "urn:myserver/soap:SaleQRV", "urn:myserver/soap:SaleQRV#WarrantySale", "SVR Sale",
     "/SVRAddWS.asp", kSaleRequest, kSaleReply},
    {"WarrantyCancel", "urn:myserver/soap:CancelQRV", "urn:myserver/soap:SaleQRV#WarrantySale", "SVR Cancel",
     "/SVRCancelWS.asp", kCancelRequest, kSaleReply},
    {"SaleConfirmation", "urn:myserver/soap:Confirmation", "urn:myserver/soap:Confirmation#SaleConfirmation",
     "SVR Confirm", "/SVRConfirmation.asp", kConfirmRequest, kConfirmReply},
    {"RequestCertificates", "urn:myserver/soap:Certificates", "urn:myserver/soap:Certificates#RequestCertificates",
     "SVR Certificates", "/SVRCertificates.asp", kIdentity, kCertificatesReply},
    {"CheckUpdates", "urn:myserver/soap:Updates", "urn:myserver/soap:Updates#CheckUpdates", nullptr,
     "/SVRDataCheck.asp", kUpdatesRequest, kUpdatesReply},
    {"VersionCheck", "urn:myserver/soap:Support", "urn:myserver/soap:Support#VersionCheck", "SVR Updates",
     "/SVRUpdates.asp", kVersionRequest, kVersionReply},
    {"SupportTicket", "urn:myserver/soap:Support", "urn:myserver/soap:Support#SupportTicket", "SVR Support",
     "/SVRSupport.asp", kTicketRequest, kTicketReply},
    {"NewAccount", "urn:myserver/soap:AccountSetup", "urn:myserver/soap:AccountSetup#NewAccount", "SVR New Account",
     "/SVRAddUser.asp", kAccountRequest, kAccountReply},
    {"SendLog", "urn:myserver/soap:Error", "urn:myserver/soap:Log#SendLog", "SVR Tech", "/SVRTech.asp", kLogRequest,
     kServerReply},
    {"CreditRequest", "urn:myserver/soap:Credit", "urn:myserver/soap:Credit#CreditRequest", nullptr,
     "/SVRLogUpdate.asp", kIdentity, {}},
}};

// Opens the envelope with an empty header, then wraps the values in the method's element with the
// m prefix bound to its namespace. Each value becomes a child named by its key, in Values'
// iteration order. Element names are written unescaped.
QString build(const MethodInfo& m, const Values& values, bool escaped)
{
    const QString name = QLatin1String(m.name);
    QString s;
    // Only sizes the buffer: 512 for the fixed markup plus 40 per value, so 66 sale values reserve
    // 3,152 characters.
    s.reserve(512 + values.size() * 40);
    s += QStringLiteral("<SOAP:Envelope xmlns:SOAP=\"urn:schemas-xmlsoap-org:soap.v1\"><SOAP:Header></SOAP:Header><SOAP:Body>");
    s += QStringLiteral("<m:") + name + QStringLiteral(" xmlns:m=\"") + QLatin1String(m.nameSpace) + QStringLiteral("\">");
    for (const auto& [element, value] : values) {
        s += QLatin1Char('<') + element + QLatin1Char('>');
        s += escaped ? escapeValue(value) : value;
        s += QStringLiteral("</") + element + QLatin1Char('>');
    }
    s += QStringLiteral("</m:") + name + QStringLiteral("></SOAP:Body></SOAP:Envelope>");
    return s;
}

} // namespace

const MethodInfo& methodInfo(Method m)
{
    // at() throws std::out_of_range past the ten entries, and the table's order must follow the
    // Method enumeration.
    return kMethods.at(static_cast<size_t>(m));
}

QString envelope(const MethodInfo& m, const Values& values)
{
    return build(m, values, false);
}

QString escapeValue(const QString& value)
{
    QString v = value;
    // '&' is replaced first, by '+', so the ampersands of the &lt; and &gt; written next are left
    // alone. For example, "A&B<1>" becomes "A+B&lt;1&gt;"; quotes stay as they are.
    v.replace(QLatin1Char('&'), QLatin1Char('+'));
    v.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    v.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return v;
}

QByteArray requestBody(const MethodInfo& m, const Values& values)
{
    // The escaped envelope as UTF-8 bytes, the form postAndWait posts.
    return build(m, values, true).toUtf8();
}

} // namespace vk::server
