// The VIN decoder: reading the data files and decoding VINs.
#include "nk/Norvik.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

#if defined(__unix__)
#include <dlfcn.h>
#endif

#ifndef NK_VERSION_MAJOR
#define NK_VERSION_MAJOR 1
#define NK_VERSION_MINOR 0
#define NK_VERSION_REVISION 0
#endif

namespace fs = std::filesystem;

namespace nk {

namespace {

// A run-time failure inside a step: its number and text.
struct Failure {
    int32_t number;
    std::string text;
};

[[noreturn]] void subscript()
{
    throw Failure{9, "Subscript out of range"};
}

std::string standardMessage(int32_t number)
{
    switch (number) {
    case 5: return "Invalid procedure call or argument";
    case 9: return "Subscript out of range";
    case 53: return "File not found";
    case 62: return "Input past end of file";
    case 70: return "Permission denied";
    case 72: return "Disk-format error";
    case 380: return "Invalid property value";
    case 460: return "Invalid Clipboard format";
    default: return "Application-defined or object-defined error";
    }
}

// Reads little-endian numbers and texts from a file image, never past its end.
class Reader {
public:
    Reader(const std::vector<uint8_t>& bytes, size_t pos) : m_b(bytes), m_pos(pos) {}
    size_t pos() const { return m_pos; }
    uint8_t u8()
    {
        need(1);
        return m_b[m_pos++];
    }
    int16_t i16()
    {
        need(2);
        const auto v = static_cast<int16_t>(static_cast<uint16_t>(m_b[m_pos] | (m_b[m_pos + 1] << 8)));
        m_pos += 2;
        return v;
    }
    int32_t i32()
    {
        need(4);
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | m_b[m_pos + static_cast<size_t>(i)];
        m_pos += 4;
        return static_cast<int32_t>(v);
    }
    std::string text(size_t n)
    {
        need(n);
        std::string s(reinterpret_cast<const char*>(m_b.data() + m_pos), n);
        m_pos += n;
        return s;
    }

private:
    void need(size_t n) const
    {
        if (m_pos > m_b.size() || m_b.size() - m_pos < n)
            throw Failure{62, "Input past end of file"};
    }
    const std::vector<uint8_t>& m_b;
    size_t m_pos;
};

std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool readFile(const fs::path& p, std::vector<uint8_t>& out)
{
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Restores the scrambled body: each byte from 258 on is xor-ed with the restored byte before it.
void restoreBody(std::vector<uint8_t>& b)
{
    for (size_t i = 258; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(b[i] ^ b[i - 1]);
}

template <class T>
const T& at(const std::vector<T>& v, long i)
{
    if (i < 0 || static_cast<size_t>(i) >= v.size())
        subscript();
    return v[static_cast<size_t>(i)];
}

// A two-dimensional 16-bit table: entry 0 of a row counts the values after it. The
// rows are kept packed one after another (most are short or empty), with the
// position of each row's first value.
struct CountedTable {
    std::vector<int32_t> start;    // rows + 2 entries: values of row r are [start[r], start[r + 1])
    std::vector<int16_t> values;

    void read(Reader& r)
    {
        const int16_t n = r.i16();
        const uint8_t width = r.u8();
        if (n < 0)
            subscript();
        std::vector<std::pair<int16_t, int16_t>> pairs;
        std::vector<int32_t> count(static_cast<size_t>(n) + 1, 0);
        for (;;) {
            const int16_t row = r.i16();
            const int16_t value = r.i16();
            if (row == 0)
                break;
            if (row < 0 || row > n)
                subscript();
            if (++count[static_cast<size_t>(row)] > width)
                subscript();
            pairs.emplace_back(row, value);
        }
        start.assign(static_cast<size_t>(n) + 2, 0);
        for (size_t i = 0; i < count.size(); ++i)
            start[i + 1] = start[i] + count[i];
        values.assign(pairs.size(), 0);
        std::vector<int32_t> fill(start.begin(), start.end() - 1);
        for (const auto& [row, value] : pairs)
            values[static_cast<size_t>(fill[static_cast<size_t>(row)]++)] = value;
    }
    // Entry 0 of a row: how many values it holds.
    int count(long row) const
    {
        if (row < 0 || static_cast<size_t>(row) + 1 >= start.size())
            subscript();
        return start[static_cast<size_t>(row) + 1] - start[static_cast<size_t>(row)];
    }
    // Entry k (from 1) of a row.
    int16_t value(long row, int k) const
    {
        if (k < 1 || k > count(row))
            subscript();
        return values[static_cast<size_t>(start[static_cast<size_t>(row)] + k - 1)];
    }
};

struct Coded {
    std::string key;
    std::string text;
};

void readCoded(Reader& r, std::vector<Coded>& table)
{
    const int16_t n = r.i16();
    if (n < 0)
        subscript();
    table.assign(static_cast<size_t>(n) + 1, Coded{});
    for (;;) {
        const uint8_t len = r.u8();
        const int16_t id = r.i16();
        if (id == 0)
            break;
        if (id < 0 || id > n)
            subscript();
        const char key = static_cast<char>(r.u8());
        table[static_cast<size_t>(id)] = {std::string(1, key), r.text(len)};
    }
}

// A vehicle record; its text lies in the data set's pool of record texts (a data set
// holds hundreds of thousands of records, most with a one-character text).
struct CarRecord {
    int16_t number = 0;
    int16_t value = 0;
    uint8_t key = 0;
    uint8_t length = 0;
    uint32_t offset = 0;
};

struct WmiEntry {
    std::string wmi;
    std::string yearCodes;
    uint8_t mask = 0;
    uint8_t region = 0;
    int16_t make = 0;
    int16_t valueA = 0;
    int16_t valueO = 0;
    int16_t group = 0;
    int16_t conditionList = 0;
    int dataSet = 0;
};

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

struct DataSet {
    std::string title;
    std::string shortName;
    CountedTable additional;
    std::vector<Coded> allKeys;
    std::vector<std::vector<CarRecord>> cars;
    std::string carTexts;
    CountedTable carsEvals;
    CountedTable wmiEvals;
    std::vector<Coded> evals;
    std::vector<std::string> manufactures;
    std::vector<std::unique_ptr<ExtSet>> extensions;
};

// The data sets of this thread, shared by every decoder object of the thread.
struct ThreadData {
    std::vector<std::unique_ptr<DataSet>> sets;  // data set n at index n - 1
    std::vector<std::string> names;
    int current = 0;

    void clear()
    {
        sets.clear();
        names.clear();
        current = 0;
    }
    DataSet& set(int n)
    {
        if (n < 1 || static_cast<size_t>(n) > sets.size())
            subscript();
        return *sets[static_cast<size_t>(n) - 1];
    }
};

// Held through a plain pointer so that a decoder object destroyed after the thread's
// own thread-local objects (a static one, at program exit) still finds it.
thread_local ThreadData* tlsData = nullptr;

ThreadData& threadData()
{
    if (!tlsData)
        tlsData = new ThreadData;
    return *tlsData;
}

std::string libraryFolder()
{
#if defined(__unix__)
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&libraryFolder), &info) && info.dli_fname)
        return fs::absolute(fs::path(info.dli_fname)).parent_path().string();
#endif
    return fs::current_path().string();
}

// Model year of a year character. The 30 codes run from 1980 to 2009 and again
// from 2010 to 2039; a letter in the VIN's 7th position selects the later cycle.
std::string modelYear(char code, char seventh)
{
    static const char* const codes = "ABCDEFGHJKLMNPRSTVWXY123456789";
    const char* p = code ? std::strchr(codes, code) : nullptr;
    if (!p)
        return "1980";
    int year = 1980 + static_cast<int>(p - codes);
    if (std::isalpha(static_cast<unsigned char>(seventh)))
        year += 30;
    return std::to_string(year);
}

} // namespace

struct DecoderState;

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
    std::vector<std::string> regions;
    std::vector<std::string> messages;
    std::vector<std::string> results = std::vector<std::string>(256);
    std::vector<std::string> buffers = std::vector<std::string>(256);
    std::vector<uint8_t> wmiImage;
    std::vector<WmiEntry> wmiIndex = std::vector<WmiEntry>(1);
    // (WMI, index) of every entry, sorted: the entries of one WMI, in index order.
    std::vector<std::pair<uint32_t, uint32_t>> wmiOrder;
    std::vector<std::pair<size_t, int16_t>> extResults;  // (extension set index, node)
    int16_t group = 0;

    NorvikListener* listener = nullptr;
    ClipboardProvider clipboard;

    // Records an error; kind 0 run-time, 1 the library's own check.
    void record(int kind, int32_t origin, int32_t number, const std::string& text, bool raise)
    {
        const std::string descr = text.empty() ? standardMessage(number) : text;
        error.set(true, kind == 0 ? "Runtime" : (kind == 1 ? "Internal" : "Unknown"), origin, number, descr);
        if (raise)
            throw ComponentError(number, descr);
    }
    // A step's run-time failure, unless an error is already recorded.
    void fail(int32_t origin, const Failure& f)
    {
        if (!error.Flag())
            record(0, origin, f.number, f.text, false);
    }
    void addValue(uint8_t key, const std::string& value)
    {
        std::string& r = results[key];
        r = r.empty() ? value : r + "; " + value;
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

    bool readSystemFile();
    void readDataFile(const fs::path& p);
    void readExtensionFile(const fs::path& p);
    void load();
    void indexWmis();
    bool characterTest() const;
    bool checkDigitTest();
    bool conditionHolds(const DataSet& ds, long number) const;
    bool listHolds(const DataSet& ds, const CountedTable& table, long list) const;
    bool lookup();
    bool wmiOnly();
    void detail();
    bool walk(const DataSet& ds, const ExtSet& set, size_t setIndex, int depth, int16_t first);
    void requireUsable(int32_t origin);
    void clearResults()
    {
        std::fill(results.begin(), results.end(), std::string());
        std::fill(buffers.begin(), buffers.end(), std::string());
        extResults.clear();
    }
};

bool DecoderState::readSystemFile()
{
    const fs::path file = fs::path(dataPath) / "NKSYSTEM.BIN";
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        record(1, 1, 53, std::string(), false);
        return false;
    }
    std::vector<uint8_t> b;
    if (!readFile(file, b) || b.empty()) {
        fs::remove(file, ec);
        record(1, 1, 53, std::string(), false);
        return false;
    }
    try {
        Reader header(b, 183);
        dbVersion = header.text(11);
        restoreBody(b);
        Reader r(b, 256);
        std::vector<std::string> names(256);
        auto shortTexts = [&](std::vector<std::string>& table) {
            for (;;) {
                const uint8_t len = r.u8();
                const uint8_t index = r.u8();
                if (len == 0 && index == 0)
                    break;
                if (index >= table.size())
                    subscript();
                table[index] = r.text(len);
            }
        };
        shortTexts(names);
        std::vector<std::string> m(static_cast<size_t>(r.u8()) + 1);
        shortTexts(m);
        std::vector<std::string> reg(static_cast<size_t>(r.u8()) + 1);
        shortTexts(reg);
        std::vector<std::string> msg(static_cast<size_t>(r.u8()) + 1);
        shortTexts(msg);
        const uint8_t n = r.u8();
        std::vector<uint8_t> order;
        for (int i = 0; i < n; ++i)
            order.push_back(r.u8());
        keyNames = std::move(names);
        masks = std::move(m);
        regions = std::move(reg);
        messages = std::move(msg);
        defaultOrder = order;
        userOrder = order;
    } catch (const Failure& f) {
        record(0, 1, f.number, f.text, false);
        return false;
    }
    shutdown = false;
    enabled = true;
    return true;
}

void DecoderState::readDataFile(const fs::path& p)
{
    std::vector<uint8_t> b;
    if (!readFile(p, b))
        throw Failure{53, "File not found"};
    auto ds = std::make_unique<DataSet>();
    {
        Reader h(b, 128);
        ds->title = trim(h.text(32));
    }
    const std::string file = p.filename().string();
    const size_t dot = file.find('.');
    ds->shortName = file.size() > 3 ? file.substr(3, dot == std::string::npos ? std::string::npos : dot - 3) : std::string();
    restoreBody(b);
    std::string version;
    {
        Reader h(b, 195);
        version = h.text(61);
        version = version.substr(0, version.find('\0'));
    }
    if (!dataVersion.empty()) {
        const std::string a = dataVersion.size() > 9 ? dataVersion.substr(9) : std::string();
        const std::string c = version.size() > 9 ? version.substr(9) : std::string();
        if (a != c)
            record(1, 6, 72, std::string(), true);
    }
    const std::string title = ds->title;
    threadData().sets.push_back(std::move(ds));
    threadData().names.push_back(std::string());
    const int number = static_cast<int>(threadData().sets.size());
    threadData().current = number;
    DataSet& d = *threadData().sets.back();
    if (dataVersion.empty())
        dataVersion = version;
    progress(title, 1);

    Reader r(b, 256);
    d.additional.read(r);
    progress(title, 2);
    readCoded(r, d.allKeys);
    d.allKeys[0] = {"e", dataVersion};
    progress(title, 3);
    {
        r.i16();
        const int16_t rows = r.i16();
        const int16_t width = r.i16();
        if (rows < 0 || width < 0)
            subscript();
        d.cars.assign(static_cast<size_t>(rows) + 1, std::vector<CarRecord>(1));
        for (;;) {
            const uint8_t key = r.u8();
            const uint8_t len = r.u8();
            const int16_t recno = r.i16();
            if (recno == 0)
                break;
            const int16_t row = r.i16();
            CarRecord rec{recno, 0, key, len, static_cast<uint32_t>(d.carTexts.size())};
            d.carTexts += r.text(len);
            rec.value = r.i16();
            if (row < 1)
                continue;
            if (row > rows)
                subscript();
            auto& entries = d.cars[static_cast<size_t>(row)];
            if (static_cast<int>(entries.size()) > width)
                subscript();
            entries.push_back(std::move(rec));
            entries[0].number = static_cast<int16_t>(entries.size() - 1);
        }
    }
    progress(title, 4);
    d.carsEvals.read(r);
    progress(title, 5);
    d.wmiEvals.read(r);
    progress(title, 6);
    readCoded(r, d.evals);
    progress(title, 7);
    {
        const int16_t n = r.i16();
        if (n < 0)
            subscript();
        d.manufactures.assign(static_cast<size_t>(n) + 1, std::string());
        for (;;) {
            const uint8_t len = r.u8();
            const int16_t id = r.i16();
            if (id == 0)
                break;
            if (id < 0 || id > n)
                subscript();
            d.manufactures[static_cast<size_t>(id)] = r.text(len);
        }
    }
    progress(title, 8);
    {
        const int16_t n = r.i16();
        if (n > 0)
            wmiIndex.reserve(wmiIndex.size() + static_cast<size_t>(n));
        for (;;) {
            const int16_t id = r.i16();
            if (id == 0)
                break;
            WmiEntry e;
            e.wmi = r.text(3);
            e.mask = r.u8();
            e.region = r.u8();
            e.make = r.i16();
            e.valueA = r.i16();
            e.valueO = r.i16();
            e.group = r.i16();
            e.conditionList = r.i16();
            e.yearCodes = at(d.evals, id).text;
            e.dataSet = number;
            wmiIndex.push_back(std::move(e));
        }
    }
    threadData().names[static_cast<size_t>(number) - 1] = d.shortName;
    progress(title, 0);
}

void DecoderState::readExtensionFile(const fs::path& p)
{
    std::vector<uint8_t> b;
    if (!readFile(p, b))
        throw Failure{53, "File not found"};
    std::string title;
    {
        Reader h(b, 128);
        title = trim(h.text(32));
    }
    restoreBody(b);
    int owner = 0;
    for (size_t i = 0; i < threadData().names.size(); ++i)
        if (!threadData().names[i].empty() && title.find(threadData().names[i]) != std::string::npos) {
            owner = static_cast<int>(i) + 1;
            break;
        }
    if (owner == 0)
        return;
    threadData().current = owner;
    auto set = std::make_unique<ExtSet>();
    ExtSet& s = *set;
    s.title = title;
    progress(title, 1);
    Reader r(b, 256);
    s.key = r.u8();
    for (;;) {
        const uint8_t k = r.u8();
        if (k == 0)
            break;
        if (s.params.size() >= 256)
            subscript();
        s.params.push_back(k);
    }
    progress(title, 2);
    s.lowest = r.i16();
    const int16_t highest = r.i16();
    for (long n = s.lowest; n <= highest; ++n)
        s.fromCars.push_back(r.i16());
    progress(title, 3);
    auto texts = [&](std::vector<std::string>& table) {
        const int16_t n = r.i16();
        if (n < 0)
            subscript();
        for (int i = 0; i <= n; ++i) {
            const int16_t len = r.i16();
            if (len < 0)
                subscript();
            table.push_back(r.text(static_cast<size_t>(len)));
        }
    };
    texts(s.info);
    progress(title, 4);
    texts(s.opisy);
    progress(title, 5);
    texts(s.lista);
    progress(title, 6);
    {
        const int16_t n = r.i16();
        if (n < 0)
            subscript();
        for (int i = 0; i <= n; ++i) {
            const int16_t len = r.i16();
            if (len < 0)
                subscript();
            ExtNode node;
            node.condition = r.text(static_cast<size_t>(len));
            node.next = r.i16();
            node.child = r.i16();
            node.addl = r.i16();
            node.description = r.i16();
            s.nodes.push_back(std::move(node));
        }
    }
    progress(title, 7);
    {
        const int16_t n = r.i16();
        if (n < 0)
            subscript();
        for (int i = 0; i <= n; ++i) {
            ExtAddl a;
            a.next = r.i16();
            a.lista = r.i16();
            a.opisy = r.i16();
            s.addl.push_back(a);
        }
    }
    threadData().set(owner).extensions.push_back(std::move(set));
    progress(title, 0);
}

void DecoderState::load()
{
    if (shutdown)
        record(1, 2, 70, std::string(), true);
    if (!enabled)
        record(1, 3, 70, std::string(), true);
    if (loaded)
        return;
    const fs::path dir(dataPath);
    std::error_code ec;
    wmiImage.clear();
    if (fs::exists(dir / "NKX_WMI.BIN", ec))
        readFile(dir / "NKX_WMI.BIN", wmiImage);
    wmiIndex.assign(1, WmiEntry{});

    auto list = [&](const std::string& prefix) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            if (e.is_regular_file(ec) && name.size() > prefix.size() && upper(name.substr(0, prefix.size())) == prefix &&
                upper(e.path().extension().string()) == ".BIN")
                files.push_back(e.path());
        }
        std::sort(files.begin(), files.end());
        return files;
    };
    for (const fs::path& p : list("NK_")) {
        try {
            readDataFile(p);
        } catch (const Failure& f) {
            record(0, 4, f.number, f.text, true);
        } catch (const std::bad_alloc&) {
            record(0, 4, 7, "Out of memory", true);
        }
    }
    for (const fs::path& p : list("NK-")) {
        try {
            readExtensionFile(p);
        } catch (const Failure& f) {
            record(0, 4, f.number, f.text, true);
        } catch (const std::bad_alloc&) {
            record(0, 4, 7, "Out of memory", true);
        }
    }
    indexWmis();
    if (dataVersion.empty())
        record(1, 4, 72, std::string(), true);
    loaded = true;
    progress("Success", -1);
}

static uint32_t wmiKey(const std::string& wmi)
{
    uint32_t k = 0;
    for (size_t i = 0; i < 3; ++i)
        k = (k << 8) | (i < wmi.size() ? static_cast<unsigned char>(wmi[i]) : 0u);
    return k;
}

void DecoderState::indexWmis()
{
    wmiOrder.clear();
    wmiOrder.reserve(wmiIndex.size());
    for (size_t i = 1; i < wmiIndex.size(); ++i)
        wmiOrder.emplace_back(wmiKey(wmiIndex[i].wmi), static_cast<uint32_t>(i));
    std::sort(wmiOrder.begin(), wmiOrder.end());
}

bool DecoderState::characterTest() const
{
    for (char digit = '0'; digit <= '9'; ++digit)
        if (vin.find_first_not_of(digit) == std::string::npos)
            return false;
    for (char c : vin) {
        if (c == 'I' || c == 'O' || c == 'Q')
            return false;
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

bool DecoderState::checkDigitTest()
{
    if (vin.size() != 17)
        return true;
    const char cd = vin[8];
    int check;
    if (cd >= '0' && cd <= '9')
        check = cd - '0';
    else if (cd == 'X')
        check = 10;
    else {
        badCheck = true;
        return checkOff;
    }
    int sum = 0;
    int i = 0;
    for (size_t p = 0; p < 17; ++p) {
        if (p == 8)
            continue;
        ++i;
        const char c = vin[p];
        int v = 0;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'H')
            v = c - 'A' + 1;
        else if (c >= 'J' && c <= 'R')
            v = c - 'I';
        else if (c >= 'S' && c <= 'Z')
            v = c - 'Q';
        const int weight = i < 8 ? 9 - i : 18 - i;
        sum += v * weight;
    }
    const bool passed = sum % 11 == check;
    badCheck = !passed;
    return passed || checkOff;
}

bool DecoderState::conditionHolds(const DataSet& ds, long number) const
{
    const Coded& c = at(ds.evals, number);
    if (c.key.empty())
        return true;
    const std::string& buffer = buffers[static_cast<uint8_t>(c.key[0])];
    return c.text.find(buffer) != std::string::npos;
}

bool DecoderState::listHolds(const DataSet& ds, const CountedTable& table, long list) const
{
    if (list == 0)
        return true;
    const int count = table.count(list);
    if (count <= 0)
        return true;
    // Conditions on one key code are alternatives; different key codes must all hold.
    // Lists are short, so the key codes seen are kept in a small array.
    uint8_t keys[256];
    bool held[256];
    int distinct = 0;
    for (int i = 1; i <= count; ++i) {
        const long n = table.value(list, i);
        const Coded& c = at(ds.evals, n);
        const uint8_t key = c.key.empty() ? 0 : static_cast<uint8_t>(c.key[0]);
        int k = 0;
        while (k < distinct && keys[k] != key)
            ++k;
        if (k == distinct) {
            if (distinct == 256)
                subscript();
            keys[distinct] = key;
            held[distinct++] = false;
        }
        if (!held[k] && conditionHolds(ds, n))
            held[k] = true;
    }
    for (int k = 0; k < distinct; ++k)
        if (!held[k])
            return false;
    return true;
}

bool DecoderState::lookup()
{
    const std::string wmi = vin.substr(0, 3);
    bool found = false;
    const WmiEntry* chosen = nullptr;
    // The entries of this WMI in index order, reached through the sorted index (built
    // again if a load that stopped part way left entries it does not hold).
    if (wmiOrder.size() + 1 != wmiIndex.size())
        indexWmis();
    const uint32_t key = wmiKey(wmi);
    auto it = std::lower_bound(wmiOrder.begin(), wmiOrder.end(), std::make_pair(key, uint32_t(0)));
    for (; it != wmiOrder.end() && it->first == key; ++it) {
        const WmiEntry& e = wmiIndex[it->second];
        if (e.wmi != wmi)
            continue;
        found = true;
        threadData().current = e.dataSet;
        DataSet& ds = threadData().set(e.dataSet);
        const std::string& mask = at(masks, e.mask);
        const size_t dpos = mask.find('d');
        if (dpos == std::string::npos)
            throw Failure{5, "Invalid procedure call or argument"};
        if (mask.size() < vin.size())
            subscript();
        const std::string yearChar = dpos < vin.size() ? vin.substr(dpos, 1) : std::string();
        if (yearChar.empty() || e.yearCodes.find(yearChar) == std::string::npos) {
            yearUnavailable = true;
            continue;
        }
        std::fill(buffers.begin(), buffers.end(), std::string());
        for (size_t p = 0; p < vin.size(); ++p)
            buffers[static_cast<uint8_t>(mask[p])] += vin[p];
        if (listHolds(ds, ds.wmiEvals, e.conditionList)) {
            chosen = &e;
            break;
        }
    }
    if (!chosen)
        return found && yearUnavailable ? true : false;
    const WmiEntry& e = *chosen;
    DataSet& ds = threadData().set(e.dataSet);
    yearUnavailable = false;
    group = e.group;
    addValue('J', badCheck ? "#" : buffers['J']);
    addValue('h', buffers['h']);
    addValue('K', at(regions, e.region));
    const size_t dpos = at(masks, e.mask).find('d');
    addValue('d', modelYear(vin[dpos], vin.size() > 6 ? vin[6] : '\0'));
    addValue('Y', at(ds.manufactures, e.make));
    addValue('a', at(ds.allKeys, e.valueA).text);
    addValue('o', at(ds.allKeys, e.valueO).text);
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
    const std::string wmi = vin.substr(0, 3);
    int16_t maker = 0, value = 0;
    uint8_t region = 0;
    bool entry = false;
    for (long p = o4; p + 8 <= end; p += 8) {
        Reader r(img, static_cast<size_t>(p));
        const int16_t m = r.i16();
        const int16_t v = r.i16();
        const uint8_t reg = r.u8();
        if (r.text(3) == wmi) {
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
    addValue('d', modelYear(vin.size() > 9 ? vin[9] : '\0', vin.size() > 6 ? vin[6] : '\0'));
    return all;
}

bool DecoderState::walk(const DataSet& ds, const ExtSet& set, size_t setIndex, int depth, int16_t first)
{
    std::string path;
    bool found = false;
    const std::string& tested = buffers[at(set.params, depth)];
    size_t visited = 0;
    for (int16_t n = first; n != 0;) {
        if (++visited > set.nodes.size())
            throw Failure{5, "Invalid procedure call or argument"};
        const ExtNode& node = at(set.nodes, n);
        const int16_t next = node.next;
        if (!tested.empty() && node.condition.find(tested) == std::string::npos) {
            n = next;
            continue;
        }
        if (node.child > 0 && !walk(ds, set, setIndex, depth + 1, node.child)) {
            n = next;
            continue;
        }
        if (node.description > 0) {
            path += " / " + at(set.info, node.description);
            if (node.addl > 0)
                extResults.emplace_back(setIndex, n);
            found = true;
        }
        n = next;
    }
    if (!path.empty())
        addValue(set.key, path.substr(3));
    return found;
}

void DecoderState::detail()
{
    DataSet& ds = threadData().set(threadData().current);
    const std::vector<CarRecord>& row = at(ds.cars, group);
    const int count = row.empty() ? 0 : row[0].number;
    for (int i = 1; i <= count; ++i) {
        const CarRecord& rec = at(row, i);
        if (std::string_view(buffers[rec.key]) != std::string_view(ds.carTexts).substr(rec.offset, rec.length))
            continue;
        bool holds = false;
        try {
            holds = listHolds(ds, ds.carsEvals, rec.number);
        } catch (const Failure& f) {
            fail(110, f);
            throw;
        }
        if (!holds)
            continue;
        addValue(rec.key, at(ds.allKeys, rec.value).text);
        const int extras = ds.additional.count(rec.number);
        for (int k = 1; k <= extras; ++k) {
            const Coded& v = at(ds.allKeys, ds.additional.value(rec.number, k));
            addValue(v.key.empty() ? 0 : static_cast<uint8_t>(v.key[0]), v.text);
        }
        for (size_t s = 0; s < ds.extensions.size(); ++s) {
            const ExtSet& set = *ds.extensions[s];
            const long idx = static_cast<long>(rec.number) - set.lowest;
            if (idx < 0 || static_cast<size_t>(idx) >= set.fromCars.size())
                continue;
            const int16_t first = set.fromCars[static_cast<size_t>(idx)];
            if (first == 0)
                continue;
            walk(ds, set, s, 0, first);
        }
    }
}

void DecoderState::requireUsable(int32_t origin)
{
    if (shutdown || !enabled)
        record(1, origin, 70, std::string(), true);
}

// The user order's item at a position (from 1), read as GetValue reads it.
std::string itemOfUserOrder(DecoderState& d, size_t position)
{
    if (position < 1 || position > d.userOrder.size())
        return std::string();
    return d.results[d.userOrder[position - 1]];
}

// The whole number a text begins with, leading blanks ignored; 0 when it begins
// with none.
int32_t leadingNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::string digits;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= '0' && c <= '9') || c == '.' || (digits.empty() && (c == '-' || c == '+')))
            digits += c;
        else
            break;
    }
    const double v = std::strtod(digits.c_str(), nullptr);
    if (!std::isfinite(v) || std::fabs(v) > 2147483647.0)
        return 0;
    return static_cast<int32_t>(std::nearbyint(v));
}

Norvik::Norvik() : Norvik(libraryFolder()) {}

Norvik::Norvik(const std::string& dataPath) : d(new DecoderState)
{
    d->dataPath = dataPath;
    d->readSystemFile();
}

Norvik::~Norvik()
{
    threadData().clear();
    delete d;
}

std::string Norvik::DataPath() const
{
    return d->dataPath;
}

void Norvik::DataPath(const std::string& binPath)
{
    std::string path = binPath;
    if (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    d->dataPath = path;
    d->error.ClearError();
    if (!d->readSystemFile()) {
        if (d->error.Flag())
            throw ComponentError(-1, d->error.Description());
        d->record(1, 9, 70, std::string(), true);
    }
    d->wmiImage.clear();
    d->extResults.clear();
    d->wmiIndex.assign(1, WmiEntry{});
    d->wmiOrder.clear();
    d->dataVersion.clear();
    threadData().clear();
    d->loaded = false;
    d->decoded = false;
}

std::string Norvik::DBVersion()
{
    if (d->shutdown)
        d->record(1, 10, 70, std::string(), true);
    return d->dbVersion;
}

std::string Norvik::DLLVersion()
{
    if (d->shutdown)
        d->record(1, 11, 70, std::string(), true);
    return std::to_string(NK_VERSION_MAJOR) + "." + std::to_string(NK_VERSION_MINOR) + "." +
           std::to_string(NK_VERSION_REVISION);
}

void Norvik::Enabled(bool& flag)
{
    d->enabled = flag;
    if (d->shutdown)
        d->record(1, 12, 70, std::string(), true);
}

bool Norvik::Enabled()
{
    if (d->shutdown)
        d->record(1, 13, 70, std::string(), true);
    return d->enabled;
}

bool Norvik::IsError() const
{
    return d->shutdown || d->error.Flag();
}

bool Norvik::ErrorShutdown() const
{
    return d->shutdown;
}

NorvikError& Norvik::NKError()
{
    return d->error;
}

void Norvik::GetLastError(Variant& vError, std::string* errType, int32_t* errOrigin, std::string* errDescr)
{
    const NorvikError& e = d->error;
    if (vError.isEmpty() || vError.type() == Variant::Type::Nothing)
        vError = Variant::array({Variant::text(e.Kind()), Variant::int32(e.Number()), Variant::int32(e.Origin()),
                                 Variant::text(e.Description())});
    else if (vError.isInteger() || vError.type() == Variant::Type::Double)
        vError = Variant::int32(e.Number());
    else
        d->record(1, 5, 380, std::string(), true);
    if (errType)
        *errType = e.Kind();
    if (errOrigin)
        *errOrigin = e.Origin();
    if (errDescr)
        *errDescr = e.Description();
}

int32_t Norvik::GetDoors()
{
    if (d->shutdown)
        d->record(1, 14, 70, std::string(), true);
    if (!d->enabled) {
        d->record(1, 14, 70, std::string(), false);
        return -1;
    }
    return leadingNumber(itemOfUserOrder(*d, 4));
}

int32_t Norvik::GetCyls()
{
    if (d->shutdown)
        d->record(1, 15, 70, std::string(), true);
    if (!d->enabled) {
        d->record(1, 15, 70, std::string(), false);
        return 0;
    }
    const std::string engine = itemOfUserOrder(*d, 6);
    if (!engine.empty() && engine[0] != 'B' && engine[0] != 'L' && engine[0] != 'V')
        return 0;
    return leadingNumber(engine.empty() ? engine : engine.substr(1));
}

bool Norvik::CheckVinOFF() const
{
    return d->checkOff;
}

void Norvik::CheckVinOFF(bool off)
{
    d->checkOff = off;
}

vdVINConstants Norvik::DecodeVIN(const std::string& vinNumber, std::string* decodedValues)
{
    DecoderState& s = *d;
    if (s.inProgress) {
        s.fire(vdInProgress, false, s.message(vdInProgress));
        return vdInProgress;
    }
    s.inProgress = true;
    s.status = vdInProgress;
    s.decoded = false;
    s.badCheck = false;
    s.yearUnavailable = false;
    s.error.ClearError();
    s.clearResults();
    s.vin = upper(trim(vinNumber));

    int status = vdInProgress;
    try {
        if (s.shutdown)
            status = vdErrorShutdown;
        else if (!s.enabled)
            status = vdUserDisabled;
        else if (s.vin.size() < 10)
            status = vdLenToShort;
        else if (s.vin.size() >= 18)
            status = vdLenToLong;
        else {
            bool ok = true;
            try {
                ok = s.characterTest();
            } catch (const Failure& f) {
                s.fail(102, f);
            }
            if (!ok)
                status = vdIllegalChar;
            if (status == vdInProgress) {
                try {
                    ok = s.checkDigitTest();
                } catch (const Failure& f) {
                    s.fail(100, f);
                }
                if (!ok)
                    status = vdBadCheckDigit;
            }
            if (status == vdInProgress) {
                s.load();
                bool found = false;
                try {
                    found = s.lookup();
                } catch (const Failure& f) {
                    s.fail(104, f);
                    found = true;  // the error decides the status below
                }
                if (!found) {
                    status = vdVehicleUnavailable;
                    if (!s.wmiImage.empty()) {
                        try {
                            if (s.wmiOnly()) {
                                s.decoded = true;
                                status = vdWMI;
                            }
                        } catch (const Failure& f) {
                            s.fail(105, f);
                        }
                    }
                } else if (s.yearUnavailable) {
                    status = vdYearUnavailable;
                }
            }
            if (status == vdInProgress && !s.error.Flag()) {
                try {
                    s.detail();
                } catch (const Failure& f) {
                    s.fail(101, f);
                }
            }
            if (status == vdInProgress) {
                if (s.error.Flag()) {
                    status = vdDecodeError;
                    s.decoded = false;
                } else {
                    status = s.vin.size() != 17 ? vdIncompleteNumber : vdDecodeOK;
                    s.decoded = true;
                    if (decodedValues && decodedValues->empty())
                        *decodedValues = GetAllValues(vdRetString, false).asText();
                }
            }
        }
    } catch (const ComponentError&) {
        // LoadNKData raised: the decode ends as a decode error.
        status = vdDecodeError;
        s.decoded = false;
    }
    s.status = status;
    s.inProgress = false;
    const bool success = (status == vdDecodeOK || status == vdDecodeError || status == vdIncompleteNumber) && s.decoded;
    s.fire(status, success, s.message(status));
    return static_cast<vdVINConstants>(status);
}

bool Norvik::DataIsLoaded() const
{
    return d->loaded;
}

void Norvik::LoadNKData()
{
    d->load();
}

std::string Norvik::GetVinNumber() const
{
    return d->vin;
}

std::string Norvik::DecodeStatusMsg(int& msgNumber)
{
    if (msgNumber < 0 || static_cast<size_t>(msgNumber) >= d->messages.size()) {
        d->record(1, 30, 9, std::string(), true);
        return std::string();
    }
    return d->messages[static_cast<size_t>(msgNumber)];
}

void Norvik::DecodeStatusMsg(int& msgNumber, const std::string& msgText)
{
    if (msgNumber < 0 || static_cast<size_t>(msgNumber) >= d->messages.size())
        d->record(1, 31, 9, std::string(), true);
    d->messages[static_cast<size_t>(msgNumber)] = msgText;
}

Variant Norvik::DecodeFromClipboard(int32_t* vinLen, bool vinListOnly)
{
    DecoderState& s = *d;
    s.breakRequest = false;
    s.error.ClearError();
    s.clearResults();
    s.vin.clear();
    int32_t len = vinLen ? *vinLen : 0;
    if (len == 0) {
        len = 17;
        if (vinLen)
            *vinLen = 17;
    }
    const std::optional<std::string> text = s.clipboard ? s.clipboard() : std::nullopt;
    if (!text) {
        s.record(1, 40, 460, std::string(), false);
        s.fire(vdDecodeError, false, "RTE: Wrong Clipboard Data");
        return Variant::nothing();
    }
    std::vector<Variant> candidates;
    std::string run;
    for (char ch : upper(*text)) {
        if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
            run += ch;
            if (len > 0 && static_cast<int32_t>(run.size()) == len) {
                candidates.push_back(Variant::text(run));
                run.clear();
            }
        } else {
            run.clear();
        }
    }
    if (!vinListOnly) {
        for (const Variant& c : candidates) {
            DecodeVIN(c.asText());
            if (s.breakRequest) {
                s.breakRequest = false;
                break;
            }
        }
    }
    if (candidates.empty())
        s.fire(vdDecodeError, false, "INT: Nothing to decode");
    return Variant::array(std::move(candidates), 1);
}

bool Norvik::ChangeKeysOrder(const Variant& any, int16_t& index)
{
    DecoderState& s = *d;
    if (index == 0) {
        s.userOrder = s.defaultOrder;
        return true;
    }
    std::vector<Variant> keys;
    if (any.isArray())
        keys = any.items();
    else
        keys.push_back(any);
    for (const Variant& k : keys)
        if (!(k.isInteger() || k.isText()))
            return false;
    // A key by name, or by position in the given order.
    auto codeOf = [&](const Variant& k, const std::vector<uint8_t>& order, int& code) {
        if (k.isText()) {
            for (int c = 0; c < 256; ++c)
                if (s.keyNames[static_cast<size_t>(c)] == k.asText()) {
                    code = c;
                    return true;
                }
            return false;
        }
        const long pos = static_cast<long>(k.asNumber());
        if (pos < 1 || static_cast<size_t>(pos) > order.size())
            return false;
        code = order[static_cast<size_t>(pos) - 1];
        return true;
    };
    std::vector<uint8_t> codes;
    for (const Variant& k : keys) {
        int code = 0;
        if (!codeOf(k, index == 1001 ? s.defaultOrder : s.userOrder, code))
            return false;
        codes.push_back(static_cast<uint8_t>(code));
    }
    if (index == 1001) {
        s.userOrder = codes;
        return true;
    }
    std::vector<uint8_t> rest;
    for (uint8_t c : s.userOrder)
        if (std::find(codes.begin(), codes.end(), c) == codes.end())
            rest.push_back(c);
    if (index < 0) {
        s.userOrder = rest;
        return true;
    }
    const size_t at = std::min(static_cast<size_t>(index) - 1, rest.size());
    rest.insert(rest.begin() + static_cast<long>(at), codes.begin(), codes.end());
    s.userOrder = rest;
    return true;
}

int32_t Norvik::GetKeysOrder(std::vector<std::string>& keyList)
{
    keyList.clear();
    for (uint8_t c : d->userOrder)
        keyList.push_back(d->keyNames[c]);
    return static_cast<int32_t>(keyList.size());
}

int32_t Norvik::GetKeysList(std::vector<std::string>& keyList)
{
    keyList.clear();
    for (uint8_t c : d->defaultOrder)
        keyList.push_back(d->keyNames[c]);
    return static_cast<int32_t>(keyList.size());
}

std::string Norvik::GetValue(const Variant& item, bool inUserOrder)
{
    DecoderState& s = *d;
    if (s.shutdown || !s.enabled) {
        s.record(1, 50, 70, std::string(), true);
        return "Item_Error";
    }
    int code = -1;
    if (item.isInteger()) {
        const std::vector<uint8_t>& order = inUserOrder ? s.userOrder : s.defaultOrder;
        const long pos = static_cast<long>(item.asNumber());
        if (pos < 1 || static_cast<size_t>(pos) > order.size())
            throw ComponentError(9, standardMessage(9));
        code = order[static_cast<size_t>(pos) - 1];
    } else if (item.isText()) {
        for (int c = 0; c < 256 && code < 0; ++c)
            if (s.keyNames[static_cast<size_t>(c)] == item.asText())
                code = c;
        if (code < 0)
            throw ComponentError(9, standardMessage(9));
    } else {
        s.record(1, 50, 380, std::string(), true);
        return "Item_Error";
    }
    std::string value = s.results[static_cast<size_t>(code)];
    if (value.empty())
        value = s.unavailable;
    if (!s.decoded)
        value += " (?)";
    return value;
}

Variant Norvik::GetAllValues(int returnType, bool showAll)
{
    DecoderState& s = *d;
    if (s.shutdown || !s.enabled || !s.decoded)
        return Variant::text("Object Error...");
    std::vector<uint8_t> kept;
    for (uint8_t c : s.userOrder) {
        if (showAll && s.results[c].empty())
            s.results[c] = s.unavailable;
        if (!s.results[c].empty())
            kept.push_back(c);
    }
    switch (returnType) {
    case vdRetString: {
        std::string out;
        for (size_t i = 0; i < kept.size(); ++i)
            out += (i ? "\r\n" : "") + s.keyNames[kept[i]] + "\t" + s.results[kept[i]];
        return Variant::text(out);
    }
    case vdRetArray: {
        std::vector<Variant> items;
        for (uint8_t c : kept)
            items.push_back(Variant::text(s.keyNames[c] + "\t" + s.results[c]));
        return Variant::array(std::move(items), 1);
    }
    case vdRetColumns: {
        std::vector<Variant> rows;
        for (uint8_t c : kept)
            rows.push_back(Variant::array({Variant::text(s.keyNames[c]), Variant::text(s.results[c])}, 1));
        return Variant::array(std::move(rows), 1);
    }
    case vdRetLine: {
        std::string out;
        for (size_t i = 0; i < s.userOrder.size(); ++i) {
            const std::string& v = s.results[s.userOrder[i]];
            out += (i ? "\t" : "") + (v.empty() ? s.unavailable : v);
        }
        return Variant::text(out);
    }
    default:
        return Variant::text(std::string());
    }
}

void Norvik::UnavailableString(const std::string& text)
{
    d->unavailable = text;
}

std::string Norvik::UnavailableString() const
{
    return d->unavailable;
}

bool Norvik::WriteToFile(const std::string& dirFile, int outFormat)
{
    DecoderState& s = *d;
    std::string name = dirFile;
    if (name.empty()) {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char buf[32];
        std::snprintf(buf, sizeof buf, "VINs%02d%02d.TXT", tm.tm_mon + 1, tm.tm_mday);
        name = buf;
    }
    const std::string t = trim(name);
    const bool absolute = (t.size() >= 3 && t[1] == ':' && t[2] == '\\') || t.rfind("\\\\", 0) == 0 ||
                          (!t.empty() && t[0] == '/');
    std::string path = name;
    if (!absolute)
        path = (!name.empty() && (name[0] == '\\')) ? s.dataPath + "/" + name.substr(1) : s.dataPath + "/" + name;
    std::error_code ec;
    std::string header;
    if (!fs::exists(path, ec)) {
        header = "VIN\t";
        for (uint8_t c : s.userOrder) {
            std::string n = s.keyNames[c];
            n.erase(std::remove_if(n.begin(), n.end(), [](char ch) { return ch == ' ' || ch == '.'; }), n.end());
            header += n + "\t";
        }
    }
    std::ofstream f(path, std::ios::app | std::ios::binary);
    if (!f) {
        s.record(0, 200, 75, "Path/File access error", true);
        return false;
    }
    auto item = [&](int pos) {
        try {
            return GetValue(Variant::int16(static_cast<int16_t>(pos)), true);
        } catch (const ComponentError&) {
            return std::string();
        }
    };
    if (outFormat == vdOutLabel) {
        f << "VIN: " << s.vin << "\r\n";
        f << "Year Make Model Trim:" << item(1) << " " << item(2) << " " << item(3) << " " << item(5) << "\r\n";
        f << "Body:" << item(4) << "\r\n";
        f << "Engine:" << item(6) << "\r\n";
        f << "Country:" << item(7) << "\r\n";
        f << "MFG:" << item(17) << "\r\n";
        f << "Ass.Plant:" << item(8) << "\r\n";
        f << "Serial ID: " << item(9) << "\r\n";
        f << "Check Digit: " << item(10) << "\r\n";
        f << "\r\n";
    } else if (outFormat == vdOutLine) {
        if (!header.empty())
            f << header << "\r\n";
        f << s.vin << "\t";
        if (s.status == vdDecodeOK || s.status == vdIncompleteNumber || s.status == vdWMI) {
            const bool was = s.decoded;
            s.decoded = true;  // a manufacturer-code-only decode has values too
            f << GetAllValues(vdRetLine).asText();
            s.decoded = was;
        } else {
            f << s.message(s.status);
        }
        f << "\r\n";
    }
    return true;
}

bool Norvik::VinIsDecoded() const
{
    return d->decoded;
}

void Norvik::BreakClipboardProc()
{
    d->breakRequest = true;
}

bool Norvik::EventsEnabled() const
{
    return d->events;
}

void Norvik::EventsEnabled(bool value)
{
    d->events = value;
}

bool Norvik::IsExtData() const
{
    return !d->extResults.empty();
}

bool Norvik::GetExtData(std::vector<std::string>& table)
{
    DecoderState& s = *d;
    table.clear();
    try {
        DataSet& ds = threadData().set(threadData().current);
        for (const auto& [setIndex, node] : s.extResults) {
            const ExtSet& set = *at(ds.extensions, static_cast<long>(setIndex));
            const ExtNode& n = at(set.nodes, node);
            table.push_back(s.keyNames[set.key] + ": " + at(set.info, n.description));
            size_t visited = 0;
            for (int16_t a = n.addl; a != 0;) {
                if (++visited > set.addl.size())
                    break;
                const ExtAddl& line = at(set.addl, a);
                std::string text = "\t" + at(set.lista, line.lista);
                if (line.opisy > 0)
                    text += " " + at(set.opisy, line.opisy);
                table.push_back(text);
                a = line.next;
            }
        }
    } catch (const Failure& f) {
        s.fail(99, f);
    }
    return !table.empty();
}

void Norvik::setListener(NorvikListener* listener)
{
    d->listener = listener;
}

void Norvik::setClipboardProvider(ClipboardProvider provider)
{
    d->clipboard = std::move(provider);
}

} // namespace nk

extern "C" nk::Norvik* NK_CreateObject(const char* className)
{
    if (!className || std::strcmp(className, "Norvik") != 0)
        return nullptr;
    return new nk::Norvik();
}

extern "C" void NK_ReleaseObject(nk::Norvik* object)
{
    delete object;
}
