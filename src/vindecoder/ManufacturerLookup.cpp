// The manufacturer lookup: the VIN's first three characters in the WMI index of all
// data sets, the entry's layout mask and year codes, its condition list; and the
// manufacturer-code-only decode from the WMI file when no data set has the WMI.
#include "DecoderState.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace nk {

namespace {

// Model year of a year character. The 30 codes run from 1980 to 2009 and again
// from 2010 to 2039; a letter in the VIN's 7th position selects the later cycle.
struct Year {
    char digits[4];
    std::string_view text() const { return std::string_view(digits, 4); }
};

Year modelYear(char code, char seventh)
{
    static const char* const codes = "ABCDEFGHJKLMNPRSTVWXY123456789";
    const char* p = code ? std::strchr(codes, code) : nullptr;
    int year = p ? 1980 + static_cast<int>(p - codes) : 1980;
    if (p && std::isalpha(static_cast<unsigned char>(seventh)))
        year += 30;
    Year y{};
    for (int i = 3; i >= 0; --i, year /= 10)
        y.digits[i] = static_cast<char>('0' + year % 10);
    return y;
}

} // namespace

namespace {

constexpr size_t slotCount = 36 * 36 * 36;
// The year codes a VIN can have, 0-9 and A-Z (bits c - '0').
constexpr uint64_t yearCodeBits = (uint64_t(1) << ('Z' - '0' + 1)) - 1;

int slotChar(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'Z')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

// The slot of a WMI (see wmiKey), -1 for one that no VIN can have.
long wmiSlot(uint32_t key)
{
    const int a = slotChar(key >> 16), b = slotChar((key >> 8) & 0xFF), c = slotChar(key & 0xFF);
    if (a < 0 || b < 0 || c < 0)
        return -1;
    return (a * 36 + b) * 36 + c;
}

} // namespace

void DecoderState::indexWmis()
{
    // A counting sort by slot keeps the entries of one WMI in index order.
    wmiSlots.assign(slotCount + 1, 0);
    size_t total = 0;
    for (size_t i = 1; i < wmiIndex.size(); ++i) {
        const long slot = wmiSlot(wmiIndex[i].wmi);
        if (slot >= 0) {
            ++wmiSlots[static_cast<size_t>(slot) + 1];
            ++total;
        }
    }
    for (size_t s = 1; s <= slotCount; ++s)
        wmiSlots[s] += wmiSlots[s - 1];
    wmiOrder.assign(total, 0);
    wmiYears.assign(total, 0);
    std::vector<uint32_t> fill(wmiSlots.begin(), wmiSlots.end() - 1);
    for (size_t i = 1; i < wmiIndex.size(); ++i) {
        const WmiEntry& e = wmiIndex[i];
        const long slot = wmiSlot(e.wmi);
        if (slot < 0)
            continue;
        const uint32_t k = fill[static_cast<size_t>(slot)]++;
        wmiOrder[k] = static_cast<uint32_t>(i);
        const uint64_t set = e.dataSet >= 0 && e.dataSet < 255 ? static_cast<uint64_t>(e.dataSet) : 255u;
        wmiYears[k] = (e.yearCodes & yearCodeBits) | uint64_t(e.mask) << 48 | set << 56;
    }
    wmiIndexed = wmiIndex.size();
}

bool DecoderState::lookup()
{
    bool found = false;
    const WmiEntry* chosen = nullptr;
    const MaskLayout* chosenLayout = nullptr;
    const MaskLayout* filled = nullptr;
    // The entries of this WMI in index order, reached through the slots (built again
    // if a load that stopped part way left entries they do not hold).
    if (wmiIndexed != wmiIndex.size())
        indexWmis();
    const long slot = wmiSlot(wmiKey(std::string_view(vin).substr(0, 3)));
    const uint32_t* it = wmiOrder.data();
    const uint32_t* last = it;
    if (slot >= 0) {
        last = it + wmiSlots[static_cast<size_t>(slot) + 1];
        it += wmiSlots[static_cast<size_t>(slot)];
    }
    // The entries lie next to each other in the index: fetch them together.
    for (const uint32_t* p = it; p != last; ++p)
        __builtin_prefetch(&wmiIndex[*p]);
    ThreadData& data = threadData();
    // Per layout mask, the bit of the VIN's year character in the year codes (64 when
    // the VIN is too short to have one), or noBit for a mask whose entries take the
    // full path (it has no year position, or is shorter than the VIN).
    constexpr uint8_t noBit = 0xFF;
    uint8_t yearBits[256];
    const size_t maskCount = std::min<size_t>(layouts.size(), 256);
    for (size_t m = 0; m < maskCount; ++m) {
        const MaskLayout& layout = layouts[m];
        const auto dpos = static_cast<size_t>(layout.yearPosition);
        const unsigned bit = dpos < vin.size() ? static_cast<unsigned char>(vin[dpos]) - unsigned('0') : 64u;
        yearBits[m] = layout.yearPosition < 0 || layout.size < vin.size() || (bit < 64 && !((yearCodeBits >> bit) & 1u))
                          ? noBit
                          : static_cast<uint8_t>(bit);
    }
    const uint64_t* years = wmiYears.data() + (it - wmiOrder.data());
    // An entry of another model year, whose layout and data set are sound, only says
    // that the WMI is known.
    const size_t setCount = std::min<size_t>(data.sets.size(), 254);
    auto otherYear = [&](uint64_t y) {
        const size_t mask = (y >> 48) & 0xFF;
        const unsigned bit = mask < maskCount ? yearBits[mask] : noBit;
        return bit != noBit && (y >> 56) - 1 < setCount && (bit >= 64 || !((y >> bit) & 1u));
    };
    for (; it != last; ++it, ++years) {
        if (otherYear(*years)) {
            const uint64_t* past = years + 1;
            while (past != years + (last - it) && otherYear(*past))
                ++past;
            found = true;
            data.current = static_cast<int>(past[-1] >> 56);
            yearUnavailable = true;
            it += past - years - 1;
            years = past - 1;
            continue;
        }
        const WmiEntry& e = wmiIndex[*it];
        found = true;
        data.current = e.dataSet;
        DataSet& ds = data.set(e.dataSet);
        const MaskLayout& layout = at(layouts, e.mask);
        if (layout.yearPosition < 0)
            throw Failure{5, "Invalid procedure call or argument"};
        if (layout.size < vin.size())
            subscript();
        const size_t dpos = static_cast<size_t>(layout.yearPosition);
        // The character test has passed, so the year character is 0-9 or A-Z: a bit of the mask.
        const unsigned yearBit = dpos < vin.size() ? static_cast<unsigned char>(vin[dpos]) - 48u : 64u;
        if (yearBit >= 64 || !((e.yearCodes >> yearBit) & 1u)) {
            yearUnavailable = true;
            continue;
        }
        // Most often the first entry of the model year is the one.
        prefetchGroup(ds, e);
        // Entries with the same layout mask read the same buffers.
        if (filled != &layout) {
            buffers.fill(layout, vin);
            filled = &layout;
        }
        if (e.tests == badList)
            subscript();
        if (itemsHold(wmiTests.data() + e.testStart, e.tests, ds.evals, buffers)) {
            chosen = &e;
            chosenLayout = &layout;
            break;
        }
    }
    if (!chosen)
        return found && yearUnavailable ? true : false;
    const WmiEntry& e = *chosen;
    DataSet& ds = data.set(e.dataSet);
    for (const int16_t v : {e.valueA, e.valueO})
        if (v >= 0 && static_cast<size_t>(v) < ds.allKeys.rows.size())
            __builtin_prefetch(&ds.allKeys.rows[static_cast<size_t>(v)]);
    yearUnavailable = false;
    group = e.group;
    addValue('J', badCheck ? std::string_view("#") : buffers.get('J'));
    addValue('h', buffers.get('h'));
    addValue('K', at(regions, e.region));
    const size_t dpos = static_cast<size_t>(chosenLayout->yearPosition);
    addValue('d', modelYear(vin[dpos], vin.size() > 6 ? vin[6] : '\0').text());
    addValue('Y', at(ds.manufactures, e.make));
    addValue('a', ds.allKeys.text(e.valueA));
    addValue('o', ds.allKeys.text(e.valueO));
    return true;
}

bool DecoderState::wmiOnly()
{
    const std::vector<uint8_t>& img = wmiImage;
    if (img.size() < 16)
        return false;
    Reader t(img, img.size() - 16);
    const int32_t o1 = t.i32(), o2 = t.i32(), o3 = t.i32(), o4 = t.i32();
    const long end = static_cast<long>(img.size()) - 16;
    auto valid = [&](int32_t a, int32_t b) { return a >= 0 && a <= b && b <= end; };
    if (!valid(o1, o2) || !valid(o2, o3) || !valid(o3, o4) || !valid(o4, static_cast<int32_t>(end)))
        throw Failure{9, "Subscript out of range"};
    int16_t maker = 0, value = 0;
    uint8_t region = 0;
    bool entry = false;
    for (long p = o4; p + 8 <= end; p += 8) {
        Reader r(img, static_cast<size_t>(p));
        const int16_t m = r.i16();
        const int16_t v = r.i16();
        const uint8_t reg = r.u8();
        if (std::memcmp(r.bytes(3), vin.data(), 3) == 0) {
            maker = m;
            value = v;
            region = reg;
            entry = true;
            break;
        }
    }
    if (!entry)
        return false;
    bool all = true;
    {
        bool found = false;
        for (Reader r(img, static_cast<size_t>(o1)); static_cast<long>(r.pos()) < o2;) {
            const uint8_t id = r.u8();
            const uint8_t len = r.u8();
            const std::string s = r.text(len);
            if (static_cast<long>(r.pos()) > o2)
                subscript();
            if (id == region) {
                addValue('K', s);
                found = true;
                break;
            }
        }
        all = all && found;
    }
    auto wide = [&](int32_t from, int32_t to, int16_t wanted, uint8_t key) {
        for (Reader r(img, static_cast<size_t>(from)); static_cast<long>(r.pos()) < to;) {
            const int16_t id = r.i16();
            const int16_t len = r.i16();
            if (len < 0)
                subscript();
            const std::string s = r.text(static_cast<size_t>(len));
            if (static_cast<long>(r.pos()) > to)
                subscript();
            if (id == wanted) {
                addValue(key, s);
                return true;
            }
        }
        return false;
    };
    all = wide(o2, o3, maker, 'Y') && all;
    all = wide(o3, o4, value, 'o') && all;
    addValue('d', modelYear(vin.size() > 9 ? vin[9] : '\0', vin.size() > 6 ? vin[6] : '\0').text());
    return all;
}

} // namespace nk
