#include "bulk_reads.h"

#include <atspi/atspi-constants.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "accessible.h"
#include "read_ahead.h"
#include "request_context.h"

namespace atspi_bridge {

namespace {

// The roles a rule names: a bit set of five 32-bit words.
constexpr std::uint32_t kRolesNamed = 160;
constexpr int kRoleBits = 8;
using RoleSet = std::array<std::uint32_t, kRolesNamed / 32>;

// The interfaces asked, by the names Collection's rules use.
constexpr struct {
  const char* name;
  Interface bit;
} kInterfaces[] = {
    {"Action", kAction},       {"Collection", kCollection},
    {"Component", kComponent}, {"EditableText", kEditableText},
    {"Text", kText},           {"Value", kValue},
};

// One more than the objects a window may hold to be read in bulk: an answer of that many was cut.
constexpr dbus_int32_t kCount = static_cast<dbus_int32_t>(kReadAheadObjects) + 1;

struct Rule {
  RoleSet roles{};
  AtspiCollectionMatchType role_match = ATSPI_Collection_MATCH_ALL;
  const char* interface = nullptr;  // none: any
};

void append_int32(DBusMessageIter* iter, dbus_int32_t value) {
  dbus_message_iter_append_basic(iter, DBUS_TYPE_INT32, &value);
}

// GetMatches of `rule` below `window`, in the tree's order, at most kCount.
Message query(const ObjectRef& window, const Rule& rule) {
  Message call(dbus_message_new_method_call(window.bus.c_str(), window.path.c_str(),
                                            ATSPI_DBUS_INTERFACE_COLLECTION, "GetMatches"));
  if (!call) return nullptr;
  DBusMessageIter iter;
  DBusMessageIter fields;
  DBusMessageIter list;
  dbus_message_iter_init_append(call.get(), &iter);
  bool made = dbus_message_iter_open_container(&iter, DBUS_TYPE_STRUCT, nullptr, &fields);
  // States: any (an empty set that all match).
  made = made && dbus_message_iter_open_container(&fields, DBUS_TYPE_ARRAY, "i", &list);
  made = made && dbus_message_iter_close_container(&fields, &list);
  append_int32(&fields, ATSPI_Collection_MATCH_ALL);
  // Attributes: any.
  made = made && dbus_message_iter_open_container(&fields, DBUS_TYPE_ARRAY, "{ss}", &list);
  made = made && dbus_message_iter_close_container(&fields, &list);
  append_int32(&fields, ATSPI_Collection_MATCH_ALL);
  made = made && dbus_message_iter_open_container(&fields, DBUS_TYPE_ARRAY, "i", &list);
  for (const std::uint32_t word : rule.roles) append_int32(&list, static_cast<dbus_int32_t>(word));
  made = made && dbus_message_iter_close_container(&fields, &list);
  append_int32(&fields, rule.role_match);
  made = made && dbus_message_iter_open_container(&fields, DBUS_TYPE_ARRAY, "s", &list);
  if (rule.interface != nullptr) {
    dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &rule.interface);
  }
  made = made && dbus_message_iter_close_container(&fields, &list);
  append_int32(&fields, ATSPI_Collection_MATCH_ALL);
  dbus_bool_t invert = FALSE;
  dbus_message_iter_append_basic(&fields, DBUS_TYPE_BOOLEAN, &invert);
  made = made && dbus_message_iter_close_container(&iter, &fields);
  dbus_uint32_t order = ATSPI_Collection_SORT_ORDER_CANONICAL;
  dbus_int32_t count = kCount;
  dbus_bool_t traverse = TRUE;
  made = made && dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &order) &&
         dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &count) &&
         dbus_message_iter_append_basic(&iter, DBUS_TYPE_BOOLEAN, &traverse);
  return made ? std::move(call) : nullptr;
}

// The objects of an answer, each the window's application's; false when the answer is not an
// array of object references, names another application, or was cut.
bool matched(const Reply& reply, const std::string& bus, std::vector<std::string>* paths) {
  DBusMessageIter iter;
  if (reply.error != kAXErrorSuccess || !dbus_message_iter_init(reply.message.get(), &iter) ||
      dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY ||
      dbus_message_iter_get_element_type(&iter) != DBUS_TYPE_STRUCT) {
    return false;
  }
  DBusMessageIter items;
  dbus_message_iter_recurse(&iter, &items);
  for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT;
       dbus_message_iter_next(&items)) {
    if (paths->size() >= static_cast<std::size_t>(kCount) - 1) return false;
    DBusMessageIter fields;
    dbus_message_iter_recurse(&items, &fields);
    const char* name = nullptr;
    const char* path = nullptr;
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING) return false;
    dbus_message_iter_get_basic(&fields, &name);
    if (!dbus_message_iter_next(&fields) ||
        dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_OBJECT_PATH) {
      return false;
    }
    dbus_message_iter_get_basic(&fields, &path);
    if (bus != name) return false;
    paths->push_back(path);
  }
  return true;
}

// The rules, in the order of the queries: all objects, the roles that are named and not 0, each
// bit of the role, each interface.
std::vector<Rule> rules() {
  std::vector<Rule> made(1);
  Rule named;
  named.role_match = ATSPI_Collection_MATCH_ANY;
  for (std::uint32_t role = 1; role < kRolesNamed; ++role)
    named.roles[role / 32] |= 1u << (role % 32);
  made.push_back(named);
  for (int bit = 0; bit < kRoleBits; ++bit) {
    Rule rule;
    rule.role_match = ATSPI_Collection_MATCH_ANY;
    for (std::uint32_t role = 0; role < kRolesNamed; ++role) {
      if ((role >> bit) & 1u) rule.roles[role / 32] |= 1u << (role % 32);
    }
    made.push_back(rule);
  }
  for (const auto& interface : kInterfaces) {
    Rule rule;
    rule.interface = interface.name;
    made.push_back(rule);
  }
  return made;
}

}  // namespace

void read_in_bulk(const ObjectRef& window) {
  const std::vector<Rule> all_rules = rules();
  Link& link = Link::instance();
  // First all objects, to see whether the window is small enough.
  std::vector<Message> first;
  first.push_back(query(window, all_rules[0]));
  if (!first[0]) return;
  std::vector<Reply> answers = link.call_together(window.bus, first, "GetMatches");
  std::vector<std::string> objects;
  if (!matched(answers[0], window.bus, &objects) || objects.empty()) return;

  std::vector<Message> calls;
  for (std::size_t i = 1; i < all_rules.size(); ++i) {
    calls.push_back(query(window, all_rules[i]));
    if (!calls.back()) return;
  }
  answers = link.call_together(window.bus, calls, "GetMatches");
  // Per object: whether its role is named, its role's bits, its interfaces.
  struct Found {
    bool named = false;
    std::uint32_t role = 0;
    unsigned interfaces = 0;
  };
  std::map<std::string, Found> found;
  for (const std::string& path : objects) found[path];
  if (found.size() != objects.size()) return;  // an object named twice
  for (std::size_t i = 0; i < answers.size(); ++i) {
    std::vector<std::string> paths;
    if (!matched(answers[i], window.bus, &paths)) return;
    for (const std::string& path : paths) {
      const auto at = found.find(path);
      if (at == found.end()) return;  // not among all of them
      if (i == 0) {
        at->second.named = true;
      } else if (i <= static_cast<std::size_t>(kRoleBits)) {
        at->second.role |= 1u << (i - 1);
      } else {
        at->second.interfaces |= kInterfaces[i - 1 - kRoleBits].bit;
      }
    }
  }
  RequestReplies& replies = RequestContext::current().replies();
  // A role's answer: a header and one number.
  constexpr std::size_t kRoleAnswerBytes = 64;
  const bool roles_kept = replies.charge(kRoleAnswerBytes * found.size());
  for (const auto& entry : found) {
    const ObjectRef object{window.bus, entry.first};
    link.learn_interfaces(object, entry.second.interfaces);
    // Role 0, or one past what a rule names, is asked alone.
    if (!entry.second.named || !roles_kept) continue;
    const std::string key = RequestReplies::key_of(object.bus, object.path,
                                                   ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetRole", {});
    Message answer(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
    const dbus_uint32_t role = entry.second.role;
    if (answer &&
        dbus_message_append_args(answer.get(), DBUS_TYPE_UINT32, &role, DBUS_TYPE_INVALID)) {
      replies.keep_made(key, std::move(answer));
    }
  }
}

}  // namespace atspi_bridge
