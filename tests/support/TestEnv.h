#pragma once

#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/ScriptedPrompter.h"
#include "settings/SettingsStore.h"
#include "trace/ErrorTrace.h"

#include <QTemporaryDir>
#include <memory>

namespace vk::test {

// A temporary program folder, database folder and settings store, a fixed clock,
// a scripted prompter and an error trace, wired into one AppContext.
struct TestEnv {
    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2026, 12, 12), QTime(10, 30, 0))};
    ScriptedPrompter prompter;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<ErrorTrace> trace;
    std::unique_ptr<AppContext> ctx;

    TestEnv();
    QString path(const QString& name) const { return dir.filePath(name); }
    QString programFolder() const { return dir.filePath(QStringLiteral("program")); }
    QString dbFolder() const { return dir.filePath(QStringLiteral("db")); }
};

} // namespace vk::test
