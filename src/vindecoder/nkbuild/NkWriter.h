#pragma once
// Writes the decoder's binary data files from tables in memory.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nkbuild {

struct SystemData {
    std::string version;                       // 11 characters at most
    std::map<int, std::string> keyNames;       // key code -> name
    std::vector<std::string> masks;            // mask 0, 1, ...
    std::vector<std::string> regions;          // region 0, 1, ...
    std::vector<std::string> messages;         // status 0, 1, ...
    std::vector<uint8_t> order;                // default key order
};

struct Coded {
    char key = 0;
    std::string text;
};

struct CarRecord {
    int group = 0;
    int number = 0;
    char key = 0;
    std::string text;
    int value = 0;
};

struct WmiRecord {
    int yearCodes = 0;   // row of the conditions table holding the year codes
    std::string wmi;
    int mask = 0;
    int region = 0;
    int make = 0;
    int valueA = 0;
    int valueO = 0;
    int group = 0;
    int conditionList = 0;
};

struct DataSetData {
    std::string title;                                 // 32 characters at most
    std::string version;                               // 61 characters at most
    std::map<int, std::vector<int>> additional;        // record -> value numbers
    std::map<int, Coded> values;                       // ALL_KEYS rows
    std::vector<CarRecord> cars;
    int groupCount = 0;                                // CARS rows, at least the highest group used
    std::map<int, std::vector<int>> carLists;          // record -> condition numbers
    std::map<int, std::vector<int>> wmiLists;          // list -> condition numbers
    std::map<int, Coded> conditions;                   // EVALS rows
    std::map<int, std::string> makes;                  // MANUFACTURES
    std::vector<WmiRecord> wmi;
};

struct ExtNode {
    std::string condition;
    int next = 0, child = 0, addl = 0, description = 0;
};
struct ExtAddl {
    int next = 0, lista = 0, opisy = 0;
};
struct ExtensionData {
    std::string title;
    char key = 0;
    std::vector<uint8_t> params;
    std::map<int, int> fromCars;                       // record -> first node
    std::map<int, std::string> info, opisy, lista;
    std::map<int, ExtNode> nodes;
    std::map<int, ExtAddl> addl;
};

struct WmiFileData {
    std::map<int, std::string> regions;                // id (1 byte) -> text
    std::map<int, std::string> makers;                 // id -> text
    std::map<int, std::string> values;                 // id -> text
    struct Entry {
        int maker = 0, value = 0, region = 0;
        std::string wmi;
    };
    std::vector<Entry> entries;
};

// Each returns the file's bytes, body scrambled where the format says so.
std::vector<uint8_t> systemFile(const SystemData& s);
std::vector<uint8_t> dataFile(const DataSetData& d);
std::vector<uint8_t> extensionFile(const ExtensionData& e);
std::vector<uint8_t> wmiFile(const WmiFileData& w);

// Scrambles bytes 258 onward: each stored byte is the plain byte xor the plain byte before it.
void scramble(std::vector<uint8_t>& bytes);

// Writes bytes to a file; throws std::runtime_error on failure.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace nkbuild
