/*
 * Combines an editor for one representative record with a grid of all representatives in a single
 * window. The grid's current row drives the editor: moving to a row first writes the pending edit,
 * then loads that row's record, and a newly stored record makes the list rebuild so the target row
 * is found again by ID. Sorting, adding and deleting keep the list, the grid selection and the
 * form in step through showRow, which reloads the model, selects the row without signals and
 * refreshes the form.
 */
#include "RepresentativesWindow.h"

#include "PeopleListWindow.h"
#include "PersonForm.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "gui/ColumnFit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vk::people {

RepresentativesWindow::RepresentativesWindow(AppContext& ctx, QWidget* parent)
    : QWidget(parent), Command1(new QPushButton(QStringLiteral("&Add New"))),
      Command2(new QPushButton(QStringLiteral("&Delete"))), m_ctx(ctx), m_list(ctx, PersonKind::Representative),
      m_editor(ctx, PersonKind::Representative, QStringLiteral("frmE_Emp")), m_form(nullptr),
      m_model(new PeopleListModel(m_list, this)), m_grid(new QTableView)
{
    setObjectName(QStringLiteral("frmE_Emp"));
    setWindowTitle(QStringLiteral("Representatives"));
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2->setObjectName(QStringLiteral("Command2"));
    m_grid->setObjectName(QStringLiteral("SSDBGrid1"));

    m_model->onReadFailed = [this] { showListError(m_ctx, m_list); };
    m_list.load();
    showListError(m_ctx, m_list);
    // A new record comes first, so an empty list still leaves something to type into; otherwise
    // the first row's record is loaded.
    m_editor.startNew();
    if (m_list.rowCount() > 0)
        m_editor.loadRecord(m_list.idAt(0));
    // The form is built after the editor holds its record, since its constructor shows the
    // editor's values.
    m_form = new PersonForm(m_editor, false);

    auto* editorFrame = new QGroupBox(QStringLiteral("Record Editor"));
    editorFrame->setObjectName(QStringLiteral("fraEditor"));
    auto* editorLayout = new QHBoxLayout(editorFrame);
    editorLayout->addWidget(m_form);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addStretch();
    editorLayout->addLayout(buttons);
    editorLayout->addStretch();

    auto* listFrame = new QGroupBox(QStringLiteral("Representative List"));
    listFrame->setObjectName(QStringLiteral("fraList"));
    auto* listLayout = new QVBoxLayout(listFrame);
    listLayout->addWidget(m_grid);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->setAlternatingRowColors(true);
    // Columns as wide as their texts; the last name gets the rest.
    fitColumnsToContents(m_grid, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(makeHeader(QStringLiteral(" Representatives")));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(editorFrame);
    body->addWidget(listFrame, 1);
    layout->addLayout(body, 1);
    // The first selection is made before the row signal is connected, so it cannot trigger a
    // write.
    showRow(m_list.currentRow());

    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { moveTo(current.isValid() ? current.row() : -1); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Sorting keeps the record being edited selected: its ID is taken before the header click
        // re-sorts the list.
        const long long id = m_editor.id();
        m_list.headerClick(column);
        showListError(m_ctx, m_list);
        m_list.selectId(id);
        showRow(m_list.currentRow());
    });
    connect(Command1, &QPushButton::clicked, this, &RepresentativesWindow::addNew);
    connect(Command2, &QPushButton::clicked, this, &RepresentativesWindow::deleteRecord);
}

void RepresentativesWindow::showRow(int row)
{
    m_model->reload();
    if (row >= 0) {
        // Signals are blocked so selecting the row does not re-enter moveTo and write again.
        const QSignalBlocker quiet(m_grid->selectionModel());
        m_grid->selectRow(row);
        m_grid->setCurrentIndex(m_model->index(row, 0));
    }
    m_form->refresh();
}

void RepresentativesWindow::moveTo(int row)
{
    m_form->leaveFocused();
    const bool wasNew = m_editor.isNew();
    // The pending edit is written before the data moves on. A write that fails says so
    // in its box (Retry, or Cancel to go on without it).
    m_editor.write();
    if (wasNew && !m_editor.isNew()) {
        // The new record joins the list; the row clicked is found again by its ID.
        const long long target = row >= 0 && row < m_list.rowCount() ? m_list.idAt(row) : 0;
        m_list.buildList();
        showListError(m_ctx, m_list);
        row = m_list.rowOf(target);
    }
    m_list.setCurrentRow(row);
    // Row -1 (no current index) leaves the editor on the record it holds.
    if (row >= 0)
        m_editor.loadRecord(m_list.idAt(row));
    showRow(row);
}

void RepresentativesWindow::addNew()
{
    m_form->leaveFocused();
    // A write that fails says so in its box (Retry, or Cancel to go on without it).
    m_editor.write();
    // The just-written record is reselected after the rebuild so the grid shows it, then the
    // editor switches to a blank record.
    const long long id = m_editor.id();
    m_list.buildList();
    showListError(m_ctx, m_list);
    m_list.selectId(id);
    m_editor.startNew();
    showRow(m_list.currentRow());
    {
        // The selection is cleared without signals, so the grid shows no row for the new record
        // and no moveTo runs.
        const QSignalBlocker quiet(m_grid->selectionModel());
        m_grid->clearSelection();
    }
    if (QLineEdit* first = m_form->box(QStringLiteral("First")))
        first->setFocus();
}

void RepresentativesWindow::deleteRecord()
{
    if (m_editor.isNew()) {
        // A record not written yet: nothing stored to delete.
        m_ctx.prompter().beep();
        return;
    }
    // The list's current row is set to the edited record so that deleteCurrent removes that one.
    m_list.selectId(m_editor.id());
    // When nothing is deleted, the editor and grid stay as they are.
    if (!m_list.deleteCurrent())
        return;
    // After a delete the first record is shown, or a new one when the list is empty.
    if (m_list.rowCount() > 0)
        m_editor.loadRecord(m_list.idAt(0));
    else
        m_editor.startNew();
    showRow(m_list.currentRow());
}

} // namespace vk::people
