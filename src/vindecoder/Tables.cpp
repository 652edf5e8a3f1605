// Reading the sections of a data file into its tables. Each section is read twice:
// once to count (with every check, so a damaged file fails where it always did) and
// once to fill tables of exactly the right size, without temporary copies.
#include "Tables.h"

#include <algorithm>
#include <cstring>

namespace nk {

void CountedTable::read(Reader& r, Arena& arena)
{
    // A section starts with the row count and the most values a row may hold. Then come (row,
    // value) pairs of 16-bit numbers, ended by a pair whose row is 0.
    const int16_t n = r.i16();
    const uint8_t width = r.u8();
    if (n < 0)
        subscript();
    Array<int32_t> counts;  // count of row r at r + 1
    // n + 2 entries, so that after the sum and shift below every row from 0 to n has its values at
    // [start[r], start[r + 1]).
    counts.allocate(arena, static_cast<size_t>(n) + 2);
    std::fill(counts.begin(), counts.end(), 0);
    // The fill pass rereads the pairs from this copy. r itself ends past the terminating pair,
    // where the next section starts.
    const Reader body = r;
    size_t total = 0;
    for (;;) {
        const int16_t row = r.i16();
        r.i16();
        if (row == 0)
            break;
        // A row outside 1..n, or one given more than width values, fails through subscript()
        // before any room is allocated for the values.
        if (row < 0 || row > n)
            subscript();
        if (++counts[static_cast<size_t>(row) + 1] > width)
            subscript();
        ++total;
    }
    // Running sum: with n = 2 and pairs for rows 1, 2, 1, the counts [0 0 2 1] become [0 0 2 3].
    for (size_t i = 1; i < counts.size(); ++i)
        counts[i] += counts[i - 1];
    // counts[r] is now where row r begins; filling moves it to where row r ends,
    // which is where row r + 1 begins.
    values.allocate(arena, total);
    Reader fill = body;
    // Exactly total pairs are reread. In the example, rows 1, 2, 1 land at places 0, 2, 1 and
    // leave the counts at [0 2 3 3].
    for (size_t k = 0; k < total; ++k) {
        const int16_t row = fill.i16();
        values[static_cast<size_t>(counts[static_cast<size_t>(row)]++)] = fill.i16();
    }
    // The shift undoes the moves, giving [0 0 2 3]: row 1 is [0, 2) and row 2 is [2, 3).
    for (size_t i = counts.size() - 1; i > 0; --i)
        counts[i] = counts[i - 1];
    counts[0] = 0;
    start = counts;
}

void CodedTable::set(size_t i, uint8_t key, std::string_view text)
{
    if (used + text.size() > texts.size())
        subscript();  // read() keeps room for what is set afterwards
    // Setting a row again points it at the new text, and the old bytes stay in the pool unused.
    rows[i] = Row{static_cast<uint32_t>(used), static_cast<uint16_t>(text.size()), key, true};
    // An empty view may have a null pointer, so nothing is copied for it.
    if (!text.empty())
        std::memcpy(texts.data() + used, text.data(), text.size());
    used += text.size();
}

void CodedTable::read(Reader& r, Arena& arena, size_t spare)
{
    // Each entry is a length byte, a 16-bit id, a key byte and the text. An id of 0 ends the
    // section right after its length byte and id.
    const int16_t n = r.i16();
    if (n < 0)
        subscript();
    size_t length = 0;
    {
        // A first pass on a copy checks the ids (1..n) and sums the lengths, so the pool is
        // allocated only once. The second pass on r relies on those checks and leaves r after the
        // section.
        Reader scan = r;
        for (;;) {
            const uint8_t len = scan.u8();
            const int16_t id = scan.i16();
            if (id == 0)
                break;
            if (id < 0 || id > n)
                subscript();
            scan.u8();
            scan.skip(len);
            length += len;
        }
    }
    // Row 0 and any row the file skips stay Row{}, with no key and an empty text.
    rows.allocate(arena, static_cast<size_t>(n) + 1);
    std::fill(rows.begin(), rows.end(), Row{});
    texts.allocate(arena, length + spare);
    used = 0;
    for (;;) {
        const uint8_t len = r.u8();
        const int16_t id = r.i16();
        if (id == 0)
            break;
        const uint8_t key = r.u8();
        set(static_cast<size_t>(id), key, std::string_view(r.bytes(len), len));
    }
}

uint64_t ConditionTable::charMask(std::string_view text)
{
    uint64_t mask = 0;
    for (const char c : text) {
        // Characters below '0' wrap to large unsigned values, so only '0' to 'o' give a bit: "1A"
        // sets bits 1 and 17.
        const unsigned bit = static_cast<unsigned char>(c) - static_cast<unsigned char>(first);
        if (bit < 64)
            mask |= uint64_t(1) << bit;
    }
    return mask;
}

uint64_t ConditionTable::vinCharacters(std::string_view text)
{
    uint64_t set = 0;
    for (const char c : text) {
        // Characters outside the VIN set are skipped: "A9" sets bits 10 and 9.
        const unsigned bit = vinBits.bit[static_cast<unsigned char>(c)];
        if (bit != 0xFF)
            set |= uint64_t(1) << bit;
    }
    return set;
}

void ConditionTable::read(Reader& r, Arena& arena)
{
    CodedTable::read(r, arena);
    // Every row gets a test word, row 0 and unfilled rows included; those get key 0 and only the
    // empty-buffer bit.
    tests.allocate(arena, rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        tests[i] = vinCharacters(text(rows[i])) | uint64_t(rows[i].hasKey ? rows[i].key : 0) << 33 |
                   uint64_t(1) << emptyBit;
}

uint16_t compileList(const CountedTable& table, long list, const ConditionTable& evals, ListItem* out)
{
    if (list == 0)
        return 0;
    // A list outside table, or a condition outside evals, gives badList before anything is written
    // to out.
    if (list < 0 || static_cast<size_t>(list) + 1 >= table.start.size())
        return badList;
    int count = 0;
    const int16_t* numbers = table.row(list, count);
    struct Item {
        int16_t condition;
        uint8_t key;
        bool always;  // a row the file did not fill: holds whatever the VIN
    };
    // This is enough for any row, since read() caps a row at width values and width is one byte.
    Item items[256];
    for (int i = 0; i < count; ++i) {
        const long n = numbers[i];
        if (n < 0 || static_cast<size_t>(n) >= evals.size())
            return badList;
        const CodedTable::Row& c = evals.rows[static_cast<size_t>(n)];
        // An unfilled row has no key code, so it sorts under 0 and is marked always.
        items[i] = Item{numbers[i], c.hasKey ? c.key : uint8_t(0), !c.hasKey};
    }
    // By key code, keeping the list's order within a key code (lists are short).
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && items[j - 1].key > items[j].key; --j)
            std::swap(items[j - 1], items[j]);
    // Each run of one key code is kept or dropped as a whole, because one alternative that always
    // holds makes the whole run hold. Keys 2, 1, none, 2 sort to none, 1, 2, 2; the first run is
    // dropped and 3 items are written.
    uint16_t kept = 0;
    for (int i = 0; i < count;) {
        int j = i;
        bool always = false;
        for (; j < count && items[j].key == items[i].key; ++j)
            always = always || items[j].always;
        if (!always)
            for (int k = i; k < j; ++k)
                out[kept++] = ListItem{static_cast<uint16_t>(items[k].condition)};
        i = j;
    }
    return kept;
}

void CarTable::read(Reader& r, Arena& arena, Arena& scratch)
{
    // The header holds a 16-bit value not used here, the row count and the most records one row
    // may hold.
    r.i16();
    const int16_t rows = r.i16();
    const int16_t width = r.i16();
    if (rows < 0 || width < 0)
        subscript();
    Array<uint32_t> counts;  // count of row r at r + 1
    counts.allocate(arena, static_cast<size_t>(rows) + 2);
    std::fill(counts.begin(), counts.end(), 0u);
    // Each entry is key, length, record number (0 ends the section), row, text and value. r ends
    // past the terminator.
    const Reader body = r;
    size_t total = 0, length = 0;
    for (;;) {
        r.u8();
        const uint8_t len = r.u8();
        const int16_t recno = r.i16();
        if (recno == 0)
            break;
        const int16_t row = r.i16();
        const char* text = r.bytes(len);
        r.i16();
        // Rows below 1 are skipped in both passes, so they take no place and no text.
        if (row < 1)
            continue;
        if (row > rows)
            subscript();
        if (static_cast<long>(counts[static_cast<size_t>(row) + 1]) >= width)
            subscript();
        ++counts[static_cast<size_t>(row) + 1];
        ++total;
        // Only matchLater texts are stored; empty and one-character texts are held by the code
        // itself.
        if (matchCode(std::string_view(text, len)) == matchLater)
            length += len;
    }
    for (size_t i = 1; i < counts.size(); ++i)
        counts[i] += counts[i - 1];
    // One record more than the file holds: the end marker, whose itemAt shows where the last
    // record's items end.
    records.allocate(arena, total + 1);
    // The texts and their offsets wait in scratch until compile copies them into items.
    m_texts.allocate(scratch, length);
    m_textAt.allocate(scratch, total);
    size_t used = 0;
    Reader fill = body;
    for (;;) {
        const uint8_t key = fill.u8();
        const uint8_t len = fill.u8();
        const int16_t recno = fill.i16();
        if (recno == 0)
            break;
        const int16_t row = fill.i16();
        const char* text = fill.bytes(len);
        const int16_t value = fill.i16();
        if (row < 1)
            continue;
        // As in CountedTable::read, counts[row] moves from the row's start to its end.
        const size_t i = counts[static_cast<size_t>(row)]++;
        CarRecord& rec = records[i];
        rec = CarRecord{};
        rec.number = recno;
        rec.value = value;
        rec.key = key;
        rec.code = matchCode(std::string_view(text, len));
        m_textAt[i] = static_cast<uint32_t>(used);
        if (rec.code == matchLater) {
            std::memcpy(m_texts.data() + used, text, len);
            used += len;
            // The text's length waits in the record until compile.
            rec.itemAt = len;
        }
    }
    for (size_t i = counts.size() - 1; i > 0; --i)
        counts[i] = counts[i - 1];
    counts[0] = 0;
    start = counts;
    records[total] = CarRecord{};
}

void CarTable::compile(const CountedTable& carsEvals, const CountedTable& additional, const ConditionTable& evals,
                       Arena& arena)
{
    // start has rows + 2 entries, so this covers rows 0 to rows; row 0 has no records.
    const size_t rowCount = start.size() - 1;
    const size_t total = records.size() - 1;
    // Room for every condition of every record's list, its text and exactly its extra values.
    auto has = [](const CountedTable& t, long row) { return row >= 0 && static_cast<size_t>(row) + 1 < t.start.size(); };
    size_t room = 0;
    for (size_t i = 0; i < total; ++i) {
        const CarRecord& rec = records[i];
        // itemAt still holds the text length here, so 5 characters take 1 + 3 items.
        if (rec.code == matchLater)
            room += 1 + (rec.itemAt + 1) / 2;
        // The list's count is an upper bound, since compileList may drop runs or fail. The unused
        // rest is given back at the end.
        if (has(carsEvals, rec.number))
            room += static_cast<size_t>(carsEvals.count(rec.number));
        if (has(additional, rec.number))
            room += static_cast<size_t>(additional.count(rec.number));
    }
    itemStart.allocate(arena, rowCount + 1);
    items.allocate(arena, room);
    size_t at = 0;
    for (size_t row = 0; row < rowCount; ++row) {
        itemStart[row] = static_cast<uint32_t>(at);
        // Records are placed in storage order, so the next record's itemAt is where this record's
        // items end.
        for (uint32_t i = start[row]; i < start[row + 1]; ++i) {
            CarRecord& rec = records[i];
            const size_t length = rec.itemAt;
            rec.itemAt = static_cast<uint32_t>(at);
            // compileList writes nothing when it returns badList; the flag makes testCount() give
            // 0.
            const uint16_t tests = compileList(carsEvals, rec.number, evals, items.data() + at);
            if (tests == badList) {
                rec.flags |= CarRecord::badTests;
            } else {
                rec.tests = static_cast<uint8_t>(tests);
                at += tests;
            }
            if (rec.code == matchLater) {
                // The text follows the tests: one item with its length, then its bytes two per
                // item, with an odd length padded by a zero byte.
                items[at++] = ListItem{static_cast<uint16_t>(length)};
                char* const text = reinterpret_cast<char*>(items.data() + at);
                std::memcpy(text, m_texts.data() + m_textAt[i], length);
                if (length % 2)
                    text[length] = '\0';
                at += (length + 1) / 2;
            }
            // With no ADDITIONAL row, extrasOf reports badList for this record.
            if (!has(additional, rec.number)) {
                rec.flags |= CarRecord::badExtras;
                continue;
            }
            int count = 0;
            const int16_t* values = additional.row(rec.number, count);
            for (int k = 0; k < count; ++k)
                items[at++] = ListItem{static_cast<uint16_t>(values[k])};
        }
    }
    itemStart[rowCount] = static_cast<uint32_t>(at);
    // The end marker's itemAt closes the last record's items for extrasOf.
    records[total].itemAt = static_cast<uint32_t>(at);
    // The room was an upper bound, so only the items actually used are kept, and count follows so
    // that size() matches.
    arena.shrinkLast(items.data(), items.size() * sizeof(ListItem), at * sizeof(ListItem));
    items.count = at;
    m_texts = {};
    m_textAt = {};
}

// Held through a plain pointer so that a decoder object destroyed after the thread's
// own thread-local objects (a static one, at program exit) still finds it.
thread_local ThreadData* tlsData = nullptr;

ThreadData& threadData()
{
    // Each thread gets its own ThreadData, created on its first call.
    if (!tlsData)
        tlsData = new ThreadData;
    return *tlsData;
}

} // namespace nk
