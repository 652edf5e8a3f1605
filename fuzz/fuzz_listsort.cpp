// Fuzz target for the stored sort order of a list (a hand-edited settings file) and
// the helpers that take a list's query apart: whatever the text, the order a list
// takes names one of its own fields and a direction, or is the default.
#include "sales/ListSort.h"

#include <QRegularExpression>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList fields = {QStringLiteral("ID"), QStringLiteral("Buyer Last Name"), QStringLiteral("Warranty Start")};
    const QString fallback = QStringLiteral(" Order By [ID] Asc");
    const QString order = vk::listsort::safeOrderClause(text, fields, fallback);
    static const QRegularExpression safe(
        QStringLiteral("^ Order By \\[(ID|Buyer Last Name|Warranty Start)\\] (Asc|Desc)$"));
    if (!safe.match(order).hasMatch())
        std::abort();
    vk::listsort::trimedSelection(text);
    vk::listsort::sortOrder(text);
    return 0;
}
