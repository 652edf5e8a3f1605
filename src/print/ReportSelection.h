#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace vk::print {

// The records a report runs over: an SQL condition over the joined tables, written
// with their own names ("[Deal].[ID] = ?"), and the values of its "?" placeholders
// in order. An empty condition selects every sale.
struct ReportSelection {
    QString where;
    QVariantList params;
    QStringList tables;  // the tables the condition names
};

} // namespace vk::print
