/*
 * Runs the dashboard command. It checks the options first, then reads the figures of one period
 * from the database folder through sales::Dashboard. When --png is given, it paints the charts
 * through DashboardView into a PNG file. Last, it prints the figures either as one JSON object
 * with ordered keys or as plain text. The JSON builder and the text printer walk the same
 * DashboardFigures fields in the same order, so a new figure usually needs adding to both. The
 * picture is written before anything is printed, so a failed write throws and leaves out empty.
 */
#include "Commands.h"

#include "common/Error.h"
#include "common/VbText.h"
#include "sales/Dashboard.h"
#include "sales/ui/DashboardView.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QLocale>
#include <QSaveFile>

namespace vk::cli {

namespace {

// An absent option gives fallback. A given value must parse with the exact pattern yyyy-MM-dd; any
// value that does not, an empty one included, is a usage error rather than an invalid date passed
// on to the query.
QDate dateOption(const Args& a, const QString& name, const QDate& fallback)
{
    if (!a.has(name))
        return fallback;
    const QDate d = QDate::fromString(a.value(name), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw UsageError{name + QStringLiteral(" takes a date written YYYY-MM-DD")};
    return d;
}

// Every amount leaves the command as text with exactly two decimals, so JSON carries money as
// strings, not as numbers.
QString amount(Currency c)
{
    return c.toFixed(2);
}

// Joins objects that are already JSON text into an array's text, for addRaw, so each object keeps
// its own key order; no items gives "[]".
QString list(const QStringList& items)
{
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Each nested object is built as its own OrderedJson and added raw, because add() would serialize
// through QJsonObject and lose the key order. The "png" key appears only when a picture was
// written.
QString json(const sales::DashboardFigures& f, const QString& png)
{
    OrderedJson o;
    o.add(QStringLiteral("from"), text::dbDate(f.from));
    o.add(QStringLiteral("to"), text::dbDate(f.to));
    o.add(QStringLiteral("contracts"), f.contracts);
    o.add(QStringLiteral("revenue"), amount(f.revenue));
    o.add(QStringLiteral("profit"), amount(f.profit));
    QStringList months;
    for (const sales::DashboardMonth& m : f.months) {
        OrderedJson j;
        j.add(QStringLiteral("month"), m.month.toString(QStringLiteral("yyyy-MM")));
        j.add(QStringLiteral("contracts"), m.contracts);
        j.add(QStringLiteral("revenue"), amount(m.revenue));
        months << j.text();
    }
    o.addRaw(QStringLiteral("months"), list(months));
    QStringList reps;
    for (const sales::DashboardRep& r : f.reps) {
        OrderedJson j;
        j.add(QStringLiteral("rep_id"), static_cast<double>(r.repId));
        j.add(QStringLiteral("name"), r.name);
        j.add(QStringLiteral("contracts"), r.contracts);
        j.add(QStringLiteral("revenue"), amount(r.revenue));
        j.add(QStringLiteral("profit"), amount(r.profit));
        reps << j.text();
    }
    o.addRaw(QStringLiteral("reps"), list(reps));
    QStringList categories;
    for (const sales::DashboardCategory& c : f.categories) {
        OrderedJson j;
        j.add(QStringLiteral("category"), c.category);
        j.add(QStringLiteral("contracts"), c.contracts);
        categories << j.text();
    }
    o.addRaw(QStringLiteral("categories"), list(categories));
    OrderedJson nt;
    nt.add(QStringLiteral("count"), f.notTransmitted);
    nt.add(QStringLiteral("of"), f.contracts);
    // The share is a fraction; the text output multiplies it by 100 to show a percentage.
    nt.add(QStringLiteral("share"), f.notTransmittedShare());
    o.addRaw(QStringLiteral("not_transmitted"), nt.text());
    OrderedJson cancelled;
    cancelled.add(QStringLiteral("count"), f.cancellations);
    cancelled.add(QStringLiteral("amount"), amount(f.cancelledAmount));
    o.addRaw(QStringLiteral("cancellations"), cancelled.text());
    if (!png.isEmpty())
        o.add(QStringLiteral("png"), png);
    return o.text();
}

// The same figures as the JSON, in lines for a person to read. A category with an empty name shows
// as "(no category)" here, while the JSON keeps the empty string.
void printText(QTextStream& out, const sales::DashboardFigures& f, const QString& png)
{
    using sales::DashboardView;
    out << "Sales from " << text::dbDate(f.from) << " to " << text::dbDate(f.to) << '\n';
    out << "Contracts sold: " << f.contracts << "  revenue " << amount(f.revenue) << "  profit " << amount(f.profit)
        << '\n';
    out << "Per month:\n";
    for (const sales::DashboardMonth& m : f.months)
        out << "  " << m.month.toString(QStringLiteral("yyyy-MM")) << "  " << m.contracts << "  " << amount(m.revenue)
            << '\n';
    out << "Profit per representative:\n";
    for (const sales::DashboardRep& r : f.reps)
        out << "  " << r.name << "  " << r.contracts << " contracts  revenue " << amount(r.revenue) << "  profit "
            << amount(r.profit) << '\n';
    out << "Plan categories:\n";
    for (const sales::DashboardCategory& c : f.categories)
        out << "  " << (c.category.isEmpty() ? QStringLiteral("(no category)") : c.category) << "  " << c.contracts
            << '\n';
    out << "Finalized but not transmitted: " << f.notTransmitted << " of " << f.contracts << " ("
        << QLocale::c().toString(100.0 * f.notTransmittedShare(), 'f', 1) << " %)\n";
    out << "Cancellations: " << f.cancellations << "  amount " << amount(f.cancelledAmount) << '\n';
    if (!png.isEmpty())
        out << "Charts: " << png << '\n';
    out.flush();
}

} // namespace

// Any argument equal to "dashboard" counts, even one that is the value of an option; the comment
// below says why that over-match is accepted.
bool needsWidgets(const QStringList& args)
{
    // The command stands after the global options and their values, or after a "--";
    // a QApplication where a QGuiApplication would do is harmless.
    return args.contains(QStringLiteral("dashboard"));
}

// Every check of the command line comes before the folder is opened, so a wrong command line never
// reaches the database. The folder is stored in ctx before Dashboard is built from it.
int cmdDashboard(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--from"), QStringLiteral("--to"),
                                      QStringLiteral("--format"), QStringLiteral("--png")});
    const bool asJson = a.json();
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("dashboard takes no further arguments")};
    // The default from/to pair comes from defaultPeriod applied to today's date on the session
    // clock.
    const auto [defaultFrom, defaultTo] = sales::Dashboard::defaultPeriod(s.ctx.clock().today());
    // With neither date given, both defaults come from today. With --from alone, the end still
    // defaults from today.
    const QDate to = dateOption(a, QStringLiteral("--to"), defaultTo);
    // A period given by its end alone: the 12 months up to it.
    const QDate from =
        dateOption(a, QStringLiteral("--from"), a.has(QStringLiteral("--to")) ? sales::Dashboard::defaultPeriod(to).first
                                                                                : defaultFrom);
    // has() is true for an option given with an empty value, so an empty --png is rejected here.
    // An absent --png skips the picture.
    if (a.has(QStringLiteral("--png")) && a.value(QStringLiteral("--png")).isEmpty())
        throw UsageError{QStringLiteral("--png takes a file name")};
    s.ctx.dbFolder = existingFolder(a.required(QStringLiteral("--db")));
    const sales::DashboardFigures f = sales::Dashboard(s.ctx).query(from, to);

    QString png;
    if (a.has(QStringLiteral("--png"))) {
        // Made absolute against the working directory, so the printed name is the file that was
        // actually written.
        png = QDir::cleanPath(QFileInfo(a.value(QStringLiteral("--png"))).absoluteFilePath());
        const QImage image = sales::DashboardView::picture(f, sales::DashboardView::pictureSize());
        // Written whole or not at all: an earlier picture of that name stays on a failure.
        QSaveFile file(png);
        QImageWriter writer(&file, "png");
        // The steps run in order and stop at the first failure. The message uses the file's error
        // when it has one, and the writer's otherwise.
        if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit())
            throw Error(err::FileAccess,
                        QStringLiteral("The charts could not be written to '%1': %2")
                            .arg(png, file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString()),
                        QString(), Error::Category::File);
    }
    // JSON is one line ended by '\n'; the text form is written and flushed by printText.
    if (asJson)
        out << json(f, png) << '\n';
    else
        printText(out, f, png);
    return 0;
}

} // namespace vk::cli
