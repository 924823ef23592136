// The simulated desktop: applications, their windows, and the elements with their attributes,
// actions, injected errors and press effects. What the desktop file defines is read once into
// definitions (ElementDefinition, Effect); live elements are made from them when the desktop is
// loaded or an effect appends one. Values are kept in the stand-in's own form and made into fresh
// Core Foundation objects at every copy, as a reply from another process would be.
#ifndef MACSIM_SRC_DESKTOP_H
#define MACSIM_SRC_DESKTOP_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "macsim/cf/object.h"
#include "macsim/macsim.h"

namespace macsim::detail {

struct Element;
struct ElementDefinition;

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
  std::string ref_id;        // ref: the id that the file names
  Element* ref = nullptr;    // ref, once resolved in a desktop (which owns the element)
  std::vector<Value> items;
};

using Attributes = std::map<std::string, Value>;

// One EFFECT of a press. Ids are resolved when it is applied: an effect whose target, or an
// element that its values name, is not on the desktop then does nothing.
struct Effect {
  enum class Kind { set_attributes, vanish, append_child, set_trusted };
  Kind kind = Kind::set_trusted;
  std::string target;                              // all but set_trusted
  Attributes attributes;                           // set_attributes
  std::shared_ptr<const ElementDefinition> child;  // append_child
  bool trusted = false;                            // set_trusted
};

// One ELEMENT as the file defines it; its refs are ids until a live element is made of it.
struct ElementDefinition {
  std::optional<std::string> id;
  std::optional<pid_t> pid;
  std::optional<std::uint32_t> window;
  Attributes attributes;
  // The element's AXChildren: each either an element defined here or, when null, `ref_id`.
  struct Child {
    std::shared_ptr<const ElementDefinition> element;
    std::string ref_id;
  };
  bool has_children = false;
  std::vector<Child> children;
  std::set<std::string> settable;
  std::vector<std::string> actions;
  std::map<std::string, AXError> errors;  // "*": every call that no other key names
  std::vector<Effect> on_press;
  // A slow press whose effects happen although it reports an error: AXPress applies the effects,
  // then waits this much longer than the call latency and returns press_result.
  AXError press_result = kAXErrorSuccess;
  std::uint64_t press_latency_us = 0;
  // Effects applied after each successful copy of an attribute, by attribute name: the desktop
  // changing while a program reads it.
  std::map<std::string, std::vector<Effect>> on_copy;
};

// A live element. What never changes is read from its definition; attributes and children change
// through effects, setting and the test interface.
struct Element : cf::ElementIdentity, std::enable_shared_from_this<Element> {
  std::shared_ptr<const ElementDefinition> definition;
  pid_t application_pid = 0;  // the application that lists it (see pid())
  Attributes attributes;
  bool has_children = false;
  std::vector<Element*> children;  // owned by the desktop; several parents may list one element
  bool vanished = false;

  // What AXUIElementGetPid reports: the element's own "pid", or its application's.
  pid_t pid() const { return definition->pid ? *definition->pid : application_pid; }
  // Its "id", or "" when it has none.
  std::string id() const { return definition->id ? *definition->id : std::string(); }
  bool same_element(const cf::ElementIdentity& other) const override { return this == &other; }
};

struct Application {
  pid_t pid = 0;
  std::vector<Element*> windows;
};

// An element definition to be made live, with the application that lists it.
struct Placement {
  std::shared_ptr<const ElementDefinition> definition;
  pid_t application_pid = 0;
};

struct Desktop {
  bool trusted = true;                 // what AXIsProcessTrusted answers now
  std::optional<double> idle_seconds;  // none: the seconds since the stand-in started
  std::uint64_t call_latency_us = 0;
  std::vector<Application> applications;
  std::vector<std::shared_ptr<Element>> elements;  // owns every element, vanished ones included
  std::map<std::string, Element*> ids;

  Element* find(const std::string& id) const;
  const Application* application(pid_t pid) const;

  // Makes live elements of the placements and all their descendants, with refs resolved among
  // them and the desktop's elements, and gives the roots in `made`. Nothing is added when an id
  // is in use or a ref names no element.
  bool add(const std::vector<Placement>& placements, std::vector<Element*>* made);
  // Appends a live element made of `child` to the children of `parent`, in parent's application;
  // the same failures as add().
  bool append_child(Element* parent, const std::shared_ptr<const ElementDefinition>& child);
  // Applies one effect; false, with nothing changed, when an id that it names is not here.
  bool apply(const Effect& effect);
  // The value with its refs resolved to elements of this desktop; false when one names none.
  bool resolve(const Value& value, Value* out) const;
  // Whether `element` is one of this desktop's (vanished or not).
  bool owns(const Element* element) const;

  // Marks every element vanished: references still held by the program then fail.
  void retire();
};

}  // namespace macsim::detail

#endif  // MACSIM_SRC_DESKTOP_H
