// nkbuild: compiles the readable VIN data source into the decoder's data files.
#include "NkSource.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: nkbuild SOURCE_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    try {
        const nkbuild::Source source = nkbuild::readSource(argv[1]);
        for (const std::string& f : nkbuild::writeAll(source, argv[2]))
            std::printf("wrote %s\n", f.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nkbuild: %s\n", e.what());
        return 1;
    }
    return 0;
}
