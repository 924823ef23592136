// Field readers of the desktop file: the JSON text with its nesting bound, failures that name the
// place in the file, known keys, and numbers and lists in the forms the format allows.
#ifndef MACSIM_SRC_FORMAT_FIELDS_H
#define MACSIM_SRC_FORMAT_FIELDS_H

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace macsim::detail {

using Json = nlohmann::json;

// The readers, the element maker and the writer recurse once per level of JSON nesting; text
// nested deeper than this does not fit. (An element takes two levels: its object and its
// "children" array.)
constexpr std::size_t max_nesting = 1000;

// The whole of `text` as JSON within max_nesting levels.
bool parse_json(const std::string& text, Json* out, std::string* error);

// Sets `error` to "<path>: <what>" ("top level" for the empty path) and gives false.
bool fail(std::string* error, const std::string& path, const std::string& what);

std::string json_quoted(const std::string& text);

// Whether every key of the object `node` is one of `keys`.
bool check_keys(const Json& node, const std::string& path, std::initializer_list<const char*> keys,
                std::string* error);

// A number, or one of the strings "nan", "inf", "-inf".
bool read_real(const Json& node, double* out);
// The same, as written: a finite number as a number, the others as those strings.
Json real_json(double value);

bool read_int64(const Json& node, std::int64_t* out);
bool read_int_in(const Json& node, std::int64_t low, std::int64_t high, std::int64_t* out);
bool read_string_list(const Json& node, const std::string& path, std::vector<std::string>* out,
                      std::string* error);

}  // namespace macsim::detail

#endif  // MACSIM_SRC_FORMAT_FIELDS_H
