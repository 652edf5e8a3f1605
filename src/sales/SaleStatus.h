#pragma once

#include <QString>

namespace vk {

class AppContext;
class Database;

// The sale tests the lists and the editor share.
namespace salestatus {

// IsReported: the sale exists and was transmitted (TransID not 0); always false
// in developer mode.
bool isReported(AppContext& ctx, long long id);

// Deal_Finalized: the sale exists and its Status is 1, read on the caller's open
// sales database.
bool dealFinalized(AppContext& ctx, Database& sales, long long id);

// Org_Type: the OrgType of the organization record, read fresh.
QString orgType(AppContext& ctx);

} // namespace salestatus
} // namespace vk
