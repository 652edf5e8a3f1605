/*
 * Encodes the parsed source into the decoder's binary files. Out is a growing byte buffer with
 * range-checked little-endian writers, and the helpers in the unnamed namespace lay out the
 * recurring table shapes. systemFile, dataFile and extensionFile each fill a 256-byte header,
 * append their tables in a fixed order and pass the result through scramble. wmiFile has no
 * header, is not scrambled and ends with the offsets of its four sections. A value that does not
 * fit its field throws std::runtime_error.
 */
#include "NkWriter.h"

#include <fstream>
#include <stdexcept>

namespace nkbuild {

namespace {

class Out {
public:
    std::vector<uint8_t> b;
    void u8(int v)
    {
        if (v < 0 || v > 255)
            throw std::runtime_error("value " + std::to_string(v) + " does not fit in a byte");
        b.push_back(static_cast<uint8_t>(v));
    }
    void i16(int v)
    {
        if (v < -32768 || v > 32767)
            throw std::runtime_error("value " + std::to_string(v) + " does not fit in 16 bits");
        // Stored as two's complement, low byte first: -2 becomes FE FF.
        const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
        b.push_back(static_cast<uint8_t>(u & 0xff));
        b.push_back(static_cast<uint8_t>(u >> 8));
    }
    void i32(int64_t v)
    {
        // No range check: only the low 32 bits are kept.
        const auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>((u >> (8 * i)) & 0xff));
    }
    void raw(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
    void text8(const std::string& s)
    {
        // Only checks the length; callers write the length byte and the text themselves.
        if (s.size() > 255)
            throw std::runtime_error("text longer than 255 characters: " + s.substr(0, 40));
    }
    // A fixed-size field in the plain header.
    void at(size_t offset, const std::string& s, size_t size)
    {
        // Grows the buffer with zeros when needed, then writes exactly size bytes: the text is
        // cut, or padded with spaces.
        if (b.size() < offset + size)
            b.resize(offset + size, 0);
        for (size_t i = 0; i < size; ++i)
            b[offset + i] = i < s.size() ? static_cast<uint8_t>(s[i]) : static_cast<uint8_t>(' ');
    }
};

void shortText(Out& o, int index, const std::string& s)
{
    o.text8(s);
    // The tables built from short texts end with two zero bytes, which an empty text at index 0
    // would imitate.
    if (s.empty() && index == 0)
        throw std::runtime_error("an empty text at index 0 would end its table");
    o.u8(static_cast<int>(s.size()));
    o.u8(index);
    o.raw(s);
}

template <class Map>
int maxKey(const Map& m)
{
    // std::map is ordered, so the last key is the largest; an empty map gives 0.
    return m.empty() ? 0 : m.rbegin()->first;
}

// rowCount: the table has at least this many rows, so every record number has one.
void counted(Out& o, const std::map<int, std::vector<int>>& rows, int rowCount = 0)
{
    // The header is the larger of the highest row and rowCount, then the longest list as a byte.
    // Each value becomes a (row, value) pair and a (0, 0) pair ends the table, so row 0 is
    // refused. For example, {2:{5,6}, 4:{7}} with rowCount 3 writes 4, 2, (2,5), (2,6), (4,7),
    // (0,0).
    size_t width = 0;
    for (const auto& [row, values] : rows)
        width = std::max(width, values.size());
    o.i16(std::max(maxKey(rows), rowCount));
    o.u8(static_cast<int>(width));
    for (const auto& [row, values] : rows) {
        if (row < 1)
            throw std::runtime_error("rows of a counted table start at 1");
        for (int v : values) {
            o.i16(row);
            o.i16(v);
        }
    }
    o.i16(0);
    o.i16(0);
}

void codedTable(Out& o, const std::map<int, Coded>& rows)
{
    o.i16(maxKey(rows));
    // Each row is a length byte, an i16 id, a key byte and the text. The end mark is a zero length
    // with id 0, which no row can carry because ids start at 1, even when its text is empty.
    for (const auto& [id, c] : rows) {
        if (id < 1)
            throw std::runtime_error("coded rows start at 1");
        o.text8(c.text);
        o.u8(static_cast<int>(c.text.size()));
        o.i16(id);
        // Casting to uint8_t first turns a negative char into 128 to 255, so the range check in u8
        // passes.
        o.u8(static_cast<uint8_t>(c.key));
        o.raw(c.text);
    }
    o.u8(0);
    o.i16(0);
}

void texts16(Out& o, const std::map<int, std::string>& t)
{
    // Written densely from index 0 to the highest key, with gaps as empty texts: {1:"a", 3:"bc"}
    // writes 3, then entries for 0:"", 1:"a", 2:"", 3:"bc".
    const int n = maxKey(t);
    o.i16(n);
    for (int i = 0; i <= n; ++i) {
        auto it = t.find(i);
        const std::string s = it == t.end() ? std::string() : it->second;
        o.i16(static_cast<int>(s.size()));
        o.raw(s);
    }
}

} // namespace

void scramble(std::vector<uint8_t>& bytes)
{
    // Working backwards, each byte from index 259 on is XORed with its predecessor while that byte
    // still holds its plain value. Bytes 0 to 258 stay plain, and a forward pass with the same XOR
    // restores the rest.
    for (size_t i = bytes.size(); i-- > 258;)
        bytes[i] = static_cast<uint8_t>(bytes[i] ^ bytes[i - 1]);
}

std::vector<uint8_t> systemFile(const SystemData& s)
{
    Out o;
    // The tables follow the 256-byte header, so they start at offset 256.
    o.b.assign(256, 0);
    o.at(0, "NKSYSTEM", 8);
    o.at(183, s.version, 11);
    // Each key name is a short text indexed by its key code, ended by two zero bytes.
    for (const auto& [code, name] : s.keyNames)
        shortText(o, code, name);
    o.u8(0);
    o.u8(0);
    auto list = [&](const std::vector<std::string>& v) {
        if (v.empty() || v.size() > 256)
            throw std::runtime_error("a list of the system file needs 1 to 256 entries");
        // The count is stored minus one so 256 entries fit in a byte; empty entries are skipped,
        // and each written entry carries its own index.
        o.u8(static_cast<int>(v.size()) - 1);
        for (size_t i = 0; i < v.size(); ++i)
            if (!v[i].empty())
                shortText(o, static_cast<int>(i), v[i]);
        o.u8(0);
        o.u8(0);
    };
    list(s.masks);
    list(s.regions);
    list(s.messages);
    o.u8(static_cast<int>(s.order.size()));
    for (uint8_t c : s.order)
        o.u8(c);
    scramble(o.b);
    return o.b;
}

std::vector<uint8_t> dataFile(const DataSetData& d)
{
    Out o;
    o.b.assign(256, 0);
    o.at(0, "NK DATA", 7);
    o.at(128, d.title, 32);
    o.at(195, std::string(), 61);
    // Bytes 195 to 255 hold the version, copied raw and filled with zeros rather than spaces.
    for (size_t i = 0; i < d.version.size() && i < 61; ++i)
        o.b[195 + i] = static_cast<uint8_t>(d.version[i]);
    for (size_t i = d.version.size(); i < 61; ++i)
        o.b[195 + i] = 0;

    // The additional and car-list tables get at least as many rows as the highest vehicle record
    // number, so every record has a row.
    int lastRecord = 0;
    for (const CarRecord& c : d.cars)
        lastRecord = std::max(lastRecord, c.number);
    counted(o, d.additional, lastRecord);
    codedTable(o, d.values);
    {
        // Rows is the larger of groupCount and the highest group, and width is the most records
        // sharing one group: groups 1, 1, 3 with groupCount 2 give 3 rows and width 2.
        int rows = d.groupCount;
        std::map<int, int> perRow;
        for (const CarRecord& c : d.cars) {
            rows = std::max(rows, c.group);
            ++perRow[c.group];
        }
        int width = 0;
        for (const auto& [row, n] : perRow)
            width = std::max(width, n);
        o.i16(0);
        o.i16(rows);
        o.i16(width);
        for (const CarRecord& c : d.cars) {
            if (c.number < 1)
                throw std::runtime_error("vehicle record numbers start at 1");
            o.text8(c.text);
            o.u8(static_cast<uint8_t>(c.key));
            o.u8(static_cast<int>(c.text.size()));
            o.i16(c.number);
            o.i16(c.group);
            o.raw(c.text);
            o.i16(c.value);
        }
        // The end mark is two zero bytes and a zero i16; a real record cannot match it, because
        // its number is at least 1.
        o.u8(0);
        o.u8(0);
        o.i16(0);
    }
    counted(o, d.carLists, lastRecord);
    counted(o, d.wmiLists);
    codedTable(o, d.conditions);
    // Makes are stored as the highest id, then length, id and name per make, ended by a zero byte
    // and a zero i16.
    o.i16(maxKey(d.makes));
    for (const auto& [id, name] : d.makes) {
        o.text8(name);
        o.u8(static_cast<int>(name.size()));
        o.i16(id);
        o.raw(name);
    }
    o.u8(0);
    o.i16(0);
    o.i16(static_cast<int>(d.wmi.size()));
    for (const WmiRecord& w : d.wmi) {
        if (w.wmi.size() != 3)
            throw std::runtime_error("a WMI has three characters: " + w.wmi);
        if (w.yearCodes < 1)
            throw std::runtime_error("WMI " + w.wmi + " needs a year-code condition");
        o.i16(w.yearCodes);
        o.raw(w.wmi);
        o.u8(w.mask);
        o.u8(w.region);
        o.i16(w.make);
        o.i16(w.valueA);
        o.i16(w.valueO);
        o.i16(w.group);
        o.i16(w.conditionList);
    }
    o.b.insert(o.b.end(), 17, 0);
    scramble(o.b);
    return o.b;
}

std::vector<uint8_t> extensionFile(const ExtensionData& e)
{
    Out o;
    o.b.assign(256, 0);
    o.at(0, "NK EXT", 6);
    o.at(128, e.title, 32);
    o.u8(static_cast<uint8_t>(e.key));
    for (uint8_t p : e.params) {
        if (p == 0)
            throw std::runtime_error("a depth key code cannot be 0");
        o.u8(p);
    }
    o.u8(0);
    // fromCars is written densely from its lowest to its highest record, with 0 in the gaps: {3:7,
    // 5:9} writes 3, 5, 7, 0, 9, and an empty map writes 1, 0 and no entries.
    const int lowest = e.fromCars.empty() ? 1 : e.fromCars.begin()->first;
    const int highest = e.fromCars.empty() ? 0 : e.fromCars.rbegin()->first;
    o.i16(lowest);
    o.i16(highest);
    for (int r = lowest; r <= highest; ++r) {
        auto it = e.fromCars.find(r);
        o.i16(it == e.fromCars.end() ? 0 : it->second);
    }
    texts16(o, e.info);
    texts16(o, e.opisy);
    texts16(o, e.lista);
    {
        const int n = maxKey(e.nodes);
        o.i16(n);
        for (int i = 0; i <= n; ++i) {
            auto it = e.nodes.find(i);
            const ExtNode node = it == e.nodes.end() ? ExtNode{} : it->second;
            o.i16(static_cast<int>(node.condition.size()));
            o.raw(node.condition);
            o.i16(node.next);
            o.i16(node.child);
            o.i16(node.addl);
            o.i16(node.description);
        }
    }
    {
        const int n = maxKey(e.addl);
        o.i16(n);
        for (int i = 0; i <= n; ++i) {
            auto it = e.addl.find(i);
            const ExtAddl a = it == e.addl.end() ? ExtAddl{} : it->second;
            o.i16(a.next);
            o.i16(a.lista);
            o.i16(a.opisy);
        }
    }
    scramble(o.b);
    return o.b;
}

std::vector<uint8_t> wmiFile(const WmiFileData& w)
{
    Out o;
    // o1 is always 0, since the file has no header. The four offsets go into a trailer written
    // last, so the final 16 bytes give the start of each section.
    const int64_t o1 = static_cast<int64_t>(o.b.size());
    for (const auto& [id, text] : w.regions) {
        o.text8(text);
        o.u8(id);
        o.u8(static_cast<int>(text.size()));
        o.raw(text);
    }
    const int64_t o2 = static_cast<int64_t>(o.b.size());
    for (const auto& [id, text] : w.makers) {
        o.i16(id);
        o.i16(static_cast<int>(text.size()));
        o.raw(text);
    }
    const int64_t o3 = static_cast<int64_t>(o.b.size());
    for (const auto& [id, text] : w.values) {
        o.i16(id);
        o.i16(static_cast<int>(text.size()));
        o.raw(text);
    }
    const int64_t o4 = static_cast<int64_t>(o.b.size());
    // Each entry takes a fixed 8 bytes: maker, value, region and the three WMI characters.
    for (const auto& e : w.entries) {
        if (e.wmi.size() != 3)
            throw std::runtime_error("a WMI has three characters: " + e.wmi);
        o.i16(e.maker);
        o.i16(e.value);
        o.u8(e.region);
        o.raw(e.wmi);
    }
    o.i32(o1);
    o.i32(o2);
    o.i32(o3);
    o.i32(o4);
    return o.b;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Truncates an existing file, so a shorter output leaves no old bytes behind.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        throw std::runtime_error("cannot write " + path);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked again after writing, because a failed write only sets the stream state.
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

} // namespace nkbuild
