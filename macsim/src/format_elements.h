// Values and elements of the desktop file: VALUE and ELEMENT read into their definitions, and a
// value written back as JSON.
#ifndef MACSIM_SRC_FORMAT_ELEMENTS_H
#define MACSIM_SRC_FORMAT_ELEMENTS_H

#include <set>
#include <string>

#include "desktop.h"
#include "format_fields.h"

namespace macsim::detail {

// The ids that refs of a desktop file may name: the elements in the applications' windows, and
// the elements that effects append, which only refs and targets inside effects may name.
struct KnownIds {
  std::set<std::string> in_windows;
  std::set<std::string> from_effects;
};

// How a text is read: where a failure is told, and which ids its refs may name.
struct ReadContext {
  std::string* error = nullptr;
  const KnownIds* known = nullptr;  // null: any id, resolved when the text is applied
  bool in_effect = false;
};

// A ref's id: a string, and one of the known ids.
bool read_ref(const ReadContext& context, const Json& node, const std::string& path,
              std::string* id);

bool read_value(const ReadContext& context, const Json& node, const std::string& path, Value* out);
// An "attributes" object, from attribute name to VALUE; each one read replaces that in `out`.
bool read_attributes(const ReadContext& context, const Json& node, const std::string& path,
                     Attributes* out);
bool read_element(const ReadContext& context, const Json& node, const std::string& path,
                  ElementDefinition* out);

Json value_to_json(const Value& value);

}  // namespace macsim::detail

#endif  // MACSIM_SRC_FORMAT_ELEMENTS_H
