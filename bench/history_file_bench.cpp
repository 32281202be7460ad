// Splitting and joining the history text in memory, apart from the disk.
#include "app/history_file.h"

#include <benchmark/benchmark.h>

namespace {

// Clipboard-sized entries of varied length, as a day of copying gives them.
morunata::ClipList SampleClips(std::size_t count)
{
    morunata::ClipList clips;
    // Lengths run from 8 to 107 bytes: 37 and 100 share no factor, so any 100 entries in a row
    // have 100 different lengths. Entry 3 is 8 + 111 % 100 = 19 times 'd'. Nothing is random, so
    // runs can be compared.
    for (std::size_t i = 0; i < count; ++i)
        clips.push_back(std::string(8 + (i * 37) % 100, static_cast<char>('a' + i % 26)));
    return clips;
}

void BM_ParseHistory(benchmark::State& state)
{
    // Built before the timed loop, so the cost of formatting stays out of the parse figure.
    const std::string bytes = morunata::FormatHistory(SampleClips(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(morunata::ParseHistory(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseHistory)->Arg(1000)->Arg(100000);

void BM_FormatHistory(benchmark::State& state)
{
    const morunata::ClipList clips = SampleClips(static_cast<std::size_t>(state.range(0)));
    // Carries the length out of the loop, where each result is destroyed at the end of its pass.
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string bytes = morunata::FormatHistory(clips);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FormatHistory)->Arg(1000)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
