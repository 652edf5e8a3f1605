// VIN decoding on one core: decodes per second and the time to load the data, on the
// shipped sample data, and on a full data folder when one is named:
//   VK_VIN_DATA=build-release/bin VK_VIN_LIST=vins.txt bench_decode
// (VK_VIN_LIST: one VIN a line, for instance the vins.txt that bench/vin-accuracy writes).
#include "NkSource.h"

#include <nk/Norvik.h>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

std::string dataFolder()
{
    static const std::string folder = [] {
        const auto p = std::filesystem::temp_directory_path() / ("nkbench-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        nkbuild::writeAll(nkbuild::readSource(VK_VIN_SOURCE), p.string());
        return p.string();
    }();
    return folder;
}

std::string environment(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

void BM_LoadData(benchmark::State& state)
{
    for (auto _ : state) {
        nk::Norvik n(dataFolder());
        n.LoadNKData();
        benchmark::DoNotOptimize(n.DataIsLoaded());
    }
}
BENCHMARK(BM_LoadData)->Unit(benchmark::kMicrosecond);

void BM_DecodeVIN(benchmark::State& state)
{
    nk::Norvik n(dataFolder());
    n.LoadNKData();
    const std::vector<std::string> vins = {"1HGCM82633A004352", "1FTFW1ET9DFC10312", "4T1BF1FK8CU512345",
                                           "1G1ZD5ST6LF123456", "JHMFB2F52BS000123", "5XYZU3LB8DG000001"};
    size_t i = 0;
    int64_t ok = 0;
    for (auto _ : state) {
        const int status = n.DecodeVIN(vins[i++ % vins.size()]);
        ok += status == nk::vdDecodeOK;
        benchmark::DoNotOptimize(status);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["decoded_ok"] = static_cast<double>(ok);
}
BENCHMARK(BM_DecodeVIN);

// The full data (VK_VIN_DATA): loading all its files.
void BM_LoadFullData(benchmark::State& state)
{
    const std::string folder = environment("VK_VIN_DATA");
    if (folder.empty()) {
        state.SkipWithError("VK_VIN_DATA names no data folder");
        return;
    }
    for (auto _ : state) {
        nk::Norvik n(folder);
        n.LoadNKData();
        benchmark::DoNotOptimize(n.DataIsLoaded());
    }
}
BENCHMARK(BM_LoadFullData)->Unit(benchmark::kMillisecond);

// The full data: the VINs of VK_VIN_LIST in turn, each decoded once per pass, so that
// the tables are read as a long run of different VINs reads them.
void BM_DecodeFullData(benchmark::State& state)
{
    const std::string folder = environment("VK_VIN_DATA");
    std::vector<std::string> vins;
    std::ifstream list(environment("VK_VIN_LIST"));
    for (std::string line; std::getline(list, line);)
        if (!line.empty())
            vins.push_back(line);
    if (folder.empty() || vins.empty()) {
        state.SkipWithError("VK_VIN_DATA and VK_VIN_LIST name no data folder and VIN list");
        return;
    }
    nk::Norvik n(folder);
    n.LoadNKData();
    size_t i = 0;
    int64_t ok = 0;
    for (auto _ : state) {
        const int status = n.DecodeVIN(vins[i++ % vins.size()]);
        ok += status == nk::vdDecodeOK;
        benchmark::DoNotOptimize(status);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["decoded_ok"] = static_cast<double>(ok);
}
BENCHMARK(BM_DecodeFullData);

} // namespace

BENCHMARK_MAIN();
