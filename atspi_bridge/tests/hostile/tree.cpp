/*
 * Answers AT-SPI method calls from a tree that is stored nowhere: the path in a call decides which
 * node is meant, and that node's properties, parent and children are worked out afresh each time.
 * A call enters at Tree::answer, which finds the node, fills a reply according to the member's
 * name and returns it with a delay and a corrupt flag; sending is left to the caller. The
 * behaviour, fixed at construction, alters the tree's shape, its names, the members it knows and
 * the delay. node_at and path_of are each other's inverse and must change together, or references
 * given out would no longer resolve.
 */
#include "tree.h"

#include <atspi/atspi-constants.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace atspi_bridge::hostile {

namespace {

constexpr char kRoot[] = "/org/a11y/atspi/accessible/root";
constexpr char kPrefix[] = "/org/a11y/atspi/accessible/";
// These numbers are the last part of a path: the window is .../1 and the buttons are .../2 to
// .../4.
constexpr int kWindow = 1;
constexpr int kFirstButton = 2;
constexpr int kButtons = 3;
constexpr int kElsewhere = 99;  // a second window, where the outside children's chains end
const char* const kButtonNames[kButtons] = {"One", "Two", "Three"};

// kNone stands for a path that names no object; Tree::answer turns it into UnknownObject.
enum class Kind { kNone, kRoot, kWindow, kButton, kElsewhere, kChain };

// Built in places by position, as in Node{Kind::kChain, button, child}, so the order of the fields
// matters.
struct Node {
  Kind kind = Kind::kNone;
  int button = 0;  // kButton, kChain: which button (0 to 2)
  int child = 0;   // kChain: which of the button's outside children
  int level = 0;   // kChain: how far up its chain (0 is the child itself)
};

// For button 1, child 0, level 2 this gives "/x/b1/c0/l2", a path outside the usual prefix.
// node_at compares against it, so the spelling is decided here alone.
std::string chain_path(int button, int child, int level) {
  return "/x/b" + std::to_string(button) + "/c" + std::to_string(child) + "/l" +
         std::to_string(level);
}

Node node_at(const std::string& path, Behaviour behaviour) {
  Node node;
  // Tested first, since the root's path also begins with kPrefix.
  if (path == kRoot) {
    node.kind = Kind::kRoot;
  } else if (path.rfind(kPrefix, 0) == 0) {
    // Text that is not a number reads as 0, which names nothing. 2 gives button 0 and 4 gives
    // button 2, while 5 is past the last button and stays kNone.
    const int number = std::atoi(path.c_str() + std::strlen(kPrefix));
    if (number == kWindow) node.kind = Kind::kWindow;
    if (number >= kFirstButton && number < kFirstButton + kButtons) {
      node.kind = Kind::kButton;
      node.button = number - kFirstButton;
    }
    // The same two behaviours as in children_of, so the second window resolves exactly when the
    // root lists it.
    if (number == kElsewhere &&
        (behaviour == Behaviour::kOutside || behaviour == Behaviour::kLongTitle)) {
      node.kind = Kind::kElsewhere;
    }
  } else if (behaviour == Behaviour::kOutside &&
             std::sscanf(path.c_str(), "/x/b%d/c%d/l%d", &node.button, &node.child, &node.level) ==
                 3 &&
             node.button >= 0 && node.button < kButtons && node.child >= 0 &&
             node.child < kOutsideChildren && node.level >= 0 && node.level < kOutsideDepth &&
             chain_path(node.button, node.child, node.level) == path) {
    // sscanf alone would also take "/x/b01/c0/l0" or a path with more text after it; the
    // comparison with chain_path admits just the exact spelling. When a test fails, the numbers
    // may have been filled in all the same, so `kind` must be looked at before them.
    node.kind = Kind::kChain;
  }
  return node;
}

std::string path_of(const Node& node) {
  switch (node.kind) {
    case Kind::kRoot:
      return kRoot;
    case Kind::kWindow:
      return kPrefix + std::to_string(kWindow);
    case Kind::kButton:
      return kPrefix + std::to_string(kFirstButton + node.button);
    case Kind::kElsewhere:
      return kPrefix + std::to_string(kElsewhere);
    case Kind::kChain:
      return chain_path(node.button, node.child, node.level);
    case Kind::kNone:
      break;
  }
  // A valid object path, as libdbus demands one even where there is no object to name.
  return "/";
}

// Appends an AT-SPI reference, a struct of bus name and object path. libdbus copies the text, so
// the strings need to live only for this call.
void append_object(DBusMessageIter* iter, const std::string& bus, const std::string& path) {
  DBusMessageIter fields;
  dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &fields);
  const char* bus_text = bus.c_str();
  const char* path_text = path.c_str();
  dbus_message_iter_append_basic(&fields, DBUS_TYPE_STRING, &bus_text);
  dbus_message_iter_append_basic(&fields, DBUS_TYPE_OBJECT_PATH, &path_text);
  dbus_message_iter_close_container(iter, &fields);
}

Message error_reply(DBusMessage* call, const char* name) {
  return Message(dbus_message_new_error(call, name, "hostile"));
}

// GetChildren, GetChildAtIndex and ChildCount all draw on this, so they agree on number and order.
// The second window has no children here, although the chains end at it: an outside child is
// listed by its button, but its Parent leads elsewhere.
std::vector<Node> children_of(const Node& node, Behaviour behaviour) {
  std::vector<Node> children;
  if (node.kind == Kind::kRoot) {
    children.push_back(Node{Kind::kWindow});
    if (behaviour == Behaviour::kOutside || behaviour == Behaviour::kLongTitle) {
      children.push_back(Node{Kind::kElsewhere});
    }
  } else if (node.kind == Kind::kWindow) {
    for (int i = 0; i < kButtons; ++i) children.push_back(Node{Kind::kButton, i});
  } else if (node.kind == Kind::kButton && behaviour == Behaviour::kOutside) {
    for (int i = 0; i < kOutsideChildren; ++i)
      children.push_back(Node{Kind::kChain, node.button, i});
  }
  return children;
}

std::string name_of(const Node& node, Behaviour behaviour, bool over_direct) {
  switch (node.kind) {
    case Kind::kRoot:
      return "hostile";
    case Kind::kWindow:
      return "Hostile";
    case Kind::kElsewhere:
      if (behaviour == Behaviour::kLongTitle) {
        std::string title;
        // This character takes two bytes in UTF-8, so the title has twice as many bytes as
        // characters.
        for (std::size_t i = 0; i < kLongTitleCharacters; ++i) title += "\u00e4";
        return title;
      }
      return "Elsewhere";
    case Kind::kChain:
      return "outside";
    case Kind::kButton:
      if (node.button == 1 && behaviour == Behaviour::kBadName) {
        // Over the direct connection the name carries the marker that the sender turns into
        // invalid bytes. The bus daemon checks what it relays and would cut the application off
        // for such bytes, so over the bus the name is ordinary text.
        return over_direct ? std::string("Two ") + kCorruptMarker : "Two, over the bus";
      }
      if (node.button == 1 && behaviour == Behaviour::kHugeName) {
        static const std::string huge(kHugeNameBytes, 'x');  // made once: answering stays quick
        return huge;
      }
      return kButtonNames[node.button];
    case Kind::kNone:
      break;
  }
  return "";
}

// A toolkit that answers GetAll and Collection's queries, as GTK's does.
bool answers_in_bulk(Behaviour behaviour) {
  // Also decides whether the root reports the toolkit "gtk" and the window offers Collection. A
  // new behaviour of this sort must be added here as well as in behaviour_named.
  return behaviour == Behaviour::kBulk || behaviour == Behaviour::kTwiceNamed ||
         behaviour == Behaviour::kBulkElsewhere || behaviour == Behaviour::kBulkFull ||
         behaviour == Behaviour::kBulkStranger || behaviour == Behaviour::kBulkNoList;
}

// Appends the value of the accessible's property `name` of `node`, as a variant; false for a
// property it does not have. `corrupt` is set when the value carries the corrupt marker.
bool append_property(DBusMessageIter* iter, const std::string& name, const Node& node,
                     Behaviour behaviour, bool over_direct, const std::string& bus_name,
                     bool* corrupt) {
  DBusMessageIter variant;
  if (name == "Name" || name == "Description" || name == "AccessibleId") {
    // Description and AccessibleId are known but empty, so they answer with "" and not with an
    // error.
    const std::string text = name == "Name" ? name_of(node, behaviour, over_direct) : "";
    *corrupt = *corrupt || text.find(kCorruptMarker) != std::string::npos;
    const char* bytes = text.c_str();
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "s", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &bytes);
  } else if (name == "NActions") {
    // Must agree with GetInterfaces, GetName and DoAction, which grant an action to the same two
    // kinds.
    const dbus_int32_t count = node.kind == Kind::kButton || node.kind == Kind::kChain ? 1 : 0;
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "i", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &count);
  } else if (name == "ChildCount") {
    const dbus_int32_t count = static_cast<dbus_int32_t>(children_of(node, behaviour).size());
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "i", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &count);
  } else if (name == "Parent") {
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "(so)", &variant);
    switch (node.kind) {
      case Kind::kRoot:
        // The application's parent is the desktop, which belongs to the registry and not to this
        // connection.
        append_object(&variant, ATSPI_DBUS_NAME_REGISTRY, kRoot);
        break;
      case Kind::kWindow:
      case Kind::kElsewhere:
        append_object(&variant, bus_name, kRoot);
        break;
      case Kind::kButton:
        append_object(&variant, bus_name, path_of(Node{Kind::kWindow}));
        break;
      default: {
        // A chain node: its parent is one level further up, and after level kOutsideDepth - 1
        // comes the second window. A walk up from an outside child thus takes kOutsideDepth steps
        // and never passes the button that lists the child.
        Node up = node;
        ++up.level;
        append_object(&variant, bus_name,
                      up.level < kOutsideDepth ? path_of(up) : path_of(Node{Kind::kElsewhere}));
      }
    }
  } else {
    // Returns before a variant is opened, so the reply is untouched and the caller can send an
    // error in its place.
    return false;
  }
  dbus_message_iter_close_container(iter, &variant);
  return true;
}

// The answer of Collection's GetMatches below the window: the buttons that match the rule (their
// role, push button, in the rule's roles; their interfaces holding the rule's), or what the
// behaviour puts in its place.
void append_matches(DBusMessageIter* iter, DBusMessage* call, Behaviour behaviour,
                    const std::string& bus_name) {
  // A well-formed return of the wrong type: a string where the caller expects an array of
  // references.
  if (behaviour == Behaviour::kBulkNoList) {
    const char* text = "no list";
    dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &text);
    return;
  }
  DBusMessageIter args;
  DBusMessageIter rule;
  DBusMessageIter list;
  dbus_message_iter_init(call, &args);
  dbus_message_iter_recurse(&args, &rule);
  // The rule: states, their match, attributes, their match, roles, their match, interfaces, ...
  for (int skip = 0; skip < 4; ++skip) dbus_message_iter_next(&rule);
  // The roles come as a bit set in 32-bit words. `list` walks inside the array while `rule` stays
  // on it, so the next step of `rule` lands on the match type.
  std::vector<dbus_int32_t> roles;
  dbus_message_iter_recurse(&rule, &list);
  for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_INT32; dbus_message_iter_next(&list)) {
    dbus_int32_t word = 0;
    dbus_message_iter_get_basic(&list, &word);
    roles.push_back(word);
  }
  dbus_message_iter_next(&rule);
  dbus_int32_t role_match = 0;
  dbus_message_iter_get_basic(&rule, &role_match);
  dbus_message_iter_next(&rule);
  std::vector<std::string> interfaces;
  dbus_message_iter_recurse(&rule, &list);
  for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRING; dbus_message_iter_next(&list)) {
    const char* name = nullptr;
    dbus_message_iter_get_basic(&list, &name);
    interfaces.push_back(name);
  }
  // Two steps: from the rule to the sort order, then to the largest number of matches wanted.
  dbus_message_iter_next(&args);
  dbus_message_iter_next(&args);
  dbus_int32_t count = 0;
  dbus_message_iter_get_basic(&args, &count);

  const std::uint32_t role = ATSPI_ROLE_PUSH_BUTTON;
  // Role n is bit n % 32 of word n / 32. Push button is 43 in AT-SPI, so it is bit 11 of word 1.
  // The size test treats a rule with too few words as not naming the role.
  const bool role_named = role / 32 < roles.size() && ((roles[role / 32] >> (role % 32)) & 1) != 0;
  // A match type other than ANY is taken as no limit on roles, whatever the words hold.
  const bool role_matches = role_match == ATSPI_Collection_MATCH_ANY ? role_named : true;
  bool interfaces_match = true;
  for (const std::string& name : interfaces) {
    // Interfaces are compared by their short names, and each one asked for must be among the two a
    // button has. An empty list rules nothing out.
    interfaces_match = interfaces_match && (name == "Action" || name == "Component");
  }
  DBusMessageIter items;
  dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "(so)", &items);
  // True for a rule that narrows by neither role nor interface. It is used just for kBulkStranger,
  // whose extra object turns up in narrowed queries and is absent from the unrestricted one.
  const bool all = role_match != ATSPI_Collection_MATCH_ANY && interfaces.empty();
  if (role_matches && interfaces_match) {
    for (int i = 0; i < kButtons; ++i) {
      // The paths stay right, but the references name a connection other than the application's
      // own.
      const std::string owner = behaviour == Behaviour::kBulkElsewhere ? ":1.9999" : bus_name;
      append_object(&items, owner, path_of(Node{Kind::kButton, i}));
    }
  }
  if (behaviour == Behaviour::kBulkFull) {
    // Fills the list up to the count asked for. With a count of 10 and the buttons matching, i
    // runs from 3 to 9 and adds 1003 to 1009, ten entries in all. node_at knows none of these
    // numbers, so a call to one of them gets UnknownObject.
    for (dbus_int32_t i = role_matches && interfaces_match ? kButtons : 0; i < count; ++i) {
      append_object(&items, bus_name, "/org/a11y/atspi/accessible/" + std::to_string(1000 + i));
    }
  }
  if (behaviour == Behaviour::kBulkStranger && !all) {
    // Another reference that does not resolve: node_at has no object 77.
    append_object(&items, bus_name, "/org/a11y/atspi/accessible/77");
  }
  dbus_message_iter_close_container(iter, &items);
}

}  // namespace

std::optional<Behaviour> behaviour_named(const std::string& name) {
  static const struct {
    const char* name;
    Behaviour behaviour;
  } names[] = {
      {"plain", Behaviour::kPlain},
      {"slow", Behaviour::kSlow},
      {"outside", Behaviour::kOutside},
      {"bad-name", Behaviour::kBadName},
      {"huge-name", Behaviour::kHugeName},
      {"press-drops", Behaviour::kPressDrops},
      {"long-title", Behaviour::kLongTitle},
      {"bulk", Behaviour::kBulk},
      {"twice-named", Behaviour::kTwiceNamed},
      {"bulk-elsewhere", Behaviour::kBulkElsewhere},
      {"bulk-full", Behaviour::kBulkFull},
      {"bulk-stranger", Behaviour::kBulkStranger},
      {"bulk-no-list", Behaviour::kBulkNoList},
  };
  for (const auto& entry : names) {
    if (name == entry.name) return entry.behaviour;
  }
  // An unlisted name is refused by main, so a new behaviour cannot be chosen until it has a row
  // above.
  return std::nullopt;
}

Tree::Tree(Behaviour behaviour, std::string bus_name, std::optional<std::string> direct_address)
    : behaviour_(behaviour),
      bus_name_(std::move(bus_name)),
      direct_address_(std::move(direct_address)) {}

// Chooses by the member's name alone and does not look at the interface. Nothing in the tree
// changes, so a repeated call gets the same answer, and pressing a button has no effect.
// `over_direct` matters to two behaviours, kBadName and kPressDrops.
Answer Tree::answer(DBusMessage* call, bool over_direct) const {
  Answer answer;
  const char* member_text = dbus_message_get_member(call);
  const char* path_text = dbus_message_get_path(call);
  const std::string member = member_text != nullptr ? member_text : "";
  const Node node = node_at(path_text != nullptr ? path_text : "", behaviour_);
  // Slow in its window's widgets: the application's own root answers at once.
  if (behaviour_ == Behaviour::kSlow && node.kind != Kind::kRoot) answer.delay_ms = kSlowAnswerMs;
  // Comes after the delay is set, so with kSlow an unknown path is refused late as well.
  if (node.kind == Kind::kNone) {
    answer.reply = error_reply(call, DBUS_ERROR_UNKNOWN_OBJECT);
    return answer;
  }
  // Filled step by step below and handed over at the end. The error branches put an error in
  // answer.reply and let this one go, even if partly filled.
  Message reply(dbus_message_new_method_return(call));
  DBusMessageIter iter;
  dbus_message_iter_init_append(reply.get(), &iter);

  if (member == "Get") {
    const char* interface = nullptr;
    const char* property = nullptr;
    if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                               &property, DBUS_TYPE_INVALID)) {
      answer.reply = error_reply(call, DBUS_ERROR_INVALID_ARGS);
      return answer;
    }
    // In the other behaviours the property falls through to append_property, which does not know
    // it, and the caller gets UnknownProperty.
    if (std::strcmp(property, "ToolkitName") == 0 && node.kind == Kind::kRoot &&
        answers_in_bulk(behaviour_)) {
      DBusMessageIter variant;
      const char* toolkit = "gtk";
      dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "s", &variant);
      dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &toolkit);
      dbus_message_iter_close_container(&iter, &variant);
    } else if (!append_property(&iter, property, node, behaviour_, over_direct, bus_name_,
                                &answer.corrupt)) {
      answer.reply = error_reply(call, DBUS_ERROR_UNKNOWN_PROPERTY);
      return answer;
    }
  } else if (member == "GetAll" && answers_in_bulk(behaviour_)) {
    DBusMessageIter entries;
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &entries);
    // Each name must be one append_property knows, since its result is not checked below and a
    // refusal would leave an entry without a value. NActions is left out, though Get answers it.
    std::vector<std::string> names = {"Name", "Description", "AccessibleId", "Parent",
                                      "ChildCount"};
    if (behaviour_ == Behaviour::kTwiceNamed) names.push_back("Name");
    for (std::size_t i = 0; i < names.size(); ++i) {
      DBusMessageIter entry;
      dbus_message_iter_open_container(&entries, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
      const char* name = names[i].c_str();
      dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
      // Index 5 exists only for kTwiceNamed, as five names come before it. Adding a property to
      // the list would move the second "Name" and this test with it. The reply then holds the real
      // name first and a different one under the same key.
      if (i == 5) {  // the second "Name"
        DBusMessageIter variant;
        const char* other = "Not this one";
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &other);
        dbus_message_iter_close_container(&entry, &variant);
      } else {
        append_property(&entry, names[i], node, behaviour_, over_direct, bus_name_,
                        &answer.corrupt);
      }
      dbus_message_iter_close_container(&entries, &entry);
    }
    // Known on the window alone; on any other node the call ends as UnknownMethod.
    dbus_message_iter_close_container(&iter, &entries);
  } else if (member == "GetMatches" && node.kind == Kind::kWindow && answers_in_bulk(behaviour_)) {
    append_matches(&iter, call, behaviour_, bus_name_);
  } else if (member == "Set") {
    // The registry sets the application's id as it embeds it.
  } else if (member == "GetRole") {
    // The default covers the buttons and the chain nodes, and is the role that append_matches
    // compares with the rule.
    dbus_uint32_t role = ATSPI_ROLE_PUSH_BUTTON;
    if (node.kind == Kind::kRoot) role = ATSPI_ROLE_APPLICATION;
    if (node.kind == Kind::kWindow || node.kind == Kind::kElsewhere) role = ATSPI_ROLE_FRAME;
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &role);
  } else if (member == "GetState") {
    // AT-SPI sends states as two 32-bit words, the low one first. These four all lie below bit 32,
    // so the second word is 0.
    const std::uint64_t states = 1ull << ATSPI_STATE_ENABLED | 1ull << ATSPI_STATE_SENSITIVE |
                                 1ull << ATSPI_STATE_VISIBLE | 1ull << ATSPI_STATE_SHOWING;
    DBusMessageIter words;
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "u", &words);
    for (const dbus_uint32_t word : {static_cast<dbus_uint32_t>(states & 0xffffffffu),
                                     static_cast<dbus_uint32_t>(states >> 32)}) {
      dbus_message_iter_append_basic(&words, DBUS_TYPE_UINT32, &word);
    }
    dbus_message_iter_close_container(&iter, &words);
  } else if (member == "GetInterfaces") {
    std::vector<const char*> interfaces = {ATSPI_DBUS_INTERFACE_ACCESSIBLE,
                                           ATSPI_DBUS_INTERFACE_COMPONENT};
    if (node.kind == Kind::kButton || node.kind == Kind::kChain) {
      interfaces.push_back(ATSPI_DBUS_INTERFACE_ACTION);
    }
    if (node.kind == Kind::kRoot) interfaces.push_back(ATSPI_DBUS_INTERFACE_APPLICATION);
    // Advertised under the same condition that lets GetMatches answer, so a client that checks
    // first does not run into UnknownMethod.
    if (node.kind == Kind::kWindow && answers_in_bulk(behaviour_)) {
      interfaces.push_back(ATSPI_DBUS_INTERFACE_COLLECTION);
    }
    DBusMessageIter names;
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "s", &names);
    for (const char* name : interfaces)
      dbus_message_iter_append_basic(&names, DBUS_TYPE_STRING, &name);
    dbus_message_iter_close_container(&iter, &names);
  } else if (member == "GetChildren") {
    DBusMessageIter items;
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(so)", &items);
    for (const Node& child : children_of(node, behaviour_)) {
      append_object(&items, bus_name_, path_of(child));
    }
    dbus_message_iter_close_container(&iter, &items);
  } else if (member == "GetChildAtIndex") {
    // Starts at -1, so arguments that cannot be read count as out of range, which gives the null
    // reference and not an error.
    dbus_int32_t index = -1;
    dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID);
    const std::vector<Node> children = children_of(node, behaviour_);
    append_object(&iter, bus_name_,
                  index >= 0 && static_cast<std::size_t>(index) < children.size()
                      ? path_of(children[static_cast<std::size_t>(index)])
                      : "/org/a11y/atspi/null");
  } else if (member == "GetExtents") {
    // The box left for the root and the chain nodes. The coordinate type in the call is not read,
    // so screen and window coordinates get the same numbers.
    dbus_int32_t box[4] = {0, 0, 10, 10};
    if (node.kind == Kind::kWindow) {
      const dbus_int32_t window[4] = {0, 0, 400, 300};
      std::memcpy(box, window, sizeof box);
    } else if (node.kind == Kind::kButton) {
      // The buttons start at x = 10, 120 and 230, with a gap of 10 between them; the last ends at
      // 330, inside the window's 400.
      const dbus_int32_t button[4] = {10 + 110 * node.button, 20, 100, 30};
      std::memcpy(box, button, sizeof box);
    } else if (node.kind == Kind::kElsewhere) {
      const dbus_int32_t elsewhere[4] = {500, 0, 100, 100};
      std::memcpy(box, elsewhere, sizeof box);
    }
    DBusMessageIter fields;
    dbus_message_iter_open_container(&iter, DBUS_TYPE_STRUCT, nullptr, &fields);
    for (const dbus_int32_t part : box)
      dbus_message_iter_append_basic(&fields, DBUS_TYPE_INT32, &part);
    dbus_message_iter_close_container(&iter, &fields);
  } else if (member == "GetName" && (node.kind == Kind::kButton || node.kind == Kind::kChain)) {
    const char* action = "click";  // the one action, whatever the index
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &action);
  } else if (member == "DoAction" && (node.kind == Kind::kButton || node.kind == Kind::kChain)) {
    const dbus_bool_t done = TRUE;
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_BOOLEAN, &done);
    // A boolean has no text to spoil, so the marker goes in as a second argument. Once its bytes
    // are made invalid, a receiver that validates messages drops the connection, although the
    // press was accepted. Over the bus the reply is a plain TRUE.
    if (behaviour_ == Behaviour::kPressDrops && over_direct) {
      const char* marker = kCorruptMarker;
      dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &marker);
      answer.corrupt = true;
    }
  } else if (member == "GetApplicationBusAddress" && node.kind == Kind::kRoot) {
    // Set when the tree was built without a direct address; the root itself exists, but this one
    // call is refused as if it did not.
    if (!direct_address_) {
      answer.reply = error_reply(call, DBUS_ERROR_UNKNOWN_OBJECT);
      return answer;
    }
    const char* address = direct_address_->c_str();
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &address);
  } else {
    // Also reached by known members on the wrong kind of node, such as DoAction on the window, and
    // by GetAll when the behaviour does not answer in bulk.
    answer.reply = error_reply(call, DBUS_ERROR_UNKNOWN_METHOD);
    return answer;
  }
  answer.reply = std::move(reply);
  return answer;
}

}  // namespace atspi_bridge::hostile
