#include "NkFixture.h"

#include <nk/Norvik.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace nk;
using nktest::DataFolder;
using nktest::withCheckDigit;

namespace {

const std::string kAccord = withCheckDigit("1HGCM82603A004352");  // 2003, plant A, V6

std::string value(Norvik& n, const char* name)
{
    return n.GetValue(Variant::text(name));
}

struct Recorder : NorvikListener {
    std::vector<std::string> vins;
    std::vector<std::pair<std::string, int>> data;
    Norvik* reenter = nullptr;
    int nested = -1;
    bool breakOnFirst = false;
    void VinProcessing(int status, bool success, const std::string& message) override
    {
        vins.push_back(std::to_string(status) + (success ? " ok " : " no ") + message);
        if (breakOnFirst && reenterTarget) {
            reenterTarget->BreakClipboardProc();
            breakOnFirst = false;
        }
    }
    void DataProcessing(const std::string& pkg, int16_t block) override
    {
        data.emplace_back(pkg, block);
        if (reenter) {
            Norvik* n = reenter;
            reenter = nullptr;
            nested = n->DecodeVIN(kAccord);
        }
    }
    Norvik* reenterTarget = nullptr;
};

} // namespace

TEST(Norvik, CheckDigitAndModelYearRules)
{
    // The check digit: "X" stands for 10.
    std::string x;
    for (int serial = 0; serial < 200 && x.empty(); ++serial) {
        // Room for any int, so no build warns that the number could be cut.
        char buf[16];
        std::snprintf(buf, sizeof buf, "%06d", serial);
        const std::string v = withCheckDigit(std::string("1HGCM82603A") + buf);
        if (v[8] == 'X')
            x = v;
    }
    ASSERT_FALSE(x.empty());
    DataFolder folder(nktest::fixtureSource());
    Norvik n(folder.path());
    EXPECT_EQ(n.DecodeVIN(x), vdDecodeOK);
    EXPECT_EQ(value(n, "Check Digit"), "X");

    // Model years: the 30-year cycle chosen by the 7th character.
    const struct {
        const char* vin;  // positions 1-8, 10-17; the check digit is added
        const char* year;
    } cases[] = {
        {"1HGCM826" "3A004352", "2003"},  // digit in position 7: 1980-2009
        {"1HGCM8F6" "3A004352", "2033"},  // letter in position 7: 2010-2039
        {"1HGCM826" "1A004352", "2001"},
        {"1HGCM826" "5A004352", "2005"},
    };
    for (const auto& c : cases) {
        std::string v = c.vin;
        v.insert(8, "0");
        EXPECT_EQ(n.DecodeVIN(withCheckDigit(v)), vdDecodeOK) << v;
        EXPECT_EQ(value(n, "Model Year"), c.year) << v;
    }
}

TEST(Norvik, StatusesOfTheMainFlow)
{
    DataFolder folder(nktest::fixtureSource());
    Norvik n(folder.path());
    ASSERT_FALSE(n.ErrorShutdown());
    struct Case {
        std::string vin;
        vdVINConstants status;
    };
    std::string wrongCheck = kAccord;
    wrongCheck[8] = wrongCheck[8] == '1' ? '2' : '1';
    const Case cases[] = {
        {kAccord, vdDecodeOK},
        {"  " + std::string("1hgcm82603a004352").replace(8, 1, std::string(1, static_cast<char>(std::tolower(kAccord[8])))) + " ", vdDecodeOK},
        {"11111111111111111", vdIllegalChar},
        {"1HGCM82603AO04352", vdIllegalChar},
        {"1HGCM8260-A004352", vdIllegalChar},
        {"1HGCM82", vdLenToShort},
        {"1HGCM82603A0043521", vdLenToLong},
        {wrongCheck, vdBadCheckDigit},
        {withCheckDigit("5XYCM82603A004352"), vdVehicleUnavailable},
        {withCheckDigit("1HGCM826A3A004352").replace(9, 1, "B"), vdYearUnavailable},
        {withCheckDigit("2HGCM82603A004352"), vdDecodeError},
        {withCheckDigit("3HGCM82603A004352"), vdDecodeError},
        {"1HGCM82603A0", vdIncompleteNumber},
        {withCheckDigit("JN1CM82603A004352"), vdWMI},
        {withCheckDigit("KMHCM82603A004352"), vdVehicleUnavailable},
    };
    for (const Case& c : cases) {
        const std::string v = c.status == vdYearUnavailable ? withCheckDigit(c.vin) : c.vin;
        EXPECT_EQ(n.DecodeVIN(v), c.status) << v;
        const bool decoded = c.status == vdDecodeOK || c.status == vdIncompleteNumber || c.status == vdWMI;
        EXPECT_EQ(n.VinIsDecoded(), decoded) << v;
    }
    // A decode error leaves its details readable.
    n.DecodeVIN(withCheckDigit("2HGCM82603A004352"));
    EXPECT_TRUE(n.IsError());
    EXPECT_EQ(n.NKError().Kind(), "Runtime");
    EXPECT_EQ(n.NKError().Number(), 9);
    EXPECT_EQ(n.NKError().Origin(), 101);
    Variant e;
    std::string kind;
    int32_t origin = 0;
    n.GetLastError(e, &kind, &origin);
    ASSERT_TRUE(e.isArray());
    EXPECT_EQ(e.at(0).asText(), "Runtime");
    EXPECT_EQ(e.at(1).asNumber(), 9);
    EXPECT_EQ(origin, 101);
    Variant number = Variant::int32(0);
    n.GetLastError(number);
    EXPECT_EQ(number.asNumber(), 9);
    Variant bad = Variant::text("x");
    EXPECT_THROW(n.GetLastError(bad), ComponentError);

    // The manufacturer code alone: country, maker, type and year; and a WMI whose
    // texts are missing keeps status 5 with what it found.
    n.DecodeVIN(withCheckDigit("JN1CM82603A004352"));
    EXPECT_EQ(value(n, "Country"), "JAPAN");
    EXPECT_EQ(value(n, "Manufacturer"), "NISSAN MOTOR CO.");
    EXPECT_EQ(value(n, "Vehicle Type"), "PASSENGER CAR");
    EXPECT_EQ(value(n, "Model Year"), "2003");

    // Disabled and shut down.
    bool off = false;
    n.Enabled(off);
    EXPECT_EQ(n.DecodeVIN(kAccord), vdUserDisabled);
    DataFolder empty;
    Norvik none(empty.path());
    EXPECT_TRUE(none.ErrorShutdown());
    EXPECT_TRUE(none.IsError());
    EXPECT_EQ(none.NKError().Number(), 53);
    EXPECT_EQ(none.NKError().Origin(), 1);
    EXPECT_EQ(none.DecodeVIN(kAccord), vdErrorShutdown);
    EXPECT_THROW(none.DBVersion(), ComponentError);
}

TEST(Norvik, DecodedValuesFollowTheTables)
{
    DataFolder folder(nktest::fixtureSource());
    Norvik n(folder.path());
    EXPECT_EQ(n.GetValue(Variant::int16(1)), "N/A (?)");
    EXPECT_EQ(n.GetAllValues().asText(), "Object Error...");
    std::string out;
    ASSERT_EQ(n.DecodeVIN(kAccord, &out), vdDecodeOK);
    EXPECT_EQ(value(n, "Model Year"), "2003");
    EXPECT_EQ(value(n, "Make"), "HONDA");
    EXPECT_EQ(value(n, "Model"), "ACCORD; ACCORD EX");      // two matching records
    EXPECT_EQ(value(n, "Body Type"), "4 DOOR SEDAN");        // plant A or L, and engine 6
    EXPECT_EQ(value(n, "Engine Type"), "V6 3.0L");
    EXPECT_EQ(value(n, "Trim Level"), "EX; V6 PACKAGE; ACCORD LINE");  // extra value, then the tree
    EXPECT_EQ(value(n, "Country"), "UNITED STATES");
    EXPECT_EQ(value(n, "Manufacturer"), "AMERICAN HONDA MOTOR CO.");
    EXPECT_EQ(value(n, "Check Digit"), std::string(1, kAccord[8]));
    EXPECT_EQ(value(n, "Production Seq. Number"), "004352");
    EXPECT_EQ(n.GetValue(Variant::int16(1), false), "2003");
    EXPECT_EQ(n.GetDoors(), 4);
    EXPECT_EQ(n.GetCyls(), 6);
    EXPECT_EQ(out.substr(0, 16), "Model Year\t2003\r");

    // The extended results of the tree.
    EXPECT_TRUE(n.IsExtData());
    std::vector<std::string> lines;
    EXPECT_TRUE(n.GetExtData(lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"Trim Level: V6 PACKAGE", "\tLEATHER SEATS (STANDARD)", "\tSUNROOF"}));

    // Plant L: the body still holds (alternative), the engine 4 does not satisfy the
    // conjunction; engine 4 gives L4 and the other branch of the tree.
    ASSERT_EQ(n.DecodeVIN(withCheckDigit("1HGCM82403L004352")), vdDecodeOK);
    EXPECT_EQ(value(n, "Body Type"), "N/A");
    EXPECT_EQ(value(n, "Engine Type"), "L4 2.4L");
    EXPECT_EQ(value(n, "Trim Level"), "EX; L4 PACKAGE; ACCORD LINE");
    EXPECT_EQ(value(n, "Assy. Plant"), "N/A");
    EXPECT_EQ(n.GetCyls(), 4);
    EXPECT_FALSE(n.IsExtData());

    // The same WMI with other year codes reaches another vehicle group.
    ASSERT_EQ(n.DecodeVIN(withCheckDigit("1HGCM82607A004352")), vdDecodeOK);
    EXPECT_EQ(value(n, "Model"), "ACCORD 2006");

    // A WMI condition list that fails: status 5.
    EXPECT_EQ(n.DecodeVIN(withCheckDigit("JHMCM82603L004352")), vdVehicleUnavailable);
    EXPECT_EQ(n.DecodeVIN(withCheckDigit("JHMCM82603A004352")), vdDecodeOK);

    // Incomplete VINs decode as far as their positions go, without " (?)".
    ASSERT_EQ(n.DecodeVIN("1HGCM82603A0"), vdIncompleteNumber);
    EXPECT_EQ(value(n, "Model"), "ACCORD; ACCORD EX");
    EXPECT_EQ(value(n, "Production Seq. Number"), "0");

    // Check digit off: a wrong digit decodes, key "J" holds "#".
    std::string wrong = kAccord;
    wrong[8] = wrong[8] == '1' ? '2' : '1';
    n.CheckVinOFF(true);
    ASSERT_EQ(n.DecodeVIN(wrong), vdDecodeOK);
    EXPECT_EQ(value(n, "Check Digit"), "#");

    // DecodedValues: only an empty text receives the lines.
    std::string kept = "keep me";
    n.DecodeVIN(kAccord, &kept);
    EXPECT_EQ(kept, "keep me");
}

TEST(Norvik, ShapesKeyOrderAndUnavailableText)
{
    DataFolder folder(nktest::fixtureSource());
    Norvik n(folder.path());
    ASSERT_EQ(n.DecodeVIN(kAccord), vdDecodeOK);
    const Variant arr = n.GetAllValues(vdRetArray);
    ASSERT_TRUE(arr.isArray());
    EXPECT_EQ(arr.lowerBound(), 1);
    EXPECT_EQ(arr.at(1).asText(), "Model Year\t2003");
    const Variant cols = n.GetAllValues(vdRetColumns);
    EXPECT_EQ(cols.at(2).at(1).asText(), "Make");
    EXPECT_EQ(cols.at(2).at(2).asText(), "HONDA");
    EXPECT_EQ(n.GetAllValues(7).asText(), "");

    n.UnavailableString("-");
    const std::string line = n.GetAllValues(vdRetLine).asText();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 11);
    EXPECT_EQ(line.substr(0, 11), "2003\tHONDA\t");

    int16_t index = 1001;
    EXPECT_TRUE(n.ChangeKeysOrder(Variant::array({Variant::text("Make"), Variant::text("Model Year")}), index));
    EXPECT_EQ(n.GetAllValues(vdRetLine).asText(), "HONDA\t2003");
    std::vector<std::string> keys;
    EXPECT_EQ(n.GetKeysOrder(keys), 2);
    EXPECT_EQ(n.GetKeysList(keys), 12);
    index = 0;
    EXPECT_TRUE(n.ChangeKeysOrder(Variant(), index));
    EXPECT_EQ(n.GetKeysOrder(keys), 12);
    index = -1;
    EXPECT_TRUE(n.ChangeKeysOrder(Variant::text("Make"), index));
    EXPECT_EQ(n.GetValue(Variant::int16(2)), "ACCORD; ACCORD EX");
    index = 1;
    EXPECT_TRUE(n.ChangeKeysOrder(Variant::text("Make"), index));
    EXPECT_EQ(n.GetValue(Variant::int16(1)), "HONDA");
    EXPECT_FALSE(n.ChangeKeysOrder(Variant::number(1.5), index));
    EXPECT_FALSE(n.ChangeKeysOrder(Variant::text("No Such Key"), index));

    EXPECT_THROW(n.GetValue(Variant::text("Colour")), ComponentError);
    EXPECT_THROW(n.GetValue(Variant::int16(99)), ComponentError);
    EXPECT_THROW(n.GetValue(Variant::number(1.0)), ComponentError);
    EXPECT_EQ(n.NKError().Number(), 380);

    // ShowAll writes the unavailable text into empty results.
    index = 0;
    n.ChangeKeysOrder(Variant(), index);
    const std::string all = n.GetAllValues(vdRetString, true).asText();
    EXPECT_NE(all.find("Vehicle Type\tCAR"), std::string::npos);
    int msg = 4;
    EXPECT_EQ(n.DecodeStatusMsg(msg), "message 4");
    n.DecodeStatusMsg(msg, "wrong digit");
    EXPECT_EQ(n.DecodeStatusMsg(msg), "wrong digit");
    msg = 99;
    EXPECT_THROW(n.DecodeStatusMsg(msg), ComponentError);
}

TEST(Norvik, EventsClipboardAndReentry)
{
    DataFolder folder(nktest::fixtureSource());
    Norvik n(folder.path());
    Recorder r;
    n.setListener(&r);
    n.EventsEnabled(true);

    // The first decode loads the data; a decode started from its progress event
    // returns 9 at once.
    r.reenter = &n;
    EXPECT_EQ(n.DecodeVIN(kAccord), vdDecodeOK);
    EXPECT_EQ(r.nested, vdInProgress);
    EXPECT_EQ(r.vins, (std::vector<std::string>{"9 no message 9", "0 ok message 0"}));
    ASSERT_FALSE(r.data.empty());
    EXPECT_EQ(r.data.back(), (std::pair<std::string, int>{"Success", -1}));
    EXPECT_EQ(r.data.front(), (std::pair<std::string, int>{"Test vehicles T", 1}));
    EXPECT_EQ(r.data[8], (std::pair<std::string, int>{"Test vehicles T", 0}));
    EXPECT_EQ(r.data[9], (std::pair<std::string, int>{"Extended data for T", 1}));

    // No provider: the clipboard holds no text.
    r.vins.clear();
    EXPECT_EQ(n.DecodeFromClipboard().type(), Variant::Type::Nothing);
    EXPECT_EQ(r.vins, std::vector<std::string>{"7 no RTE: Wrong Clipboard Data"});
    EXPECT_EQ(n.NKError().Number(), 460);

    std::string clip;
    n.setClipboardProvider([&]() -> std::optional<std::string> { return clip; });
    clip = kAccord + " / " + kAccord.substr(0, 16);
    int32_t len = 0;
    Variant list = n.DecodeFromClipboard(&len);
    EXPECT_EQ(len, 17);
    ASSERT_EQ(list.items().size(), 1u);
    EXPECT_EQ(list.at(1).asText(), kAccord);
    EXPECT_EQ(n.GetVinNumber(), kAccord);

    clip = kAccord + withCheckDigit("1HGCM82607A004352");  // a run of 34
    list = n.DecodeFromClipboard(nullptr, true);
    ASSERT_EQ(list.items().size(), 2u);
    EXPECT_EQ(n.GetVinNumber(), "");

    // A break request stops after the current VIN.
    r.vins.clear();
    r.reenterTarget = &n;
    r.breakOnFirst = true;
    n.DecodeFromClipboard();
    EXPECT_EQ(r.vins.size(), 1u);
    EXPECT_EQ(n.GetVinNumber(), kAccord);

    r.vins.clear();
    clip = "nothing here";
    EXPECT_TRUE(n.DecodeFromClipboard().items().empty());
    EXPECT_EQ(r.vins, std::vector<std::string>{"7 no INT: Nothing to decode"});
}

TEST(Norvik, WritesLabelledBlocksAndLines)
{
    DataFolder folder(nktest::fixtureSource());
    Norvik n(folder.path());
    ASSERT_EQ(n.DecodeVIN(kAccord), vdDecodeOK);
    EXPECT_TRUE(n.WriteToFile("out.txt", vdOutLine));
    n.DecodeVIN("SHORT1");
    EXPECT_TRUE(n.WriteToFile("\\out.txt", vdOutLine));
    EXPECT_TRUE(n.WriteToFile("block.txt", vdOutLabel));
    std::ifstream f(folder.file("out.txt"), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.substr(0, 48), "VIN\tModelYear\tMake\tModel\tBodyType\tTrimLevel\tEngi");
    EXPECT_NE(all.find("\r\n" + kAccord + "\t2003\tHONDA\t"), std::string::npos);
    EXPECT_NE(all.find("\r\nSHORT1\tmessage 2\r\n"), std::string::npos);
    EXPECT_EQ(all.find("VIN\tModelYear", 10), std::string::npos);  // one header only
    std::ifstream b(folder.file("block.txt"), std::ios::binary);
    std::string block((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    EXPECT_EQ(block.substr(0, 13), "VIN: SHORT1\r\n");

    // No name: VINs + month and day + .TXT in the data folder.
    EXPECT_TRUE(n.WriteToFile(""));
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char name[32];
    std::snprintf(name, sizeof name, "VINs%02d%02d.TXT", tm.tm_mon + 1, tm.tm_mday);
    EXPECT_TRUE(std::filesystem::exists(folder.file(name)));
}

TEST(Norvik, DataFolderRules)
{
    // Only the system file: loading reports error 72.
    nkbuild::Source s = nktest::fixtureSource();
    DataFolder systemOnly;
    nkbuild::writeFile(systemOnly.file("NKSYSTEM.BIN"), nkbuild::systemFile(s.system));
    Norvik n(systemOnly.path());
    EXPECT_FALSE(n.ErrorShutdown());
    EXPECT_EQ(n.DBVersion(), "2026.12TEST");
    EXPECT_THROW(n.LoadNKData(), ComponentError);
    EXPECT_EQ(n.NKError().Number(), 72);
    EXPECT_FALSE(n.DataIsLoaded());

    // Versions that differ only in their first nine characters are both accepted;
    // an extension file whose title names no data set is skipped.
    nkbuild::DataSetData second = s.dataSets[0].second;
    second.version = "XXXX.XX.X1 test data";
    second.title = "Second set";
    second.wmi = {{1, "9HG", 0, 1, 1, 1, 2, 1, 0}};
    s.dataSets.emplace_back("U", second);
    nkbuild::ExtensionData orphan = s.extensions[0].second;
    orphan.title = "Belongs to nobody";
    s.extensions.emplace_back("Z", orphan);
    DataFolder two(s);
    Norvik m(two.path());
    EXPECT_EQ(m.DecodeVIN(withCheckDigit("9HGCM82603A004352")), vdDecodeOK);
    EXPECT_EQ(m.DecodeVIN(kAccord), vdDecodeOK);

    // A third file with another version is refused.
    nkbuild::DataSetData third = s.dataSets[0].second;
    third.version = "2026.12.01 other data";
    s.dataSets.emplace_back("V", third);
    DataFolder mixed(s);
    Norvik o(mixed.path());
    EXPECT_THROW(o.LoadNKData(), ComponentError);
    EXPECT_EQ(o.NKError().Number(), 72);
    EXPECT_EQ(o.NKError().Origin(), 6);

    // Changing the data path reads the new folder.
    DataFolder empty;
    EXPECT_THROW(m.DataPath(empty.path()), ComponentError);
    m.DataPath(two.path() + "/");
    EXPECT_EQ(m.DataPath(), two.path());
    EXPECT_FALSE(m.DataIsLoaded());
    EXPECT_EQ(m.DecodeVIN(kAccord), vdDecodeOK);
}

TEST(Norvik, ScrambledBodiesRestoreInOnePass)
{
    std::vector<uint8_t> plain(300);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> stored = plain;
    nkbuild::scramble(stored);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 258, stored.begin()));
    EXPECT_NE(plain, stored);
    // Restoring as the reader does gives the plain bytes back; restoring twice does not.
    std::vector<uint8_t> restored = stored;
    for (size_t i = 258; i < restored.size(); ++i)
        restored[i] = static_cast<uint8_t>(restored[i] ^ restored[i - 1]);
    EXPECT_EQ(restored, plain);
    for (size_t i = 258; i < restored.size(); ++i)
        restored[i] = static_cast<uint8_t>(restored[i] ^ restored[i - 1]);
    EXPECT_NE(restored, plain);
}

TEST(Norvik, DamagedFilesRecordErrorsAndNeverCrash)
{
    const nkbuild::Source s = nktest::fixtureSource();
    const std::vector<uint8_t> data = nkbuild::dataFile(s.dataSets[0].second);
    const std::vector<uint8_t> sys = nkbuild::systemFile(s.system);
    // Every truncation of the data file and of the system file.
    // (The last 15 bytes close the WMI index after its ending id and are not read.)
    for (size_t cut = 0; cut < data.size() - 15; cut += 7) {
        DataFolder f;
        nkbuild::writeFile(f.file("NKSYSTEM.BIN"), sys);
        nkbuild::writeFile(f.file("NK_T.BIN"), std::vector<uint8_t>(data.begin(), data.begin() + static_cast<long>(cut)));
        Norvik n(f.path());
        EXPECT_EQ(n.DecodeVIN(kAccord), vdDecodeError) << cut;
        EXPECT_TRUE(n.IsError()) << cut;
        EXPECT_FALSE(n.DataIsLoaded()) << cut;
    }
    for (size_t cut = 1; cut < sys.size(); cut += 5) {
        DataFolder f;
        nkbuild::writeFile(f.file("NKSYSTEM.BIN"), std::vector<uint8_t>(sys.begin(), sys.begin() + static_cast<long>(cut)));
        Norvik n(f.path());
        EXPECT_TRUE(n.ErrorShutdown()) << cut;
        EXPECT_EQ(n.DecodeVIN(kAccord), vdErrorShutdown) << cut;
    }
    // A value number outside the value table is a decode error, not a crash.
    DataFolder f(s);
    Norvik n(f.path());
    EXPECT_EQ(n.DecodeVIN(withCheckDigit("2HGCM82603A004352")), vdDecodeError);
}

TEST(Norvik, FactoryCreatesByClassName)
{
    EXPECT_EQ(NK_CreateObject("Other"), nullptr);
    Norvik* n = NK_CreateObject("Norvik");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->UnavailableString(), "N/A");
    NK_ReleaseObject(n);
}

TEST(Norvik, DataSetsAreSharedByTheDecodersOfAThread)
{
    DataFolder folder(nktest::fixtureSource());
    auto first = std::make_unique<Norvik>(folder.path());
    Norvik second(folder.path());
    EXPECT_EQ(first->DecodeVIN(kAccord), vdDecodeOK);
    EXPECT_EQ(second.DecodeVIN(kAccord), vdDecodeOK);  // appends its sets to the same list
    EXPECT_EQ(first->DecodeVIN(kAccord), vdDecodeOK);
    // Releasing one decoder discards the thread's whole list: the other one's index
    // now points at nothing, which it reports as a decode error.
    first.reset();
    EXPECT_EQ(second.DecodeVIN(kAccord), vdDecodeError);
    EXPECT_EQ(second.NKError().Number(), 9);
}

TEST(Norvik, ConditionListsOfEveryShape)
{
    // Records of the 1HG group with lists on a key of three positions ("CM8"), on a row
    // the file does not fill (holds whatever the VIN) and with alternatives.
    nkbuild::Source source = nktest::fixtureSource();
    nkbuild::DataSetData& d = source.dataSets[0].second;
    d.values[70] = {'m', "CONTAINS CM8"};
    d.values[71] = {'m', "NOT CM9"};
    d.values[72] = {'m', "UNFILLED ROW"};
    d.values[73] = {'m', "ONE OF TWO"};
    d.conditions[8] = {'m', "XXCM8XX"};
    d.conditions[9] = {'m', "CM9"};
    d.conditions[16] = {'h', "0"};  // rows 10-15 stay unfilled
    d.cars.push_back({1, 7, 'm', "CM8", 70});
    d.cars.push_back({1, 8, 'm', "CM8", 71});
    d.cars.push_back({1, 9, 'm', "CM8", 72});
    d.cars.push_back({1, 10, 'm', "CM8", 73});
    d.carLists[7] = {8};
    d.carLists[8] = {9};
    d.carLists[9] = {15, 8};
    d.carLists[10] = {9, 8};
    {
        DataFolder folder(source);
        Norvik n(folder.path());
        ASSERT_EQ(n.DecodeVIN(kAccord), vdDecodeOK);
        EXPECT_EQ(value(n, "Model"), "ACCORD; ACCORD EX; CONTAINS CM8; UNFILLED ROW; ONE OF TWO");
        // Ten characters: the plant and serial positions are empty, so conditions on them hold.
        ASSERT_EQ(n.DecodeVIN("1HGCM82603"), vdIncompleteNumber);
        EXPECT_EQ(value(n, "Model"), "ACCORD; ACCORD EX; CONTAINS CM8; UNFILLED ROW; ONE OF TWO");
    }

    // A list naming a condition the table does not have: the decode stops at that
    // record with a decode error (origin 110); what the records before it added stays.
    d.carLists[3] = {4, 99};
    DataFolder folder(source);
    Norvik n(folder.path());
    EXPECT_EQ(n.DecodeVIN(kAccord), vdDecodeError);
    EXPECT_EQ(n.NKError().Origin(), 110);
    EXPECT_EQ(n.NKError().Number(), 9);
    EXPECT_EQ(value(n, "Model"), "ACCORD; ACCORD EX (?)");
    EXPECT_EQ(value(n, "Engine Type"), "N/A (?)");
    // A VIN of another group is not affected.
    EXPECT_EQ(n.DecodeVIN(withCheckDigit("1HGCM82607A004352")), vdDecodeOK);
    EXPECT_EQ(value(n, "Model"), "ACCORD 2006");
}

TEST(Norvik, OneCharacterTextsAndConditionsForEveryVinCharacter)
{
    // The engine position (the 8th) takes each character a VIN may hold: one-character
    // records on it match only their own character, and a condition on it holds exactly
    // for the VIN characters its text contains (the others in the text count for nothing).
    nkbuild::Source source = nktest::fixtureSource();
    nkbuild::DataSetData& d = source.dataSets[0].second;
    d.values[80] = {'m', "MATCHED"};
    d.values[81] = {'E', "LOWER CASE"};
    d.conditions[20] = {'E', "0AZ9x#i"};
    d.cars.push_back({1, 11, 'm', "CM8", 80});
    d.cars.push_back({1, 12, 'E', "x", 81});
    d.carLists[11] = {20};
    DataFolder folder(source);
    Norvik n(folder.path());
    const std::string alphabet = "0123456789ABCDEFGHJKLMNPRSTUVWXYZ";
    for (const char c : alphabet) {
        std::string vin = kAccord;
        vin[7] = c;
        vin = withCheckDigit(vin);
        SCOPED_TRACE(vin);
        ASSERT_EQ(n.DecodeVIN(vin), vdDecodeOK);
        const bool listed = std::string("0AZ9").find(c) != std::string::npos;
        EXPECT_EQ(value(n, "Model").find("MATCHED") != std::string::npos, listed);
        EXPECT_EQ(value(n, "Engine Type"), c == '6' ? "V6 3.0L" : c == '4' ? "L4 2.4L" : "N/A");
    }
}
