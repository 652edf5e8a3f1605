/*
 * Works out the warranty profit dialog's amounts from the texts the sale editor holds and hands
 * the results back to it. The constructor reads cost, selling price and tax rate once; setProfit
 * and setTaxRate keep the price and the taxes following them, and adjust pushes a typed profit
 * into the editor as its markup. close writes the tax rate and price back through the editor's
 * checked setText and stores the manager password only when its box was shown.
 */
#include "ProfitModel.h"

#include "SaleEditor.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "common/WindowHost.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

namespace vk::sales {

namespace {

const QString kModule = QStringLiteral("frmProfit");

// A box's amount; what does not read as one counts as 0.
Currency amountOf(const QString& text)
{
    Currency c;
    if (!Currency::parse(text.trimmed(), c))
        c = Currency::fromDouble(text::val(text));
    return c;
}

Currency taxesOf(Currency price, const QString& rate)
{
    // Example: a price of 1000.00 and a rate of "6.5" give 65.00 of taxes.
    return price * (text::val(rate) / 100.0);
}

} // namespace

ProfitModel::ProfitModel(AppContext& ctx, SaleEditor& editor) : m_ctx(ctx), m_editor(editor)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Load"));
    m_cost = amountOf(m_editor.text(QStringLiteral("Warranty Cost")));
    m_price = amountOf(m_editor.text(QStringLiteral("Warranty Sell")));
    // The opening profit is kept apart so that adjusted() can tell when the profit was changed.
    m_startProfit = m_price - m_cost;
    m_profit = m_startProfit;
    m_taxRate = m_editor.text(QStringLiteral("TaxRate"));
    m_taxes = taxesOf(m_price, m_taxRate);
    // The password box shows only when the editor hides its details, the same case in which
    // mayOpen asks for the password.
    m_passwordVisible = !m_editor.detailsVisible();
    m_password = m_ctx.settings().read(QStringLiteral("Settings"), QStringLiteral("Alternate"));
}

bool ProfitModel::mayOpen(AppContext& ctx, const SaleEditor& editor)
{
    Procedure proc(ctx.trace(), QStringLiteral("frmQuote_Edit1"), QStringLiteral("Sub cmdCost_Click"));
    if (editor.detailsVisible())
        return true;
    return ctx.windows && ctx.windows->passwordRequired();
}

QString ProfitModel::format(Currency amount)
{
    return amount.toFixed(2);
}

void ProfitModel::setTaxRate(const QString& text)
{
    m_taxRate = text;
    m_taxes = taxesOf(m_price, m_taxRate);
}

void ProfitModel::setProfit(Currency profit)
{
    m_profit = profit;
    // Example: a cost of 400.00 and a profit of 250.00 make the selling price 650.00.
    m_price = m_cost + m_profit;
}

bool ProfitModel::adjust()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdAdjust_Click"));
    const QString answer = m_ctx.prompter().inputBox(
        QStringLiteral("Enter a new profit value below and the warranty price will be adjusted.\r\rEnter amount?"),
        QStringLiteral("Price Adjustment"), profit());
    // A blank answer changes nothing and returns false.
    if (answer.trimmed().isEmpty())
        return false;
    // The profit as shown (two decimals) is the one the editor prices with.
    setProfit(amountOf(format(Currency::fromDouble(text::val(answer)))));
    m_editor.setMarkup(profit());
    return true;
}

bool ProfitModel::close()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Unload"));
    // What the sale does not take is said, never dropped without a word.
    QStringList refused;
    QString why;
    // Both writes are tried even when the first is refused, so every refusal is listed; the rate
    // passes through text::val and text::number before the sale checks it.
    if (!m_editor.setText(QStringLiteral("TaxRate"), text::number(text::val(m_taxRate)), &why))
        refused << why;
    if (!m_editor.setText(QStringLiteral("Warranty Sell"), text::number(text::val(sellingPrice())), &why))
        refused << why;
    if (m_passwordVisible)
        m_ctx.settings().save(QStringLiteral("Settings"), QStringLiteral("Alternate"), m_password);
    if (refused.isEmpty())
        return true;
    m_ctx.prompter().message(QStringLiteral("The sale did not take the tax rate and selling price:\r\n\r\n") +
                                 refused.join(QStringLiteral("\r\n")),
                             QStringLiteral("Warranty Profit"), MsgIcon::Warning, MsgButtons::Ok);
    return false;
}

} // namespace vk::sales
