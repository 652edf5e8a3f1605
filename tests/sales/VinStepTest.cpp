// The VIN step of the Sales Editor on the decoder library and the shipped sample
// data, both beside this program as beside the real one.
#include "common/ProgramFolders.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "sales/SaleEditor.h"
#include "sales/VinDecoder.h"
#include "settings/SettingsStore.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nk/Norvik.h>

using namespace vk;
using namespace vk::sales;
using test::TestEnv;

namespace {

// The VIN that decodes with result 0 on the shipped sample data. Most patched cases decode it and
// override a single key, so every other value they see stays the one asserted in
// AGoodVinFillsThePendingSale.
const QString kAccord = QStringLiteral("1HGCM82633A004352");        // 4 DOOR SEDAN, V6 3.0L, FWD
// Decodes to doors "2" and body "COUPE". LeavingTheVinBoxDecodesAVin enters it in lower case to
// show that the box accepts either case.
const QString kAccordCoupe = QStringLiteral("1HGCM81613A004352");   // 2 DOOR COUPE
// Fills Car_Drive with 1 and Car_Turbo with -1 on a pending sale, and gives an engine text of "V6
// 3.5L TURBO".
const QString kF150 = QStringLiteral("1FTFW1ET7EFA12345");          // 4WD, V6 3.5L TURBO
// Compared as the whole text of the box. It is shown on open or decode whenever no decoder is
// available.
const QString kDeactivated = QStringLiteral(
    "The VIN Decoder has been deactivated! To turn it back on you must go to the Preferences screen.");

// The shipped decoder with some keys answered by the test: what a fuller data set
// gives that the sample does not. Keys it adds come after the data's own.
class PatchedNorvik : public nk::Norvik {
public:
    // The map is taken by value and moved in. Because std::map keeps its keys sorted, the keys
    // this adds are appended in key order, not in the order the test wrote them.
    explicit PatchedNorvik(std::map<std::string, std::string> values) : m_values(std::move(values)) {}
    // Optional hook run at the start of each key-list call, before the library fills the list. The
    // trace test uses it to take a snapshot of the trace at that moment.
    std::function<void()> onKeysList;
    // Optional hook called with every text key asked for, before any answer is chosen. The trace
    // test uses it to catch the moment "Cylinders" is queried.
    std::function<void(const std::string&)> onValue;

    // Returns the library's own key list followed by each patched key it lacks. A patched key the
    // data already has keeps its place and is not listed twice, which is why the grid tests can
    // count 27 data rows.
    int32_t GetKeysList(std::vector<std::string>& keyList) override
    {
        if (onKeysList)
            onKeysList();
        Norvik::GetKeysList(keyList);
        for (const auto& [key, value] : m_values)
            if (std::find(keyList.begin(), keyList.end(), key) == keyList.end())
                keyList.push_back(key);
        // The count returned includes the appended keys, so callers that size by the return value
        // see them.
        return static_cast<int32_t>(keyList.size());
    }
    std::string GetValue(const nk::Variant& item, bool inUserOrder = true) override
    {
        // Only text keys can be patched; any other kind of item always goes straight to the base
        // lookup.
        if (item.isText()) {
            if (onValue)
                onValue(item.asText());
            const auto it = m_values.find(item.asText());
            // A patched value is given only after a successful decode. Before one, or after a
            // failed one, the library's own answer stands, so the "not decoded" behaviour under
            // test stays the library's.
            if (it != m_values.end() && VinIsDecoded())
                return it->second;
        }
        return Norvik::GetValue(item, inUserOrder);
    }

private:
    std::map<std::string, std::string> m_values;
};

// A VinDecoder whose object factory builds a PatchedNorvik. The test keeps a raw pointer to that
// object so it can install hooks after the start.
class PatchedDecoder : public VinDecoder {
public:
    PatchedDecoder(AppContext& ctx, std::map<std::string, std::string> values) : VinDecoder(ctx), m_values(std::move(values))
    {
    }
    // Non-owning. It stays null until createObject runs, and it points at the object owned by the
    // Object handle that the decoder keeps from then on.
    PatchedNorvik* object = nullptr;

protected:
    // Each call builds a new PatchedNorvik from its own copy of the map. A restart therefore
    // patches the same keys again, and the pointer in object is replaced.
    Object createObject() override
    {
        object = new PatchedNorvik(m_values);
        // The handle owns the object and deletes it through this deleter. The object field is only
        // a view onto it.
        return Object(object, [](nk::Norvik* o) { delete o; });
    }

private:
    // Kept so that every object createObject builds gets the same patch.
    std::map<std::string, std::string> m_values;
};

// The shipped decoder whose DecodeVIN or GetValue fails as a damaged data file or a
// failing disk makes it fail.
class FailingNorvik : public nk::Norvik {
public:
    // Checked on every call, so a test can switch it on or off after the decoder has started.
    bool failDecode = false;
    // Compared with each text key passed to GetValue; the lookup for the matching key throws.
    std::string failKey;
    nk::vdVINConstants DecodeVIN(const std::string& vinNumber, std::string* decodedValues = nullptr) override
    {
        // Throws the library's error type with the message the editor must quote, before the base
        // decode is even tried.
        if (failDecode)
            throw nk::ComponentError(72, "NK_NA.BIN could not be read");
        return Norvik::DecodeVIN(vinNumber, decodedValues);
    }
    std::string GetValue(const nk::Variant& item, bool inUserOrder = true) override
    {
        // Only a text item equal to failKey throws; every other lookup reaches the base.
        if (item.isText() && item.asText() == failKey)
            throw nk::ComponentError(72, "NK_NA.BIN could not be read");
        return Norvik::GetValue(item, inUserOrder);
    }
};

// Like PatchedDecoder, but its factory builds a FailingNorvik. The pointer in object is kept for
// the test to set the failure flags.
class FailingDecoder : public VinDecoder {
public:
    using VinDecoder::VinDecoder;
    FailingNorvik* object = nullptr;

protected:
    Object createObject() override
    {
        object = new FailingNorvik;
        return Object(object, [](nk::Norvik* o) { delete o; });
    }
};

// Each test gets a fresh TestEnv and a Sales database created in its database folder. The program
// folder is set to the test binary's directory, where the decoder library and the sample data
// files sit.
struct VinStepFixture : ::testing::Test {
    TestEnv env;
    std::unique_ptr<Database> db;
    // Owned here. env.ctx->vinDecoder holds only a raw pointer to it, which the editor reads.
    std::unique_ptr<VinDecoder> decoder;

    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
        // Points startVINDecoder at the build directory, so the plain start() finds both the
        // library and the sample data beside the test binary.
        env.ctx->programFolder = QCoreApplication::applicationDirPath();
    }
    // With no argument a plain VinDecoder is used. Because gtest's ASSERT inside a void helper
    // returns only from the helper, a failed start leaves ctx unset rather than ending the test.
    void start(std::unique_ptr<VinDecoder> d = {})
    {
        // Move-assigning destroys any previous decoder here. That is why the loops set
        // env.ctx->vinDecoder to null before calling start again, so ctx never points at the
        // destroyed one.
        decoder = d ? std::move(d) : std::make_unique<VinDecoder>(*env.ctx);
        decoder->startVINDecoder();
        ASSERT_TRUE(decoder->available());
        // Published only after a successful start, so the editor never sees a decoder that is not
        // available.
        env.ctx->vinDecoder = decoder.get();
    }
    void startPatched(std::map<std::string, std::string> values)
    {
        start(std::make_unique<PatchedDecoder>(*env.ctx, std::move(values)));
    }
    // Builds one "?" per field and binds the values in order. For example, {Car_VIN, Status} gives
    // INSERT INTO [Deal] ([Car_VIN], [Status]) VALUES (?, ?). The two lists must match in length
    // and order. Returns the new row's ID.
    long long addSale(const QStringList& fields, const QVariantList& values)
    {
        QStringList marks;
        for (qsizetype i = 0; i < fields.size(); ++i)
            marks << QStringLiteral("?");
        db->exec(QStringLiteral("INSERT INTO [Deal] ([%1]) VALUES (%2)")
                     .arg(fields.join(QStringLiteral("], [")), marks.join(QStringLiteral(", "))),
                 values);
        return db->lastInsertId();
    }
    std::unique_ptr<SaleEditor> open(long long id)
    {
        // load runs before setDBs, and setDBs reads the sale by ID. In these tests, opening a sale
        // that has a VIN runs the decode, so messages and field values can be checked right after
        // open.
        auto e = std::make_unique<SaleEditor>(*env.ctx);
        e->load();
        // EXPECT rather than ASSERT, so a failed load is reported and the editor is still returned
        // to the caller.
        EXPECT_TRUE(e->setDBs(id));
        return e;
    }
    // Cumulative across the whole test until env.prompter.clear() is called, so several tests
    // compare counts or the last entry.
    QStringList messages() const { return env.prompter.messages(); }
    QString log() const
    {
        QFile f(env.trace->logFile());
        // An unreadable log gives an empty string, so contains and count checks fail instead of
        // throwing.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

// For each bad VIN, checks the result code, the exact Notice text and that every vehicle field is
// empty. Then it checks that an editor opening a sale with that VIN leaves the stored vehicle
// alone.
TEST_F(VinStepFixture, StatusesTellWhyAndFillNothing)
{
    start();
    // Result codes 5, 12 and 13 all share the same message; only the code tells them apart.
    const struct {
        const char* vin;
        int result;
        const char* message;
    } cases[] = {
        {"1HGCM82633A0O4352", 1, "VIN Number contains illegal characters!"},
        {"1HGCM8", 2, "VIN to short to decode!"},
        {"1HGCM82633A0043521", 3, "VIN Execeds 17 characters!"},
        {"1HGCM82633A004353", 4, "VIN is incorrect!"},
        {"WAUZZZ8K7BA123456", 5, "No vehicle information found in VIN database!"},
        {"1HGCM82633A0", 12, "No vehicle information found in VIN database!"},
        {"1N4AL3AP0JC123456", 13, "No vehicle information found in VIN database!"},
    };
    for (const auto& c : cases) {
        const QString vin = QLatin1String(c.vin);
        // A good decode first, so that an empty record shows that it was cleared.
        ASSERT_EQ(decoder->decodeVIN(kAccord, true), 0);
        // Counted after the good decode, so any message that decode might show is not charged to
        // the bad VIN.
        const qsizetype before = messages().size();
        EXPECT_EQ(decoder->decodeVIN(vin, true), c.result) << c.vin;
        // Exactly one box per failing decode when display is on.
        ASSERT_EQ(messages().size(), before + 1) << c.vin;
        // records() keeps the title and icon as well as the text; back() is the box just shown.
        const auto& box = env.prompter.records().back();
        EXPECT_EQ(box.text, QLatin1String(c.message));
        EXPECT_EQ(box.title, QStringLiteral("Notice"));
        EXPECT_EQ(box.icon, MsgIcon::Information);
        const DecodedVehicle& v = decoder->vehicle();
        // Every DecodedVehicle text field is listed, so a field left over from the good kAccord
        // decode would fail here.
        for (const QString* f : {&v.year, &v.make, &v.model, &v.body, &v.trim, &v.vehicleType, &v.series, &v.engine,
                                 &v.assemblyPlant, &v.country, &v.productionSequence, &v.checkDigit, &v.doors,
                                 &v.cylinders})
            EXPECT_TRUE(f->isEmpty()) << c.vin << ": " << f->toStdString();
        // Without DisplayMsg the user is not told.
        EXPECT_EQ(decoder->decodeVIN(vin, false), c.result);
        // Still before + 1: the silent call added no message.
        EXPECT_EQ(messages().size(), before + 1) << c.vin;
    }

    // In the editor the sale keeps its vehicle.
    for (const auto& c : cases) {
        // Each sale stores a year, make, model and body that differ from anything the VIN could
        // give, so an overwrite would show.
        const long long id = addSale({QStringLiteral("Car_VIN"), QStringLiteral("Car_Year"), QStringLiteral("Car_Make"),
                                      QStringLiteral("Vin_Model"), QStringLiteral("Car_Body")},
                                     {QString::fromLatin1(c.vin), 2019, QStringLiteral("TOYOTA"),
                                      QStringLiteral("COROLLA"), QStringLiteral("SEDAN")});
        auto e = open(id);
        // The failed decode's message was shown while the sale opened, yet the stored fields below
        // are unchanged.
        EXPECT_EQ(messages().back(), QLatin1String(c.message));
        EXPECT_EQ(e->text(QStringLiteral("Car_Year")), QStringLiteral("2019")) << c.vin;
        EXPECT_EQ(e->text(QStringLiteral("Car_Make")), QStringLiteral("TOYOTA"));
        EXPECT_EQ(e->text(QStringLiteral("Vin_Model")), QStringLiteral("COROLLA"));
        EXPECT_EQ(e->text(QStringLiteral("Car_Body")), QStringLiteral("SEDAN"));
    }
}

// A library error during the decode, or while reading a single key, must be reported with a
// Warning. The sale keeps every stored field, is not marked modified, and its database row is
// unchanged after close.
TEST_F(VinStepFixture, ADecodeThatFailsIsSaidAndLeavesTheSaleAsItWas)
{
    auto failing = std::make_unique<FailingDecoder>(*env.ctx);
    // Kept before ownership moves into start(), so the loop can set the flags on the live library
    // object.
    FailingDecoder* d = failing.get();
    start(std::move(failing));
    const struct {
        const char* what;
        bool decode;
        const char* key;
    } cases[] = {{"DecodeVIN", true, ""}, {"GetValue of Make", false, "Make"}};
    for (const auto& c : cases) {
        // The same library object serves every open in this loop, so both flags are reset on each
        // pass. The GetValue case has failDecode false, so its DecodeVIN succeeds.
        d->object->failDecode = c.decode;
        d->object->failKey = c.key;
        const long long id = addSale({QStringLiteral("Car_VIN"), QStringLiteral("Car_Year"), QStringLiteral("Car_Make"),
                                      QStringLiteral("Vin_Model"), QStringLiteral("Car_Engine"),
                                      QStringLiteral("Car_OtherStuff"), QStringLiteral("Car_Cyls")},
                                     {kAccord, 2003, QStringLiteral("HONDA"), QStringLiteral("ACCORD"),
                                      QStringLiteral("V6 3.0L"), QStringLiteral("FWD"), QStringLiteral("6")});
        // Cleared so that messages() and records() below hold only what this open showed.
        env.prompter.clear();
        auto e = open(id);
        // Said, not passed off as a decode of nothing.
        ASSERT_FALSE(messages().isEmpty()) << c.what;
        // The library's own message is appended after a fixed prefix.
        EXPECT_EQ(messages().back(), QStringLiteral("The VIN could not be decoded: NK_NA.BIN could not be read")) << c.what;
        // Filtered to message boxes, so other prompter records cannot stand last. The icon is
        // Warning here, whereas rejected VINs use Information.
        EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).back().icon, MsgIcon::Warning);
        const struct {
            const char* field;
            const char* text;
        } kept[] = {{"Car_Year", "2003"},       {"Car_Make", "HONDA"},         {"Vin_Model", "ACCORD"},
                    {"Car_Engine", "V6 3.0L"}, {"Car_OtherStuff", "FWD"}, {"Car_Cyls", "6"}};
        for (const auto& k : kept)
            EXPECT_EQ(e->text(QLatin1String(k.field)), QLatin1String(k.text)) << c.what << ": " << k.field;
        // Not modified, so close() does not save, and the database check below still reads the
        // original make.
        EXPECT_FALSE(e->isModified()) << c.what;
        EXPECT_TRUE(e->close());
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT [Car_Make] FROM [Deal] WHERE [ID] = ?"), {id}).toString(),
                  QStringLiteral("HONDA"));
    }
}

// A pending sale with a good VIN and a buyer. The test checks the decoded text in the editor and
// in the saved row, the decoder's extra fields, and the hidden grid with its data rows followed by
// the sale's four rows.
TEST_F(VinStepFixture, AGoodVinFillsThePendingSale)
{
    start();
    // The doubled quote escapes the apostrophe in SQL, so the stored last name is O'BRIEN, as
    // expected in "Buyer Last Name".
    db->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name]) VALUES ('O''BRIEN')"));
    const long long buyer = db->lastInsertId();
    // Status 0 is a pending sale, so the decode may fill it. CertCode, Cont-Version, ACIN and INS
    // become the last four rows of the hidden grid.
    const long long id = addSale({QStringLiteral("Car_VIN"), QStringLiteral("Status"), QStringLiteral("Buyer ID"),
                                  QStringLiteral("CertCode"), QStringLiteral("Cont-Version"), QStringLiteral("ACIN"),
                                  QStringLiteral("INS")},
                                 {kAccord, 0, buyer, QStringLiteral("VK7"), QStringLiteral("2.1"),
                                  QStringLiteral("A-77"), QStringLiteral("I-9")});
    auto e = open(id);
    // Joined with '|' only so that any unexpected messages appear in the failure output.
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();
    const std::pair<const char*, const char*> expected[] = {
        {"Car_Year", "2003"},
        {"Car_Make", "HONDA"},
        {"Vin_Model", "ACCORD"},
        {"Car_Series", "N/A"},   // not decoded, stored as the decoder says
        {"Car_Trim", "EX"},
        {"Car_Body", "SEDAN"},
        {"Car_Type", "PASSENGER CAR"},
        {"Car_Engine", "V6 3.0L"},
        {"Car_Cyls", "6"},
        {"Car_Drive", "0"},   // FWD
        {"Car_Turbo", "0"},
        {"Car_Diesel", "0"},
        {"Buyer Last Name", "O'BRIEN"},
        {"Car_OtherStuff", "2003 HONDA ACCORD 4 DOOR SEDAN EX V6 3.0L UNITED STATES MARYSVILLE, OHIO 004352 3 FWD "
                           "AMERICAN HONDA MOTOR CO., INC. PASSENGER CAR AUTOMATIC"},
    };
    // Saved first, so each field is compared both as the editor shows it and as the Deal row
    // stores it.
    ASSERT_EQ(e->dbSave(), SaleEditor::SaveResult::Saved);
    for (const auto& [field, value] : expected) {
        EXPECT_EQ(e->text(QLatin1String(field)), QLatin1String(value)) << field;
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(QLatin1String(field)), {id})
                      .toString(),
                  QLatin1String(value))
            << field;
    }
    // cboModel keeps the class model; the decoded model has its own field.
    EXPECT_EQ(e->modelText(), QString());

    // Doors, plant, country, sequence and check digit have no Deal column in this list; they are
    // checked on the decoder's vehicle.
    const DecodedVehicle& v = decoder->vehicle();
    EXPECT_EQ(v.doors, QStringLiteral("4"));
    EXPECT_EQ(v.assemblyPlant, QStringLiteral("MARYSVILLE, OHIO"));
    EXPECT_EQ(v.country, QStringLiteral("UNITED STATES"));
    EXPECT_EQ(v.productionSequence, QStringLiteral("004352"));
    EXPECT_EQ(v.checkDigit, QStringLiteral("3"));

    // The hidden grid: every key of the data's order, then the sale's four.
    const auto rows = e->otherRows();
    // 27 rows for the data's keys followed by the sale's four. The same 27 appears in
    // OtherDetailsNeverHoldTheUnavailableText.
    ASSERT_EQ(rows.size(), 27u + 4u);
    EXPECT_EQ(rows[0], std::make_pair(QStringLiteral("Model Year"), QStringLiteral("2003")));
    // Series sits at index 19 and keeps N/A in the grid, as in the stored Car_Series above.
    EXPECT_EQ(rows[19], std::make_pair(QStringLiteral("Series"), QStringLiteral("N/A")));
    // The sale's rows come last, in the fixed order CertCode, Cont-Version, ACIN, INS, under their
    // display names.
    const std::vector<std::pair<QString, QString>> sale(rows.end() - 4, rows.end());
    EXPECT_EQ(sale, (std::vector<std::pair<QString, QString>>{{QStringLiteral("Cert Code"), QStringLiteral("VK7")},
                                                             {QStringLiteral("Cont-Version"), QStringLiteral("2.1")},
                                                             {QStringLiteral("ACIN"), QStringLiteral("A-77")},
                                                             {QStringLiteral("INS"), QStringLiteral("I-9")}}));
}

// The leading door count is split from the body into doors. The cases patch "Body Type" to show
// that a body without a leading count keeps "DOOR", and that the result is upper-cased.
TEST_F(VinStepFixture, TheBodyGivesUpItsDoors)
{
    start();
    // Display is off, so a failure here would add no message; only the return value is checked.
    ASSERT_EQ(decoder->decodeVIN(kAccordCoupe, false), 0);
    EXPECT_EQ(decoder->vehicle().doors, QStringLiteral("2"));
    EXPECT_EQ(decoder->vehicle().body, QStringLiteral("COUPE"));

    const struct {
        const char* body;
        const char* doors;
        const char* left;
    } cases[] = {
        {"door panel van", "", "DOOR PANEL VAN"},   // DOOR at the start stays
        {"4 DOOR", "4", ""},
        {"CAB CHASSIS", "", "CAB CHASSIS"},
    };
    for (const auto& c : cases) {
        // Cleared before start() destroys the previous decoder, so ctx never holds a dangling
        // pointer.
        env.ctx->vinDecoder = nullptr;
        startPatched({{"Body Type", c.body}});
        // The Accord VIN still decodes, and the patched value is served only because the decode
        // succeeded.
        ASSERT_EQ(decoder->decodeVIN(kAccord, false), 0);
        EXPECT_EQ(decoder->vehicle().doors, QLatin1String(c.doors)) << c.body;
        EXPECT_EQ(decoder->vehicle().body, QLatin1String(c.left)) << c.body;
    }
}

// Checks the static rule directly. A V or L piece in the engine text gives the count, and the last
// such piece wins, as in "V6 3.5L; L4 2.4L" giving 4. Otherwise the data's Cylinders value gives
// it, taking the first part before ";", as in "4; 6" giving 4. Empty data gives an empty count.
TEST(VinDecoderRule, CylindersFromTheEngineTextElseTheData)
{
    const struct {
        const char* engine;
        const char* cylinders;   // the data's "Cylinders" value
        const char* count;
    } cases[] = {
        {"V6 3.0L", "", "6"},         {"V8 5.0L", "", "8"},       {"V12 6.0L", "", "12"},
        {"L3 1.0L TURBO", "", "3"},   {"L4 2.4L", "", "4"},       {"L5 2.5L", "", "5"},
        {"L6 3.0L", "", "6"},         {"V6 3.5L; L4 2.4L", "", "4"},   // the later piece wins
        {"V6 3.5L", "8", "6"},        // the engine text goes first
        {"H4 2.5L", "4", "4"},        {"H6 3.6L", "6", "6"},      {"W12 6.0L TURBO", "12", "12"},
        {"H4 2.5L", "4; 6", "4"},     {"H4 2.5L", "", ""},        {"ROTARY 1.3L", "", ""},
        {"", "", ""},
    };
    // Called without a decoder, so only the two strings decide the result.
    for (const auto& c : cases)
        EXPECT_EQ(VinDecoder::vehCyls(QLatin1String(c.engine), QLatin1String(c.cylinders)), QLatin1String(c.count))
            << c.engine << " / " << c.cylinders;
}

// The same rule seen through the editor. Car_Cyls shows the count as a number, so an empty count
// is shown as "0".
TEST_F(VinStepFixture, FlatAndWEnginesTakeTheDatasCylinders)
{
    const struct {
        const char* engine;
        const char* cylinders;
        const char* count;
    } cases[] = {
        {"H4 2.5L", "4", "4"},
        {"W12 6.0L TURBO", "12", "12"},
        {"H6 3.6L", "N/A", ""},
        {"V6 3.5L", "8", "6"},
    };
    for (const auto& c : cases) {
        env.ctx->vinDecoder = nullptr;
        // Both keys are patched, so the engine text and the data's count reach the rule together.
        startPatched({{"Engine Type", c.engine}, {"Cylinders", c.cylinders}});
        const long long id = addSale({QStringLiteral("Car_VIN")}, {kAccord});
        auto e = open(id);
        EXPECT_EQ(decoder->vehicle().cylinders, QLatin1String(c.count)) << c.engine;
        // An empty count becomes "0": toInt of an empty string is 0, and the N/A case shows that
        // the editor stores 0 as well.
        EXPECT_EQ(e->text(QStringLiteral("Car_Cyls")), QString::number(QString::fromLatin1(c.count).toInt())) << c.engine;
        EXPECT_EQ(e->text(QStringLiteral("Car_Engine")), QLatin1String(c.engine));
    }
    // Data without the key: an engine text without a piece gives no count.
    env.ctx->vinDecoder = nullptr;
    // Only the engine text is patched, so Cylinders comes from the data's own answer for this VIN.
    startPatched({{"Engine Type", "H4 2.5L"}});
    ASSERT_EQ(decoder->decodeVIN(kAccord, false), 0);
    EXPECT_EQ(decoder->vehicle().cylinders, QString());
}

// A decode can only tick Drive (1), Turbo (-1) and Diesel (-1). A VIN that implies none of them
// leaves the sale's stored values as they are.
TEST_F(VinStepFixture, DriveDieselAndTurboAreOnlyEverTicked)
{
    start();
    // A decoded 4WD turbo ticks them.
    long long id = addSale({QStringLiteral("Car_VIN"), QStringLiteral("Car_Drive"), QStringLiteral("Car_Turbo"),
                            QStringLiteral("Car_Diesel")},
                           {kF150, 0, 0, 0});
    auto e = open(id);
    EXPECT_EQ(e->text(QStringLiteral("Car_Drive")), QStringLiteral("1"));
    EXPECT_EQ(e->text(QStringLiteral("Car_Turbo")), QStringLiteral("-1"));
    EXPECT_EQ(e->text(QStringLiteral("Car_Diesel")), QStringLiteral("0"));
    EXPECT_EQ(e->text(QStringLiteral("Car_Type")), QStringLiteral("TRUCK"));
    EXPECT_EQ(e->text(QStringLiteral("Car_Body")), QStringLiteral("CREW CAB PICKUP"));

    // A front-wheel-drive petrol car leaves what the user chose.
    id = addSale({QStringLiteral("Car_VIN"), QStringLiteral("Car_Drive"), QStringLiteral("Car_Turbo"),
                  QStringLiteral("Car_Diesel")},
                 {kAccord, 1, -1, -1});
    e = open(id);
    EXPECT_EQ(e->text(QStringLiteral("Car_Drive")), QStringLiteral("1"));
    EXPECT_EQ(e->text(QStringLiteral("Car_Turbo")), QStringLiteral("-1"));
    EXPECT_EQ(e->text(QStringLiteral("Car_Diesel")), QStringLiteral("-1"));
    // A stored drive value of 2 is also kept, not reset to 0.
    id = addSale({QStringLiteral("Car_VIN"), QStringLiteral("Car_Drive")}, {kAccord, 2});
    EXPECT_EQ(open(id)->text(QStringLiteral("Car_Drive")), QStringLiteral("2"));

    // What each decoded text ticks.
    const struct {
        const char* key;
        const char* value;
        const char* drive;
        const char* diesel;
        const char* turbo;
    } cases[] = {
        {"Drive Line Type", "4X4", "1", "0", "0"},
        {"Drive Line Type", "AWD", "1", "0", "0"},
        {"Drive Line Type", "all wheel drive", "1", "0", "0"},
        {"Drive Line Type", "RWD", "0", "0", "0"},
        {"Engine Type", "L6 6.7L TURBO DIESEL", "0", "-1", "-1"},
        {"Fuel Type", "DIESEL", "0", "-1", "0"},
        {"Induction", "TURBOCHARGED", "0", "0", "-1"},
    };
    for (const auto& c : cases) {
        env.ctx->vinDecoder = nullptr;
        // Each pass uses a fresh patched decoder and a new sale, so earlier ticks cannot carry
        // over.
        startPatched({{c.key, c.value}});
        id = addSale({QStringLiteral("Car_VIN")}, {kAccord});
        e = open(id);
        EXPECT_EQ(e->text(QStringLiteral("Car_Drive")), QLatin1String(c.drive)) << c.value;
        EXPECT_EQ(e->text(QStringLiteral("Car_Diesel")), QLatin1String(c.diesel)) << c.value;
        EXPECT_EQ(e->text(QStringLiteral("Car_Turbo")), QLatin1String(c.turbo)) << c.value;
    }
}

// Status 1, a finalized sale: the year, make, model, series, trim, body, type and ticks stay as
// stored. The hidden details (engine, cylinders and other text) still come from the VIN decode.
TEST_F(VinStepFixture, AFinalizedSaleKeepsItsVehicle)
{
    start();
    const QStringList fields = {QStringLiteral("Car_Year"),   QStringLiteral("Car_Make"),   QStringLiteral("Vin_Model"),
                                QStringLiteral("Car_Series"), QStringLiteral("Car_Trim"),   QStringLiteral("Car_Body"),
                                QStringLiteral("Car_Type"),   QStringLiteral("Car_Drive"),  QStringLiteral("Car_Turbo"),
                                QStringLiteral("Car_Diesel")};
    const QVariantList values = {2019, QStringLiteral("TOYOTA"), QStringLiteral("COROLLA"), QStringLiteral("S"),
                                 QStringLiteral("LE"), QStringLiteral("SEDAN"), QStringLiteral("CAR"), 0, 0, 0};
    // Car_VIN and Status are prepended to both lists, so fields[i] still lines up with values[i]
    // in the loop below.
    const long long id =
        addSale(QStringList{QStringLiteral("Car_VIN"), QStringLiteral("Status")} + fields, QVariantList{kF150, 1} + values);
    auto e = open(id);
    // Compared through QVariant::toString, so 2019 becomes "2019" and 0 becomes "0".
    for (qsizetype i = 0; i < fields.size(); ++i)
        EXPECT_EQ(e->text(fields[i]), values[i].toString()) << fields[i].toStdString();
    // The decode ran all the same: the hidden details are the VIN's.
    EXPECT_EQ(e->text(QStringLiteral("Car_Engine")), QStringLiteral("V6 3.5L TURBO"));
    EXPECT_EQ(e->text(QStringLiteral("Car_Cyls")), QStringLiteral("6"));
    EXPECT_TRUE(e->text(QStringLiteral("Car_OtherStuff")).startsWith(QStringLiteral("2014 FORD F-150")));
}

// The details text never carries N/A, whether the decode succeeds or fails. It is also cut to its
// last 225 characters.
TEST_F(VinStepFixture, OtherDetailsNeverHoldTheUnavailableText)
{
    start();
    // Before any decode the decoder marks every value "(?)": not decoded all the same.
    auto rows = decoder->getVINOther({});
    ASSERT_EQ(rows.size(), 27u);
    for (const auto& [name, value] : rows)
        EXPECT_EQ(value, QStringLiteral("N/A")) << name.toStdString();
    EXPECT_EQ(decoder->vehicle().otherDetails, QString());

    // The last VIN is rejected with code 5, so the check covers a failed decode as well as good
    // ones.
    for (const QString& vin : {kAccord, kF150, QStringLiteral("1FMCU0G92EUA12345"), QStringLiteral("WAUZZZ8K7BA123456")}) {
        const long long id = addSale({QStringLiteral("Car_VIN")}, {vin});
        auto e = open(id);
        EXPECT_FALSE(decoder->vehicle().otherDetails.contains(QStringLiteral("N/A"))) << vin.toStdString();
        EXPECT_FALSE(e->text(QStringLiteral("Car_OtherStuff")).contains(QStringLiteral("N/A"))) << vin.toStdString();
    }
    // The details text is cut to its last 225 characters.
    env.ctx->vinDecoder = nullptr;
    // The patched value alone is 304 characters, so the details text must exceed 225 and be cut.
    startPatched({{"Misc. ID Code", std::string(300, 'X') + " END"}});
    const long long id = addSale({QStringLiteral("Car_VIN")}, {kAccord});
    const QString stuff = open(id)->text(QStringLiteral("Car_OtherStuff"));
    EXPECT_EQ(stuff.size(), 225);
    // The cut keeps the end, so the final words survive and the start of the text is what is
    // dropped.
    EXPECT_TRUE(stuff.endsWith(QStringLiteral("PASSENGER CAR AUTOMATIC")));
}

// With no decoder, or one whose library will not load, opening the sale shows the deactivated
// Notice and keeps the stored details. The test then checks restart attempts in the trace, the
// effect of the saved option, and recovery once the library is found.
TEST_F(VinStepFixture, WithoutADecoderTheUserIsToldItIsDeactivated)
{
    const QStringList details = {QStringLiteral("Car_Engine"), QStringLiteral("Car_Cyls"),
                                 QStringLiteral("Car_OtherStuff")};
    // The stored engine, cylinders and details must survive every open below, because nothing
    // decodes.
    const long long id = addSale(QStringList{QStringLiteral("Car_VIN"), QStringLiteral("Car_Make"),
                                             QStringLiteral("CertCode")} +
                                     details,
                                 {kAccord, QStringLiteral("TOYOTA"), QStringLiteral("VK7"), QStringLiteral("L4 1.8L"),
                                  QStringLiteral("4"), QStringLiteral("1999 TOYOTA COROLLA")});
    // Nothing decoded: the sale keeps the details decoded when it was entered.
    auto keepsItsDetails = [&](SaleEditor& e) {
        EXPECT_EQ(e.text(QStringLiteral("Car_Make")), QStringLiteral("TOYOTA"));
        EXPECT_EQ(e.text(details[0]), QStringLiteral("L4 1.8L"));
        EXPECT_EQ(e.text(details[1]), QStringLiteral("4"));
        EXPECT_EQ(e.text(details[2]), QStringLiteral("1999 TOYOTA COROLLA"));
    };
    // No decoder object at all.
    auto e = open(id);
    EXPECT_EQ(messages(), QStringList{kDeactivated});
    EXPECT_EQ(env.prompter.records().back().title, QStringLiteral("Notice"));
    EXPECT_EQ(env.prompter.records().back().icon, MsgIcon::Information);
    keepsItsDetails(*e);
    // Only the sale's four rows, with no data rows, because nothing was decoded.
    ASSERT_EQ(e->otherRows().size(), 4u);
    EXPECT_EQ(e->otherRows()[0].second, QStringLiteral("VK7"));

    // A decoder whose library is missing: the error goes to the trace, nothing decodes.
    env.ctx->programFolder = env.programFolder();
    VinDecoder missing(*env.ctx);
    missing.startVINDecoder();
    EXPECT_FALSE(missing.available());
    // The trace writes this procedure header once per start attempt; the count is used as a start
    // counter below.
    EXPECT_EQ(log().count(QStringLiteral("Procedure     Sub StartVINDecoder")), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("The VIN decoder library could not be loaded")));
    env.ctx->vinDecoder = &missing;
    env.prompter.clear();
    // Leaving the box does nothing while the decoder is not available.
    e->vinLeft();
    EXPECT_TRUE(env.prompter.records().empty());
    // The sale's load decodes: with the option on, the decoder is tried again first.
    e = open(id);
    EXPECT_EQ(messages(), QStringList{kDeactivated});
    // The open retried the start, making two attempts.
    EXPECT_EQ(log().count(QStringLiteral("Procedure     Sub StartVINDecoder")), 2);
    keepsItsDetails(*e);
    // Once the option is saved as "2", decodeVIN does not retry the start (the count stays at 2),
    // returns -1 and still shows the notice.
    env.settings->save(QStringLiteral("Options"), QStringLiteral("VIN Decoder"), QStringLiteral("2"));
    EXPECT_EQ(missing.decodeVIN(kAccord, false), -1);   // shown whatever DisplayMsg says
    EXPECT_EQ(messages(), (QStringList{kDeactivated, kDeactivated}));
    EXPECT_EQ(log().count(QStringLiteral("Procedure     Sub StartVINDecoder")), 2);

    // The decoder comes back once its library is there.
    env.ctx->programFolder = QCoreApplication::applicationDirPath();
    // Same object, now with the build folder, so the library is found and the decode succeeds.
    // release() then makes it unavailable again.
    missing.startVINDecoder();
    EXPECT_TRUE(missing.available());
    EXPECT_EQ(missing.decodeVIN(kAccord, false), 0);
    missing.release();
    EXPECT_FALSE(missing.available());
}

// Leaving an empty VIN box decodes nothing. A lower-case VIN is decoded and fills the sale
// silently.
TEST_F(VinStepFixture, LeavingTheVinBoxDecodesAVin)
{
    start();
    const long long id = addSale({QStringLiteral("Status")}, {0});
    auto e = open(id);
    // An empty box: nothing.
    e->vinLeft();
    EXPECT_EQ(e->text(QStringLiteral("Car_Engine")), QString());
    EXPECT_EQ(decoder->vehicle().otherDetails, QString());
    // setText must succeed for the box to hold the VIN that vinLeft reads.
    ASSERT_TRUE(e->setText(QStringLiteral("Car_VIN"), kAccordCoupe.toLower()));
    e->vinLeft();
    EXPECT_EQ(e->text(QStringLiteral("Car_Year")), QStringLiteral("2003"));
    EXPECT_EQ(e->text(QStringLiteral("Car_Body")), QStringLiteral("COUPE"));
    EXPECT_TRUE(messages().isEmpty());
}

// Snapshots of the trace stack are taken at each prompter record, at the key-list call and at the
// Cylinders query. They show which procedures, with which argument text, are on the stack at those
// moments.
TEST_F(VinStepFixture, TheTraceShowsEachProcedureWithItsArguments)
{
    std::vector<std::vector<TraceEntry>> seen;
    // Gives the last n entries of the latest snapshot as "module procedure" with their arguments,
    // or all of them if the snapshot is shorter.
    auto top = [&](size_t n) {
        std::vector<std::pair<QString, QString>> out;
        const auto& t = seen.back();
        for (size_t i = t.size() > n ? t.size() - n : 0; i < t.size(); ++i)
            out.emplace_back(t[i].module + QLatin1Char(' ') + t[i].procedure, t[i].arguments);
        return out;
    };
    using Rows = std::vector<std::pair<QString, QString>>;
    // Every prompter record takes a snapshot, including the hourglass shown during the start.
    env.prompter.echo = [&](const ScriptedPrompter::Record&) { seen.push_back(env.trace->entries()); };

    auto patched = std::make_unique<PatchedDecoder>(*env.ctx, std::map<std::string, std::string>{{"Cylinders", "4"}});
    PatchedDecoder* p = patched.get();
    // The hourglass record during the start gives a snapshot whose top entry is StartVINDecoder
    // with empty arguments.
    start(std::move(patched));   // the hourglass shows inside the procedure
    EXPECT_EQ(top(1), (Rows{{QStringLiteral("VINbas Sub StartVINDecoder"), QStringLiteral("()")}}));

    // Installed only after start(), because the object exists only once createObject has run.
    p->object->onKeysList = [&] { seen.push_back(env.trace->entries()); };
    p->object->onValue = [&](const std::string& key) {
        if (key == "Cylinders")
            seen.push_back(env.trace->entries());
    };
    // This VIN is the one rejected with code 4 in the status test, so leaving the box below shows
    // a message box inside DecodeVIN.
    const long long id = addSale({QStringLiteral("Car_VIN")}, {QStringLiteral("1HGCM82633A004353")});
    auto e = open(id);
    // The latest snapshot of the open has GetVINOther on top, called from SaveOther.
    EXPECT_EQ(top(2), (Rows{{QStringLiteral("frmQuote_Edit1 Sub SaveOther"), QStringLiteral("()")},
                            {QStringLiteral("VINbas Sub GetVINOther"), QStringLiteral("(OTH_Grid=<SSDBGrid>)")}}));
    // Cleared so that only snapshots from leaving the box are searched.
    seen.clear();
    e->vinLeft();
    ASSERT_FALSE(seen.empty());
    // The bad check digit's message, shown inside DecodeVIN.
    bool shown = false;
    for (const auto& s : seen) {
        // Only snapshots whose top is DecodeVIN are checked; the others come from other prompts or
        // hooks.
        if (s.empty() || s.back().procedure != QLatin1String("Sub DecodeVIN"))
            continue;
        shown = true;
        ASSERT_GE(s.size(), 3u);
        // The expected chain below DecodeVIN is txtVin_LostFocus, then GetVinInfo.
        EXPECT_EQ(s[s.size() - 3].procedure, QStringLiteral("Sub txtVin_LostFocus"));
        EXPECT_EQ(s[s.size() - 3].arguments, QStringLiteral("()"));
        EXPECT_EQ(s[s.size() - 2].procedure, QStringLiteral("Sub GetVinInfo"));
        EXPECT_EQ(s[s.size() - 2].arguments, QStringLiteral("()"));
        EXPECT_EQ(s.back().module, QStringLiteral("VINbas"));
        // Arguments are written as name=value pairs, with the boolean shown as True or False.
        EXPECT_EQ(s.back().arguments, QStringLiteral("(VIN=1HGCM82633A004353, DisplayMsg=True)"));
    }
    EXPECT_TRUE(shown);

    // VehCyls asks the data for the count of an engine text without one.
    seen.clear();
    ASSERT_EQ(decoder->decodeVIN(QStringLiteral("1FMCU0G92EUA12345"), false), 0);   // no engine decoded
    ASSERT_FALSE(seen.empty());
    // The first snapshot of this decode must be the Cylinders query, with VehCyls directly under
    // DecodeVIN.
    const auto& during = seen.front();
    ASSERT_GE(during.size(), 2u);
    EXPECT_EQ(during[during.size() - 2].procedure, QStringLiteral("Sub DecodeVIN"));
    EXPECT_EQ(during[during.size() - 2].arguments, QStringLiteral("(VIN=1FMCU0G92EUA12345, DisplayMsg=False)"));
    EXPECT_EQ(during.back().procedure, QStringLiteral("Function VehCyls"));
    EXPECT_EQ(during.back().arguments, QStringLiteral("()"));
}

// After a decode the vehicle type and the model are preselected when exactly one
// entry fits and the sale has none yet.
TEST(VinPreselect, TheOneTypeAndTheOneModelThatFit)
{
    // Type codes present in the class table. A decoded type is chosen only if its code is among
    // them: PASSENGER CAR gives 0 and TRUCK gives 1, and anything else, several types or an empty
    // text gives -1. Case is ignored.
    const QList<int> all = {0, 1, 2};
    const struct {
        const char* decoded;
        QList<int> inUse;
        int type;
    } types[] = {
        {"PASSENGER CAR", all, 0},
        {"TRUCK", all, 1},
        {"passenger car", all, 0},
        {"MULTIPURPOSE PASSENGER VEHICLE (MPV)", all, -1},  // none
        {"CAR TRUCK", all, -1},                             // several
        {"TRUCK", {0, 2}, -1},                              // no TRUCK rows in the class table
        {"BUS", all, -1},
        {"N/A", all, -1},
        {"", all, -1},
    };
    for (const auto& t : types)
        EXPECT_EQ(SaleEditor::matchingVehicleType(QString::fromLatin1(t.decoded), t.inUse), t.type) << t.decoded;

    // An exact match wins over a longer entry. Otherwise the single entry that stands as a whole
    // word of the decoded model is chosen. Several matches, no match or OTHER give an empty
    // result.
    const QStringList honda = {QStringLiteral("CIVIC"), QStringLiteral("ACCORD"), QStringLiteral("ACCORD CROSSTOUR"),
                               QStringLiteral("OTHER")};
    const struct {
        QStringList list;
        const char* decoded;
        const char* model;
    } models[] = {
        {honda, "ACCORD", "ACCORD"},                 // equal wins over the longer entry
        {honda, "accord", "ACCORD"},
        {honda, "CIVIC HYBRID", "CIVIC"},            // the one entry standing as a word
        {honda, "ACCORD CROSSTOUR", "ACCORD CROSSTOUR"},
        {honda, "PRELUDE", ""},                      // none, and never OTHER
        {honda, "OTHER", ""},
        {{QStringLiteral("SILVERADO"), QStringLiteral("1500")}, "SILVERADO 1500", ""},  // several
        {{QStringLiteral("F-150")}, "F-150", "F-150"},
        {{QStringLiteral("F-150")}, "F-1500", ""},  // not a word of it
        {honda, "N/A", ""},
        {{}, "ACCORD", ""},
    };
    for (const auto& m : models)
        EXPECT_EQ(SaleEditor::matchingModel(m.list, QString::fromLatin1(m.decoded)), QString::fromLatin1(m.model))
            << m.decoded;
}

// Each case fills the class table and stores a type and model. The decode preselects only where
// the sale has none and the sale is pending. Choices made after the open survive a second decode.
TEST_F(VinStepFixture, ADecodePreselectsTheVehicleTypeAndModelOnlyWhereNoneIsStored)
{
    start();
    // The class table lives in the Program database, not in Sales, so it is opened separately and
    // emptied on each pass.
    Database program(dbfile::path(env.dbFolder(), DbFile::Program));
    const struct {
        const char* name;
        QString vin;
        // Each tuple is make, model, Drive, Car_Trk, in the column order of the INSERT below.
        const char* classes;  // rows of the class table: make, model, drive, type
        // In these cases 3 is replaced by a match and kept when nothing matches, while 1 is kept
        // as the clerk's choice.
        int storedType;
        const char* storedModel;
        int status;
        int type;
        const char* model;
    } cases[] = {
        {"a car", kAccord, "('HONDA','CIVIC',0,0),('HONDA','ACCORD',0,0),('HONDA','OTHER',0,0),('FORD','F-150',1,1)",
         3, "", 0, 0, "ACCORD"},
        {"a 4WD truck", kF150, "('HONDA','ACCORD',0,0),('FORD','F-150',1,1),('FORD','F-150',0,1)", 3, "", 0, 1, "F-150"},
        {"a model not in the list", kAccord, "('HONDA','CIVIC',0,0),('FORD','F-150',1,1)", 3, "", 0, 0, ""},
        {"no classes", kAccord, nullptr, 3, "", 0, 3, ""},
        {"the type the clerk chose stays", kAccord, "('HONDA','ACCORD',0,0),('HONDA','PILOT',0,1)", 1, "", 0, 1, ""},
        {"the model the clerk chose stays", kAccord, "('HONDA','CIVIC',0,0),('HONDA','ACCORD',0,0)", 3, "CIVIC", 0, 0,
         "CIVIC"},
        {"a finalized sale keeps its vehicle", kAccord, "('HONDA','ACCORD',0,0)", 3, "", 1, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program.exec(QStringLiteral("DELETE FROM [Classes]"));
        if (c.classes)
            program.exec(QStringLiteral("INSERT INTO [Classes] ([Make], [Model], [Drive], [Car_Trk]) VALUES ") +
                         QLatin1String(c.classes));
        const long long id = addSale({QStringLiteral("Car_VIN"), QStringLiteral("Status"), QStringLiteral("Car_CT"),
                                      QStringLiteral("Car_Model")},
                                     {c.vin, c.status, c.storedType, QString::fromLatin1(c.storedModel)});
        auto e = open(id);
        // Car_CT holds the type code as text, so the expected int is turned into a string.
        EXPECT_EQ(e->text(QStringLiteral("Car_CT")), QString::number(c.type));
        EXPECT_EQ(e->text(QStringLiteral("Car_Model")), QString::fromLatin1(c.model));
        EXPECT_EQ(e->modelText(), QString::fromLatin1(c.model));
        // Stored as shown, and the clerk can change both afterwards.
        ASSERT_NE(e->dbSave(), SaleEditor::SaveResult::Failed);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT [Car_Model] FROM [Deal] WHERE [ID] = ?"), {id}).toString(),
                  QString::fromLatin1(c.model));
        // Only a pending sale is changed by hand. The finalized case checks only that a second
        // decode leaves it as stored.
        if (c.status == 0) {
            e->chooseVehicleType(2);
            e->modelLeft(QStringLiteral("ODYSSEY"));
            EXPECT_EQ(e->text(QStringLiteral("Car_CT")), QStringLiteral("2"));
            EXPECT_EQ(e->text(QStringLiteral("Car_Model")), QStringLiteral("ODYSSEY"));
        }
        // Decoding again (leaving the VIN box) does not undo the clerk's choice.
        e->vinLeft();
        if (c.status == 0) {
            EXPECT_EQ(e->text(QStringLiteral("Car_CT")), QStringLiteral("2"));
            EXPECT_EQ(e->text(QStringLiteral("Car_Model")), QStringLiteral("ODYSSEY"));
        }
    }
}

// An installed program: the programs in <prefix>/bin, the library in the private
// folder <prefix>/lib/velkora, the data in <prefix>/share/velkora. The decoder finds
// both there; data beside the program wins; with neither the start is reported.
TEST_F(VinStepFixture, AnInstalledProgramFindsTheLibraryAndDataOfItsTree)
{
    // The build directory holds the library and the NK*.BIN sample data that are copied into the
    // tree.
    const QString build = QCoreApplication::applicationDirPath();
    const QString bin = env.path(QStringLiteral("usr/bin"));
    const QString lib = env.path(QStringLiteral("usr/lib/velkora"));
    const QString share = env.path(QStringLiteral("usr/share/velkora"));
    for (const QString& d : {bin, lib, share})
        ASSERT_TRUE(QDir().mkpath(d));
    // The library goes only into the private lib folder, not beside the programs in bin.
    ASSERT_TRUE(QFile::copy(build + QStringLiteral("/libNK_LIB.so"), lib + QStringLiteral("/libNK_LIB.so")));
    // NKSYSTEM.BIN must be among the data files; its place later decides which data folder wins.
    const QStringList data = QDir(build).entryList({QStringLiteral("NK*.BIN")}, QDir::Files);
    ASSERT_TRUE(data.contains(QStringLiteral("NKSYSTEM.BIN")));
    for (const QString& f : data)
        ASSERT_TRUE(QFile::copy(build + QLatin1Char('/') + f, share + QLatin1Char('/') + f));

    // The tree with lib and share counts as installed; the build directory does not.
    EXPECT_TRUE(folders::installed(bin));
    EXPECT_FALSE(folders::installed(build));
    EXPECT_EQ(folders::decoderLibrary(bin), lib + QStringLiteral("/libNK_LIB.so"));
    EXPECT_EQ(folders::vinData(bin), share);
    EXPECT_EQ(folders::decoderLibrary(build), build + QStringLiteral("/libNK_LIB.so"));
    EXPECT_EQ(folders::vinData(build), build);

    // The decoder starts from the installed bin folder and must find the library in lib and the
    // data in share.
    env.ctx->programFolder = bin;
    VinDecoder installed(*env.ctx);
    installed.startVINDecoder();
    ASSERT_TRUE(installed.available());
    EXPECT_EQ(installed.decodeVIN(kAccord, false), 0);
    EXPECT_EQ(installed.vehicle().year, QStringLiteral("2003"));
    EXPECT_EQ(installed.vehicle().make, QStringLiteral("HONDA"));
    installed.release();

    // Data beside the program is its own and wins over the shared data.
    QFile::copy(share + QStringLiteral("/NKSYSTEM.BIN"), bin + QStringLiteral("/NKSYSTEM.BIN"));
    EXPECT_EQ(folders::vinData(bin), bin);
    QFile::remove(bin + QStringLiteral("/NKSYSTEM.BIN"));

    // Without the shared data the decoder starts on the program folder and says what is missing.
    ASSERT_TRUE(QDir(share).removeRecursively());
    EXPECT_FALSE(folders::installed(bin));
    EXPECT_EQ(folders::vinData(bin), bin);
    // Cleared so that the check rests only on the trace, not on boxes left from earlier steps.
    env.prompter.clear();
    installed.startVINDecoder();
    EXPECT_FALSE(installed.available());
    EXPECT_TRUE(log().contains(QStringLiteral("Procedure     Sub StartVINDecoder")));
}
