/*
 * Shows a fixed-size modal dialog holding a read-only, two-column grid of the description and
 * value pairs that the sale editor returns for its VIN. The rows are filled once, in the
 * constructor. The dialog's size is given in twips and turned into pixels at the screen's logical
 * DPI. Each resize splits the width between the two columns.
 */
#include "OtherDetailsWindow.h"

#include "sales/SaleEditor.h"

#include <QHeaderView>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace vk::sales {

OtherDetailsWindow::OtherDetailsWindow(SaleEditor& editor, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOther"));
    setWindowTitle(QStringLiteral("Other Vehicle Details"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    dbgOther = new QTableView;
    dbgOther->setObjectName(QStringLiteral("dbgOther"));
    m_model = new QStandardItemModel(0, 2, dbgOther);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Description"), QStringLiteral("Value")});
    dbgOther->setModel(m_model);
    dbgOther->verticalHeader()->hide();
    dbgOther->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    dbgOther->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgOther->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgOther->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgOther->setWordWrap(true);
    dbgOther->horizontalHeader()->setHighlightSections(false);
    dbgOther->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dbgOther);
    // 6345 by 5655 twips; at 96 DPI that is 423 by 377 pixels.
    setFixedSize(twipsToPixels(6345), twipsToPixels(5655));

    // Load: the decoder's items for the editor's VIN, then the sale's.
    for (const auto& [name, value] : editor.getVinOther()) {
        auto* description = new QStandardItem(name);
        auto* shown = new QStandardItem(value);
        // The tooltip holds the whole value, for one too long for its cell.
        shown->setToolTip(value);
        m_model->appendRow({description, shown});
    }
}

int OtherDetailsWindow::twipsToPixels(int twips) const
{
    const QScreen* s = screen();
    // Before the dialog is on a screen there is none, so 96 DPI is assumed; 1440 twips make an
    // inch, and adding 0.5 rounds to the nearest pixel.
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

void OtherDetailsWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The names take what they need, the values the rest.
    dbgOther->resizeColumnToContents(0);
    // Contents width plus 12 pixels, capped at half the viewport: contents of 250 in a 420-pixel
    // viewport give 210, and the stretched last section takes the rest.
    dbgOther->setColumnWidth(0, std::min(dbgOther->columnWidth(0) + 12, dbgOther->viewport()->width() / 2));
}

} // namespace vk::sales
