/*
 * Checks the keyed cache from three sides: what a lookup gives, when stored values are destroyed,
 * and how long the lock is held. Lookups use plain strings and numbers, while destruction is
 * observed through a move-only value that counts its own end and can run a callback at that
 * moment. The lock tests use such a callback, or the reader itself, to start a rival thread while
 * the lock should be held.
 */
#include "element_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace dro::core {
namespace {

using Core = ElementCacheCore<int, std::string>;

// Another key is stored first, so the lookup has to miss in a map that is not empty.
TEST(ElementCacheCore, AbsentKeyGivesNoneWithoutCallingTheReader) {
  Core core;
  core.insert(1, "one");
  int calls = 0;
  const auto result = core.with_snapshot(2, [&](const std::string& value) {
    ++calls;
    return value.size();
  });
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(calls, 0);
}

TEST(ElementCacheCore, ReaderRunsOnceOnTheStoredValueAndItsResultComesBack) {
  Core core;
  core.insert(1, "one");
  core.insert(2, "two!");
  int calls = 0;
  const auto result = core.with_snapshot(2, [&](const std::string& value) {
    ++calls;
    return value;
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "two!");
  EXPECT_EQ(calls, 1);
}

// The result must be moved through the optional all the way out; a copy anywhere on that path
// would not compile.
TEST(ElementCacheCore, ReaderMayGiveAMoveOnlyResult) {
  Core core;
  core.insert(7, "seven");
  auto result = core.with_snapshot(
      7, [](const std::string& value) { return std::make_unique<std::string>(value); });
  ASSERT_TRUE(result.has_value());
  ASSERT_NE(*result, nullptr);
  EXPECT_EQ(**result, "seven");
}

// Counts its drops; a moved-from tracker counts nothing.
class DropTracker {
 public:
  DropTracker(int* drops, std::function<void()> on_drop = {})
      : drops_(drops), on_drop_(std::move(on_drop)) {}
  // Clearing the source's pointer hands over the duty to count, so temporaries passing through
  // insert add nothing.
  DropTracker(DropTracker&& other) noexcept
      : drops_(other.drops_), on_drop_(std::move(other.on_drop_)) {
    other.drops_ = nullptr;
  }
  // Overwriting a live tracker counts as a drop of the old one. After std::exchange has moved the
  // old value out, the target is already empty, so the count comes later, when the moved-out value
  // is destroyed.
  DropTracker& operator=(DropTracker&& other) noexcept {
    if (this != &other) {
      drop();
      drops_ = other.drops_;
      on_drop_ = std::move(other.on_drop_);
      other.drops_ = nullptr;
    }
    return *this;
  }
  ~DropTracker() { drop(); }

 private:
  // A null pointer means there is nothing to count, which also keeps the callback from running for
  // a moved-from tracker.
  void drop() {
    if (drops_ != nullptr) {
      ++*drops_;
      if (on_drop_) {
        on_drop_();
      }
      drops_ = nullptr;
    }
  }
  int* drops_;
  std::function<void()> on_drop_;
};

TEST(ElementCacheCore, InsertUnderAnEqualKeyDropsTheReplacedValueOnceAndKeepsTheNewOne) {
  int first_drops = 0;
  int second_drops = 0;
  ElementCacheCore<int, DropTracker> core;  // dropped before the counters it writes to
  core.insert(1, DropTracker(&first_drops));
  EXPECT_EQ(first_drops, 0);
  core.insert(1, DropTracker(&second_drops));
  EXPECT_EQ(first_drops, 1);
  // The new value is still in the map here, so a count would mean that insert had destroyed it or
  // left a live duplicate behind.
  EXPECT_EQ(second_drops, 0);
  EXPECT_TRUE(core.with_snapshot(1, [](const DropTracker&) { return true; }).has_value());
}

TEST(ElementCacheCore, DroppingTheCoreDropsEveryStoredValue) {
  int drops = 0;
  {
    ElementCacheCore<int, DropTracker> core;
    core.insert(1, DropTracker(&drops));
    core.insert(2, DropTracker(&drops));
  }
  EXPECT_EQ(drops, 2);
}

// Every key hashes alike, so only equality tells them apart.
struct CollidingHash {
  std::size_t operator()(const std::string&) const { return 42; }
};

TEST(ElementCacheCore, KeysWithTheSameHashStayApart) {
  ElementCacheCore<std::string, int, CollidingHash> core;
  core.insert("a", 1);
  core.insert("b", 2);
  const auto read = [](const int& value) { return value; };
  EXPECT_EQ(*core.with_snapshot("a", read), 1);
  EXPECT_EQ(*core.with_snapshot("b", read), 2);
  EXPECT_FALSE(core.with_snapshot("c", read).has_value());
}

// The lock tests start a second thread that needs the lock and look, after a pause, whether it
// got through. Without the lock it would have; with it, it cannot until the first side is done.
constexpr auto kPause = std::chrono::milliseconds(50);

// The writer uses a different key, so only the shared lock can hold it back. However slowly it
// starts, it cannot set the flag while the reader runs, so the pause never causes a false failure.
TEST(ElementCacheCore, LockIsHeldWhileTheReaderRuns) {
  Core core;
  core.insert(1, "one");
  std::atomic<bool> inserted{false};
  std::thread writer;
  const auto seen = core.with_snapshot(1, [&](const std::string&) {
    writer = std::thread([&] {
      core.insert(2, "two");
      inserted = true;
    });
    std::this_thread::sleep_for(kPause);
    return inserted.load();
  });
  // Joining inside the reader would deadlock, as the writer waits for the lock held there. It
  // comes before the assertions because an early return would destroy a joinable thread and
  // terminate the process.
  writer.join();
  ASSERT_TRUE(seen.has_value());
  EXPECT_FALSE(*seen);
  EXPECT_TRUE(inserted.load());
}

TEST(ElementCacheCore, ReplacedValueIsDroppedBeforeTheLockIsReleased) {
  std::atomic<bool> read_done{false};
  // Starts true so that the test fails if the callback never runs.
  bool read_done_during_drop = true;
  std::thread reader;
  int drops = 0;
  int replacement_drops = 0;
  ElementCacheCore<int, DropTracker> core;  // dropped before what its values refer to
  core.insert(1, DropTracker(&drops, [&] {
                reader = std::thread([&] {
                  (void)core.with_snapshot(1, [](const DropTracker&) { return 0; });
                  read_done = true;
                });
                std::this_thread::sleep_for(kPause);
                read_done_during_drop = read_done.load();
              }));
  // Destroys the first tracker, whose callback starts a thread that needs the lock and looks after
  // the pause whether it got through. It could only have done so if insert had released the lock
  // before the old value was gone.
  core.insert(1, DropTracker(&replacement_drops));
  EXPECT_EQ(drops, 1);
  // The thread still uses the cache, so it must end before the cache is destroyed.
  reader.join();
  EXPECT_FALSE(read_done_during_drop);
  EXPECT_TRUE(read_done.load());
}

}  // namespace
}  // namespace dro::core
