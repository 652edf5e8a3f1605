#pragma once
// Reads the readable source of the decoder's data: a folder of tab-separated files.
//
//   system.tsv      version, key names, key order, layout masks, regions, messages
//   NK_<name>.tsv   one data set (values, conditions, makes, lists, vehicle records, WMIs)
//   NK-<name>.tsv   one extension set
//   wmi.tsv         the manufacturer-code file
//
// Lines are "kind<TAB>field<TAB>..."; empty lines and lines starting with "#" are
// skipped. README.md documents every kind.

#include "NkWriter.h"

#include <string>
#include <vector>

namespace nkbuild {

struct Source {
    SystemData system;
    std::vector<std::pair<std::string, DataSetData>> dataSets;    // short name, data
    std::vector<std::pair<std::string, ExtensionData>> extensions;
    bool hasWmi = false;
    WmiFileData wmi;
};

// Throws std::runtime_error naming the file and line of a mistake.
Source readSource(const std::string& folder);
SystemData parseSystem(const std::string& text, const std::string& name = "system.tsv");
DataSetData parseDataSet(const std::string& text, const std::string& name = "data set");
ExtensionData parseExtension(const std::string& text, const std::string& name = "extension");
WmiFileData parseWmi(const std::string& text, const std::string& name = "wmi.tsv");

// Writes every file of a source into a folder; returns the file names written.
std::vector<std::string> writeAll(const Source& s, const std::string& outFolder);

} // namespace nkbuild
