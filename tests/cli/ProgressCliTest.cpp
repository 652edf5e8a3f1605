// velkora-cli's progress bar: on standard error when that is a terminal, and
// nothing at all when it is not; standard output the same either way.

#include "data/DemoData.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vk;

namespace {

struct ChildRun {
    int rc = -1;
    QByteArray out, err;
};

// The program with standard output and error on pipes.
ChildRun piped(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VK_CLI), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

QString shellQuoted(const QString& s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// The program on a terminal (script(1) gives it one); standard output goes to
// outFile when given, otherwise to the terminal too. What the terminal showed.
ChildRun onTerminal(const QStringList& args, const QString& outFile = QString())
{
    QStringList words{shellQuoted(QStringLiteral(VK_CLI))};
    for (const QString& a : args)
        words << shellQuoted(a);
    QString command = words.join(QLatin1Char(' '));
    if (!outFile.isEmpty())
        command += QStringLiteral(" > ") + shellQuoted(outFile);
    QProcess p;
    p.start(QStringLiteral("script"), {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(CliProgress, ABarOnATerminalOnlyAndTheSameOutputEitherWay)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("db"));
    createDemoDatabase(folder);
    const QStringList settings{QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini"))};
    struct Case {
        const char* label;  // the bar's label
        QStringList args;
    };
    const QList<Case> cases = {
        {"backup",
         {QStringLiteral("backup"), QStringLiteral("--db"), folder, QStringLiteral("--to"),
          dir.filePath(QStringLiteral("a/Backup.zip")), QStringLiteral("--format"), QStringLiteral("json")}},
        {"compact", {QStringLiteral("compact"), QStringLiteral("--db"), folder, QStringLiteral("VKP.MDB"),
                     QStringLiteral("--format"), QStringLiteral("json")}},
        {"repair", {QStringLiteral("repair"), QStringLiteral("--db"), folder, QStringLiteral("VKPMISC"),
                    QStringLiteral("--format"), QStringLiteral("json")}},
        {"restore", {QStringLiteral("restore"), QStringLiteral("--db"), folder, QStringLiteral("--from"),
                     dir.filePath(QStringLiteral("a/Backup.zip")), QStringLiteral("--format"), QStringLiteral("json")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Pipes: no bar, no control character, one JSON line.
        const ChildRun p = piped(settings + c.args);
        EXPECT_EQ(p.rc, 0) << p.err.constData();
        EXPECT_FALSE(p.err.contains('\r')) << p.err.constData();
        EXPECT_FALSE(p.err.contains('\x1b')) << p.err.constData();
        EXPECT_FALSE(p.err.contains(QByteArray(c.label) + " [")) << p.err.constData();
        EXPECT_FALSE(p.out.contains('\r'));
        EXPECT_TRUE(QJsonDocument::fromJson(p.out).isObject()) << p.out.constData();

        // A terminal: the bar is drawn in place and wiped at the end.
        const ChildRun t = onTerminal(settings + c.args);
        EXPECT_EQ(t.rc, 0) << t.out.constData();
        EXPECT_TRUE(t.out.contains("\r" + QByteArray(c.label) + " [")) << t.out.constData();
        EXPECT_TRUE(t.out.contains("\r\x1b[K")) << t.out.constData();
        EXPECT_TRUE(t.out.contains("%")) << t.out.constData();

        // Standard output to a file while standard error is the terminal: the file
        // holds exactly what the piped run printed (the backup's archive size aside).
        const QString outFile = dir.filePath(QStringLiteral("out.json"));
        const ChildRun f = onTerminal(settings + c.args, outFile);
        EXPECT_EQ(f.rc, 0);
        EXPECT_TRUE(f.out.contains(QByteArray(c.label) + " [")) << f.out.constData();
        const QByteArray file = fileBytes(outFile);
        EXPECT_FALSE(file.contains('\r'));
        EXPECT_FALSE(file.contains('\x1b'));
        if (QByteArray(c.label) != "backup") {
            EXPECT_EQ(file, p.out);
        } else {
            EXPECT_TRUE(QJsonDocument::fromJson(file).isObject()) << file.constData();
        }
    }
}
