#pragma once
// A small decoder data source built in memory, written with the data-file compiler.

#include "NkSource.h"

#include <nk/Norvik.h>

#include <filesystem>
#include <string>

namespace nktest {

// The VIN with its 9th character set to the check digit it needs.
std::string withCheckDigit(std::string vin);

// A source with one data set "T", one extension set and a manufacturer-code file.
nkbuild::Source fixtureSource();

// A temporary folder that holds the compiled files.
class DataFolder {
public:
    explicit DataFolder(const nkbuild::Source& source);
    DataFolder();  // empty
    ~DataFolder();
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return (std::filesystem::path(m_path) / name).string(); }

private:
    std::string m_path;
};

} // namespace nktest
