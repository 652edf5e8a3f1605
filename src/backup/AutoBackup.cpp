#include "AutoBackup.h"

#include "BackupFiles.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "data/Schema.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vk::backup {

namespace {

// "BUDate" as it was stored: mm/dd/yyyy, also read without leading zeros or ISO.
QDate storedDate(const QString& s)
{
    for (const char* f : {"MM/dd/yyyy", "M/d/yyyy", "yyyy-MM-dd"}) {
        const QDate d = QDate::fromString(s.trimmed(), QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return {};
}

} // namespace

QString nextRotation(const QString& current)
{
    static const QStringList names = {QStringLiteral("a.zip"), QStringLiteral("b.zip"), QStringLiteral("c.zip"),
                                      QStringLiteral("d.zip"), QStringLiteral("e.zip"), QStringLiteral("f.zip")};
    const qsizetype i = names.indexOf(current.trimmed().toLower());
    return i < 0 ? names.first() : names[(i + 1) % names.size()];
}

AutoBackupResult autoBackUp(AppContext& ctx, const std::function<void(bool)>& show, const Progress& progress)
{
    Procedure proc(ctx.trace(), QStringLiteral("modVK"), QStringLiteral("Sub AutoBackUp"));
    AutoBackupResult r;
    SettingsStore& settings = ctx.settings();
    const QDate today = ctx.clock().today();
    ctx.prompter().setBusy(true);
    // One automatic backup a day.
    if (storedDate(settings.read(settings::Settings, QStringLiteral("BUDate"))) == today) {
        ctx.prompter().setBusy(false);
        return r;
    }
    r.ran = true;
    Procedure::ignoreErrors([&] {
        if (show)
            show(true);
    });
    Procedure::ignoreErrors([&] {
        if (ctx.closeVisibleForms)
            ctx.closeVisibleForms();
    });
    r.archive = nextRotation(settings.read(settings::Settings, QStringLiteral("BUFile")));
    const QString archivePath = QDir(ctx.programFolder).filePath(r.archive);
    Procedure::ignoreErrors([&] {
        if (QFileInfo::exists(archivePath))
            QFile::remove(archivePath);
    });
    Procedure::ignoreErrors([&] {
        QStringList files;
        for (const QString& name : {QStringLiteral("vkp.mdb"), QStringLiteral("vkpmisc.mdb")}) {
            const QString path = dbfile::path(ctx.dbFolder, name);
            if (QFileInfo(path).isFile())
                files << path;
        }
        if (files.isEmpty())
            return;
        r.outcome = backupFiles(files, archivePath, progress);
        r.written = r.outcome.ok();
        if (!r.outcome.ok())
            throw Error(r.outcome.code, r.outcome.description, QStringLiteral("AutoBackUp"), Error::Category::File);
    });
    // Whatever the zip's result: the rotation moves on and the day is recorded.
    settings.save(settings::Settings, QStringLiteral("BUFile"), r.archive);
    settings.save(settings::Settings, QStringLiteral("BUDate"), today.toString(QStringLiteral("MM/dd/yyyy")));
    Procedure::ignoreErrors([&] {
        if (show)
            show(false);
    });
    ctx.prompter().setBusy(false);
    return r;
}

} // namespace vk::backup
