/*
 * Builds two large JSON trees shaped like a snapshot result. One is assembled from the element
 * index alone, so equal flags give equal trees on each call; the other takes two snapshots through
 * a session over a loaded desktop and hands back the second. Both give the finished tree to the
 * caller by value.
 */
#include "snapshot_result.h"

#include <macsim/testing.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "ax/cache.h"
#include "mac_native/session.h"
#include "test_support/desktop.h"

namespace kiv::bench {

using mac_wire::JsonMember;
using mac_wire::JsonValue;

namespace {

// Each index gives its own repeatable text, so a child listed by its parent matches that child's
// own handle. Index 1 gives 0b9e0001-5f7a-4c3e-9a1b-2d4c6e8f1eef: 36 characters, which fit the
// buffer with their terminator.
std::string uuid_of(int index) {
  char text[40];
  const unsigned long long tail =
      0x2d4c6e8f0000ull + static_cast<unsigned long long>(index) * 7919u;
  std::snprintf(text, sizeof text, "%08x-5f7a-4c3e-9a1b-%012llx",
                0x0b9e0000u + static_cast<unsigned>(index), tail);
  return text;
}

}  // namespace

JsonValue synthetic_snapshot_result(bool sorted_keys) {
  constexpr int kElements = 512;
  JsonValue nodes = JsonValue::array();
  for (int i = 0; i < kElements; ++i) {
    JsonValue bounds = JsonValue::object();
    bounds.add_member("height", JsonValue::number(24.0));
    bounds.add_member("width", JsonValue::number(118.5 + i % 7));
    bounds.add_member("x", JsonValue::number(312.25 + i));
    bounds.add_member("y", JsonValue::number(84.0 + 26.0 * (i % 30)));
    JsonValue children = JsonValue::array();
    // Children are numbered as in a binary heap and cut off at the element count: element 0 lists
    // 1 and 2, element 255 lists only 511, and from 256 on the list is empty.
    for (int child = 2 * i + 1; child <= 2 * i + 2 && child < kElements; ++child) {
      children.push_back(JsonValue::string(uuid_of(child)));
    }
    JsonValue settable = JsonValue::array();
    if (i % 5 == 0) settable.push_back(JsonValue::string("AXValue"));
    // Kept in ascending key order, which the sorted case relies on; a new member belongs at its
    // sorted place.
    JsonMember members[] = {
        {"actions", JsonValue::array({JsonValue::string("AXPress")})},
        {"bounds", std::move(bounds)},
        {"children", std::move(children)},
        {"enabled", JsonValue::boolean(i % 11 != 0)},
        {"focusRequired", JsonValue::array()},
        {"handle", JsonValue::string(uuid_of(i))},
        {"name", JsonValue::string("Quarterly report, northern region \xE2\x80\x94 row " +
                                   std::to_string(i))},
        {"role", JsonValue::string(i % 3 == 0 ? "AXButton" : "AXStaticText")},
        {"settableStringAttributes", std::move(settable)},
        {"value", JsonValue::string("Revenue grew by 4.2% compared with the previous quarter; "
                                    "see \"Notes\" for details.\tItem " +
                                    std::to_string(i))},
    };
    JsonValue element = JsonValue::object();
    const int count = static_cast<int>(sizeof members / sizeof members[0]);
    for (int m = 0; m < count; ++m) {
      // Seven and the count of ten share no factor, so the order 3, 0, 7, 4, 1, 8, 5, 2, 9, 6
      // visits each member once. A repeated index would add a member already moved from.
      JsonMember& member = members[sorted_keys ? m : (m * 7 + 3) % count];
      element.add_member(std::move(member.first), std::move(member.second));
    }
    nodes.push_back(std::move(element));
  }
  JsonValue result = JsonValue::object();
  result.add_member("nodes", std::move(nodes));
  result.add_member("pid", JsonValue::integer(4711));
  result.add_member("window", JsonValue::integer(31337));
  return result;
}

JsonValue session_snapshot_result() {
  using namespace kiv::test_support;
  macsim::load_desktop_or_die(Desktop::with_window(generated_window(512)).text());
  mac_native::Session session(kPid, kWindow, platform_macos::ax::ElementCache::new_(),
                              platform_macos::ax::ReadPath::kBatched);
  session.snapshot();
  mac_wire::OperationResult result = session.snapshot();
  // The return type has no room for an error, so a failure ends the process rather than giving a
  // benchmark a wrong tree.
  if (std::get_if<mac_wire::ErrorCode>(&result) != nullptr) {
    std::fprintf(stderr, "session_snapshot_result: the snapshot failed\n");
    std::abort();
  }
  return std::move(*std::get_if<mac_wire::JsonValue>(&result));
}

}  // namespace kiv::bench
