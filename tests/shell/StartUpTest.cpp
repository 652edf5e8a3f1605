/*
 * Tests the start-up steps: installing a replacement database from a password-protected archive
 * beside the program, asking for the database folder, recreating the sales database from a
 * template, the main-window settings and small shell helpers, navigation sounds, and the
 * first-start offer of a demo folder. Each test builds a fresh TestEnv with its own program and
 * database folders, settings file and scripted prompter. It queues the answers the prompter will
 * give, runs StartUp::run or a single step, and then checks the files on disk, the stored settings
 * and what the prompter recorded.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "shell/Navigation.h"
#include "shell/ShellModels.h"
#include "shell/StartUp.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zip.h>

using namespace vk;
using test::TestEnv;

namespace {

// A zip archive whose entries are encrypted with the traditional method.
void makeArchive(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries, const char* password)
{
    // ZIP_TRUNCATE makes a rewrite of an existing path start from an empty archive, which the
    // second half of the first test relies on when it reuses the same archive path.
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, data] : entries) {
        // The data is copied into malloc'd memory because zip_source_buffer is given freep = 1, so
        // libzip releases the buffer with free() once the source is done; the QByteArray's own
        // storage must not be handed over.
        auto* copy = static_cast<char*>(malloc(static_cast<size_t>(data.size())));
        memcpy(copy, data.constData(), static_cast<size_t>(data.size()));
        zip_source_t* src = zip_source_buffer(za, copy, static_cast<zip_uint64_t>(data.size()), 1);
        // ZIP_FL_OVERWRITE replaces an entry of the same name instead of making zip_file_add fail.
        const zip_int64_t idx = zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
        ASSERT_GE(idx, 0);
        // Encryption is set per entry, so every entry of the archive needs the same password to be
        // read back.
        ASSERT_EQ(zip_file_set_encryption(za, static_cast<zip_uint64_t>(idx), ZIP_EM_TRAD_PKWARE, password), 0);
    }
    // The archive is only written to disk by zip_close; an ASSERT failing here or above returns
    // from this void helper early.
    ASSERT_EQ(zip_close(za), 0);
}

// The result of open is ignored, so a missing file reads as an empty array and the comparisons
// that use it fail instead of crashing.
QByteArray read(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST(StartUp, ReplacementDatabaseIsInstalledOnce)
{
    TestEnv env;
    createDatabaseFiles(env.dbFolder());
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("DB Path"), env.dbFolder());
    const QString archive = env.programFolder() + QStringLiteral("/qfs.dbr");
    // The entry name is lower case while the folder already holds the sales file, so the count
    // below checks that names are matched without regard to case.
    makeArchive(archive, {{QStringLiteral("vkp.mdb"), QByteArray("replacement")}}, "kelpfin");

    ASSERT_TRUE(StartUp(*env.ctx).run());
    EXPECT_EQ(read(dbfile::path(env.dbFolder(), DbFile::Sales)), QByteArray("replacement"));
    // The file of the same name was replaced, not joined by a second one.
    int salesFiles = 0;
    for (const QString& f : QDir(env.dbFolder()).entryList(QDir::Files))
        salesFiles += f.compare(QStringLiteral("VKP.MDB"), Qt::CaseInsensitive) == 0;
    EXPECT_EQ(salesFiles, 1);
    EXPECT_FALSE(QFile::exists(archive));
    // This flag is what makes the later checkDbReplace call ignore a fresh archive.
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("OrigDBReplaced")), QStringLiteral("YES"));
    // The replacement here is no database, so the upgrade that follows says so.
    const QStringList messages = env.prompter.messages();
    // Exactly two messages are expected: the install notice first, then the report of the upgrade
    // that run performs after the replacement.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], QStringLiteral("Your new database has been successfully installed!"));
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("The databases could not be brought up to date:"))) << messages[1].toStdString();
    EXPECT_TRUE(QDir(env.dbFolder()).exists(QStringLiteral("Credit")));
    EXPECT_TRUE(QDir(env.programFolder()).exists(QStringLiteral("Data")));

    // Once replaced, a new archive is ignored and kept.
    env.prompter.clear();
    // The same password and an upper-case name are used, so only the stored flag can explain why
    // this archive is left alone.
    makeArchive(archive, {{QStringLiteral("VKP.MDB"), QByteArray("second")}}, "kelpfin");
    StartUp(*env.ctx).checkDbReplace();
    EXPECT_TRUE(QFile::exists(archive));
    EXPECT_EQ(read(dbfile::path(env.dbFolder(), DbFile::Sales)), QByteArray("replacement"));
    EXPECT_TRUE(env.prompter.messages().isEmpty());
}

TEST(StartUp, AFailedUnpackIsReportedAndTriedAgainNextTime)
{
    TestEnv env;
    env.ctx->dbFolder = env.dbFolder();
    const QString archive = env.programFolder() + QStringLiteral("/qfs.dbr");
    makeArchive(archive, {{QStringLiteral("VKP.MDB"), QByteArray("x")}}, "other password");
    // The password does not match the archive's, so unpacking fails.
    StartUp(*env.ctx).checkDbReplace();
    ASSERT_EQ(env.prompter.messages().size(), 1);
    EXPECT_TRUE(env.prompter.messages()[0].startsWith(
        QStringLiteral("While trying to replace the database an error occured!\r\n\r\nError# ")));
    EXPECT_TRUE(QFile::exists(archive));
    // The flag stays unset after a failure, which is what lets the next start try the same archive
    // again.
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("OrigDBReplaced")), QString());

    // Entries that would land outside the folder refuse the whole archive.
    const QString evil = env.path(QStringLiteral("evil.zip"));
    makeArchive(evil, {{QStringLiteral("VKP.MDB"), QByteArray("x")}, {QStringLiteral("../escape.txt"), QByteArray("x")}},
                "kelpfin");
    // A nonzero result means refusal; the check that VKP.MDB was not written shows the whole
    // archive is rejected, not only the escaping entry.
    EXPECT_NE(unpackArchive(evil, env.dbFolder(), QStringLiteral("kelpfin")), 0);
    EXPECT_FALSE(QFile::exists(env.path(QStringLiteral("escape.txt"))));
    EXPECT_FALSE(QFile::exists(env.dbFolder() + QStringLiteral("/VKP.MDB")));
}

TEST(StartUp, AsksForTheDatabaseFolderUntilVkpMdbIsChosen)
{
    TestEnv env;
    createDatabaseFiles(env.dbFolder());
    QFile::rename(dbfile::path(env.dbFolder(), DbFile::Sales), env.dbFolder() + QStringLiteral("/vkp.mdb"));
    // The stored path names a folder that does not exist, so run has to ask for the file.
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("DB Path"), env.path(QStringLiteral("nowhere")));
    // The first pick is another file in the right folder and is refused with one message; the
    // second is accepted although it is lower case.
    env.prompter.queueFile(env.dbFolder() + QStringLiteral("/VKPMISC.MDB"));
    env.prompter.queueFile(env.dbFolder() + QStringLiteral("/vkp.mdb"));
    ASSERT_TRUE(StartUp(*env.ctx).run());
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("The file that you selected was not {VKP.MDB}.  Please try again!")});
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("DB Path")), env.dbFolder());
    EXPECT_EQ(env.ctx->dbFolder, env.dbFolder());

    // Cancelling the dialog ends the program.
    TestEnv other;
    // This environment has no files queued, so the file prompt gets no answer and run returns
    // false.
    EXPECT_FALSE(StartUp(*other.ctx).run());
}

// An answer of "yes" replaces and deletes the template, "YES/KEEP" replaces and keeps it, and any
// other answer, including an empty one, leaves both files alone.
TEST(DefaultSettings, RecreateAsksForYesAndKeepsTheTemplateOnRequest)
{
    const struct {
        const char* answer;
        bool replaced;
        bool templateKept;
    } cases[] = {{"yes", true, false}, {"YES/KEEP", true, true}, {"no", false, true}, {"", false, true}};
    for (const auto& c : cases) {
        TestEnv env;
        createDatabaseFiles(env.dbFolder());
        QDir(env.programFolder()).mkpath(QStringLiteral("Data"));
        const QString templ = env.programFolder() + QStringLiteral("/Data/vkp.mdb");
        QFile t(templ);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("empty template");
        t.close();
        // closed counts calls to closeVisibleForms, which must happen exactly once, and only when
        // the database is really replaced.
        int closed = 0;
        env.ctx->closeVisibleForms = [&] {
            ++closed;
            return true;
        };
        DefaultSettings d(*env.ctx);
        env.prompter.queueInput(QString::fromUtf8(c.answer));
        EXPECT_EQ(d.recreate(), c.replaced) << c.answer;
        EXPECT_EQ(read(dbfile::path(env.dbFolder(), DbFile::Sales)) == QByteArray("empty template"), c.replaced) << c.answer;
        EXPECT_EQ(QFile::exists(templ), c.templateKept) << c.answer;
        EXPECT_EQ(closed, c.replaced ? 1 : 0);
        const auto inputs = env.prompter.records(ScriptedPrompter::Kind::Input);
        // Each case is asked exactly once, even when the answer is empty.
        ASSERT_EQ(inputs.size(), 1u);
        EXPECT_EQ(inputs[0].title, QStringLiteral("Recreate database"));
        EXPECT_TRUE(inputs[0].text.endsWith(QStringLiteral("Type YES to continue...")));
        EXPECT_EQ(env.prompter.messages().size(), c.replaced ? 1 : 0);
    }
    // Without a template: a beep and the notice.
    TestEnv env;
    DefaultSettings d(*env.ctx);
    // With no Data/vkp.mdb template, recreate fails before any question is asked.
    EXPECT_FALSE(d.recreate());
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("Unable to recreate database at this time!")});
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Beep).size(), 1u);
}

TEST(ShellModels, WindowSettingsPasswordAndWebLink)
{
    TestEnv env;
    // A fresh settings file gives these defaults.
    MainWindowSettings s = MainWindowSettings::read(*env.ctx);
    EXPECT_EQ(s.width, 8550);
    EXPECT_EQ(s.height, 7425);
    EXPECT_EQ(s.barWidth, 1500);
    EXPECT_EQ(s.barAlign, 3);
    s.state = 2;
    s.width = 100;
    s.save(*env.ctx);
    // A maximized window keeps the normal size saved before.
    EXPECT_EQ(MainWindowSettings::read(*env.ctx).width, 8550);
    EXPECT_EQ(MainWindowSettings::read(*env.ctx).state, 2);

    // The password comparison is case-sensitive.
    EXPECT_TRUE(passwordAccepted(*env.ctx, QStringLiteral("quorvane")));
    EXPECT_FALSE(passwordAccepted(*env.ctx, QStringLiteral("QUORVANE")));

    // Without web.txt the link is empty; with it, only the first line is used, and its newline is
    // dropped.
    EXPECT_EQ(webLink(env.programFolder()), QString());
    QFile web(env.programFolder() + QStringLiteral("/web.txt"));
    ASSERT_TRUE(web.open(QIODevice::WriteOnly));
    web.write("www.quillfern.com\nsecond line\n");
    web.close();
    EXPECT_EQ(webLink(env.programFolder()), QStringLiteral("www.quillfern.com"));
}

TEST(Navigation, SoundsPlayOnlyWhenOnAndPresent)
{
    TestEnv env;
    Navigation nav(*env.ctx);
    // The item sound is empty until its wave file exists in the program folder, which shows the
    // Sound setting is treated as on when it is absent.
    EXPECT_EQ(nav.itemSound(), QString());
    QFile wav(env.programFolder() + QStringLiteral("/3DBINK.WAV"));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.close();
    EXPECT_EQ(nav.itemSound(), wav.fileName());
    EXPECT_EQ(nav.groupSound(), QString());
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Sound"), 0);
    // Turning Sound off silences the item sound even though its file is present.
    EXPECT_EQ(nav.itemSound(), QString());
}

// The first start of an installed program (a share/velkora folder beside the program
// folder) with no "DB Path": Yes makes the demo folder, No asks for a VKP.MDB, Cancel
// ends; a demo that cannot be made is reported and asked again, leaving nothing behind.
TEST(StartUp, FirstStartOfAnInstalledProgramOffersTheDemoOrAFolder)
{
    // The title and the text prefix at 263 together pick out the first-start question among all
    // recorded messages.
    const QString question = QStringLiteral("Database Folder");
    struct Case {
        const char* name;
        std::vector<MsgAnswer> answers;
        bool installed;
        bool settingStored;
        bool blocked;  // the demo's place is taken by a file
        bool go;
        QString expectFolder;  // "demo", "db" or empty
        int questions;
    };
    const std::vector<Case> cases = {
        {"yes makes the demo", {MsgAnswer::Yes}, true, false, false, true, QStringLiteral("demo"), 1},
        {"no asks for the sales database", {MsgAnswer::No}, true, false, false, true, QStringLiteral("db"), 1},
        {"cancel ends the program", {MsgAnswer::Cancel}, true, false, false, false, QString(), 1},
        {"a blocked demo is told and asked again", {MsgAnswer::Yes, MsgAnswer::Cancel}, true, false, true, false,
         QString(), 2},
        {"a build folder asks for the file at once", {}, false, false, false, true, QStringLiteral("db"), 0},
        {"a stored path asks for the file at once", {}, true, true, false, true, QStringLiteral("db"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        createDatabaseFiles(env.dbFolder());
        if (c.installed)
            QDir().mkpath(env.path(QStringLiteral("share/velkora")));
        if (c.settingStored)
            env.settings->save(QStringLiteral("Settings"), QStringLiteral("DB Path"), env.path(QStringLiteral("gone")));
        const QString demo = env.path(QStringLiteral("home/Velkora Demo"));
        if (c.blocked) {
            QDir().mkpath(env.path(QStringLiteral("home")));
            // A plain file at the demo path makes creating the demo folder fail.
            QFile block(demo);
            ASSERT_TRUE(block.open(QIODevice::WriteOnly));
        }
        for (MsgAnswer a : c.answers)
            env.prompter.queueMessageAnswer(a);
        // A file is always queued; only the cases that reach the file prompt take it.
        env.prompter.queueFile(env.dbFolder() + QStringLiteral("/VKP.MDB"));

        // What an installed program writes beside itself goes to the user's own folder.
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(env.path(QStringLiteral("data-home"))));
        StartUp start(*env.ctx);
        start.setDemoFolder(demo);
        EXPECT_EQ(start.run(), c.go);
        if (c.go) {
            // An installed program keeps its log and Data folder under data-home/velkora; a build
            // folder keeps them in the program folder.
            const QString own = c.installed ? env.path(QStringLiteral("data-home/velkora")) : env.programFolder();
            EXPECT_EQ(env.trace->logFile(), own + QStringLiteral("/Fserror.log"));
            EXPECT_TRUE(QDir(own).exists(QStringLiteral("Data")));
            EXPECT_EQ(QDir(env.programFolder()).exists(QStringLiteral("Data")), !c.installed);
        }
        // qgetenv returns a null array for an unset variable, which tells "unset" apart from "set
        // to empty".
        if (dataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", dataHome);
        int questions = 0;
        for (const auto& r : env.prompter.records(ScriptedPrompter::Kind::Message))
            questions += r.title == question && r.text.startsWith(QStringLiteral("No database folder has been chosen yet."));
        EXPECT_EQ(questions, c.questions);
        const QString folder = c.expectFolder == QLatin1String("demo") ? demo
                               : c.expectFolder == QLatin1String("db") ? env.dbFolder()
                                                                        : QString();
        if (!folder.isEmpty()) {
            EXPECT_EQ(env.ctx->dbFolder, folder);
            EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("DB Path")), folder);
        } else if (!c.settingStored) {
            EXPECT_FALSE(env.settings->contains(QStringLiteral("Settings"), QStringLiteral("DB Path")));
        }
        if (c.expectFolder == QLatin1String("demo")) {
            EXPECT_TRUE(QFile::exists(dbfile::path(demo, DbFile::Sales)));
            EXPECT_TRUE(QFile::exists(dbfile::path(demo, DbFile::Program)));
            // The demo is kept: a later first start (the setting lost) takes it as it is.
            env.settings->remove(QStringLiteral("Settings"), QStringLiteral("DB Path"));
            env.prompter.queueMessageAnswer(MsgAnswer::Yes);
            EXPECT_EQ(start.firstStart(), std::optional<QString>(demo));
        } else {
            // In every case but the demo one, no demo folder exists; the blocked case leaves only
            // its file there.
            EXPECT_FALSE(QFileInfo(demo).isDir());
        }
        if (c.blocked) {
            bool told = false;
            for (const QString& m : env.prompter.messages())
                told = told || m.startsWith(QStringLiteral("The demo database folder could not be created:"));
            EXPECT_TRUE(told);
            // Nothing half made is left beside it.
            EXPECT_EQ(QDir(env.path(QStringLiteral("home"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{QStringLiteral("Velkora Demo")});
        }
    }
}
