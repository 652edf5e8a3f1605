/*
 * Shows one sale that m_editor holds and sends every user action to it. build() creates all
 * widgets once. Each action then goes through act(), which commits pending box edits, makes the
 * call on m_editor and runs refresh() to copy the editor's state back into every widget. Three
 * flags control this path. m_loaded says whether a sale was read, and most handlers return at once
 * without one. m_ready is false while the window changes its own widgets, so signal handlers and
 * the event filter ignore those changes. m_closed stops all work once the window has closed. The
 * event filter handles Enter navigation, focus leaving a box or combo, right-clicks on the class
 * label and grid resizes.
 */
#include "SaleEditorWindow.h"

#include "common/AppContext.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "gui/ColumnFit.h"
#include "gui/TypingFilter.h"
#include "print/PrintMenu.h"
#include "print/ui/FormsWindow.h"
#include "print/ui/PrintFormWindow.h"
#include "sales/ProfitModel.h"
#include "sales/ui/BankInfoWindow.h"
#include "sales/ui/ProfitDialog.h"
#include "shell/ui/DisclaimerWindow.h"
#include "sales/ui/OtherDetailsWindow.h"
#include "trace/ErrorTrace.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <initializer_list>

namespace vk::sales {

namespace {

// Used as the window title, as the header caption and as the title of every message box the window
// shows.
const QString kTitle = QStringLiteral("Sales Editor");
// The text of a disabled box or list: a transmitted sale is shown disabled and must
// still be readable. Disabled buttons keep the style's lighter text.
const QColor kDisabledText(0x50, 0x50, 0x50);

// A list's own text colours: a name that is not in the list (a removed link shows
// "NONE") is drawn like a chosen one.
void listColours(QComboBox* c)
{
    // Placeholder text takes the normal button text colour, so a combo at index -1 that shows a
    // placeholder looks the same as one with a chosen row.
    QPalette p = c->palette();
    p.setColor(QPalette::PlaceholderText, p.color(QPalette::ButtonText));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, kDisabledText);
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, kDisabledText);
    c->setPalette(p);
}

// A combo whose drop-down lists every column of its rows; the combo shows one.
class DataCombo : public QComboBox {
public:
    // The popup view is replaced by a headerless table that selects whole single rows and allows
    // no edits. shownColumn picks the model column the closed combo displays: people lists show
    // column 0, and the groups list shows column 1 (its caption).
    DataCombo(const char* name, QStandardItemModel* model, int shownColumn)
    {
        setObjectName(QLatin1String(name));
        auto* table = new QTableView;
        table->horizontalHeader()->hide();
        table->verticalHeader()->hide();
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setShowGrid(false);
        table->setWordWrap(false);
        table->horizontalHeader()->setStretchLastSection(true);
        setModel(model);
        setView(table);
        setModelColumn(shownColumn);
        listColours(this);
    }
    // Read by eventFilter, which lets typed characters reach a people combo only while this is
    // true.
    bool listOpen() const { return m_open; }

    // Columns are sized to their contents before the popup opens. Once it is shown, the popup
    // window is widened to the table's full width, plus both frame edges, a scroll bar and 4
    // pixels of slack.
    void showPopup() override
    {
        m_open = true;
        auto* table = static_cast<QTableView*>(view());
        table->resizeColumnsToContents();
        QComboBox::showPopup();
        QWidget* popup = table->window();
        const int wanted = table->horizontalHeader()->length() + 2 * table->frameWidth() +
                           table->verticalScrollBar()->sizeHint().width() + 4;
        // The popup is only ever widened, never narrowed. The window() test keeps the resize from
        // reaching the editor's own top-level window if the view is not in a separate popup.
        if (popup != window() && popup->width() < wanted)
            popup->resize(wanted, popup->height());
    }
    void hidePopup() override
    {
        // The flag is cleared only after the base class has closed the list.
        QComboBox::hidePopup();
        m_open = false;
    }

private:
    bool m_open = false;
};

// A fixed, non-editable list filled from items, with the same placeholder and disabled colours as
// the data combos.
QComboBox* listCombo(const char* name, const QStringList& items)
{
    auto* c = new QComboBox;
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    listColours(c);
    return c;
}

QLineEdit* textBox(const char* name)
{
    auto* t = new QLineEdit;
    t->setObjectName(QLatin1String(name));
    return t;
}

// A read-only value in a sunken frame, as high as the boxes beside it.
QLabel* valueLabel(const char* name)
{
    auto* l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    // The label paints its own background only with auto-fill on. Window is set to the Base colour
    // so the value looks like an input box.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, p.color(QPalette::Base));
    l->setPalette(p);
    return l;
}

QPushButton* button(const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Takes a QString name rather than a char pointer because callers build numbered names with arg().
QGroupBox* frame(const QString& name, const QString& caption)
{
    auto* f = new QGroupBox(caption);
    f->setObjectName(name);
    return f;
}

// A caption above its box.
QVBoxLayout* captioned(const QString& caption, QWidget* box)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    auto* label = new QLabel(caption);
    // With a buddy, a mnemonic in the caption moves focus to the box.
    label->setBuddy(box);
    column->addWidget(label);
    column->addWidget(box);
    return column;
}

// The caption bar of a grid.
QLabel* gridCaption(const QString& caption)
{
    auto* l = new QLabel(caption);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Raised);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QTableView* grid(const char* name, const QStringList& columns)
{
    auto* g = new QTableView;
    g->setObjectName(QLatin1String(name));
    // The model is parented to the table, so it lives as long as the grid. Its column count comes
    // from the caption list.
    auto* model = new QStandardItemModel(0, static_cast<int>(columns.size()), g);
    model->setHorizontalHeaderLabels(columns);
    g->setModel(model);
    g->verticalHeader()->hide();
    // Rows as high as their text: a plan list shows many plans at once.
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 8);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Header sections do not light up when a row is selected.
    g->horizontalHeader()->setHighlightSections(false);
    return g;
}

// Selects all the text of an editable combo, a line edit or a spin box (a QDateEdit is a spin
// box). A combo without a line edit, or any other widget, is left unchanged.
void selectWhole(QWidget* w)
{
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->lineEdit())
            c->lineEdit()->selectAll();
    } else if (auto* t = qobject_cast<QLineEdit*>(w)) {
        t->selectAll();
    } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
        s->selectAll();
    }
}

// The current row of a combo by the ID kept with its first column; -1 when absent.
int rowOf(const QStandardItemModel* model, long long id)
{
    // A linear scan in which the first matching row wins. Every row needs an item in column 0:
    // loadPeople adds an empty one to a row that has no columns, and loadGroups always adds the ID
    // item.
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->item(r, 0)->data(Qt::UserRole).toLongLong() == id)
            return r;
    return -1;
}

void showRow(QComboBox* combo, int row, const QString& textWhenAbsent)
{
    // A found row is selected only if it is not already current.
    if (row >= 0) {
        if (combo->currentIndex() != row)
            combo->setCurrentIndex(row);
        return;
    }
    // With no row, the selection is cleared and textWhenAbsent appears as the placeholder, so a
    // value missing from the list still shows.
    combo->setPlaceholderText(textWhenAbsent);
    combo->setCurrentIndex(-1);
}

} // namespace

// The steps run in a fixed order. The editor loads, then reads the sale. The widgets are built and
// the four people lists and the groups are filled before any signal is connected, so filling them
// triggers no handler. m_ready becomes true only at the very end, so nothing done during
// construction counts as a user change.
SaleEditorWindow::SaleEditorWindow(AppContext& ctx, long long saleId, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_editor(ctx)
{
    setObjectName(QStringLiteral("frmQuote_Edit1"));
    setWindowTitle(kTitle);
    // A transmitted sale is shown disabled and must still be readable.
    QPalette p = palette();
    // Set on the window so every child inherits the readable disabled text colour.
    p.setColor(QPalette::Disabled, QPalette::Text, kDisabledText);
    setPalette(p);
    m_editor.load();
    // setDBs reports whether the sale was read. The result decides whether every later action
    // runs.
    m_loaded = m_editor.setDBs(saleId);
    build();
    // The four lists in PeopleIndex order: buyer, representative, lienholder and selling dealer.
    for (int i = 0; i < 4; ++i)
        loadPeople(i);
    loadGroups();
    connectSignals();
    // Only a loaded sale is copied into the widgets. Without one, refresh would return at once
    // anyway.
    if (m_loaded) {
        refresh();
        // What could not be read is said at once: the sale shows without it.
        if (!m_editor.loadProblems().isEmpty())
            m_ctx.prompter().message(QStringLiteral("Sale %1 could not be read completely:\r\n\r\n").arg(saleId) +
                                         m_editor.loadProblems().join(QStringLiteral("\r\n")),
                                     kTitle, MsgIcon::Critical, MsgButtons::Ok);
    } else {
        // Nothing of a sale that is not there can be edited.
        m_body->setEnabled(false);
        // The certificate and the status buttons sit in the header outside m_body, so they are
        // disabled on their own. The print button stays enabled, but printClicked returns when no
        // sale is loaded.
        m_certificate->setEnabled(false);
        m_statusSet->setEnabled(false);
        if (!m_editor.loadError().isEmpty())
            m_ctx.prompter().message(QStringLiteral("Sale %1 could not be read:\r\n\r\n").arg(saleId) +
                                         m_editor.loadError(),
                                     kTitle, MsgIcon::Critical, MsgButtons::Ok);
    }
    m_ready = true;
}

void SaleEditorWindow::showProblems()
{
    // takeProblems empties the editor's list of collected problems, so each problem is shown once.
    // An empty list shows nothing.
    const QStringList problems = m_editor.takeProblems();
    if (!problems.isEmpty())
        m_ctx.prompter().message(problems.join(QStringLiteral("\r\n")), kTitle, MsgIcon::Warning, MsgButtons::Ok);
}

SaleEditorWindow::~SaleEditorWindow()
{
    // The children's last focus changes are not the user's.
    m_ready = false;
    // Also stops saveClicked and the notice's closing handler from working on a window that is
    // going away.
    m_closed = true;
}

// Converts twips (1440 per inch) to pixels at the screen's logical DPI, falling back to 96 with no
// screen. At 96 DPI, 600 twips give 600 × 96 / 1440 = 40 pixels. Adding 0.5 rounds positive values
// to the nearest pixel.
int SaleEditorWindow::twipsToPixels(int twips) const
{
    const QScreen* s = screen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

// Building ------------------------------------------------------------------------

void SaleEditorWindow::build()
{
    // The header comes first; the two tabs fill the body below it.
    auto* header = buildHeader();

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("tabSales"));
    // Tab 0 is Sale Info and tab 1 is Warranties. warrantyTabChanged, refresh, printing and
    // lookupDone all depend on these indexes.
    m_tabs->addTab(buildSaleInfo(), QStringLiteral("&Sale Info"));
    m_tabs->addTab(buildWarranties(), QStringLiteral("Warranties"));

    m_description = new QLabel;
    m_description->setObjectName(QStringLiteral("labDesc"));
    m_description->setWordWrap(true);
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont descFont = m_description->font();
    descFont.setPointSize(10);
    descFont.setBold(true);
    m_description->setFont(descFont);

    m_disclaimer = new QLabel;
    m_disclaimer->setObjectName(QStringLiteral("panDisclaimer"));
    m_disclaimer->setFrameShape(QFrame::Panel);
    m_disclaimer->setFrameShadow(QFrame::Sunken);
    m_disclaimer->setWordWrap(true);
    m_disclaimer->setMargin(3);
    QFont disclaimerFont = m_disclaimer->font();
    disclaimerFont.setPointSize(10);
    m_disclaimer->setFont(disclaimerFont);
    m_disclaimer->setMinimumHeight(QFontMetrics(disclaimerFont).height() + 10);

    // What became of the last save when it did not store the sale: the window never
    // lets a discarded or failed save pass for a saved one.
    m_saveStatus = new QLabel;
    m_saveStatus->setObjectName(QStringLiteral("labSaveStatus"));
    m_saveStatus->setWordWrap(true);
    m_saveStatus->setStyleSheet(QStringLiteral("QLabel { color: #a00000; font-weight: bold; }"));
    m_saveStatus->hide();

    // m_body holds only the tabs, the save status and the description. It is the part disabled
    // when no sale was read; the header and the disclaimer stay outside it.
    m_body = new QWidget;
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(6, 6, 6, 4);
    body->setSpacing(4);
    body->addWidget(m_tabs, 1);
    body->addWidget(m_saveStatus);
    body->addWidget(m_description);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_body, 1);
    layout->addWidget(m_disclaimer);

    // Boxes and labels in a row are as high as the combos beside them.
    const int boxHeight = m_drive->sizeHint().height();
    for (QWidget* w : std::initializer_list<QWidget*>{m_vin, m_odometer, m_year, m_make, m_saleDate, m_expiration,
                                                      m_price, m_cost, m_class, m_other, m_clear})
        w->setFixedHeight(boxHeight);

    // One Options menu is shared by the four "..." buttons. optionsMenu sets which of its actions
    // are enabled before each popup.
    m_options = new QMenu(QStringLiteral("Options"), this);
    m_options->setObjectName(QStringLiteral("mnuOptions"));
    m_add = m_options->addAction(QStringLiteral("&Add New Record"));
    m_add->setObjectName(QStringLiteral("mnuAdd"));
    m_edit = m_options->addAction(QStringLiteral("&Edit Record"));
    m_edit->setObjectName(QStringLiteral("mnuEdit"));
    m_remove = m_options->addAction(QStringLiteral("&Remove Record"));
    m_remove->setObjectName(QStringLiteral("mnuRemove"));

    // The Enter order. A widget's index in this list is the position passed to
    // SaleEditor::enterTarget, and inputAt maps the returned position back to a widget. Reordering
    // the list changes what each position means.
    m_positions = {m_people[0], m_people[1], m_people[2], m_people[3], m_vin,      m_odometer, m_year,
                   m_make,      m_drive,     m_model,     m_type,      m_category, m_saleDate, m_price};
    // One TypingFilter serves all the listed inputs. installTyping also puts this window's filter
    // on each one.
    auto* typing = new TypingFilter(this);
    for (QWidget* input : std::initializer_list<QWidget*>{
             m_certificate, m_pending, m_finalized, m_people[0], m_people[1], m_people[2], m_people[3], m_lock, m_vin,
             m_odometer, m_year, m_make, m_drive, m_type, m_model, m_turbo, m_diesel, m_groups, m_category, m_saleDate,
             m_price, m_details})
        installTyping(input, typing);
    setTabOrders();
}

QWidget* SaleEditorWindow::buildHeader()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("panHeader"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setLineWidth(2);
    panel->setAutoFillBackground(true);
    // In developer mode, a mouse press on this panel runs a warranty lookup (eventFilter matches
    // it as the header label's parent).
    panel->installEventFilter(this);

    m_header = new QLabel(QLatin1Char(' ') + kTitle);
    m_header->setObjectName(QStringLiteral("labHeader"));
    QFont headerFont = m_header->font();
    headerFont.setBold(true);
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.3);
    m_header->setFont(headerFont);

    QFont valueFont = font();
    valueFont.setBold(true);

    m_id = valueLabel("labID");
    m_id->setFont(valueFont);
    // Room for seven digits plus 12 pixels for the frame.
    m_id->setMinimumWidth(QFontMetrics(valueFont).horizontalAdvance(QStringLiteral("0000000")) + 12);
    auto* idFrame = frame(QStringLiteral("fraID"), QStringLiteral("Sale ID#"));
    (new QHBoxLayout(idFrame))->addWidget(m_id);

    m_certificate = textBox("txtWCertificate");
    m_certificate->setFont(valueFont);
    m_certificate->setMinimumWidth(QFontMetrics(valueFont).horizontalAdvance(QString(14, QLatin1Char('N'))));
    auto* certFrame = frame(QStringLiteral("fraCertificate"), QStringLiteral("Certificate#"));
    (new QHBoxLayout(certFrame))->addWidget(m_certificate);

    m_statusSet = new QWidget;
    m_statusSet->setObjectName(QStringLiteral("SSDBOptSet1"));
    m_pending = new QRadioButton(QStringLiteral("Pending"));
    m_pending->setObjectName(QStringLiteral("optPending"));
    m_finalized = new QRadioButton(QStringLiteral("Finalized"));
    m_finalized->setObjectName(QStringLiteral("optFinalized"));
    // Button IDs 0 and 1 match the Status values "0" and "1" that the click handlers store. The
    // group is exclusive, which is why refresh has to turn exclusivity off before it can clear
    // both buttons.
    auto* statusGroup = new QButtonGroup(m_statusSet);
    statusGroup->addButton(m_pending, 0);
    statusGroup->addButton(m_finalized, 1);
    auto* statusRow = new QHBoxLayout(m_statusSet);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->addWidget(m_pending);
    statusRow->addWidget(m_finalized);
    auto* statusFrame = frame(QStringLiteral("fraStatus"), QStringLiteral("Sale Status"));
    (new QHBoxLayout(statusFrame))->addWidget(m_statusSet);

    m_print = button("cmdPrint", QStringLiteral("&Print"));
    m_print->setMinimumWidth(90);
    // The print menu is emptied and filled again on each printClicked.
    m_printMenu = new QMenu(this);
    m_printMenu->setObjectName(QStringLiteral("mnuPrint"));

    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 4, 12, 6);
    row->setSpacing(12);
    row->addWidget(m_header);
    row->addStretch(1);
    row->addWidget(idFrame);
    row->addWidget(certFrame);
    row->addWidget(statusFrame);
    row->addSpacing(12);
    row->addWidget(m_print, 0, Qt::AlignBottom);
    return panel;
}

QWidget* SaleEditorWindow::buildSaleInfo()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabSaleInfo"));

    // The captions follow PeopleIndex order. The lists array in loadPeople uses the same order.
    static const char* const captions[] = {"Buyer", "Representative", "Lienholder", "Selling Dealer"};
    for (int i = 0; i < 4; ++i) {
        m_peopleModels[static_cast<size_t>(i)] = new QStandardItemModel(this);
        // Object names run from dbcDealIDs0 to dbcDealIDs3, one per PeopleIndex.
        auto* combo = new DataCombo(QStringLiteral("dbcDealIDs%1").arg(i).toLatin1().constData(),
                                    m_peopleModels[static_cast<size_t>(i)], 0);
        combo->setMinimumWidth(fontMetrics().horizontalAdvance(QString(24, QLatin1Char('N'))));
        m_people[static_cast<size_t>(i)] = combo;
        auto* action = new QToolButton;
        action->setObjectName(QStringLiteral("cmdAction%1").arg(i));
        action->setText(QStringLiteral("..."));
        action->setToolTip(QStringLiteral("Options"));
        // The "..." button is as high as the combo and a little wider than it is high.
        action->setFixedHeight(combo->sizeHint().height());
        action->setMinimumWidth(combo->sizeHint().height() + 6);
        m_actions[static_cast<size_t>(i)] = action;
        auto* f = frame(QStringLiteral("fraIDs%1").arg(i), QLatin1String(captions[i]));
        auto* row = new QHBoxLayout(f);
        row->setSpacing(4);
        row->addWidget(combo, 1);
        row->addWidget(action);
        m_peopleFrames[static_cast<size_t>(i)] = f;
    }
    m_lock = new QCheckBox(QStringLiteral("Lock Rep"));
    m_lock->setObjectName(QStringLiteral("chkLock"));

    // Vehicle.
    m_vin = textBox("txtVin");
    // A V.I.N. holds at most 17 characters.
    m_vin->setMaxLength(17);
    m_vin->setMinimumWidth(fontMetrics().horizontalAdvance(QString(19, QLatin1Char('W'))));
    m_odometer = textBox("txtOdometer");
    m_odometer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_odometer->setMaximumWidth(fontMetrics().horizontalAdvance(QString(12, QLatin1Char('0'))) + 12);
    m_year = textBox("txtYear");
    m_year->setAlignment(Qt::AlignCenter);
    m_year->setMaxLength(4);
    m_year->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    m_make = textBox("txtMake");
    m_drive = listCombo("cboDrive", SaleEditor::driveTypes());
    m_type = listCombo("cboType", SaleEditor::vehicleTypes());
    m_model = new QComboBox;
    m_model->setObjectName(QStringLiteral("cboModel"));
    // The combo is editable, and typed text is never added to the list. modelFocused rebuilds the
    // list each time the combo gains focus.
    m_model->setEditable(true);
    m_model->setInsertPolicy(QComboBox::NoInsert);
    m_model->setMinimumWidth(fontMetrics().horizontalAdvance(QString(22, QLatin1Char('N'))));
    m_turbo = new QCheckBox(QStringLiteral("TURBO CHARGER"));
    m_turbo->setObjectName(QStringLiteral("chkTurbo"));
    m_diesel = new QCheckBox(QStringLiteral("DIESEL ENGINE"));
    m_diesel->setObjectName(QStringLiteral("chkDiesel"));
    m_clear = button("cmdClear", QStringLiteral("&Clear"));
    m_other = button("cmdOther", QStringLiteral("&Other Vehicle Info"));

    m_vehicle = frame(QStringLiteral("fra1"), QStringLiteral("Vehicle"));
    // In developer mode, a mouse press on the vehicle frame shows the class trace.
    m_vehicle->installEventFilter(this);
    auto* vehicle = new QGridLayout(m_vehicle);
    vehicle->setHorizontalSpacing(10);
    vehicle->setVerticalSpacing(8);
    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    first->addLayout(captioned(QStringLiteral("V.I.N. #"), m_vin), 3);
    first->addLayout(captioned(QStringLiteral("Odometer"), m_odometer), 1);
    first->addLayout(captioned(QStringLiteral("Year"), m_year), 0);
    first->addLayout(captioned(QStringLiteral("Make"), m_make), 3);
    auto* second = new QHBoxLayout;
    second->setSpacing(10);
    second->addLayout(captioned(QStringLiteral("Drive Type"), m_drive), 2);
    second->addLayout(captioned(QStringLiteral("Model"), m_model), 4);
    second->addLayout(captioned(QStringLiteral("Vehicle Type"), m_type), 2);
    auto* third = new QHBoxLayout;
    third->setSpacing(16);
    third->addWidget(m_turbo);
    third->addWidget(m_diesel);
    third->addStretch(1);
    third->addWidget(m_clear);
    third->addWidget(m_other);
    vehicle->addLayout(first, 0, 0);
    vehicle->addLayout(second, 1, 0);
    vehicle->addLayout(third, 2, 0);

    m_groupsModel = new QStandardItemModel(this);
    // Shows the group caption from column 1. Column 0 holds the group ID, both as text and as
    // UserRole data.
    m_groups = new DataCombo("dbcGroups", m_groupsModel, 1);
    m_groupsFrame = frame(QStringLiteral("fraGroups"), QStringLiteral("Use This Warranty Group"));
    (new QHBoxLayout(m_groupsFrame))->addWidget(m_groups);
    m_changeDate = button("cmdDate", QStringLiteral("&Change Sale Date"));

    auto* rep = new QHBoxLayout;
    rep->setSpacing(8);
    // The representative frame shares its row with the Lock Rep check box.
    rep->addWidget(m_peopleFrames[1], 1);
    rep->addWidget(m_lock, 0, Qt::AlignBottom);

    auto* people = new QGridLayout;
    people->setHorizontalSpacing(12);
    people->setVerticalSpacing(6);
    people->addWidget(m_peopleFrames[0], 0, 0);
    people->addLayout(rep, 0, 1);
    people->addWidget(m_peopleFrames[2], 1, 0);
    people->addWidget(m_peopleFrames[3], 1, 1);
    people->setColumnStretch(0, 1);
    people->setColumnStretch(1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    bottom->addWidget(m_groupsFrame, 1);
    bottom->addStretch(1);
    bottom->addWidget(m_changeDate, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addLayout(people);
    layout->addWidget(m_vehicle);
    layout->addLayout(bottom);
    layout->addStretch(1);
    return page;
}

QWidget* SaleEditorWindow::buildWarranties()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabWarranties"));

    // The combo starts with the design categories. refresh swaps in the editor's category list
    // only after the Warranties tab has been shown once.
    m_category = listCombo("cboCat", SaleEditor::designCategories());
    m_category->setMinimumWidth(fontMetrics().horizontalAdvance(QString(18, QLatin1Char('N'))));
    m_saleDate = new QDateEdit;
    m_saleDate->setObjectName(QStringLiteral("dteStart"));
    m_saleDate->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    // Room for the longest term before the calendar ends (the core refuses later days).
    m_saleDate->setDateRange(QDate(1800, 1, 1), QDate(9989, 12, 31));
    m_saleDate->setCalendarPopup(true);
    m_expiration = valueLabel("labWExp");
    m_expiration->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 12);
    m_price = textBox("txtWarrPrice");
    m_price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_price->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("$00,000.000")) + 16);
    m_cost = button("cmdCost", QStringLiteral("?"));
    // The "?" button is about as wide as it is high.
    m_cost->setFixedWidth(m_cost->sizeHint().height() + 4);
    m_class = valueLabel("labWClass");
    m_class->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    // Shown by refresh only when the editor reports that the class was entered by hand.
    m_manualClass = new QLabel(QStringLiteral("(M)"));
    m_manualClass->setObjectName(QStringLiteral("labMClass"));
    m_details = new QCheckBox(QStringLiteral("DETAILS"));
    m_details->setObjectName(QStringLiteral("chkDetails"));

    m_plans = grid("dbgPlans", {QStringLiteral("Warranty Category"), QStringLiteral("Deductible"),
                                QStringLiteral("Warranty Plan"), QStringLiteral("Plan Code"), QStringLiteral("Retail"),
                                QStringLiteral("Cost")});
    m_addOns = grid("dbgAddOns", {QStringLiteral("Selected"), QStringLiteral("Description"), QStringLiteral("Retail"),
                                  QStringLiteral("Cost"), QStringLiteral("NC")});
    fitColumnsToContents(m_plans, 2);  // the plan's caption gets the room
    // grid() gave each table a QStandardItemModel, so these casts hold.
    m_planModel = static_cast<QStandardItemModel*>(m_plans->model());
    m_addOnModel = static_cast<QStandardItemModel*>(m_addOns->model());
    // The grids are watched for resizes, and the class label for mouse presses.
    m_plans->installEventFilter(this);
    m_addOns->installEventFilter(this);
    m_class->installEventFilter(this);
    m_class->setToolTip(QStringLiteral("Right mouse button: enter the class by hand"));

    m_bank = button("cmdBank", QStringLiteral("Pmt Info"));
    m_coverage = button("cmdCoverage", QStringLiteral("Orig Factory"));
    m_coverage->setToolTip(QStringLiteral("Print manufactures coverage sheet"));

    auto* price = new QHBoxLayout;
    price->setSpacing(2);
    price->addWidget(m_price);
    price->addWidget(m_cost);
    auto* priceColumn = new QVBoxLayout;
    priceColumn->setSpacing(1);
    auto* priceCaption = new QLabel(QStringLiteral("Price"));
    priceCaption->setBuddy(m_price);
    priceColumn->addWidget(priceCaption);
    priceColumn->addLayout(price);

    auto* classRow = new QHBoxLayout;
    classRow->setSpacing(4);
    classRow->addWidget(m_class);
    classRow->addWidget(m_manualClass);
    auto* classColumn = new QVBoxLayout;
    classColumn->setSpacing(1);
    classColumn->addWidget(new QLabel(QStringLiteral("Class")));
    classColumn->addLayout(classRow);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addLayout(captioned(QStringLiteral("Warranty Categories"), m_category), 3);
    top->addLayout(captioned(QStringLiteral("Sale Date"), m_saleDate), 0);
    top->addLayout(captioned(QStringLiteral("Expiration"), m_expiration), 0);
    top->addLayout(priceColumn, 0);
    top->addLayout(classColumn, 0);
    top->addStretch(1);
    top->addWidget(m_details, 0, Qt::AlignBottom);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_bank);
    buttons->addWidget(m_coverage);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addSpacing(10);
    m_plansCaption = gridCaption(QStringLiteral("Available Programs"));
    m_plansCaption->setObjectName(QStringLiteral("labPlansCaption"));
    m_addOnsCaption = gridCaption(QStringLiteral("Warranty Add-On Items"));
    m_addOnsCaption->setObjectName(QStringLiteral("labAddOnsCaption"));
    layout->addWidget(m_plansCaption);
    // An empty plan list says why in the grid's place.
    m_noPlans = new QLabel;
    m_noPlans->setObjectName(QStringLiteral("labNoPlans"));
    m_noPlans->setWordWrap(true);
    m_noPlans->setAlignment(Qt::AlignCenter);
    m_noPlans->setMargin(12);
    m_noPlans->setFrameShape(QFrame::StyledPanel);
    m_noPlans->setFrameShadow(QFrame::Sunken);
    QFont noPlansFont = m_noPlans->font();
    noPlansFont.setBold(true);
    m_noPlans->setFont(noPlansFont);
    // Page 0 is the plan grid and page 1 is the no-plans message. showRating chooses between them.
    m_plansPlace = new QStackedWidget;
    m_plansPlace->setObjectName(QStringLiteral("plansPlace"));
    m_plansPlace->addWidget(m_plans);
    m_plansPlace->addWidget(m_noPlans);
    // The plans take three parts of the spare height and the add-ons two.
    layout->addWidget(m_plansPlace, 3);
    layout->addSpacing(10);
    layout->addWidget(m_addOnsCaption);
    layout->addWidget(m_addOns, 2);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    return page;
}

void SaleEditorWindow::setTabOrders()
{
    // The Enter order first, then the rest of each tab, then the header.
    const QList<QWidget*> order = {
        m_people[0], m_people[1], m_people[2], m_people[3], m_vin,     m_odometer, m_year,       m_make,
        m_drive,     m_model,     m_type,      m_turbo,     m_diesel,  m_clear,    m_other,      m_groups,
        m_changeDate, m_lock,     m_actions[0], m_actions[1], m_actions[2], m_actions[3], m_category, m_saleDate,
        m_price,     m_cost,      m_details,   m_plans,     m_addOns,  m_bank,     m_coverage,   m_certificate,
        m_pending,   m_finalized, m_print};
    // Chains each widget to the next, so Tab follows the list from start to end.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void SaleEditorWindow::installTyping(QWidget* input, QObject* typing)
{
    input->installEventFilter(typing);
    // Installed last, so this window sees Enter before the shared filter.
    input->installEventFilter(this);
}

// The lambda captures the box's index rather than a reference, because m_boxes may reallocate as
// it grows. textEdited fires only for the user's own edits, so refresh writing text into a box
// never marks it edited.
void SaleEditorWindow::bind(QLineEdit* box, const QString& field)
{
    const size_t i = m_boxes.size();
    m_boxes.push_back({box, field});
    connect(box, &QLineEdit::textEdited, this, [this, i] { m_boxes[i].edited = true; });
}

void SaleEditorWindow::connectSignals()
{
    connect(m_print, &QPushButton::clicked, this, &SaleEditorWindow::printClicked);
    // Boxes are committed in this bind order each time commitAll runs.
    bind(m_certificate, QStringLiteral("Warranty Certificate"));
    bind(m_vin, QStringLiteral("Car_VIN"));
    bind(m_odometer, QStringLiteral("Car_Miles"));
    bind(m_year, QStringLiteral("Car_Year"));
    bind(m_make, QStringLiteral("Car_Make"));
    bind(m_price, QStringLiteral("Warranty Sell"));

    // Each status click goes through act, so other pending edits are committed before Status
    // changes.
    connect(m_pending, &QRadioButton::clicked, this,
            [this] { act([this] { m_editor.setText(QStringLiteral("Status"), QStringLiteral("0")); }); });
    connect(m_finalized, &QRadioButton::clicked, this,
            [this] { act([this] { m_editor.setText(QStringLiteral("Status"), QStringLiteral("1")); }); });

    for (int i = 0; i < 4; ++i) {
        // activated fires only for a user's pick. The row is checked against the model before its
        // column-0 ID is read and given to the editor.
        connect(m_people[static_cast<size_t>(i)], qOverload<int>(&QComboBox::activated), this, [this, i](int row) {
            const QStandardItemModel* model = m_peopleModels[static_cast<size_t>(i)];
            if (row < 0 || row >= model->rowCount())
                return;
            const long long id = model->item(row, 0)->data(Qt::UserRole).toLongLong();
            act([this, i, id] { m_editor.choosePerson(static_cast<PeopleIndex>(i), id); });
        });
        connect(m_actions[static_cast<size_t>(i)], &QToolButton::clicked, this, [this, i] { optionsMenu(i); });
    }
    // The editor is asked which list the Options menu was opened for. After the add, that list is
    // reloaded so a new record is in it, and the sale's person is shown again. act's refresh had
    // run against the old list.
    connect(m_add, &QAction::triggered, this, [this] {
        const int i = static_cast<int>(m_editor.activePeople());
        act([this] { m_editor.addNewRecord(); });
        loadPeople(i);
        showPerson(i);
        m_people[static_cast<size_t>(i)]->setFocus(Qt::OtherFocusReason);
    });
    connect(m_edit, &QAction::triggered, this, [this] {
        const int i = static_cast<int>(m_editor.activePeople());
        act([this] { m_editor.editRecord(); });
        loadPeople(i);
        showPerson(i);
    });
    // Unlike add and edit, a removal does not reload the list.
    connect(m_remove, &QAction::triggered, this, [this] { act([this] { m_editor.removeRecord(); }); });
    connect(m_lock, &QCheckBox::clicked, this, &SaleEditorWindow::lockRepClicked);

    connect(m_drive, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { act([this, i] { m_editor.chooseDrive(i); }); });
    connect(m_type, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        act([this, i] { m_editor.chooseVehicleType(i); });
        // Picking one of the first three vehicle types moves focus to the model combo with its
        // text selected.
        if (i >= 0 && i <= 2) {
            m_model->setFocus(Qt::OtherFocusReason);
            selectWhole(m_model);
        }
    });
    // Typing, inline completion, a pick from the list, the arrow keys or the wheel:
    // every change of the text is the user's choice until it is committed.
    connect(m_model, &QComboBox::editTextChanged, this, [this] {
        // m_ready is false while refresh or modelFocused sets the text, so only user changes mark
        // the model edited.
        if (m_ready)
            m_modelEdited = true;
    });
    connect(m_model, qOverload<int>(&QComboBox::activated), this, [this] {
        // The empty act still commits: commitAll passes the edited model to commitModel and then
        // refreshes. Focus then moves on to the buyer combo.
        m_modelEdited = true;
        act([] {});
        m_people[0]->setFocus(Qt::OtherFocusReason);
        selectWhole(m_people[0]);
    });
    connect(m_turbo, &QCheckBox::clicked, this, [this](bool on) {
        // A ticked box is stored as "-1" and a cleared one as "0".
        act([this, on] { m_editor.setText(QStringLiteral("Car_Turbo"), on ? QStringLiteral("-1") : QStringLiteral("0")); });
    });
    connect(m_diesel, &QCheckBox::clicked, this, [this](bool on) {
        act([this, on] { m_editor.setText(QStringLiteral("Car_Diesel"), on ? QStringLiteral("-1") : QStringLiteral("0")); });
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        act([this] { m_editor.clearVehicle(); });
        m_vin->setFocus(Qt::OtherFocusReason);
    });
    connect(m_other, &QPushButton::clicked, this, [this] {
        // Pending edits are committed so the modal dialog sees them. Everything is redrawn after
        // it closes.
        commitAll();
        OtherDetailsWindow other(m_editor, window());
        other.exec();
        refresh();
    });
    connect(m_groups, qOverload<int>(&QComboBox::activated), this, [this](int row) {
        if (row < 0 || row >= m_groupsModel->rowCount())
            return;
        const long long id = m_groupsModel->item(row, 0)->data(Qt::UserRole).toLongLong();
        act([this, id] { m_editor.groupClicked(id); });
    });
    connect(m_changeDate, &QPushButton::clicked, this, [this] { act([this] { m_editor.changeSaleDate(); }); });

    connect(m_category, qOverload<int>(&QComboBox::activated), this, [this] {
        // The text is read before act, because the refresh inside act may rebuild the category
        // list. lookupDone then moves focus to an input the lookup still needs.
        const QString chosen = m_category->currentText();
        act([this, chosen] { m_editor.categoryClicked(chosen); });
        lookupDone();
    });
    connect(m_plans, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        const int row = index.row();
        act([this, row] { m_editor.planClicked(row); });
    });
    // A plan chosen with the keys is chosen as a click chooses it (a mouse press moves
    // the cursor too, and its click follows).
    connect(m_plans->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& index) {
        // Skipped in three cases: while refresh moves the cursor itself (m_ready false), while a
        // mouse button is down, and when the row is already the editor's cursor.
        if (!m_ready || !index.isValid() || QApplication::mouseButtons() != Qt::NoButton ||
            index.row() == m_editor.planCursor())
            return;
        const int row = index.row();
        act([this, row] { m_editor.planClicked(row); });
    });
    connect(m_addOnModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        // Only the tick box in column 0 counts. showRating's own changes to the items arrive while
        // m_ready is false and are ignored.
        if (!m_ready || !item || item->column() != 0)
            return;
        const int row = item->row();
        const bool ticked = item->checkState() == Qt::Checked;
        act([this, row, ticked] { m_editor.addOnChanged(row, ticked); });
        lookupDone();
    });
    connect(m_cost, &QPushButton::clicked, this, &SaleEditorWindow::costClicked);
    // Goes straight to the editor with no commit and no refresh. The date that refresh sets
    // arrives while m_ready is false and is ignored.
    connect(m_saleDate, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (m_ready && d.isValid())
            m_editor.setSaleDate(d);
    });
    connect(m_details, &QCheckBox::clicked, this, [this](bool on) {
        // The click has already toggled the box, so resizeGrids sees the new state. The
        // description is then rebuilt through act.
        m_editor.setShowCost(on);
        resizeGrids();
        act([this] { m_editor.refreshDescription(); });
    });
    connect(m_bank, &QPushButton::clicked, this, [this] {
        commitAll();
        // The price box text is passed after commitAll, so it matches what the editor holds.
        BankInfoWindow bank(m_ctx, m_editor.id(), m_price->text(), this);
        bank.exec();
        refresh();
    });
    connect(m_coverage, &QPushButton::clicked, this, [this] {
        if (!m_loaded)
            return;
        commitAll();
        // Switches to the first tab before the factory coverage sheet is printed.
        m_tabs->setCurrentIndex(0);
        print::PrintStart::origFactory(m_ctx, m_editor);
        refresh();
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, &SaleEditorWindow::warrantyTabChanged);

    auto* save = new QShortcut(QKeySequence::Save, this);
    save->setObjectName(QStringLiteral("keySave"));
    // Ctrl+S (or the platform's Save key) works anywhere inside this window.
    save->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save, &QShortcut::activated, this, &SaleEditorWindow::saveClicked);
}

// People combos ---------------------------------------------------------------------

void SaleEditorWindow::loadPeople(int index)
{
    QStandardItemModel* model = m_peopleModels[static_cast<size_t>(index)];
    QComboBox* combo = m_people[static_cast<size_t>(index)];
    // m_ready is cleared so clearing the model and resetting the combo trigger no handler, then
    // restored to its earlier value (still false during construction).
    const bool was = m_ready;
    m_ready = false;
    // clear() removes the columns as well as the rows. Each reload rebuilds both from the editor's
    // rows.
    model->clear();
    if (m_loaded) {
        std::vector<PersonRow> rows;
        try {
            rows = m_editor.peopleRows(static_cast<PeopleIndex>(index));
        } catch (const Error& e) {
            // An empty list is not shown for one that could not be read.
            static const char* const lists[] = {"buyers", "representatives", "lienholders", "selling dealers"};
            // On a read error the problem is traced and reported, and the list stays empty.
            m_ctx.trace().report(QStringLiteral("frmQuote_Edit1"), QStringLiteral("Sub Form_Load"), e);
            m_ctx.prompter().message(QStringLiteral("The list of %1 could not be read.\r\n\r\n").arg(QLatin1String(lists[index])) +
                                         e.description(),
                                     kTitle, MsgIcon::Critical, MsgButtons::Ok);
        }
        // Each PersonRow becomes one model row with one item per column. The row's ID is kept as
        // UserRole data on the first item.
        for (const PersonRow& r : rows) {
            QList<QStandardItem*> items;
            for (const QString& c : r.columns)
                items << new QStandardItem(c);
            if (items.isEmpty())
                items << new QStandardItem;
            items.front()->setData(r.id, Qt::UserRole);
            model->appendRow(items);
        }
    }
    // The combo starts with no row chosen. showPerson, through refresh, picks the sale's row.
    combo->setCurrentIndex(-1);
    m_ready = was;
}

// Called only before signals are connected, so it does not clear m_ready. Column 0 holds the ID as
// text and the caption sits in column 1.
void SaleEditorWindow::loadGroups()
{
    m_groupsModel->clear();
    if (!m_loaded)
        return;
    std::vector<GroupRow> groups;
    try {
        groups = m_editor.groupRows();
    } catch (const Error& e) {
        m_ctx.trace().report(QStringLiteral("frmQuote_Edit1"), QStringLiteral("Sub Form_Load"), e);
        m_ctx.prompter().message(QStringLiteral("The warranty groups could not be read.\r\n\r\n") + e.description(), kTitle,
                                 MsgIcon::Critical, MsgButtons::Ok);
    }
    for (const GroupRow& g : groups) {
        auto* id = new QStandardItem(QString::number(g.id));
        id->setData(g.id, Qt::UserRole);
        m_groupsModel->appendRow({id, new QStandardItem(g.caption)});
    }
}

// An ID of 0 means no person is linked, so the editor's text goes into the placeholder. A non-zero
// ID missing from the list (rowOf returns -1) is shown the same way.
void SaleEditorWindow::showPerson(int index)
{
    const auto i = static_cast<PeopleIndex>(index);
    const QStandardItemModel* model = m_peopleModels[static_cast<size_t>(index)];
    const long long id = m_editor.personId(i);
    showRow(m_people[static_cast<size_t>(index)], id != 0 ? rowOf(model, id) : -1, m_editor.personText(i));
}

// The text on display: the chosen row, or the placeholder when no row is chosen. personLeft
// receives it when focus leaves the combo.
QString SaleEditorWindow::comboText(int index) const
{
    const QComboBox* c = m_people[static_cast<size_t>(index)];
    return c->currentIndex() >= 0 ? c->currentText() : c->placeholderText();
}

void SaleEditorWindow::optionsMenu(int index)
{
    SaleEditor::OptionsMenu menu;
    // Goes through act, so edits are committed and the window refreshed before the editor says
    // which actions apply. Without a loaded sale, act skips the call and menu keeps its default
    // values.
    act([&] { menu = m_editor.cmdAction(static_cast<PeopleIndex>(index)); });
    m_edit->setEnabled(menu.edit);
    m_remove->setEnabled(menu.remove);
    QToolButton* b = m_actions[static_cast<size_t>(index)];
    // The menu opens just below the button and does not block. Its actions later ask the editor
    // which list is active.
    m_options->popup(b->mapToGlobal(QPoint(0, b->height())));
}

void SaleEditorWindow::lockRepClicked(bool checked)
{
    act([this, checked] { m_editor.setLockRep(checked); });
}

// Showing the core ---------------------------------------------------------------------

void SaleEditorWindow::setBoxText(QLineEdit* box, const QString& text)
{
    // A box whose text already matches is left alone.
    if (box->text() != text)
        box->setText(text);
}

// Copies the editor's whole state into the widgets with m_ready false, so none of these changes
// counts as the user's. m_ready is then restored to its earlier value. Without a loaded sale
// nothing is touched.
void SaleEditorWindow::refresh()
{
    if (!m_loaded)
        return;
    const bool was = m_ready;
    m_ready = false;
    const bool enabled = m_editor.controlsEnabled();

    m_id->setText(m_editor.text(QStringLiteral("ID")));
    // Only 0 and 1 select a button. Any other value clears both, which needs exclusivity off for a
    // moment because an exclusive group cannot have both unchecked.
    const int status = static_cast<int>(text::val(m_editor.text(QStringLiteral("Status"))));
    if (status == 0 || status == 1) {
        (status == 0 ? m_pending : m_finalized)->setChecked(true);
    } else {
        auto* group = m_pending->group();
        group->setExclusive(false);
        m_pending->setChecked(false);
        m_finalized->setChecked(false);
        group->setExclusive(true);
    }
    m_statusSet->setEnabled(enabled);
    m_certificate->setReadOnly(m_editor.certificateLocked());
    m_saveStatus->setText(m_editor.saveStatus());
    m_saveStatus->setVisible(!m_editor.saveStatus().isEmpty());

    for (const BoundBox& b : m_boxes) {
        // A box holding an uncommitted edit keeps the user's text. It is still enabled or disabled
        // like the rest.
        if (!b.edited)
            setBoxText(b.box, m_editor.text(b.field));
        b.box->setEnabled(enabled);
    }

    for (int i = 0; i < 4; ++i) {
        const auto index = static_cast<PeopleIndex>(i);
        showPerson(i);
        m_peopleFrames[static_cast<size_t>(i)]->setVisible(m_editor.frameVisible(index));
        m_people[static_cast<size_t>(i)]->setEnabled(enabled);
        m_actions[static_cast<size_t>(i)]->setEnabled(enabled);
    }
    // Set after the loop, so this overrides the per-combo setting: the representative combo and
    // its button sit inside this frame and follow it.
    m_peopleFrames[1]->setEnabled(m_editor.repFrameEnabled());
    m_lock->setChecked(m_editor.lockRep());
    m_lock->setEnabled(enabled);

    // Drive and vehicle type are stored as list indexes and shown by index.
    m_drive->setCurrentIndex(static_cast<int>(text::val(m_editor.text(QStringLiteral("Car_Drive")))));
    m_type->setCurrentIndex(static_cast<int>(text::val(m_editor.text(QStringLiteral("Car_CT")))));
    // A model chosen but not yet committed is not overwritten.
    if (!m_modelEdited && m_model->currentText() != m_editor.modelText())
        m_model->setEditText(m_editor.modelText());
    m_turbo->setChecked(text::toBool(m_editor.text(QStringLiteral("Car_Turbo"))));
    m_diesel->setChecked(text::toBool(m_editor.text(QStringLiteral("Car_Diesel"))));
    m_turbo->setVisible(m_editor.turboVisible());
    m_diesel->setVisible(m_editor.dieselVisible());
    for (QWidget* w : std::initializer_list<QWidget*>{m_drive, m_type, m_model, m_turbo, m_diesel, m_clear, m_groups,
                                                      m_category, m_saleDate, m_cost, m_plans, m_addOns})
        w->setEnabled(enabled);

    m_groupsFrame->setVisible(m_editor.groupsVisible());
    // A GroupID missing from the list shows an empty combo.
    showRow(m_groups, rowOf(m_groupsModel, static_cast<long long>(text::val(m_editor.text(QStringLiteral("GroupID"))))),
            QString());
    m_changeDate->setVisible(m_editor.changeDateVisible());

    // Until the Warranties tab has been shown once, the combo keeps the design categories. After
    // that it is replaced only when the editor's list differs from the one shown.
    if (m_categoriesListed) {
        QStringList shown;
        for (int i = 0; i < m_category->count(); ++i)
            shown << m_category->itemText(i);
        if (shown != m_editor.categoryList()) {
            m_category->clear();
            m_category->addItems(m_editor.categoryList());
        }
    }
    const QString category = m_editor.categoryText();
    // A category missing from the list still shows as the placeholder.
    showRow(m_category, m_category->findText(category), category);
    m_saleDate->setDate(m_editor.saleDate());
    m_expiration->setText(m_editor.text(QStringLiteral("Warranty Expiration")));
    m_class->setText(m_editor.text(QStringLiteral("Car_Class")));
    m_manualClass->setVisible(m_editor.manualClass());
    m_details->setVisible(m_editor.detailsVisible());
    // Grids are resized only when the details box actually changes state.
    if (m_details->isChecked() != m_editor.showCost()) {
        m_details->setChecked(m_editor.showCost());
        resizeGrids();
    }
    m_coverage->setVisible(m_editor.coverageVisible());
    // Hides or shows tab 1, the Warranties page.
    m_tabs->setTabVisible(1, m_editor.warrantiesTabVisible());

    // The editor's text uses CR LF line ends; the label gets plain LF.
    m_description->setText(QString(m_editor.description()).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    showRating();
    m_ready = was;
    // takeNoticeRequest consumes a one-time request. The notice opens only after m_ready has been
    // restored.
    if (m_editor.takeNoticeRequest())
        showNotice();
}

void SaleEditorWindow::showRating()
{
    // Returns the existing item or creates a non-editable one, so cells are reused from one
    // refresh to the next.
    const auto cell = [](QStandardItemModel* model, int row, int column) {
        QStandardItem* item = model->item(row, column);
        if (!item) {
            item = new QStandardItem;
            item->setEditable(false);
            model->setItem(row, column, item);
        }
        return item;
    };
    const auto amount = [&cell](QStandardItemModel* model, int row, int column, Currency value) {
        QStandardItem* item = cell(model, row, column);
        item->setText(value.toFixed(2));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };

    const std::vector<rating::PlanRow>& plans = m_editor.planRows();
    // setRowCount drops rows beyond the editor's count and adds empty ones, which cell() then
    // fills.
    m_planModel->setRowCount(static_cast<int>(plans.size()));
    for (int r = 0; r < static_cast<int>(plans.size()); ++r) {
        const rating::PlanRow& p = plans[static_cast<size_t>(r)];
        cell(m_planModel, r, 0)->setText(text::str(p.cat));
        amount(m_planModel, r, 1, p.deductible);
        cell(m_planModel, r, 2)->setText(text::str(p.menuCaption));
        cell(m_planModel, r, 3)->setText(text::str(p.code));
        amount(m_planModel, r, 4, p.retail);
        amount(m_planModel, r, 5, p.cost);
    }
    // Setting the current row here emits currentRowChanged while m_ready is still false, so it is
    // not taken as a pick. A cursor outside the rows clears the selection.
    const int cursor = m_editor.planCursor();
    if (cursor >= 0 && cursor < m_planModel->rowCount()) {
        const QModelIndex current = m_planModel->index(cursor, 0);
        m_plans->selectionModel()->setCurrentIndex(current,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_plans->scrollTo(current);
    } else {
        m_plans->selectionModel()->clear();
    }
    // Before the first lookup the grid keeps its own caption.
    if (!m_editor.planCaption().isEmpty())
        m_plansCaption->setText(m_editor.planCaption());
    m_noPlans->setText(m_editor.noPlansReason());
    // An empty reason shows the grid; any reason replaces it with the message.
    m_plansPlace->setCurrentWidget(m_editor.noPlansReason().isEmpty() ? static_cast<QWidget*>(m_plans) : m_noPlans);

    const std::vector<SaleEditor::AddOnRow>& addOns = m_editor.addOnRows();
    m_addOnModel->setRowCount(static_cast<int>(addOns.size()));
    for (int r = 0; r < static_cast<int>(addOns.size()); ++r) {
        const SaleEditor::AddOnRow& a = addOns[static_cast<size_t>(r)];
        QStandardItem* selected = cell(m_addOnModel, r, 0);
        selected->setCheckable(true);
        // Any non-zero selected value ticks the box.
        selected->setCheckState(a.selected != 0 ? Qt::Checked : Qt::Unchecked);
        cell(m_addOnModel, r, 1)->setText(a.description);
        amount(m_addOnModel, r, 2, Currency::fromVariant(a.amount));
        // A ticked add-on that the conditions made standard costs nothing.
        if (a.selected != 0 && a.nc != 0)
            cell(m_addOnModel, r, 2)->setText(QStringLiteral("Included"));
        amount(m_addOnModel, r, 3, Currency::fromVariant(a.cost));
        // The NC flag sits in column 4, which resizeGrids always hides.
        cell(m_addOnModel, r, 4)->setText(QString::number(a.nc));
    }
    // With no add-ons, the grid and its caption are both hidden.
    m_addOns->setVisible(!addOns.empty());
    m_addOnsCaption->setVisible(!addOns.empty());

    m_disclaimer->setText(m_editor.disclaimerText());
}

void SaleEditorWindow::showNotice()
{
    // While a notice is held in m_notice, a new request only brings that notice to the front.
    if (m_notice) {
        m_notice->raise();
        return;
    }
    auto* notice = new DisclaimerWindow(m_ctx, this);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    // The editor stays usable while the notice shows.
    notice->setWindowModality(Qt::NonModal);
    // Does nothing after the window has closed or when no sale is loaded. The editor then checks
    // the disclaimer, the request raised meanwhile is dropped, and the window is redrawn.
    connect(notice, &QDialog::finished, this, [this] {
        if (m_closed || !m_loaded)
            return;
        m_editor.chkDisclaimer();
        // The status panel follows the choices just made; the notice itself is not
        // shown again by its own closing.
        m_editor.takeNoticeRequest();
        refresh();
    });
    m_notice = notice;
    notice->show();
}

// Splits each grid's width, minus a margin in twips, among its columns by fixed shares, and hides
// the cost column when details are off. For example, a plan grid 640 pixels wide at 96 DPI loses
// 40 pixels of margin. The shares 0.30/0.15/0.25/0.15/0.15 then give 180, 90, 150, 90 and 90
// pixels, with column 5 hidden.
void SaleEditorWindow::resizeGrids()
{
    const bool details = m_details->isChecked();
    const auto apply = [](QTableView* g, int margin, std::initializer_list<double> shares, int costColumn, bool cost) {
        // A grid narrower than its margin gets zero-width columns instead of negative ones.
        const int width = std::max(0, g->width() - margin);
        int column = 0;
        for (double share : shares)
            g->setColumnWidth(column++, static_cast<int>(width * share));
        g->setColumnHidden(costColumn, !cost);
    };
    if (details)
        apply(m_plans, twipsToPixels(600), {0.30, 0.12, 0.22, 0.12, 0.12, 0.12}, 5, true);
    else
        apply(m_plans, twipsToPixels(600), {0.30, 0.15, 0.25, 0.15, 0.15}, 5, false);
    if (details)
        apply(m_addOns, twipsToPixels(275), {0.12, 0.64, 0.12, 0.12}, 3, true);
    else
        apply(m_addOns, twipsToPixels(275), {0.12, 0.74, 0.14}, 3, false);
    // The add-on NC column is hidden in both layouts.
    m_addOns->setColumnHidden(4, true);
}

// Forwarding -------------------------------------------------------------------------------

bool SaleEditorWindow::commit(BoundBox& b)
{
    // Only edited boxes are sent. The flag is cleared first, so a refused value is not offered
    // again.
    if (!b.edited)
        return true;
    b.edited = false;
    QString why;
    // A changed price also rebuilds the description.
    if (m_editor.setText(b.field, b.box->text(), &why)) {
        if (b.box == m_price)
            m_editor.refreshDescription();
        return true;
    }
    // On refusal the editor's reason is shown and the box goes back to the stored value. The
    // function then returns false.
    m_ctx.prompter().message(why, kTitle, MsgIcon::Warning, MsgButtons::Ok);
    b.box->setText(m_editor.text(b.field));
    return false;
}

void SaleEditorWindow::commitAll(bool closing)
{
    // Each box is committed in bind order. A refusal does not stop the others.
    for (BoundBox& b : m_boxes)
        commit(b);
    // A date typed into the box but not yet taken.
    if (m_saleDate->hasFocus())
        m_saleDate->interpretText();
    if (closing) {
        // The close step compares the model shown with the stored one itself.
        if (m_modelEdited)
            m_editor.setModelText(m_model->currentText());
        m_modelEdited = false;
        return;
    }
    commitModel();
}

void SaleEditorWindow::commitModel()
{
    // Clearing the flag before modelLeft means a second commit does not send the same text again.
    if (!m_modelEdited)
        return;
    m_modelEdited = false;
    m_editor.modelLeft(m_model->currentText());
}

void SaleEditorWindow::saveClicked()
{
    if (!m_loaded || m_closed)
        return;
    // Unsaved box and model edits are committed first, so the save includes them. Problems are
    // shown after the refresh, and the result text goes to the status panel.
    commitAll();
    m_editor.save();
    refresh();
    showProblems();
    showStatus(m_editor.saveResultText());
}

void SaleEditorWindow::showStatus(const QString& text)
{
    // The main window's status panel, where the long jobs and the prints say what
    // happened (a save that did not store the sale also stays above the description
    // until the next save stores it).
    m_ctx.prompter().setStatusText(2, text);
}

void SaleEditorWindow::act(const std::function<void()>& call)
{
    // Without a loaded sale, nothing runs, not even the commit. Committing first lets the call see
    // every pending edit. The refresh and the problem report follow every call.
    if (!m_loaded)
        return;
    commitAll();
    call();
    refresh();
    showProblems();
}

void SaleEditorWindow::warrantyTabChanged(int tab)
{
    // Tab changes made while m_ready is false are ignored, such as those during construction or
    // from refresh hiding the tab. A change made by code while m_ready is true still arrives here.
    if (!m_ready || !m_loaded)
        return;
    commitAll();
    m_editor.setWarrantiesShowing(tab == 1);
    m_editor.tabChanged(tab);
    // Once the Warranties tab has been shown, refresh keeps the category list in step with the
    // editor.
    if (tab == 1)
        m_categoriesListed = true;
    refresh();
    showProblems();
    if (tab == 0) {
        m_people[0]->setFocus(Qt::OtherFocusReason);
        return;
    }
    // On the Warranties tab focus starts at the categories, then lookupDone may send it to a
    // missing input on the first tab.
    m_category->setFocus(Qt::OtherFocusReason);
    lookupDone();
}

void SaleEditorWindow::printClicked()
{
    if (!m_loaded)
        return;
    commitAll();
    print::PrintMenu menu;
    // run fills the menu and decides what happens next: stop, go to the model box, print the
    // warranty directly, or offer the menu.
    const auto next = print::PrintStart::run(m_ctx, m_editor, &menu);
    refresh();
    switch (next) {
    case print::PrintStart::Next::Stop:
        return;
    case print::PrintStart::Next::FocusModel:
        m_tabs->setCurrentIndex(0);
        m_model->setFocus(Qt::OtherFocusReason);
        return;
    case print::PrintStart::Next::Warranty:
        printWarranty();
        return;
    case print::PrintStart::Next::Menu:
        break;
    }
    m_printMenu->clear();
    for (const print::PrintMenuItem& item : menu.items) {
        if (!item.visible)
            continue;
        QAction* a = m_printMenu->addAction(item.caption);
        // An item without a file prints the warranty. Other items are named after their file.
        a->setObjectName(item.file.isEmpty() ? QStringLiteral("mnuPrintWarranty") : QStringLiteral("mnu_") + item.file);
        if (item.file.isEmpty()) {
            connect(a, &QAction::triggered, this, &SaleEditorWindow::printWarranty);
            continue;
        }
        // The file and caption are copied into the lambda because item belongs to the loop.
        connect(a, &QAction::triggered, this, [this, file = item.file, caption = item.formCaption] {
            // The plans print from the first tab.
            if (print::PrintMenu::isPlansFile(file))
                m_tabs->setCurrentIndex(0);
            printForm(file, caption);
        });
    }
    // The menu opens below the Print button and does not block.
    m_printMenu->popup(m_print->mapToGlobal(QPoint(0, m_print->height())));
}

void SaleEditorWindow::printWarranty()
{
    // Nothing happens unless the warranty print step allows it. Once it does, the sale is reloaded
    // even if setDeal refuses and the window never opens.
    if (!m_loaded || !print::PrintStart::printWarranty(m_ctx, m_editor))
        return;
    print::PrintFormWindow window(m_ctx, this);
    // The form window receives the sale ID, the group ID parsed from GroupID and the plan code.
    if (window.setDeal(m_editor.id(), static_cast<long long>(text::val(m_editor.text(QStringLiteral("GroupID")))),
                       m_editor.text(QStringLiteral("Warranty PlanCode"))))
        window.exec();
    reloadAfterPrint();
}

void SaleEditorWindow::printForm(const QString& file, const QString& caption)
{
    if (!m_loaded)
        return;
    // The plan selection is read before the forms window is created. No reload follows this print.
    const QString planSelect = m_editor.planSelect();
    print::FormsWindow window(m_ctx, this);
    window.setPrintForm(m_editor.id(), file, caption);
    window.form().setPlanSelect(planSelect);
    window.exec();
}

void SaleEditorWindow::reloadAfterPrint()
{
    // The print window stored the certificate and the status: load the stored sale,
    // so the next save does not take them for another user's changes.
    if (m_tabs->currentIndex() != 0)
        m_tabs->setCurrentIndex(0);
    // Decoding is turned off only for this reload and turned back on after it. If the reload
    // fails, m_loaded becomes false and refresh returns without touching the widgets.
    m_editor.setDecodeOnLoad(false);
    m_loaded = m_editor.setDBs(m_editor.id());
    m_editor.setDecodeOnLoad(true);
    refresh();
}

void SaleEditorWindow::lookupDone()
{
    // The editor names the input a lookup still needs. Any name not handled here, including an
    // empty one, leaves focus where it is.
    const QString missing = m_editor.missingInput();
    QWidget* input = nullptr;
    if (missing == QLatin1String("drive"))
        input = m_drive;
    else if (missing == QLatin1String("type"))
        input = m_type;
    else if (missing == QLatin1String("model"))
        input = m_model;
    else if (missing == QLatin1String("odometer"))
        input = m_odometer;
    if (!input)
        return;
    // Leaving the Warranties tab runs warrantyTabChanged first, which focuses the buyer. The
    // missing input takes focus after it.
    m_tabs->setCurrentIndex(0);
    input->setFocus(Qt::OtherFocusReason);
}

void SaleEditorWindow::costClicked()
{
    if (!m_loaded)
        return;
    commitAll();
    // When the profit view may not open, only a refresh is done.
    if (!ProfitModel::mayOpen(m_ctx, m_editor)) {
        refresh();
        return;
    }
    // The model and the modal dialog live only for this call. The description is rebuilt after the
    // dialog closes.
    ProfitModel profit(m_ctx, m_editor);
    ProfitDialog dialog(profit, this);
    dialog.exec();
    m_editor.refreshDescription();
    refresh();
}

void SaleEditorWindow::modelFocused()
{
    // The editor is told whether the list is still empty. It may send focus to the type or drive
    // combo instead of keeping it on the model.
    const QString elsewhere = m_editor.modelFocused(m_model->count() == 0);
    if (elsewhere == QLatin1String("type") || elsewhere == QLatin1String("drive")) {
        (elsewhere == QLatin1String("type") ? m_type : m_drive)->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QStringList models = m_editor.modelList();
    const QString shown = m_model->currentText();
    const bool was = m_ready;
    // The list is rebuilt from the editor's models while keeping the text on display. m_ready is
    // false so the rebuild does not mark the model edited.
    m_ready = false;
    m_model->clear();
    m_model->addItems(models);
    m_model->setCurrentIndex(-1);
    m_model->setEditText(shown);
    m_ready = was;
}

void SaleEditorWindow::modelLeft()
{
    // Leaving the combo always takes its text, changed or not.
    m_modelEdited = true;
    // The empty act commits the model through commitAll and then refreshes.
    act([] {});
}

void SaleEditorWindow::activation()
{
    // m_activating blocks a second activation while one is running, since activation is reached
    // both from showEvent and from every aboutToActivate.
    if (!m_loaded || m_activating || m_closed)
        return;
    m_activating = true;
    m_editor.activate();
    refresh();
    resizeGrids();
    // Focus returns to the buyer combo only when the first tab is showing.
    if (m_tabs->currentIndex() == 0)
        m_people[0]->setFocus(Qt::OtherFocusReason);
    m_activating = false;
}

QWidget* SaleEditorWindow::inputAt(int position) const
{
    // An out-of-range position gives null, so enterPressed falls back to the buyer combo.
    if (position < 0 || position >= static_cast<int>(m_positions.size()))
        return nullptr;
    return m_positions[static_cast<size_t>(position)];
}

int SaleEditorWindow::positionOf(const QObject* input) const
{
    // A linear scan. Inputs outside the Enter order, such as the check boxes, give -1.
    for (size_t i = 0; i < m_positions.size(); ++i)
        if (m_positions[i] == input)
            return static_cast<int>(i);
    return -1;
}

void SaleEditorWindow::enterPressed(QWidget* from)
{
    // Commits first, so enterTarget sees the value just typed. The year counts as known only when
    // Car_Year parses above 0.
    commitAll();
    QWidget* target = nullptr;
    const int position = positionOf(from);
    if (position >= 0) {
        const bool yearKnown = text::val(m_editor.text(QStringLiteral("Car_Year"))) > 0;
        target = inputAt(SaleEditor::enterTarget(position, m_tabs->currentIndex(), m_editor.orgType(), yearKnown));
    }
    // A missing, hidden or disabled target sends focus to the buyer combo. So does Enter pressed
    // in an input outside the Enter order.
    if (!target || !target->isVisible() || !target->isEnabled())
        target = m_people[0];
    target->setFocus(Qt::TabFocusReason);
    selectWhole(target);
}

bool SaleEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Nothing is handled before the window is ready or after it has closed.
    if (!m_ready || m_closed)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && widget) {
            enterPressed(widget);
            // Enter is consumed here, so the focused widget never sees it.
            return true;
        }
        // A people combo takes typed characters only while its list is open.
        for (QComboBox* c : m_people)
            if (watched == c && !static_cast<DataCombo*>(c)->listOpen() && !key->text().isEmpty() &&
                key->text().at(0).isPrint())
                return true;
        break;
    }
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus coming from the combo's own drop-down or from the application becoming active does
        // not rebuild the model list.
        if (watched == m_model && m_loaded && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            modelFocused();
        break;
    }
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A drop-down or another window taking the keyboard is not leaving the box.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || !m_loaded)
            break;
        // The model combo is committed through modelLeft, not through the bound boxes.
        if (watched == m_model) {
            modelLeft();
            break;
        }
        for (BoundBox& b : m_boxes) {
            if (b.box != watched)
                continue;
            // After the commit, the odometer and the V.I.N. each give the editor a further step.
            // The refresh runs directly, so problems are not shown until the next action.
            commit(b);
            if (b.box == m_odometer)
                m_editor.odometerLeft();
            if (b.box == m_vin)
                m_editor.vinLeft();
            refresh();
            break;
        }
        for (int i = 0; i < 4; ++i) {
            if (watched != m_people[static_cast<size_t>(i)])
                continue;
            // The text on display, row or placeholder, is read before act, whose refresh may
            // change it.
            const QString shown = comboText(i);
            act([this, i, shown] { m_editor.personLeft(static_cast<PeopleIndex>(i), shown); });
        }
        break;
    }
    case QEvent::MouseButtonPress:
        // Every press on the class label is consumed. Only the right button lets the class be
        // entered by hand.
        if (watched == m_class && m_loaded) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                act([this] { m_editor.manualClassChange(); });
                lookupDone();
            }
            return true;
        }
        if (m_ctx.developerMode() && m_loaded) {
            if (watched == m_header->parent()) {
                act([this] { m_editor.getWarranty(true); });
                lookupDone();
            }
            else if (watched == m_vehicle)
                act([this] { m_editor.showClassTrace(); });
        }
        break;
    case QEvent::Resize:
        // Column shares follow the grid's width each time a grid is resized.
        if (watched == m_plans || watched == m_addOns)
            resizeGrids();
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void SaleEditorWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The main window's child frame activates this window again when the user comes back.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        // UniqueConnection keeps repeated show events from connecting activation more than once.
        connect(sub, &QMdiSubWindow::aboutToActivate, this, &SaleEditorWindow::activation, Qt::UniqueConnection);
    }
    // Each show also activates the window directly.
    activation();
}

void SaleEditorWindow::closeEvent(QCloseEvent* event)
{
    if (m_loaded && !m_closed) {
        // Edits are committed the closing way, then the editor's close decides whether the window
        // may go.
        commitAll(true);
        if (!m_editor.close()) {
            // The sale could not be stored: the window stays with the changes.
            refresh();
            event->ignore();
            return;
        }
    }
    // A window with no loaded sale closes without asking the editor.
    m_closed = true;
    event->accept();
}

} // namespace vk::sales
