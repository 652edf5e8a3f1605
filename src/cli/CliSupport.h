#pragma once

#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Progress.h"
#include "common/ScriptedPrompter.h"
#include "settings/SettingsStore.h"
#include "trace/ErrorTrace.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// What every command of velkora-cli shares: argument parsing, the services of one
// run and the output helpers.
namespace vk::cli {

// A wrong command line: printed with the usage text, exit status 2.
struct UsageError {
    QString text;
};

// Options and positional arguments of one command.
struct Args {
    std::map<QString, QString> options;
    QStringList positional;

    // valued: options that take the next argument; flags: options without a value.
    // Any other argument starting with "--" is a usage error. After a "--" every
    // argument is positional.
    static Args parse(const QStringList& in, const QStringList& valued, const QStringList& flags = {});
    bool has(const QString& name) const;
    QString value(const QString& name, const QString& fallback = QString()) const;
    // True for --format json; throws on a format other than text, line or json.
    bool json() const;
    // The value of an option that must be given and not empty.
    QString required(const QString& name) const;
};

// The services of one run: settings of the main program, the system clock, a
// prompter that prints what the windows would show, and the error trace.
struct Session {
    // --messages: one JSON line per message box and input box (declared first so
    // that it outlives the prompter, whose report writes to it).
    std::unique_ptr<QFile> boxLog;
    FixedClock clock;
    ScriptedPrompter prompter;
    SettingsStore settings;
    ErrorTrace trace;
    AppContext ctx;
    // Standard error: the reason of every failure goes there.
    QTextStream& err;
    // Errors the procedures reported during the run, and the first one's text.
    int errorsReported = 0;
    QString firstError;

    // The texts of message boxes are echoed to out ("Error" boxes to err); with
    // jsonOutput all go to err, so that out holds only the command's JSON.
    Session(const QString& settingsPath, const QDateTime& now, QTextStream& out, QTextStream& err,
            bool jsonOutput = false);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Appends to the file, for every message box and input box from now on, the line
    // of boxJson(); an Error when the file cannot be opened.
    void logBoxesTo(const QString& path);
};

// {"kind": "message"|"input", "title", "text", "icon": "information|warning|critical|
// question|none", "buttons": [captions], "default", "answer", "queued": bool}
QJsonObject boxJson(const ScriptedPrompter::Answered& a);

// JSON objects whose keys keep the order they were added in (QJsonObject sorts
// them): the fields in the order of the table and of the list's columns.
class OrderedJson {
public:
    void add(const QString& key, const QJsonValue& v) { m_items.push_back({key, valueText(v)}); }
    // A value that is already JSON text (an ordered object, or an array of them).
    void addRaw(const QString& key, const QString& json) { m_items.push_back({key, json}); }
    QString text() const
    {
        QStringList parts;
        for (const auto& [key, value] : m_items)
            parts << valueText(key) + QLatin1Char(':') + value;
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    // The keys and values in their order, each value as JSON text.
    const std::vector<std::pair<QString, QString>>& items() const { return m_items; }
    static QString valueText(const QJsonValue& v)
    {
        const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(a.mid(1, a.size() - 2));
    }

private:
    std::vector<std::pair<QString, QString>> m_items;
};

// The progress of a long command: a one-line bar on standard error when that is a
// terminal ("backup [#####.....]  45% VKP.MDB"), redrawn in place and wiped when
// the job reaches its end; nothing at all when standard error is a file or a pipe,
// so that scripts read clean output.
class TerminalProgress final : public ProgressSink {
public:
    explicit TerminalProgress(QString label, int fd = 2);
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void step(qint64 done, qint64 total, const QString& text) override;
    // Wipes the bar (before a message is printed in the middle of the job).
    void clear();
    // Wipes the bar of the job under way, if any: the session's messages call it
    // before they print, so that no message lands behind a bar.
    static void clearCurrent();
    bool active() const { return m_active; }

private:
    void put(const QByteArray& bytes) const;

    QString m_label;
    int m_fd;
    bool m_active = false;
    bool m_drawn = false;
    QByteArray m_last;
};

// One compact JSON object on one line.
void printJson(QTextStream& out, const QJsonObject& o);
// The absolute, cleaned path of an existing folder; an Error when there is none.
QString existingFolder(const QString& folder);
// The line breaks of a core text (CR LF, CR) as LF.
QString oneLine(QString s);

} // namespace vk::cli
