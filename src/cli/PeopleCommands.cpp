// velkora-cli people and credit-request: the people lists' search and the credit
// request window's "&Send" without a screen.
#include "Commands.h"

#include "credit/CreditProgram.h"
#include "credit/CreditRequest.h"
#include "credit/RequestFile.h"
#include "data/Schema.h"
#include "people/PeopleList.h"

#include <QFileInfo>

namespace vk::cli {

namespace {

// Unlike the maintenance commands, --db is required here, with no fallback to the settings, and
// the folder must also hold the sales database. It stores the folder in s.ctx.dbFolder itself, so
// callers may ignore the return value.
QString dbFolderOf(const Args& a, Session& s)
{
    s.ctx.dbFolder = existingFolder(a.required(QStringLiteral("--db")));
    if (!QFileInfo::exists(dbfile::path(s.ctx.dbFolder, DbFile::Sales)))
        throw Error(err::FileNotFound, QStringLiteral("No sales database (VKP.MDB) in '%1'.").arg(s.ctx.dbFolder),
                    QString(), Error::Category::File);
    return s.ctx.dbFolder;
}

// Exact, case-sensitive names only; any other value, "Customers" included, is a usage error.
people::PersonKind kindOf(const QString& name)
{
    if (name == QLatin1String("customers"))
        return people::PersonKind::Customer;
    if (name == QLatin1String("dealers"))
        return people::PersonKind::Dealer;
    if (name == QLatin1String("lienholders"))
        return people::PersonKind::Lienholder;
    if (name == QLatin1String("reps"))
        return people::PersonKind::Representative;
    throw UsageError{QStringLiteral("--kind takes customers, dealers, lienholders or reps")};
}

// Invalid or null values become JSON null, Int and LongLong become numbers, and anything else
// becomes its toString() text.
QJsonValue jsonValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue::Null;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return v.toLongLong();
    return v.toString();
}

} // namespace

// A wrong --format, stray arguments or a bad --kind fail as usage errors before the database
// folder is checked.
int cmdPeople(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--kind"), QStringLiteral("--search"),
                                      QStringLiteral("--format")});
    const bool json = a.json();
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("people takes no further arguments")};
    const QString kindName = a.required(QStringLiteral("--kind"));
    const people::PersonKind kind = kindOf(kindName);
    dbFolderOf(a, s);
    people::PeopleList list(s.ctx, kind);
    // A list that cannot be read (or read whole) is an error, never an empty list: the
    // reason on standard error and, in JSON, as "error"; exit status 1.
    auto unreadable = [&] {
        const QString reason = list.error().isEmpty() ? QStringLiteral("The list could not be read.") : list.error();
        // Sent as an "Error" box, which the session echoes to standard error. The JSON below
        // repeats the reason, so a script reading out also sees it.
        s.prompter.message(reason, QStringLiteral("Error"), MsgIcon::Critical, MsgButtons::Ok);
        if (json) {
            OrderedJson o;
            o.add(QStringLiteral("error"), reason);
            out << o.text() << Qt::endl;
        }
        return 1;
    };
    if (!list.load())
        return unreadable();
    // As the list window shows it: the stored order, the search typed into the box.
    list.setSearchText(a.value(QStringLiteral("--search")));
    if (!list.error().isEmpty())
        return unreadable();
    const auto& cols = list.columns();
    if (json) {
        QStringList rows;
        for (int r = 0; r < list.rowCount(); ++r) {
            OrderedJson row;
            for (int c = 0; c < static_cast<int>(cols.size()); ++c)
                row.add(cols[static_cast<size_t>(c)].field, c == 0 ? jsonValue(list.value(r, c)) : QJsonValue(list.text(r, c)));
            rows << row.text();
        }
        // Reading the cells can set an error part way, so it is checked after all rows; a failure
        // then prints no partial JSON.
        if (!list.error().isEmpty())
            return unreadable();
        OrderedJson o;
        o.add(QStringLiteral("kind"), kindName);
        o.add(QStringLiteral("search"), list.searchText());
        // The stored order, with surrounding spaces trimmed.
        o.add(QStringLiteral("order"), list.order().trimmed());
        o.addRaw(QStringLiteral("people"), QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']'));
        o.add(QStringLiteral("count"), list.rowCount());
        out << o.text() << Qt::endl;
        return 0;
    }
    QStringList heads;
    for (const auto& c : cols)
        heads << c.caption;
    // The rows are read before anything is printed: a list that stops part way prints
    // no part of itself.
    QStringList lines;
    // The header row uses the columns' captions, while JSON keys use their field names; cells are
    // tab-separated.
    lines << heads.join(QLatin1Char('\t'));
    for (int r = 0; r < list.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < static_cast<int>(cols.size()); ++c)
            cells << list.text(r, c);
        lines << cells.join(QLatin1Char('\t'));
    }
    if (!list.error().isEmpty())
        return unreadable();
    for (const QString& line : lines)
        out << line << Qt::endl;
    // The row count follows the rows, as the list window shows it.
    out << "Records = " << list.rowCount() << Qt::endl;
    return 0;
}

int cmdCreditRequest(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--customer"), QStringLiteral("--bureaus"),
                                      QStringLiteral("--format")},
                               {QStringLiteral("--joint")});
    const bool json = a.json();
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("credit-request takes no further arguments")};
    bool okId = false;
    // Non-numeric text, zero and negative numbers are all rejected. For example, "12a" and "0" are
    // usage errors.
    const long long id = a.required(QStringLiteral("--customer")).toLongLong(&okId);
    if (!okId || id <= 0)
        throw UsageError{QStringLiteral("--customer takes a customer's record number")};
    dbFolderOf(a, s);

    // The picker's choice, then what the window does with it and with "&Send".
    credit::CreditRequest request(s.ctx);
    request.load();
    request.setApplicant(id);
    // A customer whose profile could not be opened leaves another id in the profile; that is
    // caught here, before anything is sent.
    if (request.profile().profileId != id)
        throw Error(err::Database, QStringLiteral("The profile of customer %1 could not be opened.").arg(id), QString(),
                    Error::Category::Database);
    if (a.has(QStringLiteral("--joint")))
        request.setSpouse(1);
    if (a.has(QStringLiteral("--bureaus"))) {
        credit::BureauProfile& p = request.profile();
        // With --bureaus, all three flags are cleared first, so only the listed bureaus stay
        // selected; without it, the profile's stored choice stands. Pieces are trimmed and
        // upper-cased, and empty ones are skipped. For example, "eq,,tuc" selects efx and tuc, and
        // an unknown code is a usage error.
        p.efx = p.xpn = p.tuc = false;
        for (const QString& b : a.value(QStringLiteral("--bureaus")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString code = b.trimmed().toUpper();
            if (code == QLatin1String("EQ") || code == QLatin1String("EFX"))
                p.efx = true;
            else if (code == QLatin1String("EX") || code == QLatin1String("XPN"))
                p.xpn = true;
            else if (code == QLatin1String("TU") || code == QLatin1String("TUC"))
                p.tuc = true;
            else
                throw UsageError{QStringLiteral("--bureaus takes EQ, EX and TU, separated by commas")};
        }
    }
    // Sent first and closed right after; the profile and report path are still read from request
    // afterwards.
    const credit::CreditRequest::SendResult r = request.send();
    request.close();
    const QString requestPath = credit::RequestFile::requestPath(s.ctx.dbFolder);
    // The record as sent, Social Security numbers masked but for their last four.
    const QStringList shown = credit::RequestFile::maskedFields(r.fields);
    if (json) {
        QJsonArray bureaus;
        const credit::BureauProfile& p = request.profile();
        if (p.efx)
            bureaus.append(QStringLiteral("EQ"));
        if (p.xpn)
            bureaus.append(QStringLiteral("EX"));
        if (p.tuc)
            bureaus.append(QStringLiteral("TU"));
        OrderedJson o;
        o.add(QStringLiteral("profile"), id);
        // "J" for a joint request, "I" otherwise.
        o.add(QStringLiteral("type"), p.joint() ? QStringLiteral("J") : QStringLiteral("I"));
        o.add(QStringLiteral("bureaus"), bureaus);
        // request and program are null when no request file was written.
        o.add(QStringLiteral("request"), r.written ? QJsonValue(requestPath) : QJsonValue::Null);
        o.add(QStringLiteral("fields"), QJsonArray::fromStringList(shown));
        o.add(QStringLiteral("program"), r.written ? QJsonValue(credit::CreditProgram(s.ctx).path()) : QJsonValue::Null);
        o.add(QStringLiteral("started"), r.started);
        o.add(QStringLiteral("report"), request.reportPath());
        o.add(QStringLiteral("focus"), r.focus);
        out << o.text() << Qt::endl;
    } else if (r.written) {
        out << "Request written to " << requestPath << Qt::endl;
        out << credit::RequestFile::line(shown) << Qt::endl;
        out << (r.started ? "Credit program started; its report goes to " : "Credit program not started; report file ")
            << request.reportPath() << Qt::endl;
    }
    // Exit status 0 only when the credit program was started, not merely when the request was
    // written.
    return r.started ? 0 : 1;
}

} // namespace vk::cli
