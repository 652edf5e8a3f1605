// What callers read after a decode: single values, all values in four shapes, the
// key order, lines appended to a file, doors and cylinders, the extended items.
#include "DecoderState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace fs = std::filesystem;

namespace nk {

namespace {

// The user order's item at a position (from 1), read as GetValue reads it.
std::string itemOfUserOrder(DecoderState& d, size_t position)
{
    // Positions count from 1, and a position outside the order gives an empty text. The stored
    // result comes back as it is, without the unavailable text or the " (?)" mark.
    if (position < 1 || position > d.userOrder.size())
        return std::string();
    return d.results[d.userOrder[position - 1]];
}

// The whole number a text begins with, leading blanks ignored; 0 when it begins
// with none.
int32_t leadingNumber(const std::string& text)
{
    // Only spaces are skipped, so a leading tab gives 0.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::string digits;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // Digits and dots are taken, and a sign only as the first character: "4 Door" gives "4",
        // and "V8" gives nothing.
        if ((c >= '0' && c <= '9') || c == '.' || (digits.empty() && (c == '-' || c == '+')))
            digits += c;
        else
            break;
    }
    // strtod reads the longest number it can, so "1.2.3" reads as 1.2, and an empty or sign-only
    // text gives 0.
    const double v = std::strtod(digits.c_str(), nullptr);
    // Values beyond the int32_t range give 0 instead of overflowing the cast.
    if (!std::isfinite(v) || std::fabs(v) > 2147483647.0)
        return 0;
    // Rounds to nearest with ties to even in the default mode: "2.5" gives 2 and "3.5" gives 4.
    return static_cast<int32_t>(std::nearbyint(v));
}

} // namespace

int32_t Norvik::GetDoors()
{
    // After shutdown the call is recorded, but while still enabled it goes on to read the value.
    if (d->shutdown)
        d->record(1, 14, 70, std::string(), true);
    if (!d->enabled) {
        d->record(1, 14, 70, std::string(), false);
        return -1;
    }
    // Reads the fourth key of the user order, whichever key ChangeKeysOrder put there: "4 Door
    // Sedan" gives 4.
    return leadingNumber(itemOfUserOrder(*d, 4));
}

int32_t Norvik::GetCyls()
{
    if (d->shutdown)
        d->record(1, 15, 70, std::string(), true);
    if (!d->enabled) {
        d->record(1, 15, 70, std::string(), false);
        // Returns 0 here, where GetDoors returns -1.
        return 0;
    }
    const std::string engine = itemOfUserOrder(*d, 6);
    // The engine text must start with B, L or V: "V6 3.5L" reads "6 3.5L" and gives 6, and "H4"
    // gives 0. An empty text gives 0.
    if (!engine.empty() && engine[0] != 'B' && engine[0] != 'L' && engine[0] != 'V')
        return 0;
    return leadingNumber(engine.empty() ? engine : engine.substr(1));
}

bool Norvik::ChangeKeysOrder(const Variant& any, int16_t& index)
{
    DecoderState& s = *d;
    // Index 0 restores the default order, whatever the keys are.
    if (index == 0) {
        s.userOrder = s.defaultOrder;
        return true;
    }
    std::vector<Variant> keys;
    if (any.isArray())
        keys = any.items();
    else
        keys.push_back(any);
    // Every key is checked before any change, so a false return leaves the order as it was.
    for (const Variant& k : keys)
        if (!(k.isInteger() || k.isText()))
            return false;
    // A key by name, or by position in the given order.
    auto codeOf = [&](const Variant& k, const std::vector<uint8_t>& order, int& code) {
        if (k.isText()) {
            for (int c = 0; c < 256; ++c)
                if (s.keyNames[static_cast<size_t>(c)] == k.asText()) {
                    code = c;
                    return true;
                }
            return false;
        }
        // A number is a position, counted from 1, in the given order.
        const long pos = static_cast<long>(k.asNumber());
        if (pos < 1 || static_cast<size_t>(pos) > order.size())
            return false;
        code = order[static_cast<size_t>(pos) - 1];
        return true;
    };
    std::vector<uint8_t> codes;
    for (const Variant& k : keys) {
        int code = 0;
        // With 1001, positions count in the default order; otherwise they count in the current
        // user order.
        if (!codeOf(k, index == 1001 ? s.defaultOrder : s.userOrder, code))
            return false;
        codes.push_back(static_cast<uint8_t>(code));
    }
    if (index == 1001) {
        s.userOrder = codes;
        return true;
    }
    // Otherwise the keys are first taken out of the user order; a key that is not in it is simply
    // not found here.
    std::vector<uint8_t> rest;
    for (uint8_t c : s.userOrder)
        if (std::find(codes.begin(), codes.end(), c) == codes.end())
            rest.push_back(c);
    // A negative index only removes the keys, which hides them from every output that follows the
    // user order.
    if (index < 0) {
        s.userOrder = rest;
        return true;
    }
    // A positive index puts the keys back as one block at that position, or at the end if it is
    // past it. With order [a b c d], key position 4 and index 1 give [d a b c], while index 10
    // gives [a b c d]. A hidden key named here comes back the same way.
    const size_t at = std::min(static_cast<size_t>(index) - 1, rest.size());
    rest.insert(rest.begin() + static_cast<long>(at), codes.begin(), codes.end());
    s.userOrder = rest;
    return true;
}

int32_t Norvik::GetKeysOrder(std::vector<std::string>& keyList)
{
    keyList.clear();
    for (uint8_t c : d->userOrder)
        keyList.push_back(d->keyNames[c]);
    return static_cast<int32_t>(keyList.size());
}

int32_t Norvik::GetKeysList(std::vector<std::string>& keyList)
{
    keyList.clear();
    for (uint8_t c : d->defaultOrder)
        keyList.push_back(d->keyNames[c]);
    return static_cast<int32_t>(keyList.size());
}

std::string Norvik::GetValue(const Variant& item, bool inUserOrder)
{
    DecoderState& s = *d;
    // After shutdown or while disabled, every item gives this error text.
    if (s.shutdown || !s.enabled) {
        s.record(1, 50, 70, std::string(), true);
        return "Item_Error";
    }
    int code = -1;
    // Positions count from 1 in the chosen order. Out of range throws error 9, and so does an
    // unknown name.
    if (item.isInteger()) {
        const std::vector<uint8_t>& order = inUserOrder ? s.userOrder : s.defaultOrder;
        const long pos = static_cast<long>(item.asNumber());
        if (pos < 1 || static_cast<size_t>(pos) > order.size())
            throw ComponentError(9, standardMessage(9));
        code = order[static_cast<size_t>(pos) - 1];
    } else if (item.isText()) {
        for (int c = 0; c < 256 && code < 0; ++c)
            if (s.keyNames[static_cast<size_t>(c)] == item.asText())
                code = c;
        if (code < 0)
            throw ComponentError(9, standardMessage(9));
    } else {
        // Other Variant types are recorded and answered with the error text instead of throwing.
        s.record(1, 50, 380, std::string(), true);
        return "Item_Error";
    }
    std::string value = s.results[static_cast<size_t>(code)];
    // An empty result becomes the unavailable text, and before a successful decode every value
    // gets the " (?)" mark.
    if (value.empty())
        value = s.unavailable;
    if (!s.decoded)
        value += " (?)";
    return value;
}

Variant Norvik::GetAllValues(int returnType, bool showAll)
{
    DecoderState& s = *d;
    // Needs a finished decode. WriteToFile sets decoded around its call so that partial statuses
    // can still be written.
    if (s.shutdown || !s.enabled || !s.decoded)
        return Variant::text("Object Error...");
    std::vector<uint8_t> kept;
    for (uint8_t c : s.userOrder) {
        // showAll writes the unavailable text into the stored results and calls touch for the key,
        // so later calls see it too. If the unavailable text is itself empty, the key is still
        // dropped.
        if (showAll && s.results[c].empty()) {
            s.results[c] = s.unavailable;
            s.touch(c);
        }
        if (!s.results[c].empty())
            kept.push_back(c);
    }
    switch (returnType) {
    case vdRetString: {
        std::string out;
        for (size_t i = 0; i < kept.size(); ++i)
            out += (i ? "\r\n" : "") + s.keyNames[kept[i]] + "\t" + s.results[kept[i]];
        return Variant::text(out);
    }
    case vdRetArray: {
        std::vector<Variant> items;
        for (uint8_t c : kept)
            items.push_back(Variant::text(s.keyNames[c] + "\t" + s.results[c]));
        return Variant::array(std::move(items), 1);
    }
    case vdRetColumns: {
        std::vector<Variant> rows;
        for (uint8_t c : kept)
            rows.push_back(Variant::array({Variant::text(s.keyNames[c]), Variant::text(s.results[c])}, 1));
        return Variant::array(std::move(rows), 1);
    }
    case vdRetLine: {
        std::string out;
        // Lists every user-order key, kept or not, without names, so the columns match the header
        // that WriteToFile writes.
        for (size_t i = 0; i < s.userOrder.size(); ++i) {
            const std::string& v = s.results[s.userOrder[i]];
            out += (i ? "\t" : "") + (v.empty() ? s.unavailable : v);
        }
        return Variant::text(out);
    }
    default:
        return Variant::text(std::string());
    }
}

void Norvik::UnavailableString(const std::string& text)
{
    d->unavailable = text;
}

std::string Norvik::UnavailableString() const
{
    return d->unavailable;
}

bool Norvik::WriteToFile(const std::string& dirFile, int outFormat)
{
    DecoderState& s = *d;
    std::string name = dirFile;
    // With no name, the file is VINs, then the local month and day as two digits each, then .TXT.
    if (name.empty()) {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char buf[32];
        std::snprintf(buf, sizeof buf, "VINs%02d%02d.TXT", tm.tm_mon + 1, tm.tm_mday);
        name = buf;
    }
    const std::string t = trim(name);
    const bool absolute = (t.size() >= 3 && t[1] == ':' && t[2] == '\\') || t.rfind("\\\\", 0) == 0 ||
                          (!t.empty() && t[0] == '/');
    std::string path = name;
    if (!absolute)
        path = (!name.empty() && (name[0] == '\\')) ? s.dataPath + "/" + name.substr(1) : s.dataPath + "/" + name;
    std::error_code ec;
    std::string header;
    // The header is built only for a new file, so appending never repeats it. Key names lose their
    // spaces and dots, and each ends with a tab.
    if (!fs::exists(path, ec)) {
        header = "VIN\t";
        for (uint8_t c : s.userOrder) {
            std::string n = s.keyNames[c];
            n.erase(std::remove_if(n.begin(), n.end(), [](char ch) { return ch == ' ' || ch == '.'; }), n.end());
            header += n + "\t";
        }
    }
    // Opened to append in binary mode so the CRLF line ends are written exactly.
    std::ofstream f(path, std::ios::app | std::ios::binary);
    if (!f) {
        s.record(0, 200, 75, "Path/File access error", true);
        return false;
    }
    // Takes positions in the user order, so reordering changes what each label shows. A position
    // past the end gives an empty text instead of the exception.
    auto item = [&](int pos) {
        try {
            return GetValue(Variant::int16(static_cast<int16_t>(pos)), true);
        } catch (const ComponentError&) {
            return std::string();
        }
    };
    // Writes one block per VIN followed by a blank line; the header is not used here.
    if (outFormat == vdOutLabel) {
        f << "VIN: " << s.vin << "\r\n";
        f << "Year Make Model Trim:" << item(1) << " " << item(2) << " " << item(3) << " " << item(5) << "\r\n";
        f << "Body:" << item(4) << "\r\n";
        f << "Engine:" << item(6) << "\r\n";
        f << "Country:" << item(7) << "\r\n";
        f << "MFG:" << item(17) << "\r\n";
        f << "Ass.Plant:" << item(8) << "\r\n";
        f << "Serial ID: " << item(9) << "\r\n";
        f << "Check Digit: " << item(10) << "\r\n";
        f << "\r\n";
    } else if (outFormat == vdOutLine) {
        if (!header.empty())
            f << header << "\r\n";
        f << s.vin << "\t";
        // Only these statuses write values; any other status writes its message in their place.
        if (s.status == vdDecodeOK || s.status == vdIncompleteNumber || s.status == vdWMI) {
            // decoded is set for this one call and then restored, so callers still see the state
            // the decode left.
            const bool was = s.decoded;
            s.decoded = true;  // a manufacturer-code-only decode has values too
            f << GetAllValues(vdRetLine).asText();
            s.decoded = was;
        } else {
            f << s.message(s.status);
        }
        f << "\r\n";
    }
    // Any other format still creates the file, writes nothing and returns true.
    return true;
}

bool Norvik::IsExtData() const
{
    return !d->extResults.empty();
}

bool Norvik::GetExtData(std::vector<std::string>& table)
{
    table = d->extendedLines();
    return !table.empty();
}

} // namespace nk
