#pragma once

#include "ReportTemplate.h"

#include <QString>

namespace vk::print {

// Reads the text of a report template (an HTML subset with section markers in HTML
// comments and placeholders in braces; see "Report templates" in README.md). A
// malformed template throws vk::Error naming the line.
class TemplateParser {
public:
    static ReportTemplate parse(const QString& text);
    static ReportTemplate parseFile(const QString& path);

    // The tables a placeholder may name and the field they are joined on from Deal.
    static bool isKnownTable(const QString& table);
};

} // namespace vk::print
