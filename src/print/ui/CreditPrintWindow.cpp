/*
 * Two dialogs that share the print core's settings. CreditPrintWindow prints the credit report to
 * the preview or the printer. It binds four margin boxes to CreditPrint sides, fills each box from
 * the core and writes it back when editing ends. It writes all four boxes again before either
 * print. DealerAgreementWindow shows the agreement text. When the file exists it offers YES, which
 * prints it and asks the core to confirm, and NO, which declines. ensure opens the window only
 * when the dealer has not signed up, and the stored signed-up state decides the result.
 */
#include "CreditPrintWindow.h"

#include "PrintControls.h"
#include "PrintHooks.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "gui/TypingFilter.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vk::print {

// The mem-initializer list follows the header's declaration order, so m_print is built before the
// body reads its header and margins.
CreditPrintWindow::CreditPrintWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_ctx(ctx), m_print(ctx),
      panPrint(headerPanel("panPrint")), txtLeft(digitsBox("txtLeft", 6)), txtRight(digitsBox("txtRight", 6)),
      txtTop(digitsBox("txtTop", 6)), txtBottom(digitsBox("txtBottom", 6)),
      cmdScreen(printButton("cmdPrint0", QStringLiteral("Print to &Screen"))),
      cmdPrinter(printButton("cmdPrint1", QStringLiteral("Print to &Printer"))),
      cmdSetup(printButton("cmdSetup", QStringLiteral("Printer Setup"))),
      cmdDone(printButton("cmdDone", QStringLiteral("&Done")))
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("Print"));
    panPrint->setText(m_print.header());

    // Each box is paired with its label and side, so one loop does the layout, the first value and
    // the write-back. The order of the entries is the row order: Left is row 0 and Bottom is row
    // 3.
    const struct {
        QLineEdit* box;
        const char* label;
        CreditPrint::Side side;
    } boxes[] = {{txtLeft, "Left", CreditPrint::Side::Left},
                 {txtRight, "Right", CreditPrint::Side::Right},
                 {txtTop, "Top", CreditPrint::Side::Top},
                 {txtBottom, "Bottom", CreditPrint::Side::Bottom}};
    auto* margins = new QGridLayout;
    int row = 0;
    for (const auto& b : boxes) {
        auto* label = new QLabel(QLatin1String(b.label));
        label->setBuddy(b.box);
        margins->addWidget(label, row, 0);
        margins->addWidget(b.box, row, 1);
        ++row;
        b.box->setText(m_print.margin(b.side));
        // box and side are captured by value for each pass of the loop. A blank box is set to "0"
        // before setMargin runs, so this path never stores empty text and the box shows the 0.
        connect(b.box, &QLineEdit::editingFinished, this, [this, box = b.box, side = b.side] {
            if (box->text().trimmed().isEmpty())
                box->setText(QStringLiteral("0"));
            m_print.setMargin(side, box->text());
        });
    }

    auto* prints = new QVBoxLayout;
    prints->addWidget(cmdScreen);
    prints->addWidget(cmdPrinter);
    prints->addStretch(1);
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

    // Capitals as typed; Enter to the next margin box, from the last back to the first.
    auto* typing = new TypingFilter(this);
    typing->fallback = [this] { return txtLeft; };
    for (QLineEdit* box : {txtLeft, txtRight, txtTop, txtBottom})
        box->installEventFilter(typing);

    // storeMargins writes all four boxes so the print uses what is shown, even where
    // editingFinished has not run for a box. Unlike the editingFinished handler, it passes a blank
    // box on as blank.
    connect(cmdScreen, &QPushButton::clicked, this, [this] {
        storeMargins();
        m_print.print(false);
    });
    connect(cmdPrinter, &QPushButton::clicked, this, [this] {
        storeMargins();
        m_print.print(true);
    });
    // The unqualified name here resolves to the free function, because this class has no member of
    // that name.
    connect(cmdSetup, &QPushButton::clicked, this, [this] { printerSetup(m_ctx, this); });
    connect(cmdDone, &QPushButton::clicked, this, &QDialog::accept);
}

// Passes each box's text unchanged, in the order Left, Right, Top, Bottom.
void CreditPrintWindow::storeMargins()
{
    m_print.setMargin(CreditPrint::Side::Left, txtLeft->text());
    m_print.setMargin(CreditPrint::Side::Right, txtRight->text());
    m_print.setMargin(CreditPrint::Side::Top, txtTop->text());
    m_print.setMargin(CreditPrint::Side::Bottom, txtBottom->text());
}

// A normal dialog, not a tool window like the print windows. The caption, the text and the buttons
// all come from the DealerAgreement core.
DealerAgreementWindow::DealerAgreementWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_ctx(ctx), m_agreement(ctx)
{
    setObjectName(QStringLiteral("frmPDF1"));
    setWindowTitle(m_agreement.caption());
    auto* text = new QLabel(m_agreement.text());
    text->setObjectName(QStringLiteral("labText"));
    text->setWordWrap(true);
    // The minimum width is 52 average characters, so the wrapped text keeps readable lines instead
    // of a narrow column.
    text->setMinimumWidth(text->fontMetrics().averageCharWidth() * 52);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // YES is the default button, so Enter prints. NO records the decline before rejecting. Without
    // the file, OK only rejects, and ensure then reports the stored state.
    if (m_agreement.fileExists()) {
        auto* yes = printButton("cmdYes", QStringLiteral("&YES"));
        auto* no = printButton("cmdNo", QStringLiteral("&NO"));
        yes->setDefault(true);
        buttons->addWidget(yes);
        buttons->addWidget(no);
        connect(yes, &QPushButton::clicked, this, &DealerAgreementWindow::printAgreement);
        connect(no, &QPushButton::clicked, this, [this] {
            m_agreement.decline();
            reject();
        });
    } else {
        auto* ok = printButton("cmdOK", QStringLiteral("&OK"));
        ok->setDefault(true);
        buttons->addWidget(ok);
        connect(ok, &QPushButton::clicked, this, &QDialog::reject);
    }
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void DealerAgreementWindow::printAgreement()
{
    Prompter& ui = m_ctx.prompter();
    // The same PDF path is passed as both arguments. The result is kept so the warning can follow
    // the wait.
    const bool sent = sendToPrinter(m_ctx, m_agreement.pdfPath(), m_agreement.pdfPath());
    // The printer takes a moment to start; the hourglass says so.
    ui.setBusy(true);
    // A nested loop runs for printWaitMs while user input is excluded, so clicks are not handled
    // but painting goes on. Zero or a negative value skips the wait.
    if (printWaitMs > 0) {
        QEventLoop wait;
        QTimer::singleShot(printWaitMs, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    ui.setBusy(false);
    if (!sent)
        ui.message(QStringLiteral("The agreement could not be sent to the printer."), QStringLiteral("Print"),
                   MsgIcon::Warning, MsgButtons::Ok);
    // confirmPrinted is asked even when sending failed. The window closes as accepted only when it
    // returns true, and otherwise stays open.
    if (m_agreement.confirmPrinted())
        accept();
}

// The return value is read again from DealerAgreement::signedUp after the dialog closes, not taken
// from exec's result. For example, after NO the dialog rejects, signedUp stays false and the
// result is false.
bool DealerAgreementWindow::ensure(AppContext& ctx, QWidget* parent)
{
    if (DealerAgreement::signedUp(ctx))
        return true;
    DealerAgreementWindow window(ctx, parent);
    window.exec();
    return DealerAgreement::signedUp(ctx);
}

} // namespace vk::print
