#pragma once

#include "server/ServerMessage.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTextEdit;

namespace vk {
class AppContext;
}

namespace vk::server {

// frmSvrMsg, "Message from Server": a fixed dialog without a control box, shown
// modally over the main window. Whatever way it closes, the notice it showed
// becomes the last message and the new one is cleared.
class ServerMessageWindow : public QDialog {
    Q_OBJECT
public:
    explicit ServerMessageWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~ServerMessageWindow() override;

    const ServerMessage& message() const { return m_message; }
    // "&Print Message": prints the text; the button stays disabled while nobody prints.
    // "&Print Message": the message and the part of it that is selected ("" for none).
    void setPrinter(std::function<void(const QString& text, const QString& selected)> print);

    void done(int result) override;

    QLabel* SSPanel1;
    QTextEdit* rtbMessage;
    QPushButton* cmdPrint;
    QPushButton* SSCommand1;

private:
    void finish();

    ServerMessage m_message;
    std::function<void(const QString&, const QString&)> m_print;
    bool m_closed = false;
};

} // namespace vk::server
