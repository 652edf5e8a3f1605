// fetchly: the update wizard. Started by the main program with its "|"-ended
// fields; --auto presses Next through every step (scripted installs, tests),
// --messages FILE appends one JSON line per message box.
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/ScriptedPrompter.h"
#include "fetchly/UpdateWizard.h"
#include "fetchly/ui/FetchlyWindow.h"
#include "gui/GuiPrompter.h"
#include "settings/SettingsStore.h"
#include "trace/ErrorTrace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <memory>

namespace {

// The lowercase icon name written to the --messages log; MsgIcon::None and any value not listed
// give "none".
QString iconName(vk::MsgIcon i)
{
    switch (i) {
    case vk::MsgIcon::Information: return QStringLiteral("information");
    case vk::MsgIcon::Warning: return QStringLiteral("warning");
    case vk::MsgIcon::Critical: return QStringLiteral("critical");
    case vk::MsgIcon::Question: return QStringLiteral("question");
    case vk::MsgIcon::None: break;
    }
    return QStringLiteral("none");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Drops the program path. --auto and "--messages FILE" are removed; every other argument is
    // kept in order and later joined with spaces into the wizard's command line. A final
    // --messages with no file after it stays in rest.
    QStringList args = app.arguments().mid(1);
    bool autoRun = false;
    QString messages;
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--auto"))
            autoRun = true;
        else if (args[i] == QLatin1String("--messages") && i + 1 < args.size())
            messages = args[++i];
        else
            rest << args[i];
    }
    // Started without arguments it refuses to run.
    if (rest.isEmpty() && !autoRun)
        return 1;
    const QString programFolder = QCoreApplication::applicationDirPath();
    const vk::fetchly::Product product = vk::fetchly::productIn(programFolder);

    vk::SystemClock clock;
    vk::ScriptedPrompter scripted;
    vk::GuiPrompter gui;
    // With --auto the scripted prompter answers every box; otherwise real Qt dialogs are shown.
    vk::Prompter& prompter = autoRun ? static_cast<vk::Prompter&>(scripted) : static_cast<vk::Prompter&>(gui);
    std::unique_ptr<QFile> log;
    // Only the scripted prompter reports its answers, so log lines are written only when --auto is
    // also given. If the file cannot be opened for appending, the program exits with code 2.
    if (!messages.isEmpty()) {
        log = std::make_unique<QFile>(messages);
        if (!log->open(QIODevice::Append | QIODevice::Text))
            return 2;
        scripted.answered = [&](const vk::ScriptedPrompter::Answered& a) {
            const QJsonObject o{{QStringLiteral("kind"), a.kind == vk::ScriptedPrompter::Kind::Input
                                                             ? QStringLiteral("input")
                                                             : QStringLiteral("message")},
                                {QStringLiteral("title"), a.title},
                                {QStringLiteral("text"), a.text},
                                {QStringLiteral("icon"), iconName(a.icon)},
                                {QStringLiteral("buttons"), QJsonArray::fromStringList(a.buttons)},
                                {QStringLiteral("default"), a.defaultAnswer},
                                {QStringLiteral("answer"), a.answer},
                                {QStringLiteral("queued"), a.queued}};
            // One compact JSON object per line. The flush after each write keeps the file complete
            // even if the process ends abruptly.
            log->write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
            log->flush();
        };
    }
    // The updater's own settings, and the main program's (support address, service host).
    vk::SettingsStore own(vk::SettingsStore::defaultPath(QStringLiteral("fetchly")), programFolder);
    // The product found beside the program picks the main settings file, so the support address
    // and service host match the installed product.
    vk::SettingsStore mainSettings(vk::SettingsStore::defaultPath(product.settingsApp), programFolder);
    vk::ErrorTrace trace(prompter, clock);
    trace.start();
    // The trace is started but kept in memory only.
    trace.setWriteToDisk(false);
    vk::AppContext ctx(mainSettings, clock, prompter, trace);
    ctx.programFolder = programFolder;

    vk::fetchly::UpdateWizard wizard(ctx, own, programFolder, rest.join(QLatin1Char(' ')));
    // The downloaded program is started with an argument list, never through a shell.
    wizard.startProgram = [](const QString& program) {
        // Adds owner-execute permission, because the downloaded file may lack it; startDetached
        // lets the update outlive the updater.
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
        return QProcess::startDetached(program, {});
    };
    // False means the refusal was already shown; the exit code is still 0.
    if (!wizard.start())
        return 0;
    vk::fetchly::FetchlyWindow window(wizard);
    window.show();
    // The zero timer runs once exec has started the event loop. It presses Next at most four
    // times, stops as soon as the window closes or a step returns false, then rejects so exec
    // returns.
    if (autoRun)
        QTimer::singleShot(0, &window, [&window] {
            for (int step = 0; step < 4 && window.isVisible(); ++step)
                if (!window.pressNext())
                    break;
            window.reject();
        });
    window.exec();
    return 0;
}
