// A decoded request line and its parts. All texts are owned copies with escapes resolved.
#ifndef KIV_MAC_WIRE_REQUEST_H
#define KIV_MAC_WIRE_REQUEST_H

#include <string>
#include <variant>

namespace kiv::mac_wire {

// "AXPress", the only action.
struct Press {};
inline constexpr char kPressName[] = "AXPress";

enum class StringAttribute { kValue, kSelectedText };
// "AXValue" or "AXSelectedText".
inline const char* string_attribute_name(StringAttribute attribute) {
  return attribute == StringAttribute::kValue ? "AXValue" : "AXSelectedText";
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
