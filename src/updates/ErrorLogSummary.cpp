/*
 * Condenses a trace log into one line delimited by the separator. Each input line goes through
 * Summary::line. It keeps dated lines as "Error Block:" stamps and lines that begin with one of
 * the report items, and drops the rest. The two entry points differ only in where the text comes
 * from: a file read line by line, or a string split on any line-break style.
 */
#include "ErrorLogSummary.h"

#include <QDate>
#include <QFile>
#include <QTextStream>

namespace vk::updates {

namespace {

// The first ten characters of a report's opening and closing lines hold the date
// the trace writes there (mm/dd/yyyy); other common forms count too.
bool startsWithDate(const QString& line)
{
    if (line.size() < 10)
        return false;
    const QString head = line.left(10);
    // Each format is tried on the trimmed first ten characters, so a shorter form such as M/d/yyyy
    // still matches when blanks follow it.
    for (const char* f : {"MM/dd/yyyy", "yyyy-MM-dd", "M/d/yyyy", "dd.MM.yyyy"}) {
        if (QDate::fromString(head.trimmed(), QLatin1String(f)).isValid())
            return true;
    }
    return false;
}

const char* const kItems[] = {"Category", "Source", "Module", "Procedure", "Line Number", "Error No.", "Description"};

class Summary {
public:
    explicit Summary(QChar separator) : m_sep(separator) {}
    void line(const QString& raw)
    {
        const QString line = raw.trimmed();
        if (startsWithDate(line)) {
            // left(19) keeps the date and the time after it. The stamp counter makes every second
            // stamp, the closing one of a block, add a second separator.
            m_out += QStringLiteral("Error Block:  ") + line.left(19) + m_sep;
            if (++m_stamps % 2 == 0)
                m_out += m_sep;
        }
        for (const char* item : kItems) {
            // The match is a prefix test on the trimmed line, and the break means a line is
            // appended at most once.
            if (line.startsWith(QLatin1String(item))) {
                m_out += line + m_sep;
                break;
            }
        }
    }
    QString result() const { return m_out.trimmed(); }

private:
    QChar m_sep;
    QString m_out;
    int m_stamps = 0;
};

} // namespace

QString errorLogSummaryOf(const QString& logText, QChar separator)
{
    Summary s(separator);
    QString text = logText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break ends the last line; it starts none.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (i + 1 < lines.size() || !lines[i].isEmpty())
            s.line(lines[i]);
    return s.result();
}

QString errorLogSummary(const QString& logFile, QChar separator, const std::function<void()>& pump)
{
    QFile f(logFile);
    // A missing or unreadable file gives an empty string, the same result as a log with no
    // matching lines.
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return QString();
    Summary s(separator);
    QTextStream in(&f);
    QString line;
    while (in.readLineInto(&line)) {
        if (pump)
            pump();
        s.line(line);
    }
    return s.result();
}

} // namespace vk::updates
