#pragma once

#include "common/Currency.h"

#include <QString>

namespace vk {

class AppContext;

namespace sales {

class SaleEditor;

// frmProfit ("Warranty Profit"): the profit on the warranty of the sale the editor
// holds. A new profit gives a new selling price (cost + profit); the editor keeps the
// profit for the plans it prices later and takes the price and the tax rate when the
// dialog closes.
class ProfitModel {
public:
    ProfitModel(AppContext& ctx, SaleEditor& editor);

    // cmdCost: with the cost hidden from the salesman the manager password comes
    // first. False when it was not given.
    static bool mayOpen(AppContext& ctx, const SaleEditor& editor);

    // The amounts as the dialog shows them ("#####0.00").
    QString cost() const { return format(m_cost); }
    QString sellingPrice() const { return format(m_price); }
    QString profit() const { return format(m_profit); }
    QString taxes() const { return format(m_taxes); }
    const QString& taxRate() const { return m_taxRate; }
    // A key released in the tax-rate box: the taxes of the selling price.
    void setTaxRate(const QString& text);
    // The profit differs from the one the dialog opened with (shown in dark red).
    bool adjusted() const { return m_profit != m_startProfit; }

    // "...": asks for a new profit. True when one was entered; the selling price
    // follows and the editor keeps the profit.
    bool adjust();
    void setProfit(Currency profit);

    // The manager password box, shown only where the cost is hidden.
    bool passwordVisible() const { return m_passwordVisible; }
    const QString& password() const { return m_password; }
    void setPassword(const QString& text) { m_password = text; }

    // The dialog closes: the tax rate and the selling price into the sale, the
    // password into the settings. False (after a box saying why) when the sale did
    // not take them.
    bool close();

    static QString format(Currency amount);

private:
    AppContext& m_ctx;
    SaleEditor& m_editor;
    Currency m_cost;
    Currency m_price;
    Currency m_profit;
    Currency m_startProfit;
    Currency m_taxes;
    QString m_taxRate;
    bool m_passwordVisible = false;
    QString m_password;
};

} // namespace sales
} // namespace vk
