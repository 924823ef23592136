// One run of the built program on a desktop of the stand-in: request lines in, response lines
// out, and at the end the exit status, standard error and the stand-in's exit report.
#ifndef KIV_TEST_SUPPORT_CONVERSATION_H
#define KIV_TEST_SUPPORT_CONVERSATION_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mac_wire/json_value.h"
#include "test_support/child_process.h"
#include "test_support/json_access.h"
#include "test_support/temp_dir.h"

namespace kiv::test_support {

using mac_wire::JsonValue;

struct Ending {
  ExitStatus status;
  std::string output;               // what the program wrote after the last response read
  std::string error;                // all of standard error
  std::optional<JsonValue> report;  // the exit report; none when it was not written or not JSON
  std::string report_text;
};

class Conversation {
 public:
  // Starts `program` with `args` on the desktop whose file text is `desktop_json`; with none, the
  // stand-in's built-in sample desktop serves. Gives none and a reason when it cannot start. When
  // KIV_TEST_PROGRAM_WRAPPER is set (words separated by spaces, an absolute path first), the
  // program is started under that command, e.g. valgrind.
  static std::unique_ptr<Conversation> start(const std::string& program,
                                             const std::vector<std::string>& args,
                                             const std::optional<std::string>& desktop_json,
                                             std::string* error);
  // The usual command line: --stdio --pid <pid> --window <window>.
  static std::vector<std::string> command_line(std::int32_t pid, std::uint32_t window);

  ChildProcess& process() { return *process_; }

  // Writes `bytes` as they are.
  bool write(const std::string& bytes) { return process_->write_input(bytes); }
  // The next response line, line feed included; none when the output ended or no whole line came
  // in time (20 s, ten times that under a wrapper).
  std::optional<std::string> read_line();
  // Writes `line` and a line feed and gives the response line, line feed included; none when the
  // output ended or no whole line came.
  std::optional<std::string> send(const std::string& line);
  // The same, read as JSON; none also when the line is not JSON.
  std::optional<JsonValue> request(const std::string& line);

  // Closes standard input (unless `keep_input_open`), reads what is left, waits for the end;
  // kills the program when all that takes more than 20 s.
  Ending finish(bool keep_input_open = false);

 private:
  Conversation() = default;
  int timeout_ms_ = 20000;
  std::unique_ptr<TempDir> dir_;
  std::string report_path_;
  std::optional<ChildProcess> process_;
};

// Reading the stand-in's exit report.
// A count under "calls" of the exit report ("AXUIElementCopyAttributeValue:AXRole"); 0 if absent.
long report_calls(const JsonValue& report, const std::string& key);
// "outstanding" of the exit report, or none.
std::optional<long> report_outstanding(const JsonValue& report);

}  // namespace kiv::test_support

#endif  // KIV_TEST_SUPPORT_CONVERSATION_H
