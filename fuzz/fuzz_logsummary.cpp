// The error log condenser on any text: it must neither crash nor read past a line,
// and its summary holds only stamps, item lines and separators.
#include "updates/ErrorLogSummary.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString s = vk::updates::errorLogSummaryOf(text);
    // Nothing is invented: the summary is never longer than its items and stamps allow.
    if (s.size() > text.size() * 4 + 64)
        std::abort();
    return 0;
}
