#include "read_ahead.h"

#include <algorithm>
#include <unordered_set>

#include "applications.h"
#include "bulk_reads.h"
#include "dbus_link.h"
#include "element_reads.h"
#include "mapping.h"
#include "read_plan.h"
#include "request_context.h"

namespace atspi_bridge {

namespace {

// The parts of an observation, read until each is whole.
enum Part : unsigned {
  kParentPart = 1u << 0,
  kRolePart = 1u << 1,
  kNamesPart = 1u << 2,
  kValuePart = 1u << 3,
  kExtentsPart = 1u << 4,
  kActingPart = 1u << 5,  // states, and of an enabled element its press and settable value
  kChildrenPart = 1u << 6,
};
constexpr unsigned kObserved =
    kParentPart | kRolePart | kNamesPart | kValuePart | kExtentsPart | kActingPart;
constexpr unsigned kWalked = kObserved | kChildrenPart;

// One run of what an observation of `object` reads, of the parts not yet in `*whole`: the
// program's batch (with AXChildren for a walk), its window number, its press and whether its
// value can be set. Adds to `*whole` each part whose every read found its answer.
void observe(const ObjectRef& object, unsigned wanted, unsigned* whole) {
  const Element element(object);
  const auto run = [&](Part part, auto reads) {
    if ((wanted & part) == 0 || (*whole & part) != 0) return;
    if (reads()) *whole |= part;
  };
  const auto answered = [](AXError code) { return code != kAXErrorNotRead; };
  // The parent, for the window number and AXWindow. The rest of AXWindow's climb is not read
  // ahead: each level waits for the one below, and within the request the parent's window is
  // known once the program has read the parent.
  run(kParentPart, [&] {
    std::uint32_t number = 0;
    return answered(read_window_number(element, &number));
  });
  run(kRolePart, [&] {
    std::string role;
    return answered(read_role(object, &role));
  });
  run(kNamesPart, [&] {
    std::string text;
    const bool name = answered(read_string(object, "Name", true, &text));
    const bool description = answered(read_string(object, "Description", true, &text));
    return answered(read_string(object, "AccessibleId", false, &text)) && name && description;
  });
  run(kValuePart, [&] {
    Value value;
    return answered(read_value(element, &value));
  });
  run(kExtentsPart, [&] {
    Extents extents;
    return answered(read_extents(element, &extents));
  });
  run(kActingPart, [&] {
    std::uint64_t states = 0;
    const AXError stated = read_states(object, &states);
    if (!answered(stated)) return false;
    if (stated != kAXErrorSuccess || !is_enabled(states)) return true;
    // What the program asks of an element that is enabled.
    std::int32_t press = -1;
    const bool pressed = answered(read_press_index(element, &press));
    Value value;
    const AXError valued = read_value(element, &value);
    if (!answered(valued)) return false;
    bool settable = false;
    const bool set = valued != kAXErrorSuccess || value.is_number ||
                     answered(read_value_settable(element, &settable));
    return pressed && set;
  });
  run(kChildrenPart, [&] {
    std::vector<ObjectRef> children;
    return answered(read_listed_children(object, &children));
  });
}

// An object of the tree read ahead, `depth` levels below its root.
struct Node {
  ObjectRef ref;
  std::size_t depth = 0;
  // Whether its parent lists it.
  enum class Listing { unknown, listed, not_listed } listing = Listing::unknown;
  std::vector<std::size_t> children;  // as the toolkit gives them, listed or not
  bool children_known = false;
  unsigned whole = 0;  // the parts of its observation whose reads are all kept
};

// The nodes in the walk's order, depth first, children in order, without those not listed (the
// walk does not go there); at most `limit`.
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
  const unsigned wanted = walk ? kWalked : kObserved;
  unsigned whole = 0;
  for (int round = 0; round < kReadAheadRounds; ++round) {
    link.begin_noting();
    observe(object, wanted, &whole);
    const bool answered = link.send_noted();
    if (whole == wanted) {
      RequestContext::current().learn_read_ahead(object);
      return;
    }
    if (!answered) return;
  }
}

// One round's reads of a node of the tree: first whether its parent lists it; then, once it is
// listed, its observation (until whole), and its children, which become nodes at once. True when
// it grew.
bool read_node(std::vector<Node>& nodes, std::size_t index,
               std::unordered_set<ObjectRef, ObjectRefHash>& met) {
  Node& node = nodes[index];
  if (node.listing == Node::Listing::unknown) {
    bool listed = true;
    if (read_listing(node.ref, &listed) == kAXErrorNotRead) return false;
    node.listing = listed ? Node::Listing::listed : Node::Listing::not_listed;
  }
  if (node.listing == Node::Listing::not_listed) return false;
  if (node.whole != kWalked) {
    observe(node.ref, kWalked, &node.whole);
    if (node.whole == kWalked) RequestContext::current().learn_read_ahead(node.ref);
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
    nodes.push_back(Node{std::move(child), depth, Node::Listing::unknown, {}, false, 0});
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
  std::unordered_set<ObjectRef, ObjectRefHash> met{root};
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
      if (node.whole == kWalked && (node.children_known || node.depth >= kReadAheadDepth)) continue;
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
