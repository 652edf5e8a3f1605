#pragma once

#include "common/ErrorReport.h"

#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QStackedWidget;

namespace vk {

// "Program Error Intercepted": the user's comment, the error's details, the
// procedure trace and system information; "&Continue" or "&Break to".
class ErrorDialog : public QDialog {
    Q_OBJECT
public:
    explicit ErrorDialog(const ErrorReport& report, QWidget* parent = nullptr);

    ErrorDialogAnswer answer() const { return m_answer; }
    QComboBox* viewList() const { return m_views; }
    QPlainTextEdit* commentBox() const { return m_comment; }
    void choose(bool breakTo);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QComboBox* m_views;
    QStackedWidget* m_pages;
    QPlainTextEdit* m_comment;
    ErrorDialogAnswer m_answer;
    bool m_chosen = false;
};

} // namespace vk
