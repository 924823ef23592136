#include "request_decoder.h"

#include <cstddef>
#include <string>
#include <utility>

#include "json_reader.h"

namespace kiv::mac_wire {

namespace {

constexpr std::size_t kMaxFields = 3;

// One variant of a tagged value: its name, an optional numeric alias, and its fields in the order
// that the array form uses.
struct VariantShape {
  std::string_view name;
  int number;  // the integer that may stand for the name, or -1
  std::size_t field_count;
  std::string_view fields[kMaxFields];
};

enum RequestKind : std::size_t { kHumanInput, kSnapshot, kInspect, kPerform, kClose };
constexpr VariantShape kRequestKinds[] = {
    {"human_input", -1, 1, {"request"}},
    {"snapshot", -1, 1, {"request"}},
    {"inspect", -1, 2, {"request", "handle"}},
    {"perform", -1, 3, {"request", "handle", "operation"}},
    {"close", -1, 1, {"request"}},
};

enum OperationKind : std::size_t { kAction, kSetString };
constexpr VariantShape kOperationKinds[] = {
    {"action", 0, 1, {"action"}},
    {"set_string", 1, 2, {"attribute", "text"}},
};

template <std::size_t N>
constexpr std::size_t count_of(const VariantShape (&)[N]) {
  return N;
}

// The variant that `tag` names, or -1. A number counts only when it was the integer text of the
// variant's alias: the reader makes "0" and "1" kInt, and "-0", "0.0" or "1e0" kFloat.
int match_tag(const JsonValue& tag, const VariantShape* variants, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (const std::string* name = tag.as_string()) {
      if (*name == variants[i].name) return static_cast<int>(i);
    } else if (const std::int64_t* number = tag.as_int()) {
      if (variants[i].number >= 0 && *number == variants[i].number) return static_cast<int>(i);
    }
  }
  return -1;
}

struct Tagged {
  std::size_t variant = 0;
  JsonValue* fields[kMaxFields] = {nullptr, nullptr, nullptr};
};

// Splits a tagged object ({tag_key: name, field: value, ...}) or array ([name, value, ...]) into
// its variant and field values, enforcing that the tag and every field occur exactly once. The
// fields point into `value`, so that their texts can be moved out.
bool split_tagged(JsonValue& value, std::string_view tag_key, const VariantShape* variants,
                  std::size_t variant_count, Tagged& out, DecodeRefusal& refusal) {
  if (JsonArray* elements = value.as_array()) {
    if (elements->empty()) {
      refusal = DecodeRefusal::kShape;
      return false;
    }
    const int variant = match_tag(elements->front(), variants, variant_count);
    if (variant < 0) {
      refusal = DecodeRefusal::kKind;
      return false;
    }
    out.variant = static_cast<std::size_t>(variant);
    const VariantShape& shape = variants[out.variant];
    if (elements->size() != 1 + shape.field_count) {
      refusal = DecodeRefusal::kKeys;
      return false;
    }
    for (std::size_t i = 0; i < shape.field_count; ++i) out.fields[i] = &(*elements)[i + 1];
    return true;
  }

  JsonObject* members = value.as_object();
  if (members == nullptr) {
    refusal = DecodeRefusal::kShape;
    return false;
  }
  const JsonValue* tag = nullptr;
  for (const JsonMember& member : *members) {
    if (member.first != tag_key) continue;
    if (tag != nullptr) {
      refusal = DecodeRefusal::kKind;
      return false;
    }
    tag = &member.second;
  }
  if (tag == nullptr) {
    refusal = DecodeRefusal::kKind;
    return false;
  }
  const int variant = match_tag(*tag, variants, variant_count);
  if (variant < 0) {
    refusal = DecodeRefusal::kKind;
    return false;
  }
  out.variant = static_cast<std::size_t>(variant);
  const VariantShape& shape = variants[out.variant];
  for (JsonMember& member : *members) {
    if (member.first == tag_key) continue;
    std::size_t field = 0;
    while (field < shape.field_count && member.first != shape.fields[field]) ++field;
    if (field == shape.field_count || out.fields[field] != nullptr) {
      refusal = DecodeRefusal::kKeys;
      return false;
    }
    out.fields[field] = &member.second;
  }
  for (std::size_t i = 0; i < shape.field_count; ++i) {
    if (out.fields[i] == nullptr) {
      refusal = DecodeRefusal::kKeys;
      return false;
    }
  }
  return true;
}

// Moves the text out of a string value.
bool take_string(JsonValue& value, std::string& out, DecodeRefusal& refusal) {
  std::string* text = value.as_string();
  if (text == nullptr) {
    refusal = DecodeRefusal::kFieldType;
    return false;
  }
  out = std::move(*text);
  return true;
}

// The index of the name that `value` gives, or -1: the name as a string, or an object whose only
// key is the name and whose value is null or the empty object.
int match_name(const JsonValue& value, const char* const* names, std::size_t count) {
  const std::string* text = value.as_string();
  if (text == nullptr) {
    const JsonObject* members = value.as_object();
    if (members == nullptr || members->size() != 1) return -1;
    const JsonValue& unit = members->front().second;
    const JsonObject* unit_members = unit.as_object();
    if (!unit.is_null() && (unit_members == nullptr || !unit_members->empty())) return -1;
    text = &members->front().first;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (*text == names[i]) return static_cast<int>(i);
  }
  return -1;
}

constexpr const char* kPressNames[] = {kPressName};

bool decode_operation(JsonValue& value, Operation& out, DecodeRefusal& refusal) {
  Tagged tagged;
  if (!split_tagged(value, "kind", kOperationKinds, count_of(kOperationKinds), tagged, refusal)) {
    return false;
  }
  if (tagged.variant == kAction) {
    if (match_name(*tagged.fields[0], kPressNames, 1) < 0) {
      refusal = DecodeRefusal::kEnumeration;
      return false;
    }
    out = Action{Press{}};
    return true;
  }
  const int attribute = match_name(*tagged.fields[0], kStringAttributeNames, 2);
  if (attribute < 0) {
    refusal = DecodeRefusal::kEnumeration;
    return false;
  }
  SetString set_string{static_cast<StringAttribute>(attribute), std::string()};
  if (!take_string(*tagged.fields[1], set_string.text, refusal)) return false;
  out = std::move(set_string);
  return true;
}

bool decode_request_value(JsonValue& value, Request& out, DecodeRefusal& refusal) {
  Tagged tagged;
  if (!split_tagged(value, "op", kRequestKinds, count_of(kRequestKinds), tagged, refusal)) {
    return false;
  }
  std::string id;
  if (!take_string(*tagged.fields[0], id, refusal)) return false;
  switch (static_cast<RequestKind>(tagged.variant)) {
    case kHumanInput:
      out = HumanInput{std::move(id)};
      return true;
    case kSnapshot:
      out = Snapshot{std::move(id)};
      return true;
    case kClose:
      out = Close{std::move(id)};
      return true;
    case kInspect: {
      Inspect inspect{std::move(id), std::string()};
      if (!take_string(*tagged.fields[1], inspect.handle, refusal)) return false;
      out = std::move(inspect);
      return true;
    }
    case kPerform: {
      Perform perform{std::move(id), std::string(), Action{}};
      if (!take_string(*tagged.fields[1], perform.handle, refusal)) return false;
      if (!decode_operation(*tagged.fields[2], perform.operation, refusal)) return false;
      out = std::move(perform);
      return true;
    }
  }
  refusal = DecodeRefusal::kKind;
  return false;
}

}  // namespace

DecodeResult decode_request(std::string_view line) {
  DecodeResult result;
  JsonReadResult read = read_json(line);
  if (!read.value) {
    result.refusal = DecodeRefusal::kJson;
    return result;
  }
  Request request;
  if (!decode_request_value(*read.value, request, result.refusal)) return result;
  result.request = std::move(request);
  return result;
}

const std::string& request_id(const Request& request) {
  if (const HumanInput* r = std::get_if<HumanInput>(&request)) return r->request;
  if (const Snapshot* r = std::get_if<Snapshot>(&request)) return r->request;
  if (const Inspect* r = std::get_if<Inspect>(&request)) return r->request;
  if (const Perform* r = std::get_if<Perform>(&request)) return r->request;
  return std::get_if<Close>(&request)->request;
}

}  // namespace kiv::mac_wire
