// Under callgrind, the instructions of the first snapshot of a 512-element window and of repeat
// snapshots, each in a dump of its own, so that bench/snapshot_profile.sh can split them into the
// stand-in's own cost and ours. Outside callgrind it just takes the snapshots.
//
//   snapshot_profile [repeats=10] [batched|single]
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) (void)(name)
#endif

#include <macsim/testing.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ax/cache.h"
#include "mac_native/session.h"
#include "test_support/desktop.h"
#include "test_support/json_access.h"

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
  const platform_macos::ax::ReadPath path = argc > 2 && std::string(argv[2]) == "single"
                                                ? platform_macos::ax::ReadPath::kSingle
                                                : platform_macos::ax::ReadPath::kBatched;
  using namespace kiv::test_support;
  macsim::load_desktop_or_die(Desktop::with_window(generated_window(512)).text());
  kiv::mac_native::Session session(kPid, kWindow, platform_macos::ax::ElementCache::new_(), path);
  CALLGRIND_ZERO_STATS;
  const bool first_ok = !kiv::test_support::error_of(session.snapshot());
  CALLGRIND_DUMP_STATS_AT("first snapshot x1");
  bool repeats_ok = true;
  for (int i = 0; i < repeats; ++i)
    repeats_ok = repeats_ok && !kiv::test_support::error_of(session.snapshot());
  const std::string name = "repeat snapshot x" + std::to_string(repeats);
  CALLGRIND_DUMP_STATS_AT(name.c_str());
  if (!first_ok || !repeats_ok) {
    std::fprintf(stderr, "snapshot_profile: a snapshot failed\n");
    return 1;
  }
  std::printf("%ld accessibility calls in the %d repeats\n", macsim::ax_calls(), repeats);
  return 0;
}
