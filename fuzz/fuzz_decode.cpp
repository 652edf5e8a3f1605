// Fuzz target for DecodeVIN and the readers of its results.
#include "NkFixture.h"

#include <nk/Norvik.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static: the data folder and decoder are built once and reused by every input, so the
    // decoder's state carries over from one call to the next.
    static const nktest::DataFolder folder(nktest::fixtureSource());
    static nk::Norvik decoder(folder.path());
    const std::string vin(reinterpret_cast<const char*>(data), size);
    // The parity of the input length toggles the check, so both settings are exercised.
    decoder.CheckVinOFF(size % 2 == 0);
    const int status = decoder.DecodeVIN(vin);
    if (status < 0 || status > 13)
        __builtin_trap();
    // Indices 1 to 12, with the flag alternating.
    for (int16_t i = 1; i <= 12; ++i)
        decoder.GetValue(nk::Variant::int16(i), i % 2 == 0);
    decoder.GetAllValues(nk::vdRetColumns);
    decoder.GetDoors();
    decoder.GetCyls();
    std::vector<std::string> lines;
    decoder.GetExtData(lines);
    return 0;
}
