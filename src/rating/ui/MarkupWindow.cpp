/*
 * A modal dialog that hands the chosen operation (ADD is index 0, SUBTRACT index 1) and the amount
 * text to Markup::execute. Markup reports progress through a callback that drives the progress
 * bar. The plan count read at construction sizes the bar before the first run.
 */
#include "MarkupWindow.h"

#include "common/AppContext.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vk::rating {

MarkupWindow::MarkupWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx), m_markup(ctx)
{
    setObjectName(QStringLiteral("frmMarkup"));
    setWindowTitle(QStringLiteral("Markup"));
    setModal(true);
    auto* heading = new QLabel(QStringLiteral("Use this utility to adjust the cost in the \"ProgramA\" table"));
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    cboOperation = new QComboBox;
    cboOperation->addItems({QStringLiteral("ADD"), QStringLiteral("SUBTRACT")});
    txtAmount = new QLineEdit(QStringLiteral("0.00"));
    txtAmount->setAlignment(Qt::AlignRight);
    txtAmount->setMaximumWidth(110);
    labCost = new QLabel(QStringLiteral("to the cost..."));
    cmdExecute = new QPushButton(QStringLiteral("E&xecute"));
    pbMarkup = new QProgressBar;
    pbMarkup->setTextVisible(false);

    auto* row = new QHBoxLayout;
    row->addWidget(cboOperation);
    row->addWidget(txtAmount);
    row->addWidget(labCost, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(row);
    layout->addWidget(pbMarkup);
    layout->addWidget(cmdExecute, 0, Qt::AlignRight);

    // Only the label wording changes here; the operation is read from the combo index when Execute
    // is pressed.
    connect(cboOperation, &QComboBox::currentIndexChanged, this, [this](int i) {
        labCost->setText(i == 1 ? QStringLiteral("from the cost...") : QStringLiteral("to the cost..."));
    });
    connect(cmdExecute, &QPushButton::clicked, this, &MarkupWindow::execute);
    m_plans = m_markup.planCount();
    // std::max(1, …) keeps the range from being 0..0, which QProgressBar would draw as a busy
    // indicator, when there are no plans.
    pbMarkup->setRange(0, std::max(1, m_plans));
    resize(460, 150);
}

void MarkupWindow::execute()
{
    // The count is read again at each run rather than taken from m_plans.
    pbMarkup->setRange(0, std::max(1, m_markup.planCount()));
    pbMarkup->setValue(0);
    // The amount goes over as raw text, so Markup does any parsing.
    m_markup.execute(cboOperation->currentIndex() == 1, txtAmount->text(), [this](int done, int total) {
        pbMarkup->setMaximum(std::max(1, total));
        pbMarkup->setValue(done);
        // Excluding user input lets the bar repaint during the run while clicks and keys wait in
        // the queue, so Execute is not handled again mid-run.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    pbMarkup->setValue(0);
}

} // namespace vk::rating
