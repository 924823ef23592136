// The cost of snapshots in accessibility calls, read from the stand-in's exit report: the first
// snapshot walks the window once; a repeat reads each entry's metadata once and walks nothing.
#include <map>
#include <string>

#include "program_test.h"

namespace kiv::e2e {
namespace {

using test_support::Desktop;

struct Counts {
  JsonValue report;
  std::size_t nodes = 0;
  long calls(const std::string& key) const { return test_support::report_calls(report, key); }
};

class SnapshotCost : public ProgramTest {
 protected:
  // The report of a conversation of `snapshots` snapshots of a 40-element window.
  Counts run(int snapshots) {
    Conversation& conversation = start(Desktop::with_window(test_support::generated_window(40)));
    Counts counts;
    for (int i = 0; i < snapshots; ++i) {
      const std::optional<JsonValue> response =
          conversation.request(snapshot_line("s" + std::to_string(i)));
      EXPECT_TRUE(response.has_value());
      if (response && nodes_of(*response) != nullptr) counts.nodes = nodes_of(*response)->size();
    }
    const Ending ending = finish(conversation);
    if (ending.report) counts.report = *ending.report;
    return counts;
  }
};

TEST_F(SnapshotCost, ARepeatSnapshotReadsEachEntryOnceAndWalksNothing) {
  const Counts once = run(1);
  const Counts twice = run(2);
  ASSERT_EQ(once.nodes, 40u);
  ASSERT_EQ(twice.nodes, 40u);
  const long entries = static_cast<long>(once.nodes);

  // The first snapshot: one window list, one children list per accepted element.
  EXPECT_EQ(once.calls("AXUIElementCreateApplication"), 1);
  EXPECT_EQ(once.calls("AXUIElementCopyAttributeValue:AXWindows"), 1);
  EXPECT_EQ(once.calls("AXUIElementCopyAttributeValue:AXChildren"), entries);

  // The repeat: no application, window list or children; one metadata read per entry.
  auto more = [&](const std::string& key) { return twice.calls(key) - once.calls(key); };
  EXPECT_EQ(more("AXUIElementCreateApplication"), 0);
  EXPECT_EQ(more("AXUIElementCopyAttributeValue:AXWindows"), 0);
  EXPECT_EQ(more("AXUIElementCopyAttributeValue:AXChildren"), 0);
  EXPECT_EQ(more("AXUIElementCopyAttributeValue:AXRole"), entries);
  EXPECT_EQ(more("AXUIElementGetPid"), entries);
  EXPECT_EQ(more("AXUIElementCopyAttributeValue:AXEnabled"), entries);
  EXPECT_EQ(more("AXUIElementCopyAttributeValue:AXPosition"), entries);
  EXPECT_EQ(more("AXUIElementCopyAttributeValue:AXSize"), entries);
  // Every generated element reports its own window and is enabled with a whole name: one window-id
  // request, no AXWindow fallback, one action-name list and two settable tests each.
  EXPECT_EQ(more("_AXUIElementGetWindow"), entries);
  EXPECT_EQ(more("AXUIElementCopyAttributeValue:AXWindow"), 0);
  EXPECT_EQ(more("AXUIElementCopyActionNames"), entries);
  EXPECT_EQ(more("AXUIElementIsAttributeSettable"), 2 * entries);
  EXPECT_EQ(more("AXUIElementPerformAction"), 0);
  EXPECT_EQ(more("AXUIElementSetAttributeValue"), 0);

  // The calls that reach the target application: every AXUIElement function but the type id, and
  // the window-id export.
  long ax = 0;
  if (const JsonValue* calls = test_support::member(twice.report, "calls")) {
    for (const mac_wire::JsonMember& entry : *calls->as_object()) {
      const std::string& name = entry.first;
      const bool to_target =
          (name.rfind("AXUIElement", 0) == 0 && name != "AXUIElementGetTypeID") ||
          name == "_AXUIElementGetWindow";
      if (to_target && name.find(':') == std::string::npos) ax += more(name);
    }
  }
  RecordProperty("repeat_snapshot_ax_calls_per_entry",
                 std::to_string(static_cast<double>(ax) / entries));
}

}  // namespace
}  // namespace kiv::e2e
