// Snapshots of a 512-element window, in-process through Session and the stand-in.
//
// BM_RepeatSnapshot: the CPU of a repeat snapshot, the stand-in answering at once: ours and the
// stand-in's own bookkeeping together (bench/snapshot_profile.sh splits them).
// BM_Snapshot/first|repeat/latency/path: wall time of the first snapshot (which walks the window)
// or a repeat one when every accessibility call takes 0, 50 or 200 µs, against the time those
// calls alone take (round trips × latency); "overhead_pct" is the rest, as a fraction of it. The
// stand-in spins for waits this short, so CPU time says nothing here: the wall time does. Each on
// both read paths (path 1: batched, 0: one request per attribute); "round_trips" counts what
// reaches the target, "as_counted_before" adds the pid and application-element calls, which the
// stand-in counted among the round trips before the batch read came.
#include <benchmark/benchmark.h>

#include <macsim/testing.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ax/cache.h"
#include "mac_native/session.h"
#include "test_support/desktop.h"
#include "test_support/json_access.h"

namespace {

using kiv::test_support::Desktop;

constexpr std::size_t kElements = 512;

void load_window(std::uint64_t latency_us) {
  Desktop desktop = Desktop::with_window(kiv::test_support::generated_window(kElements));
  desktop.call_latency_us = latency_us;
  macsim::load_desktop_or_die(desktop.text());
}

kiv::mac_native::Session new_session(platform_macos::ax::ReadPath path) {
  return kiv::mac_native::Session(kiv::test_support::kPid, kiv::test_support::kWindow,
                                  platform_macos::ax::ElementCache::new_(), path);
}

platform_macos::ax::ReadPath path_of(std::int64_t argument) {
  return argument != 0 ? platform_macos::ax::ReadPath::kBatched
                       : platform_macos::ax::ReadPath::kSingle;
}

// The round trips as the stand-in counted them before: with the pid and the application element.
long as_counted_before() {
  return macsim::ax_calls() + macsim::calls("AXUIElementGetPid") +
         macsim::calls("AXUIElementCreateApplication");
}

// The first snapshot walks the window, so that the loop measures repeats.
void walk(kiv::mac_native::Session& session, benchmark::State& state) {
  if (kiv::test_support::error_of(session.snapshot()) != nullptr)
    state.SkipWithError("the first snapshot failed");
}

std::size_t nodes_in(const kiv::mac_wire::OperationResult& result) {
  const kiv::mac_wire::JsonValue* value = kiv::test_support::value_of(result);
  if (value == nullptr) return 0;
  for (const auto& member : *value->as_object()) {
    if (member.first == "nodes") return member.second.as_array()->size();
  }
  return 0;
}

// range(0): the read path.
void BM_RepeatSnapshot(benchmark::State& state) {
  load_window(0);
  kiv::mac_native::Session session = new_session(path_of(state.range(0)));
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
  state.counters["per_node"] =
      benchmark::Counter(static_cast<double>(nodes) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RepeatSnapshot)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// range(0): 1 for the first snapshot, 0 for a repeat; range(1): the latency in µs; range(2): the
// read path.
void BM_Snapshot(benchmark::State& state) {
  const bool first = state.range(0) != 0;
  const auto latency_us = static_cast<std::uint64_t>(state.range(1));
  const platform_macos::ax::ReadPath path = path_of(state.range(2));
  state.SetLabel(std::string(first ? "first" : "repeat") +
                 (path == platform_macos::ax::ReadPath::kBatched ? ", batched" : ", single"));
  std::chrono::duration<double, std::milli> elapsed(0);
  long calls = 0;
  long calls_before = 0;
  std::size_t nodes = 0;
  load_window(latency_us);
  kiv::mac_native::Session repeated = new_session(path);
  if (!first) walk(repeated, state);
  for (auto _ : state) {
    state.PauseTiming();
    if (first) load_window(latency_us);  // a fresh desktop and session for every walk
    kiv::mac_native::Session fresh = new_session(path);
    kiv::mac_native::Session& session = first ? fresh : repeated;
    macsim::reset_calls();
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    kiv::mac_wire::OperationResult result = session.snapshot();
    elapsed += std::chrono::steady_clock::now() - started;
    calls += macsim::ax_calls();
    calls_before += as_counted_before();
    nodes = nodes_in(result);
    benchmark::DoNotOptimize(result);
  }
  const double iterations = static_cast<double>(state.iterations());
  const double round_trips = static_cast<double>(calls) / iterations;
  const double waited_ms = round_trips * static_cast<double>(latency_us) / 1000.0;
  const double wall_ms = elapsed.count() / iterations;
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["round_trips"] = round_trips;
  state.counters["as_counted_before"] = static_cast<double>(calls_before) / iterations;
  state.counters["waited_ms"] = waited_ms;
  state.counters["wall_ms"] = wall_ms;
  state.counters["beyond_waiting_ms"] = wall_ms - waited_ms;
  state.counters["per_node_us"] =
      1000.0 * (wall_ms - waited_ms) / static_cast<double>(nodes == 0 ? 1 : nodes);
  if (latency_us > 0) state.counters["overhead_pct"] = 100.0 * (wall_ms - waited_ms) / waited_ms;
  macsim::set_call_latency_us(0);
}
BENCHMARK(BM_Snapshot)
    ->Args({1, 0, 1})
    ->Args({0, 0, 1})
    ->Args({1, 0, 0})
    ->Args({0, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Snapshot)
    ->Args({1, 50, 1})
    ->Args({0, 50, 1})
    ->Args({0, 200, 1})
    ->Args({1, 200, 1})
    ->Args({1, 50, 0})
    ->Args({0, 50, 0})
    ->Args({0, 200, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_Snapshot)
    ->Args({1, 200, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
