// SPDX-License-Identifier: MIT
// Measures the trend core on a full day at one point a second: the statistics of the whole day,
// a new point followed by the decimation a repaint does, and the memory of the store.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <random>
#include <time.h>
#include <vector>

#include "trend_decimate.h"
#include "trend_statistics.h"
#include "trend_store.h"

namespace {

using namespace lumetra::trend;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kDay = TrendStore::kDayAtOneSecond;
constexpr std::size_t kColumns = 1000;
constexpr std::int64_t kStart = 1'714'521'600LL * kNsPerSecond;

// White phase noise plus a random walk, in ns, seeded so every run sees the same day.
Sample Next(std::mt19937_64& rng, double& walk, std::int64_t second) {
    std::normal_distribution<double> white(0, 20), step(0, 0.5);
    walk += step(rng);
    return {kStart + second * kNsPerSecond, walk + white(rng), 1800 + white(rng) / 4, 1, 8};
}

void FillDay(TrendStore& store) {
    std::mt19937_64 rng(24);
    double walk = 0;
    for (std::size_t s = 0; s < kDay; ++s) store.Append(Next(rng, walk, static_cast<std::int64_t>(s)));
}

const std::vector<double>& DayOfOffsets() {
    static const std::vector<double> x = [] {
        TrendStore store;
        FillDay(store);
        return store.CopySpan({0, store.Size()}).offsetNs;
    }();
    return x;
}

// CPU time of this thread, in ms: what a tick costs apart from other programs on the machine.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_TdevDay(benchmark::State& state) {
    const auto& x = DayOfOffsets();
    for (auto _ : state) {
        for (std::size_t n : ObservationMultiples(x.size())) benchmark::DoNotOptimize(Tdev(x, n));
    }
}

void BM_MtieDay(benchmark::State& state) {
    const auto& x = DayOfOffsets();
    for (auto _ : state) {
        for (std::size_t n : ObservationMultiples(x.size())) benchmark::DoNotOptimize(Mtie(x, n));
    }
}

// What the statistics panel does for a 24-hour view: copy the span, then every number.
void BM_AnalyzeDay(benchmark::State& state) {
    TrendStore store;
    FillDay(store);
    for (auto _ : state) {
        const SeriesCopy span = store.CopySpan(store.Span(store.TimeAt(0), store.TimeAt(store.Size() - 1)));
        benchmark::DoNotOptimize(AnalyzeSpan(span));
    }
}

// One tick of the live trend on a full day: a new point, then the per-column reduction of the
// offset, the delay and both strips over the last 24 hours. Reports the 50th and 99th
// percentiles of the single ticks, in wall time and in this thread's CPU time.
void BM_AppendAndDecimateDay(benchmark::State& state) {
    TrendStore store;
    FillDay(store);
    std::mt19937_64 rng(7);
    double walk = 0;
    std::int64_t second = static_cast<std::int64_t>(kDay);
    std::vector<Column> offset, delay, steps, portState;
    std::vector<double> ticks, cpu;
    ticks.reserve(1 << 16);
    cpu.reserve(1 << 16);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const double c0 = ThreadCpuMs();
        store.Append(Next(rng, walk, second++));
        const std::int64_t to = store.TimeAt(store.Size() - 1);
        const std::int64_t from = to - static_cast<std::int64_t>(kDay) * kNsPerSecond;
        Decimate(store, Field::Offset, from, to, kColumns, offset);
        Decimate(store, Field::MeanPathDelay, from, to, kColumns, delay);
        Decimate(store, Field::StepsRemoved, from, to, kColumns, steps);
        Decimate(store, Field::PortState, from, to, kColumns, portState);
        benchmark::DoNotOptimize(offset.data());
        cpu.push_back(ThreadCpuMs() - c0);
        ticks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    state.counters["p50_ms"] = Percentile(ticks, 0.50);
    state.counters["p99_ms"] = Percentile(ticks, 0.99);
    state.counters["max_ms"] = Percentile(ticks, 1.0);
    state.counters["cpu_p99_ms"] = Percentile(cpu, 0.99);
}

// Bytes of a full 24-hour store: as it counts itself, and as the heap saw it.
void BM_StoreMemory(benchmark::State& state) {
    std::size_t counted = 0, heap = 0;
    for (auto _ : state) {
        const auto before = mallinfo2();
        auto store = std::make_unique<TrendStore>();
        FillDay(*store);
        const auto after = mallinfo2();
        counted = store->MemoryBytes();
        heap = (after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd);
        benchmark::DoNotOptimize(store.get());
    }
    state.counters["bytes"] = static_cast<double>(counted);
    state.counters["heap_bytes"] = static_cast<double>(heap);
}

}  // namespace

BENCHMARK(BM_TdevDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MtieDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzeDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendAndDecimateDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
