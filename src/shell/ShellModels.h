#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace vk {

class AppContext;

// The main window's remembered size and bar, in twips.
struct MainWindowSettings {
    int state = 0;  // 0 normal, 2 maximized
    int width = 8550;
    int height = 7425;
    int barWidth = 1500;
    int barAlign = 3;  // 3 left, 4 right

    static MainWindowSettings read(AppContext& ctx);
    // Shutdown: the state always; the size only when not maximized; the bar.
    void save(AppContext& ctx) const;
};

// GetWebLink: the first line of web.txt in the program folder, or empty.
QString webLink(const QString& programFolder);

// Password Required: the entry against the manager password (setting "Alternate").
bool passwordAccepted(AppContext& ctx, const QString& entry);

// The Control Panel's state: the program options row, the error tracking choice and
// the server addresses.
class ControlPanel {
public:
    explicit ControlPanel(AppContext& ctx) : m_ctx(ctx) {}

    static const std::array<const char*, 8>& flagCaptions();
    static const std::array<const char*, 6>& addressKeys();
    static const std::array<const char*, 6>& addressLabels();

    // Load: reads the options row (adding an empty one when there is none), the
    // settings, and brings the warranty groups up to date.
    void load();
    // Close: writes the options row, "Error Tracking", the service host and the six
    // addresses.
    void save();
    // A service host is a host name or address with an optional ":port", nothing else.
    static bool validServiceHost(const QString& host);
    // The address of the i-th server box when it follows the service host.
    QString hostAddress(size_t i, const QString& host) const;
    // "&Reset Warranty Groups".
    bool resetGroups();
    QStringList groupRows() const;  // "ID<TAB>Caption"

    std::array<bool, 8> flags{};
    int reorderAt = 10;
    QString disclaimer;  // at most 255 characters
    int errorTracking = 1;
    std::array<QString, 6> addresses;
    QString serviceHost;  // "Service Host": host[:port] of the default addresses

private:
    AppContext& m_ctx;
};

// The Default Settings window's state and commands.
class DefaultSettings {
public:
    explicit DefaultSettings(AppContext& ctx) : m_ctx(ctx) {}

    void getSettings();
    void saveSettings();
    // "&Browse": the chosen folder, or nothing when cancelled.
    std::optional<QString> browse();
    bool canRecreate() const;
    // "&Recreate": true when the database was replaced.
    bool recreate();
    void verifyDatabase();
    void resetOneTimeMessages();
    // "&Start Log": a fresh error log.
    void startLog();

    QString dbPath;
    int internetAccess = 1;
    QString salesQue;
    int invoicePrint = 1;
    QString taxRate;
    bool sound = true;
    QString warrantyGroup;
    QStringList groups;

    static const QStringList& accessTypes();

private:
    QString templatePath() const;
    AppContext& m_ctx;
};

} // namespace vk
