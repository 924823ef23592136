// The two read paths against each other: on a desktop that does not change while it is read, the
// batched path gives byte for byte the answers of one request per attribute (handles masked, as
// each session makes its own), over random desktops; and what it asks the target for instead.
#include <gtest/gtest.h>
#include <macsim/testing.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "ax/cache.h"
#include "mac_native/session.h"
#include "mac_wire/json_writer.h"
#include "test_support/json_access.h"
#include "test_support/random_desktop.h"
#include "test_support/session_test.h"

namespace kiv::mac_native {
namespace {

namespace test = test_support::session_test;
using mac_wire::JsonValue;
using mac_wire::OperationResult;
using platform_macos::ax::ReadPath;
using test_support::Element;

bool is_handle_at(const std::string& text, std::size_t at) {
  if (at + 36 > text.size()) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const char c = text[at + i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')))
      return false;
  }
  return true;
}

// Every handle replaced by the order in which it first appears.
std::string masked(const std::string& text) {
  std::map<std::string, std::size_t> seen;
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (is_handle_at(text, at)) {
      const std::string handle = text.substr(at, 36);
      const std::size_t number = seen.emplace(handle, seen.size()).first->second;
      out += "#" + std::to_string(number);
      at += 36;
    } else {
      out += text[at++];
    }
  }
  return out;
}

std::string text_of(const OperationResult& result) {
  if (const mac_wire::ErrorCode* code = test_support::error_of(result)) {
    return std::string(mac_wire::error_code_text(*code));
  }
  return mac_wire::write_json(*test_support::value_of(result));
}

// The handles of a snapshot result's nodes, in order.
std::vector<std::string> handles_in(const OperationResult& result) {
  std::vector<std::string> handles;
  const JsonValue* value = test_support::value_of(result);
  if (value == nullptr) return handles;
  if (const mac_wire::JsonArray* nodes = test_support::array_member(*value, "nodes")) {
    for (const JsonValue& node : *nodes) {
      if (const std::string* handle = test_support::string_member(node, "handle")) {
        handles.push_back(*handle);
      }
    }
  }
  return handles;
}

struct Transcript {
  std::string answers;  // handles masked
  std::size_t first_nodes = 0;
  long round_trips = 0;
  long outstanding = 0;  // after the session has gone
};

// A conversation with a fresh session on a fresh copy of the desktop: two snapshots; for each of
// (at most 40 of) the nodes an inspect, a press, an inspect and a set_string; a last snapshot.
Transcript converse(const std::string& desktop, ReadPath path) {
  macsim::load_desktop_or_die(desktop);
  Transcript transcript;
  std::string answers;
  {
    Session session(test_support::kPid, test_support::kWindow,
                    platform_macos::ax::ElementCache::new_(), path);
    const OperationResult first = session.snapshot();
    answers += text_of(first) + "\n";
    answers += text_of(session.snapshot()) + "\n";
    std::vector<std::string> handles = handles_in(first);
    transcript.first_nodes = handles.size();
    if (handles.size() > 40) handles.resize(40);
    for (const std::string& handle : handles) {
      answers += text_of(session.inspect(handle)) + "\n";
      answers += text_of(session.perform(handle, mac_wire::Action{})) + "\n";
      answers += text_of(session.inspect(handle)) + "\n";
      answers += text_of(session.perform(
                     handle, mac_wire::SetString{mac_wire::StringAttribute::kValue, "typed"})) +
                 "\n";
    }
    answers += text_of(session.snapshot()) + "\n";
    transcript.round_trips = macsim::ax_calls();
  }
  transcript.answers = masked(answers);
  transcript.outstanding = macsim::outstanding();
  return transcript;
}

TEST(ReadPaths, GiveTheSameAnswersOnRandomDesktops) {
  constexpr std::uint64_t kSeeds = 150;
  std::size_t walked = 0;
  long single_trips = 0;
  long batched_trips = 0;
  for (std::uint64_t seed = 0; seed < kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string desktop = test_support::random_desktop(seed).text();
    const Transcript single = converse(desktop, ReadPath::kSingle);
    const Transcript batched = converse(desktop, ReadPath::kBatched);
    ASSERT_EQ(batched.answers, single.answers);
    EXPECT_EQ(single.outstanding, 0);
    EXPECT_EQ(batched.outstanding, 0);
    if (single.first_nodes > 1) ++walked;
    single_trips += single.round_trips;
    batched_trips += batched.round_trips;
  }
  // The desktops are not so broken that nothing is compared: most windows are walked.
  EXPECT_GT(walked, kSeeds / 2);
  EXPECT_LT(batched_trips, single_trips / 2);
  RecordProperty("round_trips_single", std::to_string(single_trips));
  RecordProperty("round_trips_batched", std::to_string(batched_trips));
}

class BatchedReads : public test::SessionTest {
 protected:
  long calls(const std::string& key) const { return macsim::calls(key); }
};

// A repeat snapshot of elements that report their own window: per element the window id, one
// batch, the action names where it may act, and a settable test for each string value only.
TEST_F(BatchedReads, ARepeatAsksEachElementForItsWindowIdAndOneBatch) {
  load({test::window_element().child(test::button("ok", "OK")).child(test::text_field("f", "v"))});
  const JsonValue first = snapshot_ok();
  macsim::reset_calls();
  EXPECT_EQ(mac_wire::write_json(snapshot_ok()), mac_wire::write_json(first));
  EXPECT_EQ(calls("_AXUIElementGetWindow"), 3);
  EXPECT_EQ(calls("AXUIElementCopyMultipleAttributeValues"), 3);
  EXPECT_EQ(calls("AXUIElementCopyAttributeValue"), 0);
  EXPECT_EQ(calls("AXUIElementCopyActionNames"), 3);
  EXPECT_EQ(calls("AXUIElementIsAttributeSettable"), 2);  // the field's value and selected text
  EXPECT_EQ(macsim::ax_calls(), 11);
}

// The first snapshot's walk reads each element once, children with the rest; the snapshot shows
// what the walk read.
TEST_F(BatchedReads, TheFirstSnapshotWalksThenObservesEachElementWithOneBatchEach) {
  load({test::window_element().child(test::button("ok", "OK")).child(test::button("no", "No"))});
  macsim::reset_calls();
  snapshot_ok();
  // The walk's batch (with AXChildren) admits each element; the snapshot observes it again.
  EXPECT_EQ(calls("AXUIElementCopyMultipleAttributeValues"), 6);
  EXPECT_EQ(calls("AXUIElementCopyMultipleAttributeValues:AXChildren"), 3);
  EXPECT_EQ(calls("AXUIElementCopyAttributeValue"), 1);  // the application's window list
  EXPECT_EQ(calls("AXUIElementCopyActionNames"), 6);
  // The window is tested as a candidate, as the walk's start and when observed; the rest twice.
  EXPECT_EQ(calls("_AXUIElementGetWindow"), 7);
}

// Elements without a window id of their own are members through AXWindow: the window named there
// is asked for its id once in a request, and found again by CFEqual, which asks nobody.
TEST_F(BatchedReads, TheBoundWindowIsFoundThroughAXWindowOncePerRequest) {
  Element window = test::window_element();
  for (const char* id : {"a", "b", "c"}) {
    window.child(test::button(id, id).window(std::nullopt).attribute("AXWindow", test::ref("win")));
  }
  load({window});
  snapshot_ok();
  macsim::reset_calls();
  snapshot_ok();
  // Each element's own id (four), then the window's id once for the three that needed it.
  EXPECT_EQ(calls("_AXUIElementGetWindow"), 5);
  EXPECT_EQ(calls("AXUIElementCopyAttributeValue"), 0);
}

// An element that refuses batch reads is read one attribute at a time, with the same answer.
TEST_F(BatchedReads, AFailingBatchFallsBackToSingleReadsForThatElement) {
  load({test::window_element().child(test::button("ok", "OK").error("multiple", -25204))});
  const JsonValue first = snapshot_ok();
  macsim::reset_calls();
  const JsonValue again = snapshot_ok();
  EXPECT_EQ(mac_wire::write_json(again), mac_wire::write_json(first));
  EXPECT_EQ(test::string_of(test::at((*test::at(again, "nodes").as_array())[1], "name")), "OK");
  EXPECT_EQ(calls("AXUIElementCopyMultipleAttributeValues"), 2);
  EXPECT_EQ(calls("AXUIElementCopyAttributeValue:AXRole"), 1);  // the button's, on its own
}

}  // namespace
}  // namespace kiv::mac_native
