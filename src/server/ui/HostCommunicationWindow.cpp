/*
 * Shows the records Transmission holds as an editable grid. The user picks the transmission type
 * and lienholder filter, searches, marks records and sends them to the host behind a progress
 * dialog. TransmissionModel exposes Transmission's rows as a table, reading values by row position
 * and writing them by record id, and TransDelegate supplies the editors. The grid is two views
 * sharing one model and one selection model: the first five columns sit frozen in the left view of
 * a splitter, and the two views scroll together. Each action first commits an open edit, then
 * calls Transmission and rereads; during a send, m_running and the model's lock turn off editing,
 * controls, sorting and closing, since Transmission's changed callback processes events between
 * records.
 */
#include "HostCommunicationWindow.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "common/WindowHost.h"
#include "gui/ProgressDialog.h"
#include "gui/TypingFilter.h"
#include "print/PrintReport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace vk::server {

namespace {

// The columns left of the splitter.
constexpr int kFrozenColumns = 5;
// The designed widths of the columns, in twips.
constexpr int kDesignedTwips[TransColumnCount] = {800,  700,  1300, 1400, 1900, 3200, 900, 1750,
                                                  1300, 1000, 700,  900,  1400, 1600, 2500};

bool isDateColumn(int column)
{
    return column == transcol::Start || column == transcol::CancellationDate || column == transcol::TransDate;
}

QString shown(int column, const QVariant& v)
{
    // Empty values show blank, dates and doubles go through the program's text helpers, and the
    // rest show as their own string; data returns this for editing too, so editors always receive
    // text.
    if (!v.isValid() || v.isNull())
        return {};
    if (isDateColumn(column))
        return text::getStringDate(v);
    if (v.typeId() == QMetaType::Double)
        return text::number(v.toDouble());
    return v.toString();
}

// The search button's picture: a magnifying glass.
QIcon searchIcon()
{
    // Drawn at 32 by 32, the icon size the search button uses.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xf2, 0xf5, 0xf9), 3.5));
    p.setBrush(QColor(0x9c, 0xc3, 0xe6));
    p.drawEllipse(QRectF(4, 4, 17, 17));
    p.setPen(QPen(QColor(0xe0, 0xb0, 0x40), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19.5, 19.5), QPointF(28, 28));
    return QIcon(pm);
}

// The grid's editors: the reasons already used as a drop-down, text boxes for the
// other editable columns; typed letters become capitals.
class TransDelegate : public QStyledItemDelegate {
public:
    TransDelegate(Transmission& trans, TypingFilter* typing, QObject* parent)
        : QStyledItemDelegate(parent), m_trans(trans), m_typing(typing)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = nullptr;
        // The reason column edits through a combo offering the reasons Transmission already has,
        // blank ones left out.
        if (index.column() == transcol::Reason) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            // Editable so a new reason can be typed; NoInsert keeps typed text out of the list,
            // and setModelData reads it from currentText.
            combo->setInsertPolicy(QComboBox::NoInsert);
            for (const QString& r : m_trans.reasons())
                if (!r.trimmed().isEmpty())
                    combo->addItem(r);
            editor = combo;
        } else {
            editor = QStyledItemDelegate::createEditor(parent, option, index);
        }
        // The typing filter goes on every editor, combo or text box alike.
        if (editor)
            editor->installEventFilter(m_typing);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // setEditText rather than picking an item, so a reason not in the list still appears
            // as stored.
            combo->setEditText(index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, combo->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    // Enter ends the edit here; it must not reach the typing filter, which would move
    // the focus out of the grid.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The base filter runs first so Enter still commits and closes the editor; only then is
        // the key swallowed.
        const bool handled = QStyledItemDelegate::eventFilter(watched, event);
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
        return handled;
    }

private:
    Transmission& m_trans;
    TypingFilter* m_typing;
};

// A grid whose open edit can be written on demand ("&SEND" writes it first).
class TransGrid : public QTableView {
public:
    using QTableView::QTableView;
    void commitPending()
    {
        // Outside EditingState no editor is open, so there is nothing to write.
        if (state() != QAbstractItemView::EditingState)
            return;
        // The editor sits at the current index; commitData writes its value to the model before
        // closeEditor removes it, so the typed value is not lost.
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

} // namespace

int TransmissionModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_trans.rows().size());
}

int TransmissionModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : TransColumnCount;
}

QVariant TransmissionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Rows are found by position in Transmission's current list, so the views must be reset
    // whenever that list changes; see reload.
    const TransRow& r = m_trans.rows()[static_cast<size_t>(index.row())];
    const int c = index.column();
    // The Selected column shows only its check box, no text.
    if (c == transcol::Selected) {
        if (role == Qt::CheckStateRole)
            return r.selected() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return shown(c, r.values[static_cast<size_t>(c)]);
    if (role == Qt::TextAlignmentRole &&
        (c == transcol::Id || c == transcol::Start || c == transcol::TransDate || c == transcol::TransId ||
         c == transcol::Year || c == transcol::LienId || c == transcol::CancellationDate))
        return int(Qt::AlignCenter);
    if (role == Qt::TextAlignmentRole && c == transcol::Miles)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

bool TransmissionModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // While locked, during a send, every write is refused.
    if (m_locked || !index.isValid() || index.row() >= rowCount())
        return false;
    const int c = index.column();
    QVariant v;
    // The check box stores a bool: Qt::Checked gives true, any other state false.
    if (c == transcol::Selected && role == Qt::CheckStateRole)
        v = value.toInt() == Qt::Checked;
    else if (c != transcol::Selected && role == Qt::EditRole)
        v = value;
    else
        return false;
    // The record is held by id because the write can move it within the list; its row is looked up
    // again afterwards.
    const long long id = m_trans.rows()[static_cast<size_t>(index.row())].id;
    // A text edit that leaves the shown text as it was counts as done without a write, so closing
    // an untouched editor neither writes nor beeps; the check box column always writes.
    if (c != transcol::Selected && data(index, Qt::EditRole).toString() == v.toString())
        return true;
    const bool written = m_trans.setValue(id, c, v);
    if (!written)
        m_prompter.beep();
    const int row = m_trans.rowOf(id);
    // rowOf gives -1 when the record has left the list, and then no row is signalled.
    if (row >= 0)
        Q_EMIT dataChanged(this->index(row, 0), this->index(row, TransColumnCount - 1));
    return written;
}

Qt::ItemFlags TransmissionModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // While locked, rows can still be selected and scrolled, but not checked or edited.
    if (m_locked)
        return f;
    if (index.column() == transcol::Selected)
        return f | Qt::ItemIsUserCheckable;
    // Whether a column is editable is read from transColumns, indexed by column number.
    if (transColumns()[static_cast<size_t>(index.column())].editable)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TransmissionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Column captions come from transColumns as Latin-1 text; other roles and the vertical header
    // fall back to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < TransColumnCount)
        return QString::fromLatin1(transColumns()[static_cast<size_t>(section)].caption);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void TransmissionModel::reload()
{
    // Nothing happens between the two calls: Transmission has already changed its rows, and the
    // reset makes every view drop its current index and reread all rows.
    beginResetModel();
    endResetModel();
}

void TransmissionModel::refreshAll()
{
    // Unlike reload this keeps rows, current index and scroll position, for changes of values that
    // leave the list as it is; the guard skips an empty list, where rowCount() - 1 would be -1.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, TransColumnCount - 1));
}

HostCommunicationWindow::HostCommunicationWindow(AppContext& ctx, QWidget* parent)
    : QWidget(parent), panHeader(new QLabel), Command1(new QToolButton),
      fraLien(new QGroupBox(QStringLiteral("Lienholder"))), Combo2(new QComboBox),
      Frame1(new QGroupBox(QStringLiteral("Transmission Type"))), Combo1(new QComboBox), labList(new QLabel),
      splitter(new QSplitter(Qt::Horizontal)), dbgQuotesSplit(new TransGrid), dbgQuotes(new TransGrid),
      cmdSelect0(new QPushButton(QStringLiteral("Select &All"))),
      cmdSelect1(new QPushButton(QStringLiteral("Select &None"))), cmdSend(new QPushButton),
      cmdObtain(new QPushButton(QStringLiteral("&Warranty Certificates"))),
      fraStatus(new QGroupBox(QStringLiteral("Status"))), prgProgress(new QProgressBar), labProgress(new QLabel),
      chkSplit(new QCheckBox(QStringLiteral("Hide Splitter"))), labCount(new QLabel), m_ctx(ctx), m_trans(ctx),
      m_model(new TransmissionModel(m_trans, ctx.prompter(), this)), m_typing(new TypingFilter(this))
{
    setObjectName(QStringLiteral("frmTrans"));
    setWindowTitle(QStringLiteral("Host Communication"));
    panHeader->setObjectName(QStringLiteral("panHeader"));
    Command1->setObjectName(QStringLiteral("Command1"));
    fraLien->setObjectName(QStringLiteral("fraLien"));
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Combo1->setObjectName(QStringLiteral("Combo1"));
    labList->setObjectName(QStringLiteral("labList"));
    splitter->setObjectName(QStringLiteral("splitter"));
    dbgQuotesSplit->setObjectName(QStringLiteral("dbgQuotesSplit"));
    dbgQuotes->setObjectName(QStringLiteral("dbgQuotes"));
    cmdSelect0->setObjectName(QStringLiteral("cmdSelect0"));
    cmdSelect1->setObjectName(QStringLiteral("cmdSelect1"));
    cmdSend->setObjectName(QStringLiteral("cmdSend"));
    cmdObtain->setObjectName(QStringLiteral("cmdObtain"));
    fraStatus->setObjectName(QStringLiteral("fraStatus"));
    prgProgress->setObjectName(QStringLiteral("prgProgress"));
    labProgress->setObjectName(QStringLiteral("labProgress"));
    chkSplit->setObjectName(QStringLiteral("chkSplit"));
    labCount->setObjectName(QStringLiteral("labCount"));

    // The header panel holds the search button and the two lists.
    panHeader->setAutoFillBackground(true);
    QPalette dark = panHeader->palette();
    dark.setColor(QPalette::Window, QColor(0x1f, 0x3b, 0x63));
    dark.setColor(QPalette::WindowText, Qt::white);
    panHeader->setPalette(dark);
    QFont headerFont = panHeader->font();
    headerFont.setPointSizeF(15);
    headerFont.setBold(true);
    panHeader->setFont(headerFont);
    panHeader->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Command1->setIcon(searchIcon());
    Command1->setIconSize(QSize(32, 32));
    Command1->setAutoRaise(true);
    Command1->setToolTip(QStringLiteral("Search"));
    Command1->setCursor(Qt::PointingHandCursor);
    Combo2->addItems(Transmission::lienCaptions());
    Combo1->addItems(Transmission::typeCaptions());
    // Fonts with every attribute set, so that nothing is taken from the header's.
    QFont plain = QApplication::font();
    plain.setPointSizeF(plain.pointSizeF());
    plain.setBold(false);
    QFont frameFont = plain;
    frameFont.setBold(true);
    for (QGroupBox* f : {fraLien, Frame1}) {
        f->setFont(frameFont);
        f->setPalette(dark);
    }
    for (QComboBox* c : {Combo1, Combo2}) {
        c->setFont(plain);
        // The combos take back the application palette, since they would otherwise inherit the
        // dark header palette through their group boxes.
        c->setPalette(QApplication::palette(c));
        // Wide enough for the caption "Report Cancellations" plus 40 pixels for the arrow and
        // frame.
        c->setMinimumWidth(c->fontMetrics().horizontalAdvance(QStringLiteral("Report Cancellations")) + 40);
    }
    Combo2->installEventFilter(this);
    (new QVBoxLayout(fraLien))->addWidget(Combo2);
    (new QVBoxLayout(Frame1))->addWidget(Combo1);
    auto* headerRow = new QHBoxLayout(panHeader);
    headerRow->setContentsMargins(8, 4, 8, 6);
    // Room for the longest caption before the controls.
    headerRow->addSpacing(QFontMetrics(headerFont).horizontalAdvance(QStringLiteral(" Report Warranty Cancellations To Host")) +
                          16);
    headerRow->addStretch(1);
    headerRow->addWidget(Command1, 0, Qt::AlignBottom);
    headerRow->addWidget(fraLien);
    headerRow->addWidget(Frame1);
    headerRow->setSizeConstraint(QLayout::SetMinimumSize);

    setupGrid(dbgQuotesSplit);
    setupGrid(dbgQuotes);
    // Both sides of the splitter are one grid: one current record, one scroll position.
    QItemSelectionModel* own = dbgQuotesSplit->selectionModel();
    // Sharing the selection model gives both grids one current row; setSelectionModel does not
    // delete the model it replaces, so the left grid's own is deleted here.
    dbgQuotesSplit->setSelectionModel(dbgQuotes->selectionModel());
    delete own;
    // Only the right grid shows a vertical scroll bar; the left one follows it.
    dbgQuotesSplit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The two connections mirror each other; setting a scroll bar to the value it already has
    // emits nothing, so they do not loop.
    connect(dbgQuotes->verticalScrollBar(), &QScrollBar::valueChanged, dbgQuotesSplit->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(dbgQuotesSplit->verticalScrollBar(), &QScrollBar::valueChanged, dbgQuotes->verticalScrollBar(),
            &QScrollBar::setValue);
    // The left side lays out later than the right after a new list.
    connect(dbgQuotesSplit->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { dbgQuotesSplit->verticalScrollBar()->setValue(dbgQuotes->verticalScrollBar()->value()); });
    splitter->addWidget(dbgQuotesSplit);
    splitter->addWidget(dbgQuotes);
    // All extra width goes to the right side; the frozen side keeps the width applySplit gives it.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(5);

    prgProgress->setTextVisible(false);
    // Room for about 24 wide letters of progress text.
    labProgress->setMinimumWidth(labProgress->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 24);
    auto* status = new QHBoxLayout(fraStatus);
    status->addWidget(prgProgress, 1);
    status->addWidget(labProgress, 2);
    labCount->setToolTip(QStringLiteral("Certificate Pool"));
    labCount->setCursor(Qt::PointingHandCursor);
    labCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labCount->installEventFilter(this);
    QFont bold = labCount->font();
    bold.setBold(true);
    labCount->setFont(bold);
    labList->setFont(bold);
    for (QPushButton* b : {cmdSelect0, cmdSelect1, cmdSend, cmdObtain})
        b->setMinimumWidth(std::max(b->sizeHint().width(), b->fontMetrics().horizontalAdvance(QStringLiteral("Select &None")) + 28));
    cmdSend->setFont(bold);

    auto* side = new QVBoxLayout;
    side->addWidget(chkSplit, 0, Qt::AlignRight);
    side->addWidget(labCount, 0, Qt::AlignRight);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdSelect0, 0, Qt::AlignVCenter);
    buttons->addWidget(cmdSelect1, 0, Qt::AlignVCenter);
    buttons->addSpacing(12);
    buttons->addWidget(cmdSend, 0, Qt::AlignVCenter);
    buttons->addWidget(cmdObtain, 0, Qt::AlignVCenter);
    buttons->addSpacing(12);
    buttons->addWidget(fraStatus, 1);
    buttons->addStretch(0);
    buttons->addLayout(side);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(panHeader);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(labList);
    body->addWidget(splitter, 1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);

    // Load and activation.
    m_trans.printInvoice = [&ctx](TransType type, const QString& transId) { print::printInvoice(ctx, type, transId); };
    m_trans.changed = [this] {
        m_model->reload();
        showStatus();
        showCount();
        // The window repaints between records.
        QCoreApplication::processEvents();
    };
    // Loaded before the column widths, captions and grid are set up, since each of them reads from
    // Transmission.
    m_trans.load();
    for (int c = 0; c < TransColumnCount; ++c) {
        // Never narrower than the column's heading.
        const int width = std::max(twipsToPixels(kDesignedTwips[c]), dbgQuotes->horizontalHeader()->sectionSizeHint(c));
        dbgQuotesSplit->setColumnWidth(c, width);
        dbgQuotes->setColumnWidth(c, width);
    }
    // Sets the lists and check box under signal blockers, and comes before the connections below,
    // so none of the handlers run now.
    showCaptions();
    // applySplit first hides and shows the columns; reloadGrid then puts the current row on the
    // first record.
    applySplit();
    reloadGrid();
    showStatus();

    connect(Combo1, &QComboBox::currentIndexChanged, this, &HostCommunicationWindow::chooseType);
    connect(Combo2, &QComboBox::currentIndexChanged, this, &HostCommunicationWindow::chooseLien);
    connect(Command1, &QToolButton::clicked, this, &HostCommunicationWindow::search);
    connect(cmdSelect0, &QPushButton::clicked, this, &HostCommunicationWindow::selectAll);
    connect(cmdSelect1, &QPushButton::clicked, this, &HostCommunicationWindow::selectNone);
    connect(cmdSend, &QPushButton::clicked, this, &HostCommunicationWindow::send);
    connect(cmdObtain, &QPushButton::clicked, this, [this] {
        // With no window host nothing opens, but the count is still reread and shown.
        if (m_ctx.windows)
            m_ctx.windows->showBlockRequest();
        // The block request window can change the pool, so the count is read again.
        m_trans.getCount();
        showCount();
    });
    connect(chkSplit, &QCheckBox::toggled, this, [this](bool hide) {
        m_trans.setHideSplitter(hide);
        applySplit();
    });
    for (QTableView* view : {dbgQuotesSplit, dbgQuotes})
        connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
            // Sorting is ignored while a send runs, since events are processed between records.
            if (m_running)
                return;
            // An open edit is written before the sort moves the rows.
            commitPending();
            m_trans.sortBy(column);
            reloadGrid();
        });
}

void HostCommunicationWindow::setupGrid(QTableView* view)
{
    view->setModel(m_model);
    // The view owns its delegate; each grid has one, both writing into the same Transmission.
    view->setItemDelegate(new TransDelegate(m_trans, m_typing, view));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed starts an edit as soon as the user types in a cell.
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
    view->verticalHeader()->setVisible(false);
    view->setAlternatingRowColors(true);
    view->horizontalHeader()->setSectionsClickable(true);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setMinimumSectionSize(20);
}

int HostCommunicationWindow::twipsToPixels(int twips) const
{
    const QScreen* s = screen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    // A twip is 1/1440 inch; adding 0.5 rounds to the nearest pixel, and without a screen 96 dpi
    // is assumed.
    return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

bool HostCommunicationWindow::columnShown(int column) const
{
    // A column counts as shown when either grid shows it; the left grid counts only while it is
    // visible, since its columns stay unhidden when the splitter is hidden.
    return (dbgQuotesSplit->isVisibleTo(this) && !dbgQuotesSplit->isColumnHidden(column)) ||
           !dbgQuotes->isColumnHidden(column);
}

void HostCommunicationWindow::commitPending()
{
    // Both grids, since the open editor may be in either; the casts hold because both members are
    // made as TransGrid in the constructor.
    static_cast<TransGrid*>(dbgQuotesSplit)->commitPending();
    static_cast<TransGrid*>(dbgQuotes)->commitPending();
}

void HostCommunicationWindow::showCaptions()
{
    panHeader->setText(m_trans.header());
    labList->setText(m_trans.listLabel());
    cmdSend->setText(m_trans.sendCaption());
    Frame1->setVisible(m_trans.typeFrameVisible());
    fraStatus->setVisible(m_trans.statusFrameVisible());
    cmdObtain->setVisible(m_trans.obtainVisible());
    // Blocked so that setting the lists and check box to Transmission's values does not call
    // chooseType, chooseLien or the split handler back.
    const QSignalBlocker b1(Combo1), b2(Combo2), b3(chkSplit);
    // The list index is the enum value, so the captions from typeCaptions and lienCaptions follow
    // enum order.
    Combo1->setCurrentIndex(static_cast<int>(m_trans.type()));
    Combo2->setCurrentIndex(static_cast<int>(m_trans.lienFilter()));
    chkSplit->setChecked(m_trans.hideSplitter());
}

void HostCommunicationWindow::applyColumns()
{
    const bool split = !m_trans.hideSplitter();
    for (int c = 0; c < TransColumnCount; ++c) {
        const bool visible = m_trans.columnVisible(c);
        const bool left = c < kFrozenColumns;
        // The left grid shows the visible frozen columns; the right grid shows every visible
        // column, less the frozen ones while split. With the splitter hidden the whole left grid
        // is hidden by applySplit and the right grid shows all visible columns.
        dbgQuotesSplit->setColumnHidden(c, !(visible && left));
        dbgQuotes->setColumnHidden(c, !visible || (split && left));
    }
}

void HostCommunicationWindow::applySplit()
{
    const bool split = !m_trans.hideSplitter();
    applyColumns();
    dbgQuotesSplit->setVisible(split);
    // Both sides keep a horizontal scroll bar, so their rows stay level at the bottom.
    dbgQuotes->setHorizontalScrollBarPolicy(split ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    dbgQuotesSplit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (split) {
        // The left side gets its frames plus the widths of the frozen columns.
        int left = 2 * dbgQuotesSplit->frameWidth();
        for (int c = 0; c < kFrozenColumns; ++c)
            left += dbgQuotesSplit->columnWidth(c);
        // The total is at least three times the left width, so the right side gets at least twice
        // as much; e.g. left 400 in a 1000-pixel splitter gives sizes 400 and 800, which the
        // splitter then fits into its real width by those weights.
        const int total = std::max(splitter->width(), left * 3);
        splitter->setSizes({left, total - left});
        // The left grid is set level with the right one after the resize.
        dbgQuotesSplit->verticalScrollBar()->setValue(dbgQuotes->verticalScrollBar()->value());
    }
}

void HostCommunicationWindow::showStatus()
{
    fraStatus->setTitle(m_trans.statusCaption());
    // An empty range would show a busy bar instead of an empty one.
    const int max = std::max(1, m_trans.progressMax());
    prgProgress->setRange(0, max);
    // The value is kept inside the range: 7 against a maximum of 5 shows 5.
    prgProgress->setValue(std::clamp(m_trans.progressValue(), 0, max));
    labProgress->setText(m_trans.progressText());
}

void HostCommunicationWindow::showCount()
{
    labCount->setText(m_trans.countText());
}

void HostCommunicationWindow::reloadGrid()
{
    m_model->reload();
    goToRow(0);
    showCount();
}

void HostCommunicationWindow::goToRow(int row)
{
    // An empty list or a row past the end leaves the current row as it is.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The current column is kept so moving between rows does not jump sideways; with no current
    // cell the Id column is used.
    const int column = dbgQuotes->currentIndex().isValid() ? dbgQuotes->currentIndex().column() : transcol::Id;
    const QModelIndex at = m_model->index(row, column);
    // Set through the right grid's selection model, which the left grid shares.
    dbgQuotes->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Scrolled to the reason column so that cell is in view, the one a record without its reason
    // needs.
    dbgQuotes->scrollTo(m_model->index(row, transcol::Reason));
}

void HostCommunicationWindow::chooseType(int index)
{
    // A negative index comes when a list has no current item; changes during a send are ignored.
    if (m_running || index < 0)
        return;
    commitPending();
    // The index becomes the type directly, matching the order showCaptions relies on.
    m_trans.setType(static_cast<TransType>(index));
    showCaptions();
    // The type decides which columns are visible, so they are applied again before the reload.
    applyColumns();
    reloadGrid();
}

void HostCommunicationWindow::chooseLien(int index)
{
    if (m_running || index < 0)
        return;
    commitPending();
    m_trans.setLienFilter(static_cast<LienFilter>(index));
    reloadGrid();
}

void HostCommunicationWindow::search()
{
    commitPending();
    // A negative row means nothing was found, and the current row stays.
    const int row = m_trans.search();
    if (row < 0)
        return;
    goToRow(row);
    dbgQuotes->setFocus();
}

void HostCommunicationWindow::selectAll()
{
    commitPending();
    // False means nothing changed, and the grid is left untouched.
    if (!m_trans.selectAll())
        return;
    // refreshAll redraws the check boxes without resetting the model.
    m_model->refreshAll();
    goToRow(0);
}

void HostCommunicationWindow::selectNone()
{
    commitPending();
    m_trans.selectNone();
    // A full reset here, unlike selectAll.
    reloadGrid();
}

void HostCommunicationWindow::send()
{
    // A second click reaching here through the events processed during a run is ignored.
    if (m_running)
        return;
    commitPending();
    // Locked before the dialog opens, so the model refuses writes while records are sent.
    setRunning(true);
    {
        // Cancel stops between two records: what is confirmed stays confirmed.
        ProgressDialog dialog(this, QStringLiteral("Host Communication"), QStringLiteral("Sending records..."), true);
        // The sink is the local dialog, so it is cleared before the dialog goes out of scope at
        // the closing brace.
        m_trans.setProgressSink(&dialog);
        m_trans.send();
        m_trans.setProgressSink(nullptr);
    }
    // Unlocked only after the dialog is gone.
    setRunning(false);
    // The send may have changed the rows, so the model is reset before status and count are read.
    m_model->reload();
    showStatus();
    showCount();
    // A cancellation without its reason: the grid stands on it.
    const int focus = m_trans.focusRow();
    goToRow(focus >= 0 ? focus : 0);
    // Focus moves to the grid only when Transmission names a row.
    if (focus >= 0)
        dbgQuotes->setFocus();
}

void HostCommunicationWindow::setRunning(bool running)
{
    m_running = running;
    m_model->setLocked(running);
    // labCount is not disabled; its click handler checks m_running instead.
    for (QWidget* w : std::initializer_list<QWidget*>{Command1, Combo1, Combo2, cmdSelect0, cmdSelect1, cmdSend,
                                                      cmdObtain, chkSplit})
        w->setEnabled(!running);
}

bool HostCommunicationWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Typing in the lienholder list changes nothing.
    if (watched == Combo2 && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        // Only printable text is swallowed; arrows and other keys without text still move through
        // the list.
        if (!typed.isEmpty() && typed.at(0).isPrint())
            return true;
    }
    if (watched == labCount && event->type() == QEvent::MouseButtonRelease && !m_running) {
        if (m_ctx.windows)
            m_ctx.windows->showCertificatePool();
        m_trans.getCount();
        showCount();
        // The click is consumed, and the count reread since the pool window may have changed it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void HostCommunicationWindow::closeEvent(QCloseEvent* event)
{
    // A run is finished before the window goes.
    if (m_running) {
        // Ignoring the event keeps the window open until the run has ended.
        event->ignore();
        return;
    }
    commitPending();
    // Open edits are written before Transmission is closed.
    m_trans.close();
    event->accept();
}

} // namespace vk::server
