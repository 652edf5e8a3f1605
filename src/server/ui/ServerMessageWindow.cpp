/*
 * Builds the fixed-size modal dialog that shows the server message as read-only plain text, with
 * OK to accept and a print button that calls an optional callback. The message is loaded once in
 * the constructor and closed once by finish(), which both done() and the destructor call, with
 * m_closed keeping the second call from closing it again. The print button stays disabled until
 * setPrinter gets a non-empty callback.
 */
#include "ServerMessageWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

namespace vk::server {

namespace {
// The window is laid out in twips, fifteen to a pixel.
constexpr int px(int twips)
{
    // Integer division truncates, so 5910 twips give 394 pixels and 4935 give 329.
    return twips / 15;
}
} // namespace

ServerMessageWindow::ServerMessageWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      SSPanel1(new QLabel(QStringLiteral("Message from Server..."), this)), rtbMessage(new QTextEdit(this)),
      cmdPrint(new QPushButton(QStringLiteral("&Print Message"), this)),
      SSCommand1(new QPushButton(QStringLiteral("&OK"), this)), m_message(ctx)
{
    setObjectName(QStringLiteral("frmSvrMsg"));
    setWindowTitle(QStringLiteral("Message from Server"));
    setModal(true);
    setFixedSize(px(5910), px(4935));

    SSPanel1->setObjectName(QStringLiteral("SSPanel1"));
    // width() already reflects setFixedSize, so the panel spans the full 394 pixels.
    SSPanel1->setGeometry(0, 0, width(), px(480));
    SSPanel1->setAlignment(Qt::AlignCenter);
    SSPanel1->setFrameShape(QFrame::Panel);
    SSPanel1->setFrameShadow(QFrame::Raised);
    SSPanel1->setStyleSheet(QStringLiteral("QLabel { background: #1f3b63; color: white; font-weight: bold; font-size: 11pt; }"));

    rtbMessage->setObjectName(QStringLiteral("rtbMessage"));
    rtbMessage->setGeometry(px(120), px(600), px(5655), px(3615));
    rtbMessage->setReadOnly(true);
    rtbMessage->setAcceptRichText(false);

    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    SSCommand1->setObjectName(QStringLiteral("SSCommand1"));
    SSCommand1->setDefault(true);
    const int buttonTop = px(600 + 3615 + 120);
    const int buttonWidth = px(1800);
    // Clamps the buttons so they end at least 4 pixels above the bottom edge: top is px(4335) =
    // 289 and 329 - 289 - 4 = 36, so px(420) = 28 is used.
    const int buttonHeight = std::min(px(420), height() - buttonTop - 4);
    cmdPrint->setGeometry(px(120), buttonTop, buttonWidth, buttonHeight);
    // Right-aligns OK with the text box's right edge: px(5775) = 385, minus 120 gives a left edge
    // of 265.
    SSCommand1->setGeometry(px(120 + 5655) - buttonWidth, buttonTop, buttonWidth, buttonHeight);
    cmdPrint->setEnabled(false);

    connect(SSCommand1, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        // The callback is checked again on the click itself, so a click with no printer set does
        // nothing.
        if (!m_print)
            return;
        // A selection's paragraph breaks are line breaks on paper.
        QString selected = rtbMessage->textCursor().selectedText();
        // QTextCursor::selectedText marks paragraph breaks with U+2029 rather than a newline.
        selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        m_print(rtbMessage->toPlainText(), selected);
    });

    m_message.load();
    rtbMessage->setPlainText(m_message.text());
}

ServerMessageWindow::~ServerMessageWindow()
{
    // A dialog destroyed without ever reaching done() still closes its message here.
    finish();
}

void ServerMessageWindow::setPrinter(std::function<void(const QString&, const QString&)> print)
{
    m_print = std::move(print);
    cmdPrint->setEnabled(static_cast<bool>(m_print));
}

void ServerMessageWindow::done(int result)
{
    // The message is closed before the base class ends the dialog, so it is already closed when
    // exec() returns or finished is emitted.
    finish();
    QDialog::done(result);
}

void ServerMessageWindow::finish()
{
    if (m_closed)
        return;
    m_closed = true;
    m_message.close();
}

} // namespace vk::server
