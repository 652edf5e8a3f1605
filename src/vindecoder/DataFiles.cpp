// Reading the data files: the system file, the data files (NK_*.BIN), the extension
// files (NK-*.BIN) and the WMI file. Each file is read in one piece and parsed from
// its bytes; one buffer serves every file of a load.
#include "DecoderState.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace nk {

namespace {

// Declared ahead so that the arena overload can fall back to it.
bool readFile(const fs::path& p, std::vector<uint8_t>& out);

// The file's bytes in the arena; false when it cannot be opened.
bool readFile(const fs::path& p, Arena& arena, Array<uint8_t>& out)
{
    std::error_code ec;
    // A size is taken only for a regular file; uintmax_t(-1) marks the size as unknown.
    const uintmax_t size = fs::is_regular_file(p, ec) ? fs::file_size(p, ec) : uintmax_t(-1);
    // When the size is unknown, the bytes are read through a vector and then copied into the
    // arena.
    if (ec || size == uintmax_t(-1)) {
        std::vector<uint8_t> bytes;
        if (!readFile(p, bytes))
            return false;
        out.allocate(arena, bytes.size());
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return true;
    }
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return false;
    out.allocate(arena, static_cast<size_t>(size));
    f.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    // Set to the bytes actually read, so a short read leaves count below the room allocated; the
    // rest of that room stays taken in the arena.
    out.count = static_cast<size_t>(f.gcount());
    return true;
}

bool readFile(const fs::path& p, std::vector<uint8_t>& out)
{
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return false;
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) {
        // Not a file with a size (a pipe, say): read it as it comes.
        out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        return true;
    }
    // Finds the size by seeking to the end; a failed tellg gives -1, which falls back to reading
    // the stream sequentially.
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    f.seekg(0, std::ios::beg);
    if (size < 0 || !f) {
        f.clear();
        f.seekg(0, std::ios::beg);
        out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        return true;
    }
    out.resize(static_cast<size_t>(size));
    f.read(reinterpret_cast<char*>(out.data()), size);
    // Trims the vector to what was actually read.
    out.resize(static_cast<size_t>(f.gcount()));
    return true;
}

// Restores the scrambled body: each byte from 258 on is xor-ed with the restored byte
// before it. That is a running xor, taken eight bytes at a time: within a word each
// byte becomes the xor of the bytes up to it, then the last restored byte is added.
void restoreBody(uint8_t* b, size_t size)
{
    size_t i = 258;
    // Bodies of 258 bytes or fewer are left unchanged. Byte 257 is never rewritten and seeds the
    // chain.
    if (size <= i)
        return;
    uint8_t last = b[i - 1];
    // Only on little-endian machines does byte k of the word sit at bits 8k, which the shifts
    // below rely on; big-endian machines go byte by byte.
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= size; i += 8) {
            uint64_t w;
            std::memcpy(&w, b + i, 8);
            // The three shifts make byte k the xor of bytes 0 to k. Multiplying last by
            // 0x0101010101010101 copies it into all eight bytes (0x5A gives 0x5A5A5A5A5A5A5A5A).
            w ^= w << 8;
            w ^= w << 16;
            w ^= w << 32;
            w ^= last * 0x0101010101010101ull;
            std::memcpy(b + i, &w, 8);
            // The top byte is the last restored byte of the word, and it seeds the next word.
            last = static_cast<uint8_t>(w >> 56);
        }
    }
    // Handles the fewer-than-8 leftover bytes, or the whole body on big-endian. For example, with
    // byte 257 = 10 and bytes 01 02 03, the result is 11 13 10 (hex).
    for (; i < size; ++i)
        last = b[i] = static_cast<uint8_t>(b[i] ^ last);
}

void restoreBody(std::vector<uint8_t>& b)
{
    restoreBody(b.data(), b.size());
}

} // namespace

MaskLayout::MaskLayout(const std::string& mask)
{
    const size_t d = mask.find('d');
    // Only the first "d" counts.
    yearPosition = d == std::string::npos ? -1 : static_cast<long>(d);
    // size is the full mask length, even when positions past 17 are dropped.
    size = mask.size();
    std::vector<std::pair<uint8_t, uint8_t>> byKey;  // (key code, position)
    for (size_t p = 0; p < mask.size() && p < PositionBuffers::maxVin; ++p)
        byKey.emplace_back(static_cast<uint8_t>(mask[p]), static_cast<uint8_t>(p));
    // A stable sort keeps positions in rising order within each key code. For mask "ABA" this
    // gives positions 0, 2, 1 and runs {A, 0, 2} and {B, 2, 3}.
    std::stable_sort(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    count = static_cast<uint8_t>(byKey.size());
    for (size_t i = 0; i < byKey.size(); ++i) {
        positions[i] = byKey[i].second;
        // Each run opens empty at index i and the following increment counts i into it, so end
        // stays one past the run's last index.
        if (runs.empty() || runs.back().key != byKey[i].first)
            runs.push_back(Run{byKey[i].first, static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
        ++runs.back().end;
    }
}

bool DecoderState::readSystemFile()
{
    const fs::path file = fs::path(dataPath) / "NKSYSTEM.BIN";
    std::error_code ec;
    // A missing file records check error 53.
    if (!fs::exists(file, ec)) {
        record(1, 1, 53, std::string(), false);
        return false;
    }
    std::vector<uint8_t> b;
    if (!readFile(file, b) || b.empty()) {
        // A file that cannot be read, or is empty, is deleted before the same error is recorded.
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
        // Reads (length, index) pairs until the pair (0, 0). An index outside the table goes to
        // subscript(), and a repeated index overwrites the earlier text.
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
        // Each table after the key names is sized from a count byte plus one, so a count of n
        // gives indexes 0 to n.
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
        // The tables are replaced only after the whole body has parsed, so a Failure leaves the
        // previous ones in place (dbVersion is set before parsing and is replaced anyway).
        keyNames = std::move(names);
        masks = std::move(m);
        layouts.clear();
        // Builds one layout per mask in the same order, so layouts[i] belongs to masks[i].
        for (const std::string& mask : masks)
            layouts.emplace_back(mask);
        regions = std::move(reg);
        messages = std::move(msg);
        defaultOrder = order;
        userOrder = order;
    } catch (const Failure& f) {
        record(0, 1, f.number, f.text, false);
        return false;
    }
    // Only a successful read makes the decoder usable; requireUsable tests these two flags.
    shutdown = false;
    enabled = true;
    return true;
}

void DecoderState::readDataFile(const fs::path& p, Arena& scratch)
{
    // Lives in the scratch arena, which load resets before each data file.
    Array<uint8_t> bytes;
    if (!readFile(p, scratch, bytes))
        throw Failure{53, "File not found"};
    const uint8_t* const b = bytes.data();
    auto ds = std::make_unique<DataSet>();
    {
        Reader h(b, bytes.size(), 128);
        ds->title = trim(h.text(32));
    }
    const std::string file = p.filename().string();
    const size_t dot = file.find('.');
    // The part of the file name after its first three characters, up to the first dot; for
    // example, "NK_ABC.BIN" gives "ABC". Names of three characters or fewer give an empty string.
    ds->shortName = file.size() > 3 ? file.substr(3, dot == std::string::npos ? std::string::npos : dot - 3) : std::string();
    restoreBody(bytes.data(), bytes.size());
    std::string version;
    {
        Reader h(b, bytes.size(), 195);
        version = h.text(61);
        // Cut at the first NUL.
        version = version.substr(0, version.find('\0'));
    }
    // Versions are compared from the tenth character on; a mismatch with the first file's version
    // records check error 72 with raise set.
    if (!dataVersion.empty()) {
        const std::string a = dataVersion.size() > 9 ? dataVersion.substr(9) : std::string();
        const std::string c = version.size() > 9 ? version.substr(9) : std::string();
        if (a != c)
            record(1, 6, 72, std::string(), true);
    }
    // Copied because ds is moved into the list on the next line.
    const std::string title = ds->title;
    threadData().sets.push_back(std::move(ds));
    threadData().names.push_back(std::string());
    // Data sets are numbered from 1. The name at number - 1 is filled only at the end, so a set
    // whose reading failed keeps an empty name and readExtensionFile never matches it.
    const int number = static_cast<int>(threadData().sets.size());
    threadData().current = number;
    DataSet& d = *threadData().sets.back();
    Arena& tables = threadData().tables(hugeLoad);
    // The first data file read sets dataVersion, which is then stored under key 0, code 'e'.
    if (dataVersion.empty())
        dataVersion = version;
    progress(title, 1);

    Reader r(b, bytes.size(), 256);
    // These tables are needed only to compile the others, so they go into scratch and are lost at
    // the next reset; allKeys, cars and evals go into the lasting tables arena.
    CountedTable additional, carsEvals, wmiEvals;
    additional.read(r, scratch);
    progress(title, 2);
    d.allKeys.read(r, tables, dataVersion.size());
    d.allKeys.set(0, 'e', dataVersion);
    progress(title, 3);
    d.cars.read(r, tables, scratch);
    progress(title, 4);
    carsEvals.read(r, scratch);
    progress(title, 5);
    wmiEvals.read(r, scratch);
    progress(title, 6);
    d.evals.read(r, tables);
    progress(title, 7);
    {
        // A count of n gives slots 0 to n. Each length comes before its id, so the terminating id
        // 0 also uses up a length byte, and an id outside 1 to n goes to subscript().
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
    // Marks where this file's entries begin, so the pass after compile touches only those.
    const size_t firstEntry = wmiIndex.size();
    {
        const int16_t n = r.i16();
        // Growing to at least double the capacity keeps the index from reallocating for every
        // file.
        if (n > 0 && wmiIndex.capacity() < wmiIndex.size() + static_cast<size_t>(n))
            wmiIndex.reserve(std::max(wmiIndex.capacity() * 2, wmiIndex.size() + static_cast<size_t>(n)));
        for (;;) {
            const int16_t id = r.i16();
            if (id == 0)
                break;
            WmiEntry e;
            e.wmi = wmiKey(std::string_view(r.bytes(3), 3));
            e.mask = r.u8();
            e.region = r.u8();
            e.make = r.i16();
            e.valueA = r.i16();
            e.valueO = r.i16();
            e.group = r.i16();
            e.conditionList = r.i16();
            // The entry id selects the evals text whose characters become the year codes.
            e.yearCodes = ConditionTable::charMask(d.evals.text(id));
            e.dataSet = number;
            ListItem items[256];
            e.testStart = static_cast<uint32_t>(wmiTests.size());
            // testStart is set even when compileList returns badList; in that case nothing is
            // appended to wmiTests.
            e.tests = compileList(wmiEvals, e.conditionList, d.evals, items);
            if (e.tests != badList)
                wmiTests.insert(wmiTests.end(), items, items + e.tests);
            wmiIndex.push_back(e);
        }
    }
    // The record ranges exist only after compiling, hence the second pass. Group g runs from
    // start[g] to start[g + 1], and an entry whose group is outside the table keeps its default
    // ranges.
    d.cars.compile(carsEvals, additional, d.evals, tables);
    for (size_t i = firstEntry; i < wmiIndex.size(); ++i)
        if (WmiEntry& e = wmiIndex[i]; e.group >= 0 && e.group < d.cars.rows()) {
            const auto g = static_cast<size_t>(e.group);
            e.records = d.cars.start[g];
            e.recordsEnd = d.cars.start[g + 1];
            e.items = d.cars.itemStart[g];
            e.itemsEnd = d.cars.itemStart[g + 1];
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
    // The owner is the first set whose short name appears anywhere in the extension's title; a
    // title matching no set is skipped without any error.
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
        // Allows at most 256 parameters; a zero byte ends the list.
        if (s.params.size() >= 256)
            subscript();
        s.params.push_back(k);
    }
    progress(title, 2);
    s.lowest = r.i16();
    const int16_t highest = r.i16();
    // One value for each number from lowest to highest inclusive; none when lowest is greater than
    // highest.
    for (long n = s.lowest; n <= highest; ++n)
        s.fromCars.push_back(r.i16());
    progress(title, 3);
    // A count of n gives n + 1 texts, each preceded by its i16 length.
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
    // The set is attached only after the whole file parses, so a failure leaves the owner's
    // extensions unchanged.
    threadData().set(owner).extensions.push_back(std::move(set));
    progress(title, 0);
}

void DecoderState::load()
{
    // Both checks come before the loaded test, so they apply to every call.
    if (shutdown)
        record(1, 2, 70, std::string(), true);
    if (!enabled)
        record(1, 3, 70, std::string(), true);
    if (loaded)
        return;
    const fs::path dir(dataPath);
    std::error_code ec;
    wmiImage.clear();
    // The result of the read is not checked; a missing file leaves wmiImage empty.
    if (fs::exists(dir / "NKX_WMI.BIN", ec))
        readFile(dir / "NKX_WMI.BIN", wmiImage);
    // Index 0 is a default entry ahead of the real ones.
    wmiIndex.assign(1, WmiEntry{});
    wmiTests.clear();

    // Lists regular files whose names are longer than the prefix, start with it in any case and
    // end in ".BIN" in any case. They are sorted by path, which fixes the load order; a directory
    // that cannot be read gives an empty list.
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
    // Large data (the full vPIC data is 13 MB) goes into huge pages; small data would
    // only pay for clearing them.
    const std::vector<fs::path> dataFiles = list("NK_");
    uintmax_t dataBytes = 0;
    for (const fs::path& p : dataFiles) {
        const uintmax_t size = fs::file_size(p, ec);
        // Files whose size cannot be read count as 0.
        dataBytes += ec ? 0 : size;
    }
    // The threshold is 8 << 20 = 8,388,608 bytes.
    hugeLoad = dataBytes >= (uintmax_t(8) << 20);
    // The files and the tables read only to be compiled, reused from file to file.
    Arena scratch(hugeLoad ? size_t(8) << 20 : size_t(1) << 20, hugeLoad);
    for (const fs::path& p : dataFiles) {
        try {
            // Resetting before each file keeps the first chunk and drops everything the previous
            // file placed in scratch.
            scratch.reset();
            readDataFile(p, scratch);
        } catch (const Failure& f) {
            // A failing file is recorded and loading goes on with the next one.
            record(0, 4, f.number, f.text, true);
        } catch (const std::bad_alloc&) {
            record(0, 4, 7, "Out of memory", true);
        }
    }
    // Extension files are read after every data file, because matching them needs the data sets'
    // names.
    for (const fs::path& p : list("NK-")) {
        try {
            readExtensionFile(p);
        } catch (const Failure& f) {
            record(0, 4, f.number, f.text, true);
        } catch (const std::bad_alloc&) {
            record(0, 4, 7, "Out of memory", true);
        }
    }
    // The WMI index is built once, over the entries of all files.
    indexWmis();
    // If no data file got as far as its version, check error 72 is recorded.
    if (dataVersion.empty())
        record(1, 4, 72, std::string(), true);
    // Set even when files failed, so a later call does not read them again.
    loaded = true;
    progress("Success", -1);
}

} // namespace nk
