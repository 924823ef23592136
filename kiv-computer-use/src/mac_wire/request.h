// A decoded request line and its parts. All texts are owned copies with escapes resolved.
#ifndef KIV_MAC_WIRE_REQUEST_H
#define KIV_MAC_WIRE_REQUEST_H

#include <string>
#include <variant>

namespace kiv::mac_wire {

// The protocol's own words for what a perform does: the one action, "AXPress", and the two string
// attributes, "AXValue" and "AXSelectedText". They are read from requests and written into element
// objects exactly so.
struct Press {};
inline constexpr char kPressName[] = "AXPress";

enum class StringAttribute { kValue, kSelectedText };
// Indexed by StringAttribute.
inline constexpr const char* kStringAttributeNames[] = {"AXValue", "AXSelectedText"};
inline const char* string_attribute_name(StringAttribute attribute) {
  return kStringAttributeNames[static_cast<int>(attribute)];
}

struct Action {
  Press action;
};
struct SetString {
  StringAttribute attribute;
  std::string text;
};
using Operation = std::variant<Action, SetString>;

struct HumanInput {
  std::string request;
};
struct Snapshot {
  std::string request;
};
struct Inspect {
  std::string request;
  std::string handle;
};
struct Perform {
  std::string request;
  std::string handle;
  Operation operation;
};
struct Close {
  std::string request;
};
using Request = std::variant<HumanInput, Snapshot, Inspect, Perform, Close>;

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_REQUEST_H
