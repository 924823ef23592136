// What every backend answers without writing it itself: the batch read, slot by slot.
#include "macsim/cf/backend.h"

namespace macsim::cf {

AXError copy_slot_by_slot(const std::vector<std::string>& names, bool stop_on_error,
                          const std::function<AXError(const std::string&, CFTypeRef*)>& copy_one,
                          CFArrayRef* values) {
  Object* array = new_array(true);
  for (const std::string& name : names) {
    CFTypeRef value = nullptr;
    const AXError code = copy_one(name, &value);
    if (code == kAXErrorSuccess && value != nullptr) {
      array_adopt(array, checked(value, "AXUIElementCopyMultipleAttributeValues"));
      continue;
    }
    if (value != nullptr) {
      // A backend that failed and still gave a value: the call gives nothing for that slot.
      program_release(checked(value, "AXUIElementCopyMultipleAttributeValues"),
                      "AXUIElementCopyMultipleAttributeValues");
    }
    // Success without a value is what kAXErrorNoValue reports on its own.
    const AXError slot = code == kAXErrorSuccess ? kAXErrorNoValue : code;
    if (stop_on_error) {
      program_release(array, "AXUIElementCopyMultipleAttributeValues");
      return slot;
    }
    array_append(array, new_ax_error(slot, false));
  }
  *values = reinterpret_cast<CFArrayRef>(array);
  return kAXErrorSuccess;
}

AXError Backend::copy_multiple_attributes(ElementIdentity& element,
                                          const std::vector<std::string>& names, bool stop_on_error,
                                          CFArrayRef* values) {
  return copy_slot_by_slot(
      names, stop_on_error,
      [&](const std::string& name, CFTypeRef* value) {
        // Each slot as a single copy would find the element: an earlier slot's effects may have
        // made it go, or withdrawn permission.
        if (const AXError code = reach(element)) {
          return code;
        }
        return copy_attribute(element, name, value);
      },
      values);
}

}  // namespace macsim::cf
