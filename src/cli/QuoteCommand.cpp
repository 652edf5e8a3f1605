// velkora-cli quote: the Sales Editor's rating of one stored sale, on the editor's
// own core object, without a screen.
#include "Commands.h"

#include "common/Currency.h"
#include "common/Error.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "sales/SaleEditor.h"

#include <QFileInfo>
#include <cmath>

namespace vk::cli {

namespace {

// The sale fields the rating writes, in the order the quote prints them.
QStringList ratingFields()
{
    // The order matters twice: storeRating writes these fields and the JSON "sale" object lists
    // them in it; there are 23 named fields, Opt01 to Opt20 and Option_String, 44 in all.
    QStringList f = {QStringLiteral("Car_Class"),          QStringLiteral("ClassOverride"),
                     QStringLiteral("GroupID"),            QStringLiteral("Warranty ID"),
                     QStringLiteral("Warranty Plan"),      QStringLiteral("Warranty Term"),
                     QStringLiteral("Warranty Deductible"), QStringLiteral("Warranty Miles"),
                     QStringLiteral("Warranty Catagory"),  QStringLiteral("Warranty PlanCode"),
                     QStringLiteral("ClassListCode"),      QStringLiteral("ActualRCC"),
                     QStringLiteral("Warranty Cost"),      QStringLiteral("Warranty Sell"),
                     QStringLiteral("TaxRate"),            QStringLiteral("Warranty Desc"),
                     QStringLiteral("CertCode"),           QStringLiteral("ACIN"),
                     QStringLiteral("INS"),                QStringLiteral("Cont-Version"),
                     QStringLiteral("CIN"),                QStringLiteral("Warranty Start"),
                     QStringLiteral("Warranty Expiration")};
    for (int i = 1; i <= 20; ++i)
        f << QStringLiteral("Opt%1").arg(i, 2, 10, QLatin1Char('0'));
    f << QStringLiteral("Option_String");
    return f;
}

QString money(const QVariant& v)
{
    return Currency::fromVariant(v).toFixed(2);
}

// Invalid, null and blank values give JSON null; a whole value below 9e15, within the range a
// double holds exactly, gives an integer ("3" gives 3), and anything else a double ("12.50" gives
// 12.5).
QJsonValue numberValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue(QJsonValue::Null);
    const QString t = v.toString().trimmed();
    if (t.isEmpty())
        return QJsonValue(QJsonValue::Null);
    const double d = text::val(t);
    if (d == std::floor(d) && std::fabs(d) < 9e15)
        return static_cast<qint64>(d);
    return d;
}

// A sale field as the quote prints it: money with two places, numbers as numbers,
// dates yyyy-mm-dd (null when there is none), texts as texts.
QJsonValue saleValue(const sales::SaleEditor& e, const QString& field)
{
    // A field the schema does not know, or a missing Deal table, falls back to text.
    const TableDef* deal = schema::table(DbFile::Sales, u"Deal");
    const FieldDef* def = deal ? schema::field(*deal, field) : nullptr;
    const QVariant v = e.value(field);
    const FieldType type = def ? def->type : FieldType::Text;
    switch (type) {
    case FieldType::Currency: return money(v);
    case FieldType::Date: {
        const QDate d = text::toDate(v);
        return d.isValid() ? QJsonValue(text::dbDate(d)) : QJsonValue(QJsonValue::Null);
    }
    case FieldType::Counter:
    case FieldType::Long:
    case FieldType::Integer:
    case FieldType::Number:
    // Yes/No fields come out as numbers, not booleans.
    case FieldType::YesNo: return numberValue(v);
    case FieldType::Text:
    case FieldType::Memo: break;
    }
    return text::str(v);
}

} // namespace

int cmdQuote(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args,
                               {QStringLiteral("--db"), QStringLiteral("--sale"), QStringLiteral("--category"),
                                QStringLiteral("--plan"), QStringLiteral("--profit"), QStringLiteral("--class"),
                                QStringLiteral("--format")},
                               {QStringLiteral("--save")});
    const bool json = a.json();
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("quote takes no further arguments")};
    // The checks up to the SaleEditor build run outside any try, so their errors reach the caller
    // of cmdQuote.
    s.ctx.dbFolder = existingFolder(a.required(QStringLiteral("--db")));
    if (!QFileInfo::exists(dbfile::path(s.ctx.dbFolder, DbFile::Sales)))
        throw Error(err::FileNotFound, QStringLiteral("No sales database (VKP.MDB) in '%1'.").arg(s.ctx.dbFolder),
                    QString(), Error::Category::File);
    bool idOk = false;
    const long long id = a.required(QStringLiteral("--sale")).toLongLong(&idOk);
    // Zero and negative IDs are refused along with text.
    if (!idOk || id <= 0)
        throw UsageError{QStringLiteral("--sale takes a sale ID")};
    const bool save = a.has(QStringLiteral("--save"));

    sales::SaleEditor e(s.ctx);
    // Nothing is written until the end, and then only with --save.
    e.setWriteThrough(false);
    e.setDecodeOnLoad(false);
    e.load();
    if (!e.setDBs(id))
        throw Error(err::InvalidArgument, QStringLiteral("There is no sale with ID %1.").arg(id), QString(),
                    Error::Category::Data);
    e.activate();

    // The warranty tab shown, with the user's choices where the editor takes them.
    e.setWarrantiesShowing(true);
    e.getAddOns();
    // An explicit --category clears the add-ons first; without it an empty category takes the
    // first warranty category.
    if (a.has(QStringLiteral("--category"))) {
        e.clearAddOns();
        e.setCategoryText(a.value(QStringLiteral("--category")));
    } else if (e.categoryText().trimmed().isEmpty()) {
        e.setCategoryText(e.getFirstWarrantyCategory());
    }
    if (a.has(QStringLiteral("--class"))) {
        const QString answer = a.value(QStringLiteral("--class"));
        QString why;
        // A blank --class drops the manual override; otherwise the class is set to its numeric
        // value and marked overridden (-1) unless it is 0: "--class 3" gives Car_Class 3 with
        // ClassOverride -1, and "--class 0" clears the override. Reasons in why are not reported.
        if (answer.trimmed().isEmpty()) {
            e.setText(QStringLiteral("ClassOverride"), QStringLiteral("0"), &why);
        } else {
            const double v = text::val(answer);
            e.setText(QStringLiteral("Car_Class"), text::number(v), &why);
            e.setText(QStringLiteral("ClassOverride"), v == 0 ? QStringLiteral("0") : QStringLiteral("-1"), &why);
        }
    }
    // Categories, then warranty, then an expiration only when the warranty start is not a valid
    // date, then the plan cursor and markup, and the price last, so it reflects the choices made
    // above it.
    e.getCategories();
    e.getWarranty();
    if (!text::toDate(e.value(QStringLiteral("Warranty Start"))).isValid())
        e.getExpiration();
    if (a.has(QStringLiteral("--plan")))
        e.movePlanCursor(text::val(a.value(QStringLiteral("--plan"))));
    if (a.has(QStringLiteral("--profit")))
        e.setMarkup(a.value(QStringLiteral("--profit")));
    e.setPrice();
    // The editor's close.
    e.pasteOpts();
    e.saveAddons();

    // Only with --save, and only the ratingFields() values; a failed store throws, skipping all
    // output.
    if (save && !e.storeRating(ratingFields()))
        throw Error(err::Database, QStringLiteral("The quote could not be stored."), QString(), Error::Category::Database);

    // Checked after any save, so an expired warranty is still stored with --save.
    const bool expired = e.checkExpired();
    if (json) {
        OrderedJson o;
        o.add(QStringLiteral("class"), e.text(QStringLiteral("Car_Class")));
        // True when ClassOverride holds any non-zero value.
        o.add(QStringLiteral("override"), text::val(e.text(QStringLiteral("ClassOverride"))) != 0);
        o.add(QStringLiteral("class_trace"), e.classTrace());
        o.add(QStringLiteral("changes"), e.classChanges());
        o.add(QStringLiteral("category"), e.categoryText());
        // Keys keep their order: the objects are written as text.
        QStringList rows;
        for (const rating::PlanRow& p : e.planRows()) {
            OrderedJson r;
            r.add(QStringLiteral("PlanID"), numberValue(p.planId));
            r.add(QStringLiteral("Cat"), text::str(p.cat));
            r.add(QStringLiteral("Deductible"), p.deductible.toFixed(2));
            r.add(QStringLiteral("Menu Caption"), text::str(p.menuCaption));
            r.add(QStringLiteral("Code"), text::str(p.code));
            r.add(QStringLiteral("Retail"), p.retail.toFixed(2));
            r.add(QStringLiteral("Cost"), p.cost.toFixed(2));
            r.add(QStringLiteral("Factory"), numberValue(p.factory));
            rows << r.text();
        }
        OrderedJson sale;
        for (const QString& f : ratingFields())
            sale.add(f, saleValue(e, f));
        o.addRaw(QStringLiteral("plans"), QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']'));
        // Why the list is empty, as the Sales Editor shows it in the grid's place.
        o.add(QStringLiteral("no_plans"), e.noPlansReason());
        o.add(QStringLiteral("caption"), e.planCaption());
        o.add(QStringLiteral("select"), e.planSelect());
        o.addRaw(QStringLiteral("sale"), sale.text());
        // printable and refusal come from one check: refusal is empty exactly when printable is
        // true.
        o.add(QStringLiteral("printable"), !expired);
        o.add(QStringLiteral("refusal"),
              expired ? QStringLiteral("The selected warranty does not provide any extended coverage because of the age "
                                       "of the vehicle!")
                      : QString());
        o.add(QStringLiteral("missing"), e.missingInput());
        out << o.text() << Qt::endl;
        return 0;
    }
    out << "Class: " << e.text(QStringLiteral("Car_Class"))
        << (text::val(e.text(QStringLiteral("ClassOverride"))) != 0 ? " (M)" : "") << Qt::endl;
    out << "Category: " << e.categoryText() << Qt::endl;
    if (!e.missingInput().isEmpty())
        out << "Missing: " << e.missingInput() << Qt::endl;
    out << e.planCaption() << Qt::endl;
    if (!e.noPlansReason().isEmpty())
        out << e.noPlansReason() << Qt::endl;
    for (size_t i = 0; i < e.planRows().size(); ++i) {
        const rating::PlanRow& p = e.planRows()[i];
        // "> " marks the row under the plan cursor.
        out << (static_cast<int>(i) == e.planCursor() ? "> " : "  ") << text::str(p.planId) << "  " << text::str(p.cat)
            << "  " << text::str(p.menuCaption) << "  " << text::str(p.code) << "  ded " << p.deductible.toFixed(2)
            << "  retail " << p.retail.toFixed(2) << "  cost " << p.cost.toFixed(2) << Qt::endl;
    }
    out << "Plan: " << e.text(QStringLiteral("Warranty Plan")) << Qt::endl;
    out << "Price: " << money(e.value(QStringLiteral("Warranty Sell"))) << "  Cost: "
        << money(e.value(QStringLiteral("Warranty Cost"))) << Qt::endl;
    // The expiration date in text::getStringDate's form, not yyyy-mm-dd.
    out << "Expires: " << text::getStringDate(e.value(QStringLiteral("Warranty Expiration"))) << Qt::endl;
    out << oneLine(e.description()) << Qt::endl;
    if (expired)
        out << "The selected warranty does not provide any extended coverage because of the age of the vehicle!"
            << Qt::endl;
    return 0;
}

} // namespace vk::cli
