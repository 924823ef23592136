// What the bridge reads of an object for each of the platform's attributes and calls, as plain
// values and the platform's error codes (attributes.cpp makes the platform's objects of them; the
// bridge's README has the mapping). Every read goes through Link: an answer kept within the
// request is used, and while calls are noted (read_ahead.h) a read not yet answered gives
// kAXErrorNotRead.
#ifndef ATSPI_BRIDGE_ELEMENT_READS_H
#define ATSPI_BRIDGE_ELEMENT_READS_H

#include <cstdint>
#include <string>
#include <vector>

#include "accessible.h"
#include "dbus_link.h"
#include "element.h"

namespace atspi_bridge {

// AXRole: the AX name of the object's role; a gone object (ATSPI_ROLE_INVALID) is invalid.
AXError read_role(const ObjectRef& object, std::string* role);
// Name, Description or AccessibleId; an empty one is no value unless `empty_is_value`.
AXError read_string(const ObjectRef& object, const char* property, bool empty_is_value,
                    std::string* text);

// AXValue: a text (without U+FFFC; nothing but those is no value), or a number.
struct Value {
  bool is_number = false;
  std::string text;
  double number = 0;
};
AXError read_value(const Element& element, Value* value);

// AXPosition and AXSize: extents on the screen; an object the toolkit does not place there has no
// value.
AXError read_extents(const Element& element, Extents* extents);

// The state set; a defunct object (one its toolkit has let go) is gone.
AXError read_states(const ObjectRef& object, std::uint64_t* states);

// Whether a parent lists `child` (mapping.h's rule): what the toolkit reports as showing, or as
// visible and placed on the screen. A child whose states or extents cannot be read is listed.
AXError read_listing(const ObjectRef& child, bool* listed);

// AXChildren: the children that the parent lists, in order.
AXError read_listed_children(const ObjectRef& object, std::vector<ObjectRef>* children);

// The index of the first action that presses, or -1.
AXError read_press_index(const Element& element, std::int32_t* index);

// Whether AXValue can be set: a text that can be set through EditableText or typed, on an object
// that is editable.
AXError read_value_settable(const Element& element, bool* settable);

// _AXUIElementGetWindow: the number of a top-level object; no value below the top level.
AXError read_window_number(const Element& element, std::uint32_t* number);

// A text is set through EditableText, or typed into an object that has a text and a place on the
// screen to take the focus (Chromium implements no EditableText).
bool can_set_text(unsigned interfaces);

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_ELEMENT_READS_H
