#include "ProgressDialog.h"

#include <QCoreApplication>

namespace vk {

ProgressDialog::ProgressDialog(QWidget* parent, const QString& title, const QString& text, bool cancellable)
    : m_dialog(new QProgressDialog(parent)), m_text(text), m_cancellable(cancellable)
{
    m_dialog->setObjectName(QStringLiteral("dlgProgress"));
    m_dialog->setWindowTitle(title);
    m_dialog->setLabelText(text);
    // The job runs on this thread: while it runs, only the dialog takes input.
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setMinimumDuration(1000);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setRange(0, 1000);
    if (cancellable)
        m_dialog->setCancelButtonText(QStringLiteral("&Cancel"));
    else
        m_dialog->setCancelButton(nullptr);
    m_dialog->setMinimumWidth(420);
    m_dialog->setValue(0);
}

ProgressDialog::~ProgressDialog()
{
    if (m_dialog) {
        m_dialog->close();
        delete m_dialog.data();
    }
}

void ProgressDialog::step(qint64 done, qint64 total, const QString& text)
{
    if (!m_dialog)
        return;
    if (!text.isEmpty() && text != m_text) {
        m_text = text;
        m_dialog->setLabelText(text);
    }
    // Per mille, so that totals beyond an int fit.
    const int value = total > 0 ? static_cast<int>(std::clamp(done, qint64(0), total) * 1000 / total) : 0;
    // setValue shows the dialog once the minimum duration has passed. Until then
    // nothing typed or clicked is taken (the job runs on this thread); once it is
    // up, being modal, it is the only window that takes the click on Cancel.
    m_dialog->setValue(std::min(value, 1000));
    QCoreApplication::processEvents(m_dialog->isVisible() ? QEventLoop::AllEvents
                                                          : QEventLoop::ExcludeUserInputEvents);
}

bool ProgressDialog::cancelled() const
{
    return m_cancellable && m_dialog && m_dialog->wasCanceled();
}

} // namespace vk
