#pragma once

#include "common/Prompter.h"

#include <functional>

class QWidget;

namespace vk {

// The prompter of the windows: Qt dialogs over the given parent window.
class GuiPrompter final : public Prompter {
public:
    explicit GuiPrompter(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    // Where status texts go (the main window's status bar).
    std::function<void(int, const QString&)> statusSink;

    MsgAnswer message(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
    QString openFile(const QString& title, const QString& initialFolder, const QString& fileName,
                     const QString& filter) override;
    void beep() override;
    void setBusy(bool busy) override;
    void setStatusText(int panel, const QString& text) override;
    // A message about files the program wrote: OK and "Open Folder", which opens the
    // folder in the desktop's file manager.
    MsgAnswer messageWithFolder(const QString& text, const QString& title, MsgIcon icon,
                                const QString& folder) override;
    ErrorDialogAnswer errorDialog(const ErrorReport& report) override;
    void print(const QString& text) override;

private:
    QWidget* m_parent;
    int m_busyDepth = 0;
};

} // namespace vk
