/*
 * Edits the Pricing grid. Plan is chosen from the program database's categories, and PType is
 * chosen as Markup, Flat or Percent, stored as 0, 1 or 2. Closing the window runs
 * PricingStructure::apply under a progress dialog and keeps the outcome for lastOutcome. A button
 * shown only in developer mode rebuilds the table and then reloads and redraws the grid.
 */
#include "PricingWindow.h"

#include "common/AppContext.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "gui/ProgressDialog.h"
#include "rating/GridEditors.h"
#include "rating/RatingTables.h"
#include "trace/Procedure.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vk::rating {

PricingWindow::PricingWindow(AppContext& ctx, QWidget* parent)
    : TableGridWindow(ctx, pricingGrid(ctx), QStringLiteral("Default Pricing"), parent), m_pricing(ctx)
{
    setObjectName(QStringLiteral("frmPricing"));
    setWindowTitle(QStringLiteral("Warranty Pricing Structure"));

    std::vector<std::pair<QString, QVariant>> cats;
    // Errors while reading categories are ignored, and the Plan delegate is then simply left with
    // fewer or no items. Each category's name is both the shown text and the stored value.
    Procedure::ignoreErrors([&] {
        Database program(dbfile::path(ctx.dbFolder, DbFile::Program));
        for (const QString& c : categories(program, 0))
            cats.emplace_back(c, c);
    });
    view()->setItemDelegateForColumn(grid().columnOf(QStringLiteral("Plan")), new CodeDelegate(cats, this));
    const int typeCol = grid().columnOf(QStringLiteral("PType"));
    model()->setNames(typeCol, priceTypeName);
    model()->setNames(grid().columnOf(QStringLiteral("Amount")), currencyText);
    view()->setItemDelegateForColumn(typeCol, new CodeDelegate({{QStringLiteral("Markup"), 0},
                                                                {QStringLiteral("Flat"), 1},
                                                                {QStringLiteral("Percent"), 2}},
                                                               this));
    refresh();  // the widths of the named columns
    // This fixed text replaces the record count that refresh just wrote. It has to be set again
    // after every refresh, as the rebuild handler does.
    captionLabel()->setText(QStringLiteral("Default Pricing"));

    cmdRebuild = new QPushButton(QStringLiteral("&Rebuild Table"));
    cmdRebuild->setVisible(ctx.developerMode());
    topLayout()->addWidget(cmdRebuild, 0, Qt::AlignLeft);
    connect(cmdRebuild, &QPushButton::clicked, this, [this] {
        // A negative result from rebuildTable means the rebuild failed, and the grid is then left
        // as it was.
        if (m_pricing.rebuildTable() >= 0) {
            grid().load();
            refresh();
            captionLabel()->setText(QStringLiteral("Default Pricing"));
        }
    });
    resize(560, 480);
}

void PricingWindow::closing()
{
    ProgressDialog progress(this, QStringLiteral("Warranty Pricing Structure"),
                            QStringLiteral("Recomputing the retail prices ..."), true);
    // The sink points at the local dialog only while apply runs. It is reset to noProgress before
    // the dialog goes out of scope, so m_pricing keeps no reference to it.
    m_pricing.setProgressSink(progress);
    // closing is reached from done, so this runs whether the window is closed by the Close button,
    // Esc or the title bar.
    m_outcome = m_pricing.apply();
    m_pricing.setProgressSink(noProgress());
}

} // namespace vk::rating
