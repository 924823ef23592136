// Memory of the real program holding 512 elements: starts kiv-computer-use on a desktop of a
// 512-element window, makes it take a number of snapshots, and reads its resident set size, now
// and at its peak (/proc: VmRSS, VmHWM), after 1, 10, 100, ... snapshots up to the number asked
// for, so that growth shows. A run that takes no snapshot gives the baseline. Where /proc is
// absent, the peak of the ended process (wait4) is all there is.
//
//   snapshot_memory [snapshots=1000] [path-to-kiv-computer-use]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "test_support/conversation.h"
#include "test_support/desktop.h"
#include "test_support/request_lines.h"
#include "test_support/temp_dir.h"

namespace {

using kiv::test_support::Conversation;

// The peak resident set size of a running process in KiB from /proc (VmHWM), or none where /proc
// is absent. On Linux the ru_maxrss of a spawned child also counts the parent's pages that the
// child shared before exec, so /proc is read while the child still runs.
std::optional<double> proc_kib(pid_t pid, const char* field) {
  const std::optional<std::string> status =
      kiv::test_support::read_file("/proc/" + std::to_string(pid) + "/status");
  if (!status) return std::nullopt;
  const std::size_t at = status->find(field);
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(status->c_str() + at + std::strlen(field), nullptr);
}

// Peak resident set size in KiB from wait4 (macOS reports bytes, Linux KiB).
double rusage_peak_kib(const kiv::test_support::ExitStatus& status) {
#ifdef __APPLE__
  return static_cast<double>(status.usage.ru_maxrss) / 1024.0;
#else
  return static_cast<double>(status.usage.ru_maxrss);
#endif
}

// Resident set size now and at its peak, in KiB, after a number of snapshots.
struct Checkpoint {
  int snapshots;
  std::optional<double> now;
  std::optional<double> peak;
};

// Runs one conversation of `snapshots` snapshots, reading the memory at each checkpoint (and after
// the last snapshot); false on a failure. `peak_at_end` is the peak of the ended process.
bool run(const std::string& program, const std::string& desktop, int snapshots,
         std::vector<Checkpoint>& checkpoints, double* peak_at_end, std::size_t* nodes_seen,
         std::size_t* bytes_seen) {
  std::string error;
  std::unique_ptr<Conversation> conversation = Conversation::start(
      program, Conversation::command_line(kiv::test_support::kPid, kiv::test_support::kWindow),
      desktop, &error);
  if (!conversation) {
    std::fprintf(stderr, "snapshot_memory: cannot start %s: %s\n", program.c_str(), error.c_str());
    return false;
  }
  const pid_t pid = conversation->process().pid();
  std::size_t next = 0;
  for (int i = 1; i <= snapshots; ++i) {
    const std::optional<std::string> line =
        conversation->send(kiv::test_support::snapshot_line("s" + std::to_string(i)));
    if (!line) return false;
    *bytes_seen = line->size();
    if (i == 1 || i == snapshots) {
      const std::optional<kiv::mac_wire::JsonValue> response = kiv::test_support::parse_json(*line);
      const kiv::mac_wire::JsonValue* result =
          response ? kiv::test_support::member(*response, "result") : nullptr;
      const kiv::mac_wire::JsonValue* nodes =
          result ? kiv::test_support::member(*result, "nodes") : nullptr;
      if (nodes == nullptr || nodes->as_array() == nullptr) return false;
      *nodes_seen = nodes->as_array()->size();
    }
    while (next < checkpoints.size() && checkpoints[next].snapshots == i) {
      checkpoints[next].now = proc_kib(pid, "VmRSS:");
      checkpoints[next].peak = proc_kib(pid, "VmHWM:");
      ++next;
    }
  }
  // A human_input answer shows that the program is past its last snapshot.
  if (!conversation->send(kiv::test_support::human_input_line("h"))) return false;
  const std::optional<double> from_proc = proc_kib(pid, "VmHWM:");
  const kiv::test_support::Ending ending = conversation->finish();
  if (!ending.status.exited || ending.status.code != 0) return false;
  *peak_at_end = from_proc ? *from_proc : rusage_peak_kib(ending.status);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int snapshots = argc > 1 ? std::atoi(argv[1]) : 1000;
  const std::string program = argc > 2 ? argv[2] : KIV_PROGRAM_PATH;
  const std::string desktop =
      kiv::test_support::Desktop::with_window(kiv::test_support::generated_window(512)).text();

  std::size_t nodes = 0;
  std::size_t bytes = 0;
  std::vector<Checkpoint> none;
  double baseline = 0;
  std::vector<Checkpoint> checkpoints;
  for (int at = 1; at < snapshots; at *= 10) checkpoints.push_back(Checkpoint{at, {}, {}});
  checkpoints.push_back(Checkpoint{snapshots, {}, {}});
  double peak = 0;
  if (!run(program, desktop, 0, none, &baseline, &nodes, &bytes) ||
      !run(program, desktop, snapshots, checkpoints, &peak, &nodes, &bytes)) {
    std::fprintf(stderr, "snapshot_memory: a run failed\n");
    return 1;
  }
  std::printf(
      "resident memory of kiv-computer-use in KiB (the stand-in and its desktop live in the same "
      "process)\n");
  std::printf("  no snapshot (human_input): peak %7.0f\n", baseline);
  for (const Checkpoint& checkpoint : checkpoints) {
    std::printf("  after %5d snapshots of %zu: now %7.0f, peak %7.0f\n", checkpoint.snapshots,
                nodes, checkpoint.now ? *checkpoint.now : -1.0,
                checkpoint.peak ? *checkpoint.peak : -1.0);
  }
  std::printf("  peak at the end: %.0f (each answer %zu bytes)\n", peak, bytes);
  return 0;
}
