// The program over real IPC: a snapshot of gtk3-demo's main window through the AT-SPI bridge,
// first and repeat, with the round trips and the wall time per element, beside the stand-in
// serving the same tree with every accessibility call waiting one measured round trip. Brings up
// its own desktop (Xvfb, a session bus, the accessibility bus), as the bridge's tests do.
//
//   atspi_snapshot [repeats=10]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "accessible.h"
#include "applications.h"
#include "live_desktop.h"
#include "macsim/cf/call.h"
#include "test_support/conversation.h"
#include "test_support/desktop.h"
#include "test_support/json_access.h"
#include "test_support/request_lines.h"

namespace {

using Clock = std::chrono::steady_clock;
using kiv::mac_wire::JsonValue;
using kiv::test_support::Conversation;
using kiv::test_support::member;
using kiv::test_support::string_member;

struct Run {
  std::size_t elements = 0;
  double first_ms = 0;
  double repeat_ms = 0;        // median
  long first_round_trips = 0;  // D-Bus calls (live) or accessibility calls (stand-in)
  long repeat_round_trips = 0;
  std::optional<JsonValue> snapshot;
};

// The round trips an exit report counts: every "dbus:" key (live), or every accessibility call
// that reaches the target (stand-in).
long round_trips(const JsonValue& report, bool live) {
  const JsonValue* calls = member(report, "calls");
  long sum = 0;
  if (calls == nullptr || calls->as_object() == nullptr) return 0;
  for (const auto& entry : *calls->as_object()) {
    const std::string& key = entry.first;
    const bool counted =
        live ? key.rfind("dbus:", 0) == 0
             : key.find(':') == std::string::npos &&
                   (key.rfind("AXUIElement", 0) == 0 || key == "_AXUIElementGetWindow") &&
                   key != "AXUIElementGetTypeID";
    const std::int64_t* count = entry.second.as_int();
    if (counted && count != nullptr) sum += static_cast<long>(*count);
  }
  return sum;
}

// One conversation of 1 + `repeats` snapshots; none on a failure.
std::optional<Run> run(const std::string& program, std::int32_t pid, std::uint32_t window,
                       const std::optional<std::string>& desktop, int repeats, bool live) {
  Run result;
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 takes one snapshot, pass 1 takes 1 + repeats: the difference of their reports is the
    // cost of the repeats alone.
    std::string error;
    std::unique_ptr<Conversation> conversation =
        Conversation::start(program, Conversation::command_line(pid, window), desktop, &error);
    if (!conversation) {
      std::fprintf(stderr, "atspi_snapshot: %s\n", error.c_str());
      return std::nullopt;
    }
    std::vector<double> times;
    const int snapshots = pass == 0 ? 1 : 1 + repeats;
    for (int i = 0; i < snapshots; ++i) {
      const Clock::time_point start = Clock::now();
      std::optional<JsonValue> response =
          conversation->request(kiv::test_support::snapshot_line("s" + std::to_string(i)));
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      const JsonValue* answer = response ? member(*response, "result") : nullptr;
      const JsonValue* nodes = answer != nullptr ? member(*answer, "nodes") : nullptr;
      if (nodes == nullptr || nodes->as_array() == nullptr) {
        std::fprintf(stderr, "atspi_snapshot: the snapshot failed: %s\n",
                     response ? kiv::test_support::json_text(*response).c_str() : "no answer");
        return std::nullopt;
      }
      result.elements = nodes->as_array()->size();
      if (pass == 0) result.snapshot = *response;
    }
    const kiv::test_support::Ending ending = conversation->finish();
    if (!ending.report) return std::nullopt;
    const long trips = round_trips(*ending.report, live);
    if (pass == 0) {
      result.first_ms = times[0];
      result.first_round_trips = trips;
    } else {
      std::vector<double> repeat(times.begin() + 1, times.end());
      std::sort(repeat.begin(), repeat.end());
      result.repeat_ms = repeat[repeat.size() / 2];
      result.repeat_round_trips = (trips - result.first_round_trips) / repeats;
    }
  }
  return result;
}

// The stand-in's desktop of the same tree: each node with its role, name, value, bounds, enabled
// state, press and settable attributes; as over AT-SPI, only the window reports its window number
// and the elements below reach it through AXWindow.
std::string stand_in_desktop(const JsonValue& snapshot, std::uint64_t latency_us) {
  const JsonValue* nodes = member(*member(snapshot, "result"), "nodes");
  std::map<std::string, const JsonValue*> by_handle;
  for (const JsonValue& node : *nodes->as_array())
    by_handle[*string_member(node, "handle")] = &node;
  const std::string window_id = *string_member((*nodes->as_array())[0], "handle");
  struct Build {
    std::map<std::string, const JsonValue*>& by_handle;
    const std::string& window_id;
    kiv::test_support::Element element(const JsonValue& node) {
      const std::string id = *string_member(node, "handle");
      kiv::test_support::Element made(id, *string_member(node, "role"));
      if (const std::string* name = string_member(node, "name")) made.title(*name);
      if (const std::string* value = string_member(node, "value")) made.value(*value);
      const JsonValue* bounds = member(node, "bounds");
      auto number = [&](const char* key) { return *member(*bounds, key)->as_float(); };
      if (number("width") >= 1)
        made.frame(number("x"), number("y"), number("width"), number("height"));
      made.enabled(*member(node, "enabled")->as_bool());
      std::vector<std::string> actions, settable;
      for (const JsonValue& action : *member(node, "actions")->as_array())
        actions.push_back(*action.as_string());
      for (const JsonValue& name : *member(node, "settableStringAttributes")->as_array()) {
        settable.push_back(*name.as_string());
      }
      made.actions(actions).settable(settable);
      if (id != window_id)
        made.window(std::nullopt).attribute("AXWindow", kiv::test_support::ref(window_id));
      for (const JsonValue& child : *member(node, "children")->as_array()) {
        auto found = by_handle.find(*child.as_string());
        if (found != by_handle.end()) made.child(element(*found->second));
      }
      return made;
    }
  } build{by_handle, window_id};
  kiv::test_support::Desktop desktop =
      kiv::test_support::Desktop::with_window(build.element((*nodes->as_array())[0]));
  desktop.call_latency_us = latency_us;
  return desktop.text();
}

void row(const std::string& what, double ms, double elements, double round_trips) {
  std::printf("| %s | %.1f ms | %.0f µs | %.1f |\n", what.c_str(), ms, ms * 1000 / elements,
              round_trips / elements);
}

void print(const std::string& what, const Run& run) {
  const double n = static_cast<double>(run.elements);
  row(what + ", first", run.first_ms, n, static_cast<double>(run.first_round_trips));
  row(what + ", repeat", run.repeat_ms, n, static_cast<double>(run.repeat_round_trips));
}

// The stand-in's cost per call, applied to the live run's round trips: what the live snapshot
// would take if every round trip cost what one takes in the stand-in at the measured latency.
void print_at_live_count(const Run& stand_in, const Run& live) {
  const double n = static_cast<double>(live.elements);
  const double first = stand_in.first_ms / static_cast<double>(stand_in.first_round_trips) *
                       static_cast<double>(live.first_round_trips);
  const double repeat = stand_in.repeat_ms / static_cast<double>(stand_in.repeat_round_trips) *
                        static_cast<double>(live.repeat_round_trips);
  row("stand-in at the live round-trip count, first", first, n,
      static_cast<double>(live.first_round_trips));
  row("stand-in at the live round-trip count, repeat", repeat, n,
      static_cast<double>(live.repeat_round_trips));
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::string why;
  bool no_x_server = false;
  std::unique_ptr<atspi_bridge::testing::LiveDesktop> desktop =
      atspi_bridge::testing::LiveDesktop::start(&why, &no_x_server);
  if (!desktop) {
    std::fprintf(stderr, "atspi_snapshot: no desktop: %s\n", why.c_str());
    return 1;
  }
  const std::optional<pid_t> demo = desktop->launch({"gtk3-demo"}, "demo.out");
  const std::optional<std::uint32_t> window =
      demo ? desktop->wait_for_window(*demo, "Application Class") : std::nullopt;
  if (!window) {
    std::fprintf(stderr, "atspi_snapshot: gtk3-demo's main window did not appear\n");
    return 1;
  }

  // One round trip, measured in this process: the window's role, 2000 times.
  double round_trip_us = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(macsim::cf::state_lock());
    std::vector<atspi_bridge::ObjectRef> windows;
    atspi_bridge::application_windows(*demo, &windows);
    std::uint32_t role = 0;
    atspi_bridge::get_role(windows.at(0), &role);  // the direct connection is made here
    constexpr int kTrips = 2000;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kTrips; ++i) atspi_bridge::get_role(windows[0], &role);
    round_trip_us =
        std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kTrips;
  }

  const std::optional<Run> live =
      run(KIV_ATSPI_PROGRAM_PATH, *demo, *window, std::nullopt, repeats, true);
  if (!live) return 1;
  const std::uint64_t latency_us = static_cast<std::uint64_t>(round_trip_us + 0.5);
  const std::optional<Run> stand_in =
      run(KIV_PROGRAM_PATH, kiv::test_support::kPid, kiv::test_support::kWindow,
          stand_in_desktop(*live->snapshot, latency_us), repeats, false);
  if (!stand_in) return 1;

  std::printf(
      "gtk3-demo's main window: %zu elements; one AT-SPI round trip %.0f µs (mean of 2000)\n\n",
      live->elements, round_trip_us);
  std::printf("| snapshot | wall | per element | round trips per element |\n|---|---|---|---|\n");
  print("live, AT-SPI", *live);
  char label[64];
  std::snprintf(label, sizeof label, "stand-in, %llu µs per call",
                static_cast<unsigned long long>(latency_us));
  print(label, *stand_in);
  print_at_live_count(*stand_in, *live);
  return 0;
}
