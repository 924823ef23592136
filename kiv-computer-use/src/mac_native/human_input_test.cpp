/*
 * Tests the calculation on a table of clock readings and idle times, then the whole path through a
 * session with a simulated idle time. Results in the table are compared as JSON text, so a
 * rejected reading shows up as null.
 */
#include "mac_native/human_input.h"

#include <gtest/gtest.h>
#include <macsim/testing.h>

#include <cmath>
#include <limits>

#include "mac_wire/json_writer.h"
#include "test_support/session_test.h"

namespace kiv::mac_native {
namespace {

namespace test = test_support::session_test;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The value as the response writer shows it: a number, or null.
std::string shown(const std::optional<double>& value) {
  return mac_wire::write_json(value ? mac_wire::JsonValue::number(*value) : mac_wire::JsonValue());
}

TEST(LastInputMs, FromClockAndIdleTime) {
  struct Case {
    const char* label;
    ClockReading clock;
    double idle;
    const char* expected;
  };
  // Each rejected row aims at one limit. An idle time of 10.001 s at second 10 gives -1 ms, and
  // 1e308 s overflows when turned into milliseconds. In the last row the subtraction alone would
  // give a plausible 3600000 ms, so only the checks on the inputs can refuse it.
  const Case table[] = {
      {"present day", {1700000000, 0}, 2.5, "1699999997500.0"},
      {"nanoseconds count", {1, 500000000}, 0.25, "1250.0"},
      {"idle zero", {1700000000, 0}, 0.0, "1700000000000.0"},
      {"idle negative zero", {1700000000, 0}, -0.0, "1700000000000.0"},
      {"idle negative", {1700000000, 0}, -1.0, "null"},
      {"idle not a number", {1700000000, 0}, kNan, "null"},
      {"idle infinite", {1700000000, 0}, kInf, "null"},
      {"idle minus infinite", {1700000000, 0}, -kInf, "null"},
      {"idle longer than the time since the epoch", {10, 0}, 10.001, "null"},
      {"idle exactly the time since the epoch", {10, 0}, 10.0, "0.0"},
      {"idle so long the difference overflows", {10, 0}, 1e308, "null"},
      {"clock exactly at the epoch", {0, 0}, 0.0, "null"},
      {"clock before the epoch", {-1, 500000000}, 0.0, "null"},
      {"clock long before the epoch", {-86400, 0}, -90000.0, "null"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(shown(last_input_ms(c.clock, c.idle)), c.expected);
  }
}

class HumanInputTest : public test::SessionTest {};

// Needs no permission and touches no element; the one member is a number or null.
TEST_F(HumanInputTest, ReadsTheClockAndTheIdleTime) {
  // Trust is withheld to show that the reading works without it.
  load({test::window_element()}, /*trusted=*/false);
  macsim::set_idle_seconds(2.5);
  const timespec before = [] {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
  }();
  const mac_wire::JsonValue result = session().human_input();
  ASSERT_EQ(result.as_object()->size(), 1u);
  const double* last = test::at(result, "last_input_ms").as_float();
  ASSERT_NE(last, nullptr);
  // Leaves out the nanoseconds, so the bound lies up to a second below the expected value. The
  // minute allowed above it covers a slow run.
  const double before_ms = static_cast<double>(before.tv_sec) * 1000.0 - 2500.0;
  EXPECT_GE(*last, before_ms);
  EXPECT_LT(*last, before_ms + 60000.0);
  EXPECT_EQ(macsim::ax_calls(), 0);

  // An unusable idle time must come out as null while the member itself stays present.
  macsim::set_idle_seconds(kNan);
  EXPECT_TRUE(test::at(session().human_input(), "last_input_ms").is_null());
}

}  // namespace
}  // namespace kiv::mac_native
