// Finding a process's windows in a window tree of the test's own (with and without a window
// manager's frames, other applications' windows over and around it, the walk's limits), and the
// picture of an area that keeps only what those windows cover.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "area.h"
#include "picture.h"
#include "windows.h"

namespace x11_capture {
namespace {

constexpr long kTarget = 4100;
constexpr long kOther = 4200;
constexpr WindowId kRoot = 1;
const Area kScreen{0, 0, 1280, 1024};

class FakeTree : public WindowTree {
 public:
  // A window under `parent`, on top of its siblings so far; its area relative to the parent.
  WindowId add(WindowId parent, Area area, std::optional<long> pid, bool viewable = true) {
    const WindowId id = next_++;
    children_[parent].push_back(id);
    facts_[id] = WindowFacts{viewable, area, pid};
    return id;
  }
  void forget(WindowId window) { facts_.erase(window); }

  std::vector<WindowId> children(WindowId window) override { return children_[window]; }
  std::optional<WindowFacts> facts(WindowId window) override {
    const auto found = facts_.find(window);
    if (found == facts_.end()) return std::nullopt;
    return found->second;
  }

 private:
  WindowId next_ = 2;
  std::map<WindowId, std::vector<WindowId>> children_;
  std::map<WindowId, WindowFacts> facts_;
};

void expect_areas(const std::vector<Area>& areas, const std::vector<Area>& expected) {
  ASSERT_EQ(areas.size(), expected.size());
  for (std::size_t i = 0; i < areas.size(); ++i) {
    EXPECT_EQ(areas[i].x, expected[i].x) << i;
    EXPECT_EQ(areas[i].y, expected[i].y) << i;
    EXPECT_EQ(areas[i].width, expected[i].width) << i;
    EXPECT_EQ(areas[i].height, expected[i].height) << i;
  }
}

TEST(TargetWindows, AreTheViewableWindowsThatNameTheProcessClippedToTheScreen) {
  FakeTree tree;
  tree.add(kRoot, {0, 0, 800, 600}, kOther);
  tree.add(kRoot, {543, 452, 194, 119}, kTarget);
  tree.add(kRoot, {10, 10, 10, 10}, kTarget, false);  // a toolkit's hidden leader window
  tree.add(kRoot, {-1, -1, 1, 1}, std::nullopt, false);
  tree.forget(tree.add(kRoot, {0, 0, 50, 50}, kTarget));  // gone while the walk ran
  tree.add(kRoot, {1200, 1000, 300, 100}, kTarget);       // partly off the screen
  tree.add(kRoot, {2000, 0, 300, 100}, kTarget);          // wholly off the screen
  const TargetWindows found = windows_of(tree, kRoot, kScreen, kTarget);
  expect_areas(found.areas, {{543, 452, 194, 119}, {1200, 1000, 80, 24}});
  EXPECT_FALSE(found.cut);
  EXPECT_TRUE(windows_of(tree, kRoot, kScreen, 9999).areas.empty());
}

TEST(TargetWindows, AreFoundInsideFramesAndClippedToThem) {
  FakeTree tree;
  // A window manager's frames (no pid): the client's inside is at the frame's inside plus its own
  // place; a client larger than its frame shows only within it.
  const WindowId frame = tree.add(kRoot, {100, 50, 400, 300}, std::nullopt);
  tree.add(frame, {0, 20, 400, 400}, kTarget);
  const WindowId unmapped = tree.add(kRoot, {0, 0, 1280, 1024}, std::nullopt, false);
  tree.add(unmapped, {0, 0, 100, 100}, kTarget);
  // Another application's window: what lies inside it is its own, whatever pid it names.
  const WindowId other = tree.add(kRoot, {600, 600, 300, 300}, kOther);
  tree.add(other, {0, 0, 100, 100}, kTarget);
  expect_areas(windows_of(tree, kRoot, kScreen, kTarget).areas, {{100, 70, 400, 280}});
}

TEST(TargetWindows, TheWalkIsBoundedInDepthCountAndWindowsKept) {
  // Frames in frames: a window at the deepest level looked at is found, one below it is not.
  FakeTree deep;
  WindowId parent = kRoot;
  for (int level = 1; level < kMaxDepth; ++level) {
    parent = deep.add(parent, {0, 0, 500, 500}, std::nullopt);
  }
  deep.add(parent, {0, 0, 10, 10}, kTarget);
  EXPECT_EQ(windows_of(deep, kRoot, kScreen, kTarget).areas.size(), 1u);
  deep.add(deep.add(parent, {0, 0, 500, 500}, std::nullopt), {0, 0, 10, 10}, kTarget);
  deep.add(kRoot, {600, 0, 10, 10}, kTarget);  // after the deep branch: still looked at
  const TargetWindows too_deep = windows_of(deep, kRoot, kScreen, kTarget);
  expect_areas(too_deep.areas, {{0, 0, 10, 10}, {600, 0, 10, 10}});
  EXPECT_TRUE(too_deep.cut);

  FakeTree crowded;
  for (long i = 0; i < kMaxWindowsVisited; ++i) crowded.add(kRoot, {0, 0, 10, 10}, kOther);
  crowded.add(kRoot, {0, 0, 10, 10}, kTarget);
  const TargetWindows too_many = windows_of(crowded, kRoot, kScreen, kTarget);
  EXPECT_TRUE(too_many.areas.empty());
  EXPECT_TRUE(too_many.cut);

  FakeTree many;
  for (std::size_t i = 0; i < kMaxTargetWindows + 5; ++i) many.add(kRoot, {0, 0, 10, 10}, kTarget);
  const TargetWindows kept = windows_of(many, kRoot, kScreen, kTarget);
  EXPECT_EQ(kept.areas.size(), kMaxTargetWindows);
  EXPECT_TRUE(kept.cut);
}

// A screen whose every pixel tells where it is.
void read_screen(long y, long begin, long end, std::uint8_t* rgba) {
  for (long x = begin; x < end; ++x, rgba += 4) {
    rgba[0] = static_cast<std::uint8_t>(x);
    rgba[1] = static_cast<std::uint8_t>(y);
    rgba[2] = 7;
  }
}

TEST(WindowPicture, KeepsOnlyWhatTheProcessWindowsCoverOfAnAreaTheTargetReported) {
  FakeTree tree;
  tree.add(kRoot, {0, 0, 40, 40}, kOther);  // another application's window
  tree.add(kRoot, {40, 10, 20, 20}, kTarget);
  tree.add(kRoot, {50, 20, 20, 20}, kTarget);  // overlapping the first: read once
  // The target reports bounds over the other application's window and beyond its own.
  const Area reported{20, 0, 60, 50};
  const std::vector<Area> parts =
      parts_within(windows_of(tree, kRoot, kScreen, kTarget).areas, reported);
  long reads = 0;
  Picture picture;
  paint(
      reported, parts,
      [&](long y, long begin, long end, std::uint8_t* rgba) {
        reads += end - begin;
        read_screen(y, begin, end, rgba);
      },
      &picture);
  ASSERT_EQ(picture.width, 60);
  ASSERT_EQ(picture.height, 50);
  ASSERT_EQ(picture.rgba.size(), 60u * 50u * 4u);
  long opaque = 0;
  for (long y = 0; y < 50; ++y) {
    for (long x = 0; x < 60; ++x) {
      const std::uint8_t* pixel = &picture.rgba[static_cast<std::size_t>((y * 60 + x) * 4)];
      const long sx = x + 20;
      const bool covered =
          (sx >= 40 && sx < 60 && y >= 10 && y < 30) || (sx >= 50 && sx < 70 && y >= 20 && y < 40);
      ASSERT_EQ(pixel[3], covered ? 255 : 0) << sx << ", " << y;
      if (covered) {
        ++opaque;
        EXPECT_EQ(pixel[0], sx);
        EXPECT_EQ(pixel[1], y);
      } else {
        EXPECT_EQ(pixel[0] | pixel[1] | pixel[2], 0);
      }
    }
  }
  EXPECT_EQ(opaque, 20 * 20 * 2 - 10 * 10);
  EXPECT_EQ(reads, opaque);

  // Parts that reach beyond the area are cut to it; none at all give a transparent picture.
  paint({0, 0, 10, 10}, {{5, 5, 100, 100}}, read_screen, &picture);
  EXPECT_EQ(picture.rgba[(9 * 10 + 9) * 4 + 3], 255);
  EXPECT_EQ(picture.rgba[(4 * 10 + 4) * 4 + 3], 0);
  EXPECT_TRUE(parts_within({{100, 100, 5, 5}}, reported).empty());
}

}  // namespace
}  // namespace x11_capture
