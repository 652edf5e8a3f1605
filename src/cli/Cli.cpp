/*
 * Runs velkora-cli. run() strips the global options from wherever they stand, builds a Session
 * from them, finishes an interrupted restore in the database folder when the command will read it,
 * and dispatches the command by name. Some handlers live here (demo database, upgrade, repair and
 * compact, settings, info, VIN decoding, condition testing, script, conditions); the others are
 * called by name from the command files. With --format json a handler writes into a buffer that is
 * flushed only at the end, so a failure can be merged into the command's own object or printed as
 * an object holding the error alone. The exit code is the handler's, or 1 for an Error or an error
 * a procedure reported, and 2 for a usage error.
 */
#include "Cli.h"
#include "CliSupport.h"
#include "Commands.h"

#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/ProgramFolders.h"
#include "common/ScriptedPrompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/DbMaintenance.h"
#include "data/DemoData.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "rules/ConditionLanguage.h"
#include "rules/ConditionRunner.h"
#include "rules/ScriptEngine.h"
#include "sales/VinDecoderLibrary.h"

#include <nk/Norvik.h>
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "trace/ErrorTrace.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace vk::cli {

namespace {

// The command's JSON with an "error" text added, when it is one object that has
// none; a list becomes an object with the error alone; anything else is left as
// it is.
QString withError(const QString& json, const QString& error)
{
    // The buffered output is trimmed so a trailing newline does not hide the closing brace.
    const QString trimmed = json.trimmed();
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &pe);
    // An array such as [1,2] is replaced by {"error":"..."}; the rows already written are dropped.
    if (pe.error == QJsonParseError::NoError && doc.isArray())  // a list cut short by the failure
        return QStringLiteral("{\"error\":") + OrderedJson::valueText(error) + QStringLiteral("}\n");
    // Unparseable text, such as several objects written one after another, any scalar, or an
    // object that already carries an error, is returned as it is, so an error is never added
    // twice.
    if (pe.error != QJsonParseError::NoError || !doc.isObject() || doc.object().contains(QStringLiteral("error")) ||
        !trimmed.endsWith(QLatin1Char('}')))
        return json;
    // The error is spliced into the text rather than rebuilding the object, which keeps the
    // command's own key order. For example {"a":1} becomes {"a":1,"error":"x"} and {} becomes
    // {"error":"x"}, with no comma.
    const QString sep = doc.object().isEmpty() ? QString() : QStringLiteral(",");
    return trimmed.left(trimmed.size() - 1) + sep + QStringLiteral("\"error\":") + OrderedJson::valueText(error) +
           QStringLiteral("}\n");
}

// Printed to standard output for --help, and to standard error after each usage error.
const char* const kUsage =
    "Usage: velkora-cli [GLOBAL OPTIONS] COMMAND [OPTIONS] [--] [ARGUMENTS]\n"
    "   or: velkora-cli --help | --version\n"
    "Global options (before or after the command):\n"
    "  --settings FILE                use this settings file\n"
    "  --app NAME                     use the settings of the program NAME (--settings wins)\n"
    "  --today YYYY-MM-DD             the program's date for the run\n"
    "  --answer TEXT                  answer the next message box (a caption: OK, Cancel, Yes, No,\n"
    "                                 Retry, Abort, Ignore) or input box (the text); repeatable, in order\n"
    "  --messages FILE                append one JSON line per message box and input box shown\n"
    "  --                             ends the options: every later argument is positional\n"
    "Commands:\n"
    "  demo-db FOLDER                 write a demo database folder to sell from\n"
    "  upgrade --db FOLDER            bring the databases to the current schema\n"
    "  repair --db FOLDER NAME        check and rebuild NAME.mdb (VKP, VKPMISC, STMATRIX)\n"
    "  compact --db FOLDER NAME       compact the file NAME (VKP.MDB, vkpmisc.mdb, stmatrix.mdb)\n"
    "  info --db FOLDER               summary of a database folder\n"
    "  db-path [--set FOLDER [--if-unset]]   show or set the program's database folder\n"
    "  settings get SECTION KEY       print a setting (its default when not stored)\n"
    "  settings set SECTION KEY VALUE save a setting\n"
    "  settings list [SECTION]        every stored and known setting, [Section] Key=Value\n"
    "  condition-test [--db FOLDER] \"FORMULA\"   cut and check a warranty condition\n"
    "  script \"STATEMENT\" [VAR=VALUE...]        run one condition statement\n"
    "  conditions --db FOLDER --sale ID [--class N] [--print]   run a sale's conditions\n"
    "  people --db FOLDER --kind customers|dealers|lienholders|reps [--search TEXT]\n"
    "                                 a people list as its window shows it, with its live search\n"
    "  credit-request --db FOLDER --customer ID [--joint] [--bureaus EQ,EX,TU]\n"
    "                                 write the credit request file and start the credit program\n"
    "  sales --db FOLDER [--status all|pending|finalized|reported|cancelled] [--rep N]\n"
    "        [--customer TEXT] [--transid N]   the sales the sales list shows, in its order\n"
    "  sale new --db FOLDER           add a new sale, print its ID\n"
    "  sale show --db FOLDER --sale ID [--reveal]   every field of a sale (card and account\n"
    "                                 numbers masked unless --reveal)\n"
    "  sale set --db FOLDER --sale ID FIELD=VALUE...   change a sale as the Sales Editor does\n"
    "  sale finalize|pending|delete --db FOLDER --sale ID   as the sales list's buttons do\n"
    "  quote --db FOLDER --sale ID [--category TEXT] [--plan PLANID] [--profit AMOUNT] [--class N]\n"
    "        [--save]                 the Sales Editor's class, plans and price of a sale\n"
    "  pool --db FOLDER [--request]     the certificate pool: blocks, next number, remaining\n"
    "  pricing-apply --db FOLDER      recompute every plan's Retail from the pricing structure\n"
    "  markup --db FOLDER --add|--subtract AMOUNT   shift every plan's cost (all or nothing)\n"
    "  conditions-list --db FOLDER [--group N]   the warranty conditions by group and priority\n"
    "  conditions-set --db FOLDER --id N --formula TEXT   store a condition's formula when the\n"
    "                                 tester finds no error (refused with its message otherwise)\n"
    "  transmit --db FOLDER [--cancel] [--select all|none|ID,ID...] [--pdf FILE] [--run-updater]\n"
    "                                 send the ticked finalized sales (or cancellations) to the\n"
    "                                 server and confirm them, as the Host Communication window does\n"
    "  decode [--data DIR] [--check-off] [--format text|line|json] [--stats] VIN...\n"
    "                                  decode VINs (or stdin lines); --stats: load time, memory, speed\n"
    "  server-message                 show the server's notice once (then it is the last message)\n"
    "  print --db FOLDER --sale ID --form contract|finance|inspection|coupon|plans|apfc|mepco|spp\n"
    "        --pdf FILE [--copies N]  print a sale's contract (to the printer: certificate, archive copy,\n"
    "                                 finalized) or dealer form into a PDF file; plans without the\n"
    "                                 editor's plan selection; --copies 1 to 99\n"
    "  report --db FOLDER NAME [--from YYYY-MM-DD] [--to YYYY-MM-DD] --pdf FILE\n"
    "                                 run the custom report NAME(.rep) as the Reports window does\n"
    "  invoice --db FOLDER --transid N [--cancel] --pdf FILE   the invoice of a transmitted batch\n"
    "  dashboard --db FOLDER [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--png FILE]\n"
    "                                 the sales dashboard's figures of a period (the last 12 months\n"
    "                                 by default); --png draws its charts into a PNG picture\n"
    "  backup [--db FOLDER] --to FILE.zip   back up every database of the folder into one archive\n"
    "  restore [--db FOLDER] --from FILE.zip   put the databases of a backup back, all or nothing\n"
    "  daily-backup [--db FOLDER] [--program-dir DIR]   the automatic backup of the close, once a day\n"
    "  update-check [--db FOLDER] [--run-updater]   ask the server for a crucial data update (JSON)\n"
    "  version-check [--db FOLDER]    ask the server for the newest program version (JSON)\n"
    "  support-ticket [--db FOLDER] --message TEXT [--contact T] [--phone T] [--email T]\n"
    "                                 send a support ticket (the other boxes as last stored)\n"
    "  new-account [--db FOLDER]      send the account record to get a corporate ID\n"
    "  send-log [--db FOLDER] [--log FILE]   condense the error log and send it\n"
    "Commands that print results take --format text|json; with json, the texts of message boxes\n"
    "go to standard error. A message box nobody answered gets OK, No, Cancel or Abort (the\n"
    "cautious button), an input box its default text.\n";

int cmdDemoDb(const Args& a, Session&, QTextStream& out)
{
    if (a.positional.size() != 1)
        throw UsageError{QStringLiteral("demo-db takes one folder")};
    // A relative folder is resolved against the current directory, so the message always shows a
    // full path.
    const QString folder = QDir::cleanPath(QFileInfo(a.positional[0]).absoluteFilePath());
    const DemoSummary s = createDemoDatabase(folder);
    out << "Demo database written to " << QDir::toNativeSeparators(folder) << ": " << s.plans << " plans, " << s.classes
        << " class rows, " << s.states << " state matrix rows, " << s.customers << " customers, " << s.sales << " sales"
        << Qt::endl;
    return 0;
}

int cmdUpgrade(const Args& a, Session& s, QTextStream& out)
{
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("upgrade takes no further arguments")};
    // Setting ctx.dbFolder first lets SchemaUpgrade find the databases through the context. The
    // sales database must exist, and a missing one is a file error (exit 1), not a usage error.
    s.ctx.dbFolder = existingFolder(a.required(QStringLiteral("--db")));
    if (!QFileInfo::exists(dbfile::path(s.ctx.dbFolder, DbFile::Sales)))
        throw Error(err::FileNotFound, QStringLiteral("No sales database (VKP.MDB) in '%1'.").arg(s.ctx.dbFolder),
                    QString(), Error::Category::File);
    SchemaUpgrade upgrade(s.ctx);
    TerminalProgress bar(QStringLiteral("upgrade"));
    upgrade.setProgressSink(bar);
    const SchemaUpgrade::Result r = upgrade.checkFields(false);
    bar.clear();
    // ran is false when the check found nothing to add; that is still exit 0.
    if (!r.ran) {
        out << "The databases are current; nothing to do." << Qt::endl;
        return 0;
    }
    for (const QString& line : r.added)
        out << "added " << line << Qt::endl;
    out << r.added.size() << " tables and fields added, " << r.descriptions << " coverage descriptions written"
        << Qt::endl;
    return 0;
}

int cmdMaintenance(const Args& a, Session& s, QTextStream& out, bool repair)
{
    // failed() writes only in JSON mode. In text mode a thrown error reaches standard error
    // through run()'s catch, and a failed run through the program's own Error box.
    const bool json = a.json();
    if (a.positional.size() != 1)
        throw UsageError{(repair ? QStringLiteral("repair") : QStringLiteral("compact")) +
                         QStringLiteral(" takes one database name")};
    const QString name = a.positional[0];
    auto failed = [&](const QString& error) {
        if (json)
            printJson(out, {{QStringLiteral("database"), name}, {QStringLiteral("done"), false},
                            {QStringLiteral("error"), oneLine(error)}});
    };
    try {
        s.ctx.dbFolder = existingFolder(a.required(QStringLiteral("--db")));
        // repair takes a base name and adds .mdb ("VKP" checks VKP.mdb); compact takes the whole
        // file name ("VKP.MDB").
        const QString file = repair ? name + QStringLiteral(".mdb") : name;
        // A name holding either slash is refused, so only a file directly in the folder can be
        // named.
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            !QFileInfo::exists(dbfile::path(s.ctx.dbFolder, file)))
            throw Error(err::FileNotFound, QStringLiteral("No database file '%1' in '%2'.").arg(file, s.ctx.dbFolder),
                        QString(), Error::Category::File);
    } catch (const Error& e) {
        // The object with done false is written before the rethrow. run() then finds a buffer
        // whose object already has "error", and withError leaves it unchanged.
        failed(e.description());
        throw;
    }
    DbMaintenance m(s.ctx);
    TerminalProgress bar(repair ? QStringLiteral("repair") : QStringLiteral("compact"));
    m.setProgressSink(bar);
    const bool done = repair ? m.fixDb(name) : m.compactDb(name);
    bar.clear();
    // A failure was told in the "Error" box, which goes to standard error.
    if (!done)
        failed(m.lastError());
    else if (json)
        printJson(out, {{QStringLiteral("database"), name}, {QStringLiteral("done"), true}});
    // A failure the maintenance reports without throwing still gives exit 1.
    return done ? 0 : 1;
}

void checkSettingName(const QString& name)
{
    // A bad section or key name is a usage error (exit 2), checked before the store is read or
    // written.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        throw UsageError{QStringLiteral("a section or key name cannot be empty or hold / or \\")};
}

// settings get SECTION KEY | set SECTION KEY VALUE | list [SECTION]
int cmdSettings(const Args& a, Session& s, QTextStream& out, QTextStream& err)
{
    const bool json = a.json();
    const QStringList& p = a.positional;
    const QString action = p.value(0);
    // Each action needs its exact argument count. "settings get Section" with no key falls through
    // to the usage error at the end.
    if (action == QLatin1String("get") && p.size() == 3) {
        checkSettingName(p[1]);
        checkSettingName(p[2]);
        const QString value = s.settings.read(p[1], p[2]);
        if (json)
            printJson(out, {{QStringLiteral("section"), p[1]}, {QStringLiteral("key"), p[2]}, {QStringLiteral("value"), value}});
        else
            out << value << Qt::endl;
        return 0;
    }
    if (action == QLatin1String("set") && p.size() == 4) {
        checkSettingName(p[1]);
        checkSettingName(p[2]);
        // A failed write is reported with the settings file's path and exit 1, not as a usage
        // error.
        if (!s.settings.save(p[1], p[2], p[3])) {
            err << "velkora-cli: the setting could not be written to " << QDir::toNativeSeparators(s.settings.path())
                << Qt::endl;
            return 1;
        }
        return 0;
    }
    if (action == QLatin1String("list") && p.size() <= 2) {
        const QString only = p.value(1);
        // Stored keys, then the keys of the table that are not stored (keys that
        // stand for a family of keys have no single default to show).
        std::map<std::pair<QString, QString>, bool> keys;
        for (const QString& section : s.settings.sections())
            if (only.isEmpty() || section == only)
                for (const QString& key : s.settings.keys(section))
                    keys[{section, key}] = true;
        for (const settings::KeyDefault& d : settings::keyTable()) {
            const QString section = QString::fromUtf8(d.section), key = QString::fromUtf8(d.key);
            if ((only.isEmpty() || section == only) && !key.endsWith(QLatin1Char('*')))
                keys.emplace(std::pair{section, key}, false);
        }
        QJsonArray rows;
        for (const auto& [name, stored] : keys) {
            // Every value is read through the store, so a table key that is not stored shows what
            // read() returns for it.
            const QString value = s.settings.read(name.first, name.second);
            if (json)
                rows.append(QJsonObject{{QStringLiteral("section"), name.first},
                                        {QStringLiteral("key"), name.second},
                                        {QStringLiteral("value"), value},
                                        {QStringLiteral("stored"), stored}});
            else
                out << "[" << name.first << "] " << name.second << "=" << value << Qt::endl;
        }
        if (json)
            printJson(out, {{QStringLiteral("settings"), rows}});
        return 0;
    }
    throw UsageError{QStringLiteral("settings takes get SECTION KEY, set SECTION KEY VALUE or list [SECTION]")};
}

int cmdInfo(const Args& a, Session& s, QTextStream& out)
{
    // Only existing files and tables are counted; a missing file or table is skipped silently.
    // Each table opens its database file on its own.
    s.ctx.dbFolder = existingFolder(a.required(QStringLiteral("--db")));
    out << "Database folder: " << QDir::toNativeSeparators(s.ctx.dbFolder) << Qt::endl;
    for (const TableDef& t : schema::tables()) {
        const QString path = dbfile::path(s.ctx.dbFolder, t.file);
        if (!QFileInfo::exists(path))
            continue;
        Database db(path);
        if (!db.hasTable(QLatin1String(t.name)))
            continue;
        const long long n =
            db.scalar(QStringLiteral("SELECT count(*) FROM [%1]").arg(QLatin1String(t.name))).toLongLong();
        out << "  " << dbfile::name(t.file) << " " << t.name << ": " << n << Qt::endl;
    }
    return 0;
}

// A memory figure of this process from /proc/self/status ("VmRSS:", "VmHWM:"), in kB.
long memoryKb(const char* field)
{
    // Linux only: where the file cannot be opened, or the field is absent, the figure is 0. For a
    // line "VmRSS:   5120 kB" the text after the field is trimmed to "5120 kB" and its first word
    // gives 5120.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

int cmdDecode(const Args& a, QTextStream& out)
{
    const QString format = a.value(QStringLiteral("--format"), QStringLiteral("text"));
    // The format is checked before any VIN is read or the library is loaded.
    if (format != QLatin1String("text") && format != QLatin1String("line") && format != QLatin1String("json"))
        throw UsageError{QStringLiteral("--format takes text, line or json")};
    QStringList vins = a.positional;
    // Without VIN arguments the VINs come from standard input, one per line, trimmed, with blank
    // lines skipped.
    if (vins.isEmpty()) {
        QTextStream in(stdin);
        QString line;
        while (in.readLineInto(&line))
            if (!line.trimmed().isEmpty())
                vins << line.trimmed();
    }
    QString why;
    const QString folder = QCoreApplication::applicationDirPath();
    // The decoder library is looked for next to the executable; why receives the reason it could
    // not be loaded.
    std::unique_ptr<VinDecoderLibrary> lib = VinDecoderLibrary::load(folder, &why);
    if (!lib)
        throw Error(err::FileNotFound, QStringLiteral("The VIN decoder library could not be loaded: ") + why);
    VinDecoderLibrary::Object decoder = lib->create();
    // Without --data: the program folder's data, or an installed program's shared data.
    const QString dataFolder = a.has(QStringLiteral("--data")) ? a.value(QStringLiteral("--data"))
                               : folders::vinData(folder) != folder ? folders::vinData(folder)
                                                                    : QString();
    try {
        // A component error from setting the path becomes an Error that keeps the component's
        // number and names the folder.
        if (!dataFolder.isEmpty())
            decoder->DataPath(dataFolder.toStdString());
    } catch (const nk::ComponentError& e) {
        throw Error(e.number(), QStringLiteral("No usable VIN data in %1: %2")
                                    .arg(dataFolder, QString::fromStdString(e.what())));
    }
    // The check comes after the path is set, and the message names the path the decoder actually
    // uses.
    if (decoder->ErrorShutdown())
        throw Error(err::FileNotFound, QStringLiteral("No VIN data (NKSYSTEM.BIN) in %1.")
                                           .arg(QString::fromStdString(decoder->DataPath())));
    decoder->CheckVinOFF(a.has(QStringLiteral("--check-off")));
    std::vector<std::string> names;
    // GetValue's positions are 1-based: names[i] belongs to position i + 1.
    decoder->GetKeysList(names);
    // The decoder's texts are single-byte characters.
    auto text = [](const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); };

    // --stats: the time to load the data, the memory it takes and the decoding speed
    // (the decoder's own time, without printing), on standard error.
    const bool stats = a.has(QStringLiteral("--stats"));
    const long rssBefore = stats ? memoryKb("VmRSS:") : 0;
    const auto loadStart = std::chrono::steady_clock::now();
    // The data is loaded ahead of decoding only with --stats, so its time and memory are measured
    // apart from decoding. A load failure is ignored here, and without --stats loadMs is never
    // printed.
    if (stats) {
        try {
            decoder->LoadNKData();
        } catch (const nk::ComponentError&) {
        }
    }
    const double loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count();
    const long rssLoaded = stats ? memoryKb("VmRSS:") : 0;
    std::chrono::steady_clock::duration decoding{};
    QString line;

    for (const QString& vin : vins) {
        const std::string vinText = vin.toStdString();
        // Only DecodeVIN is timed; status messages, value reads and printing stay outside the
        // decoding time.
        const auto t0 = std::chrono::steady_clock::now();
        int status = decoder->DecodeVIN(vinText);
        decoding += std::chrono::steady_clock::now() - t0;
        std::string message;
        try {
            // A status without a readable message leaves the message empty.
            message = decoder->DecodeStatusMsg(status);
        } catch (const nk::ComponentError&) {
        }
        const QString msg = text(message);
        // A value the decoder cannot give comes out as an empty string rather than stopping the
        // run.
        auto value = [&](size_t position) {
            try {
                return text(decoder->GetValue(nk::Variant::int16(static_cast<int16_t>(position)), false));
            } catch (const nk::ComponentError&) {
                return QString();
            }
        };
        // Because decode writes to standard output directly, each VIN's object is printed as soon
        // as it is decoded.
        if (format == QLatin1String("json")) {
            QJsonObject values;
            for (size_t i = 0; i < names.size(); ++i)
                values.insert(text(names[i]), value(i + 1));
            printJson(out, {{QStringLiteral("vin"), vin},
                            {QStringLiteral("status"), status},
                            {QStringLiteral("message"), msg},
                            {QStringLiteral("decoded"), decoder->VinIsDecoded()},
                            {QStringLiteral("values"), values}});
        } else if (format == QLatin1String("line")) {
            // One string per line, the values appended as they come: the list may hold
            // a hundred thousand VINs.
            line.clear();
            line += vin;
            line += QLatin1Char('\t');
            line += QString::number(status);
            // Only these three statuses get value columns; any other status gets the message as
            // its one extra column. A value that fails leaves an empty column, so the columns
            // still line up with names.
            if (status == nk::vdDecodeOK || status == nk::vdIncompleteNumber || status == nk::vdWMI) {
                for (size_t i = 0; i < names.size(); ++i) {
                    line += QLatin1Char('\t');
                    try {
                        const std::string v = decoder->GetValue(nk::Variant::int16(static_cast<int16_t>(i + 1)), false);
                        // The bytes are appended as Latin-1 without a QString being made for each
                        // value.
                        line += QLatin1StringView(v.data(), static_cast<qsizetype>(v.size()));
                    } catch (const nk::ComponentError&) {
                    }
                }
            } else {
                line += QLatin1Char('\t');
                line += msg;
            }
            out << line << '\n';
        } else {
            // Text output skips every value that starts with the decoder's unavailable text.
            out << vin << "  status " << status << "  " << msg << '\n';
            if (status == nk::vdDecodeError)
                out << "  error: " << text(decoder->NKError().Description()) << '\n';
            const QString unavailable = text(decoder->UnavailableString());
            for (size_t i = 0; i < names.size(); ++i) {
                const QString v = value(i + 1);
                if (!v.startsWith(unavailable))
                    out << "  " << text(names[i]) << ": " << v << '\n';
            }
        }
    }
    // The figures go to standard error, so standard output holds only the decoded VINs. data_kb is
    // the resident memory gained by the load, and decodes_per_s is 0 when no time was measured,
    // for example with no VINs.
    if (stats) {
        const double secs = std::chrono::duration<double>(decoding).count();
        QTextStream err(stderr);
        printJson(err, {{QStringLiteral("load_ms"), loadMs},
                        {QStringLiteral("data_kb"), static_cast<double>(rssLoaded - rssBefore)},
                        {QStringLiteral("peak_kb"), static_cast<double>(memoryKb("VmHWM:"))},
                        {QStringLiteral("decodes"), static_cast<double>(vins.size())},
                        {QStringLiteral("decode_s"), secs},
                        {QStringLiteral("decodes_per_s"), secs > 0 ? static_cast<double>(vins.size()) / secs : 0.0}});
    }
    return 0;
}

// The field names of the sale table: those of the folder's sales database, or of
// the current schema.
QStringList dealFieldNames(const Args& a)
{
    // With --db the fields are the real columns of the folder's Deal table; without it they come
    // from the current schema, so a formula can be checked without a database.
    if (a.has(QStringLiteral("--db"))) {
        Database db(dbfile::path(existingFolder(a.required(QStringLiteral("--db"))), DbFile::Sales));
        return db.fieldNames(QStringLiteral("Deal"));
    }
    QStringList names;
    for (const FieldDef& f : schema::table(DbFile::Sales, u"Deal")->fields)
        names << QLatin1String(f.name);
    return names;
}

int cmdConditionTest(const Args& a, Session&, QTextStream& out)
{
    const bool json = a.json();
    if (a.positional.size() != 1)
        throw UsageError{QStringLiteral("condition-test takes one formula")};
    // The exit code is 0 only when the formula checks out; the report is printed either way.
    const rules::TestResult r = rules::testCondition(a.positional[0], dealFieldNames(a));
    if (json) {
        QJsonArray items;
        for (const rules::ConditionItem& i : r.items)
            items.append(QJsonObject{{QStringLiteral("item"), i.text}, {QStringLiteral("type"), i.type}});
        printJson(out, {{QStringLiteral("items"), items},
                        {QStringLiteral("good"), r.good},
                        {QStringLiteral("message"), r.message},
                        {QStringLiteral("caret"), r.caret}});
    } else {
        for (const rules::ConditionItem& i : r.items)
            out << i.type << "  " << rules::typeName(i.type).leftJustified(20) << i.text << Qt::endl;
        out << oneLine(r.message) << Qt::endl << "caret: " << r.caret << Qt::endl;
    }
    return r.good ? 0 : 1;
}

QJsonValue jsonOf(const rules::ScriptValue& v)
{
    using K = rules::ScriptValue::Kind;
    switch (v.kind) {
    // Empty becomes JSON null. Integers are widened to qint64 for QJsonValue, and any other kind
    // gives an undefined value.
    case K::Empty: return QJsonValue(QJsonValue::Null);
    case K::Boolean: return v.boolean;
    case K::Integer: return static_cast<qint64>(v.integer);
    case K::Double: return v.number;
    case K::String: return v.text;
    }
    return {};
}

int cmdScript(const Args& a, QTextStream& out)
{
    const bool json = a.json();
    if (a.positional.isEmpty())
        throw UsageError{QStringLiteral("script takes a statement")};
    // These four variables are preset to 0 so a statement can read them, and they are the only
    // ones printed afterwards.
    const QStringList vars = {QStringLiteral("VClass"), QStringLiteral("StdItem"), QStringLiteral("ExcItem"),
                              QStringLiteral("ChgItem")};
    rules::ScriptEngine engine;
    for (const QString& v : vars)
        engine.setVariable(v, rules::ScriptValue::fromInt(0));
    for (const QString& assignment : a.positional.mid(1)) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        // Each NAME=VALUE is run as the statement "NAME = VALUE", so "VClass=3" runs "VClass = 3".
        // A missing '=' or empty name (eq <= 0), or a statement the engine rejects, is a usage
        // error.
        if (eq <= 0 || !engine.execute(assignment.left(eq) + QStringLiteral(" = ") + assignment.mid(eq + 1)))
            throw UsageError{QStringLiteral("cannot set ") + assignment};
    }
    const bool ok = engine.execute(a.positional[0]);
    if (json) {
        QJsonObject o{{QStringLiteral("ok"), ok}, {QStringLiteral("error"), engine.error()}};
        for (const QString& v : vars)
            o.insert(v, jsonOf(engine.variable(v)));
        printJson(out, o);
    } else {
        if (!ok)
            out << "error: " << engine.error() << Qt::endl;
        for (const QString& v : vars) {
            const rules::ScriptValue value = engine.variable(v);
            out << v << " = "
                << (value.kind == rules::ScriptValue::Kind::String ? rules::stringConstant(value.text) : value.toText())
                << Qt::endl;
        }
    }
    return ok ? 0 : 1;
}

int cmdConditions(const Args& a, Session& s, QTextStream& out)
{
    const bool json = a.json();
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("conditions takes no further arguments")};
    s.ctx.dbFolder = existingFolder(a.required(QStringLiteral("--db")));
    bool idOk = false;
    // A sale ID that is not a whole number is a usage error, raised before the database is opened.
    const long long dealId = a.required(QStringLiteral("--sale")).toLongLong(&idOk);
    if (!idOk)
        throw UsageError{QStringLiteral("--sale takes a sale ID")};

    Database sales(dbfile::path(s.ctx.dbFolder, DbFile::Sales));
    const auto deal = sales.rows(QStringLiteral("SELECT [Car_Class], [GroupID] FROM [Deal] WHERE [ID] = ?"), {dealId});
    if (deal.empty())
        throw Error(err::InvalidArgument, QStringLiteral("There is no sale with ID %1.").arg(dealId));
    // --class replaces the sale's stored Car_Class; the group always comes from the sale.
    QString vClass = a.value(QStringLiteral("--class"), text::str(deal[0].value(0)));
    QString group = text::str(deal[0].value(1));
    const rules::ConditionRunner::Outcome o =
        rules::ConditionRunner(s.ctx).checkConditions(vClass, group, dealId, a.has(QStringLiteral("--print")));

    QJsonArray addOns;
    // The add-ons are read after the run, for the sale and its group, ordered by ID and then rowid
    // so rows sharing an ID keep the order they were added in.
    QSqlQuery q = sales.exec(QStringLiteral("SELECT [ID], [Selected], [NC] FROM [AddOns] WHERE [DealID] = ? AND "
                                            "[GroupID] = ? ORDER BY [ID] Asc, rowid Asc"),
                             {dealId, text::val(group)});
    while (q.next())
        addOns.append(QJsonObject{{QStringLiteral("ID"), q.value(0).toLongLong()},
                                  {QStringLiteral("Selected"), q.value(1).toInt()},
                                  {QStringLiteral("NC"), q.value(2).toInt()}});
    if (json) {
        printJson(out, {{QStringLiteral("class"), vClass},
                        {QStringLiteral("count"), o.count},
                        {QStringLiteral("addons"), addOns},
                        {QStringLiteral("statements"), QJsonArray::fromStringList(o.statements)}});
        return 0;
    }
    out << "class: " << vClass << Qt::endl << "count: " << o.count << Qt::endl << "add-ons:" << Qt::endl;
    for (const QJsonValue& v : addOns) {
        const QJsonObject r = v.toObject();
        out << "  " << r[QStringLiteral("ID")].toInteger() << "  Selected " << r[QStringLiteral("Selected")].toInt()
            << "  NC " << r[QStringLiteral("NC")].toInt() << Qt::endl;
    }
    if (!o.statements.isEmpty()) {
        out << "statements:" << Qt::endl;
        for (const QString& st : o.statements)
            out << "  " << st << Qt::endl;
    }
    return 0;
}

} // namespace

int run(const QStringList& argsIn, QTextStream& out, QTextStream& err)
{
    // The arguments are copied because the global options are removed from the list as they are
    // found.
    QStringList args = argsIn;
    std::optional<QString> settingsPath;
    QString app = QStringLiteral("velkora");
    std::optional<QString> messagesPath;
    QStringList answers;
    // --today changes only this date; the time of day stays the real one.
    QDateTime now = QDateTime::currentDateTime();
    bool jsonOutput = false;
    // With --format json the command's output is held until it is known whether
    // the command failed.
    QString jsonBuffer;
    auto flushJson = [&] {
        out << jsonBuffer;
        out.flush();
        jsonBuffer.clear();
    };
    // With --format json a failure is also an object on standard output: the
    // command's own, with the error added, or the error alone.
    auto jsonError = [&](const QString& text) {
        if (jsonOutput) {
            // Nothing was written yet, as when the failure came before the command started, so the
            // error stands alone as {"error":...}; otherwise it is merged into what the command
            // wrote.
            if (jsonBuffer.trimmed().isEmpty()) {
                OrderedJson o;
                o.add(QStringLiteral("error"), text);
                jsonBuffer = o.text() + QLatin1Char('\n');
            } else {
                jsonBuffer = withError(jsonBuffer, text);
            }
        }
        flushJson();
    };
    try {
        // The global options may stand before or after the command; a "--" ends them.
        const QStringList global = {QStringLiteral("--settings"), QStringLiteral("--today"), QStringLiteral("--app"),
                                    QStringLiteral("--answer"), QStringLiteral("--messages")};
        // i advances only past arguments that stay; after a pair is removed the next argument now
        // sits at i. Example: "info --settings s.ini --db F" leaves "info --db F".
        for (int i = 0; i < args.size();) {
            const QString& opt = args[i];
            if (opt == QLatin1String("--"))
                break;
            // --help and --version count only as the first argument; elsewhere they are left to
            // the command.
            if (opt == QLatin1String("--help") && i == 0) {
                out << kUsage;
                return 0;
            }
            if (opt == QLatin1String("--version") && i == 0) {
                out << "velkora-cli " << VK_VERSION_STRING << Qt::endl;
                return 0;
            }
            if (!global.contains(opt)) {
                // An unknown option is refused only in first place, where the command should
                // stand; later ones are left for the command's parser.
                if (i == 0 && opt.startsWith(QLatin1String("--")))
                    throw UsageError{QStringLiteral("unknown option ") + opt};
                ++i;
                continue;
            }
            if (i + 1 >= args.size())
                throw UsageError{opt + QStringLiteral(" needs a value")};
            const QString name = opt;
            const QString value = args[i + 1];
            // The option and its value are taken out together, so the command never sees them.
            args.remove(i, 2);
            if (name == QLatin1String("--settings")) {
                settingsPath = value;
            } else if (name == QLatin1String("--app")) {
                if (value.isEmpty() || value.contains(QLatin1Char('/')) || value.contains(QLatin1Char('\\')))
                    throw UsageError{QStringLiteral("--app takes a program name")};
                app = value;
            } else if (name == QLatin1String("--answer")) {
                answers << value;
            } else if (name == QLatin1String("--messages")) {
                messagesPath = value;
            } else {
                const QDate day = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
                if (!day.isValid())
                    throw UsageError{QStringLiteral("--today takes a date written YYYY-MM-DD")};
                now = QDateTime(day, now.time());
            }
        }
        // "-- COMMAND ARGS": the "--" stays in front of the command's arguments.
        const int at = !args.isEmpty() && args[0] == QLatin1String("--") ? 1 : 0;
        if (at >= args.size())
            throw UsageError{QStringLiteral("no command given")};
        const QString command = args.takeAt(at);
        // A command that prints JSON keeps standard output for it alone.
        for (int i = 0; i + 1 < args.size() && args[i] != QLatin1String("--"); ++i)
            if (args[i] == QLatin1String("--format") && args[i + 1] == QLatin1String("json"))
                jsonOutput = true;
        // --settings wins over the file of the program named by --app.
        Session session(settingsPath.value_or(SettingsStore::defaultPath(app)), now, out, err, jsonOutput);
        if (messagesPath)
            session.logBoxesTo(*messagesPath);
        // Answers are queued in the order given, so the first --answer answers the first box.
        for (const QString& a : answers)
            session.prompter.queueAnswer(a);
        // A restore killed half-way is finished (or undone) before any command
        // reads the folder; the backup commands do it themselves.
        static const QStringList withoutFolder = {
            QStringLiteral("demo-db"), QStringLiteral("db-path"), QStringLiteral("settings"), QStringLiteral("decode"),
            QStringLiteral("script"),  QStringLiteral("backup"),  QStringLiteral("restore"),  QStringLiteral("daily-backup")};
        // The folder is taken from --db before any "--", else from the stored DB Path; recovery
        // runs only when it names an existing directory. An Error thrown by the recovery ends the
        // run with exit 1 before the command starts.
        if (!withoutFolder.contains(command)) {
            QString folder;
            for (int i = 0; i + 1 < args.size() && args[i] != QLatin1String("--"); ++i)
                if (args[i] == QLatin1String("--db"))
                    folder = args[i + 1];
            if (folder.isEmpty())
                folder = session.settings.read(QStringLiteral("Settings"), QStringLiteral("DB Path"));
            if (!folder.isEmpty() && QFileInfo(folder).isDir())
                recoverFolder(session.ctx, QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
        }
        // Decoding streams its lines (millions of VINs); it reports no procedure errors.
        QTextStream bufferStream(&jsonBuffer);
        // decode writes straight to standard output even with json, since its output can be very
        // long and it reports no procedure errors.
        QTextStream& cmdOut = jsonOutput && command != QLatin1String("decode") ? bufferStream : out;
        auto dispatch = [&]() -> int {
            if (command == QLatin1String("demo-db"))
                return cmdDemoDb(Args::parse(args, {}), session, cmdOut);
            if (command == QLatin1String("upgrade"))
                return cmdUpgrade(Args::parse(args, {QStringLiteral("--db")}), session, cmdOut);
            if (command == QLatin1String("repair"))
                return cmdMaintenance(Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--format")}), session, cmdOut,
                                      true);
            if (command == QLatin1String("compact"))
                return cmdMaintenance(Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--format")}), session, cmdOut,
                                      false);
            if (command == QLatin1String("info"))
                return cmdInfo(Args::parse(args, {QStringLiteral("--db")}), session, cmdOut);
            if (command == QLatin1String("db-path")) {
                // The folder given to --set must exist. With --if-unset an already stored DB Path
                // is kept. The stored value is printed in every case.
                const Args a = Args::parse(args, {QStringLiteral("--set")}, {QStringLiteral("--if-unset")});
                const QString key = QStringLiteral("DB Path");
                if (a.has(QStringLiteral("--set")) &&
                    !(a.has(QStringLiteral("--if-unset")) && session.settings.contains(QStringLiteral("Settings"), key)))
                    session.settings.save(QStringLiteral("Settings"), key, existingFolder(a.value(QStringLiteral("--set"))));
                cmdOut << session.settings.read(QStringLiteral("Settings"), key) << Qt::endl;
                return 0;
            }
            if (command == QLatin1String("settings"))
                return cmdSettings(Args::parse(args, {QStringLiteral("--format")}), session, cmdOut, err);
            if (command == QLatin1String("decode"))
                return cmdDecode(Args::parse(args, {QStringLiteral("--data"), QStringLiteral("--format")},
                                             {QStringLiteral("--check-off"), QStringLiteral("--stats")}),
                                 cmdOut);
            if (command == QLatin1String("condition-test"))
                return cmdConditionTest(Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--format")}), session, cmdOut);
            if (command == QLatin1String("script"))
                return cmdScript(Args::parse(args, {QStringLiteral("--format")}), cmdOut);
            if (command == QLatin1String("conditions"))
                return cmdConditions(Args::parse(args,
                                                 {QStringLiteral("--db"), QStringLiteral("--sale"), QStringLiteral("--class"),
                                                  QStringLiteral("--format")},
                                                 {QStringLiteral("--print")}),
                                     session, cmdOut);
            if (command == QLatin1String("people"))
                return cmdPeople(args, session, cmdOut);
            if (command == QLatin1String("credit-request"))
                return cmdCreditRequest(args, session, cmdOut);
            if (command == QLatin1String("sales"))
                return cmdSales(args, session, cmdOut);
            if (command == QLatin1String("sale"))
                return cmdSale(args, session, cmdOut);
            if (command == QLatin1String("quote"))
                return cmdQuote(args, session, cmdOut);
            if (command == QLatin1String("pool"))
                return cmdPool(args, session, cmdOut);
            if (command == QLatin1String("pricing-apply"))
                return cmdPricingApply(args, session, cmdOut);
            if (command == QLatin1String("markup"))
                return cmdMarkup(args, session, cmdOut);
            if (command == QLatin1String("conditions-list"))
                return cmdConditionsList(args, session, cmdOut);
            if (command == QLatin1String("conditions-set"))
                return cmdConditionsSet(args, session, cmdOut);
            if (command == QLatin1String("transmit"))
                return cmdTransmit(args, session, cmdOut);
            if (command == QLatin1String("server-message"))
                return cmdServerMessage(args, session, cmdOut);
            if (command == QLatin1String("backup"))
                return cmdBackup(args, session, cmdOut);
            if (command == QLatin1String("restore"))
                return cmdRestore(args, session, cmdOut);
            if (command == QLatin1String("daily-backup"))
                return cmdDailyBackup(args, session, cmdOut);
            if (command == QLatin1String("update-check"))
                return cmdUpdateCheck(args, session, cmdOut);
            if (command == QLatin1String("version-check"))
                return cmdVersionCheck(args, session, cmdOut);
            if (command == QLatin1String("support-ticket"))
                return cmdSupportTicket(args, session, cmdOut);
            if (command == QLatin1String("new-account"))
                return cmdNewAccount(args, session, cmdOut);
            if (command == QLatin1String("send-log"))
                return cmdSendLog(args, session, cmdOut);
            if (command == QLatin1String("print"))
                return cmdPrint(args, session, cmdOut);
            if (command == QLatin1String("report"))
                return cmdReport(args, session, cmdOut);
            if (command == QLatin1String("invoice"))
                return cmdInvoice(args, session, cmdOut);
            if (command == QLatin1String("dashboard"))
                return cmdDashboard(args, session, cmdOut);
            throw UsageError{QStringLiteral("unknown command ") + command};
        };
        // The command's stream is flushed before the buffer is used, so all of its output is in
        // jsonBuffer.
        const int rc = dispatch();
        cmdOut.flush();
        // A procedure that failed and was left (its reason is on standard error
        // already) means the command did not do all it was asked to; its JSON says
        // so too.
        if (session.errorsReported > 0 && jsonOutput)
            jsonBuffer = withError(jsonBuffer, session.firstError);
        flushJson();
        // A command that returned 0 while a procedure reported an error exits with 1; a nonzero
        // code of its own is kept.
        return rc == 0 && session.errorsReported > 0 ? 1 : rc;
    } catch (const UsageError& e) {
        // The usage text follows the reason on standard error. jsonError then still flushes
        // whatever the command wrote, with the error added.
        err << "velkora-cli: " << e.text << "\n" << kUsage;
        err.flush();
        jsonError(e.text);
        return 2;
    } catch (const Error& e) {
        // An Error gives exit 1, with its description on standard error and, in JSON mode, in the
        // JSON.
        err << "velkora-cli: " << e.description() << Qt::endl;
        jsonError(e.description());
        return 1;
    }
}

} // namespace vk::cli
