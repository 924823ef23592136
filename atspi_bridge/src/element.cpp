/*
 * Compares element references by the object they name and chooses which identity a new reference
 * wraps.
 */
#include "element.h"

#include "accessible.h"

namespace atspi_bridge {

bool Element::same_element(const macsim::cf::ElementIdentity& other) const {
  const auto* element = dynamic_cast<const Element*>(&other);
  return element != nullptr && element->ref_ == ref_;
}

macsim::cf::Object* new_reference(const ObjectRef& ref, bool program_owned) {
  if (ref.path == kApplicationRootPath) {
    pid_t pid = 0;
    // When the pid cannot be had, the root falls through and is wrapped as an Element like other
    // objects.
    if (Link::instance().pid_of(ref.bus, &pid) == kAXErrorSuccess) {
      return macsim::cf::new_element_ref(std::make_shared<macsim::cf::ApplicationIdentity>(pid),
                                         program_owned);
    }
  }
  return macsim::cf::new_element_ref(std::make_shared<Element>(ref), program_owned);
}

}  // namespace atspi_bridge
