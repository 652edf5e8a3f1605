/*
 * Builds a modal dialog that shows a condition's items beside their type numbers, one legend label
 * per type, and the tester's message, all read from the ConditionTester passed in. Row changes in
 * either list go through select. select lets the tester choose the row and the type to highlight,
 * then mirrors that choice into both lists and recolours the legend. The tester is held by
 * reference and must outlive the dialog.
 */
#include "TesterWindow.h"

#include "rules/ConditionTester.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vk::rules {

TesterWindow::TesterWindow(ConditionTester& tester, QWidget* parent)
    : QDialog(parent), m_tester(tester), m_items(new QListWidget), m_types(new QListWidget), m_result(new QLabel)
{
    setObjectName(QStringLiteral("frmTester"));
    setWindowTitle(tester.caption());
    setModal(true);
    m_items->setObjectName(QStringLiteral("lstItems"));
    m_types->setObjectName(QStringLiteral("lstTypes"));

    // Both lists are filled from the same items in the same order, so a row number means the same
    // item in each.
    for (const ConditionItem& item : tester.result().items) {
        m_items->addItem(item.text);
        m_types->addItem(QString::number(item.type));
    }

    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Condition Items")), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Item Type")), 0, 1);
    lists->addWidget(m_items, 1, 0);
    lists->addWidget(m_types, 1, 1);
    lists->setColumnStretch(0, 4);
    lists->setColumnStretch(1, 1);

    auto* legendBox = new QGroupBox(QStringLiteral("Legend"));
    auto* legend = new QVBoxLayout(legendBox);
    for (int type = Error; type <= Number; ++type) {
        auto* l = new QLabel(QStringLiteral("%1 - %2").arg(type).arg(typeName(type)));
        l->setObjectName(QStringLiteral("labLegend%1").arg(type));
        legend->addWidget(l);
        // m_legend is filled in type order here and is indexed by type in select and legendLabel.
        m_legend.push_back(l);
    }
    lists->addWidget(legendBox, 1, 2);

    m_result->setObjectName(QStringLiteral("labResult"));
    m_result->setWordWrap(true);
    m_result->setFrameShape(QFrame::Panel);
    m_result->setFrameShadow(QFrame::Sunken);
    m_result->setText(tester.result().message);

    auto* close = new QPushButton(QStringLiteral("&Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addWidget(m_result);
    layout->addWidget(close, 0, Qt::AlignRight);

    connect(m_items, &QListWidget::currentRowChanged, this, &TesterWindow::select);
    connect(m_types, &QListWidget::currentRowChanged, this, &TesterWindow::select);
    // Row -1 lets the tester set the starting selection and highlight before the dialog is shown.
    select(-1);
    resize(560, 360);
}

void TesterWindow::select(int row)
{
    m_tester.selectRow(row);
    // Without the blockers, setCurrentRow would emit currentRowChanged and call select again for
    // each list.
    const QSignalBlocker a(m_items), b(m_types);
    m_items->setCurrentRow(m_tester.selectedRow());
    m_types->setCurrentRow(m_tester.selectedRow());
    // Every label that is not the highlighted type is reset to black, so an earlier highlight does
    // not linger.
    for (int type = Error; type <= Number; ++type)
        m_legend[static_cast<size_t>(type)]->setStyleSheet(type == m_tester.highlightedType()
                                                                ? QStringLiteral("color: red;")
                                                                : QStringLiteral("color: black;"));
}

} // namespace vk::rules
