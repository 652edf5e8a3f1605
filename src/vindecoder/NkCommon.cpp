/*
 * Out-of-line shared helpers: the failure 9 that bounds checks throw, the fixed text for each
 * error number, and trimming and upper-casing of text.
 */
#include "NkCommon.h"

#include <cctype>

namespace nk {

void subscript()
{
    throw Failure{9, "Subscript out of range"};
}

std::string standardMessage(int32_t number)
{
    switch (number) {
    case 5: return "Invalid procedure call or argument";
    case 9: return "Subscript out of range";
    case 53: return "File not found";
    case 62: return "Input past end of file";
    case 70: return "Permission denied";
    case 72: return "Disk-format error";
    case 380: return "Invalid property value";
    case 460: return "Invalid Clipboard format";
    // Any number not listed gets this generic text.
    default: return "Application-defined or object-defined error";
    }
}

std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    // The unsigned char cast keeps bytes above 127 valid for isspace; a text of only spaces trims
    // to empty.
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace nk
