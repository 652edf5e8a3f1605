#pragma once
// Compiles NHTSA's public vPIC database (its SQLite "lite" edition) into the decoder's
// own data files. See README.md, "VIN data from vPIC", for the rules.

#include "NkSource.h"

#include <functional>
#include <ostream>
#include <set>
#include <string>

namespace nkbuild {

struct VpicOptions {
    std::string database;
    std::set<int> vehicleTypes = {2, 3, 7, 10};   // passenger car, truck, MPV, incomplete vehicle (chassis cab)
    std::string version = "vPIC";             // data version text (11 characters for the system file)
    int maxRecords = 30000;                   // vehicle records per data file (16-bit numbers)
    int newestYear = 0;                       // 0: the newest model year in the data
    // How far the compile is, done of total (percent), and its stage; reaches 100
    // when the data is compiled.
    std::function<void(int done, int total, const std::string& stage)> progress;
};

struct VpicStats {
    int wmis = 0;              // WMIs with schemas that were compiled
    int entries = 0;           // WMI index entries
    int groups = 0;            // vehicle groups (distinct schema sets)
    int records = 0;           // vehicle records
    int patternsRead = 0;
    int patternsSkipped = 0;   // keys a VIN can never match or that test positions 15-17
    int firstYear = 0, newestYear = 0;
    int wmiFileEntries = 0;    // manufacturer-code-only entries
};

// Throws std::runtime_error when the database cannot be read or the data does not fit.
Source compileVpic(const VpicOptions& options, VpicStats* stats = nullptr, std::ostream* log = nullptr);

// Texts of the database turned into the files' single-byte upper-case texts.
std::string singleByteUpper(const std::string& utf8);

// The texts a decode shows, composed from vPIC element values ("" where unknown).
std::string engineText(const std::string& cylinders, const std::string& configuration, const std::string& litres,
                       const std::string& fuel, const std::string& fuel2, const std::string& turbo);
std::string bodyText(const std::string& bodyClass, const std::string& doors);
std::string litresText(const std::string& litres);

} // namespace nkbuild
