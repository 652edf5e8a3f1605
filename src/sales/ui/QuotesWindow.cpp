/*
 * Shows the sales list in a grid with a row of filters and four action buttons. A SalesList owns
 * the rows, filters, sort order, current row and saved settings. SalesListModel adapts that list
 * for the view: it formats each cell and queues a callback when the list reports a read error.
 * Each user change goes to the list first and then through afterRebuild, which resets the model,
 * copies the filters back into the boxes, reselects the current row and updates the buttons, count
 * and error box. The list is loaded in the constructor, activated on first show, and saves its
 * column widths and settings on close.
 */
#include "QuotesWindow.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "gui/TypingFilter.h"

#include <QComboBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace vk::sales {

namespace {

// The designed widths of the columns, in twips.
constexpr int kDesignedTwips[SaleColumnCount] = {700, 1350, 900, 1300, 1000, 1000, 1350, 2000, 700, 1400, 1500, 2300, 800};

// Null and invalid values show empty. Columns 1 and 6 show as dates, and column 2 shows Yes only
// when its text's val is 1. Any other double goes through text::number.
QString shown(int column, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (column) {
    case 1:
    case 6: return text::getStringDate(v);
    case 2: return text::val(v.toString()) == 1 ? QStringLiteral("Yes") : QStringLiteral("No");
    default: break;
    }
    if (v.typeId() == QMetaType::Double)
        return text::number(v.toDouble());
    return v.toString();
}

} // namespace

int SalesListModel::rowCount(const QModelIndex& parent) const
{
    // A table has rows only under the invisible root; a valid parent is a cell asking for
    // children, and it gets none.
    return parent.isValid() ? 0 : m_list.rowCount();
}

int SalesListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : SaleColumnCount;
}

QVariant SalesListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole) {
        // Reading a cell can make the list fetch rows, and that is where a new read error can
        // appear.
        const QVariant v = m_list.value(index.row(), index.column());
        if (m_list.hasNewError() && onReadFailed && !m_failureQueued) {
            // Many cells paint in one pass, so the flag allows one queued call until it runs;
            // queueing keeps the error box from opening in the middle of painting.
            m_failureQueued = true;
            QMetaObject::invokeMethod(
                const_cast<SalesListModel*>(this),
                [this] {
                    m_failureQueued = false;
                    if (onReadFailed)
                        onReadFailed();
                },
                Qt::QueuedConnection);
        }
        return shown(index.column(), v);
    }
    // Columns 0, 2, 8 and 12 are centred; the others keep the view's default alignment.
    if (role == Qt::TextAlignmentRole && (index.column() == 0 || index.column() == 2 || index.column() == 8 ||
                                          index.column() == 12))
        return int(Qt::AlignCenter);
    return {};
}

QVariant SalesListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < SaleColumnCount)
        return QString::fromLatin1(saleColumns()[static_cast<size_t>(section)].caption);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void SalesListModel::reload()
{
    // The list has already rebuilt its rows. An empty reset makes the view drop its cached rows
    // and selection and ask again for the row count and the cells.
    beginResetModel();
    endResetModel();
}

void SalesListModel::rowChanged(int row)
{
    // Rows out of range, including -1 when nothing is current, emit nothing.
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row, 0), index(row, SaleColumnCount - 1));
}

// m_list is declared before m_model, so the model is built on a list that is already constructed.
QuotesWindow::QuotesWindow(AppContext& ctx, QWidget* parent)
    : QWidget(parent), Text1(new QLineEdit), txtRep(new QLineEdit), txtTransID(new QLineEdit),
      Command4(new QPushButton(QStringLiteral("&Clear"))), cboStatus(new QComboBox), labCount(new QLabel),
      dbgQuotes(new QTableView), Command3(new QPushButton(QStringLiteral("&Edit"))),
      Command1(new QPushButton(QStringLiteral("&Add New Sale"))),
      Command6(new QPushButton(QStringLiteral("&Mark as Finalized"))),
      Command2(new QPushButton(QStringLiteral("&Delete "))), m_ctx(ctx), m_list(ctx),
      m_model(new SalesListModel(m_list, this)), m_typing(new TypingFilter(this))
{
    setObjectName(QStringLiteral("frmQuotes"));
    setWindowTitle(QStringLiteral("Warranty Sales"));
    Text1->setObjectName(QStringLiteral("Text1"));
    txtRep->setObjectName(QStringLiteral("txtRep"));
    txtTransID->setObjectName(QStringLiteral("txtTransID"));
    Command4->setObjectName(QStringLiteral("Command4"));
    cboStatus->setObjectName(QStringLiteral("cboStatus"));
    labCount->setObjectName(QStringLiteral("labCount"));
    dbgQuotes->setObjectName(QStringLiteral("dbgQuotes"));
    Command3->setObjectName(QStringLiteral("Command3"));
    Command1->setObjectName(QStringLiteral("Command1"));
    Command6->setObjectName(QStringLiteral("Command6"));
    Command2->setObjectName(QStringLiteral("Command2"));

    auto* header = new QLabel(QStringLiteral(" Warranty Sales"));
    header->setObjectName(QStringLiteral("panHeader"));
    header->setStyleSheet(QStringLiteral("QLabel { background: #1f3b63; color: white; font-size: 15pt; font-weight: bold; "
                                         "padding: 6px; }"));

    cboStatus->addItems(statusFilterCaptions());
    auto* filters = new QFrame;
    filters->setObjectName(QStringLiteral("Frame1"));
    filters->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(filters);
    auto caption = [](const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text));
        return l;
    };
    grid->addWidget(caption("Customer Name"), 0, 0);
    grid->addWidget(caption("Rep-ID"), 0, 1);
    grid->addWidget(caption("Trans-ID"), 0, 2);
    grid->addWidget(caption("Show"), 0, 4);
    grid->addWidget(caption("Records"), 0, 5);
    grid->addWidget(Text1, 1, 0);
    grid->addWidget(txtRep, 1, 1);
    grid->addWidget(txtTransID, 1, 2);
    grid->addWidget(Command4, 1, 3);
    grid->addWidget(cboStatus, 1, 4);
    grid->addWidget(labCount, 1, 5);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 2);
    grid->setColumnStretch(5, 1);
    labCount->setFrameShape(QFrame::Panel);
    labCount->setFrameShadow(QFrame::Sunken);
    labCount->setMinimumWidth(110);

    dbgQuotes->setModel(m_model);
    dbgQuotes->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgQuotes->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgQuotes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgQuotes->verticalHeader()->setDefaultSectionSize(dbgQuotes->fontMetrics().height() + 6);
    dbgQuotes->verticalHeader()->setVisible(false);
    dbgQuotes->setAlternatingRowColors(true);
    dbgQuotes->horizontalHeader()->setSectionsClickable(true);
    dbgQuotes->horizontalHeader()->setHighlightSections(false);

    auto* hint = new QLabel(QStringLiteral("Choose a record from the list above and click the edit button to display it."));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(hint, 1);
    for (QPushButton* b : {Command3, Command1, Command6, Command2}) {
        // Every button is at least as wide as the longer finalize caption, so the row does not
        // shift when Command6's text changes.
        b->setMinimumWidth(std::max(b->sizeHint().width(), b->fontMetrics().horizontalAdvance(QStringLiteral("Un-Mark as Finalized")) + 24));
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(header);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(filters);
    body->addWidget(dbgQuotes, 1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);

    for (QWidget* w : {static_cast<QWidget*>(Text1), static_cast<QWidget*>(txtRep), static_cast<QWidget*>(txtTransID)})
        w->installEventFilter(m_typing);

    // Read errors found while painting reach the same error box as those found on rebuild.
    m_model->onReadFailed = [this] { showListError(); };

    // Load.
    m_list.load();
    // The list is loaded before its widths are read, and its saved filters are then put into the
    // boxes.
    showFilters();
    const std::array<int, SaleColumnCount> widths = m_list.gridLayout();
    for (int c = 0; c < SaleColumnCount; ++c) {
        // A saved width of zero or less falls back to the designed one. At 96 DPI the first
        // column's 700 twips become 47 pixels.
        const int tw = widths[static_cast<size_t>(c)] > 0 ? widths[static_cast<size_t>(c)] : kDesignedTwips[c];
        dbgQuotes->setColumnWidth(c, twipsToPixels(tw));
    }
    setupGrid();
    afterRebuild();

    // textEdited fires only on user edits, not on the setText calls in showFilters, so syncing the
    // boxes never loops back here.
    connect(Text1, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_list.setCustomerName(t);
        afterRebuild();
    });
    connect(txtRep, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_list.setRepId(t);
        afterRebuild();
    });
    connect(txtTransID, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_list.setTransId(t);
        afterRebuild();
    });
    // activated fires only on a user's choice; a new status can change which of columns 4 and 5
    // are shown.
    connect(cboStatus, &QComboBox::activated, this, [this](int index) {
        m_list.chooseStatus(index);
        setupGrid();
        afterRebuild();
    });
    connect(Command4, &QPushButton::clicked, this, [this] {
        m_list.clearFilters();
        setupGrid();
        afterRebuild();
        Text1->setFocus();
    });
    connect(dbgQuotes->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_list.headerClick(column);
        afterRebuild();
    });
    connect(dbgQuotes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // A user's move of the current row goes straight to the list; afterRebuild blocks
                // this signal when it sets the row itself.
                m_list.setCurrentRow(current.isValid() ? current.row() : -1);
                showCurrent();
            });
    connect(dbgQuotes, &QTableView::doubleClicked, this, [this] { edit(); });
    connect(Command3, &QPushButton::clicked, this, &QuotesWindow::edit);
    connect(Command1, &QPushButton::clicked, this, &QuotesWindow::addNewSale);
    connect(Command6, &QPushButton::clicked, this, &QuotesWindow::markFinalized);
    connect(Command2, &QPushButton::clicked, this, &QuotesWindow::deleteSale);
}

int QuotesWindow::twipsToPixels(int twips) const
{
    const QScreen* s = screen();
    // With no screen yet, 96 DPI is assumed; 1440 twips make an inch, and adding 0.5 rounds to the
    // nearest pixel.
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

int QuotesWindow::pixelsToTwips(int pixels) const
{
    const QScreen* s = screen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    // The inverse of twipsToPixels: 47 pixels at 96 DPI give 705 twips.
    return static_cast<int>(pixels * 1440.0 / dpi + 0.5);
}

void QuotesWindow::showFilters()
{
    // All four filter widgets have their signals blocked while the list's values are copied in, so
    // nothing is sent back to the list.
    const QSignalBlocker b1(Text1), b2(txtRep), b3(txtTransID), b4(cboStatus);
    // The text is set only when it differs, because setText moves the cursor to the end and clears
    // undo in the box the user is typing into.
    if (Text1->text() != m_list.customerName())
        Text1->setText(m_list.customerName());
    if (txtRep->text() != m_list.repId())
        txtRep->setText(m_list.repId());
    if (txtTransID->text() != m_list.transId())
        txtTransID->setText(m_list.transId());
    cboStatus->setCurrentIndex(m_list.status());
}

void QuotesWindow::setupGrid()
{
    // Only columns 4 and 5 follow the list here; the other columns are never hidden by this
    // window.
    dbgQuotes->setColumnHidden(4, !m_list.columnVisible(4));
    dbgQuotes->setColumnHidden(5, !m_list.columnVisible(5));
}

void QuotesWindow::afterRebuild()
{
    // The model resets first, which clears the view's selection, so the current row has to be
    // selected again afterwards.
    m_model->reload();
    showFilters();
    const int row = m_list.currentRow();
    if (row >= 0) {
        // Blocked so that reselecting does not call setCurrentRow and showCurrent a second time.
        const QSignalBlocker quiet(dbgQuotes->selectionModel());
        dbgQuotes->selectRow(row);
        dbgQuotes->setCurrentIndex(m_model->index(row, 0));
        dbgQuotes->scrollTo(m_model->index(row, 0));
    }
    showCurrent();
    // Rebuild errors are shown only after the grid and the count are up to date.
    showListError();
}

void QuotesWindow::showListError()
{
    // A list that could not be read is said so, never shown as complete.
    const QString error = m_list.takeNewError();
    // An empty string means no new error since the last take.
    if (!error.isEmpty())
        m_ctx.prompter().message(error, windowTitle(), MsgIcon::Critical, MsgButtons::Ok);
}

void QuotesWindow::showCurrent()
{
    // The finalize button's text and whether it is enabled both follow the current row, as the
    // list decides.
    Command6->setEnabled(m_list.finalizeEnabled());
    Command6->setText(m_list.finalizeCaption());
    labCount->setText(m_list.countText());
}

void QuotesWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show activates the list and sets the focus; later shows leave its state
    // alone.
    if (m_activated)
        return;
    m_activated = true;
    m_list.activate();
    setupGrid();
    afterRebuild();
    Text1->setFocus();
}

void QuotesWindow::edit()
{
    const std::optional<long long> id = m_list.edit();
    // The list decides whether there is a sale to edit; with no id, nothing opens.
    if (!id)
        return;
    // The editor replaces this window: everything it needs is copied first.
    const long long sale = *id;
    Prompter& ui = m_ctx.prompter();
    // The busy state covers the editor's opening and is cleared once openEditor returns.
    ui.setBusy(true);
    if (openEditor)
        openEditor(sale);
    ui.setBusy(false);
}

void QuotesWindow::addNewSale()
{
    const std::optional<long long> id = m_list.addNewSale();
    // Without an editor hook nothing opens, whatever id the list returned.
    if (!id || !openEditor)
        return;
    const long long sale = *id;
    openEditor(sale);
}

void QuotesWindow::markFinalized()
{
    // The row is read before marking, and only that row is repainted, with no rebuild.
    const int row = m_list.currentRow();
    m_list.markFinalized();
    m_model->rowChanged(row);
    showCurrent();
}

void QuotesWindow::deleteSale()
{
    // Only a delete that the list reports as done rebuilds the grid.
    if (m_list.deleteCurrent())
        afterRebuild();
}

void QuotesWindow::closeEvent(QCloseEvent* event)
{
    std::array<int, SaleColumnCount> widths{};
    for (int c = 0; c < SaleColumnCount; ++c)
        widths[static_cast<size_t>(c)] = dbgQuotes->isColumnHidden(c) ? m_list.gridLayout()[static_cast<size_t>(c)]
                                                                       : pixelsToTwips(dbgQuotes->columnWidth(c));
    m_list.saveGridLayout(widths);
    // The filter, the order and the current sale are preferences: a store that did
    // not keep them changes nothing else.
    m_list.saveSettings();
    // The close is accepted whatever the saving did.
    event->accept();
}

} // namespace vk::sales
