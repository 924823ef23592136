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
#include "element_reads.h"
#include "idle_time.h"
#include "macsim/cf/backend.h"
#include "macsim/cf/object.h"
#include "macsim/cf/utf.h"
#include "macsim/macsim.h"
#include "mapping.h"
#include "read_ahead.h"
#include "request_context.h"
#include "typing.h"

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

AXError string_attribute(const ObjectRef& object, const char* property, bool empty_is_value,
                         CFTypeRef* value) {
  std::string text;
  if (const AXError code = read_string(object, property, empty_is_value, &text)) {
    return code;
  }
  return new_string(text, value);
}

AXError value_attribute(const Element& element, CFTypeRef* value) {
  Value read;
  if (const AXError code = read_value(element, &read)) {
    return code;
  }
  if (read.is_number) {
    *value = macsim::cf::new_real(read.number, true);
    return kAXErrorSuccess;
  }
  return new_string(read.text, value);
}

AXError children_attribute(const ObjectRef& object, CFTypeRef* value) {
  std::vector<ObjectRef> children;
  if (const AXError code = read_listed_children(object, &children)) {
    return code;
  }
  Object* array = macsim::cf::new_array(true);
  for (const ObjectRef& child : children) {
    macsim::cf::array_append(array, new_reference(child, false));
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

// A change to the application (a press, a text set) reads what it reads from the application
// itself, never from the request's kept answers: typing reads the text back until it shows.
class Changing {
 public:
  Changing() { RequestContext::current().set_changing(true); }
  ~Changing() { RequestContext::current().set_changing(false); }
  Changing(const Changing&) = delete;
  Changing& operator=(const Changing&) = delete;
};

// The element calls are made only on identities that reach() found to be the bridge's elements.
const Element& own(ElementIdentity& identity) { return static_cast<const Element&>(identity); }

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
  // The calls that the slots need are sent together (read_ahead.h), and each slot is then
  // answered as copy_attribute answers it.
  AXError copy_multiple_attributes(ElementIdentity& identity, const std::vector<std::string>& names,
                                   bool stop_on_error, CFArrayRef* values) override;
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
  const Element& element = own(identity);
  const ObjectRef& object = element.ref();
  if (name == "AXRole") {
    std::string role;
    if (const AXError code = read_role(object, &role)) {
      return code;
    }
    return new_string(role, value);
  }
  if (name == "AXTitle") return string_attribute(object, "Name", true, value);
  if (name == "AXDescription") return string_attribute(object, "Description", true, value);
  if (name == "AXIdentifier") return string_attribute(object, "AccessibleId", false, value);
  if (name == "AXValue") return value_attribute(element, value);
  if (name == "AXPosition" || name == "AXSize") {
    Extents extents;
    if (const AXError code = read_extents(element, &extents)) {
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
    if (const AXError code = read_states(object, &states)) {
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

AXError AtspiBackend::copy_multiple_attributes(ElementIdentity& identity,
                                               const std::vector<std::string>& names,
                                               bool stop_on_error, CFArrayRef* values) {
  read_ahead_of_batch(own(identity), names);
  return Backend::copy_multiple_attributes(identity, names, stop_on_error, values);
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
  *settable = 0;
  if (name != "AXValue") {
    // Read-only, where the object has the attribute at all.
    return kAXErrorSuccess;
  }
  bool can = false;
  if (const AXError code = read_value_settable(own(identity), &can)) {
    return code;
  }
  *settable = can ? 1 : 0;
  return kAXErrorSuccess;
}

AXError AtspiBackend::set_attribute(ElementIdentity& identity, const std::string& name,
                                    const Object& value) {
  const Changing changing;
  const Element& element = own(identity);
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
  std::int32_t index = -1;
  if (const AXError code = read_press_index(own(identity), &index)) {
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
  const Changing changing;
  const Element& element = own(identity);
  if (action != "AXPress") {
    return kAXErrorActionUnsupported;
  }
  std::int32_t index = -1;
  if (const AXError code = read_press_index(element, &index)) {
    return code;
  }
  if (index < 0) {
    return kAXErrorActionUnsupported;
  }
  return do_action(element.ref(), index);
}

AXError AtspiBackend::window(ElementIdentity& identity, CGWindowID* number) {
  std::uint32_t read = 0;
  if (const AXError code = read_window_number(own(identity), &read)) {
    return code;
  }
  *number = read;
  return kAXErrorSuccess;
}

}  // namespace atspi_bridge

namespace macsim::cf {

Backend& backend() {
  static Backend* const live_desktop = new atspi_bridge::AtspiBackend();  // never destroyed
  return *live_desktop;
}

}  // namespace macsim::cf
