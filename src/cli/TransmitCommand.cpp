// velkora-cli transmit: what the Host Communication window's "&SEND" does, on the
// window's own core object, without a screen.
#include "Commands.h"

#include "common/Error.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "print/PrintReport.h"
#include "server/CertificatePool.h"
#include "server/Transmission.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <set>

namespace vk::cli {

// Runs one transmission from the command line on the same Transmission object the window uses. It
// first checks the arguments, the sales database file and the --select list, and only then changes
// anything. It moves the certificate pool if that is still needed and loads the records. It
// applies the cancellation type and the selection, hooks up invoice printing and a terminal
// progress bar, and sends. The result goes to standard output as JSON or as text, any error also
// goes to standard error, and the exit code is 0 on success and 1 otherwise.
int cmdTransmit(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--select"), QStringLiteral("--pdf"),
                                      QStringLiteral("--format")},
                               {QStringLiteral("--cancel"), QStringLiteral("--run-updater")});
    const bool json = a.json();
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("transmit takes no further arguments")};
    // The folder is set on the shared context before CertificatePool and Transmission are built
    // from it, since both read s.ctx.
    s.ctx.dbFolder = existingFolder(a.required(QStringLiteral("--db")));
    if (!QFileInfo::exists(dbfile::path(s.ctx.dbFolder, DbFile::Sales)))
        throw Error(err::FileNotFound, QStringLiteral("No sales database (VKP.MDB) in '%1'.").arg(s.ctx.dbFolder),
                    QString(), Error::Category::File);

    // The selection is checked before anything is changed.
    const QString select = a.value(QStringLiteral("--select"));
    // A std::set drops duplicates and keeps the IDs sorted, so "3,1,3" gives {1,3} and each sale
    // is checked and selected once.
    std::set<long long> ids;
    // When --select is absent, ids stays empty, so none of the selection branches after load()
    // change the Transmission's selection.
    if (a.has(QStringLiteral("--select")) && select != QLatin1String("all") && select != QLatin1String("none")) {
        for (const QString& part : select.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const long long id = part.trimmed().toLongLong(&ok);
            // One bad part rejects the whole option: "1,x", "0" and "-2" all throw before anything
            // is touched.
            if (!ok || id <= 0)
                throw UsageError{QStringLiteral("--select takes all, none or a list of sale IDs (1,2,3)")};
            ids.insert(id);
        }
        // A value made only of separators, such as ",", yields no parts because of SkipEmptyParts
        // and is rejected here.
        if (ids.empty())
            throw UsageError{QStringLiteral("--select takes all, none or a list of sale IDs (1,2,3)")};
    }

    // What the main window does at load: the pool moved out of the sales database once.
    server::CertificatePool pool(s.ctx);
    // The pool is moved only while its own file does not exist, so repeated runs move it once.
    if (!QFileInfo::exists(dbfile::path(s.ctx.dbFolder, DbFile::Pool)))
        pool.movePool();

    // Only this flag sets startUpdater; otherwise it stays null and no updater may run.
    // startDetached returns without waiting for the program.
    if (a.has(QStringLiteral("--run-updater")))
        s.ctx.startUpdater = [](const QString& program, const QString& fields) {
            return QProcess::startDetached(program, {fields});
        };

    server::Transmission t(s.ctx);
    t.load();
    if (a.has(QStringLiteral("--cancel")))
        t.setType(server::TransType::Cancellations);

    if (select == QLatin1String("all")) {
        t.selectAll();
    } else if (select == QLatin1String("none")) {
        t.selectNone();
    } else if (!ids.empty()) {
        // Every ID is checked before selectNone(), so an unknown sale throws while the loaded
        // selection is still untouched and nothing is sent.
        for (long long id : ids)
            if (t.rowOf(id) < 0)
                throw Error(err::InvalidArgument,
                            QStringLiteral("Sale %1 is not in the list of records to transmit; nothing was sent.").arg(id),
                            QString(), Error::Category::Data);
        // Clearing first means that only the listed sales end up selected.
        t.selectNone();
        for (long long id : ids)
            t.setValue(id, server::transcol::Selected, true);
    }

    // The invoice goes to --pdf; without it where the setting "Invoice Print" sends it.
    const QString pdf = a.has(QStringLiteral("--pdf"))
                            ? QFileInfo(a.required(QStringLiteral("--pdf"))).absoluteFilePath()
                            : QString();
    // The invoice's PDF files, told in the output.
    QStringList files;
    // The lambda captures pdf and files by reference; it is called during send(), while both are
    // still alive in this function.
    t.printInvoice = [&](server::TransType type, const QString& transId) {
        print::PrintedReport printed;
        print::printInvoice(s.ctx, type, transId, pdf, &printed);
        files << printed.files;
    };

    TerminalProgress bar(QStringLiteral("transmit"));
    t.setProgressSink(&bar);
    // The sink is detached right after send() and the bar is cleared, so the result lines are not
    // mixed with the bar.
    const server::TransmitResult r = t.send();
    t.setProgressSink(nullptr);
    bar.clear();
    if (json) {
        // The arrays are serialized compactly and added raw, so they appear as JSON arrays of
        // numbers rather than as strings.
        auto idArray = [](const std::vector<long long>& v) {
            QJsonArray arr;
            for (long long id : v)
                arr.append(id);
            return QString::fromUtf8(QJsonDocument(arr).toJson(QJsonDocument::Compact));
        };
        OrderedJson o;
        o.add(QStringLiteral("transid"), r.transId);
        o.addRaw(QStringLiteral("sent"), idArray(r.sent));
        o.addRaw(QStringLiteral("confirmed"), idArray(r.confirmed));
        // Confirmed at the server, not marked here: kept in the journal.
        if (!r.unstamped.empty())
            o.addRaw(QStringLiteral("unstamped"), idArray(r.unstamped));
        o.add(QStringLiteral("message"), r.message);
        // The invoice's files, when the run wrote one.
        if (!files.isEmpty())
            o.addRaw(QStringLiteral("files"), QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(files))
                                                                    .toJson(QJsonDocument::Compact)));
        if (!r.error.isEmpty())
            o.add(QStringLiteral("error"), r.error);
        out << o.text() << Qt::endl;
    } else {
        auto list = [](const std::vector<long long>& v) {
            QStringList l;
            for (long long id : v)
                l << QString::number(id);
            // An empty list prints "none" instead of a blank after the label.
            return l.isEmpty() ? QStringLiteral("none") : l.join(QStringLiteral(", "));
        };
        out << "Transaction: " << (r.transId.isEmpty() ? QStringLiteral("(no reply)") : r.transId) << Qt::endl;
        out << "Sent: " << list(r.sent) << Qt::endl;
        out << "Confirmed: " << list(r.confirmed) << Qt::endl;
        if (!r.unstamped.empty())
            out << "Confirmed but not marked here: " << list(r.unstamped) << Qt::endl;
        if (!r.message.isEmpty())
            out << oneLine(r.message).trimmed() << Qt::endl;
        for (const QString& f : files)
            out << "Invoice: " << QDir::toNativeSeparators(f) << Qt::endl;
    }
    // The error reaches standard error in both modes, in addition to the "error" key in JSON.
    if (!r.error.isEmpty())
        s.err << "velkora-cli: " << oneLine(r.error).trimmed() << Qt::endl;
    return r.succeeded() ? 0 : 1;
}

} // namespace vk::cli
