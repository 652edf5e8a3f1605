/*
 * Exercises the error trace and its Procedure wrapper: how TraceArgs renders parameters and masks
 * secrets, how the stored tracking setting maps to a mode, and what each mode does when a
 * procedure throws. Most tests build a TestEnv, whose ErrorTrace writes a log file and whose
 * ScriptedPrompter records each error report and plays back queued answers, then run
 * failingProcedure or hand-built Procedures against it. applyMode is called before any procedure
 * runs, since the mode decides whether the log is written and whether the prompter is asked. The
 * last tests drive statement-level recovery through a subclass that returns scripted codes, and
 * check the stack's depth limit.
 */
#include "support/TestEnv.h"
#include "trace/Procedure.h"
#include "trace/SecretMask.h"

#include <QFile>
#include <QRegularExpression>
#include <deque>
#include <gtest/gtest.h>

using namespace vk;
using test::TestEnv;

namespace {

// Returns the whole log as text, or an empty string when the log file cannot be opened, so a test
// can still search it when nothing was written.
QString readLog(const TestEnv& env)
{
    QFile f(env.trace->logFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Thrown by the end-program hook so a test can see that the trace ended the program; the test
// expects it to pass out of Procedure::run unchanged.
struct ProgramEnded {};

// A procedure that fails in its second statement; reports whether it went past it.
bool failingProcedure(ErrorTrace& trace, bool& reachedEnd, const QString& vin = QStringLiteral("1HGCM82633A004352"))
{
    // The arguments are given as a callable that builds their text from vin, so a caller can pass
    // a value that looks like a secret and check how it appears in the log.
    Procedure p(trace, QStringLiteral("VINbas"), QStringLiteral("Sub DecodeVIN"),
                [&] { return TraceArgs().add(u"VIN", vin).add(u"DisplayMsg", true).text(); });
    // run returns false when the body throws an Error; the line after the throw runs only if the
    // procedure went on past the failing statement, and reachedEnd records that.
    return p.run([&] {
        throw Error(13, QStringLiteral("Type mismatch"));
        reachedEnd = true;
    });
}

} // namespace

// Booleans print as True or False, objects as their type name in angle brackets, an empty optional
// as <Missing>, and a QVariant by its value, where an empty one prints nothing and a list prints
// <variant>.
TEST(TraceArgs, WritesParametersAsTheTraceShowsThem)
{
    EXPECT_EQ(TraceArgs().text(), QStringLiteral("()"));
    EXPECT_EQ(TraceArgs().add(u"VIN", QStringLiteral("1FT")).add(u"DisplayMsg", true).text(),
              QStringLiteral("(VIN=1FT, DisplayMsg=True)"));
    EXPECT_EQ(TraceArgs().add(u"Flag", false).add(u"Count", 3).add(u"Rate", 7.25).text(),
              QStringLiteral("(Flag=False, Count=3, Rate=7.25)"));
    EXPECT_EQ(TraceArgs().object(u"Combo", u"ComboBox").object(u"Txt", u"TextBox").text(),
              QStringLiteral("(Combo=<ComboBox>, Txt=<TextBox>)"));
    EXPECT_EQ(TraceArgs().optional(u"DoIt", std::optional<bool>()).text(), QStringLiteral("(DoIt=<Missing>)"));
    EXPECT_EQ(TraceArgs().optional(u"DoIt", std::optional<bool>(true)).text(), QStringLiteral("(DoIt=True)"));
    EXPECT_EQ(TraceArgs()
                  .variant(u"A", QVariant(5))
                  .variant(u"B", QVariant(QStringLiteral("x")))
                  .variant(u"C", QVariant())
                  .variant(u"D", QVariant(QStringList{QStringLiteral("a")}))
                  .variant(u"E", QVariant(QDate(2026, 3, 4)))
                  .text(),
              QStringLiteral("(A=5, B=x, C=, D=<variant>, E=3/4/2026)"));
    // A date given directly prints like a date inside a variant: month/day/year with no leading
    // zeros.
    EXPECT_EQ(TraceArgs().add(u"Date", QDate(2026, 12, 1)).text(), QStringLiteral("(Date=12/1/2026)"));
}

// Masking goes by parameter name: social security, card and account values keep their last four
// digits with every other digit starred and dashes kept, while password-named values become four
// stars whatever their length.
TEST(TraceArgs, SecretsNeverReachTheText)
{
    const QString t = TraceArgs()
                          .add(u"AppSSN", QStringLiteral("123-45-6789"))
                          .add(u"Card#", QStringLiteral("4111111111111111"))
                          .add(u"txtPW", QStringLiteral("quorvane"))
                          .add(u"Password", QStringLiteral("kelpfin"))
                          .add(u"ChkAcct", QStringLiteral("000123456789"))
                          .text();
    EXPECT_EQ(t, QStringLiteral("(AppSSN=***-**-6789, Card#=************1111, txtPW=****, Password=****, "
                                "ChkAcct=********6789)"));
    // maskText scans free text instead: a dashed nine-digit number, a spaced sixteen-digit card
    // and a bare nine-digit number each keep their last four digits, with spaces and dashes left
    // in place.
    EXPECT_EQ(secret::maskText(QStringLiteral("SSN 123-45-6789 and card 4111 1111 1111 1111, id 987654321")),
              QStringLiteral("SSN ***-**-6789 and card **** **** **** 1111, id *****4321"));
    // VINs, certificate and phone numbers stay readable.
    EXPECT_EQ(secret::maskText(QStringLiteral("VIN 1HGCM82633A004352 cert 000123 (217) 555-0142")),
              QStringLiteral("VIN 1HGCM82633A004352 cert 000123 (217) 555-0142"));
}

TEST(ErrorTrace, TrackingModeOfTheStoredSetting)
{
    // A null pointer stands for no stored setting and gives OnNoDisplay, while an empty stored
    // string gives Off.
    EXPECT_EQ(ErrorTrace::modeOf(nullptr), TrackingMode::OnNoDisplay);
    // Only "1" and "2" map to an on mode; every other stored text checked here, including "3",
    // "-1" and a word, maps to Off.
    const struct {
        const char* stored;
        TrackingMode mode;
    } cases[] = {{"1", TrackingMode::OnNoDisplay}, {"2", TrackingMode::OnDisplay}, {"0", TrackingMode::Off},
                 {"3", TrackingMode::Off},         {"", TrackingMode::Off},         {"ON", TrackingMode::Off},
                 {"-1", TrackingMode::Off}};
    for (const auto& c : cases) {
        const QString s = QString::fromUtf8(c.stored);
        EXPECT_EQ(ErrorTrace::modeOf(&s), c.mode) << c.stored;
    }
    // A fresh environment reads as OnNoDisplay; saving an empty value under Settings/Error
    // Tracking turns it Off, as the empty-string case above does.
    TestEnv env;
    EXPECT_EQ(ErrorTrace::modeFromSettings(*env.settings), TrackingMode::OnNoDisplay);
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Error Tracking"), QString());
    EXPECT_EQ(ErrorTrace::modeFromSettings(*env.settings), TrackingMode::Off);
}

// With tracking Off the failing procedure still stops at the error and returns false, but no log
// file is created, the prompter is never asked and the call depth returns to zero.
TEST(ErrorTrace, OffLeavesTheProcedureSilentlyAndWritesNothing)
{
    TestEnv env;
    env.trace->applyMode(TrackingMode::Off);
    bool reached = false;
    EXPECT_FALSE(failingProcedure(*env.trace, reached));
    EXPECT_FALSE(reached);
    EXPECT_FALSE(QFile::exists(env.trace->logFile()));
    EXPECT_TRUE(env.prompter.errorReports().empty());
    EXPECT_EQ(env.trace->depth(), 0);
}

TEST(ErrorTrace, OnWithoutDisplayAppendsOneBlockPerError)
{
    TestEnv env;
    env.trace->applyMode(TrackingMode::OnNoDisplay);
    bool reached = false;
    {
        // Nesting two failing calls in an outer procedure gives each logged block a call tree with
        // the caller; the first call's argument looks like a social security number, to check
        // masking in the file.
        Procedure outer(*env.trace, QStringLiteral("Quotes"), QStringLiteral("Sub txtVin_LostFocus"));
        failingProcedure(*env.trace, reached, QStringLiteral("SSN 123-45-6789"));
        failingProcedure(*env.trace, reached);
    }
    EXPECT_FALSE(reached);
    EXPECT_TRUE(env.prompter.errorReports().empty());

    const QString log = readLog(env);
    // Log lines end in CRLF; SkipEmptyParts drops the empty pieces between consecutive line ends.
    const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QRegularExpression stamp(QStringLiteral("^\\d{2}/\\d{2}/\\d{4} \\d{2}:\\d{2}:\\d{2}"));
    QStringList stamped;
    // A line counts as stamped when its first ten characters parse as a month/day/year date; the
    // stricter pattern then checks the full time stamp on each.
    for (const QString& l : lines)
        if (QDate::fromString(l.trimmed().left(10), QStringLiteral("MM/dd/yyyy")).isValid())
            stamped << l;
    // Each error writes a block with a stamped opening and closing line, so two errors give four;
    // the fixed clock makes every stamp the same.
    ASSERT_EQ(stamped.size(), 4);  // opening and closing line of two blocks
    for (const QString& l : stamped) {
        EXPECT_TRUE(stamp.match(l).hasMatch()) << l.toStdString();
        EXPECT_TRUE(l.startsWith(QStringLiteral("12/12/2026 10:30:00")));
    }
    EXPECT_TRUE(stamped[0].contains(QStringLiteral("started")));
    EXPECT_TRUE(stamped[1].contains(QStringLiteral("stopped")));

    // Item lines begin with their labels, in order, and no other line does.
    const QStringList labels = {QStringLiteral("Category"), QStringLiteral("Source"), QStringLiteral("Module"),
                                QStringLiteral("Procedure"), QStringLiteral("Line Number"), QStringLiteral("Error No."),
                                QStringLiteral("Description")};
    // Collects every line whose trimmed text starts with one of the seven labels: two blocks give
    // fourteen, and the first seven follow the label order.
    QStringList labelled;
    for (const QString& l : lines)
        for (const QString& label : labels)
            if (l.trimmed().startsWith(label))
                labelled << l.trimmed();
    ASSERT_EQ(labelled.size(), 14);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(labelled[i].startsWith(labels[i])) << labelled[i].toStdString();
    // Indices 2, 3, 5 and 6 are the Module, Procedure, Error No. and Description lines of the
    // first block, each ending with its value.
    EXPECT_TRUE(labelled[2].endsWith(QStringLiteral("VINbas")));
    EXPECT_TRUE(labelled[3].endsWith(QStringLiteral("Sub DecodeVIN")));
    EXPECT_TRUE(labelled[5].endsWith(QStringLiteral("13")));
    EXPECT_TRUE(labelled[6].endsWith(QStringLiteral("Type mismatch")));
    EXPECT_TRUE(log.contains(QString(65, QLatin1Char('*'))));
    EXPECT_TRUE(log.contains(QStringLiteral("Call Tree & Arguments")));
    // The outer procedure was given no argument callable and is listed with (); the failing one
    // shows its rendered arguments.
    EXPECT_TRUE(log.contains(QStringLiteral("Sub txtVin_LostFocus ()")));
    EXPECT_TRUE(log.contains(QStringLiteral("Sub DecodeVIN (VIN=1HGCM82633A004352, DisplayMsg=True)")));
    // The first call's argument is masked before it reaches the file, keeping only its last four
    // digits.
    EXPECT_FALSE(log.contains(QStringLiteral("123-45-6789")));
    EXPECT_TRUE(log.contains(QStringLiteral("***-**-6789")));
    EXPECT_EQ(env.trace->depth(), 0);
}

TEST(ErrorTrace, DisplayContinueLeavesAndBreakEndsAfterTheBlock)
{
    TestEnv env;
    // In OnDisplay mode each error goes to the prompter as an ErrorReport; the flag of the queued
    // answer picks between leaving the procedure (false) and ending the program (true), and its
    // text goes into the log as the user's comment.
    env.trace->applyMode(TrackingMode::OnDisplay);
    bool ended = false;
    // Replaces the program exit with a hook that records the call and throws, so the test keeps
    // running after the trace ends the program.
    env.trace->setEndProgram([&] {
        ended = true;
        throw ProgramEnded{};
    });

    bool reached = false;
    env.prompter.queueErrorAnswer({false, QStringLiteral("pressed tab")});
    EXPECT_FALSE(failingProcedure(*env.trace, reached));
    EXPECT_FALSE(ended);
    // Exactly one report was made for the first error, and nothing ended the program.
    ASSERT_EQ(env.prompter.errorReports().size(), 1u);
    const ErrorReport& r = env.prompter.errorReports()[0];
    EXPECT_EQ(r.module, QStringLiteral("VINbas"));
    EXPECT_EQ(r.procedure, QStringLiteral("Sub DecodeVIN"));
    EXPECT_EQ(r.number, 13);
    EXPECT_TRUE(r.source.endsWith(QStringLiteral(" (local)")));
    // The call tree has two entries: the one entries() keeps at depth zero, and the failing
    // procedure at index 1 with its rendered arguments.
    ASSERT_EQ(r.trace.size(), 2u);
    EXPECT_EQ(r.trace[1].arguments, QStringLiteral("(VIN=1HGCM82633A004352, DisplayMsg=True)"));

    // A comment line that looks like a label or a time stamp cannot pass for one.
    env.prompter.queueErrorAnswer({true, QStringLiteral("Category was wrong\n12/12/2026 it broke")});
    // Answering true makes the trace call the end-program hook once the block is written, so
    // ProgramEnded leaves run.
    EXPECT_THROW(failingProcedure(*env.trace, reached), ProgramEnded);
    EXPECT_TRUE(ended);
    const QString log = readLog(env);
    // Searches from the last User Said heading, which belongs to the second error's block.
    const int userSaid = log.lastIndexOf(QStringLiteral("User Said"));
    ASSERT_GT(userSaid, 0);
    EXPECT_TRUE(log.mid(userSaid).contains(QStringLiteral("Category was wrong")));
    // The two lines after the heading are the two lines of the comment; each starts with "> ", so
    // neither begins with a label or a date as log lines are checked.
    for (const QString& l : log.mid(userSaid).split(QStringLiteral("\r\n")).mid(1, 2))
        EXPECT_TRUE(l.startsWith(QStringLiteral("> "))) << l.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("pressed tab")));
}

namespace {
// A facility that answers with queued codes, to drive the statement-level handling.
class ScriptedTrace : public ErrorTrace {
public:
    using ErrorTrace::ErrorTrace;
    // Each report call takes the front code, so a test queues one code for every error it raises.
    std::deque<int> codes;
    // Overrides reporting: nothing is logged or shown, and the returned code steers the Procedure.
    int report(const QString&, const QString&, const Error&) override
    {
        const int c = codes.front();
        codes.pop_front();
        return c;
    }
};
} // namespace

TEST(Procedure, StatementsActOnTheHandlersCode)
{
    ScriptedPrompter prompter;
    FixedClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    ScriptedTrace trace(prompter, clock);
    // This trace is built by hand from its own prompter and clock, and started before any
    // procedure uses it.
    trace.start();

    // 1 runs the failed statement again, 2 goes on after it, 0 leaves.
    trace.codes = {1, 2, 0};
    int attempts = 0;
    QStringList done;
    Procedure p(trace, QStringLiteral("modVK"), QStringLiteral("Sub Test"));
    // The first statement throws once and gets 1, so it runs again, succeeds and adds a; the
    // second throws and gets 2, so the body goes on and adds b; the third gets 0, so the body is
    // left before c and run returns false.
    const bool completed = p.run([&] {
        p.statement([&] {
            if (++attempts < 2)
                throw Error(5, QStringLiteral("first try fails"));
            done << QStringLiteral("a");
        });
        p.statement([&] { throw Error(5, QStringLiteral("skipped")); });
        done << QStringLiteral("b");
        p.statement([&] { throw Error(5, QStringLiteral("leaves")); });
        done << QStringLiteral("c");
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(done, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // All three codes were used, one per thrown Error.
    EXPECT_TRUE(trace.codes.empty());

    // Error-ignoring statements go on.
    int after = 0;
    // ignoreErrors catches an Error thrown by its callable and returns false, and the code after
    // it keeps running.
    EXPECT_FALSE(Procedure::ignoreErrors([] { throw Error(5, QStringLiteral("x")); }));
    ++after;
    EXPECT_EQ(after, 1);
}

TEST(ErrorTrace, NestingBeyondTheLimitIsCountedNotStored)
{
    TestEnv env;
    // push keeps at most MaxDepth + 1 entries, the base entry plus MaxDepth procedures, while
    // depth counts every call; 50 pushes past the limit raise depth but not the entry count.
    for (int i = 0; i < ErrorTrace::MaxDepth + 50; ++i)
        env.trace->push(QStringLiteral("m"), QStringLiteral("Sub P"), QStringLiteral("()"));
    EXPECT_EQ(env.trace->entries().size(), static_cast<size_t>(ErrorTrace::MaxDepth + 1));
    EXPECT_EQ(env.trace->depth(), ErrorTrace::MaxDepth + 50);
    // Popping every push brings depth back to zero and leaves only the base entry.
    for (int i = 0; i < ErrorTrace::MaxDepth + 50; ++i)
        env.trace->pop(QStringLiteral("m"), QStringLiteral("Sub P"), QStringLiteral("()"));
    EXPECT_EQ(env.trace->depth(), 0);
    EXPECT_EQ(env.trace->entries().size(), 1u);
}
