// The mapping's rules as pure functions of what a toolkit answered: whether an object is enabled,
// where it is, whether its parent lists it, and what its text is worth as a value. Each takes the
// answers as they came, so that it can be fed from one read or from many.
#ifndef ATSPI_BRIDGE_MAPPING_H
#define ATSPI_BRIDGE_MAPPING_H

#include <atspi/atspi-constants.h>

#include <cstdint>
#include <optional>
#include <string>

#include "accessible.h"

namespace atspi_bridge {

bool has_state(std::uint64_t states, AtspiStateType state);

// AXEnabled: SENSITIVE, the state of an object that responds to the user. GTK 3, Chromium and Qt
// set ENABLED and SENSITIVE together, or neither for a disabled object; GTK 4 sets SENSITIVE alone.
bool is_enabled(std::uint64_t states);

// AXValue can be set: the object says it is EDITABLE and not READ_ONLY (Qt marks a read-only line
// edit with both).
bool is_editable(std::uint64_t states);

// Extents that place the object on the screen: not the position that toolkits give an object that
// is not on screen (INT_MIN, INT_MIN), and no negative size.
bool is_placed(const Extents& extents);

// Whether a parent lists a child, from the child's states first:
//  - SHOWING: listed (GTK 3's tree rows scrolled out of view stay SHOWING);
//  - not VISIBLE: not listed (hidden widgets, Chromium's closed popups, Qt's hidden tab pages);
//  - VISIBLE without SHOWING: it depends on the extents (`listed_by_extents`). Chromium's elements
//    scrolled out of view, and GTK 4's every widget (GTK 4 sets SHOWING on windows only), are
//    VISIBLE with real extents; GTK 3's items of a closed menu, its unmapped widgets and GTK 4's
//    hidden stack pages are VISIBLE with no position or no size.
enum class Listing { listed, not_listed, by_extents };
Listing listing_by_states(std::uint64_t states);
// For a VISIBLE child without SHOWING: listed when placed on the screen with a size.
bool listed_by_extents(const Extents& extents);

// The value of a text: its characters without U+FFFC, the character that stands for each embedded
// child in AT-SPI's text (Chromium's containers are made of them). None when nothing but those
// was there: the text of a container is its children's, not a value of its own.
std::optional<std::string> text_value(const std::string& text);

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_MAPPING_H
