#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace vk {
class AppContext;
}

namespace vk::server {

class SoapClient;

// The updater program beside the main program.
QString updaterProgram(const QString& programFolder);
// The updater's fields, each ended by "|" (blanks inside a field stay as they are).
QString updaterFields(const QStringList& fields);
// The whole command line as the updater sees it: program + " " + fields.
QString updaterCommandLine(const QString& programFolder, const QStringList& fields);

// The updater the program starts: the setting "Updater Program", by default the
// updater beside the program.
QString updaterProgram(const AppContext& ctx);

// LastUpdate: the date of "au.zip" in the database folder as m/d/yyyy, or
// "1/1/1990" when there is none.
QString lastUpdateText(const QString& dbFolder);

// CheckUpdates: asks the server whether crucial rate data waits; on the user's Yes
// starts the updater with the crucial command line and closes the main window.
// status shows the progress text (the transmission window's status frame); it is
// cleared at the end on every path. True when the updater was started.
// result, when given, receives what the check saw.
struct DataCheckResult {
    QString lastUpdate;      // the LastUpdate sent
    bool replied = false;    // the server answered with every value
    QString update;          // Update as the server sent it
    bool crucial = false;    // Update is "YES", letter for letter
    QString remoteFile;
    QString commandLine;     // the updater's whole command line when the user agreed; empty otherwise
    bool started = false;
};
bool checkDataUpdate(AppContext& ctx, SoapClient& client, const std::function<void(const QString&)>& status = {},
                     DataCheckResult* result = nullptr);

// "&Update Me Now": starts the updater with the program-update command line (user
// name and user ID) and closes the main window. False when it could not start.
bool startProgramUpdate(AppContext& ctx, QString* commandLine = nullptr);

} // namespace vk::server
