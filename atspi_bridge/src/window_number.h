// The window number of a top-level object, made of its object path alone: the same in every
// process (the lister's and the program's), and the same for as long as the window lives, since a
// toolkit keeps an object's path for the object's life. Never 0.
#ifndef ATSPI_BRIDGE_WINDOW_NUMBER_H
#define ATSPI_BRIDGE_WINDOW_NUMBER_H

#include <cstdint>
#include <string>

namespace atspi_bridge {

// "/org/a11y/atspi/accessible/<n>", with n from 1 to 4294967295 written in plain decimal (what
// GTK and Qt use), gives n; any other path gives its 32-bit FNV-1a hash (0 becomes 1).
std::uint32_t window_number(const std::string& path);

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_WINDOW_NUMBER_H
