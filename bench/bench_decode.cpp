// VIN decoding on one core: decodes per second and the time to load the data,
// on the shipped sample data.
#include "NkSource.h"

#include <nk/Norvik.h>

#include <benchmark/benchmark.h>
#include <filesystem>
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

} // namespace

BENCHMARK_MAIN();
