#pragma once

#include <QChar>
#include <QString>
#include <functional>
#include <memory>

#include "common/Progress.h"

namespace vk {

class Clock;
class ErrorTrace;
class Prompter;
class SettingsStore;
class WindowHost;
namespace sales {
class VinDecoder;
}

// The process-wide state of the program (folders, busy flag, field separator,
// command line) and the services every subsystem is handed.
class AppContext {
public:
    AppContext(SettingsStore& settings, const Clock& clock, Prompter& prompter, ErrorTrace& trace)
        : m_settings(settings), m_clock(clock), m_prompter(prompter), m_trace(trace)
    {
    }

    SettingsStore& settings() const { return m_settings; }
    const Clock& clock() const { return m_clock; }
    Prompter& prompter() const { return m_prompter; }
    ErrorTrace& trace() const { return m_trace; }

    // Folder of the program file: the shipped files, the error log, the backups.
    QString programFolder;
    // Folder of the sales database and its companions; no trailing separator.
    QString dbFolder;
    // Upper-cased command line; "/DEV" selects developer mode.
    QString commandLine;
    // True while a transmission runs.
    bool busy = false;
    QChar fieldSeparator = QChar(0x00A7);
    // True once "&Start Log" was used in this run (the Defaults window shows it).
    bool logTracking = false;

    bool developerMode() const { return commandLine.contains(QLatin1String("/DEV")); }

    // Closes every open window but the main window (set by the main window; the
    // command line has none to close). False when a window stayed open (a sale
    // that could not be saved keeps its editor open).
    std::function<bool()> closeVisibleForms;
    // The direction of the last column-header sort of any list ("Asc"/"Desc";
    // empty before the first).
    QString sortDirection;
    // First line of web.txt in the program folder, read when the main window loads.
    QString webLink;
    // The contract base name (state matrix FileName) of the last contract looked up;
    // empty at start.
    QString contractBaseName;
    // Opens an address with the system's default handler; false when it could not.
    std::function<bool(const QString&)> openUrl;

    // Starts the updater program with its "|"-ended fields as one argument, without
    // waiting; false when it could not be started. Null where no updater may run
    // (the command line without --run-updater).
    std::function<bool(const QString& program, const QString& fields)> startUpdater;
    // Closes the main window so the updater can replace files (normal shutdown).
    std::function<void()> closeMainWindow;

    // Opens the progress window of a long job (title, first text, whether it has
    // "Cancel"); it goes when the sink is destroyed. Null where there is no window:
    // startProgress() then gives a sink that shows nothing.
    std::function<std::unique_ptr<ProgressSink>(const QString& title, const QString& text, bool cancellable)>
        openProgress;
    std::unique_ptr<ProgressSink> startProgress(const QString& title, const QString& text, bool cancellable) const
    {
        if (openProgress)
            if (std::unique_ptr<ProgressSink> p = openProgress(title, text, cancellable))
                return p;
        return std::make_unique<NoProgress>();
    }
    // Opens the modal windows the core asks for; null where there are none.
    WindowHost* windows = nullptr;
    sales::VinDecoder* vinDecoder = nullptr;

private:
    SettingsStore& m_settings;
    const Clock& m_clock;
    Prompter& m_prompter;
    ErrorTrace& m_trace;
};

} // namespace vk
