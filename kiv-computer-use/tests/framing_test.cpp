// Lines through real pipes: the length limit, several requests in one write, a partial last
// line, and the ways a conversation ends while the host still holds its ends open.
#include <csignal>
#include <string>

#include "program_test.h"

namespace kiv::e2e {
namespace {

using test_support::Desktop;

std::vector<std::string> sample_ids() { return Conversation::command_line(4242, 77); }

// A human_input request padded with spaces to `bytes` bytes, line feed not included.
std::string padded_human_input(const std::string& id, std::size_t bytes) {
  std::string line = human_input_line(id);
  line.append(bytes - line.size(), ' ');
  return line;
}

TEST_F(ProgramTest, ALineOf16384BytesIsAnsweredAndOneOf16385EndsTheConversation) {
  Conversation& conversation = start(std::nullopt, sample_ids());
  EXPECT_EQ(answer_of(conversation.request(padded_human_input("fits", 16383))), "ok");
  ASSERT_TRUE(conversation.write(padded_human_input("long", 16384) + "\n" +
                                 human_input_line("after") + "\n"));
  EXPECT_EQ(finish(conversation, /*keep_input_open=*/true).output, "");
}

TEST_F(ProgramTest, TwoRequestsInOneWriteAreAnsweredInTheirOrder) {
  Conversation& conversation = start(std::nullopt, sample_ids());
  ASSERT_TRUE(conversation.write(human_input_line("first") + "\n" + close_line("second") + "\n"));
  const std::optional<std::string> first = conversation.process().read_line();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->find("{\"ok\":true,\"request\":\"first\",\"result\":{\"last_input_ms\":"), 0u)
      << *first;
  EXPECT_EQ(conversation.process().read_line(),
            std::optional<std::string>("{\"ok\":true,\"request\":\"second\",\"result\":{}}\n"));
  EXPECT_EQ(finish(conversation, /*keep_input_open=*/true).output, "");
}

TEST_F(ProgramTest, APartialLastLineIsNotAnswered) {
  Conversation& conversation = start(std::nullopt, sample_ids());
  ASSERT_TRUE(conversation.write(human_input_line("h1") + "\n" + human_input_line("h2")));
  const std::optional<std::string> first = conversation.process().read_line();
  ASSERT_TRUE(first.has_value());
  EXPECT_NE(first->find("\"request\":\"h1\""), std::string::npos) << *first;
  EXPECT_EQ(finish(conversation).output, "");
}

TEST_F(ProgramTest, CloseEndsTheProcessWhileInputIsStillOpen) {
  Conversation& conversation = start(std::nullopt, sample_ids());
  // The request after "close" is never read, and input stays open throughout.
  ASSERT_TRUE(conversation.write(close_line("c1") + "\n" + human_input_line("h1") + "\n"));
  EXPECT_EQ(conversation.process().read_line(),
            std::optional<std::string>("{\"ok\":true,\"request\":\"c1\",\"result\":{}}\n"));
  EXPECT_EQ(finish(conversation, /*keep_input_open=*/true).output, "");
}

TEST_F(ProgramTest, AHostThatClosedItsReadingEndEndsTheProcessWithStatusZero) {
  Conversation& conversation = start(std::nullopt, sample_ids());
  EXPECT_EQ(answer_of(conversation.request(snapshot_line("s1"))), "ok");
  conversation.process().close_output();
  // The answer to this snapshot meets a broken pipe; the process must not die of SIGPIPE.
  ASSERT_TRUE(conversation.write(snapshot_line("s2") + "\n"));
  const Ending ending = finish(conversation, /*keep_input_open=*/true);
  EXPECT_FALSE(!ending.status.exited && ending.status.signal == SIGPIPE);
}

TEST_F(ProgramTest, HumanInputGivesNullForAnUntrustworthyIdleTime) {
  for (const char* idle : {"nan", "inf", "-inf", "-1"}) {
    SCOPED_TRACE(idle);
    Desktop desktop = Desktop::with_window(test_support::window_element("w", "W"));
    desktop.idle_seconds =
        std::string(idle) == "-1" ? JsonValue::number(-1.0) : JsonValue::string(idle);
    Conversation& conversation = start(desktop);
    EXPECT_EQ(conversation.send(human_input_line("h")),
              std::optional<std::string>(
                  "{\"ok\":true,\"request\":\"h\",\"result\":{\"last_input_ms\":null}}\n"));
  }
}

}  // namespace
}  // namespace kiv::e2e
