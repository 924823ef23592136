// Lines through real pipes, and the ways a conversation ends: whatever ends it, the process writes
// nothing more and exits with status 0, also while the host still holds its ends open. The rules
// of the loop itself (limits, ids, order) are the serve loop's (mac_wire/serve_test.cpp).
#include <csignal>
#include <string>

#include "program_test.h"

namespace kiv::e2e {
namespace {

using test_support::Desktop;

// A desktop whose idle time cannot be trusted, so that every human_input answer is exact.
Desktop untrustworthy_idle_time() {
  Desktop desktop = Desktop::with_window(test_support::window_element("w", "W"));
  desktop.idle_seconds = JsonValue::string("nan");
  return desktop;
}

std::string human_input_answer(const std::string& id) {
  return "{\"ok\":true,\"request\":\"" + id + "\",\"result\":{\"last_input_ms\":null}}\n";
}

// A human_input request padded with spaces to `bytes` bytes, line feed not included.
std::string padded_human_input(const std::string& id, std::size_t bytes) {
  std::string line = human_input_line(id);
  line.append(bytes - line.size(), ' ');
  return line;
}

TEST_F(ProgramTest, EveryEndOfTheConversationWritesNothingMoreAndExitsWithStatusZero) {
  struct Row {
    const char* what;
    std::string input;
    bool keep_input_open;
    std::string output;  // everything the process writes
  };
  const Row rows[] = {
      {"a line of 16384 bytes is answered, one of 16385 ends it",
       padded_human_input("fits", 16383) + "\n" + padded_human_input("long", 16384) + "\n" +
           human_input_line("after") + "\n",
       true, human_input_answer("fits")},
      {"a partial last line", human_input_line("h1") + "\n" + human_input_line("h2"), false,
       human_input_answer("h1")},
      {"close, with lines after it and the input still open",
       close_line("c1") + "\n" + human_input_line("h1") + "\n", true,
       "{\"ok\":true,\"request\":\"c1\",\"result\":{}}\n"},
      {"a line that does not decode", "{\"op\":\"human_input\"\n" + human_input_line("h1") + "\n",
       true, ""},
      {"a request id that is not allowed",
       human_input_line("r 1") + "\n" + human_input_line("h1") + "\n", true, ""},
      {"the end of the input", human_input_line("h1") + "\n", false, human_input_answer("h1")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Conversation& conversation = start(untrustworthy_idle_time());
    ASSERT_TRUE(conversation.write(row.input));
    EXPECT_EQ(finish(conversation, row.keep_input_open).output, row.output);
  }
}

TEST_F(ProgramTest, AHostThatClosedItsReadingEndEndsTheProcessWithStatusZero) {
  Conversation& conversation =
      start(std::nullopt, Conversation::command_line(4242, 77));  // the sample desktop
  EXPECT_EQ(answer_of(conversation.request(snapshot_line("s1"))), "ok");
  conversation.process().close_output();
  // The answer to this snapshot meets a broken pipe; the process must not die of SIGPIPE.
  ASSERT_TRUE(conversation.write(snapshot_line("s2") + "\n"));
  const Ending ending = finish(conversation, /*keep_input_open=*/true);
  EXPECT_FALSE(!ending.status.exited && ending.status.signal == SIGPIPE);
}

}  // namespace
}  // namespace kiv::e2e
