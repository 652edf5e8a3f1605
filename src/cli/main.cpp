#include "Cli.h"
#include "Commands.h"
#include "sales/ui/DashboardView.h"
#include "data/Database.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Reports lay out text, which needs a QGuiApplication; without a display it runs offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a session (cron, ssh, CI) Qt falls back to its own runtime folder and says so
    // on standard error, which must hold only the command's own messages: name that folder.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(getuid());
        if (QDir().mkpath(runtime) &&
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    // How long a statement waits for another copy's write lock (milliseconds); scripts
    // that would rather fail fast than wait the default 30 seconds set it.
    if (const int wait = qEnvironmentVariableIntValue("VELKORA_BUSY_TIMEOUT"); wait > 0)
        vk::Database::setBusyTimeout(wait);
    // The dashboard's charts are widgets: that command runs in a QApplication.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    std::unique_ptr<QGuiApplication> app;
    if (vk::cli::needsWidgets(given))
        app = vk::sales::DashboardView::application(argc, argv);
    else
        app = std::make_unique<QGuiApplication>(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(VK_VERSION_STRING));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int rc = vk::cli::run(args, out, err);
    out.flush();
    err.flush();
    return rc;
}
