/*
 * Tests the command-line front end in two ways: in process, through cli::run with both streams
 * caught in strings, and as the built program started by QProcess where standard input, the
 * environment or real exit codes matter. Most tests go through runCli, which points every run at a
 * settings file in the test's temporary folder, so no test reads or changes another's store. A
 * typical test first builds a demo database folder with "demo-db" and then runs commands on it.
 * The checks pin down exit statuses (0 done, 1 failed at work, 2 bad arguments), exact text and
 * JSON output, the logged message boxes and the modes of new files.
 */
#include "cli/Cli.h"
#include "cli/CliSupport.h"
#include "data/Database.h"
#include "data/Schema.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

using namespace vk;

namespace {
// The result of one in-process run: the exit status and all that was written to standard output
// and standard error.
struct CliRun {
    int rc;
    QString out;
    QString err;
};

// Uses the arguments exactly as given, so the caller chooses the store (--settings, --app or
// neither). The flushes are needed because QTextStream buffers; without them the returned strings
// could miss the last part of the output.
CliRun runCliAs(const QStringList& args)
{
    QString o, e;
    QTextStream out(&o), err(&e);
    const int rc = cli::run(args, out, err);
    out.flush();
    err.flush();
    return {rc, o, e};
}

// Puts "--settings <dir>/settings.ini" in front of the arguments, e.g. {"upgrade", "--db", f}
// becomes {"--settings", ".../settings.ini", "upgrade", "--db", f}. The value is prepended first
// so the flag lands before it. The list is taken by value so the caller's list stays as it was.
CliRun runCli(const QTemporaryDir& dir, QStringList args)
{
    args.prepend(dir.filePath(QStringLiteral("settings.ini")));
    args.prepend(QStringLiteral("--settings"));
    return runCliAs(args);
}
} // namespace

// One demo folder serves all the steps, so later commands run on what demo-db wrote.
TEST(Cli, DemoFolderUpgradeRepairAndCompact)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("demo"));
    CliRun r = runCli(dir, {QStringLiteral("demo-db"), folder});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // demo-db reports what it loaded; the test only looks for the plan count in its text.
    EXPECT_TRUE(r.out.contains(QStringLiteral("315 plans")));
    {
        Database prog(dbfile::path(folder, DbFile::Program));
        // Three program groups; every make in group 1 has a row with Model 'OTHER', shown by the
        // two distinct-make counts being equal.
        EXPECT_EQ(prog.scalar(QStringLiteral("SELECT count(DISTINCT [GroupID]) FROM [ProgramA]")).toInt(), 3);
        EXPECT_EQ(prog.scalar(QStringLiteral("SELECT count(DISTINCT [Make]) FROM [Classes] WHERE [Model] = 'OTHER' AND [GroupID] = 1")).toInt(),
                  prog.scalar(QStringLiteral("SELECT count(DISTINCT [Make]) FROM [Classes] WHERE [GroupID] = 1")).toInt());
        // The state matrix gets its own connection; the expected count of distinct states comes
        // from the demo data.
        Database st(dbfile::path(folder, DbFile::StateMatrix));
        EXPECT_EQ(st.scalar(QStringLiteral("SELECT count(DISTINCT [State]) FROM [States]")).toInt(), 51);
    }
    // A second demo into the same folder is refused and changes nothing.
    r = runCli(dir, {QStringLiteral("demo-db"), folder});
    // The refusal is a failure at work, status 1, with the reason on standard error.
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("already holds a sales database")));

    // A folder just made by demo-db is already at the current schema, so upgrade prints only the
    // one fixed line.
    r = runCli(dir, {QStringLiteral("upgrade"), QStringLiteral("--db"), folder});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, QStringLiteral("The databases are current; nothing to do.\n"));

    // Repair takes the database name without extension and leaves a .bak copy beside the file.
    r = runCli(dir, {QStringLiteral("repair"), QStringLiteral("--db"), folder, QStringLiteral("VKPMISC")});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, QStringLiteral("Operation Completed! VKPMISC.MDB Repaired!\n"));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("VKPMISC.bak"))));

    // Compact takes the full file name; the message names the file as given.
    r = runCli(dir, {QStringLiteral("compact"), QStringLiteral("--db"), folder, QStringLiteral("VKP.MDB")});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, QStringLiteral("Operation Completed! VKP.MDB Compacted!\n"));
}

// Builds a folder at schema version 0 with only the sales, program and state-matrix files, so
// upgrade has tables and fields to add and lists each one.
TEST(Cli, UpgradeReportsWhatItAdded)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("old"));
    QDir().mkpath(folder);
    // Database::Open::Create makes the empty file; schema::create with version 0 lays down the old
    // layout.
    for (DbFile f : {DbFile::Sales, DbFile::Program, DbFile::StateMatrix}) {
        Database db(dbfile::path(folder, f), Database::Open::Create);
        schema::create(db, f, 0);
    }
    const CliRun r = runCli(dir, {QStringLiteral("upgrade"), QStringLiteral("--db"), folder});
    EXPECT_EQ(r.rc, 0);
    // Each added item is one line naming the file and then either "Table.Field" or "table Name".
    EXPECT_TRUE(r.out.contains(QStringLiteral("added VKP.MDB: Deal.CIN\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("added VKP.MDB: table CreditReport\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("added VKPMISC.MDB: Conditions.Draft\n"))) << r.out.toStdString();
    // The last line holds the totals: 36 additions and no coverage descriptions for this version-0
    // set.
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("36 tables and fields added, 0 coverage descriptions written\n")))
        << r.out.toStdString();
}

// Each case pairs an argument list with the expected status and a part of the error text: 2 when
// the arguments themselves are wrong, 1 when they parse but the work fails (missing folder,
// missing database, a messages file that cannot be opened).
TEST(Cli, ErrorsGoToStandardErrorWithAStatus)
{
    QTemporaryDir dir;
    // Arguments given after the --settings prefix that runCli adds.
    const struct {
        // The list may be empty, as in the first case.
        QStringList args;
        // Expected exit status.
        int rc;
        // A part of standard error, matched with contains so only the key words are fixed.
        const char* err;
    } cases[] = {
        {{}, 2, "no command given"},
        {{QStringLiteral("frobnicate")}, 2, "unknown command frobnicate"},
        {{QStringLiteral("upgrade")}, 2, "--db is required"},
        {{QStringLiteral("upgrade"), QStringLiteral("--db"), dir.filePath(QStringLiteral("nowhere"))}, 1, "does not exist"},
        {{QStringLiteral("upgrade"), QStringLiteral("--db"), dir.path()}, 1, "No sales database"},
        {{QStringLiteral("repair"), QStringLiteral("--db"), dir.path(), QStringLiteral("VKP")}, 1, "No database file 'VKP.mdb'"},
        {{QStringLiteral("repair"), QStringLiteral("--db"), dir.path(), QStringLiteral("../VKP")}, 1, "No database file"},
        {{QStringLiteral("compact"), QStringLiteral("--db"), dir.path()}, 2, "compact takes one database name"},
        {{QStringLiteral("script"), QStringLiteral("VClass = 1"), QStringLiteral("--today"), QStringLiteral("2030-13-01")},
         2, "--today takes a date written YYYY-MM-DD"},
        {{QStringLiteral("script"), QStringLiteral("VClass = 1"), QStringLiteral("--today")}, 2, "--today needs a value"},
        {{QStringLiteral("script"), QStringLiteral("VClass = 1"), QStringLiteral("--answer")}, 2, "--answer needs a value"},
        {{QStringLiteral("--app"), QStringLiteral("../other"), QStringLiteral("settings"), QStringLiteral("list")},
         2, "--app takes a program name"},
        {{QStringLiteral("--messages"), dir.filePath(QStringLiteral("nowhere/m.jsonl")), QStringLiteral("settings"),
          QStringLiteral("list")},
         1, "The messages file"},
        {{QStringLiteral("--")}, 2, "no command given"},
        {{QStringLiteral("settings")}, 2, "settings takes get SECTION KEY"},
        {{QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Settings")}, 2, "settings takes get"},
        {{QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("A/B"), QStringLiteral("K"),
          QStringLiteral("V")},
         2, "cannot be empty or hold /"},
        {{QStringLiteral("settings"), QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("xml")},
         2, "--format takes text or json"},
    };
    // Every error must leave standard output empty, so a script reading it never takes an error
    // for a result.
    for (const auto& c : cases) {
        const CliRun r = runCli(dir, c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

namespace {
// Parses all of standard output as one JSON object; output that is not JSON gives an empty object,
// so the following checks fail instead of crashing.
QJsonObject json(const CliRun& r)
{
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}
} // namespace

// A formula with no THEN fails with status 1; the JSON says why, where the caret points and how
// the formula was split into items.
TEST(Cli, ConditionTestAndScriptSpeakJson)
{
    QTemporaryDir dir;
    CliRun r = runCli(dir, {QStringLiteral("condition-test"), QStringLiteral("--format"), QStringLiteral("json"),
                            QStringLiteral("IF [Car_Make] = 'DODGE' {Class} = 4")});
    EXPECT_EQ(r.rc, 1);
    QJsonObject o = json(r);
    EXPECT_FALSE(o[QStringLiteral("good")].toBool());
    EXPECT_EQ(o[QStringLiteral("message")].toString(), QStringLiteral("'THEN' operator must be present in formula"));
    EXPECT_EQ(o[QStringLiteral("caret")].toInt(), 1);
    // Seven items; item 3 is the quoted 'DODGE' with type 4.
    ASSERT_EQ(o[QStringLiteral("items")].toArray().size(), 7);
    EXPECT_EQ(o[QStringLiteral("items")].toArray()[3].toObject()[QStringLiteral("item")].toString(), QStringLiteral("'DODGE'"));
    EXPECT_EQ(o[QStringLiteral("items")].toArray()[3].toObject()[QStringLiteral("type")].toInt(), 4);

    // Without --format the check answers in text, and the fixed formula passes with status 0.
    r = runCli(dir, {QStringLiteral("condition-test"), QStringLiteral("IF [Car_Make] = 'DODGE' THEN {Class} = 4")});
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("No errors found in formula")));

    // Starting values are given as NAME=VALUE arguments. Here VClass=3 and the condition holds, so
    // VClass + 1 gives 4; StdItem was not given and is reported as 0.
    r = runCli(dir, {QStringLiteral("script"), QStringLiteral("--format"), QStringLiteral("json"),
                     QStringLiteral("IF \"TOYOTA\" = \"TOYOTA\" THEN VClass = VClass + 1"), QStringLiteral("VClass=3")});
    EXPECT_EQ(r.rc, 0);
    o = json(r);
    EXPECT_TRUE(o[QStringLiteral("ok")].toBool());
    EXPECT_EQ(o[QStringLiteral("error")].toString(), QString());
    EXPECT_EQ(o[QStringLiteral("VClass")].toInt(), 4);
    EXPECT_EQ(o[QStringLiteral("StdItem")].toInt(), 0);

    // After an error the variables keep the values they held before.
    r = runCli(dir, {QStringLiteral("script"), QStringLiteral("--format"), QStringLiteral("json"),
                     QStringLiteral("IF \"ABC\" > 5 THEN VClass = 9"), QStringLiteral("VClass=\"X\""),
                     QStringLiteral("ChgItem=True")});
    // A type error fails with status 1, yet the JSON still lists the variables, VClass still the
    // string "X" and ChgItem true.
    EXPECT_EQ(r.rc, 1);
    o = json(r);
    EXPECT_FALSE(o[QStringLiteral("ok")].toBool());
    EXPECT_EQ(o[QStringLiteral("error")].toString(), QStringLiteral("Type mismatch"));
    EXPECT_EQ(o[QStringLiteral("VClass")].toString(), QStringLiteral("X"));
    EXPECT_EQ(o[QStringLiteral("ChgItem")].toBool(), true);

    // An argument with no '=' is no variable setting, so it is a usage error, status 2.
    r = runCli(dir, {QStringLiteral("script"), QStringLiteral("VClass = 1"), QStringLiteral("NoValue")});
    EXPECT_EQ(r.rc, 2);
}

// Sale 1 of a demo folder is made a diesel with a powertrain warranty, and condition 99 is added
// to group 1 so the run has one known statement to print.
TEST(Cli, ConditionsRunOnASaleOfTheDemoFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("demo"));
    ASSERT_EQ(runCli(dir, {QStringLiteral("demo-db"), folder}).rc, 0);
    {
        Database db(dbfile::path(folder, DbFile::Sales));
        // Car_Diesel is set with -1 as true, the same value the add-on flags use below.
        db.exec(QStringLiteral("UPDATE [Deal] SET [Warranty Catagory] = 'POWERTRAIN', [Car_Diesel] = -1 WHERE [ID] = 1"));
        Database prog(dbfile::path(folder, DbFile::Program));
        prog.exec(QStringLiteral("INSERT INTO [Conditions] ([ID], [GroupID], [Priority], [Condition]) "
                                 "VALUES (99, 1, 9, 'IF [Car_Year] < {Year} - 5 THEN {ExcAddOn} = 6')"));
    }
    // --today fixes the date that {Year} stands for, and --class 2 is the starting class; --print
    // adds the statements to the output.
    CliRun r = runCli(dir, {QStringLiteral("--today"), QStringLiteral("2030-01-01"), QStringLiteral("conditions"),
                            QStringLiteral("--db"), folder, QStringLiteral("--sale"), QStringLiteral("1"),
                            QStringLiteral("--class"), QStringLiteral("2"), QStringLiteral("--print"),
                            QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const QJsonObject o = json(r);
    EXPECT_EQ(o[QStringLiteral("class")].toString(), QStringLiteral("3"));  // diesel: one class up
    EXPECT_EQ(o[QStringLiteral("count")].toInt(), 1);
    const QJsonArray addOns = o[QStringLiteral("addons")].toArray();
    // Six add-ons come back, each with its own flags.
    ASSERT_EQ(addOns.size(), 6);
    EXPECT_EQ(addOns[0].toObject()[QStringLiteral("Selected")].toInt(), -1);  // roadside free with powertrain
    EXPECT_EQ(addOns[0].toObject()[QStringLiteral("NC")].toInt(), -1);
    const QJsonArray statements = o[QStringLiteral("statements")].toArray();
    // Five statements; the last is condition 99 with its fields filled in: Car_Year as "2017",
    // {Year} as 2030 and {ExcAddOn} as ExcItem. With these, 2017 < 2030 - 5 = 2025 holds.
    ASSERT_EQ(statements.size(), 5);
    EXPECT_EQ(statements[4].toString(), QStringLiteral(" IF \"2017\" <  2030 - 5 THEN ExcItem = 6"));

    // The date may also follow the command.
    r = runCli(dir, {QStringLiteral("conditions"), QStringLiteral("--db"), folder, QStringLiteral("--sale"),
                     QStringLiteral("1"), QStringLiteral("--print"), QStringLiteral("--today"), QStringLiteral("2031-06-30"),
                     QStringLiteral("--format"), QStringLiteral("json")});
    // With --today placed after the command, the same statement shows 2031.
    EXPECT_EQ(json(r)[QStringLiteral("statements")].toArray()[4].toString(),
              QStringLiteral(" IF \"2017\" <  2031 - 5 THEN ExcItem = 6"));

    // A sale that is not in the database fails with status 1, naming the ID it looked for.
    r = runCli(dir, {QStringLiteral("conditions"), QStringLiteral("--db"), folder, QStringLiteral("--sale"),
                     QStringLiteral("999")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no sale with ID 999")));
}

// Two VINs that differ only in the last character are decoded with the program's own data; in JSON
// each VIN gets its own object on its own line.
TEST(Cli, DecodesVinsWithTheShippedData)
{
    QTemporaryDir dir;
    CliRun r = runCli(dir, {QStringLiteral("decode"), QStringLiteral("--format"), QStringLiteral("json"),
                            QStringLiteral("1HGCM82633A004352"), QStringLiteral("1HGCM82633A004353")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // SkipEmptyParts drops the empty piece after the final line break, so exactly two lines
    // remain.
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    QJsonObject o = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(o[QStringLiteral("vin")].toString(), QStringLiteral("1HGCM82633A004352"));
    EXPECT_EQ(o[QStringLiteral("status")].toInt(), 0);
    EXPECT_TRUE(o[QStringLiteral("decoded")].toBool());
    const QJsonObject values = o[QStringLiteral("values")].toObject();
    // A decoded VIN gives 27 named values; fields with no data read "N/A".
    EXPECT_EQ(values.size(), 27);
    EXPECT_EQ(values[QStringLiteral("Model Year")].toString(), QStringLiteral("2003"));
    EXPECT_EQ(values[QStringLiteral("Make")].toString(), QStringLiteral("HONDA"));
    EXPECT_EQ(values[QStringLiteral("Model")].toString(), QStringLiteral("ACCORD"));
    EXPECT_EQ(values[QStringLiteral("Engine Type")].toString(), QStringLiteral("V6 3.0L"));
    EXPECT_EQ(values[QStringLiteral("GVWR")].toString(), QStringLiteral("N/A"));
    o = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    // The second VIN gets status 4 and decoded false, yet still carries values, marked "N/A (?)".
    EXPECT_EQ(o[QStringLiteral("status")].toInt(), 4);
    EXPECT_FALSE(o[QStringLiteral("decoded")].toBool());
    EXPECT_EQ(o[QStringLiteral("values")].toObject()[QStringLiteral("Make")].toString(), QStringLiteral("N/A (?)"));

    // With --check-off the check digit is not verified: the same VIN gets status 0 and its
    // check-digit field shows "#".
    r = runCli(dir, {QStringLiteral("decode"), QStringLiteral("--check-off"), QStringLiteral("1HGCM82633A004353")});
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("1HGCM82633A004353  status 0")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("  Check Digit: #\n")));

    // --data pointing at a folder that does not exist fails with status 1 before any VIN is
    // decoded.
    r = runCli(dir, {QStringLiteral("decode"), QStringLiteral("--data"), dir.filePath(QStringLiteral("none")),
                     QStringLiteral("1HGCM82633A004352")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("No usable VIN data")));
}

// Runs the built program as a child process so that VINs can come on standard input; VK_CLI holds
// the program's path at build time.
TEST(Cli, DecodeReadsStandardInput)
{
    QProcess p;
    p.start(QStringLiteral(VK_CLI), {QStringLiteral("decode"), QStringLiteral("--format"), QStringLiteral("line")});
    ASSERT_TRUE(p.waitForStarted());
    // One VIN per line: the empty line gives no output, and the lower-case VIN with spaces around
    // it is trimmed and echoed in the case it was given.
    p.write("1FTFW1ET9DFC10312\n\n  wba3a5c51cf256985 \n");
    p.closeWriteChannel();
    // Waits at most 30 seconds so a run that hangs fails the test.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // In line format each result is VIN, status, then the values, all separated by tabs; a failed
    // VIN has the status and the reason instead.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("1FTFW1ET9DFC10312\t0\t2013\tFORD\tF-150\t")));
    EXPECT_EQ(lines[1], QStringLiteral("wba3a5c51cf256985\t4\tCheck digit does not verify"));
}

// db-path prints the folder in effect after the call: --if-unset keeps one already stored (the
// second call prints a, not b), a plain --set replaces it, and a folder that does not exist fails
// with status 1.
TEST(Cli, DatabaseFolderIsSetOnlyWhenAskedAndUnset)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
    QDir().mkpath(a);
    QDir().mkpath(b);
    EXPECT_EQ(runCli(dir, {QStringLiteral("db-path"), QStringLiteral("--set"), a, QStringLiteral("--if-unset")}).out,
              a + QLatin1Char('\n'));
    EXPECT_EQ(runCli(dir, {QStringLiteral("db-path"), QStringLiteral("--set"), b, QStringLiteral("--if-unset")}).out,
              a + QLatin1Char('\n'));
    EXPECT_EQ(runCli(dir, {QStringLiteral("db-path"), QStringLiteral("--set"), b}).out, b + QLatin1Char('\n'));
    EXPECT_EQ(runCli(dir, {QStringLiteral("db-path"), QStringLiteral("--set"), dir.filePath(QStringLiteral("none"))}).rc, 1);
}

namespace {
// Reads a log with one JSON object per line; a missing file gives an empty list so a size check
// fails cleanly, and empty lines, such as the one after the last break, are skipped.
QList<QJsonObject> jsonLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QJsonObject> out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

// Turns a JSON array of strings into a QStringList so it can be compared with one expectation;
// anything other than an array gives an empty list.
QStringList strings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& s : v.toArray())
        out << s.toString();
    return out;
}

// Points the per-user configuration folder at a temporary folder for one test.
struct ConfigHome {
    // Saved in the member initializer, which runs before the constructor body changes the
    // variable.
    QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Only this process's environment changes; child processes started with QProcess get their own
    // environment set separately.
    explicit ConfigHome(const QString& folder) { qputenv("XDG_CONFIG_HOME", folder.toUtf8()); }
    // Puts the variable back, or removes it if it had no value, so later tests see the environment
    // as before.
    ~ConfigHome()
    {
        if (saved.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved);
    }
};
} // namespace

// One queue answers message boxes and input boxes in the order they come; every box
// is reported as one JSON line.
TEST(Cli, AnswersAreTakenInOrderAndEveryBoxIsLogged)
{
    // The session is built directly instead of through cli::run, so the test can call its prompter
    // and check every box's result.
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("boxes.jsonl"));
    QString o, e;
    QTextStream out(&o), err(&e);
    // The session takes the settings file, the current time and the two streams its output goes
    // to.
    cli::Session s(dir.filePath(QStringLiteral("settings.ini")), QDateTime::currentDateTime(), out, err);
    s.logBoxesTo(log);
    // Five answers are queued; each box takes from the front, but only an answer that fits its
    // buttons.
    for (const char* a : {"yes", "typed text", "Retry", "", "Ignore"})
        s.prompter.queueAnswer(QString::fromUtf8(a));

    // The text mixes CR LF and a bare CR so both the log and the echo to standard output can be
    // checked.
    const QString twoLines = QStringLiteral("First line\r\nSecond line\rThird");
    EXPECT_EQ(s.prompter.message(twoLines, QStringLiteral("Question"), MsgIcon::Question, MsgButtons::YesNo),
              MsgAnswer::Yes);
    EXPECT_EQ(s.prompter.inputBox(QStringLiteral("Name?"), QStringLiteral("Input"), QStringLiteral("Smith")),
              QStringLiteral("typed text"));
    // "Retry" is no button of an OK box: the box gets OK and "Retry" waits for the next box.
    EXPECT_EQ(s.prompter.message(QStringLiteral("Go on?"), QStringLiteral("T"), MsgIcon::Warning, MsgButtons::OkCancel),
              MsgAnswer::Ok);
    // The Retry/Cancel box now takes the "Retry" that the OK box left.
    EXPECT_EQ(s.prompter.message(QStringLiteral("Again?"), QStringLiteral("T"), MsgIcon::Critical,
                                 MsgButtons::RetryCancel),
              MsgAnswer::Retry);
    // An empty answer is an input box cleared (or cancelled).
    EXPECT_EQ(s.prompter.inputBox(QStringLiteral("Code?"), QStringLiteral("Input"), QStringLiteral("X1")), QString());
    // The AbortRetryIgnore box takes "Ignore", the last queued answer.
    EXPECT_EQ(s.prompter.message(QStringLiteral("Stop?"), QStringLiteral("T"), MsgIcon::Information,
                                 MsgButtons::AbortRetryIgnore),
              MsgAnswer::Ignore);
    // The queue is empty: the cautious button, the default text.
    const struct {
        // The buttons of a box shown with an empty queue.
        MsgButtons buttons;
        // The answer it must get then.
        MsgAnswer answer;
        // The caption the log gives as both default and answer.
        const char* caption;
        // The button captions the log must list, in that order.
        QStringList captions;
    } defaults[] = {
        {MsgButtons::Ok, MsgAnswer::Ok, "OK", {QStringLiteral("OK")}},
        {MsgButtons::OkCancel, MsgAnswer::Ok, "OK", {QStringLiteral("OK"), QStringLiteral("Cancel")}},
        {MsgButtons::YesNo, MsgAnswer::No, "No", {QStringLiteral("Yes"), QStringLiteral("No")}},
        {MsgButtons::YesNoCancel, MsgAnswer::Cancel, "Cancel",
         {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}},
        {MsgButtons::RetryCancel, MsgAnswer::Cancel, "Cancel", {QStringLiteral("Retry"), QStringLiteral("Cancel")}},
        {MsgButtons::AbortRetryIgnore, MsgAnswer::Abort, "Abort",
         {QStringLiteral("Abort"), QStringLiteral("Retry"), QStringLiteral("Ignore")}},
    };
    // Six boxes with an empty queue; each gets its default, e.g. Yes/No gets No and
    // Abort/Retry/Ignore gets Abort.
    for (const auto& d : defaults)
        EXPECT_EQ(s.prompter.message(QStringLiteral("D"), QStringLiteral("T"), MsgIcon::None, d.buttons), d.answer);
    // An input box with an empty queue returns its default text.
    EXPECT_EQ(s.prompter.inputBox(QStringLiteral("Code?"), QStringLiteral("Input"), QStringLiteral("X1")),
              QStringLiteral("X1"));
    // All five queued answers were used, so the skipped "Retry" was kept and not thrown away.
    EXPECT_EQ(s.prompter.pendingAnswers(), 0);

    const QList<QJsonObject> lines = jsonLines(log);
    // 13 lines: six boxes while answers were queued (four messages, two inputs), six default
    // messages and the last input box.
    ASSERT_EQ(lines.size(), 13);
    // The logged text keeps its original line breaks, and "default" is No for a Yes/No box even
    // though the queue answered Yes.
    const QJsonObject first{{QStringLiteral("kind"), QStringLiteral("message")},
                            {QStringLiteral("title"), QStringLiteral("Question")},
                            {QStringLiteral("text"), twoLines},
                            {QStringLiteral("icon"), QStringLiteral("question")},
                            {QStringLiteral("buttons"), QJsonArray{QStringLiteral("Yes"), QStringLiteral("No")}},
                            {QStringLiteral("default"), QStringLiteral("No")},
                            {QStringLiteral("answer"), QStringLiteral("Yes")},
                            {QStringLiteral("queued"), true}};
    EXPECT_EQ(lines[0], first);
    // An input box is logged with icon none, the buttons OK and Cancel, and its default text as
    // "default".
    const QJsonObject input{{QStringLiteral("kind"), QStringLiteral("input")},
                            {QStringLiteral("title"), QStringLiteral("Input")},
                            {QStringLiteral("text"), QStringLiteral("Name?")},
                            {QStringLiteral("icon"), QStringLiteral("none")},
                            {QStringLiteral("buttons"), QJsonArray{QStringLiteral("OK"), QStringLiteral("Cancel")}},
                            {QStringLiteral("default"), QStringLiteral("Smith")},
                            {QStringLiteral("answer"), QStringLiteral("typed text")},
                            {QStringLiteral("queued"), true}};
    EXPECT_EQ(lines[1], input);
    const struct {
        const char* icon;
        const char* answer;
        bool queued;
    } next[] = {{"warning", "OK", false}, {"critical", "Retry", true}, {"none", "", true}, {"information", "Ignore", true}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[2 + i][QStringLiteral("icon")].toString(), QString::fromUtf8(next[i].icon)) << i;
        EXPECT_EQ(lines[2 + i][QStringLiteral("answer")].toString(), QString::fromUtf8(next[i].answer)) << i;
        EXPECT_EQ(lines[2 + i][QStringLiteral("queued")].toBool(), next[i].queued) << i;
    }
    EXPECT_EQ(lines[4][QStringLiteral("default")].toString(), QStringLiteral("X1"));
    for (int i = 0; i < 6; ++i) {
        const QJsonObject& l = lines[6 + i];
        EXPECT_EQ(strings(l[QStringLiteral("buttons")]), defaults[i].captions) << i;
        EXPECT_EQ(l[QStringLiteral("default")].toString(), QString::fromUtf8(defaults[i].caption)) << i;
        EXPECT_EQ(l[QStringLiteral("answer")].toString(), QString::fromUtf8(defaults[i].caption)) << i;
        EXPECT_FALSE(l[QStringLiteral("queued")].toBool()) << i;
    }
    EXPECT_EQ(lines[12][QStringLiteral("answer")].toString(), QStringLiteral("X1"));
    EXPECT_FALSE(lines[12][QStringLiteral("queued")].toBool());

    // The file is written as UTF-8, one compact object a line, the line breaks of the
    // text escaped inside it.
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The raw bytes of the first line, to check how the JSON was written and not only what it
    // holds.
    const QByteArray firstLine = f.readLine();
    // The CR and LF in the text appear as \r and \n escapes, and no ": " means the objects are
    // written compactly.
    EXPECT_TRUE(firstLine.contains(R"("text":"First line\r\nSecond line\rThird")")) << firstLine.toStdString();
    EXPECT_FALSE(firstLine.contains(": "));
    // The texts of the boxes were echoed to standard output, one line break for each
    // CR LF or CR.
    EXPECT_TRUE(o.contains(QStringLiteral("First line\nSecond line\nThird\n")));
}

// The demo's VKPMISC.mdb is overwritten with text so that repair fails and shows its error box.
TEST(Cli, GlobalAnswersAndMessagesFileOnARepairThatFails)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("demo"));
    ASSERT_EQ(runCli(dir, {QStringLiteral("demo-db"), folder}).rc, 0);
    {
        // dbfile::path here takes a file name instead of a DbFile value.
        QFile broken(dbfile::path(folder, QStringLiteral("VKPMISC.mdb")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("not a database");
    }
    const QString log = dir.filePath(QStringLiteral("boxes.jsonl"));
    // "Yes" is no button of the error box, so it is left and the box gets OK.
    CliRun r = runCli(dir, {QStringLiteral("--answer"), QStringLiteral("Yes"), QStringLiteral("repair"),
                            QStringLiteral("--db"), folder, QStringLiteral("VKPMISC"), QStringLiteral("--messages"), log});
    // The failure gives status 1, nothing on standard output and the error text on standard error.
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("Error # "))) << r.err.toStdString();
    // A second run appends; its OK box takes the queued "ok".
    r = runCli(dir, {QStringLiteral("compact"), QStringLiteral("--messages"), log, QStringLiteral("--db"), folder,
                     QStringLiteral("--answer"), QStringLiteral("ok"), QStringLiteral("VKP.MDB")});
    // Options may come before or after the command; the second run appends to the same log. As
    // this run shows, the queued "ok" in lower case fits the OK button.
    EXPECT_EQ(r.rc, 0);
    const QList<QJsonObject> lines = jsonLines(log);
    // Two lines, one for each run; the "Yes" left from the first run does not carry over to the
    // second.
    ASSERT_EQ(lines.size(), 2);
    const QString text = lines[0][QStringLiteral("text")].toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Error # "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1Char('\r')));  // as the core wrote it
    // The text is logged as the core wrote it, with CR only and no LF.
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    EXPECT_EQ(lines[0][QStringLiteral("title")].toString(), QStringLiteral("Error"));
    EXPECT_EQ(lines[0][QStringLiteral("answer")].toString(), QStringLiteral("OK"));
    // Answered by the OK default, since the queued "Yes" did not fit.
    EXPECT_FALSE(lines[0][QStringLiteral("queued")].toBool());
    EXPECT_EQ(lines[1][QStringLiteral("text")].toString(), QStringLiteral("Operation Completed! VKP.MDB Compacted!"));
    EXPECT_EQ(lines[1][QStringLiteral("icon")].toString(), QStringLiteral("information"));
    EXPECT_EQ(strings(lines[1][QStringLiteral("buttons")]), QStringList{QStringLiteral("OK")});
    EXPECT_EQ(lines[1][QStringLiteral("answer")].toString(), QStringLiteral("OK"));
    // The queued "ok" was taken this time.
    EXPECT_TRUE(lines[1][QStringLiteral("queued")].toBool());
}

// With --format json the box text goes to standard error, so standard output holds only the JSON
// object.
TEST(Cli, JsonOutputStaysCleanWhenAMessageIsShown)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("demo"));
    ASSERT_EQ(runCli(dir, {QStringLiteral("demo-db"), folder}).rc, 0);
    CliRun r = runCli(dir, {QStringLiteral("compact"), QStringLiteral("--db"), folder, QStringLiteral("VKP.MDB"),
                            QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, QStringLiteral("{\"database\":\"VKP.MDB\",\"done\":true}\n"));
    EXPECT_EQ(r.err, QStringLiteral("Operation Completed! VKP.MDB Compacted!\n"));

    // The same through the program itself, its settings chosen by program name.
    QTemporaryDir config;
    const QString log = dir.filePath(QStringLiteral("boxes.jsonl"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    p.setProcessEnvironment(env);
    // All options here follow the command; --answer queues OK for the repair's message box.
    p.start(QStringLiteral(VK_CLI),
            {QStringLiteral("--app"), QStringLiteral("velkora-test"), QStringLiteral("repair"), QStringLiteral("--format"),
             QStringLiteral("json"), QStringLiteral("--db"), folder, QStringLiteral("--messages"), log,
             QStringLiteral("--answer"), QStringLiteral("OK"), QStringLiteral("VKPMISC")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    // Standard output must be exactly the one JSON line, with nothing from the box mixed in.
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("{\"database\":\"VKPMISC\",\"done\":true}\n"));
    EXPECT_EQ(p.readAllStandardError(), QByteArray("Operation Completed! VKPMISC.MDB Repaired!\n"));
    const QList<QJsonObject> lines = jsonLines(log);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0][QStringLiteral("kind")].toString(), QStringLiteral("message"));
    EXPECT_TRUE(lines[0][QStringLiteral("queued")].toBool());

    // Sets a value with a non-ASCII letter and an ampersand, --app given after the command this
    // time.
    p.start(QStringLiteral(VK_CLI), {QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Options"),
                                     QStringLiteral("Dealer"), QStringLiteral("Ä & Sons"), QStringLiteral("--app"),
                                     QStringLiteral("velkora-test")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    // --app names the .ini file inside the program's folder under the configuration home.
    EXPECT_TRUE(QFile::exists(config.filePath(QStringLiteral("Velkora/velkora-test.ini"))));
    p.start(QStringLiteral(VK_CLI), {QStringLiteral("--app"), QStringLiteral("velkora-test"), QStringLiteral("settings"),
                                     QStringLiteral("get"), QStringLiteral("Options"), QStringLiteral("Dealer")});
    ASSERT_TRUE(p.waitForFinished(30000));
    // The value is read back unchanged, decoded as UTF-8.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("Ä & Sons\n"));
}

// After "--" every argument is taken as a value, even one that looks like an option.
TEST(Cli, DoubleDashEndsTheOptions)
{
    QTemporaryDir dir;
    // Values that look like options, the global ones included.
    for (const QString& value : {QStringLiteral("--fast"), QStringLiteral("--today"), QStringLiteral("-1"),
                                QStringLiteral("--")}) {
        // Stores the option-like value; "get" with --format json then reads it back exactly.
        CliRun r = runCli(dir, {QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Options"),
                                QStringLiteral("Note"), QStringLiteral("--"), value});
        ASSERT_EQ(r.rc, 0) << value.toStdString() << r.err.toStdString();
        r = runCli(dir, {QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("--format"),
                         QStringLiteral("json"), QStringLiteral("--"), QStringLiteral("Options"), QStringLiteral("Note")});
        EXPECT_EQ(json(r)[QStringLiteral("value")].toString(), value);
    }
    // Without it an option-like value is refused.
    CliRun r = runCli(dir, {QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Options"),
                            QStringLiteral("Note"), QStringLiteral("--fast")});
    // Without "--" such a value is taken as an option and refused, status 2.
    EXPECT_EQ(r.rc, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("unknown option --fast")));
    // Before the command the "--" still ends the options: here "--format" is the formula.
    r = runCli(dir, {QStringLiteral("--today"), QStringLiteral("2030-01-01"), QStringLiteral("--"),
                     QStringLiteral("condition-test"), QStringLiteral("--format")});
    // "--format" after "--" is the formula for condition-test: it fails with status 1 and answers
    // in text, not JSON.
    EXPECT_EQ(r.rc, 1);
    EXPECT_FALSE(r.out.isEmpty());
    EXPECT_FALSE(r.out.startsWith(QLatin1Char('{')));
    r = runCli(dir, {QStringLiteral("script"), QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--"),
                     QStringLiteral("VClass = VClass - 1"), QStringLiteral("VClass=-4")});
    // "VClass=-4" is a starting value, not an option, so the script gives -4 - 1 = -5.
    EXPECT_EQ(json(r)[QStringLiteral("VClass")].toInt(), -5);
}

// Keys that were never stored show the default from the program's key table; unknown keys show an
// empty value.
TEST(Cli, SettingsGetSetAndList)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    // Not stored: the default of the key table; unknown: empty.
    EXPECT_EQ(runCli(dir, {QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Settings"),
                           QStringLiteral("Sales Que")}).out,
              QStringLiteral("10\n"));
    // An unknown section and key print just an empty line and still succeed.
    EXPECT_EQ(runCli(dir, {QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Zeta"),
                           QStringLiteral("Nothing")}).out,
              QStringLiteral("\n"));
    EXPECT_FALSE(QFile::exists(ini));  // reading writes nothing

    // The values include one holding '=' and one that is empty, to check how list splits its
    // lines.
    for (const auto& [section, key, value] :
         {std::tuple{"Settings", "Sales Que", "25"}, std::tuple{"Zeta", "B", "2"}, std::tuple{"Zeta", "A", "x=1 y"},
          std::tuple{"Alpha", "Only", ""}})
        ASSERT_EQ(runCli(dir, {QStringLiteral("settings"), QStringLiteral("set"), QString::fromUtf8(section),
                               QString::fromUtf8(key), QString::fromUtf8(value)})
                      .rc,
                  0);
    CliRun r = runCli(dir, {QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Settings"),
                            QStringLiteral("Sales Que"), QStringLiteral("--format"), QStringLiteral("json")});
    // JSON objects are written compactly with their keys in alphabetical order.
    EXPECT_EQ(r.out, QStringLiteral("{\"key\":\"Sales Que\",\"section\":\"Settings\",\"value\":\"25\"}\n"));

    // list prints every known and every stored key as "[Section] Key=Value".
    r = runCli(dir, {QStringLiteral("settings"), QStringLiteral("list")});
    EXPECT_EQ(r.rc, 0);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::vector<std::pair<QString, QString>> names;  // section, key
    for (const QString& line : lines) {
        // The section is the text between '[' and "] "; the key is the text after it up to the
        // first '=', so "[Zeta] A=x=1 y" gives the key A.
        const qsizetype close = line.indexOf(QLatin1String("] "));
        names.emplace_back(line.mid(1, close - 1), line.mid(close + 2).section(QLatin1Char('='), 0, 0));
    }
    // The pairs are sorted by section and then key, and no pair comes twice.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_TRUE(std::adjacent_find(names.begin(), names.end()) == names.end());
    // "State" sorts before "State Search" because it is its prefix.
    EXPECT_LT(lines.indexOf(QStringLiteral("[Settings] State=")), lines.indexOf(QStringLiteral("[Settings] State Search=0")));
    // Alpha, the one stored-only section with a key, sorts first and Zeta last.
    EXPECT_EQ(lines.first(), QStringLiteral("[Alpha] Only="));
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{QStringLiteral("[Zeta] A=x=1 y"), QStringLiteral("[Zeta] B=2")}));
    EXPECT_TRUE(lines.contains(QStringLiteral("[Settings] Sales Que=25")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[Settings] Tax Rate=0")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[Options] SVR Sale=http://service.quillfern.com/SVRAddWS.asp")));
    EXPECT_TRUE(lines.filter(QStringLiteral("Grid Column")).isEmpty());  // a family of keys has no single default

    // Limited to one section, each JSON row carries a "stored" flag; in Settings only Sales Que
    // was stored, and the other rows show defaults, such as 100 for Warranty Ded.
    r = runCli(dir, {QStringLiteral("settings"), QStringLiteral("list"), QStringLiteral("Settings"),
                     QStringLiteral("--format"), QStringLiteral("json")});
    const QJsonArray rows = json(r)[QStringLiteral("settings")].toArray();
    ASSERT_FALSE(rows.isEmpty());
    int stored = 0;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        EXPECT_EQ(row[QStringLiteral("section")].toString(), QStringLiteral("Settings"));
        if (row[QStringLiteral("stored")].toBool()) {
            ++stored;
            EXPECT_EQ(row[QStringLiteral("key")].toString(), QStringLiteral("Sales Que"));
            EXPECT_EQ(row[QStringLiteral("value")].toString(), QStringLiteral("25"));
        }
        if (row[QStringLiteral("key")].toString() == QLatin1String("Warranty Ded")) {
            EXPECT_EQ(row[QStringLiteral("value")].toString(), QStringLiteral("100"));
        }
    }
    // Exactly one stored row in the section.
    EXPECT_EQ(stored, 1);
    // A section that has only stored keys lists just those.
    EXPECT_EQ(runCli(dir, {QStringLiteral("settings"), QStringLiteral("list"), QStringLiteral("Zeta")}).out,
              QStringLiteral("[Zeta] A=x=1 y\n[Zeta] B=2\n"));
    // An unknown section gives an empty array and not an error.
    EXPECT_EQ(runCli(dir, {QStringLiteral("settings"), QStringLiteral("list"), QStringLiteral("Nowhere"),
                           QStringLiteral("--format"), QStringLiteral("json")}).out,
              QStringLiteral("{\"settings\":[]}\n"));

    // A store that cannot be written.
    r = runCliAs({QStringLiteral("--settings"), ini + QStringLiteral("/inside.ini"), QStringLiteral("settings"),
                  QStringLiteral("set"), QStringLiteral("Settings"), QStringLiteral("Sales Que"), QStringLiteral("5")});
    // The store path lies inside settings.ini, which is a file, so the write fails with status 1.
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("could not be written"))) << r.err.toStdString();
}

// --app chooses another program's store under the configuration home, which ConfigHome points at a
// temporary folder for this test.
TEST(Cli, AppChoosesTheSettingsOfAnotherProgram)
{
    QTemporaryDir config;
    ConfigHome home(config.path());
    // The store --app other must use.
    const QString other = config.filePath(QStringLiteral("Velkora/other.ini"));
    // A store given directly with --settings.
    const QString own = config.filePath(QStringLiteral("elsewhere.ini"));
    ASSERT_EQ(runCliAs({QStringLiteral("--app"), QStringLiteral("other"), QStringLiteral("settings"),
                        QStringLiteral("set"), QStringLiteral("Options"), QStringLiteral("K"), QStringLiteral("from app")})
                  .rc,
              0);
    EXPECT_TRUE(QFile::exists(other));
    // The main program's store is left alone.
    EXPECT_FALSE(QFile::exists(config.filePath(QStringLiteral("Velkora/velkora.ini"))));
    // --settings wins, whichever comes first.
    ASSERT_EQ(runCliAs({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Options"), QStringLiteral("K"),
                        QStringLiteral("from file"), QStringLiteral("--settings"), own, QStringLiteral("--app"),
                        QStringLiteral("other")})
                  .rc,
              0);
    // Which global options are given before the read.
    const struct {
        QStringList global;
        // The value "get" must print.
        const char* value;
    } cases[] = {
        {{QStringLiteral("--app"), QStringLiteral("other")}, "from app\n"},
        {{QStringLiteral("--app"), QStringLiteral("other"), QStringLiteral("--settings"), own}, "from file\n"},
        {{}, "\n"},  // the main program's store
    };
    // Each read shows which store was used; with no global option the main store is read, which
    // never got K, so an empty line is printed.
    for (const auto& c : cases)
        EXPECT_EQ(runCliAs(c.global + QStringList{QStringLiteral("settings"), QStringLiteral("get"),
                                                   QStringLiteral("Options"), QStringLiteral("K")})
                      .out,
                  QString::fromUtf8(c.value))
            << c.global.join(QLatin1Char(' ')).toStdString();
}

// The databases hold Social Security, card and account numbers: a new folder's
// files are for their owner and group only, and for the owner alone in a folder
// that is private.
TEST(Cli, NewDatabasesAreForTheirOwnerAndGroupOnly)
{
    // Two folder modes: one open to the group and to others for reading, giving files for owner
    // and group (rw-rw----), and one private, giving files for the owner alone (rw-------).
    QTemporaryDir dir;
    const std::vector<std::pair<QFileDevice::Permissions, QFileDevice::Permissions>> cases = {
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
             QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther,
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup},
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner,
         QFileDevice::ReadOwner | QFileDevice::WriteOwner},
    };
    // Each case gets its own folder, db1 and db2.
    int n = 0;
    for (const auto& [folderMode, fileMode] : cases) {
        const QString folder = dir.filePath(QStringLiteral("db%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        // Sets the folder mode before demo-db runs, since the new files' modes follow it.
        ASSERT_TRUE(QFile::setPermissions(folder, folderMode));
        const CliRun r = runCli(dir, {QStringLiteral("demo-db"), folder});
        ASSERT_EQ(r.rc, 0) << r.err.toStdString();
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.mdb"), QStringLiteral("*.sfx")}, QDir::Files);
        // demo-db writes five database files, counting .mdb and .sfx together.
        EXPECT_EQ(files.size(), 5) << files.join(u' ').toStdString();
        for (const QString& f : files) {
            SCOPED_TRACE(f.toStdString());
            // The ...User flags say what the running user may do, not the mode bits, so they are
            // masked off and only the owner, group and other bits are compared.
            const QFileDevice::Permissions p = QFile::permissions(QDir(folder).filePath(f)) &
                                               ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
            EXPECT_EQ(p, fileMode);
        }
    }
}

// A command that meets a damaged database says so: the reason on standard error,
// an "error" text in its JSON, exit 1; never an empty or partial result with 0.
TEST(Cli, ACommandOnADamagedDatabaseSaysWhyAndFails)
{
    // A good demo folder is made once; each case works on a fresh copy with one file damaged.
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good"));
    ASSERT_EQ(runCli(dir, {QStringLiteral("demo-db"), good}).rc, 0);
    // Damage is either a zero-byte file or a text file.
    const std::vector<std::pair<const char*, QByteArray>> damages = {{"zero bytes", QByteArray()},
                                                                     {"text file", QByteArray("not a database\n")}};
    const std::vector<std::pair<QString, QStringList>> commands = {
        {QStringLiteral("VKPMISC.MDB"), {QStringLiteral("quote"), QStringLiteral("--sale"), QStringLiteral("1")}},
        {QStringLiteral("VKPMISC.MDB"), {QStringLiteral("conditions-list")}},
        {QStringLiteral("VKPMISC.MDB"), {QStringLiteral("conditions"), QStringLiteral("--sale"), QStringLiteral("1")}},
        {QStringLiteral("STMatrix.mdb"), {QStringLiteral("quote"), QStringLiteral("--sale"), QStringLiteral("1")}},
    };
    // n gives each combination its own copy, so no case sees damage left by another.
    int n = 0;
    for (const auto& [damage, bytes] : damages)
        for (const auto& [file, command] : commands) {
            SCOPED_TRACE((QLatin1String(damage) + u' ' + file + u' ' + command.join(u' ')).toStdString());
            const QString folder = dir.filePath(QStringLiteral("copy%1").arg(++n));
            QDir().mkpath(folder);
            for (const QString& f : QDir(good).entryList(QDir::Files))
                ASSERT_TRUE(QFile::copy(QDir(good).filePath(f), QDir(folder).filePath(f)));
            // Truncates the chosen file and writes the damage into it; close flushes it before the
            // command runs.
            QFile damaged(QDir(folder).filePath(file));
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write(bytes);
            damaged.close();
            // All commands but "conditions" are also run with --format json, whose output must
            // then carry a non-empty "error".
            const bool json = command.first() != QLatin1String("conditions");
            QStringList args = command;
            args << QStringLiteral("--db") << folder;
            if (json)
                args << QStringLiteral("--format") << QStringLiteral("json");
            const CliRun r = runCli(dir, args);
            // Each must fail with status 1 and give a reason on standard error.
            EXPECT_EQ(r.rc, 1) << r.out.toStdString();
            EXPECT_FALSE(r.err.trimmed().isEmpty());
            if (json) {
                const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
                EXPECT_FALSE(o.value(QStringLiteral("error")).toString().isEmpty()) << r.out.toStdString();
            }
        }
}
