#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

namespace vk {

struct TraceEntry {
    int depth = 0;
    QString module;
    QString procedure;
    QString arguments;
};

// What the error facility knows about one reported error: shown in the error
// dialog and written as one block of the error log.
struct ErrorReport {
    QDateTime when;
    QString category;
    QString source;     // with " (local)" or " (remote)"
    QString module;
    QString procedure;
    int line = 0;
    long number = 0;
    QString description;
    std::vector<TraceEntry> trace;  // start entry first
};

// The user's answer in the error dialog.
struct ErrorDialogAnswer {
    bool breakTo = false;  // "&Break to" ends the program, "&Continue" leaves the procedure
    QString comment;       // "User Said"
};

} // namespace vk
