// The updater's command line: fields are exactly the "|"-ended pieces, at most four.
#include "fetchly/FetchlyCommandLine.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const vk::fetchly::CommandLine c = vk::fetchly::parseCommandLine(line);
    if (c.fields.size() > 4)
        std::abort();
    // Joined again, the fields are the start of the trimmed line.
    QString joined;
    for (const QString& f : c.fields) {
        if (f.contains(QLatin1Char('|')))
            std::abort();
        joined += f + QLatin1Char('|');
    }
    if (!line.trimmed().startsWith(joined))
        std::abort();
    if (c.crucial() != !c.fields.value(2).isEmpty())
        std::abort();
    return 0;
}
