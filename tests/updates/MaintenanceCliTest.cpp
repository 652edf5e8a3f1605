// velkora-cli's backup and server-service commands, run as the program itself.
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "support/SoapTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace vk;
using vk::test::SoapTestServer;

namespace {

// Exit code and both output streams of one run of the command-line program; rc stays -1 until a
// run fills it.
struct CliRun {
    int rc = -1;
    QByteArray out;
    QByteArray err;
    // Parses standard output as one JSON object; output that is not a JSON object gives an empty
    // object.
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
    // The keys in the order printed.
    QStringList keys() const
    {
        // QJsonObject sorts its keys, so the printed order is read from the raw text: each "\":
        // ends a quoted name whose start is the quote before it. A name is kept only when the
        // parsed object has it as a key and it is not listed yet, which skips text in values that
        // merely looks like a key.
        QStringList k;
        const QJsonObject o = json();
        const QByteArray& rest = out;
        qsizetype at = 0;
        // The loop stops when indexOf returns -1, and also at 0, where no key can end since it
        // needs an opening quote before it.
        while ((at = rest.indexOf("\":", at)) > 0) {
            const qsizetype start = rest.lastIndexOf('"', at - 1);
            const QString key = QString::fromUtf8(rest.mid(start + 1, at - start - 1));
            if (o.contains(key) && !k.contains(key))
                k << key;
            // Moves past the matched pair so the next search starts after it.
            at += 2;
        }
        return k;
    }
};

// Each test gets a fresh temporary folder holding a database folder and a settings file path, and
// runs the program as a separate process against them.
struct MaintenanceCli : ::testing::Test {
    QTemporaryDir dir;
    QString db() const { return dir.filePath(QStringLiteral("db")); }
    QString ini() const { return dir.filePath(QStringLiteral("settings.ini")); }
    void SetUp() override
    {
        // Creates the database files and one QFS_Server row; later checks read its UserName back
        // to see whether a restore took effect.
        QDir().mkpath(db());
        createDatabaseFiles(db());
        Database d(dbfile::path(db(), DbFile::Sales));
        d.exec(QStringLiteral("INSERT INTO [QFS_Server] ([UserName], [CorpID]) VALUES ('ACME MOTORS', '123')"));
    }
    CliRun run(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the per-user configuration folder into the temporary folder and uses the
        // offscreen platform, so a run keeps its configuration inside the test folder and needs no
        // display.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        // Every run gets --settings with the fixture's ini file ahead of its own arguments; VK_CLI
        // is a macro holding the program's path.
        p.start(QStringLiteral(VK_CLI), QStringList{QStringLiteral("--settings"), ini()} + args);
        // Waits up to a minute; a run still going after that fails the expectation.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }
    QString userName()
    {
        Database d(dbfile::path(db(), DbFile::Sales));
        // Reads the single row's UserName, compared before and after each restore.
        return d.scalar(QStringLiteral("SELECT [UserName] FROM [QFS_Server]")).toString();
    }
};

} // namespace

TEST_F(MaintenanceCli, BackupRestoreAndTheDailyBackupAnswerInJson)
{
    const QString archive = dir.filePath(QStringLiteral("out/Backup.zip"));
    // A backup in JSON prints archive, files, bytes, code and description in that order; bytes
    // must equal the archive's size on disk, and the success text goes to standard error.
    CliRun r = run({QStringLiteral("backup"), QStringLiteral("--db"), db(), QStringLiteral("--to"), archive,
                    QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.constData();
    EXPECT_EQ(r.keys(), (QStringList{"archive", "files", "bytes", "code", "description"}));
    EXPECT_EQ(r.json()[QStringLiteral("archive")].toString(), archive);
    EXPECT_EQ(r.json()[QStringLiteral("bytes")].toInteger(), QFileInfo(archive).size());
    EXPECT_TRUE(r.err.contains("Backup Operation Successful!"));

    // Changes the row after the backup, so a restore shows as the name returning to its backed-up
    // value.
    Database(dbfile::path(db(), DbFile::Sales)).exec(QStringLiteral("UPDATE [QFS_Server] SET [UserName] = 'LATER'"));
    // Cancel changes nothing; OK restores.
    r = run({QStringLiteral("restore"), QStringLiteral("--db"), db(), QStringLiteral("--from"), archive,
             QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--answer"), QStringLiteral("Cancel")});
    // Cancel at the confirmation exits 1 with confirmed and restored false and code null, and the
    // row keeps the later value.
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out.trimmed(), QByteArray("{\"archive\":\"") + archive.toUtf8() + "\",\"folder\":\"" + db().toUtf8() +
                                   "\",\"confirmed\":false,\"restored\":false,\"code\":null,\"description\":\"\"}");
    EXPECT_EQ(userName(), QStringLiteral("LATER"));
    r = run({QStringLiteral("restore"), QStringLiteral("--db"), db(), QStringLiteral("--from"), archive,
             QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--answer"), QStringLiteral("OK")});
    // OK restores the archive, so the row is back to the name inserted in SetUp.
    EXPECT_EQ(r.rc, 0) << r.err.constData();
    EXPECT_EQ(userName(), QStringLiteral("ACME MOTORS"));

    // A corrupt archive: exit 1, the message names the code, nothing changed.
    QFile bad(dir.filePath(QStringLiteral("bad.zip")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Writes bytes that are not a zip archive, for the corrupt-archive case.
    bad.write("not a zip");
    bad.close();
    Database(dbfile::path(db(), DbFile::Sales)).exec(QStringLiteral("UPDATE [QFS_Server] SET [UserName] = 'KEEP'"));
    r = run({QStringLiteral("restore"), QStringLiteral("--db"), db(), QStringLiteral("--from"), bad.fileName(),
             QStringLiteral("--format"), QStringLiteral("json")});
    // Restoring the corrupt archive with no --answer exits 1 with code 12, names the code in the
    // error text and leaves the row as it was.
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.json()[QStringLiteral("code")].toInt(), 12);
    EXPECT_TRUE(r.err.contains("Error #12... Restore Operation Unsuccessful!")) << r.err.constData();
    EXPECT_EQ(userName(), QStringLiteral("KEEP"));

    const QString program = dir.filePath(QStringLiteral("program"));
    QDir().mkpath(program);
    // Three daily-backup runs, the first two on the same day and the third on the next: the last
    // one reports ran and written with b.zip as its archive, and the folder then holds exactly
    // a.zip and b.zip.
    for (const char* today : {"2026-12-01", "2026-12-01", "2026-12-02"}) {
        r = run({QStringLiteral("daily-backup"), QStringLiteral("--db"), db(), QStringLiteral("--program-dir"), program,
                 QStringLiteral("--today"), QLatin1String(today), QStringLiteral("--format"), QStringLiteral("json")});
        EXPECT_EQ(r.rc, 0);
    }
    EXPECT_EQ(r.out.trimmed(), QByteArray("{\"ran\":true,\"archive\":\"") + program.toUtf8() +
                                   "/b.zip\",\"written\":true,\"code\":0,\"description\":\"\"}");
    EXPECT_EQ(QDir(program).entryList({QStringLiteral("*.zip")}), (QStringList{"a.zip", "b.zip"}));
}

// Each command is run twice, in JSON and in plain text, against a target it cannot write or read,
// and must exit 1 with an error line naming the command and its code.
TEST_F(MaintenanceCli, FailuresOfBackupRestoreAndTheDailyBackupSayWhy)
{
    const QString program = dir.filePath(QStringLiteral("program"));
    // The first turn's a.zip and the backup cannot be written: folders of their names stand in their place.
    QDir().mkpath(program + QStringLiteral("/a.zip/inside"));
    QDir().mkpath(dir.filePath(QStringLiteral("out/Backup.zip/inside")));
    QFile bad(dir.filePath(QStringLiteral("bad.zip")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a zip");
    bad.close();
    // what is the command name expected in the error line, keys the JSON keys in printed order
    // including error, and code the expected error number.
    struct Case {
        const char* what;
        QStringList args;
        QStringList keys;
        int code;
    };
    const std::vector<Case> cases = {
        {"backup", {QStringLiteral("backup"), QStringLiteral("--to"), dir.filePath(QStringLiteral("out/Backup.zip"))},
         {"archive", "files", "bytes", "code", "description", "error"}, 11},
        {"restore", {QStringLiteral("restore"), QStringLiteral("--from"), bad.fileName(), QStringLiteral("--answer"),
                     QStringLiteral("OK")},
         {"archive", "folder", "confirmed", "restored", "code", "description", "error"}, 12},
        {"daily-backup",
         {QStringLiteral("daily-backup"), QStringLiteral("--program-dir"), program, QStringLiteral("--today"),
          QStringLiteral("2026-12-01")},
         {"ran", "archive", "written", "code", "description", "error"}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool json : {true, false}) {
            // The settings file is removed before each daily-backup run, so both of its runs start
            // without one.
            if (QString::fromLatin1(c.what) == QLatin1String("daily-backup"))
                QFile::remove(ini());
            // --db is appended after the command's own arguments.
            QStringList args = c.args + QStringList{QStringLiteral("--db"), db()};
            if (json)
                args << QStringLiteral("--format") << QStringLiteral("json");
            const CliRun r = run(args);
            EXPECT_EQ(r.rc, 1);
            // The line on standard error gives the program name, the command, then Error # and the
            // code, in both formats.
            EXPECT_TRUE(r.err.contains("velkora-cli: " + QByteArray(c.what) + ": Error #" +
                                       QByteArray::number(c.code) + ": "))
                << r.err.constData();
            // The plain-text run is checked only for its exit code and error line.
            if (!json)
                continue;
            EXPECT_EQ(r.keys(), c.keys);
            EXPECT_EQ(r.json()[QStringLiteral("code")].toInt(), c.code);
            EXPECT_FALSE(r.json()[QStringLiteral("error")].toString().isEmpty());
            // In JSON the error key is not empty and equals description.
            EXPECT_EQ(r.json()[QStringLiteral("error")], r.json()[QStringLiteral("description")]);
        }
    }
    // The daily backup moved on all the same and wrote nothing.
    EXPECT_FALSE(QFileInfo(program + QStringLiteral("/a.zip")).isFile());
}

TEST_F(MaintenanceCli, UpdateCheckPrintsTheExactJsonAndTheUpdaterLine)
{
    // The test server answers CheckUpdates with a YES update and every other call with a
    // SupportTicket reply; the request index it is given is not used.
    SoapTestServer server([](const SoapTestServer::Request& r, int) {
        if (r.method() == "CheckUpdates")
            return SoapTestServer::Response{200, SoapTestServer::reply("CheckUpdates", {{"Update", "YES"},
                                                                                        {"FileDate", "1/1/2026"},
                                                                                        {"RemoteFile", "au0315.zip"},
                                                                                        {"ServerERROR", ""},
                                                                                        {"ServerERRORNum", "0"}})};
        return SoapTestServer::Response{200, SoapTestServer::reply("SupportTicket", {{"ServerMSG", "Got it"},
                                                                                     {"ServerERROR", ""},
                                                                                     {"ServerERRORNum", "0"},
                                                                                     {"EndUserMSG", ""}})};
    });
    // These settings runs store the server host, the support URL and the updater path in the
    // fixture's ini file, which the later runs read through --settings.
    run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Options"), QStringLiteral("Service Host"),
         server.host()});
    run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Options"), QStringLiteral("SVR Support"),
         server.url(QStringLiteral("/SVRSupport.asp"))});
    const QString fake = dir.filePath(QStringLiteral("fake-updater"));
    run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Settings"), QStringLiteral("Updater Program"),
         fake});

    // No answer: the notice gets No, no updater.
    CliRun r = run({QStringLiteral("update-check"), QStringLiteral("--db"), db(), QStringLiteral("--format"),
                    QStringLiteral("json")});
    EXPECT_EQ(r.rc, 0) << r.err.constData();
    // With no --answer the notice is not accepted, so updater is null and no updater starts.
    EXPECT_EQ(r.out.trimmed(), QByteArray("{\"last_update\":\"1/1/1990\",\"update\":\"YES\",\"crucial\":true,\"updater\":null}"));

    // Yes: the exact command line; the updater (a script that writes its argument) runs only with --run-updater.
    const QString marker = dir.filePath(QStringLiteral("marker.txt"));
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its first argument to the marker file, so the marker shows exactly what
    // the program passed.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(marker).toUtf8());
    script.close();
    // Owner read, write and execute; without the execute bit the updater could not start.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    r = run({QStringLiteral("update-check"), QStringLiteral("--db"), db(), QStringLiteral("--format"),
             QStringLiteral("json"), QStringLiteral("--answer"), QStringLiteral("Yes")});
    // The printed command line is the updater path, a space, then one field string of user name,
    // corporate id, database folder and remote file, each field ending in a bar.
    const QByteArray line = fake.toUtf8() + " ACME MOTORS|123|" + db().toUtf8() + "|au0315.zip|";
    EXPECT_EQ(r.out.trimmed(),
              "{\"last_update\":\"1/1/1990\",\"update\":\"YES\",\"crucial\":true,\"updater\":\"" + line + "\"}");
    // Without --run-updater the line is only printed, so the marker must not exist.
    EXPECT_FALSE(QFile::exists(marker));
    r = run({QStringLiteral("update-check"), QStringLiteral("--db"), db(), QStringLiteral("--format"),
             QStringLiteral("json"), QStringLiteral("--answer"), QStringLiteral("Yes"), QStringLiteral("--run-updater")});
    // The updater runs apart from the program, so the test polls for the marker up to 100 times at
    // 50 ms, about five seconds in all.
    for (int i = 0; i < 100 && !QFile::exists(marker); ++i)
        QThread::msleep(50);
    QFile m(marker);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    // One argument, passed as it is (blanks inside, no shell in between).
    EXPECT_EQ(m.readAll(), QByteArray("ACME MOTORS|123|") + db().toUtf8() + "|au0315.zip|");

    // support-ticket sends one message; the test server keeps the request so the sent Message
    // element can be checked.
    r = run({QStringLiteral("support-ticket"), QStringLiteral("--db"), db(), QStringLiteral("--message"),
             QStringLiteral("Help & more"), QStringLiteral("--contact"), QStringLiteral("bob"), QStringLiteral("--phone"),
             QStringLiteral("555-555-5555"), QStringLiteral("--email"), QStringLiteral("b@x.com"),
             QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(r.rc, 0) << r.err.constData();
    EXPECT_EQ(r.out.trimmed(), QByteArray("{\"sent\":true,\"missing\":null}"));
    // The message starts with a contact line built from the upper-cased contact name, the phone
    // and the e-mail, then CRLF and the text with & replaced by +.
    EXPECT_EQ(server.requests().last().element("Message"),
              QByteArray("Contact BOB - 555-555-5555 or b@x.com - about the following...\r\nHelp + more"));
}
