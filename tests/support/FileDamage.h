#pragma once

// Damaged copies of database files, and commands run where a file is read-only or the
// disk is full, for the tests of what the program reports then.

#include "data/Database.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace vk::test {

// The ways a database file is found damaged.
enum class Damage { ZeroBytes, HalfFile, GarbageHeader, GarbagePage, TextFile };

struct DamageCase {
    Damage damage;
    const char* name;
};

inline const std::vector<DamageCase>& damageCases()
{
    static const std::vector<DamageCase> cases = {{Damage::ZeroBytes, "zero bytes"},
                                                  {Damage::HalfFile, "half a file"},
                                                  {Damage::GarbageHeader, "a garbage header"},
                                                  {Damage::GarbagePage, "a garbage page"},
                                                  {Damage::TextFile, "a text file"}};
    return cases;
}

// Damages the database file in place. A garbage page overwrites the first page of
// table (the page every read of it starts from); a half file keeps the first half,
// at least the header page, so that the file still looks like a database.
inline bool damageFile(const QString& path, Damage damage, const QString& table)
{
    qint64 pageSize = 4096;
    qint64 rootPage = 2;
    {
        Database db(path);
        pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        rootPage = db.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {table}).toLongLong();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = f.size();
    switch (damage) {
    case Damage::ZeroBytes:
        return f.resize(0);
    case Damage::HalfFile:
        // Cut within the table's first page at the latest.
        return f.resize(std::max(pageSize, std::min(size / 2, (rootPage - 1) * pageSize + pageSize / 2)));
    case Damage::GarbageHeader:
        return f.seek(0) && f.write(QByteArray(100, 'x')) == 100;
    case Damage::GarbagePage:
        return rootPage > 1 && f.seek((rootPage - 1) * pageSize) && f.write(QByteArray(pageSize, '\xA5')) == pageSize;
    case Damage::TextFile:
        return f.resize(0) && f.write("This is a letter, not a database.\n") > 0;
    }
    return false;
}

// Mount namespaces need unshare(1) and the right to mount (the tests run as root).
inline bool canMount()
{
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return false;
    QProcess p;
    p.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("mount -t tmpfs -o size=4k tmpfs /mnt")});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A command in its own mount namespace: the shell lines of setup first, then the
// command, then the shell lines of after (which may look at what the command left);
// the command's exit status. The namespace, and every mount in it, ends with it.
struct Mounted {
    int rc = -1;
    QString out;
    QString err;
};

inline Mounted runMounted(const QString& setup, const QString& program, const QStringList& args,
                          const QString& after = QString())
{
    const QString script = QStringLiteral("set -e\n") + setup + QStringLiteral("\nset +e\n\"$@\"\nrc=$?\n") + after +
                           QStringLiteral("\nexit $rc\n");
    QProcess p;
    p.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                   script, QStringLiteral("sh"), program} +
                                           args);
    if (!p.waitForFinished(120000))
        p.kill();
    p.waitForFinished();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Shell lines: the file or folder becomes read-only for the command (root included).
inline QString readOnlyMount(const QString& path)
{
    const QString q = QLatin1Char('\'') + path + QLatin1Char('\'');
    return QStringLiteral("mount --bind %1 %1\nmount -o remount,bind,ro %1 %1").arg(q);
}

// Shell lines: a tmpfs of kb kilobytes over the folder, holding a copy of what the
// folder held, then filled to the last byte.
inline QString fullDiskMount(const QString& folder, int kb)
{
    const QString q = QLatin1Char('\'') + folder + QLatin1Char('\'');
    return QStringLiteral("tmp=$(mktemp -d)\ncp -a %1/. \"$tmp\"/\nmount -t tmpfs -o size=%2k tmpfs %1\n"
                          "cp -a \"$tmp\"/. %1/\nrm -rf \"$tmp\"\n"
                          "dd if=/dev/zero of=%1/.fill bs=1k 2>/dev/null || true")
        .arg(q)
        .arg(kb);
}

} // namespace vk::test
