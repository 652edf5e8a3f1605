#pragma once

#include "common/Progress.h"

#include <QPointer>
#include <QProgressDialog>

namespace vk {

// The windows' progress of a long job: a small dialog that opens only when the job
// runs longer than about a second, with "Cancel" when the job can stop safely.
// It lives for one job; the job reports to it as to any ProgressSink. Modal: while
// the job runs on the window thread nothing else can be started.
class ProgressDialog final : public ProgressSink {
public:
    ProgressDialog(QWidget* parent, const QString& title, const QString& text, bool cancellable);
    ~ProgressDialog() override;
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;

    void step(qint64 done, qint64 total, const QString& text) override;
    bool cancelled() const override;

    QProgressDialog* dialog() const { return m_dialog; }

private:
    QPointer<QProgressDialog> m_dialog;
    QString m_text;
    bool m_cancellable = false;
};

} // namespace vk
