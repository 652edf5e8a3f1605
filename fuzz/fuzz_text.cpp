// Fuzz target for the readers of stored text: numbers, money, dates and LIKE patterns.
#include "common/Currency.h"
#include "common/VbText.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    vk::text::val(all);
    vk::text::toBool(all);
    vk::text::getStringDate(all);
    vk::Currency c;
    if (vk::Currency::parse(all, c)) {
        c.toString();
        c.toFixed(2);
    }
    // First line is the pattern, the rest the value.
    const qsizetype nl = all.indexOf(QLatin1Char('\n'));
    if (nl >= 0)
        vk::text::like(QStringView(all).left(nl), QStringView(all).mid(nl + 1));
    return 0;
}
