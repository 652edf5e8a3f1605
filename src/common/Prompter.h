#pragma once

#include "ErrorReport.h"

#include <QString>
#include <QStringList>

namespace vk {

enum class MsgIcon { None, Critical, Question, Warning, Information };
enum class MsgButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgAnswer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// Every message box, input box, file dialog, beep, pointer change and status-bar text
// goes through this interface. The windows implement it with Qt dialogs; tests and
// the command line use the scripted implementation.
class Prompter {
public:
    virtual ~Prompter() = default;

    virtual MsgAnswer message(const QString& text, const QString& title, MsgIcon icon,
                              MsgButtons buttons = MsgButtons::Ok) = 0;
    // A message with "OK" and a button that opens folder in the desktop's file
    // manager (the windows); an "OK" box where no folder can be opened.
    virtual MsgAnswer messageWithFolder(const QString& text, const QString& title, MsgIcon icon, const QString& folder)
    {
        Q_UNUSED(folder);
        return message(text, title, icon, MsgButtons::Ok);
    }
    // Returns the typed text; an empty text when cancelled.
    virtual QString inputBox(const QString& prompt, const QString& title,
                             const QString& defaultText = QString()) = 0;
    // Returns the chosen file's full path; empty when cancelled.
    virtual QString openFile(const QString& title, const QString& initialFolder,
                             const QString& fileName, const QString& filter) = 0;
    virtual void beep() = 0;
    virtual void setBusy(bool busy) = 0;  // hourglass on, arrow off
    virtual void setStatusText(int panel, const QString& text) = 0;
    // The "Program Error Intercepted" dialog.
    virtual ErrorDialogAnswer errorDialog(const ErrorReport& report) = 0;
    // Developer-mode print target.
    virtual void print(const QString& text) = 0;
};

} // namespace vk
