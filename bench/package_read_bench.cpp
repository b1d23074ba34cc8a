// A resource package of 20 000 small files: opening it and reading every
// file in descending order (each read goes to its central record). Prints
// reads per second; the files come back whole.

#include <benchmark/benchmark.h>

#include <string>

#include "kelm/resource/resources.h"
#include "kelm/zipbuilder.h"

using namespace kelm;

namespace {

constexpr int kFiles = 20000;

const std::string& archive()
{
    static const std::string bytes = [] {
        ziptest::zipBuilder zip;
        for (int i = 0; i < kFiles; ++i)
            zip.add("file/f" + std::to_string(i) + ".txt", "entry " + std::to_string(i), false);
        return zip.build();
    }();
    return bytes;
}

void BM_ReadEveryFileBackwards(benchmark::State& state)
{
    const std::string& bytes = archive();
    int64_t reads = 0;
    for (auto _ : state) {
        auto* package = new Resources("many", nullptr);
        package->addRef();
        package->initWithData(bytes.data(), static_cast<int>(bytes.size()));
        for (int i = kFiles - 1; i >= 0; --i) {
            const std::string name = "file/f" + std::to_string(i) + ".txt";
            benchmark::DoNotOptimize(package->getResourceData(name.c_str()).length);
            ++reads;
        }
        package->release();
    }
    state.counters["reads/s"] = benchmark::Counter(double(reads), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadEveryFileBackwards)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
