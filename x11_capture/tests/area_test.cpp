// The capture tool's command line, the clipping of its area to the screen, and the reading of a
// true-colour pixel's channels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "area.h"
#include "picture.h"

namespace x11_capture {
namespace {

// Takes the list by value so the program name can be put in front without changing the caller's
// row. `request` and `why` are filled by `parse_arguments` and checked by the tests.
bool parse(std::vector<const char*> args, Request* request, std::string* why) {
  // The parser gets an argv-shaped array, so slot 0 must hold a name; without it the first option
  // would sit there.
  args.insert(args.begin(), "kiv-x11-capture");
  return parse_arguments(static_cast<int>(args.size()), args.data(), request, why);
}

TEST(CaptureArguments, TakesThePidAndTheFourNumbersInAnyOrder) {
  Request request;
  std::string why;
  // The values sit on the edges: 2147483647 is the largest signed 32-bit pid, 16384 the longest
  // side accepted, and a negative y is valid because an area may start off the screen.
  ASSERT_TRUE(parse(
      {"--width", "300", "--y", "-20", "--pid", "2147483647", "--x", "15", "--height", "16384"},
      &request, &why))
      << why;
  EXPECT_EQ(request.pid, 2147483647);
  EXPECT_EQ(request.area.x, 15);
  EXPECT_EQ(request.area.y, -20);
  EXPECT_EQ(request.area.width, 300);
  EXPECT_EQ(request.area.height, 16384);
}

TEST(CaptureArguments, RefusesWhatIsNotAProcessAndAnAreaOfAtMost64Megapixels) {
  // Each row after the empty one breaks a single rule. The last has both sides within the limit,
  // but 16384 * 16384 is 268435456 pixels, so the product needs its own check.
  const std::vector<std::vector<const char*>> refused = {
      {},
      {"--x", "1", "--y", "1", "--width", "10", "--height", "10"},
      {"--pid", "0", "--x", "1", "--y", "1", "--width", "10", "--height", "10"},
      {"--pid", "-7", "--x", "1", "--y", "1", "--width", "10", "--height", "10"},
      {"--pid", "2147483648", "--x", "1", "--y", "1", "--width", "10", "--height", "10"},
      {"--pid", "7", "--x", "1", "--y", "1", "--width", "10"},
      {"--pid", "7", "--x", "1", "--y", "1", "--width", "10", "--height", "0"},
      {"--pid", "7", "--x", "1", "--y", "1", "--width", "16385", "--height", "1"},
      {"--pid", "7", "--x", "1", "--y", "1", "--width", "10", "--height", "-4"},
      {"--pid", "7", "--x", "1.5", "--y", "1", "--width", "10", "--height", "10"},
      {"--pid", "7", "--x", "1", "--y", "1x", "--width", "10", "--height", "10"},
      {"--pid", "7", "--x", "", "--y", "1", "--width", "10", "--height", "10"},
      {"--pid", "7", "--x", "2147483648", "--y", "1", "--width", "10", "--height", "10"},
      {"--pid", "7", "--x", "1", "--x", "2", "--y", "1", "--width", "10", "--height", "10"},
      {"--pid", "7", "--x", "1", "--y", "1", "--width", "10", "--height", "10", "--out", "f"},
      {"--pid", "7", "--x", "1", "--y", "1", "--width", "10", "--height"},
      {"--pid", "7", "--x", "0", "--y", "0", "--width", "16384", "--height", "16384"},
  };
  for (const auto& args : refused) {
    Request request;
    std::string why;
    EXPECT_FALSE(parse(args, &request, &why)) << args.size() << " arguments";
    // A refusal must also say why.
    EXPECT_FALSE(why.empty());
  }
}

TEST(CaptureArea, IsClippedToTheScreen) {
  struct Case {
    Area area;
    Area shown;
  };
  // Clipping moves the origin and shrinks the size together: x -30 with width 100 becomes x 0 with
  // width 70. On the far side only the size shrinks: 1280 - 1250 leaves 30. An area with nothing
  // on the screen gets zero for both width and height, even if only x is outside.
  const Case cases[] = {
      {{10, 20, 100, 50}, {10, 20, 100, 50}},        {{-30, -10, 100, 50}, {0, 0, 70, 40}},
      {{1250, 1000, 100, 50}, {1250, 1000, 30, 24}}, {{-5000, 0, 100, 50}, {0, 0, 0, 0}},
      {{1280, 0, 100, 50}, {1280, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Area shown = on_screen(c.area, 1280, 1024);
    EXPECT_EQ(shown.x, c.shown.x);
    EXPECT_EQ(shown.y, c.shown.y);
    EXPECT_EQ(shown.width, c.shown.width);
    EXPECT_EQ(shown.height, c.shown.height);
  }
}

TEST(CapturePixels, ChannelsOfTrueColourVisualsScaleTo8Bits) {
  // 24-bit (8 per channel) and 16-bit (5-6-5) visuals.
  EXPECT_EQ(channel_value(0x12abcdUL, channel_of(0xff0000UL)), 0x12);
  EXPECT_EQ(channel_value(0x12abcdUL, channel_of(0x00ff00UL)), 0xab);
  EXPECT_EQ(channel_value(0x12abcdUL, channel_of(0x0000ffUL)), 0xcd);
  // A full 5-bit channel, 31, must reach 255; shifting it left by three would stop at 248.
  EXPECT_EQ(channel_value(0xf800UL, channel_of(0xf800UL)), 255);
  EXPECT_EQ(channel_value(0x07e0UL, channel_of(0x07e0UL)), 255);
  // 32 * 255 / 63 is about 129.5, so the result is rounded, not cut down to 129.
  EXPECT_EQ(channel_value(0x0400UL, channel_of(0x07e0UL)), 130);  // 32 of 63
  // An empty mask has no highest value to scale by, and reads as 0.
  EXPECT_EQ(channel_value(0xffffffUL, channel_of(0)), 0);
}

}  // namespace
}  // namespace x11_capture
