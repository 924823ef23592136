// The program over real IPC against its peer: first and repeat snapshots of real applications'
// windows by kiv-computer-use-atspi, by its single-read build (each call alone, nothing kept), by
// an earlier build given with --before, and the same walk by pyatspi (pyatspi_walk.py), each in
// processes of its own, in turn, in the same run. For each: the D-Bus method calls it sent (all
// counted the same way, by dbus_count_shim.so over libdbus's send functions), its wall time from
// request to answer, and the CPU the target application spent meanwhile (the sum over its threads
// of /proc/<pid>/task/<tid>/schedstat, in nanoseconds). Brings up its own desktop (Xvfb, a session
// bus, the accessibility bus), as the bridge's tests do; an application that is not installed is
// passed over, saying so.
//
//   atspi_peer [--before <program>] [--rounds <n>] [--repeats <n>] [--only <name>]... [--slow]
//
// --slow also measures the single-read build and pyatspi on GTK 4's widget factory (its default
// renderer answers a lone call in tens of milliseconds: minutes per walk).
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accessible.h"
#include "applications.h"
#include "live_desktop.h"
#include "macsim/cf/call.h"
#include "test_support/child_process.h"
#include "test_support/request_lines.h"
#include "window_number.h"

namespace {

using Clock = std::chrono::steady_clock;
using kiv::test_support::ChildProcess;
using LiveDesktop = atspi_bridge::testing::LiveDesktop;

// How long one snapshot or walk may take before the contestant is given up on.
constexpr int kAnswerTimeoutMs = 300000;

struct Application {
  std::string name;
  std::vector<std::string> argv;
  std::string title_part;
  bool slow = false;  // a lone call costs tens of milliseconds
};

struct Contestant {
  std::string name;
  std::vector<std::string> command;  // argv; "{pid}", "{window}", "{index}" filled in
  bool python = false;               // answers a walk line with the count of elements
};

// One first snapshot and the repeats after it, in one process.
struct Sample {
  std::size_t elements = 0;
  double first_ms = 0;
  long first_messages = 0;
  double first_target_ms = 0;
  std::vector<double> repeat_ms;
  std::vector<long> repeat_messages;
  std::vector<double> repeat_target_ms;
};

// The method calls counted by the shim, in a file mapped here and in the contestant.
class Counter {
 public:
  explicit Counter(const std::string& path) : path_(path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::ftruncate(fd, sizeof(long)) == 0) {
      void* mapped = ::mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (mapped != MAP_FAILED) value_ = static_cast<std::atomic<long>*>(mapped);
    }
    ::close(fd);
  }
  long read() const { return value_ != nullptr ? value_->load() : 0; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::atomic<long>* value_ = nullptr;
};

// The CPU the process has used so far, in milliseconds, all its threads.
double cpu_ms(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return 0;
  double ns = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
    double on_cpu = 0;
    if (stat >> on_cpu) ns += on_cpu;
  }
  ::closedir(dir);
  return ns / 1e6;
}

std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string fill(std::string word, pid_t pid, std::uint32_t window, std::size_t index) {
  const auto put = [&word](const std::string& key, const std::string& value) {
    const std::size_t at = word.find(key);
    if (at != std::string::npos) word.replace(at, key.size(), value);
  };
  put("{pid}", std::to_string(pid));
  put("{window}", std::to_string(window));
  put("{index}", std::to_string(index));
  return word;
}

// The number of elements an answer line tells: the nodes of a snapshot, or the walk's count.
std::size_t elements_of(const std::string& line, bool python) {
  if (python) return static_cast<std::size_t>(std::strtoul(line.c_str(), nullptr, 10));
  std::size_t count = 0;
  for (std::size_t at = line.find("\"handle\":"); at != std::string::npos;
       at = line.find("\"handle\":", at + 1)) {
    ++count;
  }
  return line.find("\"ok\":true") != std::string::npos ? count : 0;
}

std::optional<Sample> measure(const Contestant& contestant, pid_t target, std::uint32_t window,
                              std::size_t index, int repeats, const Counter& counter,
                              const std::string& shim) {
  std::vector<std::string> argv;
  for (const std::string& word : contestant.command)
    argv.push_back(fill(word, target, window, index));
  const std::string program = argv.front();
  argv.erase(argv.begin());
  std::string error;
  std::optional<ChildProcess> child = ChildProcess::start(
      program, argv,
      {{"LD_PRELOAD", shim}, {"KIV_DBUS_COUNT", counter.path()}, {"MACSIM_REPORT", std::nullopt}},
      &error);
  if (!child) {
    std::fprintf(stderr, "atspi_peer: %s: %s\n", contestant.name.c_str(), error.c_str());
    return std::nullopt;
  }
  if (contestant.python && child->read_line(60000) != std::optional<std::string>("ready\n")) {
    std::fprintf(stderr, "atspi_peer: %s did not find the window\n", contestant.name.c_str());
    return std::nullopt;
  }
  Sample sample;
  for (int i = 0; i <= repeats; ++i) {
    const std::string line = contestant.python
                                 ? "walk\n"
                                 : kiv::test_support::snapshot_line("s" + std::to_string(i)) + "\n";
    const long messages = counter.read();
    const double target_ms = cpu_ms(target);
    const Clock::time_point start = Clock::now();
    if (!child->write_input(line)) return std::nullopt;
    const std::optional<std::string> answer = child->read_line(kAnswerTimeoutMs);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!answer) {
      std::fprintf(stderr, "atspi_peer: %s gave no answer\n", contestant.name.c_str());
      return std::nullopt;
    }
    const long sent = counter.read() - messages;
    const double used = cpu_ms(target) - target_ms;
    if (i == 0) {
      sample.elements = elements_of(*answer, contestant.python);
      sample.first_ms = ms;
      sample.first_messages = sent;
      sample.first_target_ms = used;
    } else {
      sample.repeat_ms.push_back(ms);
      sample.repeat_messages.push_back(sent);
      sample.repeat_target_ms.push_back(used);
    }
  }
  child->close_input();
  child->wait(20000);
  return sample;
}

template <typename T>
T median(std::vector<T> values) {
  if (values.empty()) return T{};
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// "12" or "12–15": the range over the rounds.
std::string range(std::vector<double> values, const char* format) {
  if (values.empty()) return "—";
  std::sort(values.begin(), values.end());
  char low[32];
  char high[32];
  std::snprintf(low, sizeof low, format, values.front());
  std::snprintf(high, sizeof high, format, values.back());
  return std::string(low) == high ? low : std::string(low) + "–" + high;
}

void report(const Application& application, const std::vector<Contestant>& contestants,
            const std::vector<std::vector<Sample>>& samples) {
  std::printf("\n%s\n\n", application.name.c_str());
  std::printf(
      "| reader | elements | first: messages | first: wall ms | first: target CPU ms | "
      "repeat: messages | repeat: wall ms | repeat: target CPU ms |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (std::size_t c = 0; c < contestants.size(); ++c) {
    if (samples[c].empty()) continue;
    std::vector<double> elements, first_messages, first_ms, first_target, repeat_messages,
        repeat_ms, repeat_target;
    for (const Sample& sample : samples[c]) {
      elements.push_back(static_cast<double>(sample.elements));
      first_messages.push_back(static_cast<double>(sample.first_messages));
      first_ms.push_back(sample.first_ms);
      first_target.push_back(sample.first_target_ms);
      if (!sample.repeat_ms.empty()) {
        repeat_messages.push_back(static_cast<double>(median(sample.repeat_messages)));
        repeat_ms.push_back(median(sample.repeat_ms));
        repeat_target.push_back(median(sample.repeat_target_ms));
      }
    }
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", contestants[c].name.c_str(),
                range(elements, "%.0f").c_str(), range(first_messages, "%.0f").c_str(),
                range(first_ms, "%.0f").c_str(), range(first_target, "%.0f").c_str(),
                range(repeat_messages, "%.0f").c_str(), range(repeat_ms, "%.0f").c_str(),
                range(repeat_target, "%.0f").c_str());
  }
  std::fflush(stdout);
}

// The window whose title holds `part`, and its place among the application's windows, within 60 s.
std::optional<std::pair<std::uint32_t, std::size_t>> window_of(pid_t pid, const std::string& part) {
  const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < until) {
    {
      std::lock_guard<std::recursive_mutex> lock(macsim::cf::state_lock());
      std::vector<atspi_bridge::ObjectRef> windows;
      if (atspi_bridge::application_windows(pid, &windows) == kAXErrorSuccess) {
        for (std::size_t i = 0; i < windows.size(); ++i) {
          std::string title;
          if (atspi_bridge::get_accessible_string(windows[i], "Name", &title) == kAXErrorSuccess &&
              title.find(part) != std::string::npos) {
            return std::make_pair(atspi_bridge::window_number(windows[i].path), i);
          }
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> before;
  int rounds = 3;
  int repeats = 5;
  bool slow = false;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--before" && i + 1 < argc) {
      before = argv[++i];
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--repeats" && i + 1 < argc) {
      repeats = std::max(0, std::atoi(argv[++i]));
    } else if (arg == "--only" && i + 1 < argc) {
      only.push_back(argv[++i]);
    } else if (arg == "--slow") {
      slow = true;
    } else {
      std::fprintf(stderr,
                   "usage: atspi_peer [--before <program>] [--rounds <n>] [--repeats <n>] "
                   "[--only <name>]... [--slow]\n");
      return 2;
    }
  }
  std::string why;
  bool no_x_server = false;
  std::unique_ptr<LiveDesktop> desktop = LiveDesktop::start(&why, &no_x_server);
  if (!desktop) {
    std::fprintf(stderr, "atspi_peer: no desktop: %s\n", why.c_str());
    return 1;
  }
  const Counter counter(desktop->dir() + "/messages");
  const std::string page = std::string(KIV_BENCH_DIR) + "/form_360.html";
  const std::string qt = "/usr/lib/x86_64-linux-gnu/qt5/examples/widgets/gallery/gallery";
  const std::vector<Application> applications = {
      {"gtk3-demo", {"gtk3-demo"}, "Application Class"},
      {"chromium",
       atspi_bridge::testing::chromium_command("chromium", desktop->dir() + "/chromium",
                                               "file://" + page),
       "Form of 360 controls"},
      {"zenity", {"zenity", "--entry", "--title=Ask", "--text=Your name?"}, "Ask"},
      {"gtk4-widget-factory", {"gtk4-widget-factory"}, "Widget Factory", true},
      {"qt5-gallery",
       {"env", "QT_ACCESSIBILITY=1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", qt},
       "Widget Gallery"},
  };
  const std::vector<std::string> snapshot = {"--stdio", "--pid", "{pid}", "--window", "{window}"};
  std::vector<Contestant> contestants = {
      {"kiv-computer-use-atspi", {KIV_ATSPI_PROGRAM_PATH}},
      {"single reads", {KIV_ATSPI_SINGLE_PROGRAM_PATH}},
      {"pyatspi",
       {"/usr/bin/python3", std::string(KIV_BENCH_DIR) + "/pyatspi_walk.py", "{pid}", "{index}"},
       true},
  };
  if (before) contestants.insert(contestants.begin() + 2, Contestant{"before", {*before}});
  for (Contestant& contestant : contestants) {
    if (!contestant.python) {
      contestant.command.insert(contestant.command.end(), snapshot.begin(), snapshot.end());
    }
  }

  std::printf("atspi_peer: %d rounds, %d repeats; load average at the start %s\n", rounds, repeats,
              load_average().c_str());
  for (const Application& application : applications) {
    if (!only.empty() && std::find(only.begin(), only.end(), application.name) == only.end()) {
      continue;
    }
    const std::optional<pid_t> pid = desktop->launch(application.argv, "app.out");
    const auto window = pid ? window_of(*pid, application.title_part) : std::nullopt;
    if (!window) {
      std::printf("\n%s: not measured (not installed, or no window appeared)\n",
                  application.name.c_str());
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(3));  // the application settles
      // One snapshot first, so that every reader meets the accessible objects the toolkit has made.
      measure(contestants[0], *pid, window->first, window->second, 0, counter, KIV_DBUS_SHIM_PATH);
      std::vector<std::vector<Sample>> samples(contestants.size());
      for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < contestants.size(); ++k) {
          const std::size_t c = (k + static_cast<std::size_t>(round)) % contestants.size();
          const bool lone_calls = contestants[c].name == "single reads" || contestants[c].python;
          if (application.slow && lone_calls && !slow) continue;
          if (std::optional<Sample> sample =
                  measure(contestants[c], *pid, window->first, window->second, repeats, counter,
                          KIV_DBUS_SHIM_PATH)) {
            samples[c].push_back(std::move(*sample));
          }
        }
      }
      report(application, contestants, samples);
    }
    if (pid) {
      ::kill(*pid, SIGTERM);
      desktop->wait_for_exit(*pid);
    }
  }
  std::printf("\nload average at the end %s\n", load_average().c_str());
  return 0;
}
