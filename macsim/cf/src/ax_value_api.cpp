// The accessibility calls that touch no element, the same for every backend: the element type
// identifier, and the AXValue objects (points, sizes, ranges) that geometry attributes hold.
#include <cstring>

#include "macsim/cf/call.h"
#include "macsim/cf/object.h"
#include "macsim/macsim.h"

using macsim::cf::Call;
using macsim::cf::checked;
using macsim::cf::Kind;
using macsim::cf::Object;

extern "C" {

CFTypeID AXUIElementGetTypeID(void) {
  Call call("AXUIElementGetTypeID");
  return macsim::cf::element_type_id;
}

CFTypeID AXValueGetTypeID(void) {
  Call call("AXValueGetTypeID");
  return macsim::cf::ax_value_type_id;
}

AXValueType AXValueGetType(AXValueRef value) {
  Call call("AXValueGetType");
  // NULL, a released object or a foreign pointer aborts in checked; a live object of another kind
  // only gets kAXValueTypeIllegal.
  const Object* object = checked(value, "AXValueGetType");
  return object->kind == Kind::ax_value ? object->value_type : kAXValueTypeIllegal;
}

Boolean AXValueGetValue(AXValueRef value, AXValueType theType, void* valuePtr) {
  Call call("AXValueGetValue");
  const Object* object = checked(value, "AXValueGetValue");
  // The stored type must match the requested one exactly, as no conversion is made between types.
  // On a mismatch the call returns 0 and leaves the caller's buffer untouched.
  if (object->kind != Kind::ax_value || object->value_type != theType || valuePtr == nullptr) {
    return 0;
  }
  // Points and sizes share the fields real and second, so only the struct that is copied out
  // differs.
  if (theType == kAXValueTypeCGPoint) {
    const CGPoint point = {object->real, object->second};
    std::memcpy(valuePtr, &point, sizeof point);
  } else if (theType == kAXValueTypeCGSize) {
    const CGSize size = {object->real, object->second};
    std::memcpy(valuePtr, &size, sizeof size);
  } else if (theType == kAXValueTypeAXError) {
    // The code is kept in a wider integer field; narrowing it first makes the copy write exactly
    // sizeof(AXError) bytes.
    const AXError code = static_cast<AXError>(object->integer);
    std::memcpy(valuePtr, &code, sizeof code);
  } else {
    const CFRange range = {static_cast<CFIndex>(object->integer),
                           static_cast<CFIndex>(object->length)};
    std::memcpy(valuePtr, &range, sizeof range);
  }
  return 1;
}

}  // extern "C"
