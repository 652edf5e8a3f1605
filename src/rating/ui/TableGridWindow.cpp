/*
 * The shared base for the rating-table dialogs. TableGridModel exposes a TableGrid to a
 * QTableView, CodeDelegate edits coded columns through a combo of name and code pairs, and
 * TableGridWindow lays out the top area, caption, view and buttons. Cell edits go from the view
 * through setData straight to TableGrid::setValue. Adding, deleting, sorting and filtering change
 * the grid first and then call refresh, which resets the whole model. done saves the window size
 * when size keys were set, then calls the subclass's closing hook.
 */
#include "TableGridWindow.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "settings/SettingsStore.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace vk::rating {

// A twip is 1/1440 inch. At 96 dpi, 8340 twips × 96 / 1440 = 556 px, rounded by adding 0.5. The
// conversion uses 96 dpi when there is no primary screen.
int twipsToPixels(int twips)
{
    const QScreen* s = QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

// This is the inverse conversion, but it only lands on pixel steps. At 96 dpi a default of 8000
// twips opens at 533 px and is saved back as 7995.
int pixelsToTwips(int pixels)
{
    const QScreen* s = QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    return static_cast<int>(pixels * 1440.0 / dpi + 0.5);
}

// The grid's rows have already changed, so an empty reset just makes views read everything again.
// It also drops the current cell, which is why callers set it again afterwards.
void TableGridModel::refresh()
{
    beginResetModel();
    endResetModel();
}

int TableGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid.rowCount();
}

int TableGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_grid.columns().size());
}

QVariant TableGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QVariant v = m_grid.value(index.row(), index.column());
    // The edit role returns the raw stored value, so delegates see codes. Only the display role
    // goes through a column's name function or text::str.
    if (role == Qt::EditRole)
        return v;
    if (role != Qt::DisplayRole)
        return {};
    const auto names = m_names.find(index.column());
    if (names != m_names.end())
        return names->second(v);
    return text::str(v);
}

bool TableGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    QVariant v = value;
    // Uppercasing happens only when m_upper is set and the value is text.
    if (m_upper && v.typeId() == QMetaType::QString)
        v = v.toString().toUpper();
    // Text left empty is written as a null QVariant rather than an empty string.
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
        v = QVariant();
    // On failure, no dataChanged signal is sent.
    if (!m_grid.setValue(index.row(), index.column(), v))
        return false;
    // The whole row is marked changed, not just the edited cell.
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

QVariant TableGridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Vertical)
        return section + 1;
    return section < static_cast<int>(m_grid.columns().size()) ? m_grid.columns()[static_cast<size_t>(section)].caption
                                                                : QVariant();
}

Qt::ItemFlags TableGridModel::flags(const QModelIndex& index) const
{
    // Every cell is editable.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QWidget* CodeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* c = new QComboBox(parent);
    // Each code is kept as the item's data, and setModelData writes it back.
    for (const auto& [name, code] : m_items)
        c->addItem(name, code);
    return c;
}

void CodeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* c = static_cast<QComboBox*>(editor);
    const QString stored = text::str(index.data(Qt::EditRole));
    // An item matches when its number or its text equals the stored value. There is no break, so
    // the last match wins; with none, the combo stays on the item it was created with.
    for (int i = 0; i < c->count(); ++i)
        if (text::val(text::str(c->itemData(i))) == text::val(stored) || text::str(c->itemData(i)) == stored)
            c->setCurrentIndex(i);
}

void CodeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* c = static_cast<QComboBox*>(editor);
    // The index is -1 only for an empty combo, such as a Plan list with no categories, and then
    // nothing is written.
    if (c->currentIndex() >= 0)
        model->setData(index, c->currentData(), Qt::EditRole);
}

TableGridWindow::TableGridWindow(AppContext& ctx, std::unique_ptr<TableGrid> grid, QString captionStem, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_grid(std::move(grid)), m_stem(std::move(captionStem))
{
    setModal(true);
    // The model holds a reference to *m_grid, which the window owns for as long as the model
    // lives.
    m_model = new TableGridModel(*m_grid, this);
    m_view = new QTableView;
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->verticalHeader()->setDefaultSectionSize(22);
    m_view->setAlternatingRowColors(true);
    m_caption = new QLabel;
    m_caption->setObjectName(QStringLiteral("labCaption"));
    m_caption->setStyleSheet(QStringLiteral("font-weight: bold; padding: 2px;"));
    m_add = new QPushButton(QStringLiteral("&Add"));
    m_delete = new QPushButton(QStringLiteral("&Delete"));
    auto* close = new QPushButton(QStringLiteral("&Close"));
    m_top = new QVBoxLayout;

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_top);
    layout->addWidget(m_caption);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, &TableGridWindow::addRow);
    connect(m_delete, &QPushButton::clicked, this, &TableGridWindow::deleteRow);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // sortBy toggles the direction and saves the order. onSorted then lets a subclass react after
    // the redraw.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_grid->sortBy(column);
        refresh();
        onSorted();
    });

    // This load runs before the subclass constructor sets names and delegates, which is why
    // subclasses call refresh again.
    m_grid->load();
    refresh();
    resize(640, 480);
}

QString TableGridWindow::gridCaption() const
{
    // For example, "State Matrix  [12] Records", with two spaces before the bracket.
    return m_stem + QStringLiteral("  [") + QString::number(m_grid->rowCount()) + QStringLiteral("] Records");
}

void TableGridWindow::refresh()
{
    m_model->refresh();
    m_caption->setText(gridCaption());
    // Widths come from the display text, so a refresh after setNames fits the named values.
    m_view->resizeColumnsToContents();
}

void TableGridWindow::addRow()
{
    const int row = m_grid->addRow();
    if (row < 0)
        return;
    refresh();
    m_view->setCurrentIndex(m_model->index(row, 0));
    m_view->setFocus();
}

void TableGridWindow::deleteRow()
{
    const int row = m_view->currentIndex().row();
    // With no current cell, the window beeps and no prompt is shown.
    if (row < 0) {
        m_ctx.prompter().beep();
        return;
    }
    if (m_ctx.prompter().message(QStringLiteral("Delete this record?"), QStringLiteral("Confirm Delete"),
                                 MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    // The result of deleteRow is not checked, and the view is refreshed either way.
    m_grid->deleteRow(row);
    refresh();
    // The same index stays current, or the new last row. Deleting index 4 of 5 rows selects index
    // 3. An emptied grid gives -1, an invalid index that clears the current cell.
    m_view->setCurrentIndex(m_model->index(std::min(row, m_grid->rowCount() - 1), 0));
}

void TableGridWindow::setSizeKeys(QString heightKey, QString widthKey, int defaultHeight, int defaultWidth)
{
    m_heightKey = std::move(heightKey);
    m_widthKey = std::move(widthKey);
    const QString s = QStringLiteral("Settings");
    // Stored sizes are read as text and parsed. A value of 0 or less falls back to the default.
    const int h = static_cast<int>(text::val(m_ctx.settings().read(s, m_heightKey, QString::number(defaultHeight))));
    const int w = static_cast<int>(text::val(m_ctx.settings().read(s, m_widthKey, QString::number(defaultWidth))));
    // resize takes width first, the reverse of this method's parameter order.
    resize(twipsToPixels(w > 0 ? w : defaultWidth), twipsToPixels(h > 0 ? h : defaultHeight));
}

void TableGridWindow::done(int r)
{
    // Sizes are saved only after setSizeKeys has been called, and before QDialog::done while the
    // window still has its size.
    if (!m_heightKey.isEmpty()) {
        m_ctx.settings().save(QStringLiteral("Settings"), m_heightKey, pixelsToTwips(height()));
        m_ctx.settings().save(QStringLiteral("Settings"), m_widthKey, pixelsToTwips(width()));
    }
    // closing runs before QDialog::done, so subclass work finishes while the dialog is still
    // shown.
    closing();
    QDialog::done(r);
}

} // namespace vk::rating
