/*
 * Modal dialog that edits the warranty conditions through m_editor, which holds the rows, the
 * current row and the pending edit. The window only mirrors the editor: a user action calls the
 * editor first, then fillGrid redraws the grid and calls showCurrent. showCurrent loads the
 * pending edit into the formula frame and ends with applyLock and showDraft. m_filling is set
 * while controls are filled from code, so handlers that fire on programmatic changes do not write
 * back into the editor. The window size is kept in twips in the settings and saved, together with
 * the pending edit, in done.
 */
#include "ConditionsWindow.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "common/WindowHost.h"
#include "gui/ColumnFit.h"
#include "gui/TypingFilter.h"
#include "rating/ui/AddOnsWindow.h"
#include "rating/ui/ClassesWindow.h"
#include "rating/ui/MarkupWindow.h"
#include "rating/ui/StatesWindow.h"
#include "rating/ui/TableGridWindow.h"
#include "server/SoapClient.h"
#include "settings/SettingsStore.h"
#include "shell/ui/ControlPanelWindow.h"
#include "updates/ui/UpdatesWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vk::rules {

namespace {
// Settings section that holds the saved Cond Height and Cond Width.
const QString kSettings = QStringLiteral("Settings");
}

ConditionsWindow::ConditionsWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx), m_editor(ctx)
{
    setObjectName(QStringLiteral("frmConditions"));
    setWindowTitle(QStringLiteral("Warranty Conditions Editor"));
    setModal(true);

    // The three lists.
    const QStringList listCaptions = {QStringLiteral("Program Fields"), QStringLiteral("Functions"),
                                      QStringLiteral("Operators")};
    auto* lists = new QVBoxLayout;
    // List index 0 holds fields, 1 functions and 2 operators. This index is what remember,
    // insertItem and itemText receive as the list number; the field list gets three times the
    // stretch of the other two.
    for (int i = 0; i < 3; ++i) {
        lstPaster[i] = new QListWidget;
        lstPaster[i]->setObjectName(QStringLiteral("lstPaster%1").arg(i));
        lstPaster[i]->setContextMenuPolicy(Qt::CustomContextMenu);
        lstPaster[i]->setMinimumWidth(170);
        lists->addWidget(new QLabel(listCaptions[i]));
        lists->addWidget(lstPaster[i], i == 0 ? 3 : 1);
    }
    // Fields come from this editor instance, while functions and operators come from static lists.
    lstPaster[0]->addItems(m_editor.fieldList());
    lstPaster[1]->addItems(ConditionsEditor::functionList());
    lstPaster[2]->addItems(ConditionsEditor::operatorList());

    // Priority, group and the two buttons.
    auto* priority = new QGroupBox(QStringLiteral("Priority"));
    cmdUp = new QPushButton(QStringLiteral("Up"));
    cmdUp->setToolTip(QStringLiteral("Move the condition up (a lower priority number)"));
    cmdDown = new QPushButton(QStringLiteral("Down"));
    cmdDown->setToolTip(QStringLiteral("Move the condition down (a higher priority number)"));
    // Renumber is enabled by fillGrid only while a group is being shown.
    Command15 = new QPushButton(QStringLiteral("&Renumber"));
    auto* pRow = new QHBoxLayout(priority);
    pRow->addWidget(cmdUp);
    pRow->addWidget(cmdDown);
    pRow->addWidget(Command15);
    auto* show = new QGroupBox(QStringLiteral("Show Group"));
    cboGF = new QComboBox;
    cboGF->setMinimumWidth(70);
    auto* sRow = new QHBoxLayout(show);
    sRow->addWidget(cboGF);
    sRow->addWidget(new QLabel(QStringLiteral("Leave blank to show all")));
    Command9 = new QPushButton(QStringLiteral("Find..."));
    Command11 = new QPushButton(QStringLiteral("Print"));
    auto* top = new QHBoxLayout;
    top->addWidget(priority);
    top->addWidget(show);
    top->addStretch();
    top->addWidget(Command9);
    top->addWidget(Command11);

    // The grid.
    labGrid = new QLabel;
    labGrid->setStyleSheet(QStringLiteral("font-weight: bold; padding: 2px;"));
    // The six columns match, in order, the cells that fillGrid writes and the column index that
    // sortBy receives.
    dbgConditions = new QTableWidget(0, 6);
    dbgConditions->setObjectName(QStringLiteral("dbgConditions"));
    dbgConditions->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("GroupID"), QStringLiteral("Priority"),
                                              QStringLiteral("Locked"), QStringLiteral("Condition"), QStringLiteral("Draft")});
    dbgConditions->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgConditions->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid is display only; a condition is changed through the formula frame below it.
    dbgConditions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgConditions->verticalHeader()->setVisible(false);
    dbgConditions->verticalHeader()->setDefaultSectionSize(22);
    // The formula column is as wide as the longest formula and gets the room left over.
    fitColumnsToContents(dbgConditions, 4);

    // The formula frame.
    fraFormula = new QGroupBox(QStringLiteral("Condition Formula"));
    txtFormula = new QLineEdit;
    txtFormula->setObjectName(QStringLiteral("txtFormula"));
    txtNotes = new QLineEdit;
    txtNotes->setMaxLength(225);
    labID = new QLabel;
    labID->setMinimumWidth(50);
    labID->setFrameShape(QFrame::Panel);
    labID->setFrameShadow(QFrame::Sunken);
    cboGroups = new QComboBox;
    SSCheck1 = new QCheckBox(QStringLiteral("Locked"));
    labDraft = new QLabel;
    labDraft->setObjectName(QStringLiteral("labDraft"));
    labDraft->setWordWrap(true);
    // Known groups only; showCurrent adds any group id of a row that is missing from this list.
    for (const QString& g : m_editor.groups()) {
        cboGroups->addItem(g);
    }
    auto* f = new QGridLayout(fraFormula);
    f->addWidget(txtFormula, 0, 0, 1, 6);
    f->addWidget(new QLabel(QStringLiteral("Notes")), 1, 0);
    f->addWidget(txtNotes, 1, 1, 1, 5);
    f->addWidget(new QLabel(QStringLiteral("ID#")), 2, 0);
    f->addWidget(labID, 2, 1);
    f->addWidget(new QLabel(QStringLiteral("Group Effected")), 2, 2);
    f->addWidget(cboGroups, 2, 3);
    f->addWidget(SSCheck1, 2, 4);
    f->addWidget(labDraft, 3, 0, 1, 6);
    f->setColumnStretch(5, 1);

    // Menus.
    auto* bar = new QMenuBar(this);
    // Each action passes its caption to openUtility, which picks the window by exact text, so a
    // caption changed here must also change there.
    mnuUtilities = bar->addMenu(QStringLiteral("&Utilites"));
    for (const QString& name : {QStringLiteral("Master Add On List"), QStringLiteral("State Matrix"),
                                QStringLiteral("Certificates"), QStringLiteral("Classes"), QStringLiteral("Markup")})
        mnuUtilities->addAction(name, this, [this, name] { openUtility(name); });
    mnuConditions = bar->addMenu(QStringLiteral("Conditions"));
    mnuConditions->addAction(QStringLiteral("Add"), this, [this] {
        // A negative result means nothing was added, and the grid stays as it is.
        if (m_editor.add() >= 0) {
            fillGrid();
            txtFormula->setFocus();
        }
    });
    mnuConditions->addAction(QStringLiteral("Delete"), this, [this] {
        if (m_editor.remove())
            fillGrid();
    });
    mnuConditions->addAction(QStringLiteral("Paste"), this, [this] {
        const QClipboard* c = QGuiApplication::clipboard();
        const QString text = c ? c->text() : QString();
        // Pasting needs an editable formula: the frame is disabled with no current row, and the
        // box is disabled when the row is locked. An empty clipboard does nothing.
        if (!fraFormula->isEnabled() || !txtFormula->isEnabled()) {
            m_ctx.prompter().beep();
            return;
        }
        if (text.isEmpty())
            return;
        int caret = 0;
        if (m_editor.paste(text, txtFormula->cursorPosition(), caret)) {
            txtFormula->setText(m_editor.edit().formula);
            txtFormula->setFocus();
            txtFormula->setCursorPosition(caret);
        }
    });
    // Undo only reloads the formula frame; the grid is not refilled.
    mnuConditions->addAction(QStringLiteral("Undo"), this, [this] {
        m_editor.undo();
        showCurrent();
    });
    mnuConditions->addAction(QStringLiteral("Lock All"), this, [this] {
        m_editor.lockUnlock(true);
        fillGrid();
    });
    mnuConditions->addAction(QStringLiteral("Unlock All"), this, [this] {
        m_editor.lockUnlock(false);
        fillGrid();
    });
    mnuConditions->addAction(QStringLiteral("Test"), this, &ConditionsWindow::test);
    // Control and Account are actions on the bar itself, each running a modal dialog that lives on
    // the stack.
    bar->addAction(QStringLiteral("Control"), this, [this] {
        ControlPanelWindow panel(m_ctx, this);
        panel.exec();
    });
    bar->addAction(QStringLiteral("Account"), this, [this] {
        server::SoapClient client(m_ctx);
        updates::AccountSetupWindow account(m_ctx, client, this);
        account.exec();
    });

    auto* right = new QVBoxLayout;
    right->addLayout(top);
    right->addWidget(labGrid);
    right->addWidget(dbgConditions, 1);
    right->addWidget(fraFormula);
    auto* body = new QHBoxLayout;
    body->addLayout(lists, 1);
    body->addLayout(right, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(body);

    // Load.
    const int h = static_cast<int>(text::val(m_ctx.settings().read(kSettings, QStringLiteral("Cond Height"), QStringLiteral("8000"))));
    const int w = static_cast<int>(text::val(m_ctx.settings().read(kSettings, QStringLiteral("Cond Width"), QStringLiteral("8340"))));
    resize(rating::twipsToPixels(w > 0 ? w : 8340), rating::twipsToPixels(h > 0 ? h : 8000));
    // The blank first entry is the "show all" choice named by the label next to the box.
    cboGF->addItem(QString());
    cboGF->addItems(m_editor.groups());
    // The editor's filters are set before the first fill, so the first grid already shows the
    // filtered rows.
    m_editor.setFilters();
    fillGrid();

    // Typed letters of a formula become capitals; Enter stays in the box.
    auto* typing = new TypingFilter(this);
    typing->fallback = [this] { return txtFormula; };
    txtFormula->installEventFilter(typing);

    // textEdited fires only on user typing, not on setText, so the loads in showCurrent and
    // insertItem never reach setFormula.
    connect(txtFormula, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_editor.setFormula(t);
        showDraft();
    });
    connect(txtNotes, &QLineEdit::textEdited, this, [this](const QString& t) { m_editor.setNotes(t); });
    // currentTextChanged also fires on setCurrentText and addItem, so changes made from code are
    // ignored while m_filling is set.
    connect(cboGroups, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (!m_filling)
            m_editor.setGroup(t);
    });
    // toggled also fires on setChecked in showCurrent, hence the guard. A user toggle enables or
    // disables the boxes at once.
    connect(SSCheck1, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling)
            return;
        m_editor.setLocked(on);
        applyLock();
    });
    // setCurrentCell in fillGrid fires this too, so it is ignored while m_filling is set or when
    // the row is already current. Otherwise the grid is refilled to mirror the editor.
    connect(dbgConditions, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (m_filling || row == m_editor.current())
            return;
        m_editor.setCurrent(row);
        fillGrid();
    });
    // The clicked section index is the column number, 0 to 5, in header order.
    connect(dbgConditions->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_editor.sortBy(column);
        fillGrid();
    });
    // activated fires only on a user choice, so filling the box at load does not change the shown
    // group.
    connect(cboGF, &QComboBox::activated, this, [this] {
        m_editor.setShowGroup(cboGF->currentText());
        fillGrid();
    });
    connect(cmdUp, &QPushButton::clicked, this, [this] {
        m_editor.moveUp();
        fillGrid();
    });
    connect(cmdDown, &QPushButton::clicked, this, [this] {
        m_editor.moveDown();
        fillGrid();
    });
    connect(Command15, &QPushButton::clicked, this, [this] {
        m_editor.renumber();
        fillGrid();
    });
    // A negative result means nothing was found, and the grid stays as it is.
    connect(Command9, &QPushButton::clicked, this, [this] {
        if (m_editor.find() >= 0)
            fillGrid();
    });
    connect(Command11, &QPushButton::clicked, this, [this] { print(); });

    for (int i = 0; i < 3; ++i) {
        QListWidget* l = lstPaster[i];
        // A single click records the item and puts the editor's remembered text on the clipboard;
        // a double click inserts the item into the formula.
        connect(l, &QListWidget::itemClicked, this, [this, i](QListWidgetItem* item) {
            m_editor.remember(i, item->text());
            if (QClipboard* c = QGuiApplication::clipboard())
                c->setText(m_editor.remembered());
        });
        connect(l, &QListWidget::itemDoubleClicked, this,
                [this, i](QListWidgetItem* item) { insertItem(i, item->text()); });
        // m_popupList records which list the menu was opened on. The field list offers Browse Data
        // and the other two lists offer Definition; the menu is local because exec blocks until it
        // closes.
        connect(l, &QWidget::customContextMenuRequested, this, [this, i, l](const QPoint& at) {
            m_popupList = i;
            QMenu menu(this);
            if (i == 0)
                menu.addAction(QStringLiteral("&Browse Data"), this, &ConditionsWindow::browseData);
            else
                menu.addAction(QStringLiteral("&Definition"), this, [this, l] {
                    if (l->currentItem())
                        m_ctx.prompter().message(definition(l->currentItem()->text()), QStringLiteral("Definition"),
                                                 MsgIcon::Information);
                });
            menu.addAction(QStringLiteral("&Insert"), this, [this, i, l] {
                if (l->currentItem())
                    insertItem(i, l->currentItem()->text());
                else
                    m_ctx.prompter().beep();
            });
            menu.exec(l->viewport()->mapToGlobal(at));
        });
    }
}

void ConditionsWindow::fillGrid()
{
    // m_filling stays set while rows and the current cell are written, so currentCellChanged does
    // not call setCurrent again. It is cleared before showCurrent, which sets and clears it
    // itself.
    m_filling = true;
    const auto& rows = m_editor.rows();
    dbgConditions->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const ConditionRow& c = rows[static_cast<size_t>(r)];
        // Cells follow the header order; every cell of a draft row is drawn in the draft colour.
        const QStringList cells = {QString::number(c.id), text::number(c.groupId), text::number(c.priority),
                                   c.locked ? QStringLiteral("Yes") : QStringLiteral("No"), c.formula,
                                   c.draft ? QStringLiteral("DRAFT") : QString()};
        for (int col = 0; col < cells.size(); ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            if (c.draft)
                item->setForeground(QColor(0xb4, 0x53, 0x09));
            dbgConditions->setItem(r, col, item);
        }
    }
    fitColumnsToContents(dbgConditions, 4);
    // A negative current means no row is selected, so none is set.
    if (m_editor.current() >= 0)
        dbgConditions->setCurrentCell(m_editor.current(), 0);
    labGrid->setText(m_editor.caption());
    Command15->setEnabled(!m_editor.showGroup().isEmpty());
    m_filling = false;
    showCurrent();
}

// Shows the editor's pending edit rather than the stored row, so unsaved typing survives a refill.
// The frame is disabled when there is no current row, and lock and draft state are applied only
// after m_filling is cleared.
void ConditionsWindow::showCurrent()
{
    m_filling = true;
    const ConditionRow* r = m_editor.currentRow();
    fraFormula->setEnabled(r != nullptr);
    const ConditionsEditor::Edit& e = m_editor.edit();
    txtFormula->setText(e.formula);
    txtNotes->setText(e.notes);
    labID->setText(r ? QString::number(r->id) : QString());
    // A group id missing from the list is added so setCurrentText can show it; an empty id is not
    // added.
    if (cboGroups->findText(e.groupId) < 0 && !e.groupId.isEmpty())
        cboGroups->addItem(e.groupId);
    cboGroups->setCurrentText(e.groupId);
    SSCheck1->setChecked(e.locked);
    m_filling = false;
    applyLock();
    showDraft();
}

// The lock box itself stays enabled, so a locked condition can be unlocked again.
void ConditionsWindow::applyLock()
{
    const bool editable = m_editor.editable();
    txtFormula->setEnabled(editable);
    txtNotes->setEnabled(editable);
    cboGroups->setEnabled(editable);
}

// While the pending formula still equals the stored one, the row's stored draft flag decides. Once
// it differs, editIsDraft judges the pending text, and a clean change is reported as not stored
// yet.
void ConditionsWindow::showDraft()
{
    const ConditionRow* r = m_editor.currentRow();
    if (!r) {
        labDraft->clear();
        return;
    }
    const bool changed = m_editor.edit().formula != r->formula;
    const bool draft = changed ? m_editor.editIsDraft() : r->draft;
    if (draft) {
        labDraft->setText(QStringLiteral("DRAFT: the tester finds an error in this formula. It is kept, but the rating "
                                         "does not run it until a formula that passes \"Test\" is stored."));
        labDraft->setStyleSheet(QStringLiteral("color: #7c2d12; background: #fde68a; padding: 3px;"));
    } else {
        labDraft->setText(changed ? QStringLiteral("Not stored yet: stored when you move to another condition.")
                                  : QString());
        labDraft->setStyleSheet(QStringLiteral("color: #333333; padding: 3px;"));
    }
}

// Uses the same guard as Paste. itemText turns the list entry into formula text, and a false
// result from insert leaves the box untouched.
void ConditionsWindow::insertItem(int list, const QString& item)
{
    if (!fraFormula->isEnabled() || !txtFormula->isEnabled()) {
        m_ctx.prompter().beep();
        return;
    }
    int caret = 0;
    if (!m_editor.insert(ConditionsEditor::itemText(list, item), txtFormula->cursorPosition(), caret))
        return;
    txtFormula->setText(m_editor.edit().formula);
    txtFormula->setFocus();
    txtFormula->setCursorPosition(caret);
    showDraft();
}

// Puts the caret at the position the test reports.
void ConditionsWindow::test()
{
    int caret = 0;
    m_editor.test(caret);
    txtFormula->setFocus();
    txtFormula->setCursorPosition(caret);
}

// The editor does the printing; the window only returns its result.
QString ConditionsWindow::print(const QString& pdfPath)
{
    return m_editor.print(pdfPath);
}

// Needs a selected field. No dialog opens when the field has no values to browse.
void ConditionsWindow::browseData()
{
    QListWidget* l = lstPaster[0];
    if (!l->currentItem()) {
        m_ctx.prompter().beep();
        return;
    }
    const ConditionsEditor::Browse b = m_editor.browse(l->currentItem()->text());
    if (b.values.isEmpty())
        return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Browse Data"));
    auto* label = new QLabel(b.label);
    auto* values = new QListWidget;
    values->addItems(b.values);
    values->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(values);
    // The lambdas capture the local dialog, list and b by reference, which is sound only because
    // dialog.exec blocks until they can no longer run. A double click closes the dialog whether or
    // not the paste succeeded.
    connect(values, &QListWidget::itemDoubleClicked, &dialog, [&](QListWidgetItem* item) {
        int caret = 0;
        if (m_editor.paste(ConditionsEditor::browseInsertText(item->text(), b.text), txtFormula->cursorPosition(), caret)) {
            txtFormula->setText(m_editor.edit().formula);
            txtFormula->setCursorPosition(caret);
            showDraft();
        }
        dialog.accept();
    });
    // A right click shows the full value, which may be wider than the list.
    connect(values, &QWidget::customContextMenuRequested, &dialog, [&](const QPoint& at) {
        if (QListWidgetItem* item = values->itemAt(at))
            m_ctx.prompter().message(item->text(), QStringLiteral("Zoom"), MsgIcon::None);
    });
    dialog.resize(320, 360);
    dialog.exec();
}

// The pending edit is stored first, before another window can open. Certificates opens through the
// window host when there is one, and is not run as a modal dialog here. A name that matches
// nothing opens nothing.
void ConditionsWindow::openUtility(const QString& name)
{
    m_editor.store();
    if (name == QLatin1String("Certificates")) {
        if (m_ctx.windows)
            m_ctx.windows->showCertificatePool();
        return;
    }
    std::unique_ptr<QDialog> w;
    if (name == QLatin1String("Master Add On List"))
        w = std::make_unique<rating::AddOnsWindow>(m_ctx, this);
    else if (name == QLatin1String("State Matrix"))
        w = std::make_unique<rating::StatesWindow>(m_ctx, this);
    else if (name == QLatin1String("Classes"))
        w = std::make_unique<rating::ClassesWindow>(m_ctx, this);
    else if (name == QLatin1String("Markup"))
        w = std::make_unique<rating::MarkupWindow>(m_ctx, this);
    if (w)
        w->exec();
}

// Accept and reject both pass through done, so every close stores the pending edit and saves the
// size in twips before the dialog ends.
void ConditionsWindow::done(int r)
{
    m_editor.store();
    m_ctx.settings().save(kSettings, QStringLiteral("Cond Height"), rating::pixelsToTwips(height()));
    m_ctx.settings().save(kSettings, QStringLiteral("Cond Width"), rating::pixelsToTwips(width()));
    QDialog::done(r);
}

} // namespace vk::rules
