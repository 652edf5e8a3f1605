// Fuzz target for the statement interpreter.
#include "rules/ScriptEngine.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString statement = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // A new engine for each input, so no variable survives from one statement to the next.
    vk::rules::ScriptEngine engine;
    // VClass starts at 3 so that a change made by a rejected statement can be detected.
    engine.setVariable(QStringLiteral("VClass"), vk::rules::ScriptValue::fromInt(3));
    engine.setVariable(QStringLiteral("StdItem"), vk::rules::ScriptValue::fromInt(0));
    const bool ok = engine.execute(statement);
    // A rejected statement assigns nothing.
    if (!ok && engine.variable(QStringLiteral("VClass")).integer != 3)
        __builtin_trap();
    // Exercises the text conversion on whatever value VClass now holds.
    engine.variable(QStringLiteral("VClass")).toText();
    return 0;
}
