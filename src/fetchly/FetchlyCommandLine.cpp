/*
 * Splits the trimmed command line at each "|" into at most four fields. For example, "a|b|c" gives
 * the fields a and b, and c is dropped because no "|" ends it.
 */
#include "FetchlyCommandLine.h"

namespace vk::fetchly {

CommandLine parseCommandLine(const QString& line)
{
    CommandLine c;
    const QString text = line.trimmed();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size() && c.fields.size() < 4; ++i) {
        if (text[i] == QLatin1Char('|')) {
            c.fields << text.mid(start, i - start);
            start = i + 1;
        }
    }
    c.userName = c.fields.value(0);
    c.userId = c.fields.value(1);
    c.targetFolder = c.fields.value(2);
    c.remoteFile = c.fields.value(3);
    return c;
}

} // namespace vk::fetchly
