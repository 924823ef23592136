// The AT-SPI requests the bridge makes of one accessible object, each one round trip (children:
// one, or one per child past a count), each read fresh: nothing of an answer is kept.
#ifndef ATSPI_BRIDGE_ACCESSIBLE_H
#define ATSPI_BRIDGE_ACCESSIBLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <atspi/atspi-constants.h>

#include "dbus_link.h"

namespace atspi_bridge {

// The object path of an application's own accessible, under its bus name.
constexpr char kApplicationRootPath[] = "/org/a11y/atspi/accessible/root";
// The path that stands for "no object" (the parent of the desktop).
constexpr char kNullPath[] = "/org/a11y/atspi/null";

// The desktop: the registry's root, whose children are the applications' roots.
ObjectRef desktop();

// The interfaces the bridge uses, as bits.
enum Interface : unsigned {
  kAction = 1u << 0,
  kComponent = 1u << 1,
  kEditableText = 1u << 2,
  kText = 1u << 3,
  kValue = 1u << 4,
  kCollection = 1u << 5,
};

struct Extents {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The most children one AXChildren read lists: a table of a million cells costs this many round
// trips, not a million (and the walk above never takes more than 512 elements in all).
constexpr std::size_t kChildrenLimit = 1024;
// The most characters one text read asks for: the program reads at most 1024 UTF-16 units of a
// value, and only needs to know whether there were more.
constexpr std::int32_t kTextLimit = 4096;

AXError get_role(const ObjectRef& object, std::uint32_t* role);
// Name, Description or AccessibleId of org.a11y.atspi.Accessible.
AXError get_accessible_string(const ObjectRef& object, const char* property, std::string* text);
AXError get_parent(const ObjectRef& object, ObjectRef* parent);
// The first `limit` children, in order.
AXError get_children(const ObjectRef& object, std::size_t limit, std::vector<ObjectRef>* children);
// The state set as a 64-bit mask, bit n for AtspiStateType n.
AXError get_states(const ObjectRef& object, std::uint64_t* states);
AXError get_interfaces(const ObjectRef& object, unsigned* interfaces);
// In screen coordinates.
AXError get_extents(const ObjectRef& object, Extents* extents);
// The whole text, up to kTextLimit characters.
AXError get_text(const ObjectRef& object, std::string* text);
AXError get_current_value(const ObjectRef& object, double* value);
// The number of actions (the Action interface's NActions), and the non-localized name of one:
// GetActions gives each action's localized name, which is empty in Chromium and "Klicken" for
// GTK's "click" under a German locale.
AXError get_action_count(const ObjectRef& object, std::int32_t* count);
AXError get_action_name(const ObjectRef& object, std::int32_t index, std::string* name);
AXError do_action(const ObjectRef& object, std::int32_t index);
AXError set_text_contents(const ObjectRef& object, const std::string& text);
// The Component interface's GrabFocus: success when the toolkit says it took the focus.
AXError grab_focus(const ObjectRef& object);
// The registry's synthesized keyboard (DeviceEventController.GenerateKeyboardEvent, which the
// registry makes with the X server's XTest): `keycode` is a key code, a key symbol or a modifier
// mask, and `text` the string to type, as `type` says.
AXError generate_keyboard_event(std::int32_t keycode, const std::string& text,
                                AtspiKeySynthType type);

// The Text interface's length in characters; its selections and caret (GetNSelections, the first
// selection's GetSelection, CaretOffset); and a selection made: SetSelection(0, …) in place of the
// first when `replace_first`, else AddSelection.
struct TextSelection {
  std::int32_t selections = 0;
  std::int32_t start = 0;  // of the first selection; 0 when there is none
  std::int32_t end = 0;
  std::int32_t caret = -1;
};
AXError get_character_count(const ObjectRef& object, std::int32_t* count);
AXError get_text_selection(const ObjectRef& object, TextSelection* selection);
AXError select_text(const ObjectRef& object, bool replace_first, std::int32_t start,
                    std::int32_t end);

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_ACCESSIBLE_H
