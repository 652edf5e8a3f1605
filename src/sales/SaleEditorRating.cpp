// The rating steps of the Sales Editor: the plan lookup and pricing, the vehicle
// class, the add-ons, the expiration and the VIN decoding. The editor calls them at
// the points where they run; until the rating is built each one leaves the sale as
// it is, so the editor already loads, edits and stores every sale.
#include "SaleEditor.h"

#include "common/AppContext.h"
#include "trace/Procedure.h"

namespace vk::sales {

void SaleEditor::getWarranty(bool conditionTrace)
{
    // The plan list of the sale's class, conditions and odometer.
    Procedure proc(m_ctx.trace(), QStringLiteral("frmQuote_Edit1"), QStringLiteral("Sub GetWarranty"),
                   [&] { return TraceArgs().add(u"ShowTrace", conditionTrace).text(); });
}

void SaleEditor::setPrice()
{
    // The chosen plan's price and the add-ons into the sell price.
    Procedure proc(m_ctx.trace(), QStringLiteral("frmQuote_Edit1"), QStringLiteral("Sub Set_Price"));
}

QString SaleEditor::warrantyDesc()
{
    // The coverage description of the chosen plan; the stored one until then.
    Procedure proc(m_ctx.trace(), QStringLiteral("frmQuote_Edit1"), QStringLiteral("Function WarrantyDesc"));
    return description();
}

QString SaleEditor::getFirstWarrantyCategory()
{
    // The first category of the sale's warranty group.
    Procedure proc(m_ctx.trace(), QStringLiteral("frmInfo"), QStringLiteral("Function Get_FirstWarrantyCategory"));
    return m_categoryText;
}

void SaleEditor::getCategories()
{
    // The category list of the sale's warranty group.
    Procedure proc(m_ctx.trace(), QStringLiteral("frmInfo"), QStringLiteral("Sub GetCategories"));
}

void SaleEditor::getAddOns()
{
    // The sale's add-on rows of its group, made from the master list.
    Procedure proc(m_ctx.trace(), QStringLiteral("frmInfo"), QStringLiteral("Sub GetAddOns"));
}

void SaleEditor::pasteOpts()
{
    // The ticked add-ons into Opt01..Opt20 and the option text.
    Procedure proc(m_ctx.trace(), QStringLiteral("frmQuote_Edit1"), QStringLiteral("Sub Paste_Opts"));
}

void SaleEditor::saveAddons()
{
    // The add-on ticks into the sale's option fields by add-on number.
    Procedure proc(m_ctx.trace(), QStringLiteral("frmInfo"), QStringLiteral("Sub Save_Addons"));
}

void SaleEditor::getExpiration()
{
    // The expiration date from the sale date and the plan's term.
    Procedure proc(m_ctx.trace(), QStringLiteral("frmInfo"), QStringLiteral("Sub GetExpiration"));
}

void SaleEditor::showClassTrace()
{
    // Developer mode: how the vehicle class was found.
    Procedure proc(m_ctx.trace(), QStringLiteral("frmQuote_Edit1"), QStringLiteral("Sub fra1_Click"));
}

} // namespace vk::sales
