// Test helper: one copy of the program printing contracts. Usage: cert_taker
// FOLDER FIRST COUNT: takes the certificate of the sales FIRST .. FIRST+COUNT-1
// of the database folder, one print each, and prints "ID NUMBER" per sale.
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/ScriptedPrompter.h"
#include "server/CertificatePool.h"
#include "settings/SettingsStore.h"
#include "trace/ErrorTrace.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: cert_taker FOLDER FIRST COUNT\n");
        return 2;
    }
    QTemporaryDir dir;
    vk::SystemClock clock;
    vk::ScriptedPrompter prompter;
    vk::SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")), dir.path());
    vk::ErrorTrace trace(prompter, clock);
    vk::AppContext ctx(settings, clock, prompter, trace);
    ctx.dbFolder = QString::fromLocal8Bit(argv[1]);
    const long long first = QString::fromLocal8Bit(argv[2]).toLongLong();
    const long long count = QString::fromLocal8Bit(argv[3]).toLongLong();
    try {
        vk::server::CertificatePool pool(ctx);
        for (long long id = first; id < first + count; ++id)
            std::printf("%lld %s\n", id, qPrintable(pool.takeCertificate(id)));
    } catch (const vk::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
