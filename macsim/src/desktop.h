// The simulated desktop: applications, their windows, and the elements with their attributes,
// actions, injected errors and press effects. Values are kept in the stand-in's own form and made
// into fresh Core Foundation objects at every copy, as a reply from another process would be.
#ifndef MACSIM_SRC_DESKTOP_H
#define MACSIM_SRC_DESKTOP_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "macsim/macsim.h"
#include "object.h"

namespace macsim::detail {

struct Element;

// An attribute value, as the desktop stores it.
struct Value {
  enum class Kind { null, string, boolean, integer, real, point, size, range, ref, array };
  Kind kind = Kind::null;
  std::u16string text;
  bool flag = false;
  std::int64_t integer = 0;  // integer; range location
  std::int64_t length = 0;   // range length
  double first = 0.0;        // real; point x; size width
  double second = 0.0;       // point y; size height
  Element* ref = nullptr;    // owned by the desktop
  std::vector<Value> items;
};

struct Element : std::enable_shared_from_this<Element> {
  std::string id;
  pid_t pid = 0;
  bool has_window = false;
  std::uint32_t window = 0;
  std::map<std::string, Value> attributes;
  bool has_children = false;
  std::vector<Element*> children;  // owned by the desktop; several parents may list one element
  std::set<std::string> settable;
  std::vector<std::string> actions;
  std::map<std::string, AXError> errors;
  std::vector<std::string> on_press;  // EFFECT objects as JSON text, applied in order
  bool vanished = false;
};

struct Application {
  pid_t pid = 0;
  std::vector<Element*> windows;
};

struct Desktop {
  bool trusted = true;
  bool has_idle_seconds = false;
  double idle_seconds = 0.0;
  std::uint64_t call_latency_us = 0;
  std::vector<Application> applications;
  std::vector<std::shared_ptr<Element>> elements;  // owns every element, vanished ones included
  std::map<std::string, Element*> ids;

  Element* find(const std::string& id) const;
  const Application* application(pid_t pid) const;
  // Marks every element vanished: references still held by the program then fail.
  void retire();
};

// A fresh object for `value`; `program_owned` as for the object constructors.
Object* make_object(const Value& value, bool program_owned);
// The stored form of an object the program hands in, or false for an object that cannot be stored
// (an element reference that is not of this desktop).
bool value_from_object(const Object* object, const Desktop& desktop, Value* out);
// A fresh array of fresh references to the elements that have not vanished.
Object* make_element_array(const std::vector<Element*>& elements, bool program_owned);

}  // namespace macsim::detail

#endif  // MACSIM_SRC_DESKTOP_H
