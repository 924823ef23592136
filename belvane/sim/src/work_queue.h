// Threads that run posted tasks when they fall due: the main queue (one thread, tasks in order) and
// the notification center's threads (several, each answer after its delay).
#ifndef BELVANE_SIM_WORK_QUEUE_H
#define BELVANE_SIM_WORK_QUEUE_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace belvane_sim {

class WorkQueue {
 public:
  // Starts `threads` detached threads; each runs `on_start` first. A queue lives for the life of
  // the process (it is never destroyed, so no thread outlives it).
  WorkQueue(int threads, void (*on_start)());
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // Runs `task` on one of the threads once `delay` has passed; tasks due at the same time run in
  // the order they were posted.
  void Post(std::function<void()> task, std::chrono::milliseconds delay);

  // Whether no task is waiting or running.
  bool Idle();

 private:
  struct Item {
    std::chrono::steady_clock::time_point due;
    uint64_t order;
    std::function<void()> task;
  };
  static bool Later(const Item& a, const Item& b);
  void Serve(void (*on_start)());

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Item> heap_;  // a min-heap by (due, order)
  uint64_t next_order_ = 0;
  int running_ = 0;
};

}  // namespace belvane_sim

#endif
