// The checks before any table is read: the characters of the VIN and its check digit.
#include "DecoderState.h"

namespace nk {

bool DecoderState::characterTest() const
{
    // One digit repeated over the whole length.
    if (vin.empty() || (vin[0] >= '0' && vin[0] <= '9' && vin.find_first_not_of(vin[0]) == std::string::npos))
        return false;
    for (char c : vin) {
        if (c == 'I' || c == 'O' || c == 'Q')
            return false;
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

bool DecoderState::checkDigitTest()
{
    if (vin.size() != 17)
        return true;
    const char cd = vin[8];
    int check;
    if (cd >= '0' && cd <= '9')
        check = cd - '0';
    else if (cd == 'X')
        check = 10;
    else {
        badCheck = true;
        return checkOff;
    }
    int sum = 0;
    int i = 0;
    for (size_t p = 0; p < 17; ++p) {
        if (p == 8)
            continue;
        ++i;
        const char c = vin[p];
        int v = 0;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'H')
            v = c - 'A' + 1;
        else if (c >= 'J' && c <= 'R')
            v = c - 'I';
        else if (c >= 'S' && c <= 'Z')
            v = c - 'Q';
        const int weight = i < 8 ? 9 - i : 18 - i;
        sum += v * weight;
    }
    const bool passed = sum % 11 == check;
    badCheck = !passed;
    return passed || checkOff;
}

} // namespace nk
