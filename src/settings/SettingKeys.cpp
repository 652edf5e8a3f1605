#include "SettingKeys.h"

#include <array>

namespace vk::settings {

namespace {

#define VK_SVR "\x02"

constexpr std::array kKeys = std::to_array<KeyDefault>({
    {"Settings", "DB Path", ProgramFolder},
    {"Settings", "OrigDBReplaced", ""},
    {"Settings", "Error Tracking", "1"},
    {"Settings", "Window State", "0"},
    {"Settings", "Width", "8550"},
    {"Settings", "Height", "7425"},
    {"Settings", "BarWidth", "1500"},
    {"Settings", "BarAlign", "3"},
    {"Settings", "Icons", "0"},
    {"Settings", "Sound", "1"},
    {"Settings", "Warranty Group", ""},
    {"Settings", "Warranty Ded", "100"},
    {"Settings", "Tax Rate", "0"},
    {"Settings", "Show Cost", "-1"},
    {"Settings", "Alternate", "quorvane"},
    {"Settings", "Internet Connection", "1"},
    {"Settings", "Sales Que", "10"},
    {"Settings", "Invoice Print", "1"},
    {"Settings", "Trans Split", "0"},
    {"Settings", "LastLook", "Report Sales"},
    {"Settings", "Server Message", ""},
    {"Settings", "Last Server Message", ""},
    {"Settings", "UpdateVersion", ""},
    {"Settings", "UpdateNotes", ""},
    {"Settings", "OneTimeMessages", "0"},
    {"Settings", "Flasher", "0"},
    {"Settings", "Dlr Agreement", "False"},
    {"Settings", "Print Copies", "1"},
    {"Settings", "Printer Option", "2"},
    {"Settings", "Screen Option", "0"},
    // The PDF a print to the printer goes to (a file, or a folder for time-stamped files);
    // empty: the database folder's "Printed" subfolder.
    {"Settings", "Printer PDF", ""},
    // The printer chosen in a printer setup dialog; empty: the PDF place is the printer.
    {"Settings", "Printer Name", ""},
    {"Settings", "Left Margin", "0"},
    {"Settings", "Right Margin", "0"},
    {"Settings", "Top Margin", "0"},
    {"Settings", "Bottom Margin", "0"},
    {"Settings", "Margin Left", "0"},
    {"Settings", "Margin Right", "0"},
    {"Settings", "Margin Top", "0"},
    {"Settings", "Margin Bottom", "0"},
    {"Settings", "Date Combo", "0"},
    {"Settings", "Grid Column *", "0"},
    {"Settings", "Class Width", "8340"},
    {"Settings", "Class Height", "8000"},
    {"Settings", "Class Order", "Order By [Make] Asc"},
    {"Settings", "Cond Width", "8340"},
    {"Settings", "Cond Height", "8000"},
    {"Settings", "Price Order", "Order By [Plan] Asc"},
    {"Settings", "States Order", "Order By [State] Asc"},
    {"Settings", "State Search", "0"},
    {"Settings", "State", ""},
    {"Settings", "Backup Drive", "a:"},
    {"Settings", "Backup Path", ""},
    {"Settings", "BUDate", ""},
    {"Settings", "BUFile", "f.zip"},
    // The updater the program starts; empty: "fetchly" in the program folder.
    {"Settings", "Updater Program", ""},
    // The archive password of the shipped replacement database and of the
    // certificate pool; a setting so that a setup can change it.
    {"Settings", "Archive Password", "kelpfin"},
    {"Sales", "Status", "0"},
    {"Sales", "Sorting", " Order By [ID] Asc"},
    {"Sales", "LastRecord", "1"},
    {"Customers", "Sorting", " Order By [ID] Asc"},
    {"Customers", "LastRecord", "1"},
    {"Dealers", "Sorting", " Order By [ID] Asc"},
    {"Dealers", "LastRecord", "1"},
    {"Lienholders", "Sorting", " Order By [ID] Asc"},
    {"Lienholders", "LastRecord", "1"},
    {"Credit", "Auto Print", "0"},
    {"Credit", "FontName", ""},
    {"Credit", "FontSize", "9"},
    {"Credit", "FontBold", "False"},
    {"Credit", "FontItalic", "False"},
    {"Credit", "CGA-EFX", "1"},
    {"Credit", "CGA-TU", "1"},
    {"Credit", "CGA-XPN", "1"},
    {"Credit", "FD-EFX", "0"},
    {"Credit", "FD-TU", "0"},
    {"Credit", "FD-XPN", "0"},
    {"Credit", "RS-EFX", ""},
    {"Credit", "RS-TU", ""},
    {"Credit", "RS-XPN", ""},
    // The external credit bureau program; empty: "cv6req" in the database folder.
    {"Credit", "Credit Program", ""},
    {"Options", "SVR Sale", VK_SVR "/SVRAddWS.asp"},
    {"Options", "SVR Cancel", VK_SVR "/SVRCancelWS.asp"},
    {"Options", "SVR Confirm", VK_SVR "/SVRConfirmation.asp"},
    {"Options", "SVR Certificates", VK_SVR "/SVRCertificates.asp"},
    {"Options", "SVR New Account", VK_SVR "/SVRAddUser.asp"},
    {"Options", "SVR Support", VK_SVR "/SVRSupport.asp"},
    {"Options", "SVR Tech", VK_SVR "/SVRTech.asp"},
    {"Options", "SVR Updates", VK_SVR "/SVRUpdates.asp"},
    // Host (and port) of every default server address: "http://" + host + path.
    {"Options", "Service Host", "service.quillfern.com"},
    // Seconds a server call may take before it counts as a failed connection.
    {"Options", "Transfer Timeout", "60"},
    // The text that unlocks the certificate pool window (compared ignoring case).
    {"Options", "Pool Unlock", "kelpfin"},
    // The key of the validation codes for certificate blocks given by telephone; the
    // administrator answers a site code with a code made with the same key.
    {"Options", "Site Key", "quillfern-site"},
    {"Options", "Support Contact", ""},
    {"Options", "Support EMail", ""},
    {"Options", "Support Phone", ""},
    {"Options", "Support MSG", ""},
    {"Options", "VIN Decoder", "1"},
});

#undef VK_SVR

const KeyDefault* find(const QString& section, const QString& key)
{
    for (const KeyDefault& k : kKeys) {
        if (section != QLatin1String(k.section))
            continue;
        const QLatin1String name(k.key);
        if (name.endsWith(QLatin1Char('*'))) {
            if (key.startsWith(name.chopped(1)))
                return &k;
        } else if (key == name) {
            return &k;
        }
    }
    return nullptr;
}

} // namespace

std::span<const KeyDefault> keyTable()
{
    return kKeys;
}

QString defaultFor(const QString& section, const QString& key, const QString& programFolder)
{
    const KeyDefault* k = find(section, key);
    if (!k)
        return {};
    if (QLatin1String(k->defaultValue) == QLatin1String(ProgramFolder))
        return programFolder;
    if (k->defaultValue[0] == ServicePath[0])
        return QString::fromLatin1(k->defaultValue);  // SettingsStore::read puts the host in front
    return QString::fromLatin1(k->defaultValue);
}

bool isKnown(const QString& section, const QString& key)
{
    return find(section, key) != nullptr;
}

} // namespace vk::settings
