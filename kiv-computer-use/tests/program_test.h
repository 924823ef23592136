// The fixture of the end-to-end tests: starts the built program, and at the end of every
// conversation checks that it exited with status 0, wrote nothing to standard error and left
// no retain outstanding in the stand-in.
#ifndef KIV_TESTS_PROGRAM_TEST_H
#define KIV_TESTS_PROGRAM_TEST_H

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "test_support/conversation.h"
#include "test_support/desktop.h"
#include "test_support/request_lines.h"

namespace kiv::e2e {

using mac_wire::JsonValue;
using test_support::Conversation;
using test_support::Ending;

using test_support::close_line;
using test_support::human_input_line;
using test_support::inspect_line;
using test_support::press_line;
using test_support::set_line;
using test_support::snapshot_line;

// Reading responses.
const JsonValue* result_of(const JsonValue& response);
// "code" of an error response, "outcome" of a perform, or "ok" for any other success.
std::string answer_of(const std::optional<JsonValue>& response);
const mac_wire::JsonArray* nodes_of(const JsonValue& response);
// The first node of a snapshot whose "name" (or, failing that, "value") is `text`.
const JsonValue* node_named(const JsonValue& response, const std::string& text);
std::string handle_of(const JsonValue* node);

// A handle that no snapshot gives.
inline constexpr char kUnknownHandle[] = "0b9e1d2c-5f7a-4c3e-9a1b-2d4c6e8f0a1b";

// A window "Form" with a button "Victim" and a text field that holds "draft".
test_support::Desktop form_desktop();

class ProgramTest : public ::testing::Test {
 protected:
  // Starts the program; a desktop of none means the stand-in's built-in sample.
  Conversation& start(const std::optional<std::string>& desktop,
                      const std::vector<std::string>& args);
  Conversation& start(const test_support::Desktop& desktop) {
    return start(desktop.text(),
                 Conversation::command_line(test_support::kPid, test_support::kWindow));
  }
  // Ends the conversation and checks exit status 0, an empty standard error and no outstanding
  // retain; gives the ending for further checks.
  Ending finish(Conversation& conversation, bool keep_input_open = false);
  // Ends without the checks (for command lines that are refused).
  Ending finish_unchecked(Conversation& conversation, bool keep_input_open = false);

  void TearDown() override;

 private:
  struct Running {
    std::unique_ptr<Conversation> conversation;
    bool finished = false;
  };
  std::vector<Running> running_;
};

// Checks what every conversation must leave behind: no retain outstanding in the stand-in.
void expect_nothing_outstanding(const Ending& ending);

}  // namespace kiv::e2e

#endif  // KIV_TESTS_PROGRAM_TEST_H
