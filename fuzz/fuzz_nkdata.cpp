// Fuzz target for the decoder's data-file reader: the input replaces one file of a
// valid data folder (the first byte chooses which), then a VIN is decoded.
#include "NkFixture.h"

#include <nk/Norvik.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {
const nktest::DataFolder& folder()
{
    static const nktest::DataFolder f(nktest::fixtureSource());
    return f;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const files[] = {"NKSYSTEM.BIN", "NK_T.BIN", "NK-T.BIN", "NKX_WMI.BIN"};
    const char* target = files[data[0] % 4];
    const std::string path = folder().file(target);
    std::vector<uint8_t> original;
    {
        std::ifstream in(path, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    nkbuild::writeFile(path, std::vector<uint8_t>(data + 1, data + size));
    {
        nk::Norvik n(folder().path());
        try {
            n.DecodeVIN(nktest::withCheckDigit("1HGCM82603A004352"));
            n.DecodeVIN(nktest::withCheckDigit("JN1CM82603A004352"));
            std::vector<std::string> lines;
            n.GetExtData(lines);
            n.GetAllValues(nk::vdRetString, true);
        } catch (const nk::ComponentError&) {
        }
    }
    nkbuild::writeFile(path, original);
    return 0;
}
