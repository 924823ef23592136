// The main dispatch queue: a serial queue served by a thread of its own, or, in a host that does
// not service it (BELVANE_SIM_MAIN_QUEUE=stalled), one that keeps what is posted and runs nothing.
#include <dispatch/dispatch.h>

#include <Block.h>

#include <mutex>
#include <vector>

#include "calls.h"
#include "state.h"
#include "work_queue.h"

struct dispatch_queue_s {
  belvane_sim::WorkQueue work{1, [] {
                                belvane_sim::StartThread();
                                belvane_sim::MarkMainQueueThread();
                              }};
  std::mutex mutex;
  std::vector<dispatch_block_t>
      stalled;  // held for the life of the process, as a stalled queue does
};

dispatch_queue_t dispatch_get_main_queue(void) {
  // Never destroyed: its thread runs until the process ends.
  static dispatch_queue_s* const main_queue = new dispatch_queue_s;
  return main_queue;
}

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) {
  if (belvane_sim::MainQueueStalled()) {
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->stalled.push_back(Block_copy(block));
    return;
  }
  belvane_sim::PostBlock(queue->work, block, std::chrono::milliseconds(0));
}

namespace belvane_sim {

bool MainQueueIdle() { return dispatch_get_main_queue()->work.Idle(); }

}  // namespace belvane_sim
