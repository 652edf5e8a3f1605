#pragma once

#include <QString>

namespace vk {
class AppContext;
class MainWindow;
namespace people {

// The navigation bar's "Customers", "Dealers", "Lienholders", "Reps",
// "Organization" and "Credit" (after the dealer agreement window while the agreement
// was never printed): opens the item's window in the main window. False for any other
// key.
bool openNavigationItem(MainWindow& main, AppContext& ctx, const QString& key);

} // namespace people
} // namespace vk
