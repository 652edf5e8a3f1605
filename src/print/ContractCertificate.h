#pragma once

#include <QString>

namespace vk {
class AppContext;
}

namespace vk::print {

// The certificate box of the contract print window left after editing by hand: the
// text (upper-cased, "N/A" when blank) stored in the sale. Returns the text; a store
// that fails is reported and shown (the "Error # " box when the handler shows nothing).
QString storeCertificate(AppContext& ctx, long long dealId, const QString& typed);

} // namespace vk::print
