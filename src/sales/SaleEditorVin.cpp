// The VIN step of the Sales Editor: the decoded vehicle into the sale.
#include "SaleEditor.h"

#include "VinDecoder.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "rating/RatingTables.h"
#include "trace/Procedure.h"

namespace vk::sales {

namespace {

const QString kModule = QStringLiteral("frmQuote_Edit1");

// A decoded text cut to the size of the field it goes into.
QString fitted(const QString& field, const QString& value)
{
    const TableDef* deal = schema::table(DbFile::Sales, u"Deal");
    const FieldDef* f = deal ? schema::field(*deal, field) : nullptr;
    return f && f->size > 0 ? value.left(f->size) : value;
}

bool containsAny(const QString& text, std::initializer_list<const char*> pieces)
{
    for (const char* p : pieces)
        if (text.contains(QLatin1String(p)))
            return true;
    return false;
}

} // namespace

void SaleEditor::vinLeft()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub txtVin_LostFocus"));
    proc.run([&] {
        if (text(QStringLiteral("Car_VIN")).trimmed().isEmpty())
            return;
        if (!m_ctx.vinDecoder || !m_ctx.vinDecoder->available())
            return;
        getVinInfo();
    });
}

void SaleEditor::getVinInfo()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub GetVinInfo"));
    proc.run([&] {
        VinDecoder* decoder = m_ctx.vinDecoder;
        bool decoded = false;
        if (decoder) {
            const int result = decoder->decodeVIN(text(QStringLiteral("Car_VIN")), true);
            decoded = result == 0;
            // A working decoder whose call failed (it said so) decoded nothing, not
            // even a refusal: the sale keeps every detail it has.
            if (result < 0 && decoder->available())
                return;
        } else {
            m_ctx.prompter().message(VinDecoder::deactivatedMessage(), QStringLiteral("Notice"), MsgIcon::Information,
                                     MsgButtons::Ok);
        }
        saveOther();
        // A finalized sale keeps its stored vehicle; a VIN that did not decode
        // changes nothing more.
        if (text::val(text(QStringLiteral("Status"))) == 1 || !decoded || m_reported)
            return;

        const DecodedVehicle& v = decoder->vehicle();
        const QString year = v.year.trimmed();
        bool isNumber = false;
        const double y = year.toDouble(&isNumber);
        // The year field is a number: a year the decoder did not give leaves it blank.
        setValue(QStringLiteral("Car_Year"), isNumber ? QVariant(static_cast<long long>(y)) : QVariant(QString()));
        const std::pair<const char*, const QString*> texts[] = {
            {"Car_Make", &v.make},    {"Vin_Model", &v.model}, {"Car_Series", &v.series},
            {"Car_Trim", &v.trim},    {"Car_Body", &v.body},   {"Car_Type", &v.vehicleType},
        };
        for (const auto& [field, value] : texts)
            setValue(QLatin1String(field), fitted(QLatin1String(field), value->trimmed()));

        const QString other = v.otherDetails.toUpper();
        const QString engine = v.engine.toUpper();
        // Only ever ticked here: a drive, diesel or turbo the user chose stays.
        if (containsAny(other, {"4WD", "4X4", "AWD", "ALL WHEEL DRIVE"}))
            chooseDrive(1);
        if (engine.contains(QLatin1String("DIESEL")) || other.contains(QLatin1String("DIESEL")))
            setValue(QStringLiteral("Car_Diesel"), -1);
        if (engine.contains(QLatin1String("TURBO")) || other.contains(QLatin1String("TURBO")))
            setValue(QStringLiteral("Car_Turbo"), -1);
        preselectVehicle(v.vehicleType, v.model);
    });
}

void SaleEditor::preselectVehicle(const QString& decodedType, const QString& decodedModel)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Preselect_Vehicle"));
    // A help, never a change of what the sale holds: a type or model already chosen
    // stays, and one that cannot be read leaves the choice to the user.
    proc.run([&] {
        Database program(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        if (static_cast<int>(text::val(text(QStringLiteral("Car_CT")))) == 3) {
            const int type = matchingVehicleType(decodedType, rating::vehicleTypesInUse(program));
            if (type >= 0)
                chooseVehicleType(type);
        }
        if (!m_modelText.trimmed().isEmpty() || !text(QStringLiteral("Car_Model")).trimmed().isEmpty())
            return;
        const QString model = matchingModel(
            rating::models(program, text(QStringLiteral("Car_Make")),
                           static_cast<int>(text::val(text(QStringLiteral("Car_CT")))),
                           static_cast<int>(text::val(text(QStringLiteral("Car_Drive"))))),
            decodedModel);
        if (model.isEmpty())
            return;
        setModelText(model);
        setValue(QStringLiteral("Car_Model"), m_modelText);
    });
}

std::vector<std::pair<QString, QString>> SaleEditor::getVinOther()
{
    // The sale's own certificate details follow the decoder's.
    const std::vector<VinDecoder::Row> sale = {
        {QStringLiteral("Cert Code"), text(QStringLiteral("CertCode"))},
        {QStringLiteral("Cont-Version"), text(QStringLiteral("Cont-Version"))},
        {QStringLiteral("ACIN"), text(QStringLiteral("ACIN"))},
        {QStringLiteral("INS"), text(QStringLiteral("INS"))},
    };
    m_otherRows = m_ctx.vinDecoder ? m_ctx.vinDecoder->getVINOther(sale) : sale;
    return m_otherRows;
}

void SaleEditor::saveOther()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub SaveOther"));
    proc.run([&] {
        getVinOther();
        // A transmitted sale is shown, never changed.
        if (m_reported)
            return;
        setValue(QStringLiteral("Buyer Last Name"), personText(PeopleIndex::Buyer));
        // Without a working decoder nothing was decoded: the stored details stay.
        const VinDecoder* decoder = m_ctx.vinDecoder;
        if (!decoder || !decoder->available())
            return;
        const DecodedVehicle& v = decoder->vehicle();
        setValue(QStringLiteral("Car_OtherStuff"), v.otherDetails.trimmed().toUpper().right(225));
        setValue(QStringLiteral("Car_Engine"), v.engine.toUpper());
        setValue(QStringLiteral("Car_Cyls"), text::number(text::val(v.cylinders)));
    });
}

} // namespace vk::sales
