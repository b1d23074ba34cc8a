// Candidate pairing over 100 000 random 128-bit hashes at the default
// Hamming limit: the scan that every record of an all-against-all search
// makes over the whole hashed list. Reports comparisons per second.

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include "vexolib/search/findimages_impl.h"
#include "vexolib/search/tvexopair.h"
#include "vexolib/vexolib.h"
#include "zarn_common/tcharset.h"

namespace {

const int kRecords = 100000;

void fillHashedList(bool packed)
{
    tsearchstate& state = searchState();
    if (!state.hashedAll.empty()) {
        state.packedReady = packed;
        return;
    }
    std::mt19937_64 random(42);
    state.hashedAll.resize(kRecords);
    state.packedHashes.resize(kRecords);
    state.packedKinds.resize(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        tvexohashitem& record = state.hashedAll[size_t(i)];
        record.hash.words[0] = random();
        record.hash.words[1] = random();
        record.item.setPath(fileNameToWide(("/photos/" + std::to_string(i) + ".jpg").c_str()).c_str());
        state.packedHashes[size_t(i)] = record.hash;
        state.packedKinds[size_t(i)] = 0;
    }
    state.packedReady = packed;
}

// One record's scan of the whole list per iteration; threads scan different
// records, as the workers of a search do.
void scanWholeList(benchmark::State& bench, bool packed)
{
    if (bench.thread_index() == 0)
        fillHashedList(packed);
    g_hamming_limit = vexo_hammingLimitFor(g_minsim);
    const std::vector<tvexohashitem>& records = searchState().hashedAll;
    std::vector<tvexomatch> hits;
    size_t next = size_t(bench.thread_index()) * 7919;
    int64_t found = 0;
    for (auto _ : bench) {
        const tvexohashitem& taken = records[next % records.size()];
        findImageHammingDistanceNoLock(taken.hash, taken.item.path, false, hits);
        found += int64_t(hits.size());
        next += 13;
    }
    bench.SetItemsProcessed(bench.iterations() * int64_t(records.size()));
    bench.counters["hits"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

void BM_PairingScanPacked(benchmark::State& bench)
{
    scanWholeList(bench, true);
}

void BM_PairingScanRecords(benchmark::State& bench)
{
    scanWholeList(bench, false);
}

// Confirmed pairs into the pair list and the groups: mostly new groups, some
// joins and merges. The second variant re-sorts the whole group list after
// every pair, as a plain "append and sort" would on each new group.
void storeRandomPairs(benchmark::State& bench, bool sortEveryTime)
{
    const int pairs = int(bench.range(0));
    std::mt19937 random(5);
    for (auto _ : bench) {
        bench.PauseTiming();
        clearResults();
        std::vector<tvexopair*> made;
        for (int i = 0; i < pairs; ++i) {
            int a = int(random() % unsigned(pairs * 2)), b = int(random() % unsigned(pairs * 2));
            if (a == b)
                continue;
            tvexopair* pair = new tvexopair;
            pair->original.path = fileNameToWide(("/p/" + std::to_string(std::min(a, b))).c_str());
            pair->duplicate.path = fileNameToWide(("/p/" + std::to_string(std::max(a, b))).c_str());
            pair->similarity = 850 + int(random() % 150);
            made.push_back(pair);
        }
        bench.ResumeTiming();
        for (tvexopair* pair : made) {
            storePair(pair);
            if (sortEveryTime) {
                tautolock guard(findimages_thread::result_lock());
                findimages_thread::result_sortGroups(GROUP_KEY_SIMILARITY, false);
            }
        }
    }
    bench.SetItemsProcessed(bench.iterations() * pairs);
}

void BM_StorePairs(benchmark::State& bench)
{
    storeRandomPairs(bench, false);
}

void BM_StorePairsSortingEveryTime(benchmark::State& bench)
{
    storeRandomPairs(bench, true);
}

BENCHMARK(BM_StorePairs)->Unit(benchmark::kMillisecond)->Arg(2000)->Arg(20000);
BENCHMARK(BM_StorePairsSortingEveryTime)->Unit(benchmark::kMillisecond)->Arg(2000)->Arg(5000);

BENCHMARK(BM_PairingScanPacked)->Unit(benchmark::kMillisecond)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_PairingScanRecords)->Unit(benchmark::kMillisecond)->Threads(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
