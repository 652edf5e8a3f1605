#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace vk::print {

// One piece of a section: literal HTML or a placeholder to fill.
struct TemplatePart {
    enum class Kind { Text, Field, Sum, Count, Page, Pages, Title, Today, Now };
    enum class Format { None, Currency, Date, Number, Upper };

    Kind kind = Kind::Text;
    QString text;              // the HTML of a Text part
    QString field;             // "Table.Field" of a Field or Sum part
    Format format = Format::None;
    QString formatArg;         // the date pattern of Date, the decimals of Number
    int line = 0;              // where the placeholder stands in the template
};

using Section = std::vector<TemplatePart>;

// A group level: its header prints before, its footer after, the records that share
// the group field's value.
struct TemplateGroup {
    QString field;  // "Table.Field"
    Section header;
    Section footer;
};

// Page size and margins, all in twips (1/1440 inch).
struct PageSetup {
    int widthTwips = 12240;   // Letter, 8.5 in
    int heightTwips = 15840;  // 11 in
    int leftTwips = 1440;
    int rightTwips = 1440;
    int topTwips = 1440;
    int bottomTwips = 1440;
};

// A parsed report template: the report header and footer print once, the groups
// nest from the outermost, the detail repeats per record, the page header and footer
// are drawn on every page.
struct ReportTemplate {
    PageSetup page;
    Section pageHeader;
    Section pageFooter;
    Section reportHeader;
    Section reportFooter;
    std::vector<TemplateGroup> groups;
    Section detail;
    bool hasDetail = false;

    // Every "Table.Field" the template names (fields, sums, group fields), once each.
    QStringList fields() const;
};

} // namespace vk::print
