/*
 * Runs a child program with pipes for its three standard streams and talks to it under time
 * limits. start() spawns the child and keeps the parent's pipe ends; input is written without
 * blocking, while output and errors gather in buffers that outlast a call, so bytes read past one
 * line serve the next. A descriptor of -1 means closed, and reaped_ means the pid has been
 * collected and must not be signalled or waited for again. Destroying a child not yet collected
 * kills it.
 */
#include "test_support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace kiv::test_support {
namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool set_flag(int fd, int get, int set, int flag) {
  const int flags = ::fcntl(fd, get);
  return flags >= 0 && ::fcntl(fd, set, flags | flag) == 0;
}

// A pipe whose ends are not inherited by other children; `ours` is the parent's end (0 or 1).
bool make_pipe(int fds[2], int ours) {
  if (::pipe(fds) != 0) return false;
  // Another child that inherited the write end of an input pipe would keep this child from seeing
  // the end of its input after close_input().
  if (!set_flag(fds[ours], F_GETFD, F_SETFD, FD_CLOEXEC)) return false;
  return set_flag(fds[1 - ours], F_GETFD, F_SETFD, FD_CLOEXEC);
}

std::vector<std::string> child_environment(const std::vector<ChildProcess::EnvChange>& changes) {
  std::vector<std::string> env;
  for (char** at = environ; *at != nullptr; ++at) {
    const std::string entry = *at;
    bool changed = false;
    for (const ChildProcess::EnvChange& change : changes) {
      // The "=" belongs to the comparison, so that a change to A leaves the entry AB=1 alone. A
      // change without a value only removes the variable.
      const std::string prefix = change.first + "=";
      if (entry.compare(0, prefix.size(), prefix) == 0) changed = true;
    }
    if (!changed) env.push_back(entry);
  }
  for (const ChildProcess::EnvChange& change : changes) {
    if (change.second) env.push_back(change.first + "=" + *change.second);
  }
  return env;
}

// The result points into `texts`, which must stay alive and unchanged until the spawn is over; the
// null marks the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(&text[0]);
  result.push_back(nullptr);
  return result;
}

}  // namespace

std::string describe(const ExitStatus& status) {
  if (status.exited) return "exit status " + std::to_string(status.code);
  return "killed by signal " + std::to_string(status.signal) + " (" + ::strsignal(status.signal) +
         ")";
}

std::optional<ChildProcess> ChildProcess::start(const std::string& program,
                                                const std::vector<std::string>& args,
                                                const std::vector<EnvChange>& env,
                                                std::string* error) {
  // A child that has closed its input must not kill the driver when it writes.
  ::signal(SIGPIPE, SIG_IGN);
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  int errors[2] = {-1, -1};
  // Makes the message before closing anything, since close() can change errno. Descriptors still
  // at -1 are skipped, so it serves a failure at each stage.
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what + ": " + ::strerror(errno);
    for (int* fds : {input, output, errors}) {
      close_fd(fds[0]);
      close_fd(fds[1]);
    }
    return std::optional<ChildProcess>();
  };
  if (!make_pipe(input, 1) || !make_pipe(output, 0) || !make_pipe(errors, 0)) return fail("pipe");
  // Lets write_input() keep its deadline when the pipe is full. The flag applies to this end
  // alone; the child's end stays blocking.
  if (!set_flag(input[1], F_GETFL, F_SETFL, O_NONBLOCK)) return fail("fcntl");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);

  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = child_environment(env);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);

  // The child starts with the default action for SIGPIPE, as a host would give it, not with the
  // ignored disposition of this process.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  // `program` is taken as a path: posix_spawn does not search PATH.
  const int spawned =
      ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    errno = spawned;
    return fail("posix_spawn " + program);
  }
  // While the parent held these write ends, reading output or errors would never reach the end of
  // file; while it held the read end, writing to a child that has gone would not fail.
  close_fd(input[0]);
  close_fd(output[1]);
  close_fd(errors[1]);
  return ChildProcess(pid, input[1], output[0], errors[0]);
}

ChildProcess::ChildProcess(pid_t pid, int input, int output, int error)
    : pid_(pid), input_(input), output_(output), error_(error) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      input_(other.input_),
      output_(other.output_),
      error_(other.error_),
      output_buffer_(std::move(other.output_buffer_)),
      error_buffer_(std::move(other.error_buffer_)),
      reaped_(other.reaped_),
      status_(other.status_) {
  // Leaves `other` nothing to close or kill, so its destructor does not end the child that moved
  // here.
  other.pid_ = -1;
  other.input_ = other.output_ = other.error_ = -1;
  other.reaped_ = true;
}

ChildProcess::~ChildProcess() {
  close_fd(input_);
  close_fd(output_);
  close_fd(error_);
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// False when the input is closed, the child no longer reads, or the pipe is still full 20 seconds
// after the call began. Part of `bytes` may have been written by then.
bool ChildProcess::write_input(const std::string& bytes) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (input_ < 0) return false;
    const ssize_t written = ::write(input_, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      struct pollfd wanted = {input_, POLLOUT, 0};
      if (::poll(&wanted, 1, remaining_ms(deadline)) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

void ChildProcess::close_input() { close_fd(input_); }
void ChildProcess::close_output() { close_fd(output_); }

// Asks done() before reading, so bytes left by an earlier call can satisfy it at once. The
// deadline is fixed at the start, so output that trickles in does not extend it. On false, what
// was read stays in `buffer`.
template <typename Done>
bool ChildProcess::drain(int& fd, std::string& buffer, int timeout_ms, Done done) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (fd < 0) return false;
    struct pollfd wanted = {fd, POLLIN, 0};
    const int ready = ::poll(&wanted, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char chunk[65536];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      close_fd(fd);
      return done();
    }
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

// Keeps the line feed. If "a\nb\n" arrives in one chunk, this call gives "a\n" and the next gives
// "b\n" from the buffer. An unfinished last line stays for read_output_to_end().
std::optional<std::string> ChildProcess::read_line(int timeout_ms) {
  auto has_line = [this] { return output_buffer_.find('\n') != std::string::npos; };
  if (!drain(output_, output_buffer_, timeout_ms, has_line)) return std::nullopt;
  const std::size_t end = output_buffer_.find('\n') + 1;
  std::string line = output_buffer_.substr(0, end);
  output_buffer_.erase(0, end);
  return line;
}

std::string ChildProcess::read_output_to_end(int timeout_ms) {
  drain(output_, output_buffer_, timeout_ms, [] { return false; });
  std::string rest;
  rest.swap(output_buffer_);
  return rest;
}

std::string ChildProcess::read_error_to_end(int timeout_ms) {
  drain(error_, error_buffer_, timeout_ms, [] { return false; });
  std::string rest;
  rest.swap(error_buffer_);
  return rest;
}

// Looks for the child's end every millisecond and kills the child at the deadline; a timeout of 0
// still looks once before that.
ExitStatus ChildProcess::wait(int timeout_ms) {
  if (reaped_) return status_;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  struct rusage usage {};
  for (;;) {
    const pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) return status_;
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      // A child that ended just before the kill is still uncollected, so its pid has not been
      // reused and its own status arrives here.
      while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  reaped_ = true;
  status_.exited = WIFEXITED(status);
  status_.code = status_.exited ? WEXITSTATUS(status) : -1;
  status_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  status_.usage = usage;
  return status_;
}

}  // namespace kiv::test_support
