// Decoding typical request lines, writing a snapshot result of 512 elements, and the serve loop
// over a batch of lines in memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mac_wire/json_writer.h"
#include "mac_wire/request_decoder.h"
#include "mac_wire/serve.h"
#include "test_support/fake_platform.h"
#include "test_support/memory_streams.h"

namespace {

using namespace kiv::mac_wire;

const char* const kRequestLines[] = {
    "{\"op\":\"snapshot\",\"request\":\"r1\"}\n",
    "{\"request\":\"r2\",\"op\":\"inspect\",\"handle\":\"0b9e1d2c-5f7a-4c3e-9a1b-2d4c6e8f0a1b\"}\n",
    "{\"op\":\"perform\",\"request\":\"r3\",\"handle\":\"0b9e1d2c-5f7a-4c3e-9a1b-2d4c6e8f0a1b\","
    "\"operation\":{\"kind\":\"action\",\"action\":\"AXPress\"}}\n",
    "{\"op\":\"perform\",\"request\":\"r4\",\"handle\":\"0b9e1d2c-5f7a-4c3e-9a1b-2d4c6e8f0a1b\","
    "\"operation\":{\"kind\":\"set_string\",\"attribute\":\"AXValue\",\"text\":\"Quarterly report "
    "for the northern region, revised draft \\u00e9dition 3 \\u2014 please review\"}}\n",
    "{\"op\":\"human_input\",\"request\":\"r5\"}\n",
    "{\"op\":\"close\",\"request\":\"bye\"}\n",
};
const char* const kRequestNames[] = {"snapshot",   "inspect",     "perform_action",
                                     "set_string", "human_input", "close"};

void BM_DecodeRequest(benchmark::State& state) {
  const std::string line = kRequestLines[state.range(0)];
  state.SetLabel(kRequestNames[state.range(0)]);
  for (auto _ : state) {
    DecodeResult result = decode_request(line);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_DecodeRequest)->DenseRange(0, 5);

std::string uuid_of(int index) {
  char text[40];
  const unsigned long long tail = 0x2d4c6e8f0000ull + static_cast<unsigned long long>(index) * 7919u;
  std::snprintf(text, sizeof text, "%08x-5f7a-4c3e-9a1b-%012llx",
                0x0b9e0000u + static_cast<unsigned>(index), tail);
  return text;
}

// A snapshot-shaped result: 512 element objects in a binary tree. With `sorted_keys` false the
// members are added out of order, as a producer might, so the writer has to sort each object.
JsonValue snapshot_result(bool sorted_keys) {
  constexpr int kElements = 512;
  JsonValue nodes = JsonValue::array();
  for (int i = 0; i < kElements; ++i) {
    JsonValue bounds = JsonValue::object();
    bounds.add_member("height", JsonValue::number(24.0));
    bounds.add_member("width", JsonValue::number(118.5 + i % 7));
    bounds.add_member("x", JsonValue::number(312.25 + i));
    bounds.add_member("y", JsonValue::number(84.0 + 26.0 * (i % 30)));
    JsonValue children = JsonValue::array();
    for (int child = 2 * i + 1; child <= 2 * i + 2 && child < kElements; ++child) {
      children.push_back(JsonValue::string(uuid_of(child)));
    }
    JsonValue settable = JsonValue::array();
    if (i % 5 == 0) settable.push_back(JsonValue::string("AXValue"));
    JsonMember members[] = {
        {"actions", JsonValue::array({JsonValue::string("AXPress")})},
        {"bounds", std::move(bounds)},
        {"children", std::move(children)},
        {"enabled", JsonValue::boolean(i % 11 != 0)},
        {"focusRequired", JsonValue::array()},
        {"handle", JsonValue::string(uuid_of(i))},
        {"name", JsonValue::string("Quarterly report, northern region \xE2\x80\x94 row " +
                                   std::to_string(i))},
        {"role", JsonValue::string(i % 3 == 0 ? "AXButton" : "AXStaticText")},
        {"settableStringAttributes", std::move(settable)},
        {"value", JsonValue::string("Revenue grew by 4.2% compared with the previous quarter; "
                                    "see \"Notes\" for details.\tItem " +
                                    std::to_string(i))},
    };
    JsonValue element = JsonValue::object();
    const int count = static_cast<int>(sizeof members / sizeof members[0]);
    for (int m = 0; m < count; ++m) {
      JsonMember& member = members[sorted_keys ? m : (m * 7 + 3) % count];
      element.add_member(std::move(member.first), std::move(member.second));
    }
    nodes.push_back(std::move(element));
  }
  JsonValue result = JsonValue::object();
  result.add_member("nodes", std::move(nodes));
  result.add_member("pid", JsonValue::integer(4711));
  result.add_member("window", JsonValue::integer(31337));
  return result;
}

// Counts bytes and keeps nothing, so that only the writer is measured.
class CountingWriter final : public ByteWriter {
 public:
  bool write(std::string_view bytes) override {
    bytes_ += bytes.size();
    return true;
  }
  bool flush() override { return true; }
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

void BM_WriteSnapshotResult(benchmark::State& state) {
  const JsonValue result = snapshot_result(state.range(0) != 0);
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

void BM_WriteSnapshotResultToString(benchmark::State& state) {
  const JsonValue result = snapshot_result(true);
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
  for (int i = 0; i < 1000; ++i) input += kRequestLines[i % 5];
  for (auto _ : state) {
    kiv::test_support::FakePlatform platform;
    platform.record_calls = false;
    kiv::test_support::StringReader reader(input);
    CountingWriter writer;
    serve(platform, reader, writer);
    benchmark::DoNotOptimize(writer.bytes());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ServeLines);

}  // namespace

BENCHMARK_MAIN();
