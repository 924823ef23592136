// Snapshots of a 512-element window, in-process through Session and the stand-in.
//
// BM_RepeatSnapshot: our own CPU per repeat snapshot, the stand-in answering at once.
// BM_RepeatSnapshotWithLatency: wall time per repeat snapshot when every accessibility call takes
// 200 µs, against the time those calls alone take (calls × 200 µs); "overhead" is the rest, as a
// fraction of it.
#include <benchmark/benchmark.h>

#include <macsim/testing.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ax/cache.h"
#include "test_support/desktop.h"
#include "mac_native/session.h"

namespace {

using kiv::test_support::Desktop;

constexpr std::size_t kElements = 512;

void load_window(std::uint64_t latency_us) {
  Desktop desktop = Desktop::with_window(kiv::test_support::generated_window(kElements));
  desktop.call_latency_us = latency_us;
  macsim::load_desktop_or_die(desktop.text());
}

kiv::mac_native::Session new_session() {
  return kiv::mac_native::Session(kiv::test_support::kPid, kiv::test_support::kWindow,
                                  platform_macos::ax::ElementCache::new_());
}

// The first snapshot walks the window, so that the loop measures repeats.
void walk(kiv::mac_native::Session& session, benchmark::State& state) {
  if (session.snapshot().is_error()) state.SkipWithError("the first snapshot failed");
}

std::size_t nodes_in(const kiv::mac_wire::OperationResult& result) {
  if (result.is_error()) return 0;
  for (const auto& member : *result.result().as_object()) {
    if (member.first == "nodes") return member.second.as_array()->size();
  }
  return 0;
}

void BM_RepeatSnapshot(benchmark::State& state) {
  load_window(0);
  kiv::mac_native::Session session = new_session();
  walk(session, state);
  macsim::reset_calls();
  std::size_t nodes = 0;
  for (auto _ : state) {
    kiv::mac_wire::OperationResult result = session.snapshot();
    nodes = nodes_in(result);
    benchmark::DoNotOptimize(result);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["ax_calls"] =
      static_cast<double>(macsim::ax_calls()) / static_cast<double>(state.iterations());
  state.counters["per_node"] = benchmark::Counter(static_cast<double>(nodes) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RepeatSnapshot)->Unit(benchmark::kMillisecond);

void BM_RepeatSnapshotWithLatency(benchmark::State& state) {
  const auto latency_us = static_cast<std::uint64_t>(state.range(0));
  load_window(latency_us);
  kiv::mac_native::Session session = new_session();
  walk(session, state);
  macsim::reset_calls();
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    kiv::mac_wire::OperationResult result = session.snapshot();
    benchmark::DoNotOptimize(result);
  }
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
  const double iterations = static_cast<double>(state.iterations());
  const double calls = static_cast<double>(macsim::ax_calls()) / iterations;
  const double waited_ms = calls * static_cast<double>(latency_us) / 1000.0;
  const double wall_ms = elapsed.count() / iterations;
  state.counters["ax_calls"] = calls;
  state.counters["waited_ms"] = waited_ms;
  state.counters["overhead_pct"] = 100.0 * (wall_ms - waited_ms) / waited_ms;
  macsim::set_call_latency_us(0);
}
BENCHMARK(BM_RepeatSnapshotWithLatency)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
