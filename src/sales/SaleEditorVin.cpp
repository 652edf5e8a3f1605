// The VIN step of the Sales Editor.
#include "SaleEditor.h"

#include "common/AppContext.h"
#include "trace/Procedure.h"

namespace vk::sales {

void SaleEditor::getVinInfo()
{
    // Decoding the VIN into the vehicle fields.
    Procedure proc(m_ctx.trace(), QStringLiteral("frmQuote_Edit1"), QStringLiteral("Sub GetVinInfo"));
}

} // namespace vk::sales
