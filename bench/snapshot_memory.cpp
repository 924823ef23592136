// Peak memory of the real program holding 512 elements: starts kiv-computer-use on a desktop of a
// 512-element window, makes it take a number of snapshots, and reads the peak resident set size
// of the ended process (wait4). A run that takes no snapshot gives the baseline.
//
//   snapshot_memory [snapshots=20] [path-to-kiv-computer-use]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "test_support/conversation.h"
#include "test_support/desktop.h"
#include "test_support/request_lines.h"
#include "test_support/temp_dir.h"

namespace {

using kiv::test_support::Conversation;

// The peak resident set size of a running process in KiB from /proc (VmHWM), or none where /proc
// is absent. On Linux the ru_maxrss of a spawned child also counts the parent's pages that the
// child shared before exec, so /proc is read while the child still runs.
std::optional<double> proc_peak_kib(pid_t pid) {
  const std::optional<std::string> status =
      kiv::test_support::read_file("/proc/" + std::to_string(pid) + "/status");
  if (!status) return std::nullopt;
  const std::size_t at = status->find("VmHWM:");
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(status->c_str() + at + 6, nullptr);
}

// Peak resident set size in KiB from wait4 (macOS reports bytes, Linux KiB).
double rusage_peak_kib(const kiv::test_support::ExitStatus& status) {
#ifdef __APPLE__
  return static_cast<double>(status.usage.ru_maxrss) / 1024.0;
#else
  return static_cast<double>(status.usage.ru_maxrss);
#endif
}

// Runs one conversation of `snapshots` snapshots; gives the peak in KiB, or none on a failure.
std::optional<double> run(const std::string& program, const std::string& desktop, int snapshots,
                          std::size_t* nodes_seen, std::size_t* bytes_seen) {
  std::string error;
  std::unique_ptr<Conversation> conversation = Conversation::start(
      program, Conversation::command_line(kiv::test_support::kPid, kiv::test_support::kWindow), desktop, &error);
  if (!conversation) {
    std::fprintf(stderr, "snapshot_memory: cannot start %s: %s\n", program.c_str(), error.c_str());
    return std::nullopt;
  }
  for (int i = 0; i < snapshots; ++i) {
    const std::optional<std::string> line =
        conversation->send(kiv::test_support::snapshot_line("s" + std::to_string(i)));
    if (!line) return std::nullopt;
    *bytes_seen = line->size();
    const std::optional<kiv::mac_wire::JsonValue> response = kiv::test_support::parse_json(*line);
    const kiv::mac_wire::JsonValue* result = response ? kiv::test_support::member(*response, "result") : nullptr;
    const kiv::mac_wire::JsonValue* nodes = result ? kiv::test_support::member(*result, "nodes") : nullptr;
    if (nodes == nullptr || nodes->as_array() == nullptr) return std::nullopt;
    *nodes_seen = nodes->as_array()->size();
  }
  // A human_input answer shows that the program is past its last snapshot.
  if (!conversation->send(kiv::test_support::human_input_line("h"))) return std::nullopt;
  const std::optional<double> from_proc = proc_peak_kib(conversation->process().pid());
  const kiv::test_support::Ending ending = conversation->finish();
  if (!ending.status.exited || ending.status.code != 0) return std::nullopt;
  return from_proc ? *from_proc : rusage_peak_kib(ending.status);
}

}  // namespace

int main(int argc, char** argv) {
  const int snapshots = argc > 1 ? std::atoi(argv[1]) : 20;
  const std::string program = argc > 2 ? argv[2] : KIV_PROGRAM_PATH;
  const std::string desktop =
      kiv::test_support::Desktop::with_window(kiv::test_support::generated_window(512)).text();

  std::size_t nodes = 0;
  std::size_t bytes = 0;
  const std::optional<double> baseline = run(program, desktop, 0, &nodes, &bytes);
  const std::optional<double> one = run(program, desktop, 1, &nodes, &bytes);
  const std::optional<double> many = run(program, desktop, snapshots, &nodes, &bytes);
  if (!baseline || !one || !many) {
    std::fprintf(stderr, "snapshot_memory: a run failed\n");
    return 1;
  }
  std::printf("peak RSS of kiv-computer-use (the stand-in and its desktop live in the same process)\n");
  std::printf("  no snapshot (human_input): %7.0f KiB\n", *baseline);
  std::printf("  1 snapshot of %zu:       %8.0f KiB\n", nodes, *one);
  std::printf("  %d snapshots of %zu:      %8.0f KiB (each answer %zu bytes)\n", snapshots, nodes,
              *many, bytes);
  return 0;
}
