#include "read_ahead.h"

#include <algorithm>
#include <set>

#include "applications.h"
#include "bulk_reads.h"
#include "dbus_link.h"
#include "element_reads.h"
#include "mapping.h"
#include "read_plan.h"
#include "request_context.h"

namespace atspi_bridge {

namespace {

// One run of what an observation of `object` reads: the program's batch (with AXChildren for a
// walk), its window number, its press and whether its value can be set. True when every read
// found its answer.
bool observe(const ObjectRef& object, bool walk) {
  const Element element(object);
  bool whole = true;
  const auto read = [&whole](AXError code) {
    if (code == kAXErrorNotRead) whole = false;
    return code;
  };
  // The parent, for the window number and AXWindow. The rest of AXWindow's climb is not read
  // ahead: each level waits for the one below, and within the request the parent's window is
  // known once the program has read the parent.
  std::uint32_t number = 0;
  read(read_window_number(element, &number));
  std::string text;
  read(read_role(object, &text));
  read(read_string(object, "Name", true, &text));
  read(read_string(object, "Description", true, &text));
  read(read_string(object, "AccessibleId", false, &text));
  Value value;
  const AXError valued = read(read_value(element, &value));
  Extents extents;
  read(read_extents(element, &extents));
  std::uint64_t states = 0;
  if (read(read_states(object, &states)) == kAXErrorSuccess && is_enabled(states)) {
    // What the program asks of an element that is enabled.
    std::int32_t press = -1;
    read(read_press_index(element, &press));
    bool settable = false;
    if (valued == kAXErrorSuccess && !value.is_number)
      read(read_value_settable(element, &settable));
  }
  if (walk) {
    std::vector<ObjectRef> children;
    read(read_listed_children(object, &children));
  }
  return whole;
}

// An object of the tree read ahead, `depth` levels below its root.
struct Node {
  ObjectRef ref;
  std::size_t parent = 0;  // the node that lists it (none for the root, node 0)
  std::size_t depth = 0;
  // Whether it is read ahead: it is listed (and lies below its parent).
  enum class Listing { unknown, listed, not_listed } listing = Listing::unknown;
  std::vector<std::size_t> children;  // as the toolkit gives them, listed or not
  bool children_known = false;
  bool whole = false;  // everything its observation reads is kept
};

// The nodes in the walk's order, depth first, children in order, without those not read ahead
// (not listed, or lying elsewhere); at most `limit`.
std::vector<std::size_t> walk_order(const std::vector<Node>& nodes, std::size_t limit) {
  std::vector<std::size_t> order;
  std::vector<std::size_t> pending{0};
  while (!pending.empty() && order.size() < limit) {
    const std::size_t at = pending.back();
    pending.pop_back();
    if (nodes[at].listing == Node::Listing::not_listed) continue;
    order.push_back(at);
    const std::vector<std::size_t>& children = nodes[at].children;
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      pending.push_back(*child);
  }
  return order;
}

// The object's own observation, round after round.
void read_object(const ObjectRef& object, bool walk) {
  Link& link = Link::instance();
  for (int round = 0; round < kReadAheadRounds; ++round) {
    link.begin_noting();
    const bool whole = observe(object, walk);
    const bool answered = link.send_noted();
    if (whole) {
      RequestContext::current().learn_read_ahead(object);
      return;
    }
    if (!answered) return;
  }
}

// One round's reads of a node of the tree: first whether its parent lists it; then, once it is
// listed, its observation (until whole), and its children, which become nodes at once. A node whose
// own parent is not the one that lists it is not read further: it may lie outside the window the
// walk descends from, and the walk finds out on its own. True when it grew.
bool read_node(std::vector<Node>& nodes, std::size_t index, std::set<ObjectRef>& met) {
  Node& node = nodes[index];
  if (node.listing == Node::Listing::unknown) {
    bool listed = true;
    if (read_listing(node.ref, &listed) == kAXErrorNotRead) return false;
    node.listing = listed ? Node::Listing::listed : Node::Listing::not_listed;
  }
  if (node.listing == Node::Listing::not_listed) return false;
  if (index != 0) {
    ObjectRef parent;
    const AXError parented = parent_in_request(node.ref, &parent);
    if (parented != kAXErrorSuccess && parented != kAXErrorNotRead) {
      node.listing = Node::Listing::not_listed;
      return false;
    }
    if (parented == kAXErrorSuccess && !(parent == nodes[node.parent].ref)) {
      node.listing = Node::Listing::not_listed;
      return false;
    }
  }
  if (!node.whole && observe(node.ref, true)) {
    node.whole = true;
    RequestContext::current().learn_read_ahead(node.ref);
  }
  const std::size_t depth = node.depth + 1;
  if (node.children_known || depth > kReadAheadDepth) return false;
  std::vector<ObjectRef> children;
  if (get_children(node.ref, kChildrenLimit, &children) == kAXErrorNotRead) return false;
  nodes[index].children_known = true;
  bool grew = false;
  for (ObjectRef& child : children) {
    if (!met.insert(child).second) continue;  // the walk meets it once, where it meets it first
    nodes[index].children.push_back(nodes.size());
    nodes.push_back(Node{std::move(child), index, depth, Node::Listing::unknown, {}, false, false});
    grew = true;
  }
  return grew;
}

// The tree below `root` (a window), as its walk would meet it.
void read_tree(const ObjectRef& root) {
  Link& link = Link::instance();
  std::vector<Node> nodes(1);
  nodes[0].ref = root;
  nodes[0].listing = Node::Listing::listed;  // the walk begins there
  std::set<ObjectRef> met{root};
  bool bulk_asked = false;
  for (int round = 0; round < kReadAheadRounds; ++round) {
    unsigned interfaces = 0;
    if (!bulk_asked && link.interfaces_of(root, &interfaces) == kAXErrorSuccess) {
      bulk_asked = true;
      if ((interfaces & kCollection) != 0) read_in_bulk(root);
    }
    link.begin_noting();
    std::size_t picked = 0;
    bool grew = false;
    for (const std::size_t index : walk_order(nodes, kReadAheadObjects)) {
      const Node& node = nodes[index];
      if (node.whole && (node.children_known || node.depth >= kReadAheadDepth)) continue;
      if (picked++ == kReadAheadPerRound) break;
      grew = read_node(nodes, index, met) || grew;
    }
    const bool answered = link.send_noted();
    if (picked == 0 || (!answered && !grew)) return;
  }
}

}  // namespace

void read_ahead_of_batch(const Element& element, const std::vector<std::string>& names) {
  RequestContext& request = RequestContext::current();
  if (!request.keeps_replies()) return;
  const bool walk = std::find(names.begin(), names.end(), "AXChildren") != names.end();
  const int batch = request.count_batch();
  if (request.read_ahead(element.ref())) return;
  if (!request.tree_read_ahead() && (walk || batch > 1)) {
    // The walk begins at the window; a second element observed in one request is a snapshot
    // observing every element of the window.
    request.set_tree_read_ahead();
    ObjectRef root = element.ref();
    ObjectRef window;
    bool is_itself = false;
    if (!walk && top_level_window(element.ref(), &window, &is_itself) == kAXErrorSuccess) {
      root = window;
    }
    read_tree(root);
    if (request.read_ahead(element.ref())) return;
  }
  read_object(element.ref(), walk);
}

}  // namespace atspi_bridge
