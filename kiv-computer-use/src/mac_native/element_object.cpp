// `wire`: the element object shared by snapshot and inspect.
#include "mac_native/session.h"

namespace kiv::mac_native {

using mac_wire::JsonValue;

namespace {

// Keeps absent text apart from empty text: none becomes null, while an empty string stays a
// string.
JsonValue text_or_null(const std::optional<std::string>& text) {
  return text ? JsonValue::string(*text) : JsonValue::null();
}

}  // namespace

// Builds the element object from two sources: the handle and child positions come from the
// session's own tables at `position`, the rest from `observed`. The position must be valid in both
// tables, as neither access is checked here.
JsonValue Session::wire(std::size_t position, const Metadata& observed,
                        const std::vector<bool>& included) const {
  JsonValue children = JsonValue::array();
  for (const std::size_t child : children_[position]) {
    // A position past the end of `included` counts as left out. With children 2, 5 and 9 and six
    // flags of which only 2 is set, only the handle of 2 is listed; an empty `included` gives no
    // children.
    if (child < included.size() && included[child]) {
      children.push_back(JsonValue::string(entries_[child].handle));
    }
  }

  JsonValue actions = JsonValue::array();
  if (observed.pressable) actions.push_back(JsonValue::string(mac_wire::kPressName));

  JsonValue bounds = JsonValue::object();
  bounds.as_object()->reserve(4);
  bounds.add_member("height", JsonValue::number(observed.bounds.height));
  bounds.add_member("width", JsonValue::number(observed.bounds.width));
  bounds.add_member("x", JsonValue::number(observed.bounds.x));
  bounds.add_member("y", JsonValue::number(observed.bounds.y));

  JsonValue settable = JsonValue::array();
  for (mac_wire::StringAttribute attribute : observed.settable) {
    settable.push_back(JsonValue::string(mac_wire::string_attribute_name(attribute)));
  }

  JsonValue object = JsonValue::object();
  // Room for the ten members below, which are added in alphabetical order of their keys.
  object.as_object()->reserve(10);
  object.add_member("actions", std::move(actions));
  object.add_member("bounds", std::move(bounds));
  object.add_member("children", std::move(children));
  object.add_member("enabled", JsonValue::boolean(observed.enabled));
  object.add_member("focusRequired", JsonValue::array());
  object.add_member("handle", JsonValue::string(entries_[position].handle));
  object.add_member("name", text_or_null(observed.name));
  object.add_member("role", JsonValue::string(observed.role));
  object.add_member("settableStringAttributes", std::move(settable));
  object.add_member("value", text_or_null(observed.value));
  return object;
}

}  // namespace kiv::mac_native
