// Setting the text of an editable object that has no EditableText interface (Chromium's text
// inputs): the object is focused, its old text selected through the Text interface, and the new
// text typed one character at a time through the registry's synthesized keyboard, each character
// read back before the next is sent. Keystrokes go wherever the keyboard focus is, so every key
// goes out only after a check, made just before it, that no modifier would change it (the X
// server's state), that the object has the focus and that its window is the active one. No key
// or modifier is ever held from one call to the next: a helper killed at any point leaves the
// keyboard as it found it.
#ifndef ATSPI_BRIDGE_TYPING_H
#define ATSPI_BRIDGE_TYPING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "accessible.h"
#include "dbus_link.h"

namespace atspi_bridge {

// How long typing may wait for the toolkit to take the focus, to select the old text, or to show
// a key, at each step; and for the whole text.
constexpr int kTypingStepMs = 2000;
constexpr int kTypingTotalMs = 10000;

// Success once the object's text reads `text`. kAXErrorIllegalArgument for a text that keystrokes
// cannot carry unchanged (control characters: a line feed would press Return), and
// kAXErrorCannotComplete when the focus cannot be had, is lost before a key, a modifier is down or
// locked, or the text does not come out as typed; what was typed until then stays in the object.
AXError type_text(const ObjectRef& object, const std::string& text);

// No control characters: none below U+0020, nor U+007F, nor U+0080 to U+009F (NEL among them).
bool typeable(const std::string& text);

// The characters of `text` (UTF-8), each typed on a key of its own.
std::vector<std::string> typed_characters(const std::string& text);

// What a text shows once `expected` was typed, its last character (`last` bytes, 0 for ASCII)
// on a key mapped for it: as typed; one other character in place of the last (the toolkit read
// the key by its mapping before); or not yet all of it.
enum class Shown { as_typed, last_mistyped, not_yet };
Shown shown(const std::string& text, const std::string& expected, std::size_t last);

// The whole of a text of `count` characters is selected: one selection, from its start to the
// caret at its end. The selection's own end is not asked: after a character beyond U+FFFF,
// Chromium reports it wrong (one less, or 0), though its caret and its other offsets are right.
bool selects_whole(const TextSelection& selection, std::int32_t count);

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_TYPING_H
