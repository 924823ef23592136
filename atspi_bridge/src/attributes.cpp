// The live desktop as the backend beneath the accessibility entry points: each AXUIElement call
// answers from AT-SPI, through the accessibility bus, with the platform's AXError codes; every
// attribute is read at every call (the mapping table is in the bridge's README).
#include <atspi/atspi-constants.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "accessible.h"
#include "applications.h"
#include "dbus_link.h"
#include "element.h"
#include "idle_time.h"
#include "macsim/cf/backend.h"
#include "macsim/cf/object.h"
#include "macsim/cf/utf.h"
#include "macsim/macsim.h"
#include "mapping.h"
#include "request_context.h"
#include "roles.h"
#include "typing.h"
#include "window_number.h"

using macsim::cf::ElementIdentity;
using macsim::cf::Object;

namespace atspi_bridge {

namespace {

// The most bytes of a string converted. The program reads at most 1024 UTF-16 units of any
// string and needs to know only whether there were more; a cut at 16384 bytes, on a character
// boundary, keeps more than 4000 characters (each at least one unit), so every answer stays the
// same, and a name of 100 MB costs what one of 16 KB does.
constexpr std::size_t kStringCutBytes = 16384;

// A D-Bus string is valid UTF-8, so the strict conversion always succeeds on what arrives.
AXError new_string(const std::string& utf8, CFTypeRef* value) {
  std::size_t size = utf8.size();
  if (size > kStringCutBytes) {
    size = kStringCutBytes;
    while (size > 0 && (static_cast<unsigned char>(utf8[size]) & 0xC0) == 0x80) --size;
  }
  std::u16string text;
  if (!macsim::cf::utf8_to_utf16(reinterpret_cast<const unsigned char*>(utf8.data()), size,
                                 &text)) {
    return kAXErrorFailure;
  }
  *value = macsim::cf::new_string(std::move(text), true);
  return kAXErrorSuccess;
}

// The most actions whose names are asked for a press: the press is the first action in every
// toolkit seen, GTK's tree cells give it third, and GTK 4's labels offer a dozen that never press.
constexpr std::int32_t kActionsAsked = 16;

// The state set, with a defunct object (one its toolkit has let go) reported as gone.
AXError live_states(const ObjectRef& object, std::uint64_t* states) {
  if (const AXError code = get_states(object, states)) {
    return code;
  }
  return has_state(*states, ATSPI_STATE_DEFUNCT) ? kAXErrorInvalidUIElement : kAXErrorSuccess;
}

AXError require(Element& element, unsigned interface) {
  unsigned interfaces = 0;
  if (const AXError code = element.interfaces(&interfaces)) {
    return code;
  }
  return (interfaces & interface) != 0 ? kAXErrorSuccess : kAXErrorAttributeUnsupported;
}

// Extents on screen; an object that the toolkit does not place on the screen has no value.
AXError on_screen_extents(Element& element, Extents* extents) {
  if (const AXError code = require(element, kComponent)) {
    return code;
  }
  if (const AXError code = get_extents(element.ref(), extents)) {
    return code;
  }
  return is_placed(*extents) ? kAXErrorSuccess : kAXErrorNoValue;
}

AXError string_attribute(const ObjectRef& object, const char* property, bool empty_is_value,
                         CFTypeRef* value) {
  std::string text;
  if (const AXError code = get_accessible_string(object, property, &text)) {
    return code;
  }
  if (text.empty() && !empty_is_value) {
    return kAXErrorNoValue;
  }
  return new_string(text, value);
}

AXError value_attribute(Element& element, CFTypeRef* value) {
  unsigned interfaces = 0;
  if (const AXError code = element.interfaces(&interfaces)) {
    return code;
  }
  if ((interfaces & kText) != 0) {
    std::string text;
    if (const AXError code = get_text(element.ref(), &text)) {
      return code;
    }
    const std::optional<std::string> own = text_value(text);
    return own ? new_string(*own, value) : kAXErrorNoValue;
  }
  if ((interfaces & kValue) != 0) {
    double number = 0;
    if (const AXError code = get_current_value(element.ref(), &number)) {
      return code;
    }
    *value = macsim::cf::new_real(number, true);
    return kAXErrorSuccess;
  }
  return kAXErrorAttributeUnsupported;
}

// Whether a parent lists `child`: what the toolkit reports as showing, or as visible and placed
// on the screen (scrolled out of view), as a window on macOS lists no item of a closed menu. A
// child whose states or extents cannot be read is listed: the walk finds out what it is.
bool listed(const ObjectRef& child) {
  std::uint64_t states = 0;
  if (get_states(child, &states) != kAXErrorSuccess) {
    return true;
  }
  switch (listing_by_states(states)) {
    case Listing::listed:
      return true;
    case Listing::not_listed:
      return false;
    case Listing::by_extents:
      break;
  }
  Extents extents;
  // Without the Component interface nothing tells where it is (GTK 4's stack pages).
  return get_extents(child, &extents) != kAXErrorSuccess || listed_by_extents(extents);
}

AXError children_attribute(const ObjectRef& object, CFTypeRef* value) {
  std::vector<ObjectRef> children;
  if (const AXError code = get_children(object, kChildrenLimit, &children)) {
    return code;
  }
  Object* array = macsim::cf::new_array(true);
  for (const ObjectRef& child : children) {
    if (listed(child)) macsim::cf::array_append(array, new_reference(child, false));
  }
  *value = array;
  return kAXErrorSuccess;
}

AXError windows_array(pid_t pid, CFTypeRef* value) {
  std::vector<ObjectRef> windows;
  if (const AXError code = application_windows(pid, &windows)) {
    return code;
  }
  Object* array = macsim::cf::new_array(true);
  for (const ObjectRef& window : windows) {
    macsim::cf::array_append(array, new_reference(window, false));
  }
  *value = array;
  return kAXErrorSuccess;
}

// A text is set through EditableText, or typed into an object that has a text and a place on the
// screen to take the focus (Chromium implements no EditableText).
bool can_set_text(unsigned interfaces) {
  return (interfaces & kEditableText) != 0 ||
         ((interfaces & kText) != 0 && (interfaces & kComponent) != 0);
}

// The index of the first action that presses, or -1.
AXError press_action_index(Element& element, std::int32_t* index) {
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
  for (std::int32_t i = 0; i < count && i < kActionsAsked; ++i) {
    std::string name;
    if (const AXError code = get_action_name(element.ref(), i, &name)) {
      return code;
    }
    if (is_press_action(name)) {
      *index = i;
      break;
    }
  }
  return kAXErrorSuccess;
}

// The element calls are made only on identities that reach() found to be the bridge's elements.
Element& own(ElementIdentity& identity) { return static_cast<Element&>(identity); }

// Needs no preparation (the bus is connected at the first call that needs it) and waits no latency
// of its own: its round trips are real. Permission and an element that has gone are found by the
// calls to the bus themselves.
class AtspiBackend : public macsim::cf::Backend {
 public:
  void prepare() override {}
  std::uint64_t call_latency_us() const override { return 0; }

  void begin_request() override { RequestContext::current().begin(); }
  void end_request() override { RequestContext::current().end(); }

  bool trusted() override { return Link::instance().bus_answers(); }
  double seconds_since_last_input() override { return atspi_bridge::seconds_since_last_input(); }

  AXError reach(ElementIdentity& identity) override {
    if (dynamic_cast<Element*>(&identity) == nullptr &&
        dynamic_cast<macsim::cf::ApplicationIdentity*>(&identity) == nullptr) {
      return kAXErrorInvalidUIElement;
    }
    return kAXErrorSuccess;
  }

  // The attributes of the application element for `pid`.
  AXError copy_application_attribute(pid_t pid, const std::string& name, CFTypeRef* value) override;
  // Success: `*value` is a new object, +1 for the program.
  AXError copy_attribute(ElementIdentity& identity, const std::string& name,
                         CFTypeRef* value) override;
  // ["AXPress"] when one of the object's actions presses, else empty.
  AXError copy_action_names(ElementIdentity& identity, CFArrayRef* names) override;
  AXError attribute_settable(ElementIdentity& identity, const std::string& name,
                             Boolean* settable) override;
  AXError perform_action(ElementIdentity& identity, const std::string& action) override;
  AXError set_attribute(ElementIdentity& identity, const std::string& name,
                        const Object& value) override;
  AXError pid(ElementIdentity& identity, pid_t* out) override {
    return Link::instance().pid_of(own(identity).ref().bus, out);
  }
  AXError window(ElementIdentity& identity, CGWindowID* out) override;
};

}  // namespace

AXError AtspiBackend::copy_attribute(ElementIdentity& identity, const std::string& name,
                                     CFTypeRef* value) {
  Element& element = own(identity);
  const ObjectRef& object = element.ref();
  if (name == "AXRole") {
    std::uint32_t role = 0;
    if (const AXError code = get_role(object, &role)) {
      return code;
    }
    const std::optional<std::string> ax = ax_role(role);
    return ax ? new_string(*ax, value) : kAXErrorInvalidUIElement;
  }
  if (name == "AXTitle") return string_attribute(object, "Name", true, value);
  if (name == "AXDescription") return string_attribute(object, "Description", true, value);
  if (name == "AXIdentifier") return string_attribute(object, "AccessibleId", false, value);
  if (name == "AXValue") return value_attribute(element, value);
  if (name == "AXPosition" || name == "AXSize") {
    Extents extents;
    if (const AXError code = on_screen_extents(element, &extents)) {
      return code;
    }
    *value =
        name == "AXPosition"
            ? macsim::cf::new_ax_value(kAXValueTypeCGPoint, extents.x, extents.y, true)
            : macsim::cf::new_ax_value(kAXValueTypeCGSize, extents.width, extents.height, true);
    return kAXErrorSuccess;
  }
  if (name == "AXEnabled" || name == "AXFocused") {
    std::uint64_t states = 0;
    if (const AXError code = live_states(object, &states)) {
      return code;
    }
    const bool on =
        name == "AXEnabled" ? is_enabled(states) : has_state(states, ATSPI_STATE_FOCUSED);
    *value = macsim::cf::boolean_object(on, true);
    return kAXErrorSuccess;
  }
  if (name == "AXChildren") return children_attribute(object, value);
  if (name == "AXParent") {
    ObjectRef parent;
    if (const AXError code = get_parent(object, &parent)) {
      return code;
    }
    if (parent.path == kNullPath || parent.bus.empty()) {
      return kAXErrorNoValue;
    }
    *value = new_reference(parent, true);
    return kAXErrorSuccess;
  }
  if (name == "AXWindow") {
    ObjectRef window;
    bool is_itself = false;
    if (const AXError code = top_level_window(object, &window, &is_itself)) {
      return code;
    }
    if (is_itself) {
      return kAXErrorAttributeUnsupported;  // a window lies in no window
    }
    *value = new_reference(window, true);
    return kAXErrorSuccess;
  }
  return kAXErrorAttributeUnsupported;
}

AXError AtspiBackend::copy_application_attribute(pid_t pid, const std::string& name,
                                                 CFTypeRef* value) {
  std::vector<ObjectRef> roots;
  if (const AXError code = application_roots(pid, &roots)) {
    return code;
  }
  if (name == "AXRole") return new_string("AXApplication", value);
  if (name == "AXTitle") return string_attribute(roots.front(), "Name", true, value);
  if (name == "AXWindows" || name == "AXChildren") return windows_array(pid, value);
  return kAXErrorAttributeUnsupported;
}

AXError AtspiBackend::attribute_settable(ElementIdentity& identity, const std::string& name,
                                         Boolean* settable) {
  Element& element = own(identity);
  *settable = 0;
  if (name != "AXValue") {
    // Read-only, where the object has the attribute at all.
    return kAXErrorSuccess;
  }
  unsigned interfaces = 0;
  if (const AXError code = element.interfaces(&interfaces)) {
    return code;
  }
  if (!can_set_text(interfaces)) {
    return kAXErrorSuccess;
  }
  std::uint64_t states = 0;
  if (const AXError code = live_states(element.ref(), &states)) {
    return code;
  }
  *settable = is_editable(states) ? 1 : 0;
  return kAXErrorSuccess;
}

AXError AtspiBackend::set_attribute(ElementIdentity& identity, const std::string& name,
                                    const Object& value) {
  Element& element = own(identity);
  if (name != "AXValue") {
    return kAXErrorAttributeUnsupported;
  }
  unsigned interfaces = 0;
  if (const AXError code = element.interfaces(&interfaces)) {
    return code;
  }
  if (!can_set_text(interfaces)) {
    return kAXErrorAttributeUnsupported;
  }
  if (value.kind != macsim::cf::Kind::string) {
    return kAXErrorIllegalArgument;
  }
  const std::string text = macsim::cf::utf16_to_utf8(value.payload->text);
  if (text.find('\0') != std::string::npos) {
    return kAXErrorIllegalArgument;  // a D-Bus string cannot hold it
  }
  return (interfaces & kEditableText) != 0 ? set_text_contents(element.ref(), text)
                                           : type_text(element.ref(), text);
}

AXError AtspiBackend::copy_action_names(ElementIdentity& identity, CFArrayRef* names) {
  Element& element = own(identity);
  std::int32_t index = -1;
  if (const AXError code = press_action_index(element, &index)) {
    return code;
  }
  Object* array = macsim::cf::new_array(true);
  if (index >= 0) {
    macsim::cf::array_append(array, macsim::cf::new_string(u"AXPress", false));
  }
  *names = reinterpret_cast<CFArrayRef>(array);
  return kAXErrorSuccess;
}

AXError AtspiBackend::perform_action(ElementIdentity& identity, const std::string& action) {
  Element& element = own(identity);
  if (action != "AXPress") {
    return kAXErrorActionUnsupported;
  }
  std::int32_t index = -1;
  if (const AXError code = press_action_index(element, &index)) {
    return code;
  }
  if (index < 0) {
    return kAXErrorActionUnsupported;
  }
  return do_action(element.ref(), index);
}

AXError AtspiBackend::window(ElementIdentity& identity, CGWindowID* number) {
  Element& element = own(identity);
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

}  // namespace atspi_bridge

namespace macsim::cf {

Backend& backend() {
  static Backend* const live_desktop = new atspi_bridge::AtspiBackend();  // never destroyed
  return *live_desktop;
}

}  // namespace macsim::cf
