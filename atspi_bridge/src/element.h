// What the bridge's element references stand for: an AT-SPI object (an application, by pid, is the
// shared macsim::cf::ApplicationIdentity).
#ifndef ATSPI_BRIDGE_ELEMENT_H
#define ATSPI_BRIDGE_ELEMENT_H

#include <memory>

#include "dbus_link.h"
#include "macsim/cf/object.h"

namespace atspi_bridge {

class Element : public macsim::cf::ElementIdentity {
 public:
  explicit Element(ObjectRef ref) : ref_(std::move(ref)) {}
  const ObjectRef& ref() const { return ref_; }
  // The interfaces the object implements (bits of Interface), as Link::interfaces_of gives them.
  AXError interfaces(unsigned* out) const { return Link::instance().interfaces_of(ref_, out); }
  bool same_element(const macsim::cf::ElementIdentity& other) const override;

 private:
  ObjectRef ref_;
};

// A new reference object for `ref` (+1 for the program when `program_owned`, else the one retain
// an array takes over). The root of an application becomes the application's element.
macsim::cf::Object* new_reference(const ObjectRef& ref, bool program_owned);

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_ELEMENT_H
