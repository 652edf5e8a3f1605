/*
 * Shows one kind's people list from PeopleList in a searchable grid. PeopleListModel is a thin
 * adapter that reads each cell's text and column captions from the list. Typing a search, clicking
 * a header or deleting changes the list first; afterRebuild then resets the model, puts the grid
 * back on the list's current row and reports any new list error. Edit and add ask the list for an
 * ID and pass it, with the list's editor caption, to the openEditor callback, and closing the
 * window saves the list's settings.
 */
#include "PeopleListWindow.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "gui/ColumnFit.h"
#include "gui/TypingFilter.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vk::people {

// The caption band at the top of the window.
QLabel* makeHeader(const QString& text)
{
    auto* header = new QLabel(text);
    header->setObjectName(QStringLiteral("panHeader"));
    header->setStyleSheet(QStringLiteral("QLabel { background: #1f3b63; color: white; font-size: 15pt; font-weight: bold; "
                                         "padding: 6px; }"));
    return header;
}

int PeopleListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_list.rowCount();
}

int PeopleListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_list.columns().size());
}

QVariant PeopleListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole) {
        const QString text = m_list.text(index.row(), index.column());
        // Reading a cell may leave a new error in the list. The report is queued rather than shown
        // while the view paints, and m_failureQueued lets only one report wait at a time however
        // many cells are read.
        if (m_list.hasNewError() && onReadFailed && !m_failureQueued) {
            m_failureQueued = true;
            QMetaObject::invokeMethod(
                const_cast<PeopleListModel*>(this),
                [this] {
                    m_failureQueued = false;
                    if (onReadFailed)
                        onReadFailed();
                },
                Qt::QueuedConnection);
        }
        return text;
    }
    // Only the first column is centred.
    if (role == Qt::TextAlignmentRole && index.column() == 0)
        return int(Qt::AlignCenter);
    return {};
}

QVariant PeopleListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(m_list.columns().size()))
        return m_list.columns()[static_cast<size_t>(section)].caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void PeopleListModel::reload()
{
    // A reset with nothing in between makes the view read every row and column from m_list again
    // and drops its selection, which afterRebuild restores.
    beginResetModel();
    endResetModel();
}

void showListError(AppContext& ctx, PeopleList& list)
{
    const QString error = list.takeNewError();
    // Only a non-empty error text opens a critical box, titled with the list's caption.
    if (!error.isEmpty())
        ctx.prompter().message(error, list.caption(), MsgIcon::Critical, MsgButtons::Ok);
}

PeopleListWindow::PeopleListWindow(AppContext& ctx, PersonKind kind, QWidget* parent)
    : QWidget(parent), Text1(new QLineEdit), Command4(new QPushButton(QStringLiteral("&Clear"))),
      SSDBGrid1(new QTableView), Command3(new QPushButton(QStringLiteral("&Edit"))), Command1(new QPushButton),
      Command2(new QPushButton(QStringLiteral("&Delete "))), m_ctx(ctx), m_list(ctx, kind),
      m_model(new PeopleListModel(m_list, this))
{
    setObjectName(m_list.module());
    setWindowTitle(m_list.caption());
    Command1->setText(m_list.addCaption());
    Text1->setObjectName(QStringLiteral("Text1"));
    Command4->setObjectName(QStringLiteral("Command4"));
    SSDBGrid1->setObjectName(QStringLiteral("SSDBGrid1"));
    Command3->setObjectName(QStringLiteral("Command3"));
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2->setObjectName(QStringLiteral("Command2"));

    auto* search = new QHBoxLayout;
    auto* label = new QLabel(m_list.searchLabel());
    label->setBuddy(Text1);
    search->addWidget(label);
    search->addWidget(Text1);
    search->addWidget(Command4);
    search->addStretch();
    Text1->setMaxLength(40);
    Text1->setMinimumWidth(Text1->fontMetrics().averageCharWidth() * 40);
    Text1->installEventFilter(new TypingFilter(this));

    auto* gridFrame = new QGroupBox(m_list.gridCaption());
    gridFrame->setObjectName(QStringLiteral("fraGrid"));
    auto* gridLayout = new QVBoxLayout(gridFrame);
    gridLayout->addWidget(SSDBGrid1);
    SSDBGrid1->setModel(m_model);
    SSDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    SSDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    SSDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SSDBGrid1->verticalHeader()->setVisible(false);
    SSDBGrid1->verticalHeader()->setDefaultSectionSize(SSDBGrid1->fontMetrics().height() + 6);
    SSDBGrid1->setAlternatingRowColors(true);
    SSDBGrid1->horizontalHeader()->setSectionsClickable(true);
    SSDBGrid1->horizontalHeader()->setHighlightSections(false);
    // Columns as wide as their texts; the name (the second column) gets the rest.
    fitColumnsToContents(SSDBGrid1, 1);

    auto* hint = new QLabel(m_list.hint());
    hint->setObjectName(QStringLiteral("labHint"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(hint, 1);
    for (QPushButton* b : {Command3, Command1, Command2}) {
        b->setMinimumWidth(std::max(b->sizeHint().width(), 110));
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(makeHeader(QLatin1Char(' ') + m_list.caption()));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addLayout(search);
    body->addWidget(gridFrame, 1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);

    // Set before the first load, so failures found while the grid reads its cells are reported.
    m_model->onReadFailed = [this] { showListError(m_ctx, m_list); };
    m_list.load();
    afterRebuild();

    // Clear empties Text1, which fires textChanged too, so the list is rebuilt for an empty
    // search.
    connect(Text1, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_list.setSearchText(t);
        afterRebuild();
    });
    connect(Command4, &QPushButton::clicked, this, [this] {
        Text1->clear();
        Text1->setFocus();
    });
    connect(SSDBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_list.headerClick(column);
        afterRebuild();
    });
    // The list follows the grid's current row; -1 when the grid has none.
    connect(SSDBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { m_list.setCurrentRow(current.isValid() ? current.row() : -1); });
    connect(SSDBGrid1, &QTableView::doubleClicked, this, [this] { edit(); });
    connect(Command3, &QPushButton::clicked, this, &PeopleListWindow::edit);
    connect(Command1, &QPushButton::clicked, this, &PeopleListWindow::addNew);
    connect(Command2, &QPushButton::clicked, this, &PeopleListWindow::deleteRecord);
}

void PeopleListWindow::afterRebuild()
{
    m_model->reload();
    const int row = m_list.currentRow();
    if (row >= 0) {
        // Selection signals are blocked so that moving the grid to the list's row does not write
        // the row back into the list.
        const QSignalBlocker quiet(SSDBGrid1->selectionModel());
        SSDBGrid1->selectRow(row);
        SSDBGrid1->setCurrentIndex(m_model->index(row, 0));
        SSDBGrid1->scrollTo(m_model->index(row, 0));
    }
    // Errors left by the rebuild are shown after the grid is updated.
    showListError(m_ctx, m_list);
}

void PeopleListWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Activation runs on the first show only; later shows leave the list as it is.
    if (m_activated)
        return;
    m_activated = true;
    m_list.activate();
    afterRebuild();
    Text1->setFocus();
}

void PeopleListWindow::edit()
{
    // Without an ID, or without an openEditor callback, nothing opens.
    const std::optional<long long> id = m_list.edit();
    if (id && openEditor)
        openEditor(*id, m_list.editorEditCaption());
}

void PeopleListWindow::addNew()
{
    const std::optional<long long> id = m_list.addNew();
    if (id && openEditor)
        openEditor(*id, m_list.editorAddCaption());
}

void PeopleListWindow::deleteRecord()
{
    // The grid is rebuilt only when deleteCurrent returns true.
    if (m_list.deleteCurrent())
        afterRebuild();
}

void PeopleListWindow::closeEvent(QCloseEvent* event)
{
    // The order and the current record are preferences: a store that did not keep
    // them changes nothing else.
    m_list.saveSettings();
    // The close is accepted whatever saveSettings did.
    event->accept();
}

} // namespace vk::people
