#pragma once

#include <QString>
#include <span>

namespace vk::settings {

// Sections of the settings store.
inline const QString Settings = QStringLiteral("Settings");
inline const QString Options = QStringLiteral("Options");


// One row of the key table. A key ending in '*' stands for every key that starts
// with the text before it ("Grid Column " + number). A default of ProgramFolder is
// replaced by the program folder when read.
struct KeyDefault {
    const char* section;
    const char* key;
    const char* defaultValue;
};

inline constexpr const char* ProgramFolder = "\x01program-folder";
// A default that starts with this character is a server path: it reads as
// "http://" + the setting "Service Host" + the path.
inline constexpr const char* ServicePath = "\x02";

std::span<const KeyDefault> keyTable();

// The default of a known key; empty for a key the table does not list.
QString defaultFor(const QString& section, const QString& key, const QString& programFolder);
bool isKnown(const QString& section, const QString& key);

} // namespace vk::settings
