/*
 * Tests the credit-request flow: splitting a street address, cutting customer fields to the bureau
 * widths, creating and keeping a bureau profile, building the 50-field request line, checking
 * blank fields, starting the credit program, keeping social security numbers out of the log,
 * deleting reports and profiles, storing a report, the options and the address preview.
 * CreditFixture gives each test a fresh TestEnv with database files created in its folder and the
 * Sales file opened on them. customer() adds a row, ready() builds a request that passes every
 * check, and fakeProgram() writes a shell script that plays the credit program. Because send()
 * does not wait for the program, tests poll for the files the script writes.
 */
#include "credit/BureauProfile.h"
#include "credit/CreditOptions.h"
#include "credit/CreditProgram.h"
#include "credit/CreditRequest.h"
#include "credit/RequestFile.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "support/TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vk;
using namespace vk::credit;
using test::TestEnv;

namespace {

// The digits that getBureauInfo and setApplicant are expected to produce from the dashed
// '123-45-6789' that customer() stores: the dashes are removed, not the first nine characters
// kept.
const QString kSsn = QStringLiteral("123456789");
// The spouse's number that ready() sets; tests look for it in the request file and make sure it
// never appears in the error log.
const QString kSpouseSsn = QStringLiteral("987654321");

// gtest builds a new fixture for each test, so folders, settings and prompter records never carry
// over from one test to the next.
struct CreditFixture : ::testing::Test {
    TestEnv env;
    std::unique_ptr<Database> db;
    void SetUp() override
    {
        // The database files must exist before the Sales file is opened. CreditRequest objects
        // work through env.ctx on the same folder, so rows inserted through db are the ones
        // setApplicant finds.
        createDatabaseFiles(env.dbFolder());
        db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
    }
    // Inserts one customer and returns its new ID, which is used as the profile number. Only the
    // address can vary, because that is the field splitAddress cuts; the social security number is
    // stored with its dashes.
    long long customer(const QString& address = QStringLiteral("1204 N MAIN ST"))
    {
        db->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [First Name], [Middle Initial], [Address], "
                                "[City], [State], [Zip Code], [Social Security]) VALUES ('SMITH', 'PAT', 'Q', ?, "
                                "'AMES', 'IA', '50010-1234', '123-45-6789')"),
                 {address});
        // The ID of the row just inserted; setApplicant and the report path (Credit/<id>.crf) both
        // use it.
        return db->lastInsertId();
    }
    // A request ready to send: the customer's profile with a bureau and a spouse.
    CreditRequest ready(long long id)
    {
        CreditRequest r(*env.ctx);
        // load() runs before setApplicant(), the same order the send tests rely on.
        r.load();
        r.setApplicant(id);
        // Picks one bureau. With none picked, send() stops at "You must select at least one credit
        // report!".
        r.profile().efx = true;
        // The spouse fields are filled so that a switch to joint (bureauType 1 or setSpouse(1))
        // still passes the checks; the blank-field cases clear one of them to reach a specific
        // message.
        r.profile().spouseFirst = QStringLiteral("JO");
        r.profile().spouseLast = QStringLiteral("SMITH");
        r.profile().spouseSsn = kSpouseSsn;
        return r;
    }
    // An executable script standing in for the credit program: in its working folder
    // (the database folder) it reads the request, writes the report file where field
    // 30 says and its argument count and arguments, one a line, to args.txt.
    QString fakeProgram(const QString& folder, const QString& name = QStringLiteral("cv6req"))
    {
        // The default name cv6req, placed in the database folder, is the program send() starts
        // there. A script under any other name is only found through the "Credit Program" setting.
        const QString path = QDir(folder).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // cut takes field 30 of cv6.req, the report path, with '|' as separator. The report and
        // args.txt are each written to a .tmp file and then moved into place, so waitForFile never
        // sees a half-written file. args.txt holds $# on its first line, then one argument per
        // line.
        f.write("#!/bin/sh\n"
                "report=\"$(cut -d'|' -f30 cv6.req)\"\n"
                "printf 'CREDIT REPORT\\n' > \"$report.tmp\" && mv \"$report.tmp\" \"$report\"\n"
                "printf '%s\\n' \"$#\" \"$@\" > args.tmp && mv args.tmp args.txt\n");
        f.close();
        // The owner needs execute permission, or the program cannot be started at all.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // Polls every 20 ms for up to 20 s and returns whether the file exists at the end. A timeout
    // therefore fails an ASSERT instead of hanging the test.
    static bool waitForFile(const QString& path)
    {
        // The program is not waited for; its answer comes when it comes.
        QDeadlineTimer deadline(20000);
        while (!QFileInfo::exists(path) && !deadline.hasExpired())
            QThread::msleep(20);
        return QFileInfo::exists(path);
    }
    static QString read(const QString& path)
    {
        QFile f(path);
        // Returns an empty string when the file is missing or unreadable, so a comparison fails
        // instead of erroring.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

// Taken together, the cases show that a first word starting with a digit other than 0 and followed
// by more words becomes the number ("12B" included). A start with letters, a leading 0, a lone
// number, a leading space or an empty string leaves the whole text in name.
TEST(CreditAddress, SplitsTheHouseNumberOnlyWhenItIsOne)
{
    struct Case {
        const char* address;
        const char* number;
        const char* name;
    };
    const Case cases[] = {
        {"1204 N MAIN ST", "1204", "N MAIN ST"},
        {"MAIN ST", "", "MAIN ST"},
        {"PO BOX 12", "", "PO BOX 12"},
        {"0 MAIN ST", "", "0 MAIN ST"},
        {"12B ELM", "12B", "ELM"},
        {"1204", "", "1204"},
        {" 1204 MAIN", "", " 1204 MAIN"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const SplitAddress s = splitAddress(QLatin1String(c.address));
        // Each failure is labelled with its address.
        EXPECT_EQ(s.number, QLatin1String(c.number)) << c.address;
        EXPECT_EQ(s.name, QLatin1String(c.name)) << c.address;
    }
}

// Overlong values check each cut: the 30-character last name becomes 25, the 20-character first
// name becomes 15, the 26-character city becomes 20, "IOWA" becomes "IO", "50010-1234" becomes
// "50010" and the dashed number becomes digits. The SQL '' escape stores the street as "77 O'HARA
// WAY", which is split into "77" and "O'HARA WAY".
TEST_F(CreditFixture, BureauInfoCutsTheCustomersValues)
{
    db->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [First Name], [Middle Initial], [Address], [City], "
                            "[State], [Zip Code], [Social Security]) VALUES (?, ?, 'Q', '77 O''HARA WAY', ?, 'IOWA', "
                            "'50010-1234', '123-45-6789')"),
             {QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"), QStringLiteral("ABCDEFGHIJKLMNOPQRST"),
              QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")});
    const long long id = db->lastInsertId();
    const std::optional<BureauInfo> info = getBureauInfo(*db, id);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->last, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"));  // 25
    EXPECT_EQ(info->first, QStringLiteral("ABCDEFGHIJKLMNO"));           // 15
    EXPECT_EQ(info->middle, QStringLiteral("Q"));
    EXPECT_EQ(info->city, QStringLiteral("ABCDEFGHIJKLMNOPQRST"));  // 20
    EXPECT_EQ(info->state, QStringLiteral("IO"));
    EXPECT_EQ(info->zip, QStringLiteral("50010"));
    EXPECT_EQ(info->ssn, kSsn) << "nine digits, not the first nine characters of the masked number";
    EXPECT_EQ(info->stNo, QStringLiteral("77"));
    EXPECT_EQ(info->stName, QStringLiteral("O'HARA WAY"));
    // An ID with no customer row gives no value.
    EXPECT_FALSE(getBureauInfo(*db, id + 1));
}

// setApplicant fills a new profile from the customer row only when none is stored yet; after that,
// the stored profile and its edits are returned unchanged.
TEST_F(CreditFixture, SetApplicantCreatesTheProfileOnceAndKeepsItsEdits)
{
    const long long id = customer();
    CreditRequest r(*env.ctx);
    r.setApplicant(id);
    EXPECT_EQ(r.profile().profileId, id);
    EXPECT_EQ(r.profile().appLast, QStringLiteral("SMITH"));
    EXPECT_EQ(r.profile().stNo, QStringLiteral("1204"));
    EXPECT_EQ(r.profile().appSsn, kSsn);
    r.profile().notes = QStringLiteral("CALL FIRST");
    r.profile().appLast = QStringLiteral("SMYTHE");
    // The second request below reads what this call stores. Both the notes and the changed last
    // name must come back.
    r.saveProfile();

    CreditRequest again(*env.ctx);
    again.setApplicant(id);
    EXPECT_EQ(again.profile().appLast, QStringLiteral("SMYTHE")) << "a stored profile is not filled again";
    EXPECT_EQ(again.profile().notes, QStringLiteral("CALL FIRST"));
    // Two setApplicant calls for the same ID still leave a single Bureaus row.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [Bureaus]")).toInt(), 1);

    // A customer without a row gets an empty profile carrying only its ID.
    CreditRequest none(*env.ctx);
    // 9999 has no Customers row. A Bureaus row with that number is still created (checked below),
    // with the name fields empty.
    none.setApplicant(9999);
    EXPECT_EQ(none.profile().profileId, 9999);
    EXPECT_TRUE(none.profile().appLast.isEmpty());
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [Bureaus] WHERE [Profile#] = 9999")).toInt(), 1);
}

// fields() must return exactly 50 values, each in a fixed position. The map below lists the
// 1-based positions that hold values; every other position must be empty.
TEST_F(CreditFixture, RequestFieldsStandInTheirOrder)
{
    BureauProfile p;
    p.profileId = 42;
    p.appLast = QStringLiteral("SMITH");
    p.appFirst = QStringLiteral("PAT");
    p.appMiddle = QStringLiteral("Q");
    p.appGen = QStringLiteral("Jr.");
    p.appSsn = QStringLiteral("123-45-6789");
    p.spouseFirst = QStringLiteral("JO");
    p.spouseMiddle = QStringLiteral("R");
    p.spouseLast = QStringLiteral("SMYTHE");
    p.spouseGen = QStringLiteral("Sr.");
    p.spouseSsn = kSpouseSsn;
    p.stNo = QStringLiteral("1204");
    p.stDir = QStringLiteral("N");
    p.stName = QStringLiteral("MAIN");
    p.stType = QStringLiteral("ST");
    p.aptNo = QStringLiteral("4B");
    p.city = QStringLiteral("AMES");
    p.state = QStringLiteral("IA");
    p.zip = QStringLiteral("50010");
    p.notes = QStringLiteral("RUSH");
    p.efx = true;
    p.tuc = true;
    // Goes into field 30 unchanged; this is the field the fake program reads to know where to
    // write the report.
    const QString report = QStringLiteral("/db/Credit/42.crf");

    // 1-based field numbers and their values; every other field is empty.
    const std::map<int, QString> common = {
        {1, "SMITH"}, {2, "PAT"},    {3, "Q"},       {4, "Jr."},  {6, "1204"}, {7, "MAIN"}, {8, "ST"},
        {9, "AMES"},  {10, "IA"},    {11, "50010"},  {18, kSsn},  {22, "RUSH"}, {26, "4B"}, {28, "Y"},
        {29, "42"},   {30, report},  {31, "Y"},      {32, "N"},   {33, "N"},   {36, "N"},  {37, "1"},
        {38, "1"},    {39, "1"},     {40, "0"},      {41, "0"},   {42, "0"},
    };
    for (const bool joint : {false, true}) {
        SCOPED_TRACE(joint ? "joint" : "individual");
        p.bureauType = joint ? 1 : 0;
        std::map<int, QString> expected = common;
        expected[19] = joint ? QStringLiteral("J") : QStringLiteral("I");
        if (joint) {
            expected[5] = QStringLiteral("JO");
            expected[20] = QStringLiteral("R");
            expected[21] = kSpouseSsn;
            expected[23] = QStringLiteral("SMYTHE");
        }
        // The third argument is false here. With true (below), field 33 turns from N to Y.
        const QStringList f = RequestFile::fields(p, report, false, *env.settings);
        ASSERT_EQ(f.size(), 50);
        for (int n = 1; n <= 50; ++n) {
            const auto it = expected.find(n);
            EXPECT_EQ(f[n - 1], it == expected.end() ? QString() : it->second) << "field " << n;
        }
        // line() ends every field with '|', so 50 fields give 50 bars and a trailing one.
        const QString line = RequestFile::line(f);
        EXPECT_EQ(line.count(QLatin1Char('|')), 50);
        EXPECT_TRUE(line.endsWith(QLatin1Char('|')));
        EXPECT_FALSE(line.contains(QLatin1String("Sr."))) << "the spouse's generation is not sent";
    }

    // The options of the settings, trimmed; automatic printing.
    env.settings->save(QStringLiteral("Credit"), QStringLiteral("CGA-TU"), QStringLiteral(" 0 "));
    env.settings->save(QStringLiteral("Credit"), QStringLiteral("FD-EFX"), QStringLiteral("1"));
    env.settings->save(QStringLiteral("Credit"), QStringLiteral("RS-XPN"), QStringLiteral("RM-7 "));
    env.settings->save(QStringLiteral("Credit"), QStringLiteral("RS-EFX"), QStringLiteral("BEACON"));
    const QStringList f = RequestFile::fields(p, report, true, *env.settings);
    // Positions 37 to 45. " 0 " and "RM-7 " come back trimmed, so one address flag is 0, one fraud
    // flag is 1, and two of the three risk-model fields are filled.
    EXPECT_EQ(f.mid(36, 9), (QStringList{"1", "0", "1", "0", "0", "1", "RM-7", "", "BEACON"}));
    EXPECT_EQ(f[32], QStringLiteral("Y"));
    // The copy made for display keeps the last four digits of fields 18 and 21 behind five stars,
    // for both the applicant and the spouse.
    const QStringList shown = RequestFile::maskedFields(f);
    EXPECT_EQ(shown[17], QStringLiteral("*****6789"));
    EXPECT_EQ(shown[20], QStringLiteral("*****4321"));
}

// send() runs every check and shows only the message of the last one that failed, along with the
// name of the widget to focus. For example, with both names blank the last-name message wins, and
// with four fields blank the zip code message wins. No request file is written.
TEST_F(CreditFixture, BlankFieldsShowOnlyTheLastMessage)
{
    struct Case {
        const char* name;
        std::function<void(BureauProfile&)> change;
        const char* message;
        const char* focus;
    };
    const Case cases[] = {
        {"no bureau", [](BureauProfile& p) { p.efx = false; p.appFirst.clear(); },
         "You must select at least one credit report!", "chkBureau0"},
        {"first name", [](BureauProfile& p) { p.appFirst = QStringLiteral("  "); },
         "Applicants First Name cannot be left blank!", "txtFirst0"},
        {"first and last name", [](BureauProfile& p) { p.appFirst.clear(); p.appLast.clear(); },
         "Applicants Last Name cannot be left blank!", "txtLast0"},
        {"ssn", [](BureauProfile& p) { p.appSsn = QStringLiteral("___-__-____"); },
         "Applicants Social Security # cannot be left blank!", "mskSS0"},
        {"joint: spouse last and street", [](BureauProfile& p) {
             // Joint makes the spouse fields required. Spouse last name and street name are both
             // blank here, yet the street message is the one shown, so street is checked after the
             // spouse.
             p.bureauType = 1;
             p.spouseLast.clear();
             p.stName.clear();
         }, "Street Name cannot be left blank!", "txtStreetName"},
        {"joint: spouse ssn", [](BureauProfile& p) { p.bureauType = 1; p.spouseSsn.clear(); },
         "Spouses Social Security # cannot be left blank!", "mskSS1"},
        {"individual: spouse ignored", [](BureauProfile& p) { p.spouseFirst.clear(); p.city.clear(); },
         "City cannot be left blank!", "txtCity"},
        {"everything", [](BureauProfile& p) {
             // Four fields blank; zip code is checked last, so its message is the only one shown.
             p.appFirst.clear(); p.stName.clear(); p.state.clear(); p.zip.clear();
         }, "Zip Code cannot be left blank!", "txtZip"},
    };
    const long long id = customer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the prompter so each case sees only its own message.
        env.prompter.clear();
        CreditRequest r = ready(id);
        c.change(r.profile());
        const CreditRequest::SendResult sent = r.send();
        EXPECT_FALSE(sent.written);
        EXPECT_EQ(sent.focus, QLatin1String(c.focus));
        ASSERT_EQ(env.prompter.messages(), QStringList{QLatin1String(c.message)});
        EXPECT_EQ(env.prompter.records().back().title, QStringLiteral("Notice"));
        EXPECT_EQ(env.prompter.records().back().icon, MsgIcon::Information);
    }
    // No failing case wrote the request file.
    EXPECT_FALSE(QFile::exists(RequestFile::requestPath(env.dbFolder())));
}

TEST_F(CreditFixture, SendWritesAnOwnerOnlyFileAndStartsTheProgramWithoutAShell)
{
    // A database folder whose name a shell would read as commands.
    const QString folder = env.path(QStringLiteral("dealer's \"db\" $(touch pwned); x"));
    // The name holds quotes, $( ) and ';'. If anything passed the path to a shell, running the
    // program would create a "pwned" file (checked below).
    createDatabaseFiles(folder);
    ASSERT_TRUE(QFileInfo::exists(dbfile::path(folder, DbFile::Sales)));
    // Points the context at the new folder, so the request, the program lookup and the report path
    // all use it.
    env.ctx->dbFolder = folder;
    db = std::make_unique<Database>(dbfile::path(folder, DbFile::Sales));
    // The report is written to Credit/<id>.crf; the script cannot create the folder, so the test
    // makes it.
    QDir(folder).mkpath(QStringLiteral("Credit"));
    fakeProgram(folder);
    const long long id = customer();

    CreditRequest r = ready(id);
    // Makes the request joint; field 19 must then read J.
    r.setSpouse(1);
    const CreditRequest::SendResult sent = r.send();
    EXPECT_TRUE(sent.written);
    EXPECT_TRUE(sent.started);
    EXPECT_TRUE(env.prompter.messages().isEmpty()) << env.prompter.messages().join(u'\n').toStdString();

    const QString request = RequestFile::requestPath(folder);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(request).constData(), &st), 0);
    // The file holding both social security numbers must be readable and writable by its owner
    // only.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const QString line = read(request);
    // Field 4 is empty, field 5 is the spouse's first name, and the address is split into "1204"
    // and "N MAIN ST".
    EXPECT_TRUE(line.startsWith(QStringLiteral("SMITH|PAT|Q||JO|1204|N MAIN ST|")));
    EXPECT_TRUE(line.contains(QLatin1Char('|') + kSsn + QStringLiteral("|J|")));
    EXPECT_TRUE(line.contains(kSpouseSsn));

    // "0\n" means the program was started with no arguments at all.
    ASSERT_TRUE(waitForFile(QDir(folder).filePath(QStringLiteral("args.txt"))));
    EXPECT_EQ(read(QDir(folder).filePath(QStringLiteral("args.txt"))), QStringLiteral("0\n"))
        << "started without arguments";
    ASSERT_TRUE(waitForFile(r.reportPath()));
    EXPECT_EQ(r.reportPath(), QDir(folder).filePath(QStringLiteral("Credit/%1.crf").arg(id)));
    // The file is checked for in both the database folder and the current folder, either of which
    // a shell could have used as its working folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
    // A started program stamps LastRequest on the profile. The missing-program test shows it stays
    // without a valid date when the program is not found.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT [LastRequest] FROM [Bureaus] WHERE [Profile#] = ?"), {id})
                  .toString()
                  .left(10),
              QStringLiteral("2026-12-12"));

    // The report on the "&View Report" tab.
    r.viewReport();
    // viewReport reads the file the script wrote. The date line then shows a real date instead of
    // the "N/A" used when there is no report.
    EXPECT_EQ(r.reportText(), QStringLiteral("CREDIT REPORT\n"));
    EXPECT_TRUE(r.dateLine().startsWith(QStringLiteral("File Date : ")));
    EXPECT_NE(r.dateLine(), QStringLiteral("File Date : N/A"));

    // The connection settings: the same program with "/s".
    QFile::remove(QDir(folder).filePath(QStringLiteral("args.txt")));
    // args.txt was removed first, so the wait below sees only what this run writes: one argument,
    // "/s".
    CreditOptions options(*env.ctx);
    EXPECT_TRUE(options.connectionSettings());
    ASSERT_TRUE(waitForFile(QDir(folder).filePath(QStringLiteral("args.txt"))));
    EXPECT_EQ(read(QDir(folder).filePath(QStringLiteral("args.txt"))), QStringLiteral("1\n/s\n"));
}

TEST_F(CreditFixture, AMissingProgramIsNamedAndTheSettingNamesAnother)
{
    const long long id = customer();
    CreditRequest r = ready(id);
    const CreditRequest::SendResult sent = r.send();
    // The request is written before the program is looked for, so written is true while started is
    // false.
    EXPECT_TRUE(sent.written) << "the request is written before the program is looked for";
    EXPECT_FALSE(sent.started);
    EXPECT_EQ(env.prompter.messages(),
              QStringList{QStringLiteral("The credit bureau software was not found on this computer!  You will need "
                                         "to reinstall ZENTRO to utilize this feature!")});
    // With no program started, no request date is stamped.
    EXPECT_FALSE(db->scalar(QStringLiteral("SELECT [LastRequest] FROM [Bureaus] WHERE [Profile#] = ?"), {id})
                     .toDate()
                     .isValid());
    CreditOptions options(*env.ctx);
    // The options' connection settings also fail, with their own not-found message.
    EXPECT_FALSE(options.connectionSettings());
    EXPECT_EQ(env.prompter.messages().back(),
              QStringLiteral("The credit bureau software was not found on this computer!  You will need to reinstall "
                             "Velkora to utilize this feature!"));

    // The setting "Credit Program" names the program wherever it is.
    const QString elsewhere = env.path(QStringLiteral("bureau tools"));
    QDir().mkpath(elsewhere);
    // A script with another name in another folder is found through the setting and started
    // without any message.
    env.settings->save(QStringLiteral("Credit"), QStringLiteral("Credit Program"), fakeProgram(elsewhere, "req.sh"));
    // The report still goes to Credit in the database folder, which must exist.
    QDir(env.dbFolder()).mkpath(QStringLiteral("Credit"));
    env.prompter.clear();
    EXPECT_TRUE(r.send().started);
    EXPECT_TRUE(env.prompter.messages().isEmpty());
    EXPECT_TRUE(waitForFile(r.reportPath()));
}

TEST_F(CreditFixture, SocialSecurityNumbersStayOutOfTheTraceAndLog)
{
    const long long id = customer();
    env.trace->setWriteToDisk(true);
    // The request file cannot be written: the failure goes to the error trace.
    QDir(env.dbFolder()).mkpath(QStringLiteral("cv6.req"));
    CreditRequest r = ready(id);
    r.setSpouse(1);
    const CreditRequest::SendResult sent = r.send();
    EXPECT_FALSE(sent.written);
    const QString log = read(env.programFolder() + QStringLiteral("/Fserror.log"));
    EXPECT_FALSE(log.isEmpty());
    // Checks the digits, the dashed number and a dashed fragment, so no partial form of the number
    // leaks either.
    for (const QString& secret : {kSsn, kSpouseSsn, QStringLiteral("123-45-6789"), QStringLiteral("45-6789")}) {
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    }
}

TEST_F(CreditFixture, DeleteReportOrProfile)
{
    const long long id = customer();
    QDir(env.dbFolder()).mkpath(QStringLiteral("Credit"));
    CreditRequest r(*env.ctx);
    r.setApplicant(id);
    {
        QFile f(r.reportPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("REPORT");
    }
    EXPECT_TRUE(r.reportExists());
    env.prompter.queueAnswer(QStringLiteral("No"));
    // Answering No keeps the report. Choice 0 returns false even after a Yes, because only the
    // profile deletion closes the window.
    EXPECT_FALSE(r.deleteInfo(0));
    EXPECT_TRUE(r.reportExists());
    EXPECT_EQ(env.prompter.records().back().text, QStringLiteral("Delete this credit report?  Are you sure?"));
    EXPECT_EQ(env.prompter.records().back().title, QStringLiteral("Confirm Delete"));
    env.prompter.queueAnswer(QStringLiteral("Yes"));
    EXPECT_FALSE(r.deleteInfo(0));
    EXPECT_FALSE(r.reportExists());
    EXPECT_EQ(r.dateLine(), QStringLiteral("File Date : N/A"));
    // Deleting the report leaves the profile row in Bureaus.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [Bureaus]")).toInt(), 1);

    env.prompter.clear();
    r.viewReport();
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("No Credit Report Found!")});

    // "Pr&ofile && Report" without a report file: the profile goes and the window closes.
    env.prompter.queueAnswer(QStringLiteral("Yes"));
    // Choice 1 with Yes deletes the profile even though no report file exists, and returns true.
    EXPECT_TRUE(r.deleteInfo(1));
    EXPECT_EQ(env.prompter.records().back().text,
              QStringLiteral("Delete this customer profile and credit report?  Are you sure?"));
    // close() after the deletion must not store the profile again.
    r.close();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [Bureaus]")).toInt(), 0)
        << "closing does not write the deleted profile back";
}

TEST_F(CreditFixture, CreditSaveKeepsOneStoredReport)
{
    CreditRequest r(*env.ctx);
    // Two saves leave one row, with CO_ID 1 and the second text; the first text's surrounding
    // spaces never reach the table.
    r.creditSave(QStringLiteral("  FIRST REPORT \n"));
    r.creditSave(QStringLiteral("SECOND REPORT"));
    const auto rows = db->rows(QStringLiteral("SELECT [CO_ID], [CRF] FROM [CreditReport]"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value(0).toInt(), 1);
    EXPECT_EQ(rows[0].value(1).toString(), QStringLiteral("SECOND REPORT"));
}

TEST_F(CreditFixture, OptionsLoadTheirDefaultsRestoreAndSave)
{
    CreditOptions o(*env.ctx);
    // load() with no settings saved gives every address flag on and every fraud flag off.
    o.load();
    EXPECT_EQ(o.address, (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(o.fraud, (std::array<bool, 3>{false, false, false}));
    o.address[1] = false;
    o.fraud[2] = true;
    o.risk[0] = QStringLiteral("RM-7");
    o.save();
    // save() writes the flags as "0" or "1" and the risk model as text under the Credit section.
    EXPECT_EQ(env.settings->read(QStringLiteral("Credit"), QStringLiteral("CGA-TU")), QStringLiteral("0"));
    EXPECT_EQ(env.settings->read(QStringLiteral("Credit"), QStringLiteral("FD-EFX")), QStringLiteral("1"));
    EXPECT_EQ(env.settings->read(QStringLiteral("Credit"), QStringLiteral("RS-XPN")), QStringLiteral("RM-7"));
    CreditOptions again(*env.ctx);
    again.load();
    EXPECT_FALSE(again.address[1]);
    EXPECT_TRUE(again.fraud[2]);
    // With no Yes queued the prompt is not confirmed, so restoreDefaults() returns false and keeps
    // the loaded values.
    EXPECT_FALSE(again.restoreDefaults()) << "No keeps them";
    EXPECT_FALSE(again.address[1]);
    env.prompter.queueAnswer(QStringLiteral("Yes"));
    EXPECT_TRUE(again.restoreDefaults());
    EXPECT_EQ(again.address, (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(again.fraud, (std::array<bool, 3>{false, false, false}));
    EXPECT_TRUE(again.risk[0].isEmpty());
    EXPECT_EQ(env.prompter.records().back().text, QStringLiteral("Restore default settings"));
    // The three bureaus offer 17, 5 and 2 risk models.
    EXPECT_EQ(CreditOptions::riskModels(0).size(), 17u);
    EXPECT_EQ(CreditOptions::riskModels(1).size(), 5u);
    EXPECT_EQ(CreditOptions::riskModels(2).size(), 2u);
}

TEST_F(CreditFixture, AddressPreview)
{
    CreditRequest r(*env.ctx);
    BureauProfile& p = r.profile();
    // An empty profile still has its brackets.
    EXPECT_EQ(r.addressPreview(), QStringLiteral("<<  >>"));
    p.stNo = QStringLiteral(" 1204 ");
    p.stDir = QStringLiteral("N");
    p.stName = QStringLiteral("MAIN");
    p.stType = QStringLiteral("ST");
    p.aptNo = QStringLiteral("4B");
    p.city = QStringLiteral("AMES");
    p.state = QStringLiteral("IA");
    p.zip = QStringLiteral("50010");
    // The number is trimmed, the direction and street type each get a dot, and "Apt# " and ", "
    // join the parts.
    EXPECT_EQ(r.addressPreview(), QStringLiteral("<< 1204 N. MAIN ST., Apt# 4B, AMES, IA 50010 >>"));
    p.stDir = QStringLiteral(" ");
    p.aptNo.clear();
    p.stType.clear();
    // A blank direction leaves two spaces, and with no type or apartment the city follows the
    // street name without a comma.
    EXPECT_EQ(r.addressPreview(), QStringLiteral("<< 1204  MAIN AMES, IA 50010 >>"));
}
