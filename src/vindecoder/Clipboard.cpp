// Decoding every VIN found in the text on the clipboard.
#include "DecoderState.h"

namespace nk {

// Clears the break flag, the error, the results and the VIN, then cuts the upper-cased clipboard
// text into runs of letters and digits, taking each run of len characters as a candidate.
Variant Norvik::DecodeFromClipboard(int32_t* vinLen, bool vinListOnly)
{
    DecoderState& s = *d;
    s.breakRequest = false;
    s.error.ClearError();
    s.clearResults();
    s.vin.clear();
    // A missing or zero length means 17, and is written back through vinLen when that is given; a
    // negative length yields no candidates.
    int32_t len = vinLen ? *vinLen : 0;
    if (len == 0) {
        len = 17;
        if (vinLen)
            *vinLen = 17;
    }
    const std::optional<std::string> text = s.clipboard ? s.clipboard() : std::nullopt;
    if (!text) {
        s.record(1, 40, 460, std::string(), false);
        s.fire(vdDecodeError, false, "RTE: Wrong Clipboard Data");
        return Variant::nothing();
    }
    std::vector<Variant> candidates;
    std::string run;
    for (char ch : upper(*text)) {
        if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
            run += ch;
            // With len 17, a run of 20 characters gives one candidate of its first 17; the other 3
            // are thrown away at the next separator or at the end of the text.
            if (len > 0 && static_cast<int32_t>(run.size()) == len) {
                candidates.push_back(Variant::text(run));
                run.clear();
            }
        } else {
            run.clear();
        }
    }
    if (!vinListOnly) {
        for (const Variant& c : candidates) {
            DecodeVIN(c.asText());
            // A BreakClipboardProc call made while a candidate decodes ends the loop after that
            // candidate. The flag is cleared again here.
            if (s.breakRequest) {
                s.breakRequest = false;
                break;
            }
        }
    }
    if (candidates.empty())
        s.fire(vdDecodeError, false, "INT: Nothing to decode");
    // Every candidate is returned, including when vinListOnly skips decoding or a break stops it
    // early.
    return Variant::array(std::move(candidates), 1);
}

void Norvik::BreakClipboardProc()
{
    d->breakRequest = true;
}

} // namespace nk
