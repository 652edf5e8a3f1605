/*
 * The State Matrix editor. A search row holds GroupID and PlanType combos and State, FileName and
 * CertCode boxes; its values feed stateCriteria. Depending on the Find/Filter radio, the criteria
 * either restrict the grid or move to the first matching row. The mode is read from the "State
 * Search" setting and saved back on close. The caption shows fixed text on opening, and the record
 * count after each row change or sort.
 */
#include "StatesWindow.h"

#include "common/AppContext.h"
#include "data/ProgramData.h"
#include "common/VbText.h"
#include "gui/TypingFilter.h"
#include "rating/GridEditors.h"
#include "settings/SettingsStore.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vk::rating {

StatesWindow::StatesWindow(AppContext& ctx, QWidget* parent)
    : TableGridWindow(ctx, statesGrid(ctx), QStringLiteral("State Matrix"), parent)
{
    setObjectName(QStringLiteral("frmStates"));
    setWindowTitle(QStringLiteral("State Matrix"));
    optFind = new QRadioButton(QStringLiteral("Find"));
    optFilter = new QRadioButton(QStringLiteral("Filter"));
    cboGroup = new QComboBox;
    txtState = new QLineEdit;
    txtFile = new QLineEdit;
    cboPlan = new QComboBox;
    txtCert = new QLineEdit;
    cmdClear = new QPushButton(QStringLiteral("C"));
    cmdClear->setMaximumWidth(32);

    std::vector<std::pair<QString, QVariant>> groups;
    // The blank first item stands for no group. Each group fills both the search combo and the
    // GroupID delegate, shown as text while the delegate stores the original value.
    cboGroup->addItem(QString());
    for (const QVariant& g : ProgramData(ctx).groups()) {
        cboGroup->addItem(text::str(g));
        groups.emplace_back(text::str(g), g);
    }
    cboPlan->addItems({QString(), QStringLiteral("Factory"), QStringLiteral("Non-Factory")});

    auto* mode = new QGroupBox;
    auto* modeRow = new QVBoxLayout(mode);
    modeRow->setContentsMargins(4, 2, 4, 2);
    modeRow->addWidget(optFind);
    modeRow->addWidget(optFilter);
    auto* row = new QGridLayout;
    // The mode box spans both layout rows in column 0, so every label and input shifts one column
    // right.
    row->addWidget(mode, 0, 0, 2, 1);
    const QStringList labels = {QStringLiteral("GroupID"), QStringLiteral("State"), QStringLiteral("FileName"),
                                QStringLiteral("PlanType"), QStringLiteral("CertCode")};
    const QList<QWidget*> inputs = {cboGroup, txtState, txtFile, cboPlan, txtCert};
    for (int i = 0; i < inputs.size(); ++i) {
        row->addWidget(new QLabel(labels[i]), 0, i + 1);
        row->addWidget(inputs[i], 1, i + 1);
    }
    row->addWidget(cmdClear, 1, static_cast<int>(inputs.size()) + 1);
    topLayout()->addLayout(row);

    const int groupCol = grid().columnOf(QStringLiteral("GroupID"));
    const int planCol = grid().columnOf(QStringLiteral("PlanType"));
    view()->setItemDelegateForColumn(groupCol, new CodeDelegate(groups, this));
    model()->setNames(planCol, planTypeName);
    view()->setItemDelegateForColumn(
        planCol, new CodeDelegate({{QStringLiteral("Non-Factory"), 0}, {QStringLiteral("Factory"), 1}}, this));
    refresh();  // the widths of the named columns
    captionLabel()->setText(QStringLiteral("State Matrix Grid"));

    // The setting is compared as text: only exactly "1" selects Filter, and a missing or other
    // value selects Find.
    const bool filter = ctx.settings().read(QStringLiteral("Settings"), QStringLiteral("State Search"), QStringLiteral("0")) ==
                        QLatin1String("1");
    (filter ? optFilter : optFind)->setChecked(true);

    auto* typing = new TypingFilter(this);
    // Only the text boxes get the TypingFilter; no fallback widget is set here.
    for (QLineEdit* e : {txtState, txtFile, txtCert}) {
        e->installEventFilter(typing);
        connect(e, &QLineEdit::textChanged, this, &StatesWindow::search);
    }
    // Only a choice from the list counts.
    for (QComboBox* c : {cboGroup, cboPlan})
        connect(c, &QComboBox::activated, this, &StatesWindow::search);
    // Only optFilter is connected. It toggles both on and off as the radios switch, so a change in
    // either direction runs one search.
    connect(optFilter, &QRadioButton::toggled, this, &StatesWindow::search);
    connect(cmdClear, &QPushButton::clicked, this, &StatesWindow::clear);
    connect(view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { captionLabel()->setText(gridCaption()); });
    resize(780, 520);
}

void StatesWindow::search()
{
    StateFilter f;
    // The combos give their text, not their index. The blank item gives an empty string, and
    // PlanType passes "Factory" or "Non-Factory", while the column stores 1 or 0.
    f.groupId = cboGroup->currentText();
    f.state = txtState->text();
    f.fileName = txtFile->text();
    f.planType = cboPlan->currentText();
    f.certCode = txtCert->text();
    const std::vector<Criterion> criteria = stateCriteria(f);
    if (optFilter->isChecked()) {
        // Filter mode shows only the matching rows, in table order.
        grid().setFilter(criteria);
        refresh();
        return;
    }
    // Find: back to the whole list when a filter was on, then to the first match.
    if (grid().filtered()) {
        // load drops the filter and restores the saved order, so the row that find returns indexes
        // the full list the view now shows.
        grid().load();
        refresh();
    }
    // The search always starts from row 0. With no match, the current row stays where it was.
    const int row = grid().find(criteria);
    if (row >= 0)
        view()->setCurrentIndex(model()->index(row, 0));
}

void StatesWindow::clear()
{
    for (QLineEdit* e : {txtState, txtFile, txtCert}) {
        const QSignalBlocker b(e);
        e->clear();
    }
    // setCurrentIndex emits no activated signal, so only the final search runs.
    cboGroup->setCurrentIndex(0);
    cboPlan->setCurrentIndex(0);
    search();
}

void StatesWindow::onSorted()
{
    // After a sort, the caption shows the record count even if fixed text was showing.
    captionLabel()->setText(gridCaption());
}

void StatesWindow::closing()
{
    // Saved as 1 or 0 to match the "1" test in the constructor. It runs from done, after the
    // window size is saved.
    m_ctx.settings().save(QStringLiteral("Settings"), QStringLiteral("State Search"), optFilter->isChecked() ? 1 : 0);
}

} // namespace vk::rating
