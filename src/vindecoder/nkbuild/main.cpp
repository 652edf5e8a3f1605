// nkbuild: compiles VIN data into the decoder's data files, either from the readable
// source folder or from NHTSA's vPIC database.
#include "NkSource.h"
#include "VpicCompiler.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: nkbuild SOURCE_FOLDER OUTPUT_FOLDER\n"
                 "       nkbuild --from-vpic VPIC_DATABASE --out OUTPUT_FOLDER [--version TEXT] [--types 2,3,7]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc > 1 && std::strcmp(argv[1], "--from-vpic") == 0) {
            nkbuild::VpicOptions options;
            std::string out;
            for (int i = 1; i + 1 < argc; i += 2) {
                const std::string opt = argv[i], val = argv[i + 1];
                if (opt == "--from-vpic")
                    options.database = val;
                else if (opt == "--out")
                    out = val;
                else if (opt == "--version")
                    options.version = val;
                else if (opt == "--types") {
                    options.vehicleTypes.clear();
                    std::istringstream in(val);
                    std::string t;
                    while (std::getline(in, t, ',')) {
                        if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) {
                            std::fprintf(stderr, "nkbuild: --types takes vPIC vehicle-type numbers, such as 2,3,7,10\n");
                            return 2;
                        }
                        options.vehicleTypes.insert(std::stoi(t));
                    }
                } else
                    return usage();
            }
            if (argc % 2 == 0 || options.database.empty() || out.empty())
                return usage();
            const auto start = std::chrono::steady_clock::now();
            nkbuild::VpicStats stats;
            const nkbuild::Source source = nkbuild::compileVpic(options, &stats, &std::cout);
            const auto files = nkbuild::writeAll(source, out);
            const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("model years %d-%d: %d WMIs, %d index entries, %d vehicle groups, %d vehicle records, "
                        "%zu files, %d manufacturer-code entries, %.1f s\n",
                        stats.firstYear, stats.newestYear, stats.wmis, stats.entries, stats.groups, stats.records,
                        files.size(), stats.wmiFileEntries, secs);
            return 0;
        }
        if (argc != 3)
            return usage();
        const nkbuild::Source source = nkbuild::readSource(argv[1]);
        for (const std::string& f : nkbuild::writeAll(source, argv[2]))
            std::printf("wrote %s\n", f.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nkbuild: %s\n", e.what());
        return 1;
    }
    return 0;
}
