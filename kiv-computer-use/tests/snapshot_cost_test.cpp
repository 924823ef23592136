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
  // Reads of one attribute, on its own or in a batch.
  long reads(const std::string& attribute) const {
    return calls("AXUIElementCopyAttributeValue:" + attribute) +
           calls("AXUIElementCopyMultipleAttributeValues:" + attribute);
  }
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
  EXPECT_EQ(once.reads("AXWindows"), 1);
  EXPECT_EQ(once.reads("AXChildren"), entries);

  // The repeat: no application, window list or children; one metadata read per entry.
  auto more = [&](const std::string& key) { return twice.calls(key) - once.calls(key); };
  auto more_reads = [&](const std::string& name) { return twice.reads(name) - once.reads(name); };
  EXPECT_EQ(more("AXUIElementCreateApplication"), 0);
  EXPECT_EQ(more_reads("AXWindows"), 0);
  EXPECT_EQ(more_reads("AXChildren"), 0);
  for (const char* name : {"AXRole", "AXEnabled", "AXPosition", "AXSize"}) {
    EXPECT_EQ(more_reads(name), entries) << name;
  }
  EXPECT_EQ(more("AXUIElementGetPid"), entries);
  // Every generated element reports its own window and is enabled with a whole name: one window-id
  // request and one action-name list each.
  EXPECT_EQ(more("_AXUIElementGetWindow"), entries);
  EXPECT_EQ(more("AXUIElementCopyActionNames"), entries);
  EXPECT_EQ(more("AXUIElementPerformAction"), 0);
  EXPECT_EQ(more("AXUIElementSetAttributeValue"), 0);
#if KIV_BATCHED_READS
  // One batch per entry and no single copy. Its AXWindow goes unused; the settable tests are
  // asked only where the value is a string: the 10 text fields twice, the 10 static texts once.
  EXPECT_EQ(more("AXUIElementCopyMultipleAttributeValues"), entries);
  EXPECT_EQ(more("AXUIElementCopyAttributeValue"), 0);
  EXPECT_EQ(more("AXUIElementIsAttributeSettable"), 30);
#else
  // No AXWindow fallback, and two settable tests each.
  EXPECT_EQ(more_reads("AXWindow"), 0);
  EXPECT_EQ(more("AXUIElementIsAttributeSettable"), 2 * entries);
#endif

  // The calls that reach the target application: every AXUIElement function but the type id, the
  // application element and the pid, and the window-id export.
  long ax = 0;
  if (const JsonValue* calls = test_support::member(twice.report, "calls")) {
    for (const mac_wire::JsonMember& entry : *calls->as_object()) {
      const std::string& name = entry.first;
      const bool to_target =
          (name.rfind("AXUIElement", 0) == 0 && name != "AXUIElementGetTypeID" &&
           name != "AXUIElementCreateApplication" && name != "AXUIElementGetPid") ||
          name == "_AXUIElementGetWindow";
      if (to_target && name.find(':') == std::string::npos) ax += more(name);
    }
  }
  RecordProperty("repeat_snapshot_ax_calls_per_entry",
                 std::to_string(static_cast<double>(ax) / entries));
}

}  // namespace
}  // namespace kiv::e2e
