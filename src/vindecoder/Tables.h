#pragma once
// The in-memory tables of the loaded data files: one DataSet per data file, its
// extension sets, and the per-thread list of data sets. Texts live in one pool per
// table, addressed by offset, so that half a million records cost a few bytes each.

#include "Arena.h"
#include "NkCommon.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nk {

// A two-dimensional 16-bit table (ADDITIONAL, CARS_EVALS, WMI_EVALS): entry 0 of a row
// counts the values after it. The rows are kept packed one after another (most are
// short or empty), with the position of each row's first value.
struct CountedTable {
    Array<int32_t> start;  // rows + 2 entries: values of row r are [start[r], start[r + 1])
    Array<int16_t> values;

    void read(Reader& r, Arena& arena);
    // Entry 0 of a row: how many values it holds.
    int count(long row) const
    {
        if (row < 0 || static_cast<size_t>(row) + 1 >= start.size())
            subscript();
        return start[static_cast<size_t>(row) + 1] - start[static_cast<size_t>(row)];
    }
    // The values of a row (entries 1 to count).
    const int16_t* row(long r, int& n) const
    {
        n = count(r);
        return values.data() + start[static_cast<size_t>(r)];
    }
};

// A table of coded texts (ALL_KEYS, EVALS): per row a key code and a text. A row that
// the file does not fill has no key code and an empty text.
struct CodedTable {
    struct Row {
        uint32_t offset = 0;
        uint16_t length = 0;
        uint8_t key = 0;
        bool hasKey = false;
    };
    Array<Row> rows;
    Array<char> texts;  // room for the texts and `spare` bytes more
    size_t used = 0;

    // spare: room kept for texts that set() adds after reading.
    void read(Reader& r, Arena& arena, size_t spare = 0);
    void set(size_t i, uint8_t key, std::string_view text);
    size_t size() const { return rows.size(); }
    const Row& row(long i) const
    {
        if (i < 0 || static_cast<size_t>(i) >= rows.size())
            subscript();
        return rows[static_cast<size_t>(i)];
    }
    std::string_view text(const Row& row) const { return std::string_view(texts.data() + row.offset, row.length); }
    std::string_view text(long i) const { return text(row(i)); }
};

// The 33 characters a VIN may hold (0-9 and A-Z without I, O and Q) as bits 0 to 32;
// 0xFF for any other character.
struct VinBits {
    uint8_t bit[256] = {};
    constexpr VinBits()
    {
        uint8_t next = 0;
        for (int c = 0; c < 256; ++c)
            bit[c] = ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) && c != 'I' && c != 'O' && c != 'Q' ? next++
                                                                                                      : 0xFF;
    }
};
inline constexpr VinBits vinBits;

// One condition of a compiled condition list: its row in EVALS, two bytes, so that a
// group's lists take a few cache lines. What testing it needs is the row's entry in
// ConditionTable::tests, a table small enough to stay in the caches.
struct ListItem {
    uint16_t condition = 0;
};

// The conditions (EVALS). A condition holds when the position buffer of its key code
// occurs in its text; for the usual one-character buffer that is one bit of the
// characters the text holds.
struct ConditionTable : CodedTable {
    static constexpr char first = '0';  // charMask: bit c - '0' for a character c from '0' to 'o'
    // Per row: bits 0-32 the VIN characters its text holds (bits of vinBits), bits 33-40
    // its key code (0 for a row without one), and bit 63 always set: the bit that an
    // empty buffer tests, for which every condition holds.
    Array<uint64_t> tests;
    static constexpr unsigned emptyBit = 63;
    // The bit for a buffer that no one bit stands for (longer than one character, or not a
    // VIN character): its conditions are tested on their texts.
    static constexpr uint8_t textBit = 0xFF;

    void read(Reader& r, Arena& arena);
    static uint64_t charMask(std::string_view text);
    static uint64_t vinCharacters(std::string_view text);
    static uint8_t key(uint64_t test) { return static_cast<uint8_t>(test >> 33); }
    // Whether the buffer occurs in the text of the item's condition (a row known to
    // exist), test being its entry in tests.
    bool holds(ListItem item, uint64_t test, std::string_view buffer) const
    {
        if (buffer.empty())
            return true;
        if (buffer.size() == 1) {
            const unsigned bit = vinBits.bit[static_cast<unsigned char>(buffer[0])];
            if (bit != 0xFF)
                return (test >> bit) & 1u;
        }
        return text(rows[item.condition]).find(buffer) != std::string_view::npos;
    }
};

// A condition list compiled when the data file is read: its conditions sorted by key
// code, without the key codes that always hold. badList marks a list that names a
// row outside its tables: testing it fails as reading the table would.
constexpr uint16_t badList = 0xFFFF;
// out has room for the list's count of items (at most 255).
uint16_t compileList(const CountedTable& table, long list, const ConditionTable& evals, ListItem* out);
// Whether a compiled list holds for the position buffers (get(key) gives a buffer).
template <class Buffers>
bool itemsHold(const ListItem* item, size_t count, const ConditionTable& evals, const Buffers& buffers);

// A text as the detail decode compares it first: 0 for an empty text, the character
// of a one-character text, and matchLater for any other text, which then equals no
// position buffer of that code: a record with that code is compared in full.
constexpr uint8_t matchLater = 0xFF;
inline uint8_t matchCode(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto c = static_cast<unsigned char>(text[0]);
    return text.size() == 1 && c != 0 && c != matchLater ? static_cast<uint8_t>(c) : matchLater;
}

// A vehicle record. Its condition list (CARS_EVALS over EVALS), its text when its code
// does not stand for it (code matchLater), and its extra values (ADDITIONAL) are
// compiled into ListItems that follow one another from itemAt to the next record's
// itemAt, so that the records of a vehicle group and what they test lie together:
// the list's items, then the text as one item of its length and (length + 1) / 2
// items of its characters, then one item per extra value.
struct CarRecord {
    int16_t number = 0;
    int16_t value = 0;
    uint8_t key = 0;
    uint8_t code = 0;     // matchCode of the text
    uint8_t tests = 0;    // ListItems of the list (unless badTests)
    uint8_t flags = 0;    // badTests: the list names a row outside its tables; badExtras: no ADDITIONAL row
    uint32_t itemAt = 0;  // the first of its ListItems

    static constexpr uint8_t badTests = 1, badExtras = 2;
    size_t testCount() const { return flags & badTests ? 0 : tests; }
};

// The vehicle table (CARS): the records of every row, packed in row and record order,
// with one more record at the end that only says where the last one's items end.
struct CarTable {
    Array<uint32_t> start;      // rows + 2 entries: records of row r are [start[r], start[r + 1])
    Array<uint32_t> itemStart;  // rows + 1 entries: the first ListItem of row r's records; the end
    Array<CarRecord> records;
    Array<ListItem> items;

    // Reads the records; their texts wait in scratch for compile.
    void read(Reader& r, Arena& arena, Arena& scratch);
    // Compiles the condition lists (CARS_EVALS over EVALS), the texts and the extra
    // values (ADDITIONAL) of every record; the two tables are not needed afterwards.
    void compile(const CountedTable& carsEvals, const CountedTable& additional, const ConditionTable& evals,
                 Arena& arena);
    long rows() const { return static_cast<long>(start.size()) - 1; }
    // The ListItems of record i (one of a row, so that record i + 1 exists).
    const ListItem* itemsOf(size_t i) const { return items.data() + records[i].itemAt; }
    // Whether the text of record i, whose code is matchLater, equals the buffer.
    bool textEquals(size_t i, std::string_view buffer) const
    {
        const ListItem* const text = itemsOf(i) + records[i].testCount();
        return buffer.size() == text->condition && std::memcmp(text + 1, buffer.data(), buffer.size()) == 0;
    }
    // The extra values of record i: count of them, or badList.
    const ListItem* extrasOf(size_t i, size_t& count) const
    {
        const CarRecord& rec = records[i];
        const ListItem* p = itemsOf(i) + rec.testCount();
        if (rec.code == matchLater)
            p += 1 + (p->condition + 1u) / 2u;
        const ListItem* const end = items.data() + records[i + 1].itemAt;
        count = rec.flags & CarRecord::badExtras ? badList : static_cast<size_t>(end - p);
        return p;
    }
    static int16_t extra(ListItem item) { return static_cast<int16_t>(item.condition); }

private:
    // Between read and compile: the texts kept (those with the code matchLater) and
    // where each record's is.
    Array<char> m_texts;
    Array<uint32_t> m_textAt;
};

// itemsHold for buffers that one bit does not stand for: the conditions' texts are searched.
template <class Buffers>
bool itemsHoldOnTexts(const ListItem* item, size_t count, const ConditionTable& evals, const Buffers& buffers)
{
    const ListItem* const end = item + count;
    while (item != end) {
        uint64_t test = evals.tests[item->condition];
        const uint8_t key = ConditionTable::key(test);
        const std::string_view buffer = buffers.get(key);
        bool held = buffer.empty();
        for (;;) {
            if (!held && evals.holds(*item, test, buffer))
                held = true;
            if (++item == end)
                break;
            test = evals.tests[item->condition];
            if (ConditionTable::key(test) != key)
                break;
        }
        if (!held)
            return false;
    }
    return true;
}

template <class Buffers>
inline bool itemsHold(const ListItem* item, size_t count, const ConditionTable& evals, const Buffers& buffers)
{
    // Conditions on one key code are alternatives; different key codes must all hold.
    // Usually each buffer is one character or none: one bit of each condition says.
    const uint64_t* const tests = evals.tests.data();
    const ListItem* const end = item + count;
    for (const ListItem* p = item; p != end;) {
        uint64_t test = tests[p->condition];
        const uint8_t key = ConditionTable::key(test);
        const unsigned bit = buffers.bit(key);
        if (bit == ConditionTable::textBit)
            return itemsHoldOnTexts(item, count, evals, buffers);
        uint64_t held = test >> bit;
        while (++p != end && ConditionTable::key(test = tests[p->condition]) == key)
            held |= test >> bit;
        if (!(held & 1u))
            return false;
    }
    return true;
}

struct WmiEntry {
    uint32_t wmi = 0;       // the three characters, see wmiKey
    uint64_t yearCodes = 0; // bit c - '0' for each year code c (a VIN that gets this far holds only 0-9, A-Z)
    uint8_t mask = 0;
    uint8_t region = 0;
    int16_t make = 0;
    int16_t valueA = 0;
    int16_t valueO = 0;
    int16_t group = 0;
    int16_t conditionList = 0;
    uint16_t tests = 0;     // the compiled WMI condition list: ListItems, or badList
    uint32_t testStart = 0;
    int dataSet = 0;
    // Where the vehicle group's records and their items lie (none for a group the
    // vehicle table does not have), to ask for them as soon as the entry may be the one.
    uint32_t records = 0, recordsEnd = 0, items = 0, itemsEnd = 0;
};

// The first three characters as one number, for the sorted WMI index.
inline uint32_t wmiKey(std::string_view wmi)
{
    uint32_t k = 0;
    for (size_t i = 0; i < 3; ++i)
        k = (k << 8) | (i < wmi.size() ? static_cast<unsigned char>(wmi[i]) : 0u);
    return k;
}

struct ExtNode {
    std::string condition;
    int16_t next = 0;
    int16_t child = 0;
    int16_t addl = 0;
    int16_t description = 0;
};

struct ExtAddl {
    int16_t next = 0;
    int16_t lista = 0;
    int16_t opisy = 0;
};

// One extension file (NK_eData).
struct ExtSet {
    std::string title;
    uint8_t key = 0;
    std::vector<uint8_t> params;
    int16_t lowest = 0;
    std::vector<int16_t> fromCars;
    std::vector<std::string> info, opisy, lista;
    std::vector<ExtNode> nodes;
    std::vector<ExtAddl> addl;
};

// One data file (NK_Data). ADDITIONAL, CARS_EVALS and WMI_EVALS are read only to be
// compiled into CARS and the WMI entries.
struct DataSet {
    std::string title;
    std::string shortName;
    CodedTable allKeys;
    CarTable cars;
    ConditionTable evals;
    std::vector<std::string> manufactures;
    std::vector<std::unique_ptr<ExtSet>> extensions;
};

// The data sets of this thread, shared by every decoder object of the thread.
struct ThreadData {
    std::vector<std::unique_ptr<DataSet>> sets;  // data set n at index n - 1
    std::vector<std::string> names;
    int current = 0;
    std::unique_ptr<Arena> arena;  // the sets' tables

    // huge: whether the first load that needs the arena reads large data.
    Arena& tables(bool huge)
    {
        if (!arena)
            arena = std::make_unique<Arena>(huge ? size_t(32) << 20 : size_t(1) << 20, huge);
        return *arena;
    }
    void clear()
    {
        sets.clear();
        names.clear();
        current = 0;
        arena.reset();
    }
    DataSet& set(int n)
    {
        if (n < 1 || static_cast<size_t>(n) > sets.size())
            subscript();
        return *sets[static_cast<size_t>(n) - 1];
    }
};

ThreadData& threadData();

} // namespace nk
