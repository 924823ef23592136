#include "request_decoder.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "json_reader.h"
#include "json_string_reader.h"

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

// The usual form of a request, read straight into a Request without a JSON value: an object whose
// values are strings, but for "operation", an object of strings and of the kinds 0 and 1. Anything
// else, valid or not (another form, another key, a repeated key, a shape that does not fit),
// gives none, and the general path decides the line. What it gives is what the general path gives.
class UsualForm {
 public:
  explicit UsualForm(std::string_view line) : text_(line) {}

  std::optional<Request> decode() {
    if (!object(&UsualForm::request_member)) return std::nullopt;
    skip_white_space();
    if (pos_ != text_.size()) return std::nullopt;
    return build();
  }

 private:
  // One bit per key, in the masks below.
  enum Key : unsigned {
    kOpKey = 1u << 0,
    kRequestKey = 1u << 1,
    kHandleKey = 1u << 2,
    kOperationKey = 1u << 3,
    kKindKey = 1u << 4,
    kActionKey = 1u << 5,
    kAttributeKey = 1u << 6,
    kTextKey = 1u << 7,
  };
  // The keys besides "op" of each request kind, in the order of kRequestKinds, and besides "kind"
  // of each operation kind, in the order of kOperationKinds.
  static constexpr unsigned kRequestKeys[] = {kRequestKey, kRequestKey, kRequestKey | kHandleKey,
                                              kRequestKey | kHandleKey | kOperationKey,
                                              kRequestKey};
  static constexpr unsigned kOperationKeys[] = {kActionKey, kAttributeKey | kTextKey};
  static constexpr const char* kOperationKindNames[] = {"action", "set_string"};
  static constexpr const char* kKindNames[] = {"human_input", "snapshot", "inspect", "perform",
                                               "close"};

  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }
  void skip_white_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
      ++pos_;
  }
  bool take(char byte) {
    skip_white_space();
    if (at_end() || peek() != static_cast<unsigned char>(byte)) return false;
    ++pos_;
    return true;
  }

  // Entry: before a string (white space allowed); exit: one past it. A string of plain bytes (the
  // usual case) is taken as it stands in the line; any other is read with its escapes resolved
  // into `storage`. `out` views the string's bytes.
  bool string_view_of(std::string_view& out, std::string& storage) {
    skip_white_space();
    if (at_end() || peek() != '"') return false;
    const std::size_t end = plain_json_run_end(text_, pos_ + 1);
    if (end < text_.size() && text_[end] == '"') {
      out = text_.substr(pos_ + 1, end - pos_ - 1);
      pos_ = end + 1;
      return true;
    }
    storage.assign(text_.data() + pos_ + 1, end - pos_ - 1);
    pos_ = end;
    JsonRefusal refusal = JsonRefusal::kNone;
    if (!resume_json_string(text_, pos_, storage, refusal)) return false;
    out = storage;
    return true;
  }

  // Entry: before '{' (white space allowed); exit: one past '}'. `member` reads each value after
  // its key's ':'. An empty object is left to the general path.
  bool object(bool (UsualForm::*member)(std::string_view key)) {
    if (!take('{')) return false;
    do {
      std::string_view key;
      if (!string_view_of(key, scratch_) || !take(':') || !(this->*member)(key)) return false;
    } while (take(','));
    return take('}');
  }

  bool first(Key key) {
    if ((seen_ & key) != 0) return false;
    seen_ |= key;
    return true;
  }

  // A string kept as the request's text.
  bool text_field(Key key, std::string& out) {
    std::string_view view;
    if (!first(key) || !string_view_of(view, out)) return false;
    if (view.data() != out.data()) out.assign(view.data(), view.size());  // a plain string
    return true;
  }

  // A string that must be one of `names`: `index` becomes its position among them.
  template <std::size_t N>
  bool name_field(Key key, const char* const (&names)[N], int& index) {
    std::string_view view;
    if (!first(key) || !string_view_of(view, scratch_)) return false;
    for (std::size_t i = 0; i < N; ++i) {
      if (view == names[i]) {
        index = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }

  bool request_member(std::string_view key) {
    if (key == "op") return name_field(kOpKey, kKindNames, op_);
    if (key == "request") return text_field(kRequestKey, id_);
    if (key == "handle") return text_field(kHandleKey, handle_);
    if (key == "operation") return first(kOperationKey) && object(&UsualForm::operation_member);
    return false;
  }

  bool operation_member(std::string_view key) {
    if (key == "kind") {
      skip_white_space();
      if (!at_end() && (peek() == '0' || peek() == '1')) {
        // Exactly the integer text "0" or "1": "10", "1.0" or "1e0" are left to the general path.
        if (!first(kKindKey)) return false;
        kind_ = peek() - '0';
        ++pos_;
        return at_end() || !is_number_byte(peek());
      }
      return name_field(kKindKey, kOperationKindNames, kind_);
    }
    static constexpr const char* kPressNames[] = {kPressName};
    if (key == "action") return name_field(kActionKey, kPressNames, action_);
    if (key == "attribute") return name_field(kAttributeKey, kStringAttributeNames, attribute_);
    if (key == "text") return text_field(kTextKey, text_value_);
    return false;
  }

  static bool is_number_byte(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || byte == '.' || byte == 'e' || byte == 'E' ||
           byte == '-' || byte == '+';
  }

  std::optional<Request> build() {
    constexpr unsigned kRequestLevel = kRequestKey | kHandleKey | kOperationKey;
    if (op_ < 0 || (seen_ & kRequestLevel) != kRequestKeys[op_]) return std::nullopt;
    switch (static_cast<RequestKind>(op_)) {
      case kHumanInput:
        return Request(HumanInput{std::move(id_)});
      case kSnapshot:
        return Request(Snapshot{std::move(id_)});
      case kClose:
        return Request(Close{std::move(id_)});
      case kInspect:
        return Request(Inspect{std::move(id_), std::move(handle_)});
      case kPerform:
        break;
    }
    constexpr unsigned kOperationLevel = kActionKey | kAttributeKey | kTextKey;
    if (kind_ < 0 || (seen_ & kOperationLevel) != kOperationKeys[kind_]) return std::nullopt;
    if (kind_ == kAction)
      return Request(Perform{std::move(id_), std::move(handle_), Action{Press{}}});
    return Request(
        Perform{std::move(id_), std::move(handle_),
                SetString{static_cast<StringAttribute>(attribute_), std::move(text_value_)}});
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  unsigned seen_ = 0;
  int op_ = -1;         // position in kKindNames
  int kind_ = -1;       // position in kOperationKindNames, also when given as a number
  int action_ = -1;     // 0: "AXPress"
  int attribute_ = -1;  // a StringAttribute
  std::string id_;
  std::string handle_;
  std::string text_value_;
  std::string scratch_;  // a string with escapes, read for a comparison
};

}  // namespace

DecodeResult decode_request_through_value(std::string_view line) {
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

DecodeResult decode_request(std::string_view line) {
  if (std::optional<Request> usual = UsualForm(line).decode()) {
    DecodeResult result;
    result.request = std::move(usual);
    return result;
  }
  return decode_request_through_value(line);
}

const std::string& request_id(const Request& request) {
  if (const HumanInput* r = std::get_if<HumanInput>(&request)) return r->request;
  if (const Snapshot* r = std::get_if<Snapshot>(&request)) return r->request;
  if (const Inspect* r = std::get_if<Inspect>(&request)) return r->request;
  if (const Perform* r = std::get_if<Perform>(&request)) return r->request;
  return std::get_if<Close>(&request)->request;
}

}  // namespace kiv::mac_wire
