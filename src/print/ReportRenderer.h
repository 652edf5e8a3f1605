#pragma once

#include "common/Progress.h"
#include "ReportRows.h"
#include "ReportTemplate.h"

#include <QDateTime>
#include <QString>

namespace vk::print {

// Fills a template with the records of a report and lays the result out on pages.
class ReportRenderer {
public:
    ReportRenderer(const ReportTemplate& tpl, const ReportRows& rows, QString title, QDateTime now);

    // The report header, the groups with their details and the report footer, filled.
    QString bodyHtml() const;
    // A page header or footer filled for one page.
    QString pageHtml(const Section& section, int page, int pages) const;

    // Paginates onto a PDF file (page size and margins from the setup, in twips), with
    // the page header and footer on every page, the whole report once per copy.
    // Returns the pages of one copy. Needs a QGuiApplication (fonts).
    // Told of each page drawn and asked before each whether to stop (the file is
    // then left as it was).
    int writePdf(const QString& path, const PageSetup& page, int copies = 1,
                 ProgressSink& progress = noProgress()) const;

    // One value as a placeholder's format prints it (not yet HTML-escaped).
    static QString formatValue(const QVariant& value, TemplatePart::Format format, const QString& arg);

private:
    struct Scope {
        qsizetype row = -1;  // the record whose fields print; -1 for none
        size_t from = 0;     // the records that the totals count
        size_t to = 0;
        int page = 0;
        int pages = 0;
    };
    void fill(QString& out, const Section& section, const Scope& scope) const;
    void emitLevel(QString& out, size_t level, size_t from, size_t to) const;

    const ReportTemplate& m_tpl;
    const ReportRows& m_rows;
    QString m_title;
    QDateTime m_now;
};

} // namespace vk::print
