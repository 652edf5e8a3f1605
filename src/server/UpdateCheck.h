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

// LastUpdate: the date of "au.zip" in the database folder as m/d/yyyy, or
// "1/1/1990" when there is none.
QString lastUpdateText(const QString& dbFolder);

// CheckUpdates: asks the server whether crucial rate data waits; on the user's Yes
// starts the updater with the crucial command line and closes the main window.
// status shows the progress text (the transmission window's status frame); it is
// cleared at the end on every path. True when the updater was started.
bool checkDataUpdate(AppContext& ctx, SoapClient& client, const std::function<void(const QString&)>& status = {});

} // namespace vk::server
