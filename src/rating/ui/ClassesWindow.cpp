/*
 * Builds the Vehicle Classes editor: five text boxes and four combo boxes sit above the Classes
 * grid. search gathers them into a ClassFilter, and classCriteria turns that into the grid's
 * filter. Typing or picking in any box filters again at once, and Clear empties every box and then
 * filters once. Drive, Car_Trk, Diesel and Turbo show names through the named functions and are
 * edited through combo delegates that store numeric codes. A context menu copies the current row,
 * and the window size is kept in settings in twips.
 */
#include "ClassesWindow.h"

#include "gui/TypingFilter.h"
#include "rating/GridEditors.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vk::rating {

ClassesWindow::ClassesWindow(AppContext& ctx, QWidget* parent)
    : TableGridWindow(ctx, classesGrid(ctx), QStringLiteral("Vehicle Classes"), parent)
{
    setObjectName(QStringLiteral("frmClasses"));
    setWindowTitle(QStringLiteral("Vehicle Classes"));
    // Each text box is capped at 110 px so that all nine inputs and Clear fit on one row.
    auto box = [] { auto* e = new QLineEdit; e->setMaximumWidth(110); return e; };
    txtGroup = box();
    txtMake = box();
    txtModel = box();
    txtUsed = box();
    txtNew = box();
    auto combo = [](const QStringList& items) {
        auto* c = new QComboBox;
        c->addItems(items);
        return c;
    };
    // The blank item at index 0 is what Clear restores. search passes the index, not the text. So
    // the filter's numbers differ from the column codes: 2WD/FWD is index 1 here but code 0 in the
    // Drive delegate.
    cboDrive = combo({QStringLiteral(" "), QStringLiteral("2WD/FWD"), QStringLiteral("4WD/AWD")});
    cboTrk = combo({QStringLiteral(" "), QStringLiteral("CAR"), QStringLiteral("TRUCK"), QStringLiteral("VAN")});
    cboDiesel = combo({QStringLiteral(" "), QStringLiteral("NO"), QStringLiteral("YES")});
    cboTurbo = combo({QStringLiteral(" "), QStringLiteral("NO"), QStringLiteral("YES")});
    cmdClear = new QPushButton(QStringLiteral("Clear"));

    auto* filters = new QGridLayout;
    // Labels and inputs are paired by position. Label i goes on layout row 0 and input i below it
    // on row 1.
    const QStringList labels = {QStringLiteral("GroupID"),    QStringLiteral("Make"),  QStringLiteral("Model"),
                                QStringLiteral("Class Used"), QStringLiteral("Class New"), QStringLiteral("Drive"),
                                QStringLiteral("Car_Trk"),    QStringLiteral("Diesel"), QStringLiteral("Turbo")};
    const QList<QWidget*> inputs = {txtGroup, txtMake, txtModel, txtUsed, txtNew, cboDrive, cboTrk, cboDiesel, cboTurbo};
    for (int i = 0; i < inputs.size(); ++i) {
        filters->addWidget(new QLabel(labels[i]), 0, i);
        filters->addWidget(inputs[i], 1, i);
    }
    // Clear goes in the column after the last input.
    filters->addWidget(cmdClear, 1, static_cast<int>(inputs.size()));
    topLayout()->addLayout(filters);

    model()->setNames(grid().columnOf(QStringLiteral("Drive")), driveName);
    model()->setNames(grid().columnOf(QStringLiteral("Car_Trk")), carTrkName);
    model()->setNames(grid().columnOf(QStringLiteral("Diesel")), yesNoName);
    model()->setNames(grid().columnOf(QStringLiteral("Turbo")), yesNoName);
    view()->setItemDelegateForColumn(grid().columnOf(QStringLiteral("Drive")),
                                     new CodeDelegate({{QStringLiteral("2WD/FWD"), 0}, {QStringLiteral("4WD/AWD"), 1}}, this));
    view()->setItemDelegateForColumn(
        grid().columnOf(QStringLiteral("Car_Trk")),
        new CodeDelegate({{QStringLiteral("CAR"), 0}, {QStringLiteral("TRUCK"), 1}, {QStringLiteral("VAN"), 2}}, this));
    // Diesel and Turbo store 0 for NO and -1 for YES.
    for (const char* f : {"Diesel", "Turbo"})
        view()->setItemDelegateForColumn(grid().columnOf(QLatin1String(f)),
                                         new CodeDelegate({{QStringLiteral("NO"), 0}, {QStringLiteral("YES"), -1}}, this));

    auto* typing = new TypingFilter(this);
    typing->fallback = [this] { return txtGroup; };
    for (QLineEdit* e : {txtGroup, txtMake, txtModel, txtUsed, txtNew}) {
        e->installEventFilter(typing);
        // textChanged fires on every keystroke and also on programmatic changes. That is why clear
        // blocks signals while it empties the boxes.
        connect(e, &QLineEdit::textChanged, this, &ClassesWindow::search);
    }
    for (QComboBox* c : {cboDrive, cboTrk, cboDiesel, cboTurbo})
        connect(c, &QComboBox::activated, this, &ClassesWindow::search);
    connect(cmdClear, &QPushButton::clicked, this, &ClassesWindow::clear);

    view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built on each request and shown at the click point, mapped from viewport to
    // screen coordinates.
    connect(view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("&Copy && Paste"), this, &ClassesWindow::copyPaste);
        menu.exec(view()->viewport()->mapToGlobal(at));
    });
    // Height comes before width. At 96 dpi the defaults give 8340 twips → 556 px wide and 8000 →
    // 533 px high.
    setSizeKeys(QStringLiteral("Class Height"), QStringLiteral("Class Width"), 8000, 8340);
    refresh();  // the widths of the named columns
}

void ClassesWindow::search()
{
    ClassFilter f;
    f.groupId = txtGroup->text();
    f.make = txtMake->text();
    f.model = txtModel->text();
    f.classUsed = txtUsed->text();
    f.classNew = txtNew->text();
    f.drive = cboDrive->currentIndex();
    f.carTrk = cboTrk->currentIndex();
    f.diesel = cboDiesel->currentIndex();
    f.turbo = cboTurbo->currentIndex();
    // refresh resets the model and updates the record count in the caption.
    grid().setFilter(classCriteria(f));
    refresh();
}

void ClassesWindow::clear()
{
    for (QLineEdit* e : {txtGroup, txtMake, txtModel, txtUsed, txtNew}) {
        // With signals blocked, each clear runs no search, and the single search at the end
        // applies the emptied row.
        const QSignalBlocker b(e);
        e->clear();
    }
    for (QComboBox* c : {cboDrive, cboTrk, cboDiesel, cboTurbo})
        c->setCurrentIndex(0);
    txtGroup->setFocus();
    search();
}

void ClassesWindow::copyPaste()
{
    // With no current cell, row() is -1. copyRow returns a negative index when no row was added,
    // and the view is then left untouched.
    const int row = grid().copyRow(view()->currentIndex().row());
    if (row < 0)
        return;
    refresh();
    // The index is taken after refresh, because the model reset drops the current cell.
    view()->setCurrentIndex(model()->index(row, 0));
}

} // namespace vk::rating
