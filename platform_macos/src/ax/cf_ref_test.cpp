/*
 * Follows one retain through adopt, retain, moves, release and out, and checks that it is given
 * back exactly once. Strings come from create_string(), so a fault in the holder cannot hide in
 * the set-up. Two readings are compared: macsim::retain_count for a single live object, and held()
 * for what the test still has outstanding, which also works once the object is gone.
 */
#include "cf_ref.h"

#include <gtest/gtest.h>
#include <macsim/testing.h>

#include <utility>

#include "test_support/retain_baseline.h"

namespace platform_macos::ax {
namespace {

// A fresh string object with the caller's +1, made without the code under test.
CFStringRef create_string() {
  static const UInt8 bytes[] = {'k', 'i', 'v'};
  return CFStringCreateWithBytes(kCFAllocatorDefault, bytes, 3, kCFStringEncodingUTF8, false);
}

class CFRefTest : public kiv::test_support::RetainBaselineTest {
 protected:
  void SetUp() override { load_desktop("{}"); }
};

TEST_F(CFRefTest, AdoptTakesNoRetainAndDropReleasesOnce) {
  const CFStringRef raw = create_string();
  ASSERT_NE(raw, nullptr);
  {
    const auto holder = CFRef<CFStringRef>::adopt(raw);
    EXPECT_EQ(holder.get(), raw);
    // A second retain taken by adopt would read 2 here and outlive the scope, since the drop gives
    // back only one.
    EXPECT_EQ(macsim::retain_count(raw), 1);
    EXPECT_EQ(held(), 1);
  }
  // The string is gone and raw dangles, so only held() may be asked from here on.
  EXPECT_EQ(held(), 0);
}

TEST_F(CFRefTest, RetainTakesOneRetainOfItsOwn) {
  const auto owner = CFRef<CFStringRef>::adopt(create_string());
  {
    const auto borrower = CFRef<CFStringRef>::retain(owner.get());
    EXPECT_EQ(borrower.get(), owner.get());
    EXPECT_EQ(macsim::retain_count(owner.get()), 2);
  }
  EXPECT_EQ(macsim::retain_count(owner.get()), 1);
}

TEST_F(CFRefTest, NullGivesAnEmptyHolderWithoutAnyCall) {
  // Cleared first, so that the zero below speaks only of the two holders made in between. CFRetain
  // on null crashes in Core Foundation, so retain() has to skip the call.
  macsim::reset_calls();
  const auto adopted = CFRef<CFStringRef>::adopt(nullptr);
  const auto retained = CFRef<CFStringRef>::retain(nullptr);
  EXPECT_FALSE(adopted);
  EXPECT_FALSE(retained);
  EXPECT_EQ(macsim::calls("CFRetain"), 0);
}

TEST_F(CFRefTest, MoveTransfersTheRetainWithoutTouchingTheCount) {
  auto first = CFRef<CFStringRef>::adopt(create_string());
  const CFStringRef raw = first.get();
  // If the pointer stayed in the source as well, both destructors would release the same single
  // retain.
  CFRef<CFStringRef> second(std::move(first));
  EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_EQ(second.get(), raw);
  EXPECT_EQ(macsim::retain_count(raw), 1);

  CFRef<CFStringRef> third;
  third = std::move(second);
  EXPECT_FALSE(second);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(third.get(), raw);
  EXPECT_EQ(macsim::retain_count(raw), 1);
  EXPECT_EQ(held(), 1);
}

TEST_F(CFRefTest, MoveAssignmentReleasesWhatTheTargetHeld) {
  auto target = CFRef<CFStringRef>::adopt(create_string());
  auto source = CFRef<CFStringRef>::adopt(create_string());
  EXPECT_EQ(held(), 2);
  // The target's old string loses its only retain here, so held() falls from 2 to 1; overwriting
  // the pointer alone would leave it at 2.
  target = std::move(source);
  EXPECT_EQ(held(), 1);
  target.reset();
  EXPECT_FALSE(target);
  EXPECT_EQ(held(), 0);
}

TEST_F(CFRefTest, ReleaseHandsTheRetainToTheCaller) {
  auto holder = CFRef<CFStringRef>::adopt(create_string());
  const CFStringRef raw = holder.release();
  EXPECT_FALSE(holder);
  EXPECT_EQ(macsim::retain_count(raw), 1);
  holder.reset();  // empty: releases nothing
  // The string outlives the emptied holder: its retain now belongs to the test, which balances it
  // by hand.
  EXPECT_EQ(held(), 1);
  CFRelease(raw);
  EXPECT_EQ(held(), 0);
}

TEST_F(CFRefTest, OutFillsAnEmptyHolderAndTheHolderOwnsTheResult) {
  CFRef<CFStringRef> holder;
  *holder.out() = create_string();
  EXPECT_TRUE(holder);
  EXPECT_EQ(held(), 1);
  holder.reset();
  EXPECT_EQ(held(), 0);
}

// The statement runs in a child process, so neither the abort nor the string it leaves behind
// touches the counts here.
TEST_F(CFRefTest, OutOnAHolderThatOwnsAReferenceAborts) {
  EXPECT_DEATH(
      {
        auto holder = CFRef<CFStringRef>::adopt(create_string());
        (void)holder.out();
      },
      "already owns a reference");
}

}  // namespace
}  // namespace platform_macos::ax
