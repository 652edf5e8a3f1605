// The vPIC compiler on a tiny database shaped like NHTSA's, decoded by the real
// library through the files alone.
#include "NkFixture.h"
#include "VpicCompiler.h"

#include <nk/Norvik.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Tables and columns as the public database has them (only those the compiler reads).
const char* const kSchema = R"SQL(
CREATE TABLE Wmi (Id INTEGER, Wmi TEXT, ManufacturerId INTEGER, MakeId INTEGER, VehicleTypeId INTEGER, CountryId INTEGER);
CREATE TABLE Wmi_Make (WmiId INTEGER, MakeId INTEGER);
CREATE TABLE Wmi_VinSchema (Id INTEGER, WmiId INTEGER, VinSchemaId INTEGER, YearFrom INTEGER, YearTo INTEGER);
CREATE TABLE VinSchema (Id INTEGER, Name TEXT);
CREATE TABLE Pattern (Id INTEGER, VinSchemaId INTEGER, Keys TEXT, ElementId INTEGER, AttributeId TEXT);
CREATE TABLE Make (Id INTEGER, Name TEXT);
CREATE TABLE Model (Id INTEGER, Name TEXT);
CREATE TABLE Make_Model (Id INTEGER, MakeId INTEGER, ModelId INTEGER);
CREATE TABLE Manufacturer (Id INTEGER, Name TEXT);
CREATE TABLE VehicleType (Id INTEGER, Name TEXT);
CREATE TABLE Country (Id INTEGER, Name TEXT);
CREATE TABLE BodyStyle (Id INTEGER, Name TEXT);
CREATE TABLE DriveType (Id INTEGER, Name TEXT);
CREATE TABLE FuelType (Id INTEGER, Name TEXT);
CREATE TABLE EngineConfiguration (Id INTEGER, Name TEXT);
CREATE TABLE Turbo (Id INTEGER, Name TEXT);
CREATE TABLE GrossVehicleWeightRating (Id INTEGER, Name TEXT);

INSERT INTO VehicleType VALUES (2, 'Passenger Car'), (3, 'Truck'), (6, 'Trailer'), (7, 'Multipurpose Passenger Vehicle (MPV)');
INSERT INTO Country VALUES (1, 'Canada'), (6, 'United States (USA)'), (9, 'Japan');
INSERT INTO Manufacturer VALUES (1, 'Alder Motor Co.'), (2, 'Birch Vehicles Inc.'), (3, 'Cedar Coachworks'), (4, 'Trailer Works');
INSERT INTO Make VALUES (10, 'ALDER'), (11, 'BIRCH'), (12, 'BIRCH LUXE'), (13, 'CEDAR'), (14, 'ŠKODIA');
INSERT INTO Model VALUES (100, 'Roadster'), (101, 'Roadster Sport'), (102, 'Hauler'), (103, 'Hauler HD'),
  (104, 'Citybox'), (105, 'Grand Tour'), (106, 'Coupe X'), (107, 'Old Model'), (108, 'New Model'), (109, 'Wagon'),
  (110, 'Badge Car');
INSERT INTO Make_Model VALUES (1, 10, 100), (2, 10, 101), (3, 11, 102), (4, 11, 103), (5, 11, 104), (6, 12, 105),
  (7, 13, 106), (8, 10, 107), (9, 10, 108), (10, 14, 109), (11, 11, 110);
INSERT INTO BodyStyle VALUES (1, 'Convertible/Cabriolet'), (3, 'Sedan/Saloon'), (60, 'Pickup');
INSERT INTO DriveType VALUES (2, '4WD/4-Wheel Drive/4x4'), (3, 'AWD/All-Wheel Drive'), (7, '4x2');
INSERT INTO FuelType VALUES (1, 'Diesel'), (2, 'Electric'), (4, 'Gasoline');
INSERT INTO EngineConfiguration VALUES (1, 'In-Line'), (2, 'V-Shaped'), (5, 'Horizontally opposed (boxer)');
INSERT INTO Turbo VALUES (1, 'Yes'), (2, 'No');
INSERT INTO GrossVehicleWeightRating VALUES (12, 'Class 1C: 4,001 - 5,000 lb (1,814 - 2,268 kg)');

-- 1AL: one make (ALDER), two schemas for different model years.
INSERT INTO Wmi VALUES (1, '1AL', 1, NULL, 2, 6);
INSERT INTO Wmi_Make VALUES (1, 10);
INSERT INTO Wmi_VinSchema VALUES (1, 1, 1, 2005, 2009), (2, 1, 2, 2012, NULL);
-- Schema 1: a general pattern and a more specific one that overlaps it.
INSERT INTO Pattern VALUES
  (1, 1, 'R', 28, '100'),
  (2, 1, 'R*S', 28, '101'),
  (3, 1, 'R[1-3]', 38, 'Base'),
  (4, 1, 'R[4-6]', 38, 'Premium'),
  (5, 1, 'R**4', 9, '6'),
  (6, 1, 'R**4', 64, '2'),
  (7, 1, 'R**4', 13, '3.5'),
  (8, 1, 'R**4', 135, '1'),
  (9, 1, '*', 24, '1'),
  (10, 1, 'R**5', 9, '4'),
  (11, 1, 'R***B', 5, '1'),
  (12, 1, 'R***B', 14, '2'),
  (13, 1, 'R***C', 5, '3'),
  (14, 1, 'R***C', 14, '4'),
  (15, 1, '*****|*G', 31, 'Georgetown'),
  (16, 1, '*****|*G', 77, 'Kentucky'),
  (17, 1, '*****|*G', 75, '6'),
  (18, 1, 'R', 15, '3'),
  (19, 1, 'R', 25, '12'),
  (20, 1, 'K', 28, '110');
-- Schema 2 (2012 on): other models.
INSERT INTO Pattern VALUES
  (30, 2, 'N', 28, '108'),
  (31, 2, 'R', 28, '107');

-- 2BR: two makes behind one WMI; the model decides the make.
INSERT INTO Wmi VALUES (2, '2BR', 2, NULL, 3, NULL);
INSERT INTO Wmi_Make VALUES (2, 11), (2, 12);
INSERT INTO Wmi_VinSchema VALUES (3, 2, 3, 2015, 2020), (4, 2, 4, 2015, 2020);
INSERT INTO Pattern VALUES
  (40, 3, 'H', 28, '102'),
  (41, 3, 'H*[2-4]', 28, '103'),
  (42, 3, 'G', 28, '105'),
  (43, 3, 'H', 15, '2'),
  (44, 3, 'H', 5, '60');
-- Schema 4 says the same about 'C' as schema 3 would: the newer schema wins the tie.
INSERT INTO Pattern VALUES
  (50, 4, 'C', 28, '104'),
  (51, 3, 'C', 28, '102');

-- 1C9 + DEF: a small manufacturer whose code continues in positions 12-14.
INSERT INTO Wmi VALUES (3, '1C9DEF', 3, 13, 7, 6);
INSERT INTO Wmi_VinSchema VALUES (5, 3, 5, 2018, 2018);
INSERT INTO Pattern VALUES (60, 5, 'X', 28, '106'), (61, 5, '*****|***[DE]', 38, 'Fitted');

-- A WMI with no schema, a trailer WMI (not compiled) and a make with a non-ASCII name.
INSERT INTO Wmi VALUES (4, 'JNL', 1, NULL, 2, 9);
INSERT INTO Wmi VALUES (5, '1TW', 4, NULL, 6, 6);
INSERT INTO Wmi_VinSchema VALUES (6, 5, 6, 2015, 2020);
INSERT INTO Pattern VALUES (70, 6, 'A', 28, '100');
INSERT INTO Wmi VALUES (6, '3SK', 1, NULL, 2, 6);
INSERT INTO Wmi_Make VALUES (6, 14);
INSERT INTO Wmi_VinSchema VALUES (7, 6, 7, 2016, 2016);
INSERT INTO Pattern VALUES (80, 7, 'W', 28, '109');
)SQL";

// The database is built, compiled and written only once for the whole suite. Every test reads the
// same output directory and statistics through the static pointers, which SetUpTestSuite fills and
// TearDownTestSuite frees.
class VpicCompiler : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id in the name keeps concurrent runs from sharing a directory.
        s_dir = new fs::path(fs::temp_directory_path() / ("vpic-test-" + std::to_string(::getpid())));
        fs::create_directories(*s_dir);
        const std::string dbPath = (*s_dir / "vpic.db").string();
        sqlite3* db = nullptr;
        // ASSERT_* in a void function only returns from it, so the statics filled after a failure
        // stay null.
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        const int rc = sqlite3_exec(db, kSchema, nullptr, nullptr, &err);
        // The message is copied before sqlite3_free releases it. The handle is closed before the
        // assertion, so a failing script still leaves no open database.
        const std::string why = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << why;

        nkbuild::VpicOptions o;
        o.database = dbPath;
        o.version = "vPIC test data";
        o.newestYear = 2021;
        o.maxRecords = 12;   // small, so the groups spread over several data files
        s_progress = new std::vector<std::pair<int, int>>;
        // The callback captures nothing and reaches its vector through the static pointer. Each
        // report is stored as a (done, total) pair.
        o.progress = [](int done, int total, const std::string&) { s_progress->emplace_back(done, total); };
        // s_stats is allocated inside the argument and so exists before compileVpic runs and fills
        // it. writeAll writes the compiled output under "out" and returns the file names the tests
        // inspect.
        s_files = new std::vector<std::string>(nkbuild::writeAll(nkbuild::compileVpic(o, s_stats = new nkbuild::VpicStats),
                                                                 (*s_dir / "out").string()));
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        // The error_code overload keeps teardown from throwing when the directory is already gone.
        fs::remove_all(*s_dir, ec);
        delete s_dir;
        delete s_files;
        delete s_stats;
        delete s_progress;
    }

    struct Decoded {
        int status = -1;
        std::map<std::string, std::string> values;
        // A key the library never reported reads as "?". This keeps it distinct from the "N/A" the
        // library gives for an undecoded value.
        std::string operator[](const std::string& k) const
        {
            auto it = values.find(k);
            return it == values.end() ? "?" : it->second;
        }
    };

    // Each call loads a fresh library instance from the written files alone. The check digit is
    // computed and inserted first, so the '0' at position 9 of each test VIN is replaced.
    static Decoded decode(const std::string& vin17)
    {
        nk::Norvik n((*s_dir / "out").string());
        n.LoadNKData();
        Decoded d;
        d.status = n.DecodeVIN(nktest::withCheckDigit(vin17));
        std::vector<std::string> names;
        n.GetKeysList(names);
        for (size_t i = 0; i < names.size(); ++i)
            d.values[names[i]] = n.GetValue(nk::Variant::int16(static_cast<int16_t>(i + 1)), false);
        return d;
    }

    static fs::path* s_dir;
    static std::vector<std::string>* s_files;
    static nkbuild::VpicStats* s_stats;
    static std::vector<std::pair<int, int>>* s_progress;
};

fs::path* VpicCompiler::s_dir = nullptr;
std::vector<std::string>* VpicCompiler::s_files = nullptr;
nkbuild::VpicStats* VpicCompiler::s_stats = nullptr;
std::vector<std::pair<int, int>>* VpicCompiler::s_progress = nullptr;

} // namespace

TEST_F(VpicCompiler, ReportsItsProgressToTheEnd)
{
    // At least three reports arrive. Each one is out of 100, and done rises strictly from 0 to
    // 100.
    ASSERT_GE(s_progress->size(), 3u);
    int last = -1;
    for (const auto& [done, total] : *s_progress) {
        EXPECT_EQ(total, 100);
        EXPECT_GT(done, last);
        last = done;
    }
    EXPECT_EQ(s_progress->front().first, 0);
    EXPECT_EQ(s_progress->back().first, 100);
}

TEST_F(VpicCompiler, WritesTheFilesOfTheFormat)
{
    // 1AL, 2BR, 1C9DEF and 3SK; the trailer is not a compiled vehicle type.
    EXPECT_EQ(s_stats->wmis, 4);
    EXPECT_GT(s_files->size(), 3u);   // system file, WMI file and more than one data file
    EXPECT_EQ(s_files->front(), "NKSYSTEM.BIN");
    EXPECT_NE(std::find(s_files->begin(), s_files->end(), "NKX_WMI.BIN"), s_files->end());
    EXPECT_NE(std::find(s_files->begin(), s_files->end(), "NK_V02.BIN"), s_files->end());
}

TEST_F(VpicCompiler, TheMoreSpecificPatternWinsAndOnlyItsModelIsGiven)
{
    struct Case {
        const char* vin;
        const char* model;
        const char* trim;
    };
    // Position 4 'R' selects the model, position 5 picks Base ('1'-'3') or Premium ('4'-'6'), and
    // position 6 'S' matches 'R*S'.
    const Case cases[] = {
        {"1ALR2A4B07A123456", "ROADSTER", "BASE"},          // 'R' alone
        {"1ALR5S4C07A123456", "ROADSTER SPORT", "PREMIUM"}, // 'R*S' is more specific than 'R'
        {"1ALR7S4C07A123456", "ROADSTER SPORT", "N/A"},     // no trim class holds '7'
    };
    for (const Case& c : cases) {
        // Position 10 '7' is 2007 (a digit in position 7).
        const std::string vin = c.vin;
        const Decoded d = decode(vin);
        ASSERT_EQ(d.status, 0) << vin;
        EXPECT_EQ(d["Model"], c.model) << vin;
        EXPECT_EQ(d["Trim Level"], c.trim) << vin;
        EXPECT_EQ(d["Make"], "ALDER");
        EXPECT_EQ(d["Model Year"], "2007");
        EXPECT_EQ(d["Manufacturer"], "ALDER MOTOR CO.");
        EXPECT_EQ(d["Vehicle Type"], "PASSENGER CAR");
        EXPECT_EQ(d["Country"], "UNITED STATES (USA)");
        EXPECT_EQ(d["Drive Type"], "AWD/ALL-WHEEL DRIVE");
    }
}

TEST_F(VpicCompiler, AModelOfAnotherMakeGivesItsOwnMake)
{
    // 1AL is registered to ALDER alone, but this model belongs to BIRCH.
    const Decoded d = decode("1ALK2A4B07A123456");
    // Pattern key 'K' names model 110, and Make_Model ties that model to make 11 rather than to
    // the WMI's make 10.
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d["Make"], "BIRCH");
    EXPECT_EQ(d["Model"], "BADGE CAR");
}

TEST_F(VpicCompiler, ComposesEngineBodyAndPlantTexts)
{
    // Position 10 '1' is 2001 (a digit in position 7), outside both schemas: only the
    // WMI's own facts are decoded.
    Decoded d = decode("1ALR2A4B01G123456");
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d["Model Year"], "2001");
    EXPECT_EQ(d["Make"], "ALDER");
    EXPECT_EQ(d["Model"], "N/A");

    // Position 7 '4' matches the four 'R**4' patterns, position 8 'B' the two 'R***B' ones, and
    // position 11 'G' the three plant patterns. These compose the engine, body and plant texts.
    d = decode("1ALR2A4B07G123456");
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d["Engine Type"], "V6 3.5L TURBO DIESEL");
    EXPECT_EQ(d["Cylinders"], "6");
    EXPECT_EQ(d["Displacement"], "3.5L");
    EXPECT_EQ(d["Fuel Type"], "DIESEL");
    EXPECT_EQ(d["Body Type"], "2 DOOR CONVERTIBLE/CABRIOLET");
    EXPECT_EQ(d["Doors"], "2");
    EXPECT_EQ(d["Assy. Plant"], "GEORGETOWN, KENTUCKY");
    EXPECT_EQ(d["Plant Country"], "UNITED STATES (USA)");
    EXPECT_EQ(d["GVWR"], "CLASS 1C: 4,001 - 5,000 LB (1,814 - 2,268 KG)");
    EXPECT_EQ(d["Production Seq. Number"], "123456");

    // Only 'R**5' matches here, giving 4 cylinders with no configuration or turbo. 'C' at position
    // 8 selects the 'R***C' body.
    d = decode("1ALR2A5C07A123456");   // 4 cylinders without a configuration
    EXPECT_EQ(d["Engine Type"], "L4 DIESEL");
    EXPECT_EQ(d["Body Type"], "4 DOOR SEDAN/SALOON");
    EXPECT_EQ(d["Assy. Plant"], "N/A");
}

TEST_F(VpicCompiler, ModelYearsPickTheirSchema)
{
    // 2014: position 10 'E' with a letter in position 7.
    Decoded d = decode("1ALN2AAB0EA123456");
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d["Model Year"], "2014");
    EXPECT_EQ(d["Model"], "NEW MODEL");
    // 'R' in schema 2 names model 107. Schema 1's model and trim patterns do not apply in 2014.
    d = decode("1ALR2AAB0EA123456");
    EXPECT_EQ(d["Model"], "OLD MODEL");
    EXPECT_EQ(d["Trim Level"], "N/A");          // schema 1's trims end with 2009
    // 1984 would also be 'E', with a digit in position 7: no schema, WMI facts only.
    d = decode("1ALR2A4B0EA123456");
    EXPECT_EQ(d["Model Year"], "1984");
    EXPECT_EQ(d["Model"], "N/A");
    // 2022 is past the newest model year of the data.
    EXPECT_EQ(decode("1ALN2AAB0NA123456").status, 6);
}

TEST_F(VpicCompiler, ASharedWmiGivesTheMakeOfTheDecodedModel)
{
    struct Case {
        const char* vin;
        const char* make;
        const char* model;
    };
    // Both schemas cover 2015-2020, and 'G' at position 10 with the letter 'A' at position 7 is
    // 2016. "H*[2-4]" needs '2'-'4' at position 6, as in the second case. 'G' at position 4 names
    // model 105, whose make is 12.
    const Case cases[] = {
        {"2BRH2AAB0GA123456", "BIRCH", "HAULER"},
        {"2BRH23AB0GA123456", "BIRCH", "HAULER HD"},
        {"2BRG2AAB0GA123456", "BIRCH LUXE", "GRAND TOUR"},
        {"2BRC2AAB0GA123456", "BIRCH", "CITYBOX"},   // two schemas tie: the newer one
        {"2BRZ2AAB0GA123456", "N/A", "N/A"},        // no model, and the WMI has two makes
    };
    for (const Case& c : cases) {
        const Decoded d = decode(c.vin);
        ASSERT_EQ(d.status, 0) << c.vin;
        EXPECT_EQ(d["Make"], c.make) << c.vin;
        EXPECT_EQ(d["Model"], c.model) << c.vin;
        EXPECT_EQ(d["Vehicle Type"], "TRUCK");
    }
    const Decoded d = decode("2BRH2AAB0GA123456");
    EXPECT_EQ(d["Country"], "CANADA");   // none in the data: the one that '2' stands for
    EXPECT_EQ(d["Drive Type"], "4WD/4-WHEEL DRIVE/4X4");
    EXPECT_EQ(d["Body Type"], "PICKUP");
}

TEST_F(VpicCompiler, ASixCharacterWmiNeedsItsPositions12To14)
{
    // Positions 12-14 "DEF" complete the six-character WMI. The 'E' at position 13 matches
    // "*****|***[DE]", and only positions 15-17 remain for the production sequence number.
    Decoded d = decode("1C9X2AAB0JADEF123");
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d["Make"], "CEDAR");
    EXPECT_EQ(d["Model"], "COUPE X");
    EXPECT_EQ(d["Trim Level"], "FITTED");
    EXPECT_EQ(d["Production Seq. Number"], "123");
    // Another small manufacturer behind 1C9 is not this one.
    EXPECT_NE(decode("1C9X2AAB0JAXYZ123").status, 0);
}

TEST_F(VpicCompiler, OtherWmisAndTexts)
{
    // No schema: the manufacturer-code file still knows the WMI.
    Decoded d = decode("JNLA2AAB0GA123456");
    // Status 13 still comes with the WMI's manufacturer and country.
    EXPECT_EQ(d.status, 13);
    EXPECT_EQ(d["Manufacturer"], "ALDER MOTOR CO.");
    EXPECT_EQ(d["Country"], "JAPAN");
    // Trailers are not compiled.
    EXPECT_EQ(decode("1TWA2AAB0GA123456").status, 13);
    // Texts are single-byte characters: Š is not one, so it becomes '?'.
    d = decode("3SKW2AAB0GA123456");
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d["Make"], "?KODIA");
    EXPECT_EQ(d["Model"], "WAGON");
}

TEST(VpicTexts, EngineAndBody)
{
    using nkbuild::bodyText;
    using nkbuild::engineText;
    // The arguments run as cylinders, configuration, displacement, primary fuel, secondary fuel
    // and turbo. A "No" turbo adds nothing, and "1.998" in the next case rounds to 2.0L.
    EXPECT_EQ(engineText("8", "V-Shaped", "5.0", "Gasoline", "", "No"), "V8 5.0L");
    EXPECT_EQ(engineText("4", "In-Line", "1.998", "Gasoline", "Electric", ""), "L4 2.0L HYBRID");
    EXPECT_EQ(engineText("4", "Horizontally opposed (boxer)", "2.5", "", "", "Yes"), "H4 2.5L TURBO");
    // With no configuration, 6 cylinders become "V6" while 4 become "L4", as in the FFV case below
    // and the 'R**5' decode above.
    EXPECT_EQ(engineText("6", "", "", "Diesel", "", ""), "V6 DIESEL");
    EXPECT_EQ(engineText("", "", "", "Electric", "", ""), "ELECTRIC");
    EXPECT_EQ(engineText("4", "", "2.0", "Flexible Fuel Vehicle (FFV)", "Gasoline", ""), "L4 2.0L FLEX FUEL");
    // A configuration with no cylinder count is written out as its own word.
    EXPECT_EQ(engineText("", "Rotary", "1.3", "", "", ""), "ROTARY 1.3L");
    EXPECT_EQ(bodyText("Sedan/Saloon", "4"), "4 DOOR SEDAN/SALOON");
    EXPECT_EQ(bodyText("Pickup", ""), "PICKUP");
    EXPECT_EQ(bodyText("", "2"), "2 DOOR");
    // Surrounding spaces are dropped, and the two-byte ë becomes a single uppercased byte.
    EXPECT_EQ(nkbuild::singleByteUpper("  Citro\xc3\xabn  "), "CITRO\xcbN");
}
