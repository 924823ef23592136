/*
 * Turns one effect object of the desktop's JSON into an Effect. A trust effect is settled first;
 * otherwise a target and exactly one change are required. The change is read by the attribute and
 * element readers, and an appended element may bring effects of its own that lead back here. The
 * result is built in a local and moved out only on success.
 */
#include "format_effects.h"

namespace macsim::detail {

bool read_effect(const ReadContext& context, const Json& node, const std::string& path,
                 Effect* out) {
  std::string* error = context.error;
  if (!node.is_object()) {
    return fail(error, path, "expected an effect object");
  }
  if (!check_keys(node, path, {"target", "attributes", "vanish", "append_child", "trusted"},
                  error)) {
    return false;
  }
  Effect effect;
  if (node.contains("trusted")) {
    if (node.size() != 1 || !node["trusted"].is_boolean()) {
      return fail(error, path, "a trust effect is {\"trusted\": boolean} alone");
    }
    effect.kind = Effect::Kind::set_trusted;
    effect.trusted = node["trusted"].get<bool>();
    *out = std::move(effect);
    return true;
  }
  // Counts the changes named: a target alone gives 0, "attributes" with "vanish" gives 2, and both
  // are refused.
  const int changes = static_cast<int>(node.contains("attributes")) +
                      static_cast<int>(node.contains("vanish")) +
                      static_cast<int>(node.contains("append_child"));
  if (!node.contains("target") || changes != 1) {
    return fail(error, path,
                "expected \"target\" and one of \"attributes\", \"vanish\", \"append_child\"");
  }
  // The flag is set on a copy, so it holds for everything read inside this effect while the
  // caller's context stays unchanged.
  ReadContext inside = context;
  inside.in_effect = true;
  if (!read_ref(inside, node["target"], path + ".target", &effect.target)) {
    return false;
  }
  if (node.contains("vanish")) {
    if (!(node["vanish"].is_boolean() && node["vanish"].get<bool>())) {
      return fail(error, path + ".vanish", "expected true");
    }
    effect.kind = Effect::Kind::vanish;
  } else if (node.contains("attributes")) {
    effect.kind = Effect::Kind::set_attributes;
    if (!read_attributes(inside, node["attributes"], path + ".attributes", &effect.attributes)) {
      return false;
    }
  } else {
    effect.kind = Effect::Kind::append_child;
    auto child = std::make_shared<ElementDefinition>();
    if (!read_element(inside, node["append_child"], path + ".append_child", child.get())) {
      return false;
    }
    effect.child = std::move(child);
  }
  *out = std::move(effect);
  return true;
}

}  // namespace macsim::detail
