/*
 * Checks the text form against fixed bytes, and the random source by looking for repeated handles.
 */
#include "mac_native/handle.h"

#include <gtest/gtest.h>

#include <set>

namespace kiv::mac_native {
namespace {

TEST(Handle, TextFormSetsVersionAndVariant) {
  struct Case {
    std::array<std::uint8_t, 16> bytes;
    const char* expected;
  };
  // Zeros and ones together show that bits are both set and cleared: byte 6 goes from 0x00 to 0x40
  // and from 0xff to 0x4f.
  const Case table[] = {
      {{}, "00000000-0000-4000-8000-000000000000"},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff},
       "ffffffff-ffff-4fff-bfff-ffffffffffff"},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       "00010203-0405-4607-8809-0a0b0c0d0e0f"},
      {{0xde, 0xad, 0xbe, 0xef, 0, 0, 0x1c, 0, 0x7f, 0, 0, 0, 0, 0, 0, 0xa5},
       "deadbeef-0000-4c00-bf00-0000000000a5"},
  };
  for (const Case& c : table) EXPECT_EQ(uuid_v4_text(c.bytes), c.expected);
}

TEST(Handle, NewHandlesDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(new_handle());
  // A set drops duplicates, so one repeated handle would make it smaller.
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace kiv::mac_native
