/*
 * Wraps a VIN decoder library that is loaded at run time. The library is loaded once, and each
 * start makes a fresh decoder object, points it at the program's VIN data folder and loads its
 * data sets. decodeVIN starts the decoder when the option is on, decodes, copies a fixed set of
 * keys into m_vehicle, then derives the cylinders and doors and shows a status or failure message.
 * getVINOther lists every key the decoder holds with its value, followed by the caller's rows.
 * Decoder exceptions become the program's Error through nkCall, and m_object is always released
 * before a new object is made.
 */
#include "VinDecoder.h"

#include "VinDecoderLibrary.h"
#include "common/AppContext.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "common/ProgramFolders.h"
#include "common/VbText.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QFile>
#include <algorithm>
#include <nk/Norvik.h>

namespace vk::sales {

namespace {

const QString kModule = QStringLiteral("VINbas");
const QString kSource = QStringLiteral("NK_LIB");

// The decoder's texts are single-byte characters.
QString fromNk(const std::string& s)
{
    // Latin-1 both ways, so toLatin1 turns characters outside Latin-1 into '?' before they reach
    // the decoder.
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toNk(const QString& s)
{
    return s.toLatin1().toStdString();
}

// Runs a call into the decoder; its errors come out as the program's errors.
template <class F>
auto nkCall(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const nk::ComponentError& e) {
        // The decoder's own error number is kept, so callers can test e.number(); decodeVIN treats
        // 9 as a missing key.
        throw Error(e.number(), QString::fromLatin1(e.what()), kSource);
    }
}

// The hourglass while the decoder starts, whatever way the start ends.
class BusyPointer {
public:
    // RAII: the destructor turns the hourglass off even when DataPath or LoadNKData throws.
    explicit BusyPointer(Prompter& ui) : m_ui(ui) { m_ui.setBusy(true); }
    ~BusyPointer() { m_ui.setBusy(false); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    Prompter& m_ui;
};

} // namespace

VinDecoder::VinDecoder(AppContext& ctx) : m_ctx(ctx) {}

VinDecoder::~VinDecoder()
{
    // The object before the library that made it.
    m_object.reset();
}

VinDecoder::Object VinDecoder::createObject()
{
    // The library is loaded on first use and kept; later starts only create a new object from it.
    if (!m_library) {
        QString why;
        m_library = VinDecoderLibrary::load(m_ctx.programFolder, &why);
        if (!m_library)
            throw Error(429, QStringLiteral("The VIN decoder library could not be loaded: ") + why, kSource);
    }
    VinDecoderLibrary::Object made = m_library->create();
    if (!made)
        throw Error(429, QStringLiteral("The VIN decoder library did not create a decoder."), kSource);
    VinDecoderLibrary* library = m_library.get();
    // The deleter holds a raw pointer to m_library, so every Object must be released while
    // m_library still exists.
    return Object(made.release(), [library](nk::Norvik* object) { VinDecoderLibrary::Release{library}(object); });
}

void VinDecoder::startVINDecoder()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub StartVINDecoder"));
    // Releasing a decoder object discards the data sets of every object, so the old
    // one goes before the new one loads.
    m_object.reset();
    // m_available turns true only after DataPath succeeds and just before LoadNKData, so a
    // LoadNKData failure leaves it true with the object kept.
    m_available = false;
    proc.run([&] {
        m_object = createObject();
        // The busy pointer covers DataPath and LoadNKData but not loading the library or creating
        // the object.
        BusyPointer busy(m_ctx.prompter());
        nkCall([&] { m_object->DataPath(QFile::encodeName(folders::vinData(m_ctx.programFolder)).toStdString()); });
        m_available = true;
        nkCall([&] { m_object->LoadNKData(); });
    });
}

void VinDecoder::release()
{
    m_object.reset();
    m_available = false;
}

bool VinDecoder::optionOn() const
{
    // Only a value of exactly 1 counts as on; missing or any other value is off.
    return text::val(m_ctx.settings().read(QStringLiteral("Options"), QStringLiteral("VIN Decoder"))) == 1;
}

QString VinDecoder::deactivatedMessage()
{
    return QStringLiteral(
        "The VIN Decoder has been deactivated! To turn it back on you must go to the Preferences screen.");
}

QString VinDecoder::statusMessage(int result)
{
    // 0 is success with no message, and 1 to 4 are rejected inputs. Every other code, negatives
    // included, reads as no vehicle found.
    switch (result) {
    case 0: return {};
    case 1: return QStringLiteral("VIN Number contains illegal characters!");
    case 2: return QStringLiteral("VIN to short to decode!");
    case 3: return QStringLiteral("VIN Execeds 17 characters!");
    case 4: return QStringLiteral("VIN is incorrect!");
    default: return QStringLiteral("No vehicle information found in VIN database!");
    }
}

QString VinDecoder::unavailable() const
{
    // The decoder's own text for an item it did not decode ("N/A" by default).
    if (!m_object)
        return QStringLiteral("N/A");
    // Can throw Error like any decoder call.
    return nkCall([&] { return fromNk(m_object->UnavailableString()); });
}

QString VinDecoder::value(const QString& key, bool inUserOrder)
{
    // Does not check m_object; each caller tests it first. Key and result pass through the Latin-1
    // conversions.
    return nkCall([&] { return fromNk(m_object->GetValue(nk::Variant::text(toNk(key)), inUserOrder)); });
}

int VinDecoder::decodeVIN(const QString& vin, bool displayMsg)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub DecodeVIN"),
                   [&] { return TraceArgs().add(u"VIN", vin).add(u"DisplayMsg", displayMsg).text(); });
    // -1 stays the result when the decoder is unavailable or the decode or a key read fails.
    int result = -1;
    proc.run([&] {
        // Only a turned-on option starts a stopped decoder; an already running one is used
        // whatever the option says now.
        if (optionOn() && !m_available)
            startVINDecoder();
        if (!m_available || !m_object) {
            m_ctx.prompter().message(deactivatedMessage(), QStringLiteral("Notice"), MsgIcon::Information,
                                     MsgButtons::Ok);
            return;
        }
        // Clears the record before decoding, so a rejected VIN (result 1 to 4) leaves only
        // otherDetails from before.
        clearVehicle();
        // A decode that fails is no decode: nothing of the empty record may pass for
        // the vehicle of the VIN. The failure is reported and said.
        try {
            result = nkCall([&] { return static_cast<int>(m_object->DecodeVIN(toNk(vin))); });
        } catch (const Error& e) {
            proc.report(e);
            result = -1;
            m_ctx.prompter().message(QStringLiteral("The VIN could not be decoded: ") + e.description(),
                                     QStringLiteral("Notice"), MsgIcon::Warning, MsgButtons::Ok);
            return;
        }
        // Worked out before the key loop; the failure paths return before it is shown.
        const QString message = statusMessage(result);
        if (result == 0) {
            const struct {
                const char* key;
                QString DecodedVehicle::*field;
                bool upper;
            } keys[] = {
                {"Model Year", &DecodedVehicle::year, false},
                {"Make", &DecodedVehicle::make, true},
                {"Model", &DecodedVehicle::model, true},
                {"Body Type", &DecodedVehicle::body, true},
                {"Trim Level", &DecodedVehicle::trim, false},
                {"Vehicle Type", &DecodedVehicle::vehicleType, false},
                {"Series", &DecodedVehicle::series, false},
                {"Engine Type", &DecodedVehicle::engine, false},
                {"Assy. Plant", &DecodedVehicle::assemblyPlant, false},
                {"Country", &DecodedVehicle::country, false},
                {"Production Seq. Number", &DecodedVehicle::productionSequence, false},
                {"Check Digit", &DecodedVehicle::checkDigit, false},
            };
            for (const auto& k : keys) {
                try {
                    // Read in user order (true), unlike the Cylinders and getVINOther reads.
                    const QString v = value(QLatin1String(k.key), true);
                    m_vehicle.*k.field = k.upper ? v.toUpper() : v;
                } catch (const Error& e) {
                    // A key the data set does not have (error 9) is an item it does
                    // not decode: it stays empty. Any other failure ends the decode
                    // as one that failed.
                    if (e.number() == 9)
                        continue;
                    proc.report(e);
                    clearVehicle();
                    result = -1;
                    m_ctx.prompter().message(QStringLiteral("The VIN could not be decoded: ") + e.description(),
                                             QStringLiteral("Notice"), MsgIcon::Warning, MsgButtons::Ok);
                    return;
                }
            }
            // VehCyls reports its own failure and then gives no count.
            m_vehicle.cylinders = vehCyls();
            // "4 DOOR SEDAN": the doors, and the body without them.
            if (m_vehicle.body.mid(2, 4) == QLatin1String("DOOR")) {
                // "4 DOOR SEDAN": mid(2,4) is "DOOR", so doors becomes "4" and body becomes
                // "SEDAN". Only a one-digit count at the start matches.
                m_vehicle.doors = m_vehicle.body.left(1);
                m_vehicle.body = m_vehicle.body.mid(6).trimmed();
            }
        }
        // Shown only when displayMsg is set and the result is not 0, because 0 gives an empty
        // message.
        if (!message.isEmpty() && displayMsg)
            m_ctx.prompter().message(message, QStringLiteral("Notice"), MsgIcon::Information, MsgButtons::Ok);
    });
    return result;
}

QString VinDecoder::vehCyls(const QString& engine, const QString& cylindersValue)
{
    // Every piece is tested and a later match overwrites an earlier one. An engine text holding
    // both "V6" and "L4" gives "4".
    static const std::pair<const char*, const char*> pieces[] = {
        {"V6", "6"}, {"V8", "8"}, {"V12", "12"}, {"L3", "3"}, {"L4", "4"}, {"L5", "5"}, {"L6", "6"},
    };
    QString result;
    for (const auto& [piece, count] : pieces)
        if (engine.contains(QLatin1String(piece)))
            result = QLatin1String(count);
    if (!result.isEmpty())
        return result;
    // Flat, W and other layouts: the count the data gives, such as "4" or "6; 8".
    const double n = text::val(cylindersValue);
    // Below 1 gives no count; a fraction is cut to its whole part, so 4.5 gives "4".
    return n >= 1 ? QString::number(static_cast<long long>(n)) : QString();
}

QString VinDecoder::vehCyls()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function VehCyls"));
    QString result;
    proc.run([&] {
        QString cylinders;
        // The decoder is asked only when the engine text gives no count. Cylinders is read only
        // when the key list holds it, so a missing key never raises an error.
        if (m_object && vehCyls(m_vehicle.engine, QString()).isEmpty()) {
            std::vector<std::string> keys;
            nkCall([&] { return m_object->GetKeysList(keys); });
            if (std::find(keys.begin(), keys.end(), std::string("Cylinders")) != keys.end()) {
                cylinders = value(QStringLiteral("Cylinders"), false);
                // A value beginning with the decoder's unavailable text counts as no value.
                if (cylinders.startsWith(unavailable()))
                    cylinders.clear();
            }
        }
        result = vehCyls(m_vehicle.engine, cylinders);
    });
    return result;
}

void VinDecoder::clearVehicle()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Clear_Vehicle"));
    // otherDetails is filled by getVINOther, not by a decode, so it survives the reset.
    const QString otherDetails = m_vehicle.otherDetails;
    m_vehicle = DecodedVehicle();
    m_vehicle.otherDetails = otherDetails;
}

std::vector<VinDecoder::Row> VinDecoder::getVINOther(const std::vector<Row>& saleRows)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub GetVINOther"),
                   [] { return TraceArgs().object(u"OTH_Grid", u"SSDBGrid").text(); });
    std::vector<Row> rows;
    // Cleared even when there is no decoder. It is rebuilt as the decoded values, each followed by
    // a space.
    m_vehicle.otherDetails.clear();
    proc.run([&] {
        if (!m_object)
            return;
        std::vector<std::string> keys;
        nkCall([&] { return m_object->GetKeysList(keys); });
        const QString na = unavailable();
        for (const std::string& key : keys) {
            const QString name = fromNk(key);
            QString v = value(name, false);
            // Read before any decode the text carries " (?)": not decoded all the same.
            if (v.startsWith(na)) {
                // A prefix match, so "N/A (?)" collapses to the plain unavailable text and is left
                // out of otherDetails.
                v = na;
            } else {
                m_vehicle.otherDetails += v + QLatin1Char(' ');
            }
            rows.emplace_back(name, v);
        }
    });
    // The sale rows are appended after the decoder rows. They are appended even when there is no
    // decoder or its run failed.
    rows.insert(rows.end(), saleRows.begin(), saleRows.end());
    return rows;
}

} // namespace vk::sales
