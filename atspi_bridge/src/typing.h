// Setting the text of an editable object that has no EditableText interface (Chromium's text
// inputs): the object is focused, its text selected, and the new text typed through the
// registry's synthesized keyboard, then read back. Keystrokes go wherever the keyboard focus is,
// so nothing is typed unless the object has the focus and its window is the active one.
#ifndef ATSPI_BRIDGE_TYPING_H
#define ATSPI_BRIDGE_TYPING_H

#include <cstddef>
#include <string>
#include <vector>

#include "dbus_link.h"

namespace atspi_bridge {

// How long typing may wait for the toolkit to take the focus, or to show what was typed, at each
// step; and for the whole text.
constexpr int kTypingStepMs = 2000;
constexpr int kTypingTotalMs = 10000;

// Success once the object's text reads `text`. kAXErrorIllegalArgument for a text that keystrokes
// cannot carry unchanged (control characters: a line feed would press Return), and
// kAXErrorCannotComplete when the focus cannot be had or the text does not come out as typed.
AXError type_text(const ObjectRef& object, const std::string& text);

// No control characters (below U+0020, and U+007F).
bool typeable(const std::string& text);

// The pieces `text` (UTF-8) is typed in: each ends after its first character beyond ASCII. The
// registry types such a character on a key it maps for it; the next piece waits until the
// toolkit has shown the last one, since a key mapped anew before the toolkit reads the key event
// would type the new character instead.
std::vector<std::string> typing_pieces(const std::string& text);

// The length in bytes of the last character of `piece` when it is beyond ASCII, else 0.
std::size_t beyond_ascii_length(const std::string& piece);

// What a text shows once `expected` was typed, its last character (`last` bytes, 0 for ASCII)
// on a key mapped for it: as typed; one other character in place of the last (the toolkit read
// the key by its mapping before); or not yet all of it.
enum class Shown { as_typed, last_mistyped, not_yet };
Shown shown(const std::string& text, const std::string& expected, std::size_t last);

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_TYPING_H
