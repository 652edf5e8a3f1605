#pragma once

#include "common/Error.h"
#include "common/ErrorReport.h"

#include <QString>
#include <functional>
#include <vector>

namespace vk {

class Clock;
class Prompter;
class SettingsStore;

// What the "Error Tracking" setting selects.
enum class TrackingMode { Off = 0, OnNoDisplay = 1, OnDisplay = 2 };

// Answer of the facility to a reported error; see Procedure for how it is acted on.
namespace action {
constexpr int Retry = 1;
constexpr int ResumeNext = 2;
constexpr int EndProgram = 5;
constexpr int Leave = 0;
} // namespace action

// The error facility: the procedure trace, the error dialog (through the prompter)
// and the error log. One per process, passed to whoever reports.
class ErrorTrace {
public:
    static constexpr int MaxDepth = 1000;

    ErrorTrace(Prompter& prompter, const Clock& clock);
    virtual ~ErrorTrace() = default;

    // Starts the facility: an empty trace with its start entry.
    void start();
    void setLogFile(const QString& path) { m_logFile = path; }
    const QString& logFile() const { return m_logFile; }
    // Program folder, file name and version for the report block.
    void setProgramInfo(const QString& programPath, const QString& version);
    void setWriteToDisk(bool on) { m_writeToDisk = on; }
    void setSilent(bool on) { m_silent = on; }
    bool writeToDisk() const { return m_writeToDisk; }
    bool silent() const { return m_silent; }

    // The mode of a stored "Error Tracking" value: missing acts as 1, "1" and "2"
    // select their modes, anything else is OFF.
    static TrackingMode modeOf(const QString* stored);
    static TrackingMode modeFromSettings(const SettingsStore& settings);
    void applyMode(TrackingMode mode);

    void push(const QString& module, const QString& procedure, const QString& arguments);
    void pop(const QString& module, const QString& procedure, const QString& arguments);
    int depth() const { return static_cast<int>(m_trace.size()) - 1 + m_overflow; }
    const std::vector<TraceEntry>& entries() const { return m_trace; }

    // Reports an error raised in the procedure named: shows the dialog unless silent,
    // appends a block to the log when writing is on, and returns the action code
    // (0 after "&Continue" or when silent, 5 after "&Break to").
    virtual int report(const QString& module, const QString& procedure, const Error& error);

    // Called with every report after it was logged (the command line prints the
    // reason on standard error); the description is already masked.
    void setObserver(std::function<void(const ErrorReport&)> observer) { m_observer = std::move(observer); }

    // What ends the program after "&Break to"; by default the process ends at once.
    void setEndProgram(std::function<void()> end) { m_endProgram = std::move(end); }
    [[noreturn]] void endProgram();

    // The report block as appended to the log.
    QString formatBlock(const ErrorReport& report, const QString& userSaid) const;

private:
    void appendToLog(const QString& block) const;

    Prompter& m_prompter;
    const Clock& m_clock;
    std::vector<TraceEntry> m_trace;
    int m_overflow = 0;
    bool m_started = false;
    bool m_writeToDisk = true;
    bool m_silent = true;
    bool m_reporting = false;
    QString m_logFile;
    QString m_programPath;
    QString m_version;
    std::function<void()> m_endProgram;
    std::function<void(const ErrorReport&)> m_observer;
};

} // namespace vk
