/*
 * Turns a parsed template and its records into HTML and paints it onto PDF pages. fill expands one
 * section against a Scope, which holds the record whose fields print, the record range that totals
 * cover, and the page numbers. emitLevel walks the group levels recursively over runs of equal
 * group values, and bodyHtml wraps that in the report header and footer. writePdf lays the body
 * out as one QTextDocument cut into page-height slices, draws the page header and footer on each
 * page, and writes through a QSaveFile that is committed only at the end.
 */
#include "ReportRenderer.h"

#include "common/Currency.h"
#include "common/Error.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

namespace vk::print {

namespace {

const QString kSource = QStringLiteral("Report engine");
// Device units per inch of the PDF writer; twips are converted with twips × 600 / 1440, so 1440
// twips is 600 units.
constexpr int kDpi = 600;
constexpr int kGapTwips = 144;  // between the page header or footer and the body

// A null value and an empty string give the same key, so such records fall into one group.
QString groupKey(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// Strings are tried first as "yyyy-MM-dd hh:mm:ss" on their first 19 characters, then as a bare
// date on their first 10 at midnight. Anything else gives an invalid QDateTime, which the caller
// prints as plain text.
QDateTime asDateTime(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    const QString s = v.toString().trimmed();
    QDateTime dt = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return dt;
}

// Inserts a comma wherever the digits left to copy are a multiple of three. For "1234567" (n=7),
// commas go before index 1 and index 4, giving "1,234,567".
QString grouped(const QString& digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

} // namespace

ReportRenderer::ReportRenderer(const ReportTemplate& tpl, const ReportRows& rows, QString title, QDateTime now)
    : m_tpl(tpl), m_rows(rows), m_title(std::move(title)), m_now(std::move(now))
{
}

QString ReportRenderer::formatValue(const QVariant& value, TemplatePart::Format format, const QString& arg)
{
    // Null or invalid values print as nothing whatever the format.
    if (value.isNull() || !value.isValid())
        return {};
    switch (format) {
    case TemplatePart::Format::None:
        return value.toString();
    case TemplatePart::Format::Upper:
        return value.toString().toUpper();
    // Rounds to two decimals, strips the sign, groups the whole part and rebuilds it, so
    // "-1234.50" becomes "-$1,234.50".
    case TemplatePart::Format::Currency: {
        const QString fixed = Currency::fromVariant(value).toFixed(2);
        const bool negative = fixed.startsWith(QLatin1Char('-'));
        const QString digits = negative ? fixed.mid(1) : fixed;
        const qsizetype dot = digits.indexOf(QLatin1Char('.'));
        return (negative ? QStringLiteral("-$") : QStringLiteral("$")) + grouped(digits.left(dot)) + digits.mid(dot);
    }
    // Uses fixed-point with the US English locale and as many decimals as the argument gives. Text
    // that is not a number prints unchanged.
    case TemplatePart::Format::Number: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            return value.toString();
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(d, 'f', arg.toInt());
    }
    // The argument is a Qt date pattern applied in US English; values that cannot be read as a
    // date print as they are.
    case TemplatePart::Format::Date: {
        const QDateTime dt = asDateTime(value);
        if (!dt.isValid())
            return value.toString();
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(dt, arg);
    }
    }
    return value.toString();
}

void ReportRenderer::fill(QString& out, const Section& section, const Scope& scope) const
{
    // Text parts are template HTML and go out raw; each placeholder's value is escaped below.
    for (const TemplatePart& p : section) {
        QString text;
        switch (p.kind) {
        case TemplatePart::Kind::Text:
            out += p.text;
            continue;
        case TemplatePart::Kind::Field:
            // Row -1 means no records, so field placeholders print empty.
            if (scope.row >= 0)
                text = formatValue(m_rows.value(static_cast<size_t>(scope.row), p.field), p.format, p.formatArg);
            break;
        // Adds the column over the scope's records; a column absent from the rows adds nothing and
        // the sum stays zero.
        case TemplatePart::Kind::Sum: {
            Currency sum;
            const int c = m_rows.column(p.field);
            for (size_t r = scope.from; r < scope.to && c >= 0; ++r)
                sum += Currency::fromVariant(m_rows.rows[r].value(c));
            const auto format = p.format == TemplatePart::Format::None ? TemplatePart::Format::Number : p.format;
            const QString arg = p.format == TemplatePart::Format::None ? QStringLiteral("2") : p.formatArg;
            text = p.format == TemplatePart::Format::None ? sum.toString() : formatValue(sum.toDouble(), format, arg);
            break;
        }
        // The number of records in the scope, for example the records of the current group in a
        // group footer.
        case TemplatePart::Kind::Count:
            text = QString::number(scope.to - scope.from);
            break;
        case TemplatePart::Kind::Page:
            text = QString::number(scope.page);
            break;
        case TemplatePart::Kind::Pages:
            text = QString::number(scope.pages);
            break;
        case TemplatePart::Kind::Title:
            text = formatValue(m_title, p.format, p.formatArg);
            break;
        // The report's date at midnight, so a time pattern shows 00:00.
        case TemplatePart::Kind::Today:
            text = formatValue(QDateTime(m_now.date(), QTime(0, 0)), p.format, p.formatArg);
            break;
        case TemplatePart::Kind::Now:
            text = formatValue(m_now, p.format, p.formatArg);
            break;
        }
        // Values print literally; a memo's line breaks stay line breaks.
        out += text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
    }
}

// Recurses once per group level. At the innermost level it emits the detail for each record, with
// totals running from the group's start up to and including that record, so a detail {sum} is a
// running total.
void ReportRenderer::emitLevel(QString& out, size_t level, size_t from, size_t to) const
{
    // With no group levels this branch is reached at once and the details cover the whole range.
    if (level == m_tpl.groups.size()) {
        if (!m_tpl.hasDetail)
            return;
        // Totals in the detail run from the start of the innermost group.
        for (size_t r = from; r < to; ++r)
            fill(out, m_tpl.detail, {static_cast<qsizetype>(r), from, r + 1});
        return;
    }
    // Splits [from, to) into runs of consecutive equal keys, which relies on the rows being sorted
    // by the group fields. Keys A, A, B give [0,2) and [2,3). A group field missing from the rows
    // makes every key empty, so the whole range is one group.
    const TemplateGroup& g = m_tpl.groups[level];
    const int c = m_rows.column(g.field);
    size_t start = from;
    while (start < to) {
        const QString key = c < 0 ? QString() : groupKey(m_rows.rows[start].value(c));
        size_t end = start + 1;
        while (end < to && (c < 0 ? QString() : groupKey(m_rows.rows[end].value(c))) == key)
            ++end;
        // The header shows the fields of the group's first record, and the footer below shows
        // those of its last; both total the whole group.
        fill(out, g.header, {static_cast<qsizetype>(start), start, end});
        emitLevel(out, level + 1, start, end);
        fill(out, g.footer, {static_cast<qsizetype>(end - 1), start, end});
        start = end;
    }
}

QString ReportRenderer::bodyHtml() const
{
    QString out;
    const size_t n = m_rows.rows.size();
    // Reserves about 256 characters per record to limit regrowth while appending.
    out.reserve(static_cast<qsizetype>(n) * 256);
    // The report header takes the first record's fields and the footer below takes the last's;
    // with no records both get row -1, and totals cover every record.
    fill(out, m_tpl.reportHeader, {n ? 0 : -1, 0, n});
    emitLevel(out, 0, 0, n);
    fill(out, m_tpl.reportFooter, {n ? static_cast<qsizetype>(n) - 1 : -1, 0, n});
    return out;
}

QString ReportRenderer::pageHtml(const Section& section, int page, int pages) const
{
    QString out;
    const size_t n = m_rows.rows.size();
    // Page sections print the first record's fields and totals over the whole report, plus the
    // page number and count.
    fill(out, section, {n ? 0 : -1, 0, n, page, pages});
    return out;
}

int ReportRenderer::writePdf(const QString& path, const PageSetup& setup, int copies, ProgressSink& progress) const
{
    // Text layout needs fonts and a paint device, so a console-only application is refused before
    // anything is written.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw Error(err::InvalidArgument, QStringLiteral("Reports can only be drawn by the graphical program"),
                    kSource);
    // Written under another name and put in place only when complete: a write that
    // fails (a full disk) leaves the earlier file, or none, never a partial one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(err::FileAccess, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()), kSource,
                    Error::Category::File);

    QPdfWriter writer(&file);
    writer.setCreator(QStringLiteral("Velkora"));
    writer.setTitle(m_title);
    writer.setResolution(kDpi);
    // Page size in points, where twips / 20 gives points (12240 twips is 612 pt); the layout has
    // no margins of its own.
    QPageLayout layout(QPageSize(QSizeF(setup.widthTwips / 20.0, setup.heightTwips / 20.0), QPageSize::Point),
                       QPageLayout::Portrait, QMarginsF(), QPageLayout::Point, QMarginsF());
    // Full-page mode puts device coordinates at the paper's corner, so the twip margins below are
    // applied by translating the painter.
    layout.setMode(QPageLayout::FullPageMode);
    writer.setPageLayout(layout);

    // For Letter with 1-inch margins: left = dev(1440) = 600, width = dev(9360) = 3900, height =
    // dev(12960) = 5400.
    auto dev = [](int twips) { return twips * kDpi / 1440.0; };
    const double left = dev(setup.leftTwips);
    const double width = dev(setup.widthTwips - setup.leftTwips - setup.rightTwips);
    const double top = dev(setup.topTwips);
    const double height = dev(setup.heightTwips - setup.topTwips - setup.bottomTwips);

    auto makeDoc = [&](QTextDocument& doc, const QString& html) {
        doc.documentLayout()->setPaintDevice(&writer);
        doc.setDocumentMargin(0);
        doc.setHtml(html);
        doc.setTextWidth(width);
    };
    // A page section's height is measured once, filled as page 1 of 1, plus a 144-twip gap (60
    // units) that separates it from the body.
    auto pageDocHeight = [&](const Section& s) {
        if (s.empty())
            return 0.0;
        QTextDocument d;
        makeDoc(d, pageHtml(s, 1, 1));
        return d.size().height() + dev(kGapTwips);
    };
    const double headerH = pageDocHeight(m_tpl.pageHeader);
    const double footerH = pageDocHeight(m_tpl.pageFooter);
    // The body gets what the header and footer leave of the printable height; less than half an
    // inch (720 twips, 300 units) is an error.
    const double bodyH = height - headerH - footerH;
    if (bodyH < dev(720))
        throw Error(err::InvalidArgument, QStringLiteral("The page header and footer leave no room for the report"),
                    kSource);

    QTextDocument body;
    makeDoc(body, bodyHtml());
    // Giving the document a page size lets it paginate the body HTML into slices of bodyH;
    // pageCount is the pages of one copy and also the {pages} value.
    body.setPageSize(QSizeF(width, bodyH));
    const int pages = body.pageCount();

    QPainter painter;
    if (!painter.begin(&writer))
        throw Error(err::FileAccess, QStringLiteral("Cannot write %1").arg(path), kSource, Error::Category::File);
    auto drawPageDoc = [&](const Section& s, int page, double y) {
        if (s.empty())
            return;
        QTextDocument d;
        makeDoc(d, pageHtml(s, page, pages));
        painter.save();
        painter.translate(left, y);
        d.drawContents(&painter, QRectF(0, 0, width, d.size().height()));
        painter.restore();
    };
    bool first = true;
    // The total counts pages across all copies, and a copies value below 1 still draws one copy.
    const qint64 total = static_cast<qint64>(pages) * std::max(copies, 1);
    qint64 done = 0;
    const QString drawing = QStringLiteral("Page %1 of %2");
    for (int copy = 0; copy < std::max(copies, 1); ++copy) {
        for (int i = 0; i < pages; ++i) {
            // The file takes its name only at the end: a stop leaves the earlier
            // file, or none.
            if (progress.cancelled()) {
                painter.end();
                file.cancelWriting();
                throw Error(err::Cancelled, cancelledText(), kSource);
            }
            progress.step(done, total, drawing.arg(i + 1).arg(pages));
            if (!first)
                writer.newPage();
            first = false;
            drawPageDoc(m_tpl.pageHeader, i + 1, top);
            painter.save();
            // Shifts the body up by i slices so that slice i, clipped by the rectangle below,
            // lands just under the page header.
            painter.translate(left, top + headerH - i * bodyH);
            body.drawContents(&painter, QRectF(0, i * bodyH, width, bodyH));
            painter.restore();
            // Because footerH includes the gap, adding it back starts the footer text one gap
            // below the body's bottom edge.
            drawPageDoc(m_tpl.pageFooter, i + 1, top + height - footerH + dev(kGapTwips));
            ++done;
        }
    }
    // Checked once more after the last page, so a stop requested during the last page still
    // discards the file.
    if (progress.cancelled()) {
        painter.end();
        file.cancelWriting();
        throw Error(err::Cancelled, cancelledText(), kSource);
    }
    // The file only takes its name when commit succeeds; a failed painter end or commit reports
    // the save file's error.
    if (!painter.end() || !file.commit())
        throw Error(err::FileAccess, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()), kSource,
                    Error::Category::File);
    progress.step(total, total, drawing.arg(pages).arg(pages));
    return pages;
}

} // namespace vk::print
