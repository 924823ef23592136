// Our JSON writer and reader side by side with the libraries a host developer would otherwise
// pick, in one run:
// - writing a 512-element snapshot result: ours, RapidJSON's Writer, nlohmann-json's dump(), each
//   from its own document of the same content, and the bytes checked equal before anything is
//   timed (sorted keys, the same number forms);
// - reading typical request lines: our reader, and our whole request decoder (the reader and the
//   request's shape), against RapidJSON's Document::Parse (UTF-8 validated) and simdjson's DOM
//   parser (which validates UTF-8 and the whole structure).
// Each peer is built in only where its headers were found; a missing one is left out.
//
//   peer_benchmarks                      Google Benchmark timings, then the ratios to ours
//   peer_benchmarks --instructions [N]   runs each contestant N times (default 2000) between
//                                        callgrind client requests, for bench/instructions.sh
#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) (void)(name)
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mac_wire/json_reader.h"
#include "mac_wire/json_writer.h"
#include "mac_wire/request_decoder.h"
#include "snapshot_result.h"
#include "typical_requests.h"

#ifdef KIV_PEER_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif
#ifdef KIV_PEER_NLOHMANN
#include <nlohmann/json.hpp>
#endif
#ifdef KIV_PEER_SIMDJSON
#include <simdjson.h>
#endif

namespace {

using kiv::mac_wire::JsonValue;

// One timed thing: `run` does one unit of work and gives a byte count that must not be optimised
// away; `output` (writers only) gives the bytes it writes, for the equality check.
struct Contestant {
  std::string group;  // "write <input>" or "read <line>"
  std::string name;   // "ours", "rapidjson", ...
  std::function<std::size_t()> run;
  std::function<std::string()> output;
};

#ifdef KIV_PEER_RAPIDJSON
void to_rapidjson(const JsonValue& value, rapidjson::Value& out,
                  rapidjson::Document::AllocatorType& allocator) {
  switch (value.type()) {
    case JsonValue::Type::kNull:
      out.SetNull();
      return;
    case JsonValue::Type::kBool:
      out.SetBool(*value.as_bool());
      return;
    case JsonValue::Type::kInt:
      out.SetInt64(*value.as_int());
      return;
    case JsonValue::Type::kUint:
      out.SetUint64(*value.as_uint());
      return;
    case JsonValue::Type::kFloat:
      out.SetDouble(*value.as_float());
      return;
    case JsonValue::Type::kString: {
      const std::string& text = *value.as_string();
      out.SetString(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
      return;
    }
    case JsonValue::Type::kArray:
      out.SetArray();
      for (const JsonValue& element : *value.as_array()) {
        rapidjson::Value item;
        to_rapidjson(element, item, allocator);
        out.PushBack(item, allocator);
      }
      return;
    case JsonValue::Type::kObject:
      // Members in our stored order, which the results keep sorted; RapidJSON keeps the order.
      out.SetObject();
      for (const kiv::mac_wire::JsonMember& member : *value.as_object()) {
        rapidjson::Value key(member.first.data(),
                             static_cast<rapidjson::SizeType>(member.first.size()), allocator);
        rapidjson::Value item;
        to_rapidjson(member.second, item, allocator);
        out.AddMember(key, item, allocator);
      }
      return;
  }
}
#endif

#ifdef KIV_PEER_NLOHMANN
// nlohmann::json keeps object members in a std::map, so they come out sorted by byte.
nlohmann::json to_nlohmann(const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::Type::kNull:
      return nullptr;
    case JsonValue::Type::kBool:
      return *value.as_bool();
    case JsonValue::Type::kInt:
      return *value.as_int();
    case JsonValue::Type::kUint:
      return *value.as_uint();
    case JsonValue::Type::kFloat:
      return *value.as_float();
    case JsonValue::Type::kString:
      return *value.as_string();
    case JsonValue::Type::kArray: {
      nlohmann::json out = nlohmann::json::array();
      for (const JsonValue& element : *value.as_array()) out.push_back(to_nlohmann(element));
      return out;
    }
    case JsonValue::Type::kObject: {
      nlohmann::json out = nlohmann::json::object();
      for (const kiv::mac_wire::JsonMember& member : *value.as_object()) {
        out[member.first] = to_nlohmann(member.second);
      }
      return out;
    }
  }
  return nullptr;
}
#endif

// The writers of one result, each over its own document built once.
void add_writers(std::vector<Contestant>& all, const std::string& input, JsonValue result) {
  const std::string group = "write " + input;
  auto ours = std::make_shared<JsonValue>(std::move(result));
  all.push_back({group, "ours", [ours] { return kiv::mac_wire::write_json(*ours).size(); },
                 [ours] { return kiv::mac_wire::write_json(*ours); }});
#ifdef KIV_PEER_RAPIDJSON
  auto document = std::make_shared<rapidjson::Document>();
  to_rapidjson(*ours, *document, document->GetAllocator());
  auto write_rapidjson = [document] {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document->Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
  };
  all.push_back({group, "rapidjson",
                 [document] {
                   rapidjson::StringBuffer buffer;
                   rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
                   document->Accept(writer);
                   return buffer.GetSize();
                 },
                 write_rapidjson});
#endif
#ifdef KIV_PEER_NLOHMANN
  auto tree = std::make_shared<nlohmann::json>(to_nlohmann(*ours));
  all.push_back(
      {group, "nlohmann", [tree] { return tree->dump().size(); }, [tree] { return tree->dump(); }});
#endif
}

void add_readers(std::vector<Contestant>& all, const kiv::bench::TypicalRequest& request) {
  const std::string group = std::string("read ") + request.name;
  auto line = std::make_shared<std::string>(request.line);
  all.push_back({group, "ours",
                 [line] {
                   const kiv::mac_wire::JsonReadResult read = kiv::mac_wire::read_json(*line);
                   return read.value ? line->size() : 0;
                 },
                 nullptr});
  all.push_back({group, "ours, decoded",
                 [line] {
                   const kiv::mac_wire::DecodeResult decoded = kiv::mac_wire::decode_request(*line);
                   return decoded.request ? line->size() : 0;
                 },
                 nullptr});
#ifdef KIV_PEER_RAPIDJSON
  all.push_back({group, "rapidjson",
                 [line] {
                   rapidjson::Document document;
                   document.Parse<rapidjson::kParseValidateEncodingFlag>(line->data(),
                                                                         line->size());
                   return document.HasParseError() ? 0 : line->size();
                 },
                 nullptr});
#endif
#ifdef KIV_PEER_SIMDJSON
  auto parser = std::make_shared<simdjson::dom::parser>();
  all.push_back({group, "simdjson",
                 [line, parser] {
                   simdjson::dom::element element;
                   return parser->parse(line->data(), line->size()).get(element) ? 0 : line->size();
                 },
                 nullptr});
#endif
}

std::vector<Contestant> contestants() {
  std::vector<Contestant> all;
  add_writers(all, "session 512", kiv::bench::session_snapshot_result());
  {
    const JsonValue made = kiv::bench::session_snapshot_result();
    add_writers(all, "session 512 copied", JsonValue(made));
  }
  add_writers(all, "synthetic 512", kiv::bench::synthetic_snapshot_result(true));
  for (const kiv::bench::TypicalRequest& request : kiv::bench::kTypicalRequests) {
    add_readers(all, request);
  }
  return all;
}

// Every writer of a group must give the bytes ours gives; every reader must accept its line.
bool check(const std::vector<Contestant>& all) {
  bool good = true;
  std::map<std::string, std::string> reference;
  for (const Contestant& contestant : all) {
    if (!contestant.output) {
      if (contestant.run() == 0) {
        std::fprintf(stderr, "%s: %s refused the line\n", contestant.group.c_str(),
                     contestant.name.c_str());
        good = false;
      }
      continue;
    }
    const std::string bytes = contestant.output();
    auto found = reference.find(contestant.group);
    if (found == reference.end()) {
      reference.emplace(contestant.group, bytes);
      std::printf("%s: %zu bytes\n", contestant.group.c_str(), bytes.size());
      continue;
    }
    if (bytes != found->second) {
      std::size_t at = 0;
      while (at < bytes.size() && at < found->second.size() && bytes[at] == found->second[at]) ++at;
      std::fprintf(stderr, "%s: %s writes other bytes than ours from byte %zu: ...%s\n",
                   contestant.group.c_str(), contestant.name.c_str(), at,
                   bytes.substr(at < 40 ? 0 : at - 40, 80).c_str());
      good = false;
    } else {
      std::printf("%s: %s writes the same %zu bytes\n", contestant.group.c_str(),
                  contestant.name.c_str(), bytes.size());
    }
  }
  return good;
}

// Collects each run's time per iteration and prints, per group, every contestant's time and its
// ratio to ours after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // A single run, or the median of repetitions (--benchmark_repetitions).
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) {
        times_[run.run_name.function_name] = run.GetAdjustedCPUTime();  // in the default unit, ns
      }
    }
  }

  void print_ratios(const std::vector<Contestant>& all) const {
    std::printf(
        "\nratios (CPU time per iteration, the median where repeated; above 1 means slower than "
        "ours)\n");
    std::string group;
    double ours = 0.0;
    for (const Contestant& contestant : all) {
      auto found = times_.find(contestant.group + "/" + contestant.name);
      if (found == times_.end()) continue;
      if (contestant.group != group) {
        group = contestant.group;
        ours = found->second;
        std::printf("%s\n", group.c_str());
      }
      std::printf("  %-16s %12.1f ns  %6.2f\n", contestant.name.c_str(), found->second,
                  ours > 0.0 ? found->second / ours : 0.0);
    }
  }

 private:
  std::map<std::string, double> times_;
};

// Under callgrind: each contestant's instructions, zeroed before and dumped after its runs; the
// dump is named "<group>/<name> x<iterations>". Writers, a thousand times the work of a line, run
// a hundredth of the iterations.
int count_instructions(const std::vector<Contestant>& all, int reader_iterations) {
  for (const Contestant& contestant : all) {
    const int iterations =
        contestant.output ? std::max(1, reader_iterations / 100) : reader_iterations;
    contestant.run();  // warm: first-call allocations and lazy set-up are not counted
    const std::string dump =
        contestant.group + "/" + contestant.name + " x" + std::to_string(iterations);
    std::size_t total = 0;
    CALLGRIND_ZERO_STATS;
    for (int i = 0; i < iterations; ++i) total += contestant.run();
    CALLGRIND_DUMP_STATS_AT(dump.c_str());
    benchmark::DoNotOptimize(total);
  }
  std::printf("counted %zu contestants\n", all.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Contestant> all = contestants();
  if (!check(all)) return 1;
  if (argc > 1 && std::strcmp(argv[1], "--instructions") == 0) {
    return count_instructions(all, argc > 2 ? std::atoi(argv[2]) : 2000);
  }
  for (const Contestant& contestant : all) {
    const std::function<std::size_t()> run = contestant.run;
    benchmark::RegisterBenchmark((contestant.group + "/" + contestant.name).c_str(),
                                 [run](benchmark::State& state) {
                                   for (auto _ : state) benchmark::DoNotOptimize(run());
                                 });
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios(all);
  benchmark::Shutdown();
  return 0;
}
