/*
 * Lists the fields to read: the group fields first in nesting order, then fields from each
 * section, each name kept once in the order first seen.
 */
#include "ReportTemplate.h"

namespace vk::print {

QStringList ReportTemplate::fields() const
{
    QStringList out;
    auto add = [&](const Section& s) {
        for (const TemplatePart& p : s)
            if (!p.field.isEmpty() && !out.contains(p.field))
                out << p.field;
    };
    for (const TemplateGroup& g : groups) {
        if (!out.contains(g.field))
            out << g.field;
        add(g.header);
        add(g.footer);
    }
    add(pageHeader);
    add(pageFooter);
    add(reportHeader);
    add(reportFooter);
    add(detail);
    return out;
}

} // namespace vk::print
