#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <utility>
#include <vector>

namespace vk {

class AppContext;

namespace credit {

// The credit bureau options: per bureau (0 Experian, 1 Trans Union,
// 2 Equifax) the credit grantor addresses, fraud detection and risk score model,
// kept in the "Credit" settings.
class CreditOptions {
public:
    static constexpr int Bureaus = 3;

    explicit CreditOptions(AppContext& ctx) : m_ctx(ctx) {}

    // The bureau's settings suffix ("XPN", "TU", "EFX") and column heading.
    static QString suffix(int bureau);
    static QString heading(int bureau);
    // The risk score models of a bureau: code and name.
    static const std::vector<std::pair<QString, QString>>& riskModels(int bureau);

    // Load: every control from its setting.
    void load();
    // "&Defaults": asks; Yes ticks the addresses, clears fraud detection and the risk
    // scores. True when they were restored.
    bool restoreDefaults();
    // "&Connection Settings": starts the credit program with "/s", or says it is missing.
    bool connectionSettings();
    // Closing by any way: the nine settings.
    void save();

    std::array<bool, Bureaus> address{};
    std::array<bool, Bureaus> fraud{};
    std::array<QString, Bureaus> risk;

private:
    AppContext& m_ctx;
};

} // namespace credit
} // namespace vk
