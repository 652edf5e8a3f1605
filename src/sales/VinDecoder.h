#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace nk {
class Norvik;
}

namespace vk {

class AppContext;
class VinDecoderLibrary;

namespace sales {

// The last decode's results, shared by the decoder and the Sales Editor. A key the
// decoder did not decode holds its unavailable text ("N/A").
struct DecodedVehicle {
    QString year;
    QString make;                // upper-cased
    QString model;               // upper-cased
    QString body;                // upper-cased, without the leading "n DOOR"
    QString trim;
    QString vehicleType;
    QString series;
    QString engine;
    QString assemblyPlant;
    QString country;
    QString productionSequence;
    QString checkDigit;
    QString doors;               // from the body text
    QString cylinders;           // VehCyls
    QString otherDetails;        // every decoded value joined by blanks (GetVINOther)
};

// VINbas: the decoder object of the run (class "Norvik" of NK_LIB, loaded from the
// program folder), created once and used by every sale.
class VinDecoder {
public:
    // A row of the "Other Vehicle Details" grid: key name, value.
    using Row = std::pair<QString, QString>;

    explicit VinDecoder(AppContext& ctx);
    virtual ~VinDecoder();
    VinDecoder(const VinDecoder&) = delete;
    VinDecoder& operator=(const VinDecoder&) = delete;

    // StartVINDecoder: a new decoder object on the program folder's data. A library
    // that cannot be loaded goes to the error trace and leaves the decoder not
    // available; data that cannot be read leaves it available but decoding nothing.
    void startVINDecoder();
    bool available() const { return m_available; }
    // Shutdown: the object goes and the decoder is not available any more.
    void release();

    // The "VIN Decoder" option (section "Options") asks for the decoder to be started
    // when it is needed.
    bool optionOn() const;

    // DecodeVIN: decodes into the record. Returns the library's result (0 decoded),
    // or -1 when the decoder is not available (the "deactivated" message is shown then
    // whatever displayMsg says). With displayMsg the user is told why a VIN was not
    // decoded.
    int decodeVIN(const QString& vin, bool displayMsg);
    // The message of a result other than 0; empty for 0.
    static QString statusMessage(int result);
    static QString deactivatedMessage();

    // VehCyls: the cylinder count of the record's engine text; when the engine text
    // names none, the decoder's "Cylinders" value.
    QString vehCyls();
    // The rule itself: the pieces V6, V8, V12, L3, L4, L5, L6 in that order, the last
    // one found winning; without one, the leading number of cylindersValue.
    static QString vehCyls(const QString& engine, const QString& cylindersValue);

    // Clear_Vehicle: empties every field of the record but Other Details.
    void clearVehicle();

    // GetVINOther: every key of the decoder's default order with its value, then
    // saleRows; Other Details becomes the decoded values joined by blanks. Without a
    // decoder object only saleRows.
    std::vector<Row> getVINOther(const std::vector<Row>& saleRows);

    const DecodedVehicle& vehicle() const { return m_vehicle; }

protected:
    using Object = std::unique_ptr<nk::Norvik, std::function<void(nk::Norvik*)>>;
    // Creates the decoder object: class "Norvik" of the library in the program folder.
    // Throws vk::Error when there is none.
    virtual Object createObject();

private:
    // A value by key name, as the decoder reads it.
    QString value(const QString& key, bool inUserOrder);
    QString unavailable() const;

    AppContext& m_ctx;
    std::unique_ptr<VinDecoderLibrary> m_library;  // outlives the object it made
    Object m_object;
    bool m_available = false;
    DecodedVehicle m_vehicle;
};

} // namespace sales
} // namespace vk
