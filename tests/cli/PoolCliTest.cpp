#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "settings/SettingsStore.h"
#include "support/SoapTestServer.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vk;
using vk::test::SoapTestServer;

namespace {

// velkora-cli pool through the real program on a folder whose blocks still sit in
// the sales database.
struct PoolCli : ::testing::Test {
    QTemporaryDir dir;
    QString folder;

    void SetUp() override
    {
        folder = dir.filePath(QStringLiteral("db"));
        createDatabaseFiles(folder);
        Database sales(dbfile::path(folder, DbFile::Sales));
        sales.exec(QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES "
                                  "('2025-03-01', 100, 199, 'Phone')"));
        sales.exec(QStringLiteral("INSERT INTO [Deal] ([Warranty Certificate]) VALUES ('000150'), ('N/A')"));
        sales.exec(QStringLiteral("INSERT INTO [QFS_Server] ([CorpID], [UserName]) VALUES ('123', 'SMITH MOTORS')"));
    }
    QString settingsPath() const { return dir.filePath(QStringLiteral("s.ini")); }
    struct Run {
        int rc = -1;
        QString out;
        QString err;
    };
    Run pool(const QStringList& extra)
    {
        QProcess p;
        p.start(QStringLiteral(VK_CLI), QStringList{QStringLiteral("--settings"), settingsPath(), QStringLiteral("--today"),
                                                    QStringLiteral("2026-03-20"), QStringLiteral("pool")} +
                                            extra);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
};

} // namespace

TEST_F(PoolCli, MovesThePoolOnFirstUseAndPrintsItsNumbers)
{
    const Run r = pool({QStringLiteral("--db"), folder, QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(),
              "{\"blocks\":[{\"start\":100,\"end\":199,\"type\":\"Phone\",\"issued\":\"2025-03-01\"}],"
              "\"next\":\"000152\",\"last\":199,\"remaining\":47,\"high_water\":151}\n");
    EXPECT_TRUE(QFileInfo::exists(dbfile::path(folder, DbFile::Pool)));
    Database sales(dbfile::path(folder, DbFile::Sales));
    EXPECT_EQ(sales.scalar(QStringLiteral("SELECT count(*) FROM [CertificatePool]")).toInt(), 0);

    const Run text = pool({QStringLiteral("--db"), folder});
    ASSERT_EQ(text.rc, 0);
    EXPECT_TRUE(text.out.contains(QStringLiteral("2025-03-01         100         199  Phone"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("Next certificate:  000152\n")));
    EXPECT_TRUE(text.out.contains(QStringLiteral("Remaining:         47\n")));
}

TEST_F(PoolCli, RequestTakesABlockFromTheServer)
{
    SoapTestServer server([](const SoapTestServer::Request&, int) {
        return SoapTestServer::Response{
            200, SoapTestServer::reply("RequestCertificates", {{"BlockStart", "1000"},
                                                               {"BlockEnd", "1999"},
                                                               {"ServerMSG", "Block 1000 - 1999 issued."},
                                                               {"ServerERROR", ""},
                                                               {"ServerERRORNum", "0"}})};
    });
    {
        SettingsStore settings(settingsPath(), dir.path());
        settings.save(QStringLiteral("Options"), QStringLiteral("Service Host"), server.host());
    }
    const Run r = pool({QStringLiteral("--db"), folder, QStringLiteral("--request"), QStringLiteral("--format"),
                        QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(),
              "{\"blocks\":[{\"start\":100,\"end\":199,\"type\":\"Phone\",\"issued\":\"2025-03-01\"},"
              "{\"start\":1000,\"end\":1999,\"type\":\"Internet\",\"issued\":\"2026-03-20\"}],"
              "\"next\":\"000152\",\"last\":1999,\"remaining\":1847,\"high_water\":151}\n");
    EXPECT_TRUE(r.err.contains(QStringLiteral("Block 1000 - 1999 issued.")));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].element("UserName"), QByteArray("SMITH MOTORS"));
    EXPECT_EQ(requests[0].element("UserID"), QByteArray("123"));
}

TEST_F(PoolCli, NeedsAFolderWithASalesDatabase)
{
    EXPECT_EQ(pool({}).rc, 2);
    EXPECT_EQ(pool({QStringLiteral("--db"), dir.filePath(QStringLiteral("missing"))}).rc, 1);
    EXPECT_EQ(pool({QStringLiteral("--db"), dir.path()}).rc, 1);
}
