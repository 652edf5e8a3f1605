#include "AutoBackup.h"

#include "BackupFiles.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/ProgramFolders.h"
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
    // A failure goes on with the next step, as the close must go on; it is reported
    // and kept in the result, never taken for a written archive.
    const auto failed = [&](const Outcome& o) {
        if (r.outcome.ok())
            r.outcome = o;
        else
            r.outcome.description += QLatin1Char(' ') + o.description;
        proc.report(Error(o.code, o.description, QStringLiteral("AutoBackUp"), Error::Category::File));
    };
    // The window "Unloading Velkora..." only shows that work goes on.
    Procedure::ignoreErrors([&] {
        if (show)
            show(true);
    });
    try {
        if (ctx.closeVisibleForms)
            ctx.closeVisibleForms();
    } catch (const Error& e) {
        // A window that could not be closed: what is stored is backed up all the same.
        proc.report(e);
    }
    r.archive = nextRotation(settings.read(settings::Settings, QStringLiteral("BUFile")));
    const QString archivePath = QDir(folders::writable(ctx.programFolder)).filePath(r.archive);
    QStringList files;
    for (const QString& name : {QStringLiteral("vkp.mdb"), QStringLiteral("vkpmisc.mdb")}) {
        const QString path = dbfile::path(ctx.dbFolder, name);
        if (QFileInfo(path).isFile())
            files << path;
    }
    // The new archive takes the place of the older one of its name only once it is
    // complete; without a database, or when it cannot be written, the older one goes.
    if (!files.isEmpty()) {
        const Outcome o = backupFiles(files, archivePath, progress);
        r.written = o.ok();
        if (!o.ok())
            failed(o);
    }
    if (!r.written && QFileInfo::exists(archivePath) && !QFile::remove(archivePath))
        failed({code::CannotWrite,
                QStringLiteral("The older archive '%1' could not be removed.").arg(QDir::toNativeSeparators(archivePath))});
    // Whatever the zip's result: the rotation moves on and the day is recorded. The
    // archive is on the disk before the settings name it.
    const bool savedFile = settings.save(settings::Settings, QStringLiteral("BUFile"), r.archive);
    const bool savedDate =
        settings.save(settings::Settings, QStringLiteral("BUDate"), today.toString(QStringLiteral("MM/dd/yyyy")));
    if (!savedFile || !savedDate)
        failed({code::CannotWrite, QStringLiteral("The settings \"BUFile\" and \"BUDate\" could not be saved in '%1'.")
                                       .arg(QDir::toNativeSeparators(settings.path()))});
    Procedure::ignoreErrors([&] {
        if (show)
            show(false);
    });
    ctx.prompter().setBusy(false);
    return r;
}

} // namespace vk::backup
