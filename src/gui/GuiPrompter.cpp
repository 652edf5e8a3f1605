/*
 * Implements Prompter with modal Qt dialogs over m_parent. It translates the enum icons and button
 * sets into QMessageBox terms and the clicked button back into MsgAnswer. The other members map to
 * an input dialog, a file dialog, the system beep, the override cursor, a status callback, the
 * error dialog and stdout.
 */
#include "GuiPrompter.h"

#include "trace/ui/ErrorDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>
#include <QUrl>

namespace vk {

MsgAnswer GuiPrompter::message(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(title);
    QString shown = text;
    // "\r\n" is replaced first, then any lone "\r", so "a\r\nb\rc" shows as three lines with no
    // blank line between them.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(shown);
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    }
    QMessageBox::StandardButtons b;
    switch (buttons) {
    case MsgButtons::Ok: b = QMessageBox::Ok; break;
    case MsgButtons::OkCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::AbortRetryIgnore: b = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    case MsgButtons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::RetryCancel: b = QMessageBox::Retry | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(b);
    // The clicked standard button becomes a MsgAnswer; any other result falls back to Cancel.
    switch (box.exec()) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Abort: return MsgAnswer::Abort;
    case QMessageBox::Retry: return MsgAnswer::Retry;
    case QMessageBox::Ignore: return MsgAnswer::Ignore;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default: return MsgAnswer::Cancel;
    }
}

MsgAnswer GuiPrompter::messageWithFolder(const QString& text, const QString& title, MsgIcon icon,
                                         const QString& folder)
{
    QMessageBox box(m_parent);
    box.setObjectName(QStringLiteral("FolderMessage"));
    box.setWindowTitle(title);
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(shown);
    // Room for a path on one line, and the paths can be copied.
    box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: 36em; }"));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Every icon other than Warning and Critical shows as Information.
    box.setIcon(icon == MsgIcon::Warning    ? QMessageBox::Warning
                : icon == MsgIcon::Critical ? QMessageBox::Critical
                                            : QMessageBox::Information);
    box.setStandardButtons(QMessageBox::Ok);
    QPushButton* open = box.addButton(QStringLiteral("Open Folder"), QMessageBox::ActionRole);
    open->setObjectName(QStringLiteral("cmdOpenFolder"));
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    // Open Folder also closes the box, and the folder is opened after it; the answer is Ok either
    // way.
    if (box.clickedButton() == open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    return MsgAnswer::Ok;
}

QString GuiPrompter::inputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    bool ok = false;
    const QString s = QInputDialog::getText(m_parent, title, prompt, QLineEdit::Normal, defaultText, &ok);
    // Cancelling gives an empty string.
    return ok ? s : QString();
}

QString GuiPrompter::openFile(const QString& title, const QString& initialFolder, const QString&, const QString& filter)
{
    // An empty result means no file was chosen.
    return QFileDialog::getOpenFileName(m_parent, title, initialFolder, filter);
}

void GuiPrompter::beep()
{
    QApplication::beep();
}

void GuiPrompter::setBusy(bool busy)
{
    // Each true pushes one wait cursor and counts it; a single false pops every pushed cursor. So
    // true, true, false brings the depth to 2 and then restores both.
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_busyDepth;
    } else {
        while (m_busyDepth > 0) {
            QApplication::restoreOverrideCursor();
            --m_busyDepth;
        }
    }
}

void GuiPrompter::setStatusText(int panel, const QString& text)
{
    // With no sink set, status texts are dropped.
    if (statusSink)
        statusSink(panel, text);
}

ErrorDialogAnswer GuiPrompter::errorDialog(const ErrorReport& report)
{
    ErrorDialog dialog(report, m_parent);
    // An arrow cursor is pushed over any busy cursor while the dialog is open and popped
    // afterwards; m_busyDepth is not touched.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    dialog.exec();
    QApplication::restoreOverrideCursor();
    return dialog.answer();
}

void GuiPrompter::print(const QString& text)
{
    // Qt::endl ends the line and flushes stdout.
    QTextStream(stdout) << text << Qt::endl;
}

} // namespace vk
