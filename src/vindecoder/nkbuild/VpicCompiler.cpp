/*
 * Compiles a vPIC SQLite database, opened read-only, into the decoder's tables: a system table,
 * numbered data sets and a manufacturer-code table. Patterns of the schemas used by the chosen
 * vehicle types become boxes with per-element value indexes. For each WMI, model years are grouped
 * by the set of schemas in force, and one vehicle group is built per key of make, schemas and
 * fixed characters 12-14. resolve picks one value per element, and refine combines elements that
 * form one text such as the engine. Groups and WMI entries are then packed into FileBuilders under
 * record and table-size limits.
 */
#include "VpicCompiler.h"

#include "VinBoxes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace nkbuild {

namespace {

// vPIC element numbers the data files carry.
enum Element : int {
    kBodyClass = 5,
    kCylinders = 9,
    kCubicCentimetres = 11,
    kLitres = 13,
    kDoors = 14,
    kDriveType = 15,
    kEngineModel = 18,
    kFuel = 24,
    kGvwr = 25,
    kModel = 28,
    kPlantCity = 31,
    kSeries = 34,
    kTrim = 38,
    kConfiguration = 64,
    kFuel2 = 66,
    kPlantCountry = 75,
    kPlantState = 77,
    kTurbo = 135,
};

// Elements whose attribute is a row of a lookup table, and that table.
const std::map<int, const char*>& lookupTables()
{
    // The attribute of these elements is an Id in the named table. Two elements share FuelType,
    // which is loaded only once.
    static const std::map<int, const char*> t = {
        {kBodyClass, "BodyStyle"}, {kDriveType, "DriveType"}, {kFuel, "FuelType"},
        {kGvwr, "GrossVehicleWeightRating"}, {kModel, "Model"}, {kConfiguration, "EngineConfiguration"},
        {kFuel2, "FuelType"}, {kPlantCountry, "Country"}, {kTurbo, "Turbo"},
    };
    return t;
}

const std::vector<int>& usedElements()
{
    // This list sets the IN clause of the pattern query and the order in which each group resolves
    // its elements.
    static const std::vector<int> e = {kModel, kSeries, kTrim, kBodyClass, kDoors, kCylinders, kConfiguration,
                                       kLitres, kCubicCentimetres, kFuel, kFuel2, kTurbo, kDriveType, kGvwr, kEngineModel,
                                       kPlantCity, kPlantState, kPlantCountry};
    return e;
}

// Key codes of the compiled data. Positions a pattern tests get codes 0x80 + position,
// which have no name and never receive a text.
constexpr uint8_t kPositionCode = 0x80;
// Slot 0 gives 0x84 and slot 5 gives 0x8A, since the code adds the VIN position.
uint8_t slotCode(int slot)
{
    return static_cast<uint8_t>(kPositionCode + slotPosition(slot));
}

struct KeyName {
    char code;
    const char* name;
};
const std::vector<KeyName>& keyNames()
{
    // The order of this list also becomes the system table's default key order.
    static const std::vector<KeyName> k = {
        {'d', "Model Year"},    {'a', "Make"},        {'m', "Model"},        {'s', "Series"},
        {'T', "Trim Level"},    {'B', "Body Type"},   {'o', "Vehicle Type"}, {'E', "Engine Type"},
        {'D', "Drive Type"},    {'F', "Fuel Type"},   {'L', "Displacement"}, {'C', "Cylinders"},
        {'n', "Doors"},         {'G', "GVWR"},        {'P', "Assy. Plant"},  {'p', "Plant Country"},
        {'K', "Country"},       {'Y', "Manufacturer"}, {'M', "Engine Model"}, {'J', "Check Digit"},
        {'h', "Production Seq. Number"},
    };
    return k;
}

const char* const kYearCodes = "ABCDEFGHJKLMNPRSTVWXY123456789";

// The code cycles every 30 years: 1980 and 2010 both give 'A', and 2009 gives index 29, '9'.
// Callers pass years from 1980 on.
char yearCode(int year)
{
    return kYearCodes[(year - 1980) % 30];
}

// ---- SQLite -------------------------------------------------------------------------

class Db {
public:
    explicit Db(const std::string& path)
    {
        // A failed open can still leave a handle, so its message is read before closing it;
        // sqlite3_close accepts a null handle.
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            throw std::runtime_error("cannot open " + path + ": " + why);
        }
    }
    ~Db() { sqlite3_close(m_db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Runs a fixed query and calls f for each row.
    void each(const char* sql, const std::function<void(sqlite3_stmt*)>& f)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("vPIC database: ") + sqlite3_errmsg(m_db) + " in: " + sql);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            f(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("vPIC database: ") + sqlite3_errmsg(m_db));
    }

    // Reads Id and Name of a table into a map; a NULL name becomes an empty string and a repeated
    // Id keeps the later row.
    std::map<int, std::string> names(const std::string& table)
    {
        std::map<int, std::string> out;
        each(("SELECT Id, Name FROM \"" + table + "\"").c_str(),
             [&](sqlite3_stmt* st) { out[sqlite3_column_int(st, 0)] = text(st, 1); });
        return out;
    }

    static std::string text(sqlite3_stmt* st, int col)
    {
        const unsigned char* t = sqlite3_column_text(st, col);
        return t ? reinterpret_cast<const char*>(t) : std::string();
    }

private:
    sqlite3* m_db = nullptr;
};

// ---- What the database holds --------------------------------------------------------

struct PatternRef {
    // value indexes elementValues of the pattern's element; id is the Pattern row Id, the last
    // tie-breaker in ranking.
    Box box;
    int value = 0;     // index into the element's value texts
    int id = 0;
};

struct Schema {
    std::map<int, std::vector<PatternRef>> byElement;
    // Set when any kept pattern of the schema constrains positions 12-14.
    bool testsManufacturerId = false;   // positions 12-14
};

struct WmiRow {
    int id = 0;
    std::string wmi;
    int manufacturer = 0, make = 0, type = 0, country = 0;
};

struct SchemaLink {
    int schema = 0, from = 0, to = 0;
};

// Values of one output key for one box.
using KeyTexts = std::vector<std::pair<char, std::string>>;

// mask becomes 1 when some record's box constrains positions 12-14.
struct GroupSpec {
    int mask = 0;
    std::vector<std::pair<Box, KeyTexts>> records;
};

struct EntrySpec {
    std::string wmi;
    std::string yearCodes;
    int mask = 0;
    int region = 0;
    std::string manufacturer, make, vehicleType;
    std::string groupKey;
    std::vector<std::pair<uint8_t, std::string>> conditions;   // WMI condition list
};

// ---- One output data file -----------------------------------------------------------

// The number of a key in an interning table, numbered from 1; a new key is added and
// handed to added(number).
template <class Key, class Added>
int intern(std::map<Key, int>& ids, const Key& key, Added added)
{
    // The new number is size + 1, evaluated before insertion, so the first key gets 1; a known key
    // returns its number without calling added.
    const auto [it, isNew] = ids.try_emplace(key, static_cast<int>(ids.size()) + 1);
    if (isNew)
        added(it->second);
    return it->second;
}

// Holds one output data file while it is filled. Its maps number values, conditions, WMI lists and
// makes per file, so numbering starts at 1 again in each file. records and groups count the rows
// added so far.
struct FileBuilder {
    DataSetData data;
    std::map<std::pair<char, std::string>, int> values;
    std::map<std::pair<uint8_t, std::string>, int> conditions;
    std::map<std::vector<int>, int> wmiLists;
    std::map<std::string, int> makes;
    int records = 0;
    int groups = 0;

    // Keyed by key and text together, so one text under two keys gets two numbers.
    int value(uint8_t key, const std::string& text)
    {
        return intern(values, std::make_pair(static_cast<char>(key), text),
                      [&](int id) { data.values[id] = Coded{static_cast<char>(key), text}; });
    }
    int condition(uint8_t key, const std::string& text)
    {
        return intern(conditions, std::make_pair(key, text),
                      [&](int id) { data.conditions[id] = Coded{static_cast<char>(key), text}; });
    }
    int make(const std::string& name)
    {
        return intern(makes, name, [&](int id) { data.makes[id] = name; });
    }
    // New values and conditions a group would add.
    size_t growth(const GroupSpec& g) const
    {
        size_t n = 0;
        for (const auto& [box, texts] : g.records)
            for (const auto& t : texts)
                n += values.count(t) ? 0 : 1;
        return n;
    }

    int addGroup(const GroupSpec& g)
    {
        // Group rows are numbered from 1, and groupCount follows the highest.
        const int row = ++groups;
        data.groupCount = groups;
        for (const auto& [box, texts] : g.records) {
            const int number = ++records;
            // The record's own key: a position the box pins to one character, so the
            // decoder passes over most records by one comparison; else the first text's key.
            int pinned = -1;
            // Takes the lowest slot whose set holds exactly one character.
            for (int k = 0; k < kSlots && pinned < 0; ++k)
                if (charCount(box.s[static_cast<size_t>(k)]) == 1)
                    pinned = k;
            CarRecord rec;
            rec.group = row;
            rec.number = number;
            std::vector<int> extra;
            if (pinned >= 0) {
                rec.key = static_cast<char>(slotCode(pinned));
                rec.text = charsOf(box.s[static_cast<size_t>(pinned)]);
                // The record's own value is an empty text under the position code, so position
                // codes never receive a text, and every key text goes to the additional list.
                rec.value = value(slotCode(pinned), std::string());
                for (const auto& [key, text] : texts)
                    extra.push_back(value(static_cast<uint8_t>(key), text));
            } else {
                // Each record has at least one text, because a box enters the text map only when a
                // text is pushed for it.
                rec.key = texts.front().first;
                rec.value = value(static_cast<uint8_t>(texts.front().first), texts.front().second);
                for (size_t i = 1; i < texts.size(); ++i)
                    extra.push_back(value(static_cast<uint8_t>(texts[i].first), texts[i].second));
            }
            data.cars.push_back(rec);
            if (!extra.empty())
                data.additional[number] = extra;
            // Every other constrained slot becomes a condition, while the pinned slot is tested by
            // the record's own key and text.
            std::vector<int> conds;
            for (int k = 0; k < kSlots; ++k) {
                const CharSet s = box.s[static_cast<size_t>(k)];
                if (s != kAllChars && k != pinned)
                    conds.push_back(condition(slotCode(k), charsOf(s)));
            }
            if (!conds.empty())
                data.carLists[number] = conds;
        }
        return row;
    }

    // The year codes become a condition under 'd'. A missing manufacturer gives make 0, and an
    // entry without conditions keeps conditionList 0. Identical condition lists share one number
    // through wmiLists.
    void addEntry(const EntrySpec& e, int group)
    {
        WmiRecord w;
        w.wmi = e.wmi;
        w.yearCodes = condition('d', e.yearCodes);
        w.mask = e.mask;
        w.region = e.region;
        w.make = e.manufacturer.empty() ? 0 : make(e.manufacturer);
        w.valueA = value('a', e.make);
        w.valueO = value('o', e.vehicleType);
        w.group = group;
        std::vector<int> list;
        for (const auto& [code, text] : e.conditions)
            list.push_back(condition(code, text));
        if (!list.empty()) {
            w.conditionList = intern(wmiLists, list, [&](int id) { data.wmiLists[id] = list; });
        }
        data.wmi.push_back(w);
    }
};

std::string lower(std::string s)
{
    // Folds bytes through tolower on unsigned char, so only the current C locale's letters change.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// ---- Texts -------------------------------------------------------------------------

std::string singleByteUpper(const std::string& utf8)
{
    // Converts UTF-8 to one byte per character: ASCII and two-byte sequences (code points up to
    // 0x7FF) keep their code point. Three- and four-byte sequences and stray bytes become '?'. For
    // example, é (C3 A9) gives 0xE9, uppercased to 0xC9.
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = '?';
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = '?';
            len = 4;
        } else {
            cp = '?';
            len = 1;
        }
        i += len;
        // Control characters, DEL and the C1 range become spaces, so they are trimmed or kept as
        // plain separators.
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
            cp = ' ';
        // ASCII letters and the Latin-1 range à to þ move up by 32 to their capitals; 0xF7 (÷) has
        // no capital and is skipped.
        if (cp >= 'a' && cp <= 'z')
            cp -= 32;
        else if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)
            cp -= 32;
        // A two-byte sequence above Latin-1, such as U+0100, cannot fit one byte.
        if (cp > 0xFF)
            cp = '?';
        out += static_cast<char>(static_cast<unsigned char>(cp));
    }
    // An all-space result gives an empty string; otherwise both ends are trimmed and the text is
    // capped at 255 bytes.
    const size_t b = out.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::string();
    out = out.substr(b, out.find_last_not_of(' ') - b + 1);
    if (out.size() > 255)
        out.resize(255);
    return out;
}

std::string litresText(const std::string& litres)
{
    if (litres.empty())
        return std::string();
    char* end = nullptr;
    const double l = std::strtod(litres.c_str(), &end);
    // Empty, non-numeric, zero, negative, NaN and above-99 inputs all give an empty string.
    if (end == litres.c_str() || !(l > 0) || l > 99)
        return std::string();
    char buf[16];
    // Rounds to one decimal: "1.98" gives 19.8, rounded to 20, and prints "2.0L".
    std::snprintf(buf, sizeof buf, "%.1fL", std::round(l * 10) / 10);
    return buf;
}

// Words appear in a fixed order: layout and cylinder count (or ROTARY), litres, TURBO, then one
// fuel word. Cylinders "6", configuration "V-Shaped", litres "3.5", turbo "Yes" and fuel
// "Gasoline" give "V6 3.5L TURBO".
std::string engineText(const std::string& cylinders, const std::string& configuration, const std::string& litres,
                       const std::string& fuel, const std::string& fuel2, const std::string& turbo)
{
    std::vector<std::string> words;
    const std::string config = lower(configuration);
    // atoi reads leading digits; a count outside 1-99 gives no layout word.
    const int cyl = cylinders.empty() ? 0 : std::atoi(cylinders.c_str());
    if (config.find("rotary") != std::string::npos) {
        words.push_back("ROTARY");
    } else if (cyl > 0 && cyl < 100) {
        std::string layout;
        if (config.find("v-shaped") != std::string::npos || config == "v")
            layout = "V";
        else if (config.find("in-line") != std::string::npos || config.find("inline") != std::string::npos)
            layout = "L";
        else if (config.find("opposed") != std::string::npos || config.find("boxer") != std::string::npos)
            layout = "H";
        else if (config.find("w shaped") != std::string::npos || config.find("w-shaped") != std::string::npos)
            layout = "W";
        else
            layout = cyl <= 5 ? "L" : "V";   // no configuration in the data: the usual layout
        words.push_back(layout + std::to_string(cyl));
    }
    const std::string l = litresText(litres);
    if (!l.empty())
        words.push_back(l);
    if (lower(turbo) == "yes")
        words.push_back("TURBO");
    const std::string f1 = lower(fuel), f2 = lower(fuel2);
    // The first matching fuel test wins, so a diesel in either fuel field beats any later match.
    // An electric primary fuel with cylinders becomes HYBRID.
    if (f1.find("diesel") != std::string::npos || f2.find("diesel") != std::string::npos)
        words.push_back("DIESEL");
    else if (f1.find("flexible") != std::string::npos || f2.find("ethanol") != std::string::npos)
        words.push_back("FLEX FUEL");
    else if (f1.find("electric") != std::string::npos)
        words.push_back(cyl > 0 ? "HYBRID" : "ELECTRIC");
    else if (f2.find("electric") != std::string::npos)
        words.push_back("HYBRID");
    else if (f1.find("(cng)") != std::string::npos || f1 == "natural gas")
        words.push_back("CNG");
    else if (f1.find("lpg") != std::string::npos)
        words.push_back("LPG");
    else if (f1.find("hydrogen") != std::string::npos || f1.find("fuel cell") != std::string::npos)
        words.push_back("FUEL CELL");
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

std::string bodyText(const std::string& bodyClass, const std::string& doors)
{
    const std::string body = singleByteUpper(bodyClass);
    const int n = doors.empty() ? 0 : std::atoi(doors.c_str());
    // Door counts outside 1-9 are ignored. "Sedan/Saloon" with "4" gives "4 DOOR SEDAN/SALOON".
    if (n > 0 && n < 10)
        return std::to_string(n) + " DOOR" + (body.empty() ? "" : " " + body);
    return body;
}

// ---- The compiler ------------------------------------------------------------------

Source compileVpic(const VpicOptions& options, VpicStats* statsOut, std::ostream* log)
{
    // Statistics are collected locally and copied to statsOut only when compilation finishes
    // without throwing.
    VpicStats stats;
    Db db(options.database);
    auto say = [&](const std::string& s) {
        if (log)
            *log << s << '\n' << std::flush;
    };
    // Progress is forwarded only when the percentage rises, so the per-WMI calls with an unchanged
    // value report once.
    int reported = -1;
    auto progress = [&](int percent, const std::string& stage) {
        if (options.progress && percent > reported) {
            reported = percent;
            options.progress(percent, 100, stage);
        }
    };
    progress(0, "reading the tables");

    // Lookup tables.
    std::map<std::string, std::map<int, std::string>> lookups;
    for (const auto& [element, table] : lookupTables())
        if (!lookups.count(table))
            lookups[table] = db.names(table);
    const std::map<int, std::string> makeNames = db.names("Make");
    const std::map<int, std::string> manufacturerNames = db.names("Manufacturer");
    const std::map<int, std::string> typeNames = db.names("VehicleType");
    const std::map<int, std::string> countryNames = db.names("Country");
    std::map<int, int> modelMake;
    // emplace keeps the first row per model in Id order.
    db.each("SELECT ModelId, MakeId FROM Make_Model ORDER BY Id",
            [&](sqlite3_stmt* st) { modelMake.emplace(sqlite3_column_int(st, 0), sqlite3_column_int(st, 1)); });

    // WMIs and their schemas.
    std::vector<WmiRow> wmis;
    // WMI texts are uppercased, so they compare and print in the decoder's single-byte form.
    db.each("SELECT Id, Wmi, ManufacturerId, MakeId, VehicleTypeId, CountryId FROM Wmi ORDER BY Wmi, Id",
            [&](sqlite3_stmt* st) {
                WmiRow w;
                w.id = sqlite3_column_int(st, 0);
                w.wmi = singleByteUpper(Db::text(st, 1));
                w.manufacturer = sqlite3_column_int(st, 2);
                w.make = sqlite3_column_int(st, 3);
                w.type = sqlite3_column_int(st, 4);
                w.country = sqlite3_column_int(st, 5);
                wmis.push_back(w);
            });
    std::map<int, std::vector<int>> wmiMakes;
    db.each("SELECT WmiId, MakeId FROM Wmi_Make ORDER BY WmiId, MakeId",
            [&](sqlite3_stmt* st) { wmiMakes[sqlite3_column_int(st, 0)].push_back(sqlite3_column_int(st, 1)); });
    std::map<int, std::vector<SchemaLink>> links;
    int newest = 0, first = 9999;
    db.each("SELECT WmiId, VinSchemaId, YearFrom, YearTo FROM Wmi_VinSchema ORDER BY WmiId, VinSchemaId",
            [&](sqlite3_stmt* st) {
                // A NULL YearTo is stored as 0, meaning the link is open-ended up to the newest
                // year.
                SchemaLink l{sqlite3_column_int(st, 1), sqlite3_column_int(st, 2),
                             sqlite3_column_type(st, 3) == SQLITE_NULL ? 0 : sqlite3_column_int(st, 3)};
                // newest is the latest YearFrom of any link, and first the earliest; first only
                // feeds stats.firstYear.
                newest = std::max(newest, l.from);
                first = std::min(first, l.from);
                links[sqlite3_column_int(st, 0)].push_back(l);
            });
    if (options.newestYear > 0)
        newest = options.newestYear;
    // An option overrides the newest year, and the result is capped at 2039.
    newest = std::min(newest, 2039);
    first = std::max(first, 1980);
    stats.firstYear = first;
    stats.newestYear = newest;

    // The schemas that the chosen vehicle types use, and their patterns.
    std::set<int> wanted;
    // Only schemas linked to a WMI of a chosen vehicle type are read.
    for (const WmiRow& w : wmis)
        if (options.vehicleTypes.count(w.type) && links.count(w.id))
            for (const SchemaLink& l : links[w.id])
                wanted.insert(l.schema);
    std::map<int, std::vector<std::string>> elementValues;
    std::map<int, std::map<std::string, int>> elementIndex;
    // Numbers each element's texts from 0 in first-seen order; PatternRef.value indexes
    // elementValues with it.
    auto valueIndex = [&](int element, const std::string& text) {
        auto& idx = elementIndex[element];
        auto it = idx.find(text);
        if (it != idx.end())
            return it->second;
        const int n = static_cast<int>(elementValues[element].size());
        elementValues[element].push_back(text);
        idx.emplace(text, n);
        return n;
    };
    std::map<int, Schema> schemas;
    {
        std::string in;
        for (int e : usedElements())
            in += (in.empty() ? "" : ",") + std::to_string(e);
        // ORDER BY Id makes value numbering and tie-breaking repeatable.
        const std::string sql =
            "SELECT Id, VinSchemaId, Keys, ElementId, AttributeId FROM Pattern WHERE ElementId IN (" + in + ") ORDER BY Id";
        db.each(sql.c_str(), [&](sqlite3_stmt* st) {
            const int schema = sqlite3_column_int(st, 1);
            if (!wanted.count(schema))
                return;
            ++stats.patternsRead;
            const std::optional<Box> box = parseKeys(Db::text(st, 2));
            if (!box) {
                ++stats.patternsSkipped;
                return;
            }
            // positionSlot(15) is slot 10, so patterns that constrain positions 15-17 are counted
            // as skipped and dropped.
            for (int k = positionSlot(15); k < kSlots; ++k)
                if (box->s[static_cast<size_t>(k)] != kAllChars) {
                    ++stats.patternsSkipped;
                    return;
                }
            const int element = sqlite3_column_int(st, 3);
            std::string text = Db::text(st, 4);
            auto lt = lookupTables().find(element);
            if (lt != lookupTables().end()) {
                const auto& table = lookups[lt->second];
                // The attribute is read as an Id. An Id missing from the lookup table drops the
                // pattern without counting it as skipped.
                auto it = table.find(std::atoi(text.c_str()));
                if (it == table.end())
                    return;
                text = it->second;
                // A model text becomes "makeId<TAB>name", with make 0 when the model is not in
                // Make_Model. The make block splits it again.
                if (element == kModel)   // the model's make travels with its name
                    text = std::to_string(modelMake.count(it->first) ? modelMake[it->first] : 0) + "\t" + text;
            }
            if (text.empty())
                return;
            Schema& s = schemas[schema];
            s.byElement[element].push_back({*box, valueIndex(element, text), sqlite3_column_int(st, 0)});
            for (int p = 12; p <= 14; ++p)
                if (box->s[static_cast<size_t>(positionSlot(p))] != kAllChars)
                    s.testsManufacturerId = true;
        });
    }
    say("patterns read: " + std::to_string(stats.patternsRead) + ", skipped: " + std::to_string(stats.patternsSkipped));
    progress(30, "vehicle groups");

    // Regions: the countries, numbered from 1.
    std::map<int, int> regionOf;
    SystemData system;
    system.version = options.version.substr(0, 11);
    // Region 0 is an empty text, and countries are numbered from 1 in Id order. The loop stops at
    // 256 entries so every region number fits one byte.
    system.regions.push_back(std::string());
    for (const auto& [id, name] : countryNames) {
        if (system.regions.size() > 255)
            break;
        regionOf[id] = static_cast<int>(system.regions.size());
        system.regions.push_back(singleByteUpper(name));
    }
    // The WMI's country; where vPIC has none, the country its first character stands for
    // (ISO 3780) when that character belongs to one country alone.
    std::map<std::string, int> countryByName;
    for (const auto& [id, name] : countryNames)
        countryByName.emplace(singleByteUpper(name), id);
    // When the WMI's country Id is unknown, its first character picks a country name. That name
    // must equal an uppercased country name of the table, and no match gives region 0.
    auto region = [&](const WmiRow& w) {
        int country = w.country;
        if (!countryNames.count(country) && !w.wmi.empty()) {
            const char c = w.wmi[0];
            const char* name = (c == '1' || c == '4' || c == '5') ? "UNITED STATES (USA)"
                               : c == '2'                         ? "CANADA"
                               : c == 'J'                         ? "JAPAN"
                               : c == 'W'                         ? "GERMANY"
                                                                  : "";
            auto it = countryByName.find(name);
            country = it == countryByName.end() ? 0 : it->second;
        }
        auto it = regionOf.find(country);
        return it == regionOf.end() ? 0 : it->second;
    };
    for (const KeyName& k : keyNames()) {
        system.keyNames[static_cast<uint8_t>(k.code)] = k.name;
        system.order.push_back(static_cast<uint8_t>(k.code));
    }
    // Builds two masks of 17 key codes, one per VIN position. Positions 1-3 share code 0x81,
    // positions 4-11 (mask 0) or 4-14 (mask 1) get 0x80 plus the position, position 9 becomes 'J',
    // and position 10 becomes 'd', overriding its position code. The rest get 'h'. Mask 1 serves
    // entries that test positions 12-14.
    for (int m = 0; m < 2; ++m) {
        std::string mask(17, 'h');
        for (int p = 1; p <= 3; ++p)
            mask[static_cast<size_t>(p - 1)] = static_cast<char>(kPositionCode + 1);
        for (int p = 4; p <= (m == 0 ? 11 : 14); ++p)
            mask[static_cast<size_t>(p - 1)] = static_cast<char>(kPositionCode + p);
        mask[8] = 'J';
        mask[9] = 'd';
        system.masks.push_back(mask);
    }
    // Indexed by status number.
    system.messages = {"VIN decoded", "Illegal character in VIN", "VIN is too short", "VIN is too long",
                       "Check digit does not verify", "No data for this vehicle", "Model year not available",
                       "Error while decoding", "Reserved", "Decode already in progress",
                       "Decoder shut down: system file missing", "Decoder disabled",
                       "Incomplete VIN decoded as far as it goes", "Manufacturer code decoded"};

    // Vehicle groups: one per distinct set of schemas (and, for a WMI whose positions
    // 12-14 belong to it, those characters when the schemas test them).
    std::map<std::string, GroupSpec> groups;
    // Builds one vehicle group from a schema set. fixed holds characters 12-14 of a six-character
    // WMI when the schemas test them. Each element's candidates come from every schema in the set,
    // and resolve makes them disjoint. The resulting pieces are then turned into key texts per
    // box.
    auto buildGroup = [&](const std::vector<int>& set, const std::string& fixed, const std::string& wmiMake) {
        GroupSpec g;
        Box fixedBox;
        for (size_t i = 0; i < fixed.size(); ++i)
            fixedBox.s[static_cast<size_t>(positionSlot(12 + static_cast<int>(i)))] = charBit(fixed[i]);
        std::map<int, std::vector<Piece>> parts;
        for (int element : usedElements()) {
            std::vector<Candidate> cands;
            for (int sid : set) {
                auto s = schemas.find(sid);
                if (s == schemas.end())
                    continue;
                auto e = s->second.byElement.find(element);
                if (e == s->second.byElement.end())
                    continue;
                for (const PatternRef& p : e->second) {
                    Box b = p.box;
                    if (!fixed.empty()) {
                        // Patterns that contradict the fixed characters are dropped. The survivors
                        // free positions 12-14, since the WMI entry's conditions test those.
                        b = intersection(b, fixedBox);
                        if (b.empty())
                            continue;
                        for (int q = 12; q <= 14; ++q)   // the WMI entry tests these
                            b.s[static_cast<size_t>(positionSlot(q))] = kAllChars;
                    }
                    // The rank comes from the pattern's own box, so narrowing by the fixed
                    // characters does not change which candidate wins.
                    cands.push_back({b, p.value, p.box.constrained(), p.box.allowed(), sid, p.id});
                }
            }
            if (!cands.empty())
                parts[element] = resolve(std::move(cands));
        }
        // Keyed by Box, so pieces of different elements with equal boxes merge into one record.
        // Records come out in Box order.
        std::map<Box, KeyTexts> byBox;
        auto text = [&](int element, int v) {
            // -1 means the partition says nothing here and gives an empty text.
            return v < 0 ? std::string() : elementValues[element][static_cast<size_t>(v)];
        };
        auto simple = [&](int element, char key, const std::function<std::string(const std::string&)>& f) {
            auto it = parts.find(element);
            if (it == parts.end())
                return;
            for (const Piece& p : it->second) {
                const std::string t = f(text(element, p.value));
                if (!t.empty())
                    byBox[p.box].push_back({key, t});
            }
        };
        auto composed = [&](const std::vector<int>& elements, char key,
                            const std::function<std::string(const std::vector<std::string>&)>& f) {
            std::vector<std::vector<Piece>> ps;
            for (int e : elements) {
                auto it = parts.find(e);
                ps.push_back(it == parts.end() ? std::vector<Piece>() : it->second);
            }
            // Missing elements enter refine as empty partitions. Each refined piece yields one
            // text per element, in the order of elements, for f to combine; empty results are not
            // stored.
            for (const Refined& r : refine(ps)) {
                std::vector<std::string> texts;
                for (size_t i = 0; i < elements.size(); ++i)
                    texts.push_back(text(elements[i], r.values[i]));
                const std::string t = f(texts);
                if (!t.empty())
                    byBox[r.box].push_back({key, t});
            }
        };
        auto upper = [](const std::string& s) { return singleByteUpper(s); };
        // The make is that of the decoded model; where no model is decoded, the WMI's
        // make when it has only one. Both come from vehicle records, so the two never
        // add up to "FORD; MERCURY".
        {
            std::vector<std::string> makes;
            std::vector<Candidate> cands;
            // Each model piece gives the 'm' text after the tab and, when its make Id has a name,
            // a make candidate. These candidates never overlap, since one resolve made them
            // disjoint.
            if (auto it = parts.find(kModel); it != parts.end()) {
                for (const Piece& p : it->second) {
                    const std::string& v = elementValues[kModel][static_cast<size_t>(p.value)];
                    const size_t tab = v.find('\t');
                    byBox[p.box].push_back({'m', singleByteUpper(v.substr(tab + 1))});
                    auto mk = makeNames.find(std::atoi(v.substr(0, tab).c_str()));
                    if (mk == makeNames.end())
                        continue;
                    makes.push_back(singleByteUpper(mk->second));
                    cands.push_back({p.box, static_cast<int>(makes.size()) - 1, 1, 0, 0, 0});
                }
            }
            if (!wmiMake.empty()) {
                makes.push_back(wmiMake);
                // The full box with constrained 0 ranks below every model candidate, so the WMI
                // make fills only where no model make applies.
                cands.push_back({Box(), static_cast<int>(makes.size()) - 1, 0, 0, 0, 0});   // ranks last
            }
            for (const Piece& p : resolve(std::move(cands)))
                byBox[p.box].push_back({'a', makes[static_cast<size_t>(p.value)]});
        }
        simple(kSeries, 's', upper);
        simple(kTrim, 'T', upper);
        simple(kDoors, 'n', upper);
        simple(kCylinders, 'C', upper);
        // Litres where the data gives them, else the cubic centimetres.
        auto litres = [](const std::string& l, const std::string& cc) {
            if (!l.empty() || cc.empty())
                return l;
            return std::to_string(std::atof(cc.c_str()) / 1000.0);
        };
        composed({kLitres, kCubicCentimetres}, 'L',
                 [&](const std::vector<std::string>& t) { return litresText(litres(t[0], t[1])); });
        simple(kFuel, 'F', upper);
        simple(kDriveType, 'D', upper);
        simple(kGvwr, 'G', upper);
        simple(kEngineModel, 'M', upper);
        simple(kPlantCountry, 'p', upper);
        composed({kBodyClass, kDoors}, 'B', [](const std::vector<std::string>& t) { return bodyText(t[0], t[1]); });
        // The element list fixes the indexes of t: 0 cylinders, 1 configuration, 2 litres, 3 fuel,
        // 4 second fuel, 5 turbo, 6 cubic centimetres.
        composed({kCylinders, kConfiguration, kLitres, kFuel, kFuel2, kTurbo, kCubicCentimetres}, 'E',
                 [&](const std::vector<std::string>& t) {
                     return engineText(t[0], t[1], litres(t[2], t[6]), t[3], t[4], t[5]);
                 });
        composed({kPlantCity, kPlantState}, 'P', [](const std::vector<std::string>& t) {
            const std::string city = singleByteUpper(t[0]), state = singleByteUpper(t[1]);
            return city.empty() ? state : state.empty() ? city : city + ", " + state;
        });
        // A box can constrain positions 12-14 only when no fixed characters were given, since
        // those slots are freed otherwise.
        for (auto& [box, texts] : byBox) {
            for (int p = 12; p <= 14; ++p)
                if (box.s[static_cast<size_t>(positionSlot(p))] != kAllChars)
                    g.mask = 1;
            g.records.emplace_back(box, std::move(texts));
        }
        if (g.records.size() > 32000)
            throw std::runtime_error("a vehicle group needs more than 32000 records");
        return g;
    };

    // WMI index entries: per WMI, the model years that share one set of schemas, in
    // each half of the 30-year cycle (the 7th VIN character tells the halves apart).
    std::vector<EntrySpec> entries;
    // Position 7 tells the halves apart: years from 2010 are given the 23 letters, earlier years
    // the ten digits.
    const std::string letters = "ABCDEFGHJKLMNPRSTUVWXYZ", digits = "0123456789";
    size_t wmiDone = 0;
    for (const WmiRow& w : wmis) {
        progress(60 + static_cast<int>(30 * wmiDone++ / std::max<size_t>(wmis.size(), 1)), "WMI index entries");
        if (!options.vehicleTypes.count(w.type) || !links.count(w.id))
            continue;
        // Only three- and six-character WMIs become index entries; a six-character one carries
        // positions 12-14.
        if (w.wmi.size() != 3 && w.wmi.size() != 6)
            continue;
        ++stats.wmis;
        std::string make;
        {
            // The WMI's make list, falling back to the WMI row's own make; a make name is used
            // only when exactly one remains.
            std::vector<int> ms = wmiMakes[w.id];
            if (ms.empty() && w.make)
                ms.push_back(w.make);
            if (ms.size() == 1 && makeNames.count(ms[0]))
                make = singleByteUpper(makeNames.at(ms[0]));
        }
        std::map<std::pair<int, std::vector<int>>, std::string> years;   // (half, schemas) -> year codes
        // For each year from 1980 to newest, the schemas whose links cover it are sorted and made
        // unique, so equal sets compare equal. A set shared from 1990 to 2015 gives one key for
        // 1990-2009 and another for 2010-2015.
        for (int y = 1980; y <= newest; ++y) {
            std::vector<int> set;
            for (const SchemaLink& l : links[w.id])
                if (l.from <= y && y <= (l.to ? l.to : newest))
                    set.push_back(l.schema);
            std::sort(set.begin(), set.end());
            set.erase(std::unique(set.begin(), set.end()), set.end());
            years[{y >= 2010 ? 1 : 0, set}] += yearCode(y);
        }
        for (const auto& [key, codes] : years) {
            const auto& [half, set] = key;
            bool testsId = false;
            for (int sid : set)
                testsId = testsId || (schemas.count(sid) && schemas[sid].testsManufacturerId);
            // The group key holds the make, the schema Ids and the fixed characters. Make "X" with
            // schemas 12 and 40 and nothing fixed gives "X,12,40/".
            const std::string fixed = w.wmi.size() == 6 && testsId ? w.wmi.substr(3) : std::string();
            std::string groupKey = make;
            for (int sid : set)
                groupKey += "," + std::to_string(sid);
            groupKey += "/" + fixed;
            // Each distinct key is built once and then shared by every entry that uses it.
            if (!groups.count(groupKey))
                groups.emplace(groupKey, buildGroup(set, fixed, make));
            EntrySpec e;
            e.wmi = w.wmi.substr(0, 3);
            e.yearCodes = codes;
            // A six-character WMI always takes mask 1, because its entry tests positions 12-14.
            e.mask = w.wmi.size() == 6 ? 1 : groups[groupKey].mask;
            e.region = region(w);
            e.manufacturer = manufacturerNames.count(w.manufacturer) ? singleByteUpper(manufacturerNames.at(w.manufacturer)) : "";
            // An empty make text is still interned under 'a' when the entry is added.
            e.make = std::string();   // the vehicle records give the make
            e.vehicleType = typeNames.count(w.type) ? singleByteUpper(typeNames.at(w.type)) : "";
            e.groupKey = groupKey;
            e.conditions.push_back({static_cast<uint8_t>(kPositionCode + 7), half ? letters : digits});
            if (w.wmi.size() == 6)
                for (int p = 12; p <= 14; ++p)
                    e.conditions.push_back({static_cast<uint8_t>(kPositionCode + p), w.wmi.substr(static_cast<size_t>(p - 9), 1)});
            entries.push_back(std::move(e));
        }
    }
    progress(90, "data files");
    say("WMIs: " + std::to_string(stats.wmis) + ", entries: " + std::to_string(entries.size()) +
        ", groups: " + std::to_string(groups.size()));

    // Data files: groups fill a file up to the record limit; an entry goes to the file
    // that holds its group.
    std::vector<std::unique_ptr<FileBuilder>> files;
    std::map<std::string, std::pair<size_t, int>> placed;   // group key -> (file, row)
    // Entries are taken in WMI order. A group not yet placed goes into the last file, or into a
    // new one when that file would pass a limit. Later entries of the same group go to the file
    // holding it, even if that file is no longer the last.
    for (const EntrySpec& e : entries) {
        auto it = placed.find(e.groupKey);
        if (it == placed.end()) {
            const GroupSpec& g = groups.at(e.groupKey);
            const int n = static_cast<int>(g.records.size());
            if (files.empty() || files.back()->records + n > options.maxRecords ||
                files.back()->values.size() + files.back()->growth(g) > 30000 ||
                files.back()->conditions.size() > 30000 || files.back()->groups >= 32000 ||
                files.back()->data.wmi.size() >= 32000)
                files.push_back(std::make_unique<FileBuilder>());
            const int row = files.back()->addGroup(g);
            stats.records += n;
            it = placed.emplace(e.groupKey, std::make_pair(files.size() - 1, row)).first;
        }
        FileBuilder& f = *files[it->second.first];
        f.addEntry(e, it->second.second);
        // The tables of a data file are numbered in 16 bits, so passing these limits aborts the
        // compilation.
        if (f.data.wmi.size() > 32000 || f.makes.size() > 32000 || f.conditions.size() > 32700 || f.values.size() > 32700)
            throw std::runtime_error("a data file outgrew its 16-bit tables");
    }
    stats.entries = static_cast<int>(entries.size());
    stats.groups = static_cast<int>(groups.size());

    Source source;
    source.system = system;
    for (size_t i = 0; i < files.size(); ++i) {
        char name[32];
        // Data sets are named V01, V02, ... in fill order.
        std::snprintf(name, sizeof name, "V%02d", static_cast<int>(i + 1));
        DataSetData& d = files[i]->data;
        d.title = std::string("NHTSA vPIC ") + name;
        d.version = options.version;
        source.dataSets.emplace_back(name, std::move(d));
    }

    // The manufacturer-code file: every three-character WMI of the database.
    source.hasWmi = true;
    // Makers and vehicle types are numbered separately from 1 in first-seen order. Only
    // three-character WMIs enter the manufacturer-code table.
    std::map<int, int> makerId, typeId;
    for (const WmiRow& w : wmis) {
        if (w.wmi.size() != 3)
            continue;
        auto id = [](std::map<int, int>& ids, int key) { return intern(ids, key, [](int) {}); };
        WmiFileData::Entry e;
        e.wmi = w.wmi;
        if (manufacturerNames.count(w.manufacturer)) {
            e.maker = id(makerId, w.manufacturer);
            source.wmi.makers[e.maker] = singleByteUpper(manufacturerNames.at(w.manufacturer));
        }
        if (typeNames.count(w.type)) {
            e.value = id(typeId, w.type);
            source.wmi.values[e.value] = singleByteUpper(typeNames.at(w.type));
        }
        e.region = region(w);
        // Region texts are copied from the system table so both use the same numbers.
        if (e.region)
            source.wmi.regions[e.region] = system.regions[static_cast<size_t>(e.region)];
        source.wmi.entries.push_back(e);
    }
    stats.wmiFileEntries = static_cast<int>(source.wmi.entries.size());
    if (statsOut)
        *statsOut = stats;
    progress(100, "done");
    return source;
}

} // namespace nkbuild
