/*
 * Detached threads share one heap of tasks under one mutex. Post adds a task and wakes them; each
 * thread in Serve takes the earliest task once it is due. The lock is released while a task runs,
 * so a task may itself call Post.
 */
#include "work_queue.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace belvane_sim {

WorkQueue::WorkQueue(int threads, void (*on_start)()) {
  for (int i = 0; i < threads; ++i) {
    std::thread([this, on_start] { Serve(on_start); }).detach();
  }
}

bool WorkQueue::Later(const Item& a, const Item& b) {
  // The standard heap keeps its greatest item in front, so the order is reversed: of dues 5 and 9,
  // 5 comes first.
  return a.due != b.due ? a.due > b.due : a.order > b.order;
}

void WorkQueue::Post(std::function<void()> task, std::chrono::milliseconds delay) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    heap_.push_back(Item{std::chrono::steady_clock::now() + delay, next_order_++, std::move(task)});
    std::push_heap(heap_.begin(), heap_.end(), Later);
  }
  changed_.notify_all();
}

bool WorkQueue::Idle() {
  std::lock_guard<std::mutex> lock(mutex_);
  return heap_.empty() && running_ == 0;
}

void WorkQueue::Serve(void (*on_start)()) {
  on_start();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (heap_.empty()) {
      changed_.wait(lock);
      continue;
    }
    auto due = heap_.front().due;
    if (std::chrono::steady_clock::now() < due) {
      // An earlier task may be posted meanwhile, so the front is read again after waking.
      changed_.wait_until(lock, due);
      continue;
    }
    std::pop_heap(heap_.begin(), heap_.end(), Later);
    std::function<void()> task = std::move(heap_.back().task);
    heap_.pop_back();
    ++running_;
    lock.unlock();
    task();
    // Destroys the captures unlocked and before running_ drops, so Idle stays false until they are
    // gone.
    task = nullptr;
    lock.lock();
    --running_;
  }
}

}  // namespace belvane_sim
