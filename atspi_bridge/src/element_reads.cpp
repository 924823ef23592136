#include "element_reads.h"

#include <atspi/atspi-constants.h>

#include <optional>

#include "applications.h"
#include "mapping.h"
#include "roles.h"
#include "window_number.h"

namespace atspi_bridge {

namespace {

// The most actions whose names are asked for a press: the press is the first action in every
// toolkit seen, GTK's tree cells give it third, and GTK 4's labels offer a dozen that never press.
constexpr std::int32_t kActionsAsked = 16;

AXError require(const Element& element, unsigned interface) {
  unsigned interfaces = 0;
  if (const AXError code = element.interfaces(&interfaces)) {
    return code;
  }
  return (interfaces & interface) != 0 ? kAXErrorSuccess : kAXErrorAttributeUnsupported;
}

}  // namespace

AXError read_role(const ObjectRef& object, std::string* role) {
  std::uint32_t number = 0;
  if (const AXError code = get_role(object, &number)) {
    return code;
  }
  const std::optional<std::string> ax = ax_role(number);
  if (!ax) return kAXErrorInvalidUIElement;
  *role = *ax;
  return kAXErrorSuccess;
}

AXError read_string(const ObjectRef& object, const char* property, bool empty_is_value,
                    std::string* text) {
  if (const AXError code = get_accessible_string(object, property, text)) {
    return code;
  }
  return text->empty() && !empty_is_value ? kAXErrorNoValue : kAXErrorSuccess;
}

AXError read_value(const Element& element, Value* value) {
  unsigned interfaces = 0;
  if (const AXError code = element.interfaces(&interfaces)) {
    return code;
  }
  if ((interfaces & kText) != 0) {
    std::string text;
    if (const AXError code = get_text(element.ref(), &text)) {
      return code;
    }
    std::optional<std::string> own = text_value(text);
    if (!own) return kAXErrorNoValue;
    value->is_number = false;
    value->text = std::move(*own);
    return kAXErrorSuccess;
  }
  if ((interfaces & kValue) != 0) {
    if (const AXError code = get_current_value(element.ref(), &value->number)) {
      return code;
    }
    value->is_number = true;
    return kAXErrorSuccess;
  }
  return kAXErrorAttributeUnsupported;
}

AXError read_extents(const Element& element, Extents* extents) {
  if (const AXError code = require(element, kComponent)) {
    return code;
  }
  if (const AXError code = get_extents(element.ref(), extents)) {
    return code;
  }
  return is_placed(*extents) ? kAXErrorSuccess : kAXErrorNoValue;
}

AXError read_states(const ObjectRef& object, std::uint64_t* states) {
  if (const AXError code = get_states(object, states)) {
    return code;
  }
  return has_state(*states, ATSPI_STATE_DEFUNCT) ? kAXErrorInvalidUIElement : kAXErrorSuccess;
}

// As a window on macOS lists no item of a closed menu. A child whose states or extents cannot be
// read is listed: the walk finds out what it is. While calls are noted, a child whose states are
// not read yet is kAXErrorNotRead.
AXError read_listing(const ObjectRef& child, bool* shown) {
  *shown = true;
  std::uint64_t states = 0;
  const AXError code = get_states(child, &states);
  if (code == kAXErrorNotRead) return code;
  if (code != kAXErrorSuccess) return kAXErrorSuccess;
  switch (listing_by_states(states)) {
    case Listing::listed:
      return kAXErrorSuccess;
    case Listing::not_listed:
      *shown = false;
      return kAXErrorSuccess;
    case Listing::by_extents:
      break;
  }
  Extents extents;
  // Without the Component interface nothing tells where it is (GTK 4's stack pages).
  const AXError placed = get_extents(child, &extents);
  if (placed == kAXErrorNotRead) return placed;
  *shown = placed != kAXErrorSuccess || listed_by_extents(extents);
  return kAXErrorSuccess;
}

AXError read_listed_children(const ObjectRef& object, std::vector<ObjectRef>* children) {
  std::vector<ObjectRef> all;
  if (const AXError code = get_children(object, kChildrenLimit, &all)) {
    return code;
  }
  children->clear();
  AXError pending = kAXErrorSuccess;
  for (ObjectRef& child : all) {
    bool shown = true;
    // Every child's states are asked together while noting.
    if (read_listing(child, &shown) == kAXErrorNotRead) {
      pending = kAXErrorNotRead;
    } else if (shown) {
      children->push_back(std::move(child));
    }
  }
  return pending;
}

AXError read_press_index(const Element& element, std::int32_t* index) {
  *index = -1;
  unsigned interfaces = 0;
  if (const AXError code = element.interfaces(&interfaces)) {
    return code;
  }
  if ((interfaces & kAction) == 0) {
    return kAXErrorSuccess;
  }
  std::int32_t count = 0;
  if (const AXError code = get_action_count(element.ref(), &count)) {
    return code;
  }
  // In order until one presses; while calls are noted, every name not read yet is noted at once
  // (one round trip for all of them), and the order decides once all are in.
  AXError pending = kAXErrorSuccess;
  for (std::int32_t i = 0; i < count && i < kActionsAsked; ++i) {
    std::string name;
    const AXError code = get_action_name(element.ref(), i, &name);
    if (code == kAXErrorNotRead) {
      pending = code;
    } else if (pending == kAXErrorSuccess) {
      if (code != kAXErrorSuccess) return code;
      if (is_press_action(name)) {
        *index = i;
        break;
      }
    }
  }
  return pending;
}

AXError read_value_settable(const Element& element, bool* settable) {
  *settable = false;
  unsigned interfaces = 0;
  if (const AXError code = element.interfaces(&interfaces)) {
    return code;
  }
  if (!can_set_text(interfaces)) {
    return kAXErrorSuccess;
  }
  std::uint64_t states = 0;
  if (const AXError code = read_states(element.ref(), &states)) {
    return code;
  }
  *settable = is_editable(states);
  return kAXErrorSuccess;
}

AXError read_window_number(const Element& element, std::uint32_t* number) {
  ObjectRef parent;
  if (const AXError code = parent_in_request(element.ref(), &parent)) {
    return code;
  }
  if (parent.path != kApplicationRootPath || element.ref().path == kApplicationRootPath) {
    return kAXErrorNoValue;  // not a top-level window
  }
  *number = window_number(element.ref().path);
  return kAXErrorSuccess;
}

bool can_set_text(unsigned interfaces) {
  return (interfaces & kEditableText) != 0 ||
         ((interfaces & kText) != 0 && (interfaces & kComponent) != 0);
}

}  // namespace atspi_bridge
