// The accessibility API's attribute and action names that the program asks for, spelled as the
// platform spells them. The request protocol happens to use some of the same words; those belong to
// the wire layer and are mapped onto these in one place of the session.
#ifndef PLATFORM_MACOS_AX_AX_NAMES_H
#define PLATFORM_MACOS_AX_AX_NAMES_H

#include <string_view>

namespace platform_macos::ax {

// Attributes of every element.
inline constexpr std::string_view kRoleAttribute = "AXRole";
inline constexpr std::string_view kTitleAttribute = "AXTitle";
inline constexpr std::string_view kDescriptionAttribute = "AXDescription";
inline constexpr std::string_view kIdentifierAttribute = "AXIdentifier";
inline constexpr std::string_view kValueAttribute = "AXValue";
inline constexpr std::string_view kSelectedTextAttribute = "AXSelectedText";
inline constexpr std::string_view kPositionAttribute = "AXPosition";
inline constexpr std::string_view kSizeAttribute = "AXSize";
inline constexpr std::string_view kEnabledAttribute = "AXEnabled";
inline constexpr std::string_view kChildrenAttribute = "AXChildren";
inline constexpr std::string_view kWindowAttribute = "AXWindow";
// Of an application element.
inline constexpr std::string_view kWindowsAttribute = "AXWindows";

inline constexpr std::string_view kPressAction = "AXPress";

}  // namespace platform_macos::ax

#endif  // PLATFORM_MACOS_AX_AX_NAMES_H
