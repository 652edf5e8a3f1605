/*
 * frmForms prints one dealer form of a sale through the FormPrint core. Nothing is shown until
 * setPrintForm loads the deal's form and fills the header and both margins from the core. Each
 * margin box writes to the core when editing ends. Before printing to the screen or the printer, a
 * box is written again only when its text differs from the stored value.
 */
#include "FormsWindow.h"

#include "PrintControls.h"
#include "PrintHooks.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vk::print {

FormsWindow::FormsWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_ctx(ctx), m_form(ctx),
      panPrint(headerPanel("panPrint")), cmdScreen(printButton("cmdPrint0", QStringLiteral("Print To &Screen"))),
      cmdPrinter(printButton("cmdPrint1", QStringLiteral("Print To &Printer"))), txtTop(digitsBox("txtTop", 6)),
      txtLeft(digitsBox("txtLeft", 6)), cmdSetup(printButton("cmdSetup", QStringLiteral("Se&tup"))),
      cmdDone(printButton("cmdDone", QStringLiteral("&Done")))
{
    setObjectName(QStringLiteral("frmForms"));
    setWindowTitle(QStringLiteral("Print Form"));

    auto* margins = new QGridLayout;
    auto* topLabel = new QLabel(QStringLiteral("Top Margin"));
    topLabel->setBuddy(txtTop);
    auto* leftLabel = new QLabel(QStringLiteral("Left Margin"));
    leftLabel->setBuddy(txtLeft);
    margins->addWidget(topLabel, 0, 0);
    margins->addWidget(txtTop, 0, 1);
    margins->addWidget(leftLabel, 1, 0);
    margins->addWidget(txtLeft, 1, 1);

    auto* prints = new QVBoxLayout;
    prints->addWidget(cmdScreen);
    prints->addWidget(cmdPrinter);
    auto* middle = new QHBoxLayout;
    middle->addLayout(prints);
    middle->addSpacing(16);
    middle->addLayout(margins);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdSetup);
    buttons->addStretch(1);
    buttons->addWidget(cmdDone);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panPrint);
    layout->addLayout(middle);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The core's sinks are built for this dialog before any button can print.
    m_form.sinks = windowSinks(ctx, this);
    connect(txtTop, &QLineEdit::editingFinished, this, [this] { m_form.setTopMargin(txtTop->text()); });
    connect(txtLeft, &QLineEdit::editingFinished, this, [this] { m_form.setLeftMargin(txtLeft->text()); });
    connect(cmdScreen, &QPushButton::clicked, this, [this] {
        commitMargins();
        m_form.print(false);
    });
    connect(cmdPrinter, &QPushButton::clicked, this, [this] {
        commitMargins();
        m_form.print(true);
    });
    connect(cmdSetup, &QPushButton::clicked, this, &FormsWindow::printerSetup);
    connect(cmdDone, &QPushButton::clicked, this, &QDialog::accept);
}

// The core is set first so the header and margins read next belong to the new form.
void FormsWindow::setPrintForm(long long dealId, const QString& fileName, const QString& caption)
{
    m_form.setPrintForm(dealId, fileName, caption);
    panPrint->setText(m_form.header());
    txtTop->setText(m_form.topMargin());
    txtLeft->setText(m_form.leftMargin());
}

// Compares each box with the stored value, so a value that editingFinished already stored is not
// set a second time. For example, if "0.5" is already stored, clicking Print makes no setter call.
void FormsWindow::commitMargins()
{
    if (txtTop->text() != m_form.topMargin())
        m_form.setTopMargin(txtTop->text());
    if (txtLeft->text() != m_form.leftMargin())
        m_form.setLeftMargin(txtLeft->text());
}

// The qualified name reaches the free function; without it the call would resolve to this member
// and call itself.
void FormsWindow::printerSetup()
{
    print::printerSetup(m_ctx, this);
}

} // namespace vk::print
