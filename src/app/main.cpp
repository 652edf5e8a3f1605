#include "common/AppContext.h"
#include "common/Clock.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "gui/GuiPrompter.h"
#include "shell/SettingsStore.h"
#include "trace/ErrorTrace.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QScreen>
#include <QStatusBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(VK_VERSION_STRING));
    QApplication::setStyle(QStringLiteral("Fusion"));

    const QString programFolder = QApplication::applicationDirPath();
    const QString appName = QFileInfo(QApplication::applicationFilePath()).completeBaseName();
    vk::SystemClock clock;
    vk::GuiPrompter prompter;
    vk::SettingsStore settings(vk::SettingsStore::defaultPath(appName), programFolder);
    vk::ErrorTrace trace(prompter, clock);
    vk::AppContext ctx(settings, clock, prompter, trace);
    ctx.programFolder = programFolder;
    ctx.commandLine = QApplication::arguments().mid(1).join(QLatin1Char(' ')).toUpper();

    trace.start();
    trace.setLogFile(programFolder + QStringLiteral("/Fserror.log"));
    trace.setProgramInfo(QApplication::applicationFilePath(), QApplication::applicationVersion());
    trace.applyMode(vk::ErrorTrace::modeFromSettings(settings));

    ctx.dbFolder = QDir::cleanPath(settings.read(QStringLiteral("Settings"), QStringLiteral("DB Path")));
    if (!QFileInfo::exists(vk::dbfile::path(ctx.dbFolder, vk::DbFile::Sales))) {
        prompter.message(QStringLiteral("No sales database (VKP.MDB) was found in %1.").arg(ctx.dbFolder),
                         QStringLiteral("Velkora"), vk::MsgIcon::Warning, vk::MsgButtons::Ok);
        return 1;
    }
    vk::SchemaUpgrade(ctx).checkFields(false);

    QMainWindow window;
    prompter.setParent(&window);
    window.setWindowTitle(QStringLiteral("Velkora Plus by Quillfern"));
    const double dpi = window.screen() ? window.screen()->logicalDotsPerInch() : 96.0;
    window.resize(static_cast<int>(settings.readNumber(QStringLiteral("Settings"), QStringLiteral("Width")) * dpi / 1440),
                  static_cast<int>(settings.readNumber(QStringLiteral("Settings"), QStringLiteral("Height")) * dpi / 1440));
    auto* mdi = new QMdiArea(&window);
    mdi->setBackground(QColor(0x80, 0x80, 0x80));
    window.setCentralWidget(mdi);
    auto* folderLabel = new QLabel(QDir::toNativeSeparators(ctx.dbFolder));
    window.statusBar()->addWidget(folderLabel, 1);
    prompter.statusSink = [&window](int, const QString& text) { window.statusBar()->showMessage(text); };
    window.show();
    return QApplication::exec();
}
