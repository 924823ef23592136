// The program against a target that misbehaves: a desktop that changes while the walk reads it, a
// tree that is too large, too deep or cyclic, elements or a whole application that no longer
// answer, and a press that blocks and then reports an error although it took effect. Whatever
// happens, every request is answered with one line, in order, the limits hold, and nothing stays
// retained (the fixture checks the exit report).
#include <map>
#include <set>
#include <string>
#include <vector>

#include "program_test.h"

namespace kiv::e2e {
namespace {

using test_support::button;
using test_support::Desktop;
using test_support::Element;
using test_support::static_text;
using test_support::window_element;

constexpr std::int32_t kCannotComplete = -25204;  // kAXErrorCannotComplete

// The depth of every node of a snapshot below the window, from the "children" arrays: -1 for a
// node that no listed node lists, and -2 for a listed child that is no node of the snapshot.
std::map<std::string, int> depths(const JsonValue& snapshot) {
  std::map<std::string, int> depth;
  const mac_wire::JsonArray* nodes = nodes_of(snapshot);
  if (nodes == nullptr || nodes->empty()) return depth;
  for (const JsonValue& node : *nodes) depth[handle_of(&node)] = -1;
  depth[handle_of(&nodes->front())] = 0;
  for (const JsonValue& node : *nodes) {  // a parent comes before its children
    const int own = depth[handle_of(&node)];
    if (const mac_wire::JsonArray* children = test_support::array_member(node, "children")) {
      for (const JsonValue& child : *children) {
        const auto listed = depth.find(*child.as_string());
        if (listed == depth.end()) {
          depth[*child.as_string()] = -2;
        } else if (own >= 0) {
          listed->second = own + 1;
        }
      }
    }
  }
  return depth;
}

std::set<std::string> values_of(const JsonValue& snapshot) {
  std::set<std::string> values;
  if (const mac_wire::JsonArray* nodes = nodes_of(snapshot)) {
    for (const JsonValue& node : *nodes) {
      if (const std::string* value = test_support::string_member(node, "value"))
        values.insert(*value);
      if (const std::string* name = test_support::string_member(node, "name")) values.insert(*name);
    }
  }
  return values;
}

struct WalkCase {
  const char* what;
  Element window;
  std::size_t nodes;                // in the first snapshot
  int deepest;                      // the largest depth below the window
  std::vector<std::string> absent;  // names or values that must not be listed
  std::string repeat = "";          // the answer to a second snapshot, when not the first's
};

Element chain(int length) {
  Element bottom = static_text("link" + std::to_string(length - 1),
                               "link " + std::to_string(length - 1), 120, 100);
  for (int i = length - 2; i >= 0; --i) {
    Element link = static_text("link" + std::to_string(i), "link " + std::to_string(i), 120, 100);
    link.child(std::move(bottom));
    bottom = std::move(link);
  }
  return bottom;
}

std::vector<WalkCase> walk_cases() {
  std::vector<WalkCase> cases;
  {
    // The window's AXChildren is copied, then two of the children vanish before their metadata
    // is read; the third, and the grandchild of a vanished one, are read as usual.
    Element window = window_element("w", "Vanishing");
    Element first = button("first", "First", 120, 100);
    first.child(static_text("orphan", "Orphan", 130, 110));
    window.child(std::move(first))
        .child(button("second", "Second", 220, 100))
        .child(button("third", "Third", 320, 100));
    window.on_copy("AXChildren", test_support::vanish_effect("first"));
    window.on_copy("AXChildren", test_support::vanish_effect("second"));
    cases.push_back({"children vanishing between AXChildren and their metadata",
                     std::move(window),
                     2,
                     1,
                     {"First", "Second", "Orphan"}});
  }
  {
    // A child that lists the window and itself again, and a grandchild that lists its parent.
    Element window = window_element("w", "Cycles");
    Element loop = button("loop", "Loop", 120, 100);
    Element inner = static_text("inner", "Inner", 130, 110);
    inner.child_ref("loop").child_ref("w");
    loop.child_ref("w").child_ref("loop").child(std::move(inner));
    window.child(std::move(loop)).child_ref("w");
    cases.push_back({"cycles of children", std::move(window), 3, 2, {}});
  }
  {
    Element window = window_element("w", "Wide");
    for (int i = 0; i < 10000; ++i) {
      window.child(button("b" + std::to_string(i), "Button " + std::to_string(i), 120 + i % 50,
                          100 + i / 50));
    }
    cases.push_back({"10 000 children", std::move(window), 512, 1, {"Button 511", "Button 9999"}});
  }
  {
    Element window = window_element("w", "Deep");
    window.child(chain(400));
    cases.push_back({"a chain of 400 levels", std::move(window), 33, 32, {"link 32", "link 399"}});
  }
  {
    // One element answers nothing: it and its subtree are left out, its siblings are not.
    Element window = window_element("w", "Dead element");
    Element dead = button("dead", "Dead", 120, 100);
    dead.error("*", kCannotComplete).child(static_text("under", "Under the dead", 130, 110));
    window.child(button("before", "Before", 20, 100))
        .child(std::move(dead))
        .child(button("after", "After", 220, 100));
    cases.push_back({"every call failing for one element",
                     std::move(window),
                     3,
                     1,
                     {"Dead", "Under the dead"}});
  }
  {
    // Trust is withdrawn while the window's children are being read: the walk meets only failing
    // calls from then on, the snapshot cannot observe the window again, and the next snapshot is
    // refused.
    Element window = window_element("w", "Distrust");
    window.on_copy("AXChildren", test_support::trusted_effect(false));
    window.child(button("ok", "OK", 120, 100));
    cases.push_back({"trust withdrawn during the walk",
                     std::move(window),
                     0,
                     0,
                     {},
                     "computer_permission_required"});
  }
  return cases;
}

TEST_F(ProgramTest, TheWalkSurvivesADesktopThatChangesOrMisbehavesAndKeepsItsLimits) {
  for (WalkCase& c : walk_cases()) {
    SCOPED_TRACE(c.what);
    Conversation& conversation = start(Desktop::with_window(c.window));
    const std::optional<JsonValue> first = conversation.request(snapshot_line("s1"));
    ASSERT_TRUE(first.has_value());
    if (c.nodes == 0) {
      EXPECT_EQ(answer_of(first), "computer_observation_stale");
    } else {
      ASSERT_EQ(answer_of(first), "ok");
      ASSERT_NE(nodes_of(*first), nullptr);
      EXPECT_EQ(nodes_of(*first)->size(), c.nodes);
      int deepest = 0;
      for (const auto& entry : depths(*first)) {
        EXPECT_NE(entry.second, -2) << "a child that is no node of the snapshot";
        EXPECT_NE(entry.second, -1) << "a node that no children array lists";
        deepest = std::max(deepest, entry.second);
      }
      EXPECT_EQ(deepest, c.deepest);
      const std::set<std::string> shown = values_of(*first);
      for (const std::string& text : c.absent) EXPECT_EQ(shown.count(text), 0u) << text;
    }
    // The conversation goes on: a repeat snapshot is answered like the first, human_input too.
    EXPECT_EQ(answer_of(conversation.request(snapshot_line("s2"))),
              c.repeat.empty() ? answer_of(first) : c.repeat);
    EXPECT_EQ(answer_of(conversation.request(human_input_line("h1"))), "ok");
    finish(conversation);
  }
}

// Requests written all at once, before any answer is read.
std::vector<std::optional<JsonValue>> pipelined(Conversation& conversation,
                                                const std::vector<std::string>& lines) {
  std::string batch;
  for (const std::string& line : lines) batch += line + "\n";
  EXPECT_TRUE(conversation.write(batch));
  std::vector<std::optional<JsonValue>> answers;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<std::string> line = conversation.read_line();
    answers.push_back(line ? test_support::parse_json(*line) : std::nullopt);
  }
  return answers;
}

void expect_ids_in_order(const std::vector<std::optional<JsonValue>>& answers,
                         const std::vector<std::string>& ids) {
  ASSERT_EQ(answers.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ASSERT_TRUE(answers[i].has_value()) << ids[i];
    const std::string* id = test_support::string_member(*answers[i], "request");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(*id, ids[i]);
  }
}

TEST_F(ProgramTest, ASlowTargetIsAnsweredInOrderOnePerRequest) {
  Element window = window_element("w", "Slow");
  window.child(button("b", "Button", 120, 100)).child(static_text("t", "Text", 220, 100));
  Desktop desktop = Desktop::with_window(window);
  desktop.call_latency_us = 2000;  // 2 ms for every accessibility call
  Conversation& conversation = start(desktop);
  const std::vector<std::string> ids = {"s1", "h1", "s2", "i1", "bye"};
  const std::vector<std::optional<JsonValue>> answers =
      pipelined(conversation, {snapshot_line("s1"), human_input_line("h1"), snapshot_line("s2"),
                               inspect_line("i1", kUnknownHandle), close_line("bye")});
  expect_ids_in_order(answers, ids);
  EXPECT_EQ(answer_of(answers[0]), "ok");
  EXPECT_EQ(nodes_of(*answers[2])->size(), 3u);
  EXPECT_EQ(answer_of(answers[3]), "computer_observation_stale");
  finish(conversation);
}

TEST_F(ProgramTest, AnApplicationThatAnswersNothingGetsAnAnswerForEveryRequest) {
  // No application with the pid: every call on its application element cannot complete. And an
  // application whose every element answers kAXErrorCannotComplete.
  Element window = window_element("w", "Hung");
  window.error("*", kCannotComplete)
      .child(button("b", "Button", 120, 100).error("*", kCannotComplete));
  for (const bool absent : {true, false}) {
    SCOPED_TRACE(absent ? "no such application" : "every element failing");
    Conversation& conversation = absent
                                     ? start(Desktop::with_window(window).text(),
                                             Conversation::command_line(999, test_support::kWindow))
                                     : start(Desktop::with_window(window));
    const std::vector<std::optional<JsonValue>> answers =
        pipelined(conversation,
                  {snapshot_line("s1"), inspect_line("i1", kUnknownHandle),
                   press_line("p1", kUnknownHandle), human_input_line("h1"), snapshot_line("s2")});
    expect_ids_in_order(answers, {"s1", "i1", "p1", "h1", "s2"});
    EXPECT_EQ(answer_of(answers[0]), "computer_window_not_found");
    EXPECT_EQ(answer_of(answers[1]), "computer_observation_stale");
    EXPECT_EQ(answer_of(answers[2]), "computer_observation_stale");
    EXPECT_EQ(answer_of(answers[3]), "ok");
    EXPECT_EQ(answer_of(answers[4]), "computer_window_not_found");
    finish(conversation);
  }
}

TEST_F(ProgramTest, APressThatBlocksAndThenFailsAfterTakingEffectIsLostAndTheNextSnapshotShowsIt) {
  // The press waits 100 ms, far longer than any other call, applies its effect and then reports
  // kAXErrorCannotComplete, as a press that opens a modal dialog is known to.
  Element window = window_element("w", "Modal");
  window
      .child(button("b", "Open", 120, 100)
                 .on_press(test_support::set_attribute_effect("status", "AXValue",
                                                              test_support::text("Dialog open")))
                 .press_latency_us(100000)
                 .press_result(kCannotComplete))
      .child(static_text("status", "Closed", 220, 100));
  Conversation& conversation = start(Desktop::with_window(window));
  const std::optional<JsonValue> snapshot = conversation.request(snapshot_line("s1"));
  ASSERT_TRUE(snapshot.has_value());
  const std::string open = handle_of(node_named(*snapshot, "Open"));
  const std::vector<std::optional<JsonValue>> answers = pipelined(
      conversation, {press_line("p1", open), human_input_line("h1"), snapshot_line("s2")});
  expect_ids_in_order(answers, {"p1", "h1", "s2"});
  EXPECT_EQ(answer_of(answers[0]), "lost");
  EXPECT_EQ(answer_of(answers[1]), "ok");
  ASSERT_TRUE(answers[2].has_value());
  EXPECT_NE(node_named(*answers[2], "Dialog open"), nullptr);
  EXPECT_EQ(node_named(*answers[2], "Closed"), nullptr);
  const Ending ending = finish(conversation);
  ASSERT_TRUE(ending.report.has_value());
  EXPECT_EQ(test_support::report_calls(*ending.report, "AXUIElementPerformAction"), 1);
}

}  // namespace
}  // namespace kiv::e2e
