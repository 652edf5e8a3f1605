/*
 * Builds a throwaway setup under a temporary folder: program and db folders, a settings file, and
 * an error trace logging to the program folder, all wired into the context the tests pass to the
 * code under test.
 */
#include "TestEnv.h"

#include <QDir>

namespace vk::test {

TestEnv::TestEnv()
{
    QDir(dir.path()).mkpath(QStringLiteral("program"));
    QDir(dir.path()).mkpath(QStringLiteral("db"));
    settings = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("settings.ini")), programFolder());
    trace = std::make_unique<ErrorTrace>(prompter, clock);
    trace->start();
    trace->setLogFile(programFolder() + QStringLiteral("/Fserror.log"));
    trace->setProgramInfo(programFolder() + QStringLiteral("/velkora"), QStringLiteral("1.0.0"));
    ctx = std::make_unique<AppContext>(*settings, clock, prompter, *trace);
    ctx->programFolder = programFolder();
    ctx->dbFolder = dbFolder();
}

} // namespace vk::test
