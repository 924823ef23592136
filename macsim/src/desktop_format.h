// The desktop file's JSON format (macsim/README.md), from text: a whole desktop, and the single
// values, elements and effects of the test interface, whose refs are resolved when they are
// applied; and a value written back as JSON text.
#ifndef MACSIM_SRC_DESKTOP_FORMAT_H
#define MACSIM_SRC_DESKTOP_FORMAT_H

#include <string>

#include "desktop.h"

namespace macsim::detail {

// A whole desktop. On failure `error` says what does not fit, with the place in the file.
bool parse_desktop(const std::string& text, Desktop* out, std::string* error);

// One VALUE, ELEMENT or EFFECT.
bool parse_value(const std::string& text, Value* out, std::string* error);
bool parse_element(const std::string& text, ElementDefinition* out, std::string* error);
bool parse_effect(const std::string& text, Effect* out, std::string* error);

// A stored value as JSON text in the file's format.
std::string value_json(const Value& value);

}  // namespace macsim::detail

#endif  // MACSIM_SRC_DESKTOP_FORMAT_H
