#pragma once
// NK_LIB: the VIN decoder component. Standard C++ only.
//
// A host creates a decoder with NK_CreateObject("Norvik") (or constructs nk::Norvik
// directly), points it at a folder of data files and decodes VINs one at a time.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#define NK_EXPORT __declspec(dllexport)
#else
#define NK_EXPORT __attribute__((visibility("default")))
#endif

namespace nk {

// Positions of the default key order of the shipped system file.
enum vdQueryValue {
    vdYear = 1, vdMake, vdModel, vdBody, vdTrim, vdEngine, vdCountry, vdAssembly, vdProductionId, vdCheckDigit,
    vdChassis, vdDesignSequence, vdDriveLineType, vdGVWR, vdIdentification, vdLine, vdManufacturer, vdMiscIDCode,
    vdRestraintSystem, vdSeries, vdVehicleType, vdVehicleDestination, vdSteering, vdTransmission, vdEmissionsCode,
    vdBrakeSystem, vdMobile6
};

// Result of DecodeVIN.
enum vdVINConstants {
    vdDecodeOK = 0,
    vdIllegalChar = 1,
    vdLenToShort = 2,
    vdLenToLong = 3,
    vdBadCheckDigit = 4,
    vdVehicleUnavailable = 5,
    vdYearUnavailable = 6,
    vdDecodeError = 7,
    vdInProgress = 9,
    vdErrorShutdown = 10,
    vdUserDisabled = 11,
    vdIncompleteNumber = 12,
    vdWMI = 13
};

enum vdOutputFormat { vdOutLabel = 0, vdOutLine = 3 };
enum vdReturnTypes { vdRetString = 0, vdRetArray = 1, vdRetColumns = 2, vdRetLine = 3 };

// A small tagged value: empty, a number of a given width, a text, an array (with
// its lower bound) or an object reference that is nothing.
class Variant {
public:
    enum class Type { Empty, Byte, Int16, Int32, Double, Text, Array, Nothing };

    Variant() = default;
    static Variant byte(uint8_t v) { Variant x; x.m_type = Type::Byte; x.m_number = v; return x; }
    static Variant int16(int16_t v) { Variant x; x.m_type = Type::Int16; x.m_number = v; return x; }
    static Variant int32(int32_t v) { Variant x; x.m_type = Type::Int32; x.m_number = v; return x; }
    static Variant number(double v) { Variant x; x.m_type = Type::Double; x.m_number = v; return x; }
    static Variant text(std::string v) { Variant x; x.m_type = Type::Text; x.m_text = std::move(v); return x; }
    static Variant array(std::vector<Variant> items, int lowerBound = 0)
    {
        Variant x;
        x.m_type = Type::Array;
        x.m_items = std::move(items);
        x.m_lower = lowerBound;
        return x;
    }
    static Variant nothing() { Variant x; x.m_type = Type::Nothing; return x; }

    Type type() const { return m_type; }
    bool isEmpty() const { return m_type == Type::Empty; }
    bool isInteger() const { return m_type == Type::Byte || m_type == Type::Int16 || m_type == Type::Int32; }
    bool isText() const { return m_type == Type::Text; }
    bool isArray() const { return m_type == Type::Array; }
    double asNumber() const { return m_number; }
    const std::string& asText() const { return m_text; }
    const std::vector<Variant>& items() const { return m_items; }
    int lowerBound() const { return m_lower; }
    // Element at an index counted from the lower bound.
    const Variant& at(int index) const { return m_items.at(static_cast<size_t>(index - m_lower)); }

private:
    Type m_type = Type::Empty;
    double m_number = 0;
    std::string m_text;
    std::vector<Variant> m_items;
    int m_lower = 0;
};

// An error raised to the caller: its number and description.
class NK_EXPORT ComponentError : public std::runtime_error {
public:
    ComponentError(int32_t number, const std::string& description)
        : std::runtime_error(description), m_number(number)
    {
    }
    int32_t number() const { return m_number; }

private:
    int32_t m_number;
};

// The details of the decoder's last error.
class NorvikError {
public:
    bool Flag() const { return m_flag; }
    const std::string& Kind() const { return m_kind; }
    int32_t Origin() const { return m_origin; }
    int32_t Number() const { return m_number; }
    const std::string& Description() const { return m_description; }
    void ClearError() { set(false, std::string(), 0, 0, std::string()); }

    // Inside the library: sets all five fields at once.
    void set(bool flag, std::string kind, int32_t origin, int32_t number, std::string description)
    {
        m_flag = flag;
        m_kind = std::move(kind);
        m_origin = origin;
        m_number = number;
        m_description = std::move(description);
    }

private:
    bool m_flag = false;
    std::string m_kind;
    int32_t m_origin = 0;
    int32_t m_number = 0;
    std::string m_description;
};

// The decoder's events.
class NorvikListener {
public:
    virtual ~NorvikListener() = default;
    virtual void VinProcessing(int status, bool success, const std::string& message) = 0;
    virtual void DataProcessing(const std::string& dataPackage, int16_t dataBlock) = 0;
};

// Supplies the clipboard's text; no value when the clipboard holds no text.
using ClipboardProvider = std::function<std::optional<std::string>()>;

struct DecoderState;

// Every member is virtual, so a host that loads the library at run time calls it
// through the object without linking to the library.
class NK_EXPORT Norvik {
public:
    Norvik();                                  // data path: the library's folder
    explicit Norvik(const std::string& dataPath);
    virtual ~Norvik();
    Norvik(const Norvik&) = delete;
    Norvik& operator=(const Norvik&) = delete;

    virtual std::string DataPath() const;
    virtual void DataPath(const std::string& binPath);
    virtual std::string DBVersion();
    virtual std::string DLLVersion();
    virtual void Enabled(bool& flag);
    virtual bool Enabled();
    virtual bool IsError() const;
    virtual bool ErrorShutdown() const;
    virtual NorvikError& NKError();
    virtual void GetLastError(Variant& vError, std::string* errType = nullptr, int32_t* errOrigin = nullptr,
                      std::string* errDescr = nullptr);
    virtual int32_t GetDoors();
    virtual int32_t GetCyls();
    virtual bool CheckVinOFF() const;
    virtual void CheckVinOFF(bool off);
    // decodedValues: an empty text receives the name/value text after a successful
    // decode; null (the argument left out) or any other text is left alone.
    virtual vdVINConstants DecodeVIN(const std::string& vinNumber, std::string* decodedValues = nullptr);
    virtual bool DataIsLoaded() const;
    virtual void LoadNKData();
    virtual std::string GetVinNumber() const;
    virtual std::string DecodeStatusMsg(int& msgNumber);
    virtual void DecodeStatusMsg(int& msgNumber, const std::string& msgText);
    // Returns the candidates as an array of texts; Nothing when the clipboard held no text.
    virtual Variant DecodeFromClipboard(int32_t* vinLen = nullptr, bool vinListOnly = false);
    virtual bool ChangeKeysOrder(const Variant& any, int16_t& index);
    virtual int32_t GetKeysOrder(std::vector<std::string>& keyList);  // positions 1..m as [0..m-1]
    virtual int32_t GetKeysList(std::vector<std::string>& keyList);
    virtual std::string GetValue(const Variant& item, bool inUserOrder = true);
    virtual Variant GetAllValues(int returnType = vdRetString, bool showAll = false);
    virtual void UnavailableString(const std::string& text);
    virtual std::string UnavailableString() const;
    virtual bool WriteToFile(const std::string& dirFile, int outFormat = vdOutLabel);
    virtual bool VinIsDecoded() const;
    virtual void BreakClipboardProc();
    virtual bool EventsEnabled() const;
    virtual void EventsEnabled(bool value);
    virtual bool IsExtData() const;
    virtual bool GetExtData(std::vector<std::string>& table);

    // Host services: the event listener and the clipboard's text.
    virtual void setListener(NorvikListener* listener);
    virtual void setClipboardProvider(ClipboardProvider provider);

private:
    DecoderState* d;
};

} // namespace nk

// Creates a decoder by class name ("Norvik"); null for any other name.
extern "C" NK_EXPORT nk::Norvik* NK_CreateObject(const char* className);
extern "C" NK_EXPORT void NK_ReleaseObject(nk::Norvik* object);
