/*
 * Runs the checks that come before a backend is asked about an element, and hands back its
 * identity as a pointer borrowed from the reference, which must outlive its use.
 */
#include "macsim/cf/element_call.h"

#include "macsim/cf/utf.h"

namespace macsim::cf {

AXError begin_element_call(const Call& call, AXUIElementRef ref, bool arguments_given,
                           ElementIdentity** element) {
  // The wait comes before the checks, so a call refused for its arguments takes as long as one
  // that goes through.
  call.wait_for_target();
  if (!arguments_given || ref == nullptr) {
    return kAXErrorIllegalArgument;
  }
  const Object* object = checked(ref, call.function());
  if (object->kind != Kind::element) {
    return kAXErrorIllegalArgument;
  }
  *element = object->payload->element.get();
  return kAXErrorSuccess;
}

AXError begin_named_element_call(Call& call, AXUIElementRef ref, CFStringRef name_string,
                                 bool arguments_given, std::string* name,
                                 ElementIdentity** element) {
  bool named = false;
  if (name_string != nullptr) {
    const Object* object = checked(name_string, call.function());
    if (object->kind == Kind::string) {
      *name = utf16_to_utf8(object->payload->text);
      // Counted before the element is checked, so a refused call still shows under its name.
      call.count_name(*name);
      named = true;
    }
  }
  return begin_element_call(call, ref, named && arguments_given, element);
}

}  // namespace macsim::cf
