#pragma once

#include "ReportSelection.h"

#include <QString>
#include <optional>

namespace vk::print {

// Page margins in twips (1/1440 inch).
struct Margins {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;

    // Twips from inches as the print windows compute them: integer of (inches x 1440 + 1).
    static int twipsFromInches(double inches) { return static_cast<int>(inches * 1440.0 + 1.0); }
    static double points(int twips) { return twips / 20.0; }
};

// One run of the report engine: what the print windows set before they run a report.
struct ReportJob {
    enum class Destination { PdfFile, Printer };

    QString templatePath;        // the template file
    ReportSelection selection;   // the records: condition and its bound values
    QString title;               // {title}
    QString sortField;           // first sort field: "{Deal.Warranty Start}", "-{Deal.ID}"; empty for none
    QString dbFolder;            // the data files: the sales database of this folder
    std::optional<Margins> margins;  // replace the template's margins when set
    Destination destination = Destination::PdfFile;
    QString outputPath;          // the PDF file of Destination::PdfFile
    int copies = 1;
};

// What a run produced.
struct ReportResult {
    int records = 0;
    int pages = 0;  // pages of one copy
};

} // namespace vk::print
