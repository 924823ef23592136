/*
 * Turns toolkit answers into decisions without making calls or keeping state. Listing takes two
 * steps: listing_by_states settles what the state bits can, and only its by_extents result needs
 * listed_by_extents.
 */
#include "mapping.h"

#include <climits>

namespace atspi_bridge {

namespace {

// U+FFFC OBJECT REPLACEMENT CHARACTER in UTF-8.
constexpr char kEmbeddedObject[] = "\xEF\xBF\xBC";

}  // namespace

bool has_state(std::uint64_t states, AtspiStateType state) {
  // The shift binds before the mask: states 8 with state 3 gives 1.
  return (states >> static_cast<unsigned>(state) & 1u) != 0;
}

bool is_enabled(std::uint64_t states) { return has_state(states, ATSPI_STATE_SENSITIVE); }

bool is_editable(std::uint64_t states) {
  return has_state(states, ATSPI_STATE_EDITABLE) && !has_state(states, ATSPI_STATE_READ_ONLY);
}

bool is_placed(const Extents& extents) {
  return extents.x != INT_MIN && extents.y != INT_MIN && extents.width >= 0 && extents.height >= 0;
}

Listing listing_by_states(std::uint64_t states) {
  if (has_state(states, ATSPI_STATE_SHOWING)) return Listing::listed;
  if (!has_state(states, ATSPI_STATE_VISIBLE)) return Listing::not_listed;
  return Listing::by_extents;
}

bool listed_by_extents(const Extents& extents) {
  // is_placed accepts a zero size, so 0 by 20 is placed yet not listed.
  return is_placed(extents) && extents.width > 0 && extents.height > 0;
}

std::optional<std::string> text_value(const std::string& text) {
  std::string value;
  value.reserve(text.size());
  const std::size_t marker = sizeof kEmbeddedObject - 1;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, marker, kEmbeddedObject) == 0) {
      at += marker;
    } else {
      value += text[at++];
    }
  }
  // Only markers gives none, while an empty text stays an empty value.
  if (value.empty() && !text.empty()) return std::nullopt;
  return value;
}

}  // namespace atspi_bridge
