// The blank test for names: nothing left once characters with the Unicode White_Space property
// are removed.
#ifndef KIV_MAC_NATIVE_WHITE_SPACE_H
#define KIV_MAC_NATIVE_WHITE_SPACE_H

#include <string_view>

namespace kiv::mac_native {

// True for the code points with the White_Space property (U+200B is not one of them).
bool is_white_space(char32_t code_point);

// True when the UTF-8 `text` holds white space only (or nothing). A byte that does not decode
// counts as a visible character.
bool is_blank(std::string_view text);

}  // namespace kiv::mac_native

#endif  // KIV_MAC_NATIVE_WHITE_SPACE_H
