/*
 * Holds the state and commands behind the shell's smaller windows: the main window's remembered
 * size and bar, the web link, the manager password check, the Control Panel and the Default
 * Settings window. Each model fills its public fields from the settings store, using sections
 * "Settings" and "Options". The Control Panel also reads from the single row of the [Icons] table
 * in the program database. A matching save writes the fields back, so the window calls read, load
 * or getSettings before showing and the matching save when it closes. Database work runs inside
 * Procedure::run, whose result groupRows uses to tell a failed read from an empty one.
 */
#include "ShellModels.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/ProgramData.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "trace/ErrorTrace.h"
#include "trace/Procedure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QUrl>

namespace vk {

namespace {
// Section names shared by every read and save in this file.
const QString S = QStringLiteral("Settings");
const QString O = QStringLiteral("Options");
} // namespace

MainWindowSettings MainWindowSettings::read(AppContext& ctx)
{
    SettingsStore& s = ctx.settings();
    MainWindowSettings m;
    m.state = s.readInt(S, QStringLiteral("Window State"));
    m.width = s.readInt(S, QStringLiteral("Width"));
    m.height = s.readInt(S, QStringLiteral("Height"));
    m.barWidth = s.readInt(S, QStringLiteral("BarWidth"));
    // Any value other than 4, including a missing or unreadable one, reads as 3 (left).
    m.barAlign = s.readInt(S, QStringLiteral("BarAlign")) == 4 ? 4 : 3;
    return m;
}

void MainWindowSettings::save(AppContext& ctx) const
{
    SettingsStore& s = ctx.settings();
    s.save(S, QStringLiteral("Window State"), state);
    // When maximized (2), the stored Width and Height are left alone, so the last normal size is
    // kept. For example, state 2 with width 12000 saves only the state.
    if (state != 2) {
        s.save(S, QStringLiteral("Width"), width);
        s.save(S, QStringLiteral("Height"), height);
    }
    s.save(S, QStringLiteral("BarWidth"), barWidth);
    s.save(S, QStringLiteral("BarAlign"), barAlign);
}

QString webLink(const QString& programFolder)
{
    // A missing or unreadable web.txt gives an empty link. Otherwise only the first line is used,
    // trimmed of surrounding white space.
    QFile f(programFolder + QStringLiteral("/web.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    return in.readLine().trimmed();
}

bool passwordAccepted(AppContext& ctx, const QString& entry)
{
    // Exact, case-sensitive comparison with the stored "Alternate" value, read with its key-table
    // default.
    return entry == ctx.settings().read(S, QStringLiteral("Alternate"));
}

// Index i captions flags[i], which is stored in column [Icon<i>].
const std::array<const char*, 8>& ControlPanel::flagCaptions()
{
    static const std::array<const char*, 8> c = {"HIDE ZENTRO ADVERTISEMENT",     "HIDE CREDIT BUREAU ICON",
                                                 "HIDE PRICING DEFAULT OPTIONS",  "HIDE TURBO CHECK BOX",
                                                 "HIDE DIESEL CHECK BOX",         "ASSIGN CERTIFICATES MANUALLY",
                                                 "Use model year in expiration formula",
                                                 "Hide Details Checkbox on Editor screen"};
    return c;
}

const std::array<const char*, 6>& ControlPanel::addressKeys()
{
    // Parallel to addressLabels() and to the addresses member: the same index names the setting,
    // its label and its value.
    static const std::array<const char*, 6> k = {"SVR New Account", "SVR Sale",         "SVR Cancel",
                                                 "SVR Confirm",     "SVR Certificates", "SVR Updates"};
    return k;
}

const std::array<const char*, 6>& ControlPanel::addressLabels()
{
    static const std::array<const char*, 6> l = {"New Account Server Address",  "Sales Server Address",
                                                 "Cancellation Server Address", "Confirmation Server Address",
                                                 "Certificates Server Address", "Update Check Server Address"};
    return l;
}

void ControlPanel::load()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("Icons"), QStringLiteral("Sub Form_Load"));
    proc.run([&] {
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        // One transaction covers the count, the possible insert and the read, so a row added here
        // is committed together with the read.
        Database::Transaction tx(db);
        // With an empty table a default row is inserted, so the rows(...)[0] below always has a
        // row to return.
        if (!db.scalar(QStringLiteral("SELECT count(*) FROM [Icons]")).toInt())
            db.exec(QStringLiteral("INSERT INTO [Icons] DEFAULT VALUES"));
        const QSqlRecord r = db.rows(QStringLiteral("Select * from [Icons] LIMIT 1"))[0];
        for (int i = 0; i < 8; ++i)
            flags[static_cast<size_t>(i)] = text::val(r.value(QStringLiteral("Icon%1").arg(i)).toString()) != 0;
        // A NULL ReOrderAt, as in a freshly inserted default row, reads as 10.
        reorderAt = r.value(QStringLiteral("ReOrderAt")).isNull() ? 10 : r.value(QStringLiteral("ReOrderAt")).toInt();
        disclaimer = text::str(r.value(QStringLiteral("FactoryDisclaimer")));
        tx.commit();
    });
    errorTracking = m_ctx.settings().readInt(S, QStringLiteral("Error Tracking"));
    for (size_t i = 0; i < addresses.size(); ++i)
        addresses[i] = m_ctx.settings().read(O, QLatin1String(addressKeys()[i]));
    serviceHost = m_ctx.settings().read(O, QStringLiteral("Service Host")).trimmed();
    // Called for its effect on the warranty groups; nothing it returns is kept.
    ProgramData(m_ctx).getWarrantyGroups();
}

void ControlPanel::save()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("Icons"), QStringLiteral("Sub Form_Unload"));
    proc.run([&] {
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        Database::Transaction tx(db);
        QVariantList params;
        QStringList sets;
        for (int i = 0; i < 8; ++i) {
            sets << QStringLiteral("[Icon%1] = ?").arg(i);
            // -1 for set and 0 for clear, which load reads back through text::val as non-zero and
            // zero.
            params << (flags[static_cast<size_t>(i)] ? -1 : 0);
        }
        sets << QStringLiteral("[ReOrderAt] = ?") << QStringLiteral("[FactoryDisclaimer] = ?");
        // Parameters follow the order of sets: Icon0 to Icon7, then ReOrderAt, then the disclaimer
        // cut to 255 characters, 10 values in all.
        params << reorderAt << disclaimer.left(255);
        // Only the row with the lowest rowid, the one load reads, is updated. With no row at all,
        // the statement changes nothing.
        db.exec(QStringLiteral("UPDATE [Icons] SET %1 WHERE rowid = (SELECT rowid FROM [Icons] ORDER BY rowid LIMIT 1)")
                    .arg(sets.join(QStringLiteral(", "))),
                params);
        tx.commit();
    });
    m_ctx.settings().save(S, QStringLiteral("Error Tracking"), errorTracking);
    // The host is stored trimmed, matching how load reads it.
    m_ctx.settings().save(O, QStringLiteral("Service Host"), serviceHost.trimmed());
    for (size_t i = 0; i < addresses.size(); ++i)
        m_ctx.settings().save(O, QLatin1String(addressKeys()[i]), addresses[i]);
}

bool ControlPanel::validServiceHost(const QString& host)
{
    const QString h = host.trimmed();
    if (h.isEmpty())
        return false;
    const QUrl url(QStringLiteral("http://") + h + QLatin1Char('/'), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.path() == QLatin1String("/") && url.userInfo().isEmpty() &&
           !url.hasQuery() && !url.hasFragment() && url.authority().compare(h, Qt::CaseInsensitive) == 0;
}

// hostAddress rebuilds the i-th address on the given host from that key's default value.
QString ControlPanel::hostAddress(size_t i, const QString& host) const
{
    // The default of an address key is the service host's address of its page.
    const QString fallback = settings::defaultFor(O, QLatin1String(addressKeys()[i]), m_ctx.programFolder);
    // A default that does not start with settings::ServicePath does not follow the service host,
    // and the empty result says so.
    if (!fallback.startsWith(QLatin1String(settings::ServicePath)))
        return QString();
    return QStringLiteral("http://") + host.trimmed() + fallback.mid(1);
}

bool ControlPanel::resetGroups()
{
    return ProgramData(m_ctx).resetWarrantyGroups();
}

QStringList ControlPanel::groupRows() const
{
    QStringList out;
    // A list that cannot be read says so rather than showing no groups.
    Procedure proc(m_ctx.trace(), QStringLiteral("Icons"), QStringLiteral("Sub Get_Groups"));
    // On a failed read, out keeps whatever rows were added before the error, and the message below
    // tells the user.
    const bool read = proc.run([&] {
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        // Each row becomes "ID<TAB>Caption", in ascending ID order.
        for (const QSqlRecord& r : db.rows(QStringLiteral("SELECT [ID], [Caption] FROM [Warr_Groups] ORDER BY [ID]")))
            out << r.value(0).toString() + QLatin1Char('\t') + r.value(1).toString();
    });
    if (!read)
        m_ctx.prompter().message(QStringLiteral("The warranty groups could not be read: ") + proc.lastError(),
                                 QStringLiteral("Error"), MsgIcon::Critical, MsgButtons::Ok);
    return out;
}

const QStringList& DefaultSettings::accessTypes()
{
    static const QStringList t = {
        QStringLiteral("Activating  my web browser automatically connects my PC to the Internet"),
        QStringLiteral("I need to log on to the Internet using a third party software such as (AOL)"),
        QStringLiteral("The Internet is not accessible from this PC or network!")};
    return t;
}

void DefaultSettings::getSettings()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("Defaults"), QStringLiteral("Sub Get_Settings"));
    SettingsStore& s = m_ctx.settings();
    // Every value is read with its key-table default. The member initialisers only hold until this
    // runs.
    dbPath = s.read(S, QStringLiteral("DB Path"));
    internetAccess = s.readInt(S, QStringLiteral("Internet Connection"));
    salesQue = s.read(S, QStringLiteral("Sales Que"));
    invoicePrint = s.readInt(S, QStringLiteral("Invoice Print"));
    taxRate = s.read(S, QStringLiteral("Tax Rate"));
    // Only a stored 1 turns sound on, which is the same test soundFile uses.
    sound = s.readInt(S, QStringLiteral("Sound")) == 1;
    warrantyGroup = s.read(S, QStringLiteral("Warranty Group"));
    groups = ProgramData(m_ctx).warrantyGroupCaptions();
}

void DefaultSettings::saveSettings()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("Defaults"), QStringLiteral("Sub Save_Settings"));
    SettingsStore& s = m_ctx.settings();
    s.save(S, QStringLiteral("DB Path"), dbPath);
    s.save(S, QStringLiteral("Internet Connection"), internetAccess);
    s.save(S, QStringLiteral("Sales Que"), salesQue);
    s.save(S, QStringLiteral("Invoice Print"), invoicePrint);
    s.save(S, QStringLiteral("Tax Rate"), taxRate);
    // Stored as 1 or 0 so the Navigation sound check reads it back.
    s.save(S, QStringLiteral("Sound"), sound ? 1 : 0);
    s.save(S, QStringLiteral("Warranty Group"), warrantyGroup);
    // The error tracking mode chosen in the Control Panel takes effect now.
    m_ctx.trace().applyMode(ErrorTrace::modeFromSettings(s));
}

std::optional<QString> DefaultSettings::browse()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("Defaults"), QStringLiteral("Sub cmdBrowse_Click"));
    // Repeats until the user cancels or picks a file named VKP.MDB in any letter case.
    for (;;) {
        const QString chosen = m_ctx.prompter().openFile(QStringLiteral("Locate Database..."), dbPath,
                                                         QStringLiteral("*.mdb"), QStringLiteral("Databases (*.mdb *.MDB)"));
        if (chosen.isEmpty())
            return std::nullopt;
        if (QFileInfo(chosen).fileName().toUpper() != QLatin1String("VKP.MDB")) {
            m_ctx.prompter().message(QStringLiteral("The file that you selected was not {VKP.MDB}.  Please try again!"),
                                     QStringLiteral("Network Path"), MsgIcon::Warning, MsgButtons::Ok);
            continue;
        }
        // The folder of the chosen file becomes both dbPath and the live m_ctx.dbFolder. The
        // setting itself is written only by saveSettings.
        dbPath = QDir::cleanPath(QFileInfo(chosen).absolutePath());
        m_ctx.dbFolder = dbPath;
        return dbPath;
    }
}

QString DefaultSettings::templatePath() const
{
    // The empty database template kept in the program folder's Data subfolder.
    return dbfile::path(m_ctx.programFolder + QStringLiteral("/Data"), QStringLiteral("vkp.mdb"));
}

bool DefaultSettings::canRecreate() const
{
    return QFileInfo::exists(templatePath());
}

bool DefaultSettings::recreate()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("Defaults"), QStringLiteral("Sub cmdRecreate_Click"));
    Prompter& ui = m_ctx.prompter();
    if (!canRecreate()) {
        ui.beep();
        ui.message(QStringLiteral("Unable to recreate database at this time!"), QStringLiteral("Sorry"), MsgIcon::Warning,
                   MsgButtons::Ok);
        return false;
    }
    const QString answer = ui.inputBox(
        QStringLiteral("WARNING - WARNING - WARNING - WARNING\r\n\r\nRecreating the database will destroy all existing "
                       "data so that you can start from scratch!  Are you sure you wish to continue?\r\n\r\nType YES to "
                       "continue..."),
        QStringLiteral("Recreate database"));
    // Only the first three characters matter, in any case, so "yes" and "YES/KEEP" both go ahead.
    // Anything else returns false with nothing changed.
    if (answer.left(3).toUpper() != QLatin1String("YES"))
        return false;
    bool done = false;
    proc.run([&] {
        // If a child window refuses to close, the database is left untouched and done stays false.
        if (m_ctx.closeVisibleForms && !m_ctx.closeVisibleForms())
            return;
        const QString target = dbfile::path(m_ctx.dbFolder, QStringLiteral("VKP.mdb"));
        // The copy replaces the database only once it is complete.
        const QString partial = target + QStringLiteral(".new");
        // A leftover ".new" from an earlier attempt is cleared before copying.
        QFile::remove(partial);
        if (!QFile::copy(templatePath(), partial))
            throw Error(err::FileAccess, QStringLiteral("Could not copy the empty database."), QString(),
                        Error::Category::File);
        // The old file is removed first because QFile::rename does not overwrite an existing
        // target.
        QFile::remove(target);
        if (!QFile::rename(partial, target))
            throw Error(err::FileAccess, QStringLiteral("Could not replace the database."), QString(),
                        Error::Category::File);
        ui.message(QStringLiteral("Your database has been recreated"), QStringLiteral("Done"), MsgIcon::Information,
                   MsgButtons::Ok);
        // Unless the answer ends with "/KEEP", the template is deleted after use. canRecreate is
        // then false until a template is put back.
        if (!answer.toUpper().endsWith(QLatin1String("/KEEP")))
            QFile::remove(templatePath());
        done = true;
    });
    return done;
}

void DefaultSettings::verifyDatabase()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("Defaults"), QStringLiteral("Sub cmdVerify_Click"));
    try {
        SchemaUpgrade upgrade(m_ctx);
        // The progress window lives until the end of the try block, so it stays up for the whole
        // check.
        const auto progress = m_ctx.startProgress(QStringLiteral("Verify Database"), QStringLiteral("Upgrading the databases ..."), false);
        upgrade.setProgressSink(*progress);
        // Passes true where the start-up upgrade in StartUp::run passes false.
        upgrade.checkFields(true);
    } catch (const Error& e) {
        // Reported (the log, or the error dialog) and, when the trace shows nothing,
        // told in a box of its own: the user asked for the check.
        proc.report(e);
        // When the trace shows nothing, the failure is told in a box here; otherwise the trace has
        // already shown it.
        if (m_ctx.trace().silent())
            m_ctx.prompter().message(QStringLiteral("The databases could not be verified:\r\n\r\n") + e.description(),
                                     QStringLiteral("Verify Database"), MsgIcon::Critical, MsgButtons::Ok);
        return;
    }
    m_ctx.prompter().message(QStringLiteral("Databases Verified!"), QString(), MsgIcon::None, MsgButtons::Ok);
}

void DefaultSettings::startLog()
{
    Procedure proc(m_ctx.trace(), QStringLiteral("Defaults"), QStringLiteral("Sub cmdLogStart_Click"));
    // Deleting the log file is all this does. A file that is already missing is not an error.
    QFile::remove(m_ctx.trace().logFile());
}

void DefaultSettings::resetOneTimeMessages()
{
    // Saving 0 clears the stored "OneTimeMessages" value.
    m_ctx.settings().save(S, QStringLiteral("OneTimeMessages"), 0);
    m_ctx.prompter().message(QStringLiteral("All one time messages have been reset!"), QStringLiteral("Notice"),
                             MsgIcon::Information, MsgButtons::Ok);
}

} // namespace vk
