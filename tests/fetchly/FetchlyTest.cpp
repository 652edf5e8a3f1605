/*
 * Tests the fetchly updater at three levels: command-line parsing and FTP helpers as plain
 * functions, the built fetchly program run as a child process, and the UpdateWizard class
 * in-process. In the middle level the program talks to a loopback FTP server and a SOAP test
 * server. The FetchlyRun fixture builds a throwaway tree in a temporary folder: an FTP root, a
 * program folder, a data target and a config folder. Its run() reads back the message boxes
 * fetchly logs as JSON lines. Whole folder trees are compared by content hash before and after
 * each run, so a refused update must leave every file as it was, inside and outside the target.
 */
#include "backup/ZipArchive.h"
#include "fetchly/FetchlyCommandLine.h"
#include "fetchly/FtpDownload.h"
#include "fetchly/UpdateWizard.h"
#include "support/SoapTestServer.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <zip.h>

using namespace vk;
using namespace vk::fetchly;
using vk::test::SoapTestServer;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates any missing parent folders first, since QFile::open does not create them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file reads as an empty array, so a comparison against expected
    // content fails rather than stopping the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An archive with the given entries (names as they stand, also unsafe ones).
void writeZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& entries)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    int ze = 0;
    // ZIP_TRUNCATE starts from an empty archive even if one already exists at the path; ze
    // receives libzip's error code if opening fails.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &ze);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
        // At least one byte is allocated so an empty entry still gets a buffer. The copy is needed
        // because the source is told to free it (last argument 1) once libzip is done with it.
        void* copy = malloc(static_cast<size_t>(std::max<qsizetype>(data.size(), 1)));
        memcpy(copy, data.constData(), static_cast<size_t>(data.size()));
        // ZIP_FL_OVERWRITE replaces an entry of the same name. Names are passed unchanged, so an
        // entry such as "../evil" goes into the archive as written.
        ASSERT_GE(zip_file_add(z, name.constData(), zip_source_buffer(z, copy, static_cast<zip_uint64_t>(data.size()), 1),
                               ZIP_FL_OVERWRITE),
                  0);
    }
    // libzip writes the entries to disk only when the archive is closed.
    ASSERT_EQ(zip_close(z), 0);
}

// Every file under a folder (relative name) with its content's hash.
QMap<QString, QByteArray> tree(const QString& folder)
{
    QMap<QString, QByteArray> m;
    // Hidden files are included so dot-files left behind by a run are caught too. Keys are
    // relative to the folder with forward slashes, e.g. "forms/new.rpt".
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // Hashing keeps the map small while still detecting any change of content.
        m.insert(QDir(folder).relativeFilePath(p), QCryptographicHash::hash(readFile(p), QCryptographicHash::Sha256));
    }
    return m;
}

} // namespace

// Each case holds a raw line, the fields expected after parsing and whether it counts as crucial.
// Text after the last bar is dropped: "ACME MOTORS|123" yields only "ACME MOTORS". The whole line
// is trimmed but the fields are not, so " A B | C D |" keeps "A B " and " C D ". At most four
// fields are kept. In these cases crucial() is true exactly when a non-empty third field exists,
// as with "/srv/db", even when the fourth field lacks its bar.
TEST(FetchlyCommandLine, AFieldCountsOnlyWhenABarClosesIt)
{
    struct Case {
        const char* line;
        QStringList fields;
        bool crucial;
    };
    const Case cases[] = {
        {"ACME MOTORS|123|", {"ACME MOTORS", "123"}, false},
        {"ACME MOTORS|123", {"ACME MOTORS"}, false},  // no closing bar: no user ID
        {"  ACME MOTORS|123|  ", {"ACME MOTORS", "123"}, false},
        {"ACME MOTORS|123|/srv/db|au0315.zip|", {"ACME MOTORS", "123", "/srv/db", "au0315.zip"}, true},
        {"ACME MOTORS|123|/srv/db|au0315.zip|extra|more|", {"ACME MOTORS", "123", "/srv/db", "au0315.zip"}, true},
        {"ACME MOTORS|123|/srv/db|au0315.zip", {"ACME MOTORS", "123", "/srv/db"}, true},
        {"ACME MOTORS|123||x.zip|", {"ACME MOTORS", "123", "", "x.zip"}, false},
        {"", {}, false},
        {"no bar at all", {}, false},
        {"|", {""}, false},
        {"||||", {"", "", "", ""}, false},
        {" A B | C D |", {"A B ", " C D "}, false},
    };
    for (const Case& c : cases) {
        const CommandLine l = parseCommandLine(QLatin1String(c.line));
        EXPECT_EQ(l.fields, c.fields) << c.line;
        EXPECT_EQ(l.crucial(), c.crucial) << c.line;
        // userName and remoteFile follow fields 0 and 3; QStringList::value gives an empty string
        // when a field is missing.
        EXPECT_EQ(l.userName, c.fields.value(0)) << c.line;
        EXPECT_EQ(l.remoteFile, c.fields.value(3)) << c.line;
    }
}

TEST(FetchlyFtp, OnlyTheFourTransferRepliesAreAccepted)
{
    // Of the codes listed, acceptedReply takes only 125, 150, 226 and 250; the neighbouring 1xx,
    // 2xx, 4xx and 5xx replies must all be refused.
    for (int code : {100, 120, 125, 150, 200, 213, 221, 226, 227, 229, 250, 257, 331, 421, 425, 426, 450, 451, 550, 552})
        EXPECT_EQ(FtpDownload::acceptedReply(code), code == 125 || code == 150 || code == 226 || code == 250) << code;
    // The two trailing members stay empty; the expected URLs below are built from host and port
    // alone.
    FtpDownload d({QStringLiteral("127.0.0.1"), 2121, {}, {}});
    // An absolute folder gets its leading slash escaped as %2F, so the FTP path starts at the
    // server root rather than the login folder. A relative folder is appended as it is, and both
    // forms end with a slash.
    EXPECT_EQ(d.folderUrl(QStringLiteral("/wwwroot/PUF")), QStringLiteral("ftp://127.0.0.1:2121/%2Fwwwroot/PUF/"));
    EXPECT_EQ(d.folderUrl(QStringLiteral("wwwroot/_private")), QStringLiteral("ftp://127.0.0.1:2121/wwwroot/_private/"));
}

namespace {

// The loopback FTP server, the SOAP server and a program folder holding a copy of fetchly.
struct FetchlyRun : ::testing::Test {
    // Holds the FTP root, program, data and config folders; all are removed when the test ends.
    QTemporaryDir dir;
    // The Python FTP server; it prints its listening port as the first line on stdout.
    QProcess ftp;
    int port = 0;
    // Answers every request with a success reply; requests() records what fetchly sent.
    std::unique_ptr<SoapTestServer> soap;
    QString root() const { return dir.filePath(QStringLiteral("ftproot")); }
    QString program() const { return dir.filePath(QStringLiteral("program")); }
    QString target() const { return dir.filePath(QStringLiteral("data")); }
    QString config() const { return dir.filePath(QStringLiteral("config")); }

    void SetUp() override
    {
        QDir().mkpath(root() + QStringLiteral("/wwwroot/PUF"));
        QDir().mkpath(root() + QStringLiteral("/wwwroot/_private"));
        QDir().mkpath(program());
        QDir().mkpath(target());
        // fetchly runs from its own copy, so the files it downloads beside itself land in
        // program() and not in the build tree.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VK_FETCHLY), program() + QStringLiteral("/fetchly")));
        // Owner read, write and execute, so the copy can be started.
        QFile::setPermissions(program() + QStringLiteral("/fetchly"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The script gets the root folder, then the user and password that fetchly.ini also names.
        ftp.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(VK_FTP_SERVER), root(), QStringLiteral("vkupdate"), QStringLiteral("s3cret")});
        ASSERT_TRUE(ftp.waitForStarted());
        // Allows up to 20 seconds for the port line; on timeout the server's stderr is shown.
        ASSERT_TRUE(ftp.waitForReadyRead(20000)) << ftp.readAllStandardError().constData();
        // A non-numeric line converts to 0, which the next check rejects.
        port = ftp.readLine().trimmed().toInt();
        ASSERT_GT(port, 0);
        // The reply fields are fixed, with ServerERRORNum 0, so every report fetchly sends is
        // answered as a success.
        soap = std::make_unique<SoapTestServer>([](const SoapTestServer::Request& r, int) {
            return SoapTestServer::Response{200, SoapTestServer::reply(r.method(), {{"ServerMSG", "ok"},
                                                                                    {"ServerERROR", ""},
                                                                                    {"ServerERRORNum", "0"},
                                                                                    {"EndUserMSG", ""}})};
        });
        // run() sets config() as XDG_CONFIG_HOME, so these two ini files are the settings fetchly
        // reads: its FTP login and the SOAP host.
        writeFile(config() + QStringLiteral("/Velkora/fetchly.ini"),
                  QStringLiteral("[Settings]\nHost=127.0.0.1\nPort=%1\nUser=vkupdate\nPassword=s3cret\n").arg(port).toUtf8());
        writeFile(config() + QStringLiteral("/Velkora/Velkora.ini"),
                  QStringLiteral("[Options]\nService Host=%1\n").arg(soap->host()).toUtf8());
    }
    void TearDown() override
    {
        // Stops the server so the port is freed and no process outlives the temporary folder.
        ftp.kill();
        ftp.waitForFinished();
    }
    // Runs fetchly --auto and returns the message boxes it showed.
    QList<QJsonObject> run(const QString& commandLine)
    {
        const QString log = dir.filePath(QStringLiteral("messages.jsonl"));
        // Removing the old log keeps boxes from an earlier run out of this run's result.
        QFile::remove(log);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        // The offscreen platform lets the Qt program start without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(program() + QStringLiteral("/fetchly"), {QStringLiteral("--auto"), QStringLiteral("--messages"), log, commandLine});
        // Refusals are reported as boxes, not as a failing exit code, so every run must end with 0
        // within 60 seconds.
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        QList<QJsonObject> boxes;
        // The log holds one JSON object per line, one for each box, read here through its title
        // and text.
        for (const QByteArray& line : readFile(log).split('\n'))
            if (!line.isEmpty())
                boxes << QJsonDocument::fromJson(line).object();
        return boxes;
    }
    QString crucialLine(const QString& remote) const
    {
        // Four closed fields with the data folder third make the line crucial; e.g. remote
        // "evil.zip" gives "ACME MOTORS|123|<dir>/data|evil.zip|".
        return QStringLiteral("ACME MOTORS|123|") + target() + QLatin1Char('|') + remote + QLatin1Char('|');
    }
    // What lies outside the target and program folders.
    QMap<QString, QByteArray> outside()
    {
        // Keys are relative to the temporary folder, so the FTP root (ftproot/...) and any stray
        // file such as "evil" stay in the result.
        QMap<QString, QByteArray> all = tree(dir.path());
        // erase returns the following iterator, so the loop advances on both branches without
        // skipping an entry.
        for (auto it = all.begin(); it != all.end();)
            it = it.key().startsWith(QStringLiteral("data/")) || it.key().startsWith(QStringLiteral("program/")) ||
                         it.key() == QStringLiteral("messages.jsonl") || it.key().startsWith(QStringLiteral("config/"))
                     ? all.erase(it)
                     : std::next(it);
        return all;
    }
};

} // namespace

TEST_F(FetchlyRun, AnOrdinaryUpdateStartsTheDownloadedProgram)
{
    // The downloaded script writes this marker when it runs, which shows that fetchly started it.
    const QString marker = dir.filePath(QStringLiteral("marker.txt"));
    const QByteArray script = QStringLiteral("#!/bin/sh\necho started > '%1'\n").arg(marker).toUtf8();
    writeFile(root() + QStringLiteral("/wwwroot/_private/VKUpdate.exe"), script);
    // The line has a name and an ID but no third field, so this is an ordinary update and no box
    // is expected.
    EXPECT_TRUE(run(QStringLiteral("ACME MOTORS|123|")).isEmpty());
    EXPECT_EQ(readFile(program() + QStringLiteral("/VKUpdate.exe")), script);
    // The started program may finish after fetchly exits, so the marker is polled for up to 100 ×
    // 50 ms = 5 seconds.
    for (int i = 0; i < 100 && !QFile::exists(marker); ++i)
        QThread::msleep(50);
    EXPECT_EQ(readFile(marker), QByteArray("started\n"));
    EXPECT_TRUE(soap->requests().isEmpty());  // the placeholder suggestion sends nothing

    // Beside zentro.exe the product is ZENTRO and its program ZNUpdate.exe; it is not on the server.
    writeFile(program() + QStringLiteral("/zentro.exe"), "z");
    // Exactly one box, naming the missing file in quotes, and nothing is written in its place.
    const QList<QJsonObject> boxes = run(QStringLiteral("ACME MOTORS|123|"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0][QStringLiteral("title")].toString(), QStringLiteral("Download error"));
    EXPECT_TRUE(boxes[0][QStringLiteral("text")].toString().contains(QStringLiteral("'ZNUpdate.exe'")));
    EXPECT_FALSE(QFile::exists(program() + QStringLiteral("/ZNUpdate.exe")));

    // Without a user name (no closing bar) the wizard refuses to run.
    const QList<QJsonObject> refused = run(QStringLiteral("ACME MOTORS"));
    // With no bar the parser yields no fields, so the user name is empty and the run stops before
    // any download.
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0][QStringLiteral("text")].toString(),
              QStringLiteral("The update wizard can only be run from within ZENTRO!"));
    EXPECT_EQ(refused[0][QStringLiteral("title")].toString(), QStringLiteral("Notice"));
}

TEST_F(FetchlyRun, ACrucialUpdateIsCheckedUnpackedAndReportedOrRefusedWithNothingWritten)
{
    const QByteArray rates = "new rate table";
    // The target starts with an old rates.txt to be replaced and a keep.txt that no archive
    // contains.
    writeFile(target() + QStringLiteral("/rates.txt"), "old rate table");
    writeFile(target() + QStringLiteral("/keep.txt"), "untouched");
    writeZip(root() + QStringLiteral("/wwwroot/PUF/au0315.zip"), {{"rates.txt", rates}, {"forms/new.rpt", "form"}});
    // The sidecar follows the sha256sum layout: hex digest, two spaces, file name. It is computed
    // from the archive just written, so it matches.
    writeFile(root() + QStringLiteral("/wwwroot/PUF/au0315.zip.sha256"),
              QCryptographicHash::hash(readFile(root() + QStringLiteral("/wwwroot/PUF/au0315.zip")),
                                       QCryptographicHash::Sha256)
                      .toHex() +
                  "  au0315.zip\n");
    // Besides a normal entry this archive holds "../evil", which would land beside the data folder
    // if extracted as named.
    writeZip(root() + QStringLiteral("/wwwroot/PUF/evil.zip"), {{"rates.txt", "evil rates"}, {"../evil", "x"}});
    writeZip(root() + QStringLiteral("/wwwroot/PUF/au-short.zip"), {{"rates.txt", QByteArray(200000, 'r')}});
    writeZip(root() + QStringLiteral("/wwwroot/PUF/badsum.zip"), {{"rates.txt", "bad"}});
    // badsum.zip gets a sidecar that is not computed from its archive.
    writeFile(root() + QStringLiteral("/wwwroot/PUF/badsum.zip.sha256"), QByteArray(64, '0') + "  badsum.zip\n");

    struct Case {
        const char* remote;
        const char* title;
        const char* textStart;
    };
    // Each refused remote with the box it must produce. Only the archive with the escaping entry
    // gets the NOTICE error; the rest, including missing.zip, which is not on the server, get the
    // download error.
    const Case refusals[] = {
        {"evil.zip", "NOTICE", "Error #13... Crucial update was Unsuccessful!"},
        {"au-short.zip", "Download error", "Unable to download file at this time!  Please try again later!\r\nAborting..."},
        {"badsum.zip", "Download error", "Unable to download file at this time!  Please try again later!\r\nAborting..."},
        {"missing.zip", "Download error", "Unable to download file at this time!  Please try again later!\r\nAborting..."},
    };
    // Taken once: no refusal may add to or change the FTP root or anything else outside the
    // watched folders.
    const auto outsideBefore = outside();
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.remote);
        // A fresh snapshot per case, so each refusal is checked on its own.
        const auto before = tree(target());
        const QList<QJsonObject> boxes = run(crucialLine(QLatin1String(c.remote)));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0][QStringLiteral("title")].toString(), QLatin1String(c.title));
        EXPECT_TRUE(boxes[0][QStringLiteral("text")].toString().startsWith(QLatin1String(c.textStart)))
            << boxes[0][QStringLiteral("text")].toString().toStdString();
        // Not even the archive stays: "au.zip" tells the server which data is installed.
        EXPECT_EQ(tree(target()), before);
        EXPECT_EQ(readFile(target() + QStringLiteral("/rates.txt")), QByteArray("old rate table"));
        EXPECT_EQ(outside(), outsideBefore);
    }
    // target() is dir/data, so "../evil" would resolve to dir/evil.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("evil"))));
    EXPECT_TRUE(soap->requests().isEmpty());  // no report after a failure

    // Only now a valid archive: its sidecar matches, so it is unpacked and reported.
    const QList<QJsonObject> boxes = run(crucialLine(QStringLiteral("au0315.zip")));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0][QStringLiteral("text")].toString(),
              QStringLiteral("Crucial update was successful!  Click Ok to exit the Update Wizard..."));
    EXPECT_EQ(boxes[0][QStringLiteral("title")].toString(), QStringLiteral("NOTICE"));
    // Entries overwrite and add files, including the forms subfolder, while files the archive
    // lacks stay; the archive itself is kept as au.zip.
    EXPECT_EQ(readFile(target() + QStringLiteral("/rates.txt")), rates);
    EXPECT_EQ(readFile(target() + QStringLiteral("/forms/new.rpt")), QByteArray("form"));
    EXPECT_EQ(readFile(target() + QStringLiteral("/keep.txt")), QByteArray("untouched"));
    EXPECT_EQ(readFile(target() + QStringLiteral("/au.zip")), readFile(root() + QStringLiteral("/wwwroot/PUF/au0315.zip")));
    EXPECT_EQ(outside(), outsideBefore);
    const auto sent = soap->requests();
    // The single request is the update report, carrying the name and ID from the first two fields.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].path(), QByteArray("/SVRLogUpdate.asp"));
    EXPECT_EQ(sent[0].header("SOAPMethodName"), QByteArray("urn:myserver/soap:Credit#CreditRequest"));
    EXPECT_EQ(sent[0].body, QByteArray("<SOAP:Envelope xmlns:SOAP=\"urn:schemas-xmlsoap-org:soap.v1\"><SOAP:Header>"
                                       "</SOAP:Header><SOAP:Body><m:CreditRequest xmlns:m=\"urn:myserver/soap:Credit\">"
                                       "<UserName>ACME MOTORS</UserName><UserID>123</UserID></m:CreditRequest></SOAP:Body>"
                                       "</SOAP:Envelope>"));
}

TEST(FetchlyWizard, TheSuggestionGoesOutAsASupportTicketAndThePortBoxKeepsBadAnswersOut)
{
    // In-process: the wizard takes its context from TestEnv instead of a spawned program.
    test::TestEnv env;
    // EndUserMSG has spaces around it, to show that they are trimmed when the message is stored.
    SoapTestServer soap([](const SoapTestServer::Request&, int) {
        return SoapTestServer::Response{200, SoapTestServer::reply("SupportTicket", {{"ServerMSG", "Thanks"},
                                                                                     {"ServerERROR", ""},
                                                                                     {"ServerERRORNum", "0"},
                                                                                     {"EndUserMSG", " Call us "}})};
    });
    // Points the support address at the test server.
    env.settings->save(QStringLiteral("Options"), QStringLiteral("SVR Support"), soap.url(QStringLiteral("/SVRSupport.asp")));
    SettingsStore own(env.path(QStringLiteral("fetchly.ini")), env.programFolder());
    // Name and ID are both closed by bars, so start() accepts the line.
    UpdateWizard w(*env.ctx, own, env.programFolder(), QStringLiteral("SMITH & SONS|77|"));
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.header(), QStringLiteral("Velkora Update Wizard"));
    // With no port stored yet, the caption shows 21.
    EXPECT_EQ(w.portCaption(), QStringLiteral("Port (21)"));
    // The text holds '&', '<' and '>' to show how the body is built. '&' becomes '+' in both name
    // and message, '<' and '>' become entities, and the message gets a "SUGGESTION...\r\n" prefix.
    w.sendSuggestion(QStringLiteral("More plans & <better> forms"));
    ASSERT_EQ(soap.requests().size(), 1);
    EXPECT_EQ(soap.requests()[0].body,
              QByteArray("<SOAP:Envelope xmlns:SOAP=\"urn:schemas-xmlsoap-org:soap.v1\"><SOAP:Header></SOAP:Header>"
                         "<SOAP:Body><m:SupportTicket xmlns:m=\"urn:myserver/soap:Support\"><UserName>SMITH + SONS"
                         "</UserName><UserID>77</UserID><Message>SUGGESTION...\r\nMore plans + &lt;better&gt; forms"
                         "</Message><AppVersion>N/A</AppVersion></m:SupportTicket></SOAP:Body></SOAP:Envelope>"));
    // The server's end-user message is stored trimmed.
    EXPECT_EQ(own.read(QStringLiteral("Settings"), QStringLiteral("Server Message"), QString()), QStringLiteral("Call us"));

    // Each answer with the port expected after it. 2121 and 990 are taken, while "0", "abc" and a
    // blank leave the earlier 2121; Settings/Port matches after every answer.
    for (const auto& [answer, port] : std::vector<std::pair<QString, int>>{
             {QStringLiteral("2121"), 2121}, {QStringLiteral("0"), 2121}, {QStringLiteral("abc"), 2121},
             {QString(), 2121}, {QStringLiteral("990"), 990}}) {
        // A blank answer is queued as a single space.
        env.prompter.queueAnswer(answer.isEmpty() ? QStringLiteral(" ") : answer);
        w.changePort();
        EXPECT_EQ(w.port(), port) << answer.toStdString();
        EXPECT_EQ(own.read(QStringLiteral("Settings"), QStringLiteral("Port"), QString()), QString::number(port));
    }
    EXPECT_EQ(w.portCaption(), QStringLiteral("Port (990)"));
}
