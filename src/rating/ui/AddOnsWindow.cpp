/*
 * Shows the grid from addOnsGrid in the shared grid window. Each time the current cell moves, the
 * cell's value is turned into text by clipboardValue, placed on the system clipboard and echoed in
 * a banner label above the caption and grid.
 */
#include "AddOnsWindow.h"

#include "rating/GridEditors.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace vk::rating {

AddOnsWindow::AddOnsWindow(AppContext& ctx, QWidget* parent)
    : TableGridWindow(ctx, addOnsGrid(ctx), QStringLiteral("Master Add On List"), parent)
{
    setObjectName(QStringLiteral("frmAddOns"));
    setWindowTitle(QStringLiteral("Master Add On List"));
    labPasted = new QLabel;
    labPasted->setObjectName(QStringLiteral("labPasted"));
    labPasted->setAlignment(Qt::AlignCenter);
    labPasted->setStyleSheet(QStringLiteral("color: #1f3a5f; font-weight: bold; padding: 4px;"));
    labPasted->setMinimumHeight(26);
    topLayout()->addWidget(labPasted);
    // Cost and Amount are displayed through currencyText; editing still sees the raw stored value
    // through the edit role.
    model()->setNames(grid().columnOf(QStringLiteral("Cost")), currencyText);
    model()->setNames(grid().columnOf(QStringLiteral("Amount")), currencyText);
    // Refresh after setNames so the column widths fit the currency text rather than the raw
    // numbers.
    refresh();
    // currentChanged fires for mouse and keyboard moves alike, so arrowing through cells copies
    // each one in turn.
    connect(view()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { cellChanged(current); });
    resize(620, 460);
}

void AddOnsWindow::cellChanged(const QModelIndex& current)
{
    if (!current.isValid())
        return;
    // The value is read from the grid itself, not from the model's display text.
    const QString value = clipboardValue(grid().value(current.row(), current.column()));
    // The clipboard pointer is checked before use; the banner is updated even when it is null.
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(value);
    labPasted->setText(pastedLabel(value));
}

} // namespace vk::rating
