/*
 * Starts the desktop program. It makes sure only one copy runs, builds the shared AppContext from
 * the clock, prompter, window host, settings and error trace, and runs the start-up checks. Once
 * those pass, a splash window is shown; when it finishes, the main window is created and both the
 * prompter's status text and the single-instance activation are wired to it. Everything on main's
 * stack lives until the event loop returns, so the context and the lambdas capturing these objects
 * by reference stay valid.
 */
#include "common/AppContext.h"
#include "common/Clock.h"
#include "gui/GuiPrompter.h"
#include "gui/GuiWindowHost.h"
#include "gui/ProgressDialog.h"
#include "sales/VinDecoder.h"
#include "settings/SettingsStore.h"
#include "shell/SingleInstance.h"
#include "shell/StartUp.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/SplashWindow.h"
#include "trace/ErrorTrace.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(VK_VERSION_STRING));
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The menu entry and icon of an installed program (the desktop matches its windows to them).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.quillfern.velkora"));
    // The themed icon is used only when the theme provides one.
    if (const QIcon icon = QIcon::fromTheme(QStringLiteral("velkora")); !icon.isNull())
        QApplication::setWindowIcon(icon);

    const QString programFolder = QApplication::applicationDirPath();
    const QString appName = QFileInfo(QApplication::applicationFilePath()).completeBaseName();

    // A second start only asks the running copy to come to the front.
    vk::SingleInstance instance(QStringLiteral("velkora-%1-%2").arg(appName, qEnvironmentVariable("USER")));
    if (!instance.claim())
        return 0;

    vk::SystemClock clock;
    vk::GuiPrompter prompter;
    vk::GuiWindowHost windows;
    vk::SettingsStore settings(vk::SettingsStore::defaultPath(appName), programFolder);
    vk::ErrorTrace trace(prompter, clock);
    vk::AppContext ctx(settings, clock, prompter, trace);
    ctx.programFolder = programFolder;
    ctx.windows = &windows;
    ctx.openProgress = [](const QString& title, const QString& text, bool cancellable) {
        return std::make_unique<vk::ProgressDialog>(QApplication::activeWindow(), title, text, cancellable);
    };
    // Started by the main window's load, released when it closes.
    vk::sales::VinDecoder vinDecoder(ctx);
    ctx.vinDecoder = &vinDecoder;
    windows.setContext(&ctx);
    trace.setProgramInfo(QApplication::applicationFilePath(), QApplication::applicationVersion());
    // A fatal error in the trace ends the process at once with a failure code; std::_Exit runs no
    // destructors or atexit handlers.
    trace.setEndProgram([] { std::_Exit(EXIT_FAILURE); });

    // When the start-up checks fail, the program ends with 0 before any window opens.
    if (!vk::StartUp(ctx).run())
        return 0;

    // Without a primary screen, 96 dpi is assumed. The splash size is given at 1440 units per
    // inch: at 96 dpi, 5910 by 3165 becomes 394 by 211 pixels.
    const double dpi = QApplication::primaryScreen() ? QApplication::primaryScreen()->logicalDotsPerInch() : 96.0;
    auto* splash = new vk::SplashWindow(static_cast<int>(5910 * dpi / 1440), static_cast<int>(3165 * dpi / 1440));
    // The splash deletes itself when closed, so nothing else owns it.
    splash->setAttribute(Qt::WA_DeleteOnClose);
    std::unique_ptr<vk::MainWindow> main;
    QObject::connect(splash, &vk::SplashWindow::finished, [&] {
        // The arguments after the program name are joined by spaces and upper-cased: "-a b"
        // becomes "-A B".
        ctx.commandLine = QApplication::arguments().mid(1).join(QLatin1Char(' ')).toUpper();
        main = std::make_unique<vk::MainWindow>(ctx);
        // Dialogs and windows opened later get the main window as their parent.
        prompter.setParent(main.get());
        windows.setParent(main.get());
        prompter.statusSink = [&main](int panel, const QString& text) {
            if (QLabel* l = main->statusPanel(panel))
                l->setText(text);
        };
        QObject::connect(&instance, &vk::SingleInstance::activationRequested, main.get(), [&main] {
            main->showNormal();
            main->raise();
            main->activateWindow();
        });
        main->show();
    });
    splash->start();
    return QApplication::exec();
}
