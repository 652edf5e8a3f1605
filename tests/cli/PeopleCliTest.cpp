/*
 * Runs the built command-line program as a child process against a fresh sales database and checks
 * its people listing, its credit-request command and its errors on a damaged customers table. The
 * PeopleCli fixture builds the database folder in a temporary directory and seeds three customers.
 * Its run helper starts the program and collects its exit code, stdout and stderr. Each test then
 * drives the program only through arguments and reads back plain text, JSON, or files the program
 * leaves in the folder.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "sales/DamagedFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace vk;

namespace {

struct PeopleCli : ::testing::Test {
    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<Database> db;

    void SetUp() override
    {
        // The folder name holds a space, so every path handed to the program must survive it as
        // one argument.
        folder = dir.filePath(QStringLiteral("db folder"));
        createDatabaseFiles(folder);
        db = std::make_unique<Database>(dbfile::path(folder, DbFile::Sales));
        // The doubled quote is SQL escaping, so the stored last name is O'Brien. The tests expect
        // these rows to get IDs 1 to 3 in this order, and rely on the first row's phone, address
        // and Social Security number.
        db->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [First Name], [City], [Home Phone], [Address], "
                                "[State], [Zip Code], [Social Security]) VALUES "
                                "('O''Brien', 'PAT', 'AMES', '5155550101', '12 ELM ST', 'IA', '50010', '123-45-6789'), "
                                "('OBRIEN', 'AL', 'MESA', '', 'MAIN', 'AZ', '85201', ''), "
                                "('100% AUTO', 'X', '', '', '', '', '', '')"));
    }
    struct Result {
        int rc;
        QString out, err;
        // Text that is not a JSON object gives an empty object, so value() then reads as 0, false
        // or an empty string.
        QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
    };
    // Takes the list by value because the settings arguments are prepended to this copy.
    Result run(QStringList args)
    {
        // Points the program at a settings file inside the temporary directory, so a run never
        // reads or writes settings outside the test.
        args.prepend(dir.filePath(QStringLiteral("settings.ini")));
        args.prepend(QStringLiteral("--settings"));
        QProcess p;
        p.start(QStringLiteral(VK_CLI), args);
        // EXPECT rather than ASSERT, so a run that times out after 60 s still returns whatever
        // output it produced.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
};

} // namespace

TEST_F(PeopleCli, PeopleListsWithTheWindowsSearch)
{
    const Result r = run({QStringLiteral("people"), QStringLiteral("--db"), folder, QStringLiteral("--kind"),
                          QStringLiteral("customers"), QStringLiteral("--search"), QStringLiteral("o'b"),
                          QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // The search comes back upper-cased, and the stored digits come back formatted as (515)
    // 555-0101. OBRIEN has no apostrophe, so it does not match "O'B", which leaves a count of 1.
    EXPECT_EQ(r.out.trimmed(),
              QStringLiteral("{\"kind\":\"customers\",\"search\":\"O'B\",\"order\":\"Order By [ID] Asc\",\"people\":"
                             "[{\"ID\":1,\"Last Name\":\"O'Brien\",\"First Name\":\"PAT\",\"City\":\"AMES\",\"State\":"
                             "\"IA\",\"Home Phone\":\"(515) 555-0101\"}],\"count\":1}"));
    const Result percent = run({QStringLiteral("people"), QStringLiteral("--db"), folder, QStringLiteral("--kind"),
                                QStringLiteral("customers"), QStringLiteral("--search"), QStringLiteral("1%"),
                                QStringLiteral("--format"), QStringLiteral("json")});
    // If % acted as a wildcard, "1%" would match "100% AUTO". A count of 0 shows it is taken as a
    // literal character.
    EXPECT_EQ(percent.json().value(QStringLiteral("count")).toInt(), 0);
    const Result all = run({QStringLiteral("people"), QStringLiteral("--db"), folder, QStringLiteral("--kind"),
                            QStringLiteral("reps"), QStringLiteral("--format"), QStringLiteral("json")});
    // A kind with no rows is still a success, with a count of 0.
    EXPECT_EQ(all.rc, 0);
    EXPECT_EQ(all.json().value(QStringLiteral("count")).toInt(), 0);
    // An unaccepted kind exits with 2, unlike the 1 this file sees for failures of a command that
    // did run.
    EXPECT_EQ(run({QStringLiteral("people"), QStringLiteral("--db"), folder, QStringLiteral("--kind"),
                   QStringLiteral("buyers")})
                  .rc,
              2);
}

TEST_F(PeopleCli, CreditRequestWritesTheFileStartsTheProgramAndMasksTheNumbers)
{
    QDir(folder).mkpath(QStringLiteral("Credit"));
    // Without the program: the file is written, the notice shown, exit 1.
    const Result missing = run({QStringLiteral("credit-request"), QStringLiteral("--db"), folder,
                                QStringLiteral("--customer"), QStringLiteral("1"), QStringLiteral("--bureaus"),
                                QStringLiteral("EQ,TU"), QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(missing.rc, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("The credit bureau software was not found")));
    // started is false here, and a non-JSON stdout would also read as false.
    EXPECT_FALSE(missing.json().value(QStringLiteral("started")).toBool());

    const QString program = QDir(folder).filePath(QStringLiteral("cv6req"));
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes the argument count to a relative path and then renames it. The poll
        // below therefore never sees a half-written args.txt, and the file lands in the program's
        // working directory.
        f.write("#!/bin/sh\nprintf '%s\\n' \"$#\" > args.tmp && mv args.tmp args.txt\n");
        f.close();
        // Only the owner bit is set, which is enough for the test user to execute the script.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const Result r = run({QStringLiteral("credit-request"), QStringLiteral("--db"), folder, QStringLiteral("--customer"),
                          QStringLiteral("1"), QStringLiteral("--bureaus"), QStringLiteral("EQ,TU"),
                          QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const QJsonObject o = r.json();
    EXPECT_EQ(o.value(QStringLiteral("profile")).toInt(), 1);
    EXPECT_EQ(o.value(QStringLiteral("type")).toString(), QStringLiteral("I"));
    EXPECT_EQ(o.value(QStringLiteral("bureaus")).toArray(), (QJsonArray{QStringLiteral("EQ"), QStringLiteral("TU")}));
    EXPECT_TRUE(o.value(QStringLiteral("started")).toBool());
    const QJsonArray fields = o.value(QStringLiteral("fields")).toArray();
    ASSERT_EQ(fields.size(), 50);
    EXPECT_EQ(fields[0].toString(), QStringLiteral("O'Brien"));
    EXPECT_EQ(fields[5].toString(), QStringLiteral("12"));
    // The displayed Social Security number keeps only its last four digits.
    EXPECT_EQ(fields[17].toString(), QStringLiteral("*****6789"));
    EXPECT_EQ(fields[27].toString(), QStringLiteral("Y"));
    EXPECT_EQ(fields[30].toString(), QStringLiteral("Y"));
    EXPECT_EQ(fields[31].toString(), QStringLiteral("N"));
    // Checks both the dashed form and the digits-only form in every stream of both runs, including
    // the failed one.
    for (const QString& text : {r.out, r.err, missing.out, missing.err})
        EXPECT_FALSE(text.contains(QStringLiteral("123456789")) || text.contains(QStringLiteral("123-45-6789")));
    QFile request(QDir(folder).filePath(QStringLiteral("cv6.req")));
    ASSERT_TRUE(request.open(QIODevice::ReadOnly));
    // Only the request file holds the unmasked number, stored without dashes and followed by the
    // request type I.
    EXPECT_TRUE(QString::fromUtf8(request.readAll()).contains(QStringLiteral("|123456789|I|")));
    QDeadlineTimer deadline(20000);
    const QString args = QDir(folder).filePath(QStringLiteral("args.txt"));
    // The program is started without being waited for, so this polls every 20 ms for up to 20 s.
    while (!QFileInfo::exists(args) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(args)) << "the program was started in the database folder";

    // A joint request without a spouse is refused with the message of the last blank box.
    const Result joint = run({QStringLiteral("credit-request"), QStringLiteral("--db"), folder,
                              QStringLiteral("--customer"), QStringLiteral("1"), QStringLiteral("--joint"),
                              QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(joint.rc, 1);
    EXPECT_TRUE(joint.err.contains(QStringLiteral("Spouses Social Security # cannot be left blank!")));
    EXPECT_EQ(joint.json().value(QStringLiteral("focus")).toString(), QStringLiteral("mskSS1"));
    // A refused request carries no request object, only the error and the control to focus.
    EXPECT_TRUE(joint.json().value(QStringLiteral("request")).isNull());
}

TEST_F(PeopleCli, ADamagedPeopleTableIsAnErrorNotAnEmptyList)
{
    // Six hundred rows with 200-character addresses spread the table over many pages. That lets
    // GarbageLastLeaf damage a page other than the root.
    db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                            "INSERT INTO [Customers] ([Last Name], [Address]) SELECT 'SMITH', printf('%0200d', i) FROM n"));
    // Closes the connection before the folder is renamed and copied, so the copy holds the
    // finished file.
    db.reset();
    const QString clean = dir.filePath(QStringLiteral("clean"));
    // The renamed folder is the pristine copy. Each case rebuilds the database folder from it, so
    // no damage carries over into the next case.
    ASSERT_TRUE(QDir().rename(folder, clean));
    const struct {
        test::lists::Damage damage;
        QStringList search;  // a search reads the IDs through the name's order
    } cases[] = {
        {test::lists::Damage::ZeroBytes, {}},     {test::lists::Damage::GarbageHeader, {}},
        {test::lists::Damage::GarbageRootPage, {}}, {test::lists::Damage::TextFile, {}},
        {test::lists::Damage::GarbageLastLeaf, {QStringLiteral("--search"), QStringLiteral("SM")}},
    };
    for (const auto& c : cases) {
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& name : QDir(clean).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(QDir(clean).filePath(name), QDir(folder).filePath(name)));
        // Damages only the Customers table of the sales file. The other files stay intact.
        test::lists::damageFile(dbfile::path(folder, DbFile::Sales), c.damage, QStringLiteral("Customers"));
        const QStringList list = QStringList{QStringLiteral("people"), QStringLiteral("--db"), folder,
                                             QStringLiteral("--kind"), QStringLiteral("customers")} +
                                 c.search;
        Result r = run(list);
        EXPECT_EQ(r.rc, 1) << test::lists::damageName(c.damage) << ": " << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("The customers list could not be read: ")))
            << test::lists::damageName(c.damage) << ": " << r.err.toStdString();
        // No "Records =" line means the program did not print an empty list in place of the error.
        EXPECT_FALSE(r.out.contains(QStringLiteral("Records ="))) << test::lists::damageName(c.damage);
        // Repeats the same case in JSON, where the error must appear under error and the count key
        // must be absent.
        r = run(list + QStringList{QStringLiteral("--format"), QStringLiteral("json")});
        EXPECT_EQ(r.rc, 1) << test::lists::damageName(c.damage);
        EXPECT_TRUE(r.json()[QStringLiteral("error")].toString().startsWith(QStringLiteral("The customers list could not be read: ")))
            << test::lists::damageName(c.damage) << ": " << r.out.toStdString();
        EXPECT_FALSE(r.json().contains(QStringLiteral("count"))) << test::lists::damageName(c.damage);
    }
}
