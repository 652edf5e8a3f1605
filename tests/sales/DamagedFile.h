#pragma once

// Damaged copies of a database file, as a failing disk or an interrupted copy leaves
// them: the tests of the lists and the editor read them and must say so.
#include "data/Database.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace vk::test::lists {

enum class Damage { ZeroBytes, HalfFile, GarbageHeader, GarbageRootPage, GarbageLastLeaf, TextFile };

inline const char* damageName(Damage d)
{
    switch (d) {
    case Damage::ZeroBytes: return "zero bytes";
    case Damage::HalfFile: return "half a file";
    case Damage::GarbageHeader: return "a garbage header";
    case Damage::GarbageRootPage: return "a garbage page (the table's root)";
    case Damage::GarbageLastLeaf: return "a garbage page (the table's last leaf)";
    case Damage::TextFile: return "a text file";
    }
    return "";
}

// Damages the file in place; table names the table whose pages a page damage hits.
// No connection to the file may be open.
inline void damageFile(const QString& path, Damage d, const QString& table = QString())
{
    long long page = 0;
    long long pageSize = 4096;
    if (d == Damage::GarbageRootPage || d == Damage::GarbageLastLeaf) {
        Database db(path);
        pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        page = d == Damage::GarbageRootPage
                   ? db.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?"),
                               {table})
                         .toLongLong()
                   : db.scalar(QStringLiteral("SELECT max(pageno) FROM dbstat WHERE name = ? AND pagetype = 'leaf'"),
                               {table})
                         .toLongLong();
        ASSERT_GT(page, 1) << table.toStdString();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    switch (d) {
    case Damage::ZeroBytes: ASSERT_TRUE(f.resize(0)); break;
    case Damage::HalfFile: ASSERT_TRUE(f.resize(size / 2)); break;
    case Damage::GarbageHeader:
        ASSERT_TRUE(f.seek(0));
        f.write(QByteArray(100, '\xA5'));
        break;
    case Damage::GarbageRootPage:
    case Damage::GarbageLastLeaf:
        ASSERT_TRUE(f.seek((page - 1) * pageSize));
        f.write(QByteArray(static_cast<qsizetype>(pageSize), '\xA5'));
        break;
    case Damage::TextFile:
        ASSERT_TRUE(f.resize(0));
        f.write("This is the dealer's note, not a database.\n");
        break;
    }
}

} // namespace vk::test::lists
