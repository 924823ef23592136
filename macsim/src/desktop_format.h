// The desktop file's JSON format (macsim/README.md): reading a whole desktop, single values,
// elements and effects, and writing a value back as JSON text.
#ifndef MACSIM_SRC_DESKTOP_FORMAT_H
#define MACSIM_SRC_DESKTOP_FORMAT_H

#include <string>

#include "desktop.h"

namespace macsim::detail {

// A whole desktop. On failure `error` says what does not fit, with the place in the file.
bool parse_desktop(const std::string& text, Desktop* out, std::string* error);

// One VALUE; refs name elements of `desktop`.
bool parse_value(const std::string& text, const Desktop& desktop, Value* out, std::string* error);

// One ELEMENT, added to `desktop` with all its descendants, or nothing on failure (an id already in
// use does not fit). Gives the new element.
Element* add_element(const std::string& text, pid_t default_pid, Desktop* desktop,
                     std::string* error);

// What applying an effect asks of the rest of the stand-in.
struct EffectOutcome {
  bool changes_trust = false;
  bool trusted = false;
};

// One EFFECT, applied to `desktop`; nothing changes when it does not fit or names an unknown id.
bool apply_effect(const std::string& text, Desktop* desktop, EffectOutcome* outcome,
                  std::string* error);

// A stored value as JSON text in the file's format.
std::string value_json(const Value& value);

}  // namespace macsim::detail

#endif  // MACSIM_SRC_DESKTOP_FORMAT_H
