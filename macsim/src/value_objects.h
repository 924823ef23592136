// Stored values as Core Foundation objects and back: fresh objects at every copy, as a reply from
// another process would be, and a copy of what the program sets.
#ifndef MACSIM_SRC_VALUE_OBJECTS_H
#define MACSIM_SRC_VALUE_OBJECTS_H

#include <vector>

#include "desktop.h"
#include "macsim/cf/object.h"

namespace macsim::detail {

// A fresh object for `value` (refs resolved); `program_owned` as for the object constructors.
cf::Object* make_object(const Value& value, bool program_owned);
// The stored form of an object the program hands in, or false for an object that cannot be stored
// (an element reference that is not of this desktop).
bool value_from_object(const cf::Object* object, const Desktop& desktop, Value* out);
// A fresh array of fresh references to the elements that have not vanished.
cf::Object* make_element_array(const std::vector<Element*>& elements, bool program_owned);

}  // namespace macsim::detail

#endif  // MACSIM_SRC_VALUE_OBJECTS_H
