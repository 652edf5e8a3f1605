// Test helper: another copy of the program holding the write lock of a database.
// Usage: db_locker FILE TRIGGER READY. Waits until the file TRIGGER exists, takes
// the write lock (BEGIN IMMEDIATE), creates READY and holds the lock until its
// standard input closes; then it gives the lock up without writing anything.
#include "data/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: db_locker FILE TRIGGER READY\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString trigger = QString::fromLocal8Bit(argv[2]);
    const QString ready = QString::fromLocal8Bit(argv[3]);
    while (!QFile::exists(trigger))
        QThread::msleep(5);
    try {
        vk::Database db(file);
        vk::Database::Transaction tx(db);
        QFile f(ready);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.close();
        while (std::fgetc(stdin) != EOF) {
        }
    } catch (const vk::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
