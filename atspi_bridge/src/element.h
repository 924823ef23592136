// What the bridge's element references stand for: an AT-SPI object (an application, by pid, is the
// shared macsim::cf::ApplicationIdentity).
#ifndef ATSPI_BRIDGE_ELEMENT_H
#define ATSPI_BRIDGE_ELEMENT_H

#include <memory>
#include <optional>

#include "dbus_link.h"
#include "macsim/cf/object.h"

namespace atspi_bridge {

class Element : public macsim::cf::ElementIdentity {
 public:
  explicit Element(ObjectRef ref) : ref_(std::move(ref)) {}
  const ObjectRef& ref() const { return ref_; }
  // The interfaces the object implements (bits of Interface). They are what the object is, not a
  // value of it, so they are asked once per identity; every value is asked at every call.
  AXError interfaces(unsigned* out);
  bool same_element(const macsim::cf::ElementIdentity& other) const override;

 private:
  ObjectRef ref_;
  std::optional<unsigned> interfaces_;
};

// A new reference object for `ref` (+1 for the program when `program_owned`, else the one retain
// an array takes over). The root of an application becomes the application's element.
macsim::cf::Object* new_reference(const ObjectRef& ref, bool program_owned);

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_ELEMENT_H
