/*
 * Turns the folder of tab-separated source files into the structures the writer encodes, then
 * writes them out as binary files. lines splits a text into numbered rows of tab fields. A Parser
 * wraps one row to check its field count and convert its fields, and each parse function sends a
 * row, by its first field, into one result structure. readSource needs system.tsv and then parses
 * the other .tsv files in name order by their prefix; writeAll passes each parsed part to its
 * matching writer. A malformed row throws std::runtime_error naming the file and line.
 */
#include "NkSource.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace nkbuild {

namespace {

// One kept row: its tab-separated fields, always at least one, and its line number in the file.
struct Line {
    std::vector<std::string> f;
    int number;
};

std::vector<Line> lines(const std::string& text)
{
    std::vector<Line> out;
    std::istringstream in(text);
    std::string l;
    int n = 0;
    while (std::getline(in, l)) {
        // Counted before the skip test, so empty and comment lines still advance the number and
        // messages point at the real line.
        ++n;
        // Drops the carriage return of a CRLF line; readText opens the file in binary mode, so the
        // CR is still there.
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (l.empty() || l[0] == '#')
            continue;
        Line line{{}, n};
        size_t start = 0;
        // Every tab starts a new field, so two adjacent tabs give an empty field and a trailing
        // tab an empty last one; "key\tA\tName" gives {"key","A","Name"}.
        for (;;) {
            const size_t tab = l.find('\t', start);
            line.f.push_back(l.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        out.push_back(std::move(line));
    }
    return out;
}

// Checks and converts the fields of one row; every error goes through fail, so messages read
// "name:line: reason". It holds a reference to the Line, which lives as long as the vector that
// lines returns in each parse loop.
class Parser {
public:
    Parser(std::string name, const Line& l) : m_name(std::move(name)), m_l(l) {}
    [[noreturn]] void fail(const std::string& why) const
    {
        throw std::runtime_error(m_name + ":" + std::to_string(m_l.number) + ": " + why);
    }
    void need(size_t n) const
    {
        // Field 0 is the kind, so the message counts only the fields after it; lines always yields
        // at least one field, so f[0] exists.
        if (m_l.f.size() != n)
            fail("'" + m_l.f[0] + "' takes " + std::to_string(n - 1) + " fields, found " + std::to_string(m_l.f.size() - 1));
    }
    const std::string& text(size_t i) const { return m_l.f.at(i); }
    int number(size_t i) const
    {
        // The whole field must be used, so "12x" fails although stoi reads 12. fail throws
        // std::runtime_error, which the logic_error handler does not catch, so its message passes
        // out unchanged.
        try {
            size_t used = 0;
            const int v = std::stoi(m_l.f.at(i), &used);
            if (used != m_l.f.at(i).size())
                fail("not a number: " + m_l.f.at(i));
            return v;
        } catch (const std::logic_error&) {
            fail("not a number: " + m_l.f.at(i));
        }
    }
    // A key code: one character, or "#" and its number.
    char key(size_t i) const
    {
        const std::string& s = m_l.f.at(i);
        // Any single character is its own code, "#" included; "#65" gives 65, and after "#" only 1
        // to 255 are accepted, so "#0" fails.
        if (s.size() == 1)
            return s[0];
        if (s.size() > 1 && s[0] == '#') {
            const int v = std::stoi(s.substr(1));
            if (v > 0 && v < 256)
                return static_cast<char>(v);
        }
        fail("not a key code: " + s);
    }
    std::vector<int> numbers(size_t i) const
    {
        // Space-separated numbers in one field; an empty field gives an empty list.
        std::vector<int> out;
        std::istringstream in(m_l.f.at(i));
        std::string w;
        while (in >> w) {
            try {
                out.push_back(std::stoi(w));
            } catch (const std::logic_error&) {
                fail("not a number: " + w);
            }
        }
        return out;
    }

private:
    std::string m_name;
    const Line& m_l;
};

std::string readText(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

SystemData parseSystem(const std::string& text, const std::string& name)
{
    SystemData s;
    for (const Line& l : lines(text)) {
        Parser p(name, l);
        const std::string& kind = l.f[0];
        // Stores a text at an index from 0 to 255, growing the list with empty texts: "mask\t3\tX"
        // on an empty list makes four entries, the first three empty. A repeated index replaces
        // the earlier text.
        auto put = [&](std::vector<std::string>& list) {
            p.need(3);
            const int i = p.number(1);
            if (i < 0 || i > 255)
                p.fail("index out of range");
            if (list.size() <= static_cast<size_t>(i))
                list.resize(static_cast<size_t>(i) + 1);
            list[static_cast<size_t>(i)] = p.text(2);
        };
        if (kind == "version") {
            p.need(2);
            s.version = p.text(1);
        } else if (kind == "key") {
            p.need(3);
            s.keyNames[static_cast<uint8_t>(p.key(1))] = p.text(2);
        } else if (kind == "order") {
            // Takes any number of key codes in order; a second order line appends to the same
            // list.
            for (size_t i = 1; i < l.f.size(); ++i)
                s.order.push_back(static_cast<uint8_t>(p.key(i)));
        } else if (kind == "mask") {
            put(s.masks);
        } else if (kind == "region") {
            put(s.regions);
        } else if (kind == "message") {
            put(s.messages);
        } else {
            p.fail("unknown line kind '" + kind + "'");
        }
    }
    return s;
}

DataSetData parseDataSet(const std::string& text, const std::string& name)
{
    DataSetData d;
    // Numbered kinds go into maps, so a repeated number replaces the earlier row; car and wmi rows
    // are appended in file order.
    for (const Line& l : lines(text)) {
        Parser p(name, l);
        const std::string& kind = l.f[0];
        if (kind == "title") {
            p.need(2);
            d.title = p.text(1);
        } else if (kind == "version") {
            p.need(2);
            d.version = p.text(1);
        } else if (kind == "value") {
            p.need(4);
            d.values[p.number(1)] = {p.key(2), p.text(3)};
        } else if (kind == "condition") {
            p.need(4);
            d.conditions[p.number(1)] = {p.key(2), p.text(3)};
        } else if (kind == "make") {
            p.need(3);
            d.makes[p.number(1)] = p.text(2);
        } else if (kind == "additional") {
            p.need(3);
            d.additional[p.number(1)] = p.numbers(2);
        } else if (kind == "carlist") {
            p.need(3);
            d.carLists[p.number(1)] = p.numbers(2);
        } else if (kind == "wmilist") {
            p.need(3);
            d.wmiLists[p.number(1)] = p.numbers(2);
        } else if (kind == "car") {
            p.need(6);
            d.cars.push_back({p.number(1), p.number(2), p.key(3), p.text(4), p.number(5)});
        } else if (kind == "wmi") {
            p.need(10);
            WmiRecord w;
            w.wmi = p.text(1);
            w.yearCodes = p.number(2);
            w.mask = p.number(3);
            w.region = p.number(4);
            w.make = p.number(5);
            w.valueA = p.number(6);
            w.valueO = p.number(7);
            w.group = p.number(8);
            w.conditionList = p.number(9);
            d.wmi.push_back(w);
        } else {
            p.fail("unknown line kind '" + kind + "'");
        }
    }
    return d;
}

ExtensionData parseExtension(const std::string& text, const std::string& name)
{
    ExtensionData e;
    for (const Line& l : lines(text)) {
        Parser p(name, l);
        const std::string& kind = l.f[0];
        if (kind == "title") {
            p.need(2);
            e.title = p.text(1);
        } else if (kind == "key") {
            p.need(2);
            e.key = p.key(1);
        } else if (kind == "params") {
            for (size_t i = 1; i < l.f.size(); ++i)
                e.params.push_back(static_cast<uint8_t>(p.key(i)));
        } else if (kind == "fromcars") {
            p.need(3);
            e.fromCars[p.number(1)] = p.number(2);
        } else if (kind == "info" || kind == "opisy" || kind == "lista") {
            p.need(3);
            (kind == "info" ? e.info : kind == "opisy" ? e.opisy : e.lista)[p.number(1)] = p.text(2);
        } else if (kind == "node") {
            p.need(7);
            e.nodes[p.number(1)] = {p.text(2), p.number(3), p.number(4), p.number(5), p.number(6)};
        } else if (kind == "addl") {
            p.need(5);
            e.addl[p.number(1)] = {p.number(2), p.number(3), p.number(4)};
        } else {
            p.fail("unknown line kind '" + kind + "'");
        }
    }
    return e;
}

WmiFileData parseWmi(const std::string& text, const std::string& name)
{
    WmiFileData w;
    for (const Line& l : lines(text)) {
        Parser p(name, l);
        const std::string& kind = l.f[0];
        if (kind == "region" || kind == "maker" || kind == "value") {
            p.need(3);
            (kind == "region" ? w.regions : kind == "maker" ? w.makers : w.values)[p.number(1)] = p.text(2);
        } else if (kind == "entry") {
            p.need(5);
            // The WMI text is field 1 of the line but is given last in the initializer.
            w.entries.push_back({p.number(2), p.number(3), p.number(4), p.text(1)});
        } else {
            p.fail("unknown line kind '" + kind + "'");
        }
    }
    return w;
}

Source readSource(const std::string& folder)
{
    Source s;
    const fs::path dir(folder);
    // system.tsv must exist, or readText throws before any other file is read.
    s.system = parseSystem(readText(dir / "system.tsv"), "system.tsv");
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".tsv")
            files.push_back(e.path());
    // Sorting by path makes the order of data sets and extensions, and so of the written files,
    // independent of the directory listing.
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        const std::string file = p.filename().string();
        const std::string stem = p.stem().string();
        // The prefix test is case-sensitive and the three prefix characters are cut from the stem:
        // "NK_cars.tsv" gives "cars". system.tsv and any other .tsv file match no branch here and
        // are skipped.
        if (file.rfind("NK_", 0) == 0)
            s.dataSets.emplace_back(stem.substr(3), parseDataSet(readText(p), file));
        else if (file.rfind("NK-", 0) == 0)
            s.extensions.emplace_back(stem.substr(3), parseExtension(readText(p), file));
        else if (file == "wmi.tsv") {
            s.hasWmi = true;
            s.wmi = parseWmi(readText(p), file);
        }
    }
    return s;
}

std::vector<std::string> writeAll(const Source& s, const std::string& outFolder)
{
    // Output names mirror the input prefixes with a .BIN ending. A failed write throws and leaves
    // the files already written in place.
    fs::create_directories(outFolder);
    const fs::path out(outFolder);
    std::vector<std::string> written;
    auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        writeFile((out / name).string(), bytes);
        written.push_back(name);
    };
    put("NKSYSTEM.BIN", systemFile(s.system));
    for (const auto& [name, d] : s.dataSets)
        put("NK_" + name + ".BIN", dataFile(d));
    for (const auto& [name, e] : s.extensions)
        put("NK-" + name + ".BIN", extensionFile(e));
    if (s.hasWmi)
        put("NKX_WMI.BIN", wmiFile(s.wmi));
    return written;
}

} // namespace nkbuild
