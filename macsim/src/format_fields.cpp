/*
 * Turns the text of a desktop file into a JSON tree, then checks and converts single nodes of it.
 * parse_json comes first and bounds the depth, so code that later recurses over the tree has a
 * known limit. Failure is a false result throughout: functions that take a path and an error word
 * their message through fail, while the number readers only return false and leave the message to
 * their caller.
 */
#include "format_fields.h"

#include <cmath>
#include <limits>
#include <utility>

namespace macsim::detail {

namespace {

// Whether no value lies deeper than `limit` levels; an explicit stack, so any depth is safe here.
bool nesting_within(const Json& root, std::size_t limit) {
  // The root counts as level 1: with a limit of 1 a bare number or an empty array passes, but [0]
  // fails because its item is at level 2.
  std::vector<std::pair<const Json*, std::size_t>> pending = {{&root, 1}};
  while (!pending.empty()) {
    const std::pair<const Json*, std::size_t> next = pending.back();
    pending.pop_back();
    if (next.second > limit) {
      return false;
    }
    // Iterating an object yields its member values, so an object adds one level just as an array
    // does.
    if (next.first->is_structured()) {
      for (const Json& item : *next.first) {
        pending.emplace_back(&item, next.second + 1);
      }
    }
  }
  return true;
}

}  // namespace

bool parse_json(const std::string& text, Json* out, std::string* error) {
  // parse throws before the assignment happens, so after a syntax error `*out` keeps what it held
  // before.
  try {
    *out = Json::parse(text);
  } catch (const Json::exception& fault) {
    *error = std::string("not valid JSON: ") + fault.what();
    return false;
  }
  // Depth can only be measured on the finished tree; one that is too deep is replaced by null, so
  // the caller is not left holding it.
  if (!nesting_within(*out, max_nesting)) {
    *out = nullptr;
    return fail(error, "", "nested deeper than " + std::to_string(max_nesting) + " levels");
  }
  return true;
}

bool fail(std::string* error, const std::string& path, const std::string& what) {
  *error = (path.empty() ? std::string("top level") : path) + ": " + what;
  // The constant result lets a reader report and leave in one statement, `return fail(...)`.
  return false;
}

std::string json_quoted(const std::string& text) { return Json(text).dump(); }

bool check_keys(const Json& node, const std::string& path, std::initializer_list<const char*> keys,
                std::string* error) {
  // Stops at the first unknown key. Keys that are absent from the node are not reported; that is
  // left to the caller.
  for (auto it = node.begin(); it != node.end(); ++it) {
    bool known = false;
    for (const char* key : keys) {
      known = known || it.key() == key;
    }
    if (!known) {
      return fail(error, path, "unknown key " + json_quoted(it.key()));
    }
  }
  return true;
}

bool read_real(const Json& node, double* out) {
  // Integers count as numbers here too and are converted to double, so those beyond 2^53 may be
  // rounded.
  if (node.is_number()) {
    *out = node.get<double>();
    return true;
  }
  if (node.is_string()) {
    const std::string& text = node.get_ref<const std::string&>();
    if (text == "nan") {
      *out = std::numeric_limits<double>::quiet_NaN();
    } else if (text == "inf") {
      *out = std::numeric_limits<double>::infinity();
    } else if (text == "-inf") {
      *out = -std::numeric_limits<double>::infinity();
    } else {
      return false;
    }
    return true;
  }
  return false;
}

Json real_json(double value) {
  // JSON has no literal for NaN or the infinities, and the library would dump them as null, so
  // they become the strings read_real accepts.
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  return value;
}

bool read_int64(const Json& node, std::int64_t* out) {
  // The parser stores non-negative integers as unsigned, and is_number_integer is true for those
  // as well. This branch must therefore come first: 9223372036854775808 is refused here instead of
  // wrapping to a negative number below.
  if (node.is_number_unsigned()) {
    const std::uint64_t value = node.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return false;
    }
    *out = static_cast<std::int64_t>(value);
    return true;
  }
  if (node.is_number_integer()) {
    *out = node.get<std::int64_t>();
    return true;
  }
  // Floating-point nodes end here, even whole ones such as 1.0.
  return false;
}

bool read_int_in(const Json& node, std::int64_t low, std::int64_t high, std::int64_t* out) {
  std::int64_t value = 0;
  // Both bounds are inclusive, and `*out` is written only once the value has passed them.
  if (!read_int64(node, &value) || value < low || value > high) {
    return false;
  }
  *out = value;
  return true;
}

bool read_string_list(const Json& node, const std::string& path, std::vector<std::string>* out,
                      std::string* error) {
  if (!node.is_array()) {
    return fail(error, path, "expected an array of strings");
  }
  // Items are appended without clearing `*out`, and those before a bad one stay in it: ["a", 1] at
  // path "actions" adds "a", then fails with "actions[1]: expected a string".
  for (std::size_t i = 0; i < node.size(); ++i) {
    if (!node[i].is_string()) {
      return fail(error, path + "[" + std::to_string(i) + "]", "expected a string");
    }
    out->push_back(node[i].get<std::string>());
  }
  return true;
}

}  // namespace macsim::detail
