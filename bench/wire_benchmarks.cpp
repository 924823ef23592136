// Decoding typical request lines, writing a snapshot result of 512 elements, and the serve loop
// over a batch of lines in memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mac_wire/json_writer.h"
#include "mac_wire/request_decoder.h"
#include "mac_wire/serve.h"
#include "snapshot_result.h"
#include "test_support/fake_platform.h"
#include "test_support/memory_streams.h"
#include "typical_requests.h"

namespace {

using namespace kiv::mac_wire;

// The benchmark argument is an index into the request table. The line is copied into a string
// before the loop, so the timed part is the decoding and the release of its result.
void BM_DecodeRequest(benchmark::State& state) {
  const kiv::bench::TypicalRequest& request = kiv::bench::kTypicalRequests[state.range(0)];
  const std::string line = request.line;
  state.SetLabel(request.name);
  for (auto _ : state) {
    DecodeResult result = decode_request(line);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
// The range includes both ends, so 0 to 5 covers the six table entries; an index past the table
// would read out of bounds.
BENCHMARK(BM_DecodeRequest)->DenseRange(0, 5);

// Counts bytes and keeps nothing, so that only the writer is measured.
class CountingWriter final : public ByteWriter {
 public:
  // Reports success each time, so the writer never stops early and the count covers the whole
  // text.
  bool write(std::string_view bytes) override {
    bytes_ += bytes.size();
    return true;
  }
  bool flush() override { return true; }
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

// The tree is built once, outside the timed loop, and a nonzero argument asks for sorted keys.
// Each iteration starts a new counter, so the size left at the end is that of one result, not a
// running sum.
void BM_WriteSnapshotResult(benchmark::State& state) {
  const JsonValue result = kiv::bench::synthetic_snapshot_result(state.range(0) != 0);
  state.SetLabel(state.range(0) != 0 ? "keys in order" : "keys out of order");
  std::size_t size = 0;
  for (auto _ : state) {
    CountingWriter output;
    write_json(result, output);
    size = output.bytes();
  }
  state.counters["bytes_per_result"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteSnapshotResult)->Arg(1)->Arg(0);

// Writes the same tree as the sorted case above, but into a string that is created and destroyed
// within each iteration, so its allocation and release are timed too.
void BM_WriteSnapshotResultToString(benchmark::State& state) {
  const JsonValue result = kiv::bench::synthetic_snapshot_result(true);
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string text = write_json(result);
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteSnapshotResultToString);

// 1000 lines of the typical requests (no "close"), through the whole loop.
void BM_ServeLines(benchmark::State& state) {
  std::string input;
  // Cycling through five entries puts each of them in the input 200 times.
  for (int i = 0; i < 1000; ++i) input += kiv::bench::kTypicalRequests[i % 5].line;
  for (auto _ : state) {
    // Platform, reader and writer are made anew for each iteration, so each pass starts at the
    // beginning of the input with no state left from the last; their construction is part of the
    // measured time.
    kiv::test_support::FakePlatform platform;
    platform.record_calls = false;
    kiv::test_support::StringReader reader(input);
    CountingWriter writer;
    serve(platform, reader, writer);
    benchmark::DoNotOptimize(writer.bytes());
  }
  // Counts lines rather than loop passes, so the reported rate is in requests per second.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ServeLines);

}  // namespace

BENCHMARK_MAIN();
