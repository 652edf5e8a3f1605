#pragma once
// The state of one decoder object and the steps of a decode, each in the file named
// after it: DataFiles.cpp (reading the files), VinChecks.cpp (character and check
// digit), ManufacturerLookup.cpp (the WMI index and the manufacturer-code-only
// decode), DetailDecode.cpp (vehicle records and their conditions), ExtensionStep.cpp
// (the node trees of extension sets), Results.cpp and Clipboard.cpp (what callers
// read), Norvik.cpp (the object, its properties and the main flow of DecodeVIN).

#include "Tables.h"
#include "nk/Norvik.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nk {

// A layout mask read for decoding: where the model year is, and the VIN positions
// grouped by key code, so that filling the position buffers is one pass.
struct MaskLayout {
    long yearPosition = -1;  // the first "d", -1 without one
    size_t size = 0;
    // Positions 0-16 by key code, then position; each key code's run of them.
    uint8_t positions[17] = {};
    uint8_t count = 0;  // of positions, which are 0 to count - 1
    struct Run {
        uint8_t key, first, end;
    };
    std::vector<Run> runs;

    explicit MaskLayout(const std::string& mask);
};

// For each key code, the VIN characters at the positions the layout mask gives that
// code, in position order. A VIN has at most 17 characters, so all buffers together
// fit in 17 bytes; only the codes last filled are reset.
class PositionBuffers {
public:
    static constexpr size_t maxVin = 17;

    PositionBuffers()
    {
        for (int k = 0; k < 256; ++k) {
            m_start[k] = m_length[k] = m_code[k] = 0;
            m_bit[k] = ConditionTable::emptyBit;
        }
    }
    std::string_view get(uint8_t key) const { return std::string_view(m_chars + m_start[key], m_length[key]); }
    // matchCode(get(key)).
    uint8_t code(uint8_t key) const { return m_code[key]; }
    // The bit of ConditionTable::tests that says whether get(key) occurs in a condition's
    // text: that of its one VIN character, emptyBit for an empty buffer, or textBit.
    uint8_t bit(uint8_t key) const { return m_bit[key]; }
    void clear()
    {
        for (size_t i = 0; i < m_usedCount; ++i) {
            m_length[m_used[i]] = m_code[m_used[i]] = 0;
            m_bit[m_used[i]] = ConditionTable::emptyBit;
        }
        m_usedCount = 0;
    }
    void fill(const MaskLayout& layout, std::string_view vin)
    {
        clear();
        if (vin.size() >= layout.count) {
            // Every position of the layout is inside the VIN: each key code's buffer is its run.
            for (uint8_t i = 0; i != layout.count; ++i)
                m_chars[i] = vin[layout.positions[i]];
            for (const MaskLayout::Run& run : layout.runs)
                use(run.key, run.first, static_cast<uint8_t>(run.end - run.first));
            return;
        }
        uint8_t n = 0;
        for (const MaskLayout::Run& run : layout.runs) {
            // A key code's positions rise, so those inside the VIN come first.
            const uint8_t start = n;
            for (uint8_t i = run.first; i != run.end && layout.positions[i] < vin.size(); ++i)
                m_chars[n++] = vin[layout.positions[i]];
            if (n != start)
                use(run.key, start, static_cast<uint8_t>(n - start));
        }
    }

private:
    // Makes the length characters from start the buffer of the key code.
    void use(uint8_t key, uint8_t start, uint8_t length)
    {
        m_start[key] = start;
        m_length[key] = length;
        m_used[m_usedCount++] = key;
        m_code[key] = matchCode(std::string_view(m_chars + start, length));
        const uint8_t bit = vinBits.bit[static_cast<unsigned char>(m_chars[start])];
        m_bit[key] = length == 1 && bit != 0xFF ? bit : ConditionTable::textBit;
    }

    char m_chars[maxVin] = {};
    uint8_t m_start[256];
    uint8_t m_length[256];
    uint8_t m_code[256];
    uint8_t m_bit[256];
    uint8_t m_used[maxVin] = {};
    size_t m_usedCount = 0;
};

struct DecoderState {
    std::string dataPath;
    std::string dbVersion;
    std::string dataVersion;
    std::string unavailable = "N/A";
    bool events = false;
    bool checkOff = false;
    bool enabled = false;
    bool shutdown = true;
    bool loaded = false;
    bool inProgress = false;
    bool decoded = false;
    bool badCheck = false;
    bool yearUnavailable = false;
    int status = vdInProgress;
    std::string vin;
    bool breakRequest = false;
    NorvikError error;

    std::vector<std::string> keyNames = std::vector<std::string>(256);
    std::vector<uint8_t> defaultOrder;
    std::vector<uint8_t> userOrder;
    std::vector<std::string> masks;
    std::vector<MaskLayout> layouts;  // of masks
    std::vector<std::string> regions;
    std::vector<std::string> messages;
    std::vector<std::string> results = std::vector<std::string>(256);
    PositionBuffers buffers;
    std::vector<uint8_t> wmiImage;
    std::vector<WmiEntry> wmiIndex = std::vector<WmiEntry>(1);
    std::vector<ListItem> wmiTests;  // the entries' compiled WMI condition lists
    // The WMI index by WMI: the entries of WMI slot s (see wmiSlot) are
    // wmiOrder[wmiSlots[s]] up to wmiOrder[wmiSlots[s + 1]], in index order. A WMI with
    // a character other than 0-9 and A-Z never matches a VIN and is left out.
    std::vector<uint32_t> wmiSlots;
    std::vector<uint32_t> wmiOrder;
    // Beside wmiOrder, what the walk needs to pass over an entry of another model year:
    // its year codes (bits 0-42, those of the characters 0-9 and A-Z), its layout mask
    // (bits 48-55) and its data set (bits 56-63; 255 for a number past 254).
    std::vector<uint64_t> wmiYears;
    size_t wmiIndexed = 0;  // wmiIndex.size() when the slots were built
    std::vector<std::pair<size_t, int16_t>> extResults;  // (extension set index, node)
    int16_t group = 0;
    bool hugeLoad = false;  // the data being loaded is large (DataFiles.cpp)
    // The detail decode's records that hold (indexes in CarTable::records).
    std::vector<uint32_t> held;
    // The detail decode's records whose text may match (their place in the group).
    std::vector<uint32_t> candidates;

    NorvikListener* listener = nullptr;
    ClipboardProvider clipboard;

    // Records an error; kind 0 run-time, 1 the library's own check.
    void record(int kind, int32_t origin, int32_t number, const std::string& text, bool raise);
    // A step's run-time failure, unless an error is already recorded.
    void fail(int32_t origin, const Failure& f)
    {
        if (!error.Flag())
            record(0, origin, f.number, f.text, false);
    }
    void addValue(uint8_t key, std::string_view value)
    {
        std::string& r = results[key];
        if (r.empty()) {
            touch(key);
            r.append(value);
        } else {
            r.append("; ").append(value);
        }
    }
    // A result that may be set outside addValue; clearResults resets it.
    void touch(uint8_t key)
    {
        if (!m_touched[key]) {
            m_touched[key] = true;
            m_touchedKeys.push_back(key);
        }
    }
    void clearResults()
    {
        for (uint8_t k : m_touchedKeys) {
            results[k].clear();
            m_touched[k] = false;
        }
        m_touchedKeys.clear();
        buffers.clear();
        extResults.clear();
    }
    void fire(int status_, bool success, const std::string& message)
    {
        if (events && listener)
            listener->VinProcessing(status_, success, message);
    }
    void progress(const std::string& package, int16_t block)
    {
        if (events && listener)
            listener->DataProcessing(package, block);
    }
    std::string message(int s) const
    {
        return s >= 0 && static_cast<size_t>(s) < messages.size() ? messages[static_cast<size_t>(s)] : std::string();
    }
    void requireUsable(int32_t origin)
    {
        if (shutdown || !enabled)
            record(1, origin, 70, std::string(), true);
    }
    // The VIN as DecodeVIN takes it: trimmed and upper-cased.
    void setVin(const std::string& text);

    // DataFiles.cpp
    bool readSystemFile();
    void readDataFile(const std::filesystem::path& p, Arena& scratch);
    void readExtensionFile(const std::filesystem::path& p);
    void load();
    // ManufacturerLookup.cpp
    void indexWmis();
    bool lookup();
    bool wmiOnly();
    // VinChecks.cpp
    bool characterTest() const;
    bool checkDigitTest();
    // DetailDecode.cpp
    // Asks for the records of the entry's vehicle group and what the detail decode reads with them.
    void prefetchGroup(const DataSet& ds, const WmiEntry& e) const;
    void detail();
    // ExtensionStep.cpp
    void extensions(const DataSet& ds, int16_t record);
    bool walk(const DataSet& ds, const ExtSet& set, size_t setIndex, int depth, int16_t first);
    std::vector<std::string> extendedLines();

private:
    bool m_touched[256] = {};
    std::vector<uint8_t> m_touchedKeys;
};

} // namespace nk
