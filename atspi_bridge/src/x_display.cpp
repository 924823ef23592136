#include "x_display.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace atspi_bridge {

namespace {

int ignore_error(Display*, XErrorEvent*) { return 0; }
int ignore_io_error(Display*) { return 0; }
// Called by Xlib in place of exit() after an I/O error: the display is then dead, and is left
// unclosed rather than the process ended.
void keep_running(Display*, void*) {}

void install_handlers() {
  static const bool installed = [] {
    XSetErrorHandler(ignore_error);
    XSetIOErrorHandler(ignore_io_error);
    return true;
  }();
  (void)installed;
}

// Set while a worker runs; only one ever does, so Xlib is never used from two threads at once.
std::atomic<bool> worker_out{false};

struct Job {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool opened = false;
};

void run(const std::shared_ptr<Job>& job, const std::string& name,
         const std::function<void(Display*)>& work) {
  Display* display = XOpenDisplay(name.c_str());
  if (display != nullptr) {
    XSetIOErrorExitHandler(display, keep_running, nullptr);
    work(display);
    XCloseDisplay(display);
  }
  worker_out.store(false);
  {
    std::lock_guard<std::mutex> lock(job->mutex);
    job->opened = display != nullptr;
    job->done = true;
  }
  job->finished.notify_all();
}

}  // namespace

DisplayWork with_display(std::function<void(Display*)> work) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    return DisplayWork::kNoDisplay;
  }
  bool idle = false;
  if (!worker_out.compare_exchange_strong(idle, true)) {
    return DisplayWork::kTimedOut;  // the last one is still waiting for its server
  }
  install_handlers();
  auto job = std::make_shared<Job>();
  try {
    std::thread(run, job, std::string(name), std::move(work)).detach();
  } catch (const std::system_error&) {
    worker_out.store(false);
    return DisplayWork::kNoDisplay;  // no thread to be had: as without a server
  }
  std::unique_lock<std::mutex> lock(job->mutex);
  if (!job->finished.wait_for(lock, std::chrono::milliseconds(kDisplayTimeoutMs),
                              [&job] { return job->done; })) {
    return DisplayWork::kTimedOut;
  }
  return job->opened ? DisplayWork::kDone : DisplayWork::kNoDisplay;
}

}  // namespace atspi_bridge
