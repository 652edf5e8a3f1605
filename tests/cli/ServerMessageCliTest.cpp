/*
 * Drives the server-message command in process through cli::run, using a settings file in a fresh
 * temporary directory for each test. The fixture's run() always passes that file with --settings,
 * collects standard output into the caller's string and fails the test if anything reaches
 * standard error. save() and read() each open their own SettingsStore on the same file, in the
 * "Settings" section. They seed and inspect the pending and last messages around each run.
 */
#include "cli/Cli.h"
#include "settings/SettingsStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace vk;

namespace {

struct ServerMessageCli : ::testing::Test {
    QTemporaryDir dir;
    QString ini() const { return dir.filePath(QStringLiteral("settings.ini")); }
    // Returns the command's exit code; out is flushed before returning so o holds everything the
    // command wrote.
    int run(const QStringList& args, QString& o)
    {
        QString e;
        QTextStream out(&o), err(&e);
        const int rc = cli::run(QStringList{QStringLiteral("--settings"), ini()} + args, out, err);
        out.flush();
        EXPECT_TRUE(e.isEmpty()) << e.toStdString();
        return rc;
    }
    void save(const char* key, const QString& value)
    {
        SettingsStore s(ini(), dir.path());
        s.save(QStringLiteral("Settings"), QLatin1String(key), value);
    }
    QString read(const char* key)
    {
        SettingsStore s(ini(), dir.path());
        return s.read(QStringLiteral("Settings"), QLatin1String(key));
    }
};

} // namespace

TEST_F(ServerMessageCli, ShowsTheNoticeOnceAndKeepsItAsTheLastMessage)
{
    // Quotes, "&" and a line break pass through the JSON unchanged.
    const QString notice = QStringLiteral("SMITH & SONS: CALL \"BOB\"\r\nBEFORE FRIDAY");
    // A pending message and an older last message are both seeded, so the run must clear the first
    // and overwrite the second.
    save("Server Message", notice);
    save("Last Server Message", QStringLiteral("OLD NEWS"));

    QString out;
    ASSERT_EQ(run({QStringLiteral("server-message"), QStringLiteral("--format"), QStringLiteral("json")}, out), 0);
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    // The JSON object holds the "message" key and nothing else.
    EXPECT_EQ(o.keys(), QStringList{QStringLiteral("message")});
    EXPECT_EQ(o[QStringLiteral("message")].toString(), notice);
    // Showing the notice empties the pending entry and copies it, unchanged, into the last
    // message.
    EXPECT_EQ(read("Server Message"), QString());
    EXPECT_EQ(read("Last Server Message"), notice);

    // Again: the last message, as plain text.
    out.clear();
    // With nothing pending, a run without --format prints the last message followed by one
    // newline; the CR LF inside it is kept.
    ASSERT_EQ(run({QStringLiteral("server-message")}, out), 0);
    EXPECT_EQ(out, notice + QLatin1Char('\n'));
}

TEST_F(ServerMessageCli, NothingStoredGivesAnEmptyMessage)
{
    QString out;
    ASSERT_EQ(run({QStringLiteral("server-message"), QStringLiteral("--format"), QStringLiteral("json")}, out), 0);
    // With both entries empty, JSON still carries the key, with an empty string.
    EXPECT_EQ(out.trimmed(), QStringLiteral("{\"message\":\"\"}"));
    EXPECT_EQ(read("Last Server Message"), QString());

    out.clear();
    ASSERT_EQ(run({QStringLiteral("server-message")}, out), 0);
    // Plain output of an empty message is nothing at all, not even a newline.
    EXPECT_EQ(out, QString());

    QString e;
    QTextStream o2(&out), err(&e);
    // Called directly rather than through run(), whose check wants standard error empty; an extra
    // positional argument makes the command return 2.
    EXPECT_EQ(cli::run({QStringLiteral("--settings"), ini(), QStringLiteral("server-message"), QStringLiteral("extra")}, o2, err), 2);
}
