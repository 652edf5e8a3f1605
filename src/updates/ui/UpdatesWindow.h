/*
 * Declares three Qt dialogs: an update notice that shows a version label and a notes box, a
 * support-ticket form, and a new-account form. The two forms take a server::SoapClient as well as
 * the AppContext. Each keeps its working state in a privately declared Core held through a pointer
 * and declares its own destructor. The widgets are public pointer members, so code outside the
 * class can reach them directly.
 */
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace vk {
class AppContext;
}
namespace vk::server {
class SoapClient;
}

namespace vk::updates {

// frmUpdates, "Update Notification": the announced version and its notes.
class UpdatesWindow : public QDialog {
    Q_OBJECT
public:
    explicit UpdatesWindow(AppContext& ctx, QWidget* parent = nullptr);

    QLabel* labNotice;
    QLabel* labVersion;
    QTextEdit* txtNotes;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    // Qt calls showEvent each time the dialog is shown, not only the first time.
    void showEvent(QShowEvent* event) override;

private:
    // Held by reference, so the AppContext must outlive the dialog.
    AppContext& m_ctx;
};

// frmEmail, "Support Ticket".
class SupportTicketWindow : public QDialog {
    Q_OBJECT
public:
    SupportTicketWindow(AppContext& ctx, server::SoapClient& client, QWidget* parent = nullptr);
    ~SupportTicketWindow() override;

    QLabel* labDlr;
    QTextEdit* txtMsg0;
    QLineEdit* txtMsg[4];  // 1 contact, 2 phone, 3 e-mail (0 unused: the description box)
    QLabel* labNotSent;
    QPushButton* cmdSubmit;
    QPushButton* cmdDone;

    // Overrides QDialog::done, which accept() and reject() both go through, so every way of
    // closing passes here.
    void done(int result) override;

private:
    void toCore();
    void fromCore();
    class Core;
    Core* m_core;
    // Starts false for each new dialog.
    bool m_closing = false;
};

// frmSetup, "New Account Setup".
class AccountSetupWindow : public QDialog {
    Q_OBJECT
public:
    AccountSetupWindow(AppContext& ctx, server::SoapClient& client, QWidget* parent = nullptr);
    ~AccountSetupWindow() override;

    QLabel* panHeader;
    // Eight line edits, reached by index rather than by name.
    QLineEdit* boxes[8];  // txtName ... txtCorpID
    QPushButton* cmdSubmit;
    QPushButton* Command1;

    void done(int result) override;

protected:
    // Receives the events of every object this dialog is installed on as a filter; returning true
    // stops an event there.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMode();
    void toCore();
    class Core;
    Core* m_core;
};

} // namespace vk::updates
