// The decoder object: its life, its properties, the error model and the main flow of
// DecodeVIN. The steps it calls are in the files DecoderState.h lists.
#include "DecoderState.h"

#include <cctype>
#include <cstring>

#if defined(__unix__)
#include <dlfcn.h>
#endif

#ifndef NK_VERSION_MAJOR
// Build settings may define the version; without them DLLVersion reports "1.0.0".
#define NK_VERSION_MAJOR 1
#define NK_VERSION_MINOR 0
#define NK_VERSION_REVISION 0
#endif

namespace fs = std::filesystem;

namespace nk {

namespace {

// On Unix, dladdr on this very function names the shared library that holds it, and that library's
// folder is the default data path; elsewhere, or if dladdr fails, the current folder is used.
std::string libraryFolder()
{
#if defined(__unix__)
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&libraryFolder), &info) && info.dli_fname)
        return fs::absolute(fs::path(info.dli_fname)).parent_path().string();
#endif
    return fs::current_path().string();
}

} // namespace

// Stores the error before any throw, so a caller catching ComponentError still finds it. Kind 0 is
// Runtime, 1 Internal, anything else Unknown; an empty text takes the number's standard message.
void DecoderState::record(int kind, int32_t origin, int32_t number, const std::string& text, bool raise)
{
    const std::string descr = text.empty() ? standardMessage(number) : text;
    error.set(true, kind == 0 ? "Runtime" : (kind == 1 ? "Internal" : "Unknown"), origin, number, descr);
    if (raise)
        throw ComponentError(number, descr);
}

void DecoderState::setVin(const std::string& text)
{
    size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1])))
        --b;
    // Trims as trim() does, so an all-space input leaves an empty VIN, which DecodeVIN reports as
    // too short.
    vin.assign(text, a, b - a);
    // Capitals and digits, what a VIN usually holds, are their own upper case.
    for (char& c : vin)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

Norvik::Norvik() : Norvik(libraryFolder()) {}

Norvik::Norvik(const std::string& dataPath) : d(new DecoderState)
{
    d->dataPath = dataPath;
    d->readSystemFile();
}

Norvik::~Norvik()
{
    threadData().clear();
    delete d;
}

std::string Norvik::DataPath() const
{
    return d->dataPath;
}

void Norvik::DataPath(const std::string& binPath)
{
    std::string path = binPath;
    // Drops one trailing slash or backslash, so "C:\data\" and "C:\data" name the same folder.
    if (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    d->dataPath = path;
    d->error.ClearError();
    // A failed read raises, with the recorded description if the error flag is set, otherwise as
    // Internal error 70 with origin 9; the lines below then never run, so the old data stays
    // although the path has changed.
    if (!d->readSystemFile()) {
        if (d->error.Flag())
            throw ComponentError(-1, d->error.Description());
        d->record(1, 9, 70, std::string(), true);
    }
    // After a good read, all data from the old folder is dropped and loaded goes false, so the
    // next decode loads again; wmiIndex keeps one empty entry because indexWmis reads entries from
    // index 1.
    d->wmiImage.clear();
    d->extResults.clear();
    d->wmiIndex.assign(1, WmiEntry{});
    d->wmiTests.clear();
    d->wmiOrder.clear();
    d->wmiYears.clear();
    d->wmiSlots.clear();
    d->wmiIndexed = 0;
    d->dataVersion.clear();
    threadData().clear();
    d->loaded = false;
    d->decoded = false;
}

std::string Norvik::DBVersion()
{
    // After a shutdown each of these properties raises Internal error 70, each with its own origin
    // from 10 to 13.
    if (d->shutdown)
        d->record(1, 10, 70, std::string(), true);
    return d->dbVersion;
}

std::string Norvik::DLLVersion()
{
    if (d->shutdown)
        d->record(1, 11, 70, std::string(), true);
    return std::to_string(NK_VERSION_MAJOR) + "." + std::to_string(NK_VERSION_MINOR) + "." +
           std::to_string(NK_VERSION_REVISION);
}

void Norvik::Enabled(bool& flag)
{
    // The flag is stored before the shutdown check, so it changes even when the call raises.
    d->enabled = flag;
    if (d->shutdown)
        d->record(1, 12, 70, std::string(), true);
}

bool Norvik::Enabled()
{
    if (d->shutdown)
        d->record(1, 13, 70, std::string(), true);
    return d->enabled;
}

bool Norvik::IsError() const
{
    return d->shutdown || d->error.Flag();
}

bool Norvik::ErrorShutdown() const
{
    return d->shutdown;
}

NorvikError& Norvik::NKError()
{
    return d->error;
}

void Norvik::GetLastError(Variant& vError, std::string* errType, int32_t* errOrigin, std::string* errDescr)
{
    const NorvikError& e = d->error;
    // An empty or Nothing vError receives an array of kind, number, origin and description; a
    // numeric one receives just the number; any other type raises error 380 and the outputs stay
    // unwritten.
    if (vError.isEmpty() || vError.type() == Variant::Type::Nothing)
        vError = Variant::array({Variant::text(e.Kind()), Variant::int32(e.Number()), Variant::int32(e.Origin()),
                                 Variant::text(e.Description())});
    else if (vError.isInteger() || vError.type() == Variant::Type::Double)
        vError = Variant::int32(e.Number());
    else
        d->record(1, 5, 380, std::string(), true);
    if (errType)
        *errType = e.Kind();
    if (errOrigin)
        *errOrigin = e.Origin();
    if (errDescr)
        *errDescr = e.Description();
}

bool Norvik::CheckVinOFF() const
{
    return d->checkOff;
}

void Norvik::CheckVinOFF(bool off)
{
    d->checkOff = off;
}

vdVINConstants Norvik::DecodeVIN(const std::string& vinNumber, std::string* decodedValues)
{
    DecoderState& s = *d;
    // A call made while a decode is running fires the in-progress event and returns without
    // touching the state.
    if (s.inProgress) {
        s.fire(vdInProgress, false, s.message(vdInProgress));
        return vdInProgress;
    }
    s.inProgress = true;
    s.status = vdInProgress;
    s.decoded = false;
    s.badCheck = false;
    s.yearUnavailable = false;
    // Most decodes follow one that recorded no error.
    if (const NorvikError& e = s.error;
        e.Flag() || e.Origin() || e.Number() || !e.Kind().empty() || !e.Description().empty())
        s.error.ClearError();
    s.clearResults();
    s.setVin(vinNumber);

    int status = vdInProgress;
    try {
        // The first failing check sets the status; only a VIN of 10 to 17 characters reaches the
        // tests.
        if (s.shutdown)
            status = vdErrorShutdown;
        else if (!s.enabled)
            status = vdUserDisabled;
        else if (s.vin.size() < 10)
            status = vdLenToShort;
        else if (s.vin.size() >= 18)
            status = vdLenToLong;
        else {
            bool ok = true;
            // A failure inside a step is recorded with that step's origin and leaves ok or found
            // true, so the step sets no status of its own.
            try {
                ok = s.characterTest();
            } catch (const Failure& f) {
                s.fail(102, f);
            }
            if (!ok)
                status = vdIllegalChar;
            if (status == vdInProgress) {
                try {
                    ok = s.checkDigitTest();
                } catch (const Failure& f) {
                    s.fail(100, f);
                }
                if (!ok)
                    status = vdBadCheckDigit;
            }
            if (status == vdInProgress) {
                s.load();
                bool found = false;
                try {
                    found = s.lookup();
                } catch (const Failure& f) {
                    s.fail(104, f);
                    found = true;  // the error decides the status below
                }
                if (!found) {
                    status = vdVehicleUnavailable;
                    // The manufacturer-only decode runs only when a WMI file image is loaded;
                    // status becomes vdWMI only if it found every value it looked for.
                    if (!s.wmiImage.empty()) {
                        try {
                            if (s.wmiOnly()) {
                                s.decoded = true;
                                status = vdWMI;
                            }
                        } catch (const Failure& f) {
                            s.fail(105, f);
                        }
                    }
                } else if (s.yearUnavailable) {
                    status = vdYearUnavailable;
                }
            }
            // The detail decode runs only while no status is set and no error is recorded.
            if (status == vdInProgress && !s.error.Flag()) {
                try {
                    s.detail();
                } catch (const Failure& f) {
                    s.fail(101, f);
                }
            }
            if (status == vdInProgress) {
                if (s.error.Flag()) {
                    status = vdDecodeError;
                    s.decoded = false;
                } else {
                    // A VIN of 10 to 16 characters decodes as incomplete, one of 17 characters as
                    // complete.
                    status = s.vin.size() != 17 ? vdIncompleteNumber : vdDecodeOK;
                    s.decoded = true;
                    // The text is filled only when the caller passes an empty string.
                    if (decodedValues && decodedValues->empty())
                        *decodedValues = GetAllValues(vdRetString, false).asText();
                }
            }
        }
    } catch (const ComponentError&) {
        // LoadNKData raised: the decode ends as a decode error.
        status = vdDecodeError;
        s.decoded = false;
    }
    // Status and the in-progress flag are set back before the event fires, so a listener may start
    // another decode.
    s.status = status;
    s.inProgress = false;
    // A vdWMI decode sets decoded but still reports success as false.
    const bool success = (status == vdDecodeOK || status == vdDecodeError || status == vdIncompleteNumber) && s.decoded;
    s.fire(status, success, s.message(status));
    return static_cast<vdVINConstants>(status);
}

bool Norvik::DataIsLoaded() const
{
    return d->loaded;
}

void Norvik::LoadNKData()
{
    d->load();
}

std::string Norvik::GetVinNumber() const
{
    return d->vin;
}

std::string Norvik::DecodeStatusMsg(int& msgNumber)
{
    // An index outside the message table raises error 9 with origin 30; record throws, so the
    // return after it is never reached.
    if (msgNumber < 0 || static_cast<size_t>(msgNumber) >= d->messages.size()) {
        d->record(1, 30, 9, std::string(), true);
        return std::string();
    }
    return d->messages[static_cast<size_t>(msgNumber)];
}

void Norvik::DecodeStatusMsg(int& msgNumber, const std::string& msgText)
{
    // Same check with origin 31, so the assignment runs only for an index in range.
    if (msgNumber < 0 || static_cast<size_t>(msgNumber) >= d->messages.size())
        d->record(1, 31, 9, std::string(), true);
    d->messages[static_cast<size_t>(msgNumber)] = msgText;
}

bool Norvik::VinIsDecoded() const
{
    return d->decoded;
}

bool Norvik::EventsEnabled() const
{
    return d->events;
}

void Norvik::EventsEnabled(bool value)
{
    d->events = value;
}

void Norvik::setListener(NorvikListener* listener)
{
    d->listener = listener;
}

void Norvik::setClipboardProvider(ClipboardProvider provider)
{
    d->clipboard = std::move(provider);
}

} // namespace nk

extern "C" nk::Norvik* NK_CreateObject(const char* className)
{
    // Returns nullptr for a null name or any name other than exactly "Norvik"; the new object
    // takes its data path from the library's folder.
    if (!className || std::strcmp(className, "Norvik") != 0)
        return nullptr;
    return new nk::Norvik();
}

extern "C" void NK_ReleaseObject(nk::Norvik* object)
{
    delete object;
}
