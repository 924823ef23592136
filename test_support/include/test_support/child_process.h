// A child process with pipes on its standard input, output and error, for tests and tools that
// drive the built program from outside.
#ifndef KIV_TEST_SUPPORT_CHILD_PROCESS_H
#define KIV_TEST_SUPPORT_CHILD_PROCESS_H

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kiv::test_support {

struct ExitStatus {
  bool exited = false;  // ended by exit(); otherwise by a signal
  int code = -1;        // exit status when `exited`
  int signal = 0;       // the signal that ended it otherwise
  struct rusage usage {};
};

std::string describe(const ExitStatus& status);

class ChildProcess {
 public:
  // Environment changes for the child: a value sets the variable, none removes it.
  using EnvChange = std::pair<std::string, std::optional<std::string>>;

  // Starts `program` with `args` (argv[1] onwards). Gives none, and a reason in `error`, when the
  // pipes or the process cannot be made.
  static std::optional<ChildProcess> start(const std::string& program,
                                           const std::vector<std::string>& args,
                                           const std::vector<EnvChange>& env, std::string* error);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills a child that is still running (it is ours) and reaps it.
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // Writes all bytes to the child's standard input; false when the pipe is closed or broken.
  bool write_input(const std::string& bytes);
  void close_input();
  // Closes our reading end of the child's standard output, so that its writes fail.
  void close_output();

  // Reads standard output up to and including the next line feed. Gives none at the end of the
  // output or after `timeout_ms` without a full line; what was read of a partial line stays for
  // read_output_to_end().
  std::optional<std::string> read_line(int timeout_ms = 20000);
  // Everything left on standard output until the child closes it (or `timeout_ms` passes).
  std::string read_output_to_end(int timeout_ms = 20000);
  // Everything on standard error until the child closes it (or `timeout_ms` passes).
  std::string read_error_to_end(int timeout_ms = 20000);

  // Waits for the child to end, killing it after `timeout_ms`; gives its status and resource use.
  ExitStatus wait(int timeout_ms = 20000);
  bool reaped() const { return reaped_; }

 private:
  ChildProcess(pid_t pid, int input, int output, int error);
  // Moves bytes from `fd` into `buffer` until `done` holds, the pipe ends or the time is up.
  template <typename Done>
  bool drain(int& fd, std::string& buffer, int timeout_ms, Done done);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int error_ = -1;
  std::string output_buffer_;
  std::string error_buffer_;
  bool reaped_ = false;
  ExitStatus status_;
};

}  // namespace kiv::test_support

#endif  // KIV_TEST_SUPPORT_CHILD_PROCESS_H
