// velkora-cli pool: the certificate pool of a database folder, and the server's top-up
// of it as the transmission runs it.
#include "Commands.h"

#include "common/Error.h"
#include "common/VbText.h"
#include "data/Schema.h"
#include "server/CertificatePool.h"
#include "server/SoapClient.h"

#include <QFileInfo>
#include <cmath>

namespace vk::cli {

namespace {

// Parses the text with text::val and rounds it to the nearest whole number with llrint, so
// "12345.6" gives 12346; a non-finite value or one of 9e18 or more in size gives 0, which keeps
// the cast below the qint64 limit of about 9.22e18.
qint64 wholeNumber(const QString& text)
{
    const double d = text::val(text);
    return std::isfinite(d) && std::fabs(d) < 9e18 ? static_cast<qint64>(std::llrint(d)) : 0;
}

} // namespace

int cmdPool(const QStringList& args, Session& s, QTextStream& out)
{
    // --db and --format take values and --request is a bare switch; any other word left over is
    // positional and refused below.
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--format")}, {QStringLiteral("--request")});
    const bool json = a.json();
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("pool takes no further arguments")};
    // Standard error carries the diagnostics, so that with --format json standard output holds
    // nothing but the one JSON object.
    QTextStream err(stderr);
    // Used only for errors thrown inside the try: the reason goes to standard error and, with
    // JSON, as the lone "error" field of an object on standard output, exit 1.
    const auto failed = [&](const QString& why) {
        err << "velkora-cli: " << oneLine(why) << Qt::endl;
        if (json) {
            OrderedJson o;
            o.add(QStringLiteral("error"), oneLine(why));
            out << o.text() << Qt::endl;
        }
        return 1;
    };
    // A pool that cannot be read is an error, not an empty pool.
    try {
        // The folder is stored on the session context before the pool is built, because
        // CertificatePool reads it from s.ctx.
        s.ctx.dbFolder = existingFolder(a.required(QStringLiteral("--db")));
        if (!QFileInfo::exists(dbfile::path(s.ctx.dbFolder, DbFile::Sales)))
            throw Error(err::FileNotFound, QStringLiteral("No sales database (VKP.MDB) in '%1'.").arg(s.ctx.dbFolder),
                        QString(), Error::Category::File);

        server::CertificatePool pool(s.ctx);
        // What the program's main window does when it loads: the pool moved out of the
        // sales database once, and what a move cut short left there removed.
        if (!pool.movePool())
            throw Error(err::FileAccess, pool.failure(), QString(), Error::Category::File);
        // A block the server issued and the pool could not keep: its numbers are in
        // the reason (and the error log), the pool is listed as it is, exit 1.
        QString requestFailure;
        // Without --request the pool is only read, and no SoapClient is created.
        if (a.has(QStringLiteral("--request"))) {
            server::SoapClient client(s.ctx);
            // Progress lines go to standard output in text mode and to standard error in JSON
            // mode, keeping the JSON output unmixed.
            const auto progress = [&](const QString& message) { (json ? err : out) << oneLine(message) << Qt::endl; };
            // A failed request does not throw: its reason is kept and reported after the listing.
            if (!pool.getCertificates(client, progress))
                requestFailure = pool.failure();
        }

        // Read after any request, so the listing shows the pool as the top-up left it.
        const std::vector<server::CertificatePool::Block> blocks = pool.blocks();
        const QString next = pool.nextCertificateNO();
        const QString last = pool.lastCertificatNO();
        const long long remaining = pool.remainingCount();
        const long long highWater = pool.lastLoggedCN();

        if (json) {
            QStringList items;
            for (const auto& b : blocks) {
                OrderedJson o;
                o.add(QStringLiteral("start"), static_cast<qint64>(b.start));
                o.add(QStringLiteral("end"), static_cast<qint64>(b.end));
                o.add(QStringLiteral("type"), b.type);
                o.add(QStringLiteral("issued"),
                      b.issued.isValid() ? QJsonValue(text::dbDate(b.issued)) : QJsonValue(QJsonValue::Null));
                items << o.text();
            }
            OrderedJson o;
            o.addRaw(QStringLiteral("blocks"), QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']'));
            o.add(QStringLiteral("next"), next);
            // "last" is written as a number, while "next" stays a string as the pool gives it.
            o.add(QStringLiteral("last"), wholeNumber(last));
            o.add(QStringLiteral("remaining"), static_cast<qint64>(remaining));
            o.add(QStringLiteral("high_water"), static_cast<qint64>(highWater));
            if (!requestFailure.isEmpty())
                o.add(QStringLiteral("error"), oneLine(requestFailure));
            out << o.text() << Qt::endl;
        } else {
            out << "Certificate pool: " << pool.poolPath() << Qt::endl;
            if (blocks.empty()) {
                out << "  (no blocks)" << Qt::endl;
            } else {
                // A negative field width left-aligns: Issued is padded to the right in 10 columns,
                // while Start and End are right-aligned in 10.
                out << QStringLiteral("  %1  %2  %3  %4")
                           .arg(QStringLiteral("Issued"), -10)
                           .arg(QStringLiteral("Start"), 10)
                           .arg(QStringLiteral("End"), 10)
                           .arg(QStringLiteral("Type"))
                    << Qt::endl;
                for (const auto& b : blocks)
                    out << QStringLiteral("  %1  %2  %3  %4")
                               .arg(b.issued.isValid() ? text::dbDate(b.issued) : QString(), -10)
                               .arg(b.start, 10)
                               .arg(b.end, 10)
                               .arg(b.type)
                        << Qt::endl;
            }
            out << "Next certificate:  " << next << Qt::endl
                << "Last certificate:  " << last << Qt::endl
                << "Remaining:         " << remaining << Qt::endl
                << "High-water mark:   " << highWater << Qt::endl;
        }
        // The listing is printed first; in JSON mode the reason is also inside the object, and it
        // is repeated here on standard error before exit 1.
        if (!requestFailure.isEmpty()) {
            err << "velkora-cli: " << oneLine(requestFailure) << Qt::endl;
            return 1;
        }
        return 0;
    } catch (const Error& e) {
        return failed(e.description());
    }
}

} // namespace vk::cli
