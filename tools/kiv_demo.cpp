// kiv-demo: starts the real kiv-computer-use on the stand-in's built-in sample desktop and holds a
// short conversation with it, printing each request line and a readable form of each answer.
//
//   kiv-demo [path-to-kiv-computer-use]
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mac_wire/json_writer.h"
#include "test_support/conversation.h"
#include "test_support/request_lines.h"

namespace {

using kiv::mac_wire::JsonArray;
using kiv::mac_wire::JsonValue;
using kiv::test_support::array_member;
using kiv::test_support::Conversation;
using kiv::test_support::member;
using kiv::test_support::string_member;

constexpr std::int32_t kSamplePid = 4242;
constexpr std::uint32_t kSampleWindow = 77;

// A missing text shows as a bare dash, which keeps it distinct from an empty one, shown as two
// quotes.
std::string quoted(const std::string* text) { return text == nullptr ? "-" : "\"" + *text + "\""; }

// The "nodes" of a successful snapshot response, or none for an error response.
const JsonArray* snapshot_nodes(const JsonValue& response) {
  const JsonValue* result = member(response, "result");
  return result == nullptr ? nullptr : array_member(*result, "nodes");
}

// A missing array counts as not listing the name, and entries that are not strings are passed
// over.
bool lists(const JsonValue& node, const char* key, const std::string& name) {
  const JsonArray* names = array_member(node, key);
  if (names == nullptr) return false;
  for (const JsonValue& entry : *names) {
    if (entry.as_string() != nullptr && *entry.as_string() == name) return true;
  }
  return false;
}

// One line per element: role, name, value, what the host may do, and its handle.
std::string describe_node(const JsonValue& node) {
  // The node must have string members "role" and "handle", as both are dereferenced without a
  // check; the other members may be missing.
  std::string line = *string_member(node, "role") + " " + quoted(string_member(node, "name"));
  if (const std::string* value = string_member(node, "value")) {
    std::string shown = *value;
    // Lengths are in bytes: a value of 40 is shown whole, one of 41 becomes its first 37 and three
    // dots, 40 again.
    if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
    for (char& c : shown) {
      // Line breaks and tabs become spaces so that an element stays on a single line of the tree.
      if (c == '\n' || c == '\t') c = ' ';
    }
    line += " value \"" + shown + "\"";
  }
  const JsonValue* enabled = member(node, "enabled");
  // An element is marked only when "enabled" is present, boolean and false; a missing or mistyped
  // member adds no mark.
  if (enabled != nullptr && enabled->as_bool() != nullptr && !*enabled->as_bool())
    line += " (disabled)";
  if (lists(node, "actions", "AXPress")) line += " [press]";
  // Every attribute the answer lists as settable, as the wire reports them.
  if (const JsonArray* settable = array_member(node, "settableStringAttributes")) {
    // Each name brings its own leading space, so two names give " [set AXValue AXSelectedText]"
    // and an empty list gives nothing.
    std::string names;
    for (const JsonValue& entry : *settable) {
      if (entry.as_string() != nullptr) names += " " + *entry.as_string();
    }
    if (!names.empty()) line += " [set" + names + "]";
  }
  line += "  " + *string_member(node, "handle");
  return line;
}

// The snapshot as an indented tree, from the "children" arrays.
void print_tree(const JsonValue& result) {
  const JsonArray* nodes = array_member(result, "nodes");
  if (nodes == nullptr || nodes->empty()) return;
  // The map points into the response's own array, so the response must stay alive and unchanged
  // while the tree is printed.
  std::map<std::string, const JsonValue*> by_handle;
  for (const JsonValue& node : *nodes) by_handle[*string_member(node, "handle")] = &node;
  struct Step {
    const JsonValue* node;
    int depth;
  };
  // The first node is taken as the root. The explicit stack makes this a depth-first walk without
  // recursion, and nodes that no "children" array leads to from there are not printed.
  std::vector<Step> stack{{&nodes->front(), 0}};
  while (!stack.empty()) {
    // Copied out, since pop_back destroys the entry on the stack.
    const Step step = stack.back();
    stack.pop_back();
    std::printf("     %s%s\n", std::string(static_cast<std::size_t>(step.depth) * 2, ' ').c_str(),
                describe_node(*step.node).c_str());
    const JsonArray* children = array_member(*step.node, "children");
    if (children == nullptr) continue;
    // Pushed in reverse because the stack gives back the last one first: for children A and B, B
    // goes in before A, so A and its whole subtree are printed before B.
    for (auto child = children->rbegin(); child != children->rend(); ++child) {
      auto found = by_handle.find(*child->as_string());
      // A child handle with no node of its own in the snapshot is skipped.
      if (found != by_handle.end()) stack.push_back({found->second, step.depth + 1});
    }
  }
}

// Owns the conversation and runs each exchange through ask, which sends, parses and prints.
// Failures do not stop the demo: they set went_wrong_, which is never cleared and which main reads
// at the end for the exit status.
class Demo {
 public:
  explicit Demo(std::unique_ptr<Conversation> conversation)
      : conversation_(std::move(conversation)) {}

  // Sends one request line, prints it and the answer; gives the response.
  std::optional<JsonValue> ask(const std::string& title, const std::string& line,
                               bool show_tree = true) {
    // Kept in a member because summary reads it when the answer turns out to be a snapshot.
    show_tree_ = show_tree;
    std::printf("\n%s\n  -> %s\n", title.c_str(), line.c_str());
    const std::optional<std::string> answer = conversation_->send(line);
    if (!answer) {
      std::printf("  <- (no answer)\n");
      went_wrong_ = true;
      return std::nullopt;
    }
    std::optional<JsonValue> response = kiv::test_support::parse_json(*answer);
    if (!response) {
      std::printf("  <- %s", answer->c_str());
      went_wrong_ = true;
      return std::nullopt;
    }
    const JsonValue* result = member(*response, "result");
    const std::string* outcome = result == nullptr ? nullptr : string_member(*result, "outcome");
    // A missing "result" covers error responses. A lost perform does have a result, so its outcome
    // needs a test of its own.
    if (result == nullptr || (outcome != nullptr && *outcome == "lost")) went_wrong_ = true;
    std::printf("  <- %s\n", summary(*response, answer->size()).c_str());
    return response;
  }

  Conversation& conversation() { return *conversation_; }
  // Whether some request went unanswered, was answered with an error code, or a perform was lost.
  bool went_wrong() const { return went_wrong_; }

 private:
  // Recognises the kind of answer by the members it has, trying "code" first, then "nodes", "node"
  // and "last_input_ms"; whatever matches none of these is shown as raw JSON.
  std::string summary(const JsonValue& response, std::size_t bytes) {
    if (const std::string* code = string_member(response, "code")) return "error " + *code;
    const JsonValue* result = member(response, "result");
    if (result == nullptr) return kiv::mac_wire::write_json(response);
    if (const JsonArray* nodes = array_member(*result, "nodes")) {
      std::string text = "ok: " + std::to_string(nodes->size()) + " elements (a line of " +
                         std::to_string(bytes) + " bytes)";
      if (!show_tree_) return text;
      // The tree has to come after its heading, so the heading and tree are printed here and the
      // caller's line merely closes them.
      std::printf("  <- %s\n", text.c_str());
      print_tree(*result);
      return "(end of snapshot)";
    }
    if (const JsonValue* node = member(*result, "node")) return "ok: " + describe_node(*node);
    const JsonValue* last = member(*result, "last_input_ms");
    if (last != nullptr) {
      // A number not held as a float gives null here and falls through to the raw JSON below.
      if (const double* ms = last->as_float()) {
        // Milliseconds become whole seconds, dropping the fraction: 1699999997500 gives
        // 1699999997.
        const std::time_t seconds = static_cast<std::time_t>(*ms / 1000.0);
        // Starts empty, so the brackets are simply empty if the time cannot be converted.
        char when[64] = "";
        if (const std::tm* utc = std::gmtime(&seconds)) {
          std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", utc);
        }
        return "ok: last input at " + kiv::mac_wire::write_json(*last) + " ms (" + when + ")";
      }
    }
    return "ok: " + kiv::mac_wire::write_json(*result);
  }

  std::unique_ptr<Conversation> conversation_;
  bool show_tree_ = true;
  bool went_wrong_ = false;
};

// The first node that `wanted` accepts, trying the preferred names first.
const JsonValue* pick(const JsonValue& snapshot, const std::vector<std::string>& preferred,
                      bool (*wanted)(const JsonValue&)) {
  const JsonArray* nodes = snapshot_nodes(snapshot);
  if (nodes == nullptr) return nullptr;
  // The order of the preferred names outranks the order of the nodes, and a node with the right
  // name must still pass `wanted`. If none does, the first accepted node of any name is used. The
  // pointer returned leads into the snapshot.
  for (const std::string& name : preferred) {
    for (const JsonValue& node : *nodes) {
      const std::string* shown = string_member(node, "name");
      if (shown != nullptr && *shown == name && wanted(node)) return &node;
    }
  }
  for (const JsonValue& node : *nodes) {
    if (wanted(node)) return &node;
  }
  return nullptr;
}

bool pressable_button(const JsonValue& node) {
  return *string_member(node, "role") == "AXButton" && lists(node, "actions", "AXPress");
}

bool settable_field(const JsonValue& node) {
  return lists(node, "settableStringAttributes", "AXValue");
}

// Prints the elements whose name or value differ between two snapshot results.
void print_changes(const JsonArray& before, const JsonArray& after) {
  // Keyed by handle, so elements are matched across the two snapshots even if their order differs.
  std::map<std::string, std::string> old_lines;
  for (const JsonValue& node : before)
    old_lines[*string_member(node, "handle")] = describe_node(node);
  bool any = false;
  for (const JsonValue& node : after) {
    const std::string line = describe_node(node);
    // A handle absent from the first snapshot gets an empty old line, so a new element is reported
    // as changed from nothing. Elements that disappeared are not reported, as only the later
    // snapshot is walked.
    const std::string& old = old_lines[*string_member(node, "handle")];
    // Whole described lines are compared, so a different role, disabled mark or action counts as
    // well, while a difference in the cut-off part of a long value does not show.
    if (old != line) {
      std::printf("     changed: %s\n         now: %s\n", old.c_str(), line.c_str());
      any = true;
    }
  }
  if (!any) std::printf("     (nothing changed)\n");
}

}  // namespace

int main(int argc, char** argv) {
  // The first argument overrides the path compiled in through the macro.
  const std::string program = argc > 1 ? argv[1] : KIV_PROGRAM_PATH;
  const std::vector<std::string> args = Conversation::command_line(kSamplePid, kSampleWindow);
  std::string error;
  std::unique_ptr<Conversation> started = Conversation::start(program, args, std::nullopt, &error);
  if (!started) {
    std::fprintf(stderr, "kiv-demo: cannot start %s: %s\n", program.c_str(), error.c_str());
    return 1;
  }
  std::printf("Started: %s --stdio --pid %d --window %u\n", program.c_str(), kSamplePid,
              kSampleWindow);
  std::printf(
      "(on the stand-in's built-in sample desktop: a notes application, pid %d, window %u)\n",
      kSamplePid, kSampleWindow);
  // Ownership moves into the demo, and `started` is null from here on.
  Demo demo(std::move(started));

  // Must live until the last step that uses it: the button and field found below are pointers into
  // this response.
  const std::optional<JsonValue> first =
      demo.ask("1. snapshot: the window's elements, each with a handle",
               kiv::test_support::snapshot_line("s1"));
  // Without nodes there are no handles to act on, so the remaining steps are pointless.
  if (!first || snapshot_nodes(*first) == nullptr) return 1;

  // "Save" is a preference only; another pressable button is taken if it is missing, and steps 2
  // and 3 are left out if there is none.
  if (const JsonValue* button = pick(*first, {"Save"}, pressable_button)) {
    const std::string handle = *string_member(*button, "handle");
    demo.ask("2. perform: press " + quoted(string_member(*button, "name")),
             kiv::test_support::press_line("p1", handle));
    // The tree is suppressed here, leaving just the element count, because print_changes then
    // lists the differences.
    const std::optional<JsonValue> after = demo.ask("3. snapshot again: what the press changed",
                                                    kiv::test_support::snapshot_line("s2"), false);
    if (after && snapshot_nodes(*after) != nullptr) {
      print_changes(*snapshot_nodes(*first), *snapshot_nodes(*after));
    }
  }
  // Picks from the first snapshot, so the handle sent was given out before the press and the
  // second snapshot.
  if (const JsonValue* field = pick(*first, {"Title"}, settable_field)) {
    const std::string handle = *string_member(*field, "handle");
    demo.ask("4. perform: set the AXValue of " + *string_member(*field, "role") + " " +
                 quoted(string_member(*field, "name")),
             kiv::test_support::set_line("p2", handle, "AXValue", "Shopping list"));
    demo.ask("5. inspect: read that element again by its handle",
             kiv::test_support::inspect_line("i1", handle));
  }
  demo.ask("6. human_input: when the user last touched the machine",
           kiv::test_support::human_input_line("h1"));
  demo.ask("7. close: the program answers and exits", kiv::test_support::close_line("bye"));

  // Called after the close request, so the ending reflects how the program reacted to it.
  const kiv::test_support::Ending ending = demo.conversation().finish();
  std::printf("\nThe program ended with %s.\n", kiv::test_support::describe(ending.status).c_str());

  std::printf(
      "\nTo talk to it by hand, start it on the same sample desktop:\n\n"
      "  %s --stdio --pid %d --window %u\n\n"
      "and paste request lines, one per line, for example:\n\n"
      "  {\"op\":\"snapshot\",\"request\":\"r1\"}\n"
      "  {\"op\":\"perform\",\"request\":\"p1\",\"handle\":\"HANDLE\","
      "\"operation\":{\"kind\":\"action\",\"action\":\"AXPress\"}}\n"
      "  {\"op\":\"human_input\",\"request\":\"r2\"}\n\n"
      "with HANDLE replaced by the \"handle\" of \"Save\" in your own snapshot's answer. Handles "
      "are\n"
      "random and belong to the process that gave them out: the handles printed above were this\n"
      "run's, and any other answers \"computer_observation_stale\".\n"
      "End with {\"op\":\"close\",\"request\":\"bye\"} or Ctrl-D.\n",
      program.c_str(), kSamplePid, kSampleWindow);
  // Success needs all three: a normal exit, exit code 0 and no request that went wrong along the
  // way.
  return ending.status.exited && ending.status.code == 0 && !demo.went_wrong() ? 0 : 1;
}
