// Start → first answer → exit of whole processes, each with its standard input read from a file
// and its output to /dev/null: two commands, run alternately so that a change of the machine's
// load touches both alike, with the median, the 10th and 90th percentiles of the wall time, the
// mean CPU time, and the ratio of the medians. hyperfine measures the same where it can give a
// command its standard input (1.16 and later, --input); bench/startup.sh uses it then.
//
//   startup_timing RUNS INPUT-FILE BASELINE [ARGS...] -- PROGRAM [ARGS...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double wall_us;
  double cpu_us;
};

// One run of `argv` with standard input from `input`; false when it could not run or failed.
bool run_once(const std::vector<char*>& argv, const char* input, Sample& sample) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  const auto ended = std::chrono::steady_clock::now();
  sample.wall_us = std::chrono::duration<double, std::micro>(ended - started).count();
  sample.cpu_us = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

struct Summary {
  double median, low, high, cpu;
};

Summary summarise(const std::vector<Sample>& samples) {
  std::vector<double> wall;
  double cpu = 0;
  for (const Sample& sample : samples) {
    wall.push_back(sample.wall_us);
    cpu += sample.cpu_us;
  }
  return {percentile(wall, 0.5), percentile(wall, 0.1), percentile(wall, 0.9),
          cpu / static_cast<double>(samples.size())};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: startup_timing RUNS INPUT BASELINE [ARGS...] -- PROGRAM [ARGS...]\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const char* input = argv[2];
  std::vector<char*> commands[2];
  int which = 0;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0 && which == 0) {
      which = 1;
      continue;
    }
    commands[which].push_back(argv[i]);
  }
  if (commands[0].empty() || commands[1].empty() || runs < 1) {
    std::fprintf(stderr, "startup_timing: two commands and a positive number of runs are needed\n");
    return 2;
  }
  for (std::vector<char*>& command : commands) command.push_back(nullptr);

  std::vector<Sample> samples[2];
  for (int warm = 0; warm < 20; ++warm) {
    Sample ignored{};
    for (const std::vector<char*>& command : commands) {
      if (!run_once(command, input, ignored)) {
        std::fprintf(stderr, "startup_timing: %s failed\n", command[0]);
        return 1;
      }
    }
  }
  for (int i = 0; i < runs; ++i) {
    for (int c = 0; c < 2; ++c) {
      Sample sample{};
      if (!run_once(commands[c], input, sample)) {
        std::fprintf(stderr, "startup_timing: %s failed\n", commands[c][0]);
        return 1;
      }
      samples[c].push_back(sample);
    }
  }
  const Summary baseline = summarise(samples[0]);
  const Summary program = summarise(samples[1]);
  std::printf(
      "%d runs each, alternating; wall time in µs (median, 10th-90th percentile), mean CPU "
      "(user+system)\n",
      runs);
  std::printf("  %-40s %8.0f  (%5.0f-%5.0f)  cpu %6.0f\n", commands[0][0], baseline.median,
              baseline.low, baseline.high, baseline.cpu);
  std::printf("  %-40s %8.0f  (%5.0f-%5.0f)  cpu %6.0f\n", commands[1][0], program.median,
              program.low, program.high, program.cpu);
  std::printf("  ratio of the medians: %.2f\n", program.median / baseline.median);
  return 0;
}
