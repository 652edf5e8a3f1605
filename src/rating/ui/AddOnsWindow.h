#pragma once

#include "TableGridWindow.h"

namespace vk::rating {

// frmAddOns, "Master Add On List": the AddOnMaster grid; the current cell's value goes
// to the clipboard, ready to be pasted into a condition.
class AddOnsWindow : public TableGridWindow {
    Q_OBJECT
public:
    explicit AddOnsWindow(AppContext& ctx, QWidget* parent = nullptr);

    QLabel* labPasted;

private:
    void cellChanged(const QModelIndex& current);
};

} // namespace vk::rating
