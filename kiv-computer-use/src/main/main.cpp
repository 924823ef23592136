// kiv-computer-use --stdio --pid <pid> --window <window-id>: serves one window's accessibility tree
// over line-delimited JSON on standard input and standard output.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "ax/cache.h"
#include "mac_native/session.h"
#include "mac_wire/fd_stream.h"
#include "mac_wire/serve.h"

namespace {

constexpr char kInvalidCommandLine[] = "computer_action_invalid\n";

// How the session reads elements, as the build chose (KIV_BATCHED_READS).
constexpr platform_macos::ax::ReadPath kReadPath = KIV_BATCHED_READS
                                                       ? platform_macos::ax::ReadPath::kBatched
                                                       : platform_macos::ax::ReadPath::kSingle;

// The one line the program ever writes to standard error; a short write is retried, a failure
// changes nothing about the exit status.
void write_invalid_command_line() {
  const char* at = kInvalidCommandLine;
  std::size_t left = sizeof(kInvalidCommandLine) - 1;
  while (left > 0) {
    const ssize_t written = ::write(2, at, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    at += written;
    left -= static_cast<std::size_t>(written);
  }
}

// Runs the serve loop; every object is dropped, output first, before this returns.
void serve_session(const kiv::program::Arguments& ids) {
  kiv::mac_native::Session session(ids.pid, ids.window, platform_macos::ax::ElementCache::new_(),
                                   kReadPath);
  {
    kiv::mac_wire::FdReader input(0);
    {
      kiv::mac_wire::FdWriter output(1);
      kiv::mac_wire::serve(session, input, output);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A host that closes its end of standard output makes writes fail, not the process die.
  ::signal(SIGPIPE, SIG_IGN);

  std::optional<kiv::program::Arguments> ids;
  {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    ids = kiv::program::arguments(args);
  }
  if (!ids) {
    write_invalid_command_line();
    return 2;
  }
  serve_session(*ids);
  return 0;
}
