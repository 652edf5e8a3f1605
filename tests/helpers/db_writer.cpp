// Test helper: one copy of the program writing sales into a shared sales database.
// Usage: db_writer FILE TAG COUNT. Each sale is its own write transaction that
// reads the current count, adds a sale and its add-on rows, and commits.
#include "data/Database.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: db_writer FILE TAG COUNT\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString tag = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLocal8Bit(argv[3]).toInt();
    try {
        vk::Database db(file);
        for (int i = 0; i < count; ++i) {
            vk::Database::Transaction tx(db);
            const int before = db.scalar(QStringLiteral("SELECT count(*) FROM [Deal]")).toInt();
            db.exec(QStringLiteral("INSERT INTO [Deal] ([Buyer Last Name], [DealNo]) VALUES (?, ?)"),
                    {tag, QString::number(before)});
            const long long id = db.lastInsertId();
            for (int a = 0; a < 3; ++a)
                db.exec(QStringLiteral("INSERT INTO [AddOns] ([DealID], [Description]) VALUES (?, ?)"),
                        {id, QStringLiteral("ADD-ON %1").arg(a)});
            tx.commit();
        }
    } catch (const vk::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
