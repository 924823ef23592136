/*
 * Holds a line-by-line conversation with a program under test and collects what it leaves behind.
 * start() makes a temporary directory, names the report and desktop files to the program through
 * its environment, and spawns it, under a wrapper command if one is set. send() and request() then
 * pair each line with one response line, and finish() ends the exchange, gathering the remaining
 * output, the exit status and the report. The report helpers read counts from that report.
 */
#include "test_support/conversation.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace kiv::test_support {

namespace {

// The words of KIV_TEST_PROGRAM_WRAPPER, a command that the program is started under (the test
// command's memcheck stage sets a valgrind command line); none when it is unset or empty.
std::vector<std::string> program_wrapper() {
  std::vector<std::string> words;
  const char* wrapper = std::getenv("KIV_TEST_PROGRAM_WRAPPER");
  std::istringstream text(wrapper != nullptr ? wrapper : "");
  // Splits at white space only and knows no quoting, so a word of the wrapper cannot contain a
  // space.
  for (std::string word; text >> word;) words.push_back(word);
  return words;
}

}  // namespace

std::unique_ptr<Conversation> Conversation::start(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  const std::optional<std::string>& desktop_json,
                                                  std::string* error) {
  std::unique_ptr<Conversation> conversation(new Conversation());
  conversation->dir_ = std::make_unique<TempDir>();
  conversation->report_path_ = conversation->dir_->file("report.json");
  // Without a value, MACSIM_DESKTOP is removed, so a desktop set in this process's own environment
  // does not reach the program. The desktop is filled in below by index, so the order of these
  // entries matters.
  std::vector<ChildProcess::EnvChange> env = {
      {"MACSIM_REPORT", conversation->report_path_},
      {"MACSIM_DESKTOP", std::nullopt},
  };
  if (desktop_json) {
    env[1].second = conversation->dir_->write_file("desktop.json", *desktop_json);
  }
  std::vector<std::string> command = program_wrapper();
  std::string started_program = program;
  std::vector<std::string> started_args = args;
  // With the wrapper "/bin/w -q", program "/p" and argument "--stdio", this starts "/bin/w" with
  // the arguments "-q", "/p", "--stdio".
  if (!command.empty()) {
    started_program = command.front();
    command.erase(command.begin());
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    started_args = std::move(command);
  }
  if (started_program != program) conversation->timeout_ms_ *= 10;  // valgrind is slow
  std::optional<ChildProcess> started =
      ChildProcess::start(started_program, started_args, env, error);
  if (!started) return nullptr;
  conversation->process_.emplace(std::move(*started));
  return conversation;
}

std::vector<std::string> Conversation::command_line(std::int32_t pid, std::uint32_t window) {
  return {"--stdio", "--pid", std::to_string(pid), "--window", std::to_string(window)};
}

std::optional<std::string> Conversation::read_line() { return process_->read_line(timeout_ms_); }

// None when the line cannot be written, or when no full line comes back before the timeout or the
// end of the output.
std::optional<std::string> Conversation::send(const std::string& line) {
  if (!process_->write_input(line + "\n")) return std::nullopt;
  return read_line();
}

std::optional<JsonValue> Conversation::request(const std::string& line) {
  const std::optional<std::string> response = send(line);
  if (!response) return std::nullopt;
  return parse_json(*response);
}

Ending Conversation::finish(bool keep_input_open) {
  // One time budget for the whole ending, so that a program that hangs is killed after it once.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
  auto remaining_ms = [&] {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
  };
  Ending ending;
  if (!keep_input_open) process_->close_input();
  // Closing the input first lets a program that reads to the end of its input finish. If reading
  // uses up the budget, wait() gets 0 and kills a program that is still running. The report is
  // read only once that is settled.
  ending.output = process_->read_output_to_end(remaining_ms());
  ending.error = process_->read_error_to_end(remaining_ms());
  ending.status = process_->wait(remaining_ms());
  process_->close_input();
  if (const std::optional<std::string> report = read_file(report_path_)) {
    ending.report_text = *report;
    ending.report = parse_json(*report);
  }
  return ending;
}

// A missing count is 0, the same as no calls; a count that is present but no integer gives -1.
long report_calls(const JsonValue& report, const std::string& key) {
  const JsonValue* calls = member(report, "calls");
  const JsonValue* count = calls == nullptr ? nullptr : member(*calls, key);
  if (count == nullptr) return 0;
  if (const std::int64_t* n = count->as_int()) return static_cast<long>(*n);
  if (const std::uint64_t* n = count->as_uint()) return static_cast<long>(*n);
  return -1;
}

// Unlike report_calls(), a missing count gives none, so that it cannot pass for zero outstanding.
std::optional<long> report_outstanding(const JsonValue& report) {
  const JsonValue* outstanding = member(report, "outstanding");
  if (outstanding == nullptr) return std::nullopt;
  if (const std::int64_t* n = outstanding->as_int()) return static_cast<long>(*n);
  if (const std::uint64_t* n = outstanding->as_uint()) return static_cast<long>(*n);
  return std::nullopt;
}

}  // namespace kiv::test_support
