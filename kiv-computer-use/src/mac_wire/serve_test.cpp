/*
 * Runs the serve loop over in-memory input with a fake platform and checks the exact response
 * text, the platform calls, and how much was read and flushed. Most tests go through converse(),
 * which plays one whole conversation and returns what it left behind. The failure tests call
 * serve() directly with a reader or writer that breaks at a chosen point. The read counts matter
 * as much as the output: they show that the loop stopped at a line instead of skipping it.
 */
#include "serve.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/fake_platform.h"
#include "test_support/memory_streams.h"

namespace kiv::mac_wire {
namespace {

using test_support::FakePlatform;
using test_support::RecordingWriter;
using test_support::StringReader;

// Accepts `write_budget` bytes, then fails; its flush fails when told so.
class FailingWriter final : public ByteWriter {
 public:
  FailingWriter(std::size_t write_budget, bool flush_fails)
      : budget_(write_budget), flush_fails_(flush_fails) {}
  bool write(std::string_view bytes) override {
    // A write that does not fit keeps the bytes that do and sets the budget to 0, so later
    // non-empty writes fail as well. With a budget of 10, a 30-byte write leaves 10 bytes in
    // `text` and returns false.
    if (bytes.size() > budget_) {
      text.append(bytes.substr(0, budget_));
      budget_ = 0;
      return false;
    }
    budget_ -= bytes.size();
    text.append(bytes);
    return true;
  }
  bool flush() override {
    ++flushes;
    return !flush_fails_;
  }
  std::string text;
  int flushes = 0;

 private:
  std::size_t budget_;
  bool flush_fails_;
};

// Gives its lines one per call, then fails.
class FailingReader final : public ByteReader {
 public:
  explicit FailingReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  // Ignores the delimiter and the limit, so each entry must already be a whole line with its line
  // feed.
  ReadStatus read_until(char, std::size_t, std::string& out) override {
    if (next_ == lines_.size()) return ReadStatus::kFailed;
    out += lines_[next_++];
    return ReadStatus::kOk;
  }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// What one run of serve() left behind: the bytes written, the platform calls in order, and the
// counts from the reader and the writer.
struct Conversation {
  std::string output;
  std::vector<std::string> calls;
  std::size_t reads = 0;
  std::size_t bytes_taken = 0;
  std::size_t flushes = 0;
};

// Takes the platform by value: the calls are recorded in this copy and come back in the result,
// while a platform passed as a named object keeps its own state.
Conversation converse(const std::string& input, FakePlatform platform = FakePlatform()) {
  StringReader reader(input);
  RecordingWriter writer;
  serve(platform, reader, writer);
  return {writer.text(), platform.calls, reader.read_calls(), reader.bytes_taken(),
          writer.flushes()};
}

TEST(ServeTest, ResponsesAreWrittenExactlyWithOneFlushEach) {
  FakePlatform empty_result;
  empty_result.empty_snapshot = true;
  EXPECT_EQ(converse("{\"op\":\"snapshot\",\"request\":\"r9\"}\n", empty_result).output,
            "{\"ok\":true,\"request\":\"r9\",\"result\":{}}\n");
  EXPECT_EQ(converse("{\"op\":\"inspect\",\"request\":\"r2\",\"handle\":\"unknown\"}\n").output,
            "{\"code\":\"computer_observation_stale\",\"ok\":false,\"request\":\"r2\"}\n");
  // The id is written with an escape, and the response carries the decoded "ab", not the spelling
  // of the request.
  EXPECT_EQ(
      converse("{\"op\":\"snapshot\",\"request\":\"\\u0061b\"}\n").output,
      "{\"ok\":true,\"request\":\"ab\",\"result\":{\"nodes\":[],\"pid\":4711,\"window\":7}}\n");
  EXPECT_EQ(converse("{\"op\":\"human_input\",\"request\":\"h1\"}\n").output,
            "{\"ok\":true,\"request\":\"h1\",\"result\":{\"last_input_ms\":1699999997500.0}}\n");
  const Conversation three = converse(
      "{\"op\":\"human_input\",\"request\":\"a\"}\n[\"snapshot\",\"b\"]\n"
      "{\"op\":\"close\",\"request\":\"c1\"}\n");
  // One flush per response, so a host waiting for each answer is not left with buffered bytes.
  EXPECT_EQ(three.flushes, 3u);
  const std::string close_response = "{\"ok\":true,\"request\":\"c1\",\"result\":{}}\n";
  ASSERT_GT(three.output.size(), close_response.size());
  EXPECT_EQ(three.output.substr(three.output.size() - close_response.size()), close_response);
}

TEST(ServeTest, EachRequestRunsItsOperationWithItsArguments) {
  const Conversation c = converse(
      "{\"op\":\"inspect\",\"request\":\"r1\",\"handle\":\"h1\"}\n"
      "[\"perform\",\"r2\",\"h2\",[\"action\",\"AXPress\"]]\n"
      "[\"perform\",\"r3\",\"h3\",{\"kind\":1,\"attribute\":\"AXSelectedText\",\"text\":\"t\"}]\n"
      "{\"op\":\"human_input\",\"request\":\"r4\"}\n"
      "{\"op\":\"snapshot\",\"request\":\"r5\"}\n");
  // The object form of an operation must reach the platform just as the array form does, with its
  // attribute and text intact.
  const std::vector<std::string> expected = {
      "inspect h1", "perform h2 AXPress", "perform h3 AXSelectedText t", "human_input", "snapshot"};
  EXPECT_EQ(c.calls, expected);
  EXPECT_EQ(c.flushes, 5u);
  EXPECT_NE(
      c.output.find("{\"ok\":true,\"request\":\"r2\",\"result\":{\"outcome\":\"dispatched\"}}\n"),
      std::string::npos);
}

// Pads a snapshot request with spaces, which JSON allows after a value, up to an exact line
// length. The request takes 32 bytes, so 16384 gives 16351 spaces and the line feed. The argument
// must be at least 33, or the unsigned subtraction wraps.
std::string snapshot_line_of(std::size_t bytes_with_line_feed) {
  std::string line = "{\"op\":\"snapshot\",\"request\":\"r1\"}";
  line.append(bytes_with_line_feed - 1 - line.size(), ' ');
  return line + "\n";
}

TEST(ServeTest, LinesUpTo16384BytesAreAnsweredLongerOnesEndTheConversation) {
  const std::string next = "{\"op\":\"snapshot\",\"request\":\"r2\"}\n";
  const Conversation longest = converse(snapshot_line_of(16384) + next);
  // The second call shows that reading the longest line took nothing from the line behind it.
  EXPECT_EQ(longest.calls.size(), 2u);

  const Conversation too_long = converse(snapshot_line_of(16385) + next);
  EXPECT_EQ(too_long.output, "");
  EXPECT_TRUE(too_long.calls.empty());
  EXPECT_EQ(too_long.bytes_taken, 16385u);  // the rest is never read

  // Here the line feed lies far beyond the read limit, so the reader has to stop at 16385 bytes
  // without having found it.
  std::string huge = "{\"op\":\"snapshot\",\"request\":\"r1\"}" + std::string(100000, ' ') + "\n";
  const Conversation far_too_long = converse(huge);
  EXPECT_EQ(far_too_long.output, "");
  EXPECT_EQ(far_too_long.bytes_taken, 16385u);
}

TEST(ServeTest, TheConversationEndsSilentlyOnLinesThatAreNotAnswered) {
  // Each bad line is followed by a good one, which is never read.
  const std::string good = "{\"op\":\"snapshot\",\"request\":\"r1\"}\n";
  // The list mixes blank lines, text after the JSON value, missing ids and an id with a space. The
  // last two lines show that even "close" gets no answer without a valid id.
  const char* const bad_lines[] = {
      "\n",     // an empty line
      "   \n",  // a blank line
      "\r\n",
      "{\"op\":\"snapshot\",\"request\":\"r1\"}{}\n",
      "{\"op\":\"snapshot\",\"request\":\"r1\"},\n",
      "{\"op\":\"snapshot\"}\n",
      "[\"close\"]\n",
      "{\"op\":\"close\",\"request\":\"c 1\"}\n",
  };
  for (const char* bad : bad_lines) {
    const Conversation c = converse(bad + good);
    EXPECT_EQ(c.output, "") << bad;
    EXPECT_TRUE(c.calls.empty()) << bad;
    EXPECT_EQ(c.reads, 1u) << bad;
  }
  // With no input at all, the first read succeeds with an empty line, which serve() takes as the
  // end.
  const Conversation nothing = converse("");
  EXPECT_EQ(nothing.output, "");
  EXPECT_EQ(nothing.reads, 1u);
}

TEST(ServeTest, TwoRequestsInOnePieceAreAnsweredInOrder) {
  const Conversation c = converse(
      "{\"op\":\"inspect\",\"request\":\"r1\",\"handle\":\"x\"}\n"
      "{\"op\":\"close\",\"request\":\"r2\"}\n");
  EXPECT_EQ(c.output,
            "{\"ok\":true,\"request\":\"r1\",\"result\":{\"handle\":\"x\"}}\n"
            "{\"ok\":true,\"request\":\"r2\",\"result\":{}}\n");
}

TEST(ServeTest, APartialLastLineIsNotAnswered) {
  // The JSON is complete, but without a line feed the line may have been cut off, so it is not
  // decoded.
  const Conversation alone = converse("{\"op\":\"snapshot\",\"request\":\"r1\"}");
  EXPECT_EQ(alone.output, "");
  EXPECT_TRUE(alone.calls.empty());
  // The carriage return before the line feed counts as JSON whitespace, so the first line is
  // answered.
  const Conversation after_one = converse("[\"snapshot\",\"r1\"]\r\n[\"snapshot\",\"r2\"]");
  EXPECT_EQ(after_one.calls.size(), 1u);
  EXPECT_NE(after_one.output.find("\"r1\""), std::string::npos);
  EXPECT_EQ(after_one.output.find("\"r2\""), std::string::npos);
}

TEST(ServeTest, RequestIdsAreCheckedBeforeTheOperationRuns) {
  struct Case {
    std::string id_json;  // as written in the line
    bool answered;
  };
  const Case cases[] = {
      {"\"a\"", true},        {"\"A-Z_09\"", true},    {"\"" + std::string(64, 'x') + "\"", true},
      {"\"\\u0061b\"", true}, {"\"\"", false},         {"\"" + std::string(65, 'x') + "\"", false},
      {"\"r 1\"", false},     {"\"r.1\"", false},      {"\"\xC3\xA9\"", false},
      {"\"r\\n\"", false},    {"\"r\\u0000\"", false},
  };
  for (const Case& c : cases) {
    for (const char* op : {"snapshot", "close", "human_input"}) {
      const std::string line =
          std::string("{\"op\":\"") + op + "\",\"request\":" + c.id_json + "}\n";
      // The valid line behind tells ending from skipping: after a refused id it must stay unread.
      const Conversation result = converse(line + "[\"snapshot\",\"next\"]\n");
      EXPECT_EQ(!result.output.empty(), c.answered) << line;
      if (!c.answered) {
        EXPECT_TRUE(result.calls.empty()) << line;
        EXPECT_EQ(result.reads, 1u) << line;
      }
    }
    // Perform needs a handle and an operation, so it is built apart. It matters most here, since a
    // refused id must not let an action reach the platform.
    const std::string perform = "{\"op\":\"perform\",\"request\":" + c.id_json +
                                ",\"handle\":\"h\",\"operation\":[\"action\",\"AXPress\"]}\n";
    EXPECT_EQ(converse(perform).calls.size(), c.answered ? 1u : 0u) << perform;
  }
}

TEST(ServeTest, CloseIsAnsweredAndNothingAfterItIsRead) {
  const Conversation c =
      converse("{\"op\":\"close\",\"request\":\"c1\"}\n{\"op\":\"snapshot\",\"request\":\"r1\"}\n");
  EXPECT_EQ(c.output, "{\"ok\":true,\"request\":\"c1\",\"result\":{}}\n");
  // No call is recorded because the loop answers "close" itself with the empty object.
  EXPECT_TRUE(c.calls.empty());
  EXPECT_EQ(c.reads, 1u);
  EXPECT_EQ(c.flushes, 1u);
}

TEST(ServeTest, ErrorCodesAreOrdinaryAnswersAndTheLoopGoesOn) {
  FakePlatform platform;
  // Makes the first request fail; the handle "unknown" makes the second fail, so two error answers
  // precede a normal one.
  platform.snapshot_fails = true;
  const Conversation c = converse(
      "{\"op\":\"snapshot\",\"request\":\"r1\"}\n"
      "{\"op\":\"inspect\",\"request\":\"r2\",\"handle\":\"unknown\"}\n"
      "{\"op\":\"human_input\",\"request\":\"r3\"}\n",
      platform);
  EXPECT_EQ(c.output,
            "{\"code\":\"computer_window_not_found\",\"ok\":false,\"request\":\"r1\"}\n"
            "{\"code\":\"computer_observation_stale\",\"ok\":false,\"request\":\"r2\"}\n"
            "{\"ok\":true,\"request\":\"r3\",\"result\":{\"last_input_ms\":1699999997500.0}}\n");
  EXPECT_EQ(c.reads, 4u);  // the fourth read finds the end of the input
}

TEST(ServeTest, AFailedWriteOrFlushEndsTheLoop) {
  const std::string input =
      "{\"op\":\"snapshot\",\"request\":\"r1\"}\n{\"op\":\"snapshot\",\"request\":\"r2\"}\n";
  struct Case {
    std::size_t write_budget;
    bool flush_fails;
  };
  // The response is 71 bytes long: a budget of 0 fails at once, 10 fails partway through, and 1000
  // holds it all so that only the flush fails.
  const Case cases[] = {{0, false}, {10, false}, {1000, true}};
  for (const Case& c : cases) {
    FakePlatform platform;
    StringReader reader(input);
    FailingWriter writer(c.write_budget, c.flush_fails);
    serve(platform, reader, writer);
    // The operation has already run when its answer cannot be delivered; the second request is
    // neither read nor run.
    EXPECT_EQ(platform.calls.size(), 1u) << c.write_budget;
    EXPECT_EQ(reader.read_calls(), 1u) << c.write_budget;
    // A failed write skips the flush, so only the last case reaches it.
    EXPECT_EQ(writer.flushes, c.flush_fails ? 1 : 0) << c.write_budget;
    EXPECT_LE(writer.text.size(), c.flush_fails ? 1000u : c.write_budget);
  }
}

TEST(ServeTest, AFailedReadEndsTheLoop) {
  FakePlatform platform;
  // The first read succeeds and the second fails, so the answer to the first request must already
  // be flushed.
  FailingReader reader({"[\"snapshot\",\"r1\"]\n"});
  RecordingWriter writer;
  serve(platform, reader, writer);
  EXPECT_EQ(platform.calls.size(), 1u);
  EXPECT_EQ(writer.flushes(), 1u);
}

}  // namespace
}  // namespace kiv::mac_wire
