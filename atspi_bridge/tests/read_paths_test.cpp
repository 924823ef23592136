// The product reads together (the calls of a batch, and of a window's walk, sent at once; answers
// kept for the request; bulk reads where the toolkit offers them); the tests' single-read build
// (kiv-computer-use-atspi-single) asks one attribute at a time, each call alone. On windows that
// do not change while they are read, both give the same answers byte for byte, handles masked:
// two snapshots, then an inspect of every node, on gtk3-demo, zenity and Mousepad, each on a
// private desktop (live_desktop.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "live_answers.h"
#include "live_desktop.h"
#include "test_support/conversation.h"
#include "test_support/json_access.h"
#include "test_support/request_lines.h"

namespace {

using atspi_bridge::testing::find_program;
using kiv::mac_wire::JsonValue;
using kiv::test_support::Conversation;

// Every handle replaced by its rank among the handles of the conversation, in the order they
// first appear: two conversations that give the same answers give the same text.
class Masking {
 public:
  std::string mask(const std::string& text) {
    static const std::regex kHandle("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    std::string masked;
    std::size_t at = 0;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), kHandle);
         match != std::sregex_iterator(); ++match) {
      masked.append(text, at, static_cast<std::size_t>(match->position()) - at);
      const auto rank = ranks_.emplace(match->str(), ranks_.size()).first->second;
      masked += "handle-" + std::to_string(rank);
      at = static_cast<std::size_t>(match->position() + match->length());
    }
    return masked + text.substr(at);
  }

 private:
  std::map<std::string, std::size_t> ranks_;
};

// One conversation's answers, masked: two snapshots, then an inspect of each node of the second.
std::vector<std::string> answers_of(const std::string& program, pid_t pid, std::uint32_t window) {
  std::string error;
  std::unique_ptr<Conversation> conversation =
      Conversation::start(program, Conversation::command_line(pid, window), std::nullopt, &error);
  EXPECT_NE(conversation, nullptr) << error;
  if (!conversation) return {};
  Masking masking;
  std::vector<std::string> answers;
  std::optional<JsonValue> last;
  for (const char* id : {"s1", "s2"}) {
    const std::optional<std::string> line =
        conversation->send(kiv::test_support::snapshot_line(id));
    EXPECT_TRUE(line) << "no answer to " << id;
    if (!line) return answers;
    answers.push_back(masking.mask(*line));
    last = kiv::test_support::parse_json(*line);
  }
  EXPECT_TRUE(last) << answers.back();
  if (!last) return answers;
  int inspects = 0;
  for (const JsonValue& node : atspi_bridge::testing::answers::nodes_of(*last)) {
    const std::string* handle = kiv::test_support::string_member(node, "handle");
    if (handle == nullptr) continue;
    const std::optional<std::string> line = conversation->send(
        kiv::test_support::inspect_line("i" + std::to_string(++inspects), *handle));
    EXPECT_TRUE(line) << "no answer to an inspect";
    if (!line) return answers;
    answers.push_back(masking.mask(*line));
  }
  atspi_bridge::testing::answers::finish_cleanly(*conversation);
  return answers;
}

class ReadPathsTest : public atspi_bridge::testing::answers::OnPrivateDesktop {
 protected:
  // The application's window, read by both builds, one after the other.
  void compare(const std::vector<std::string>& argv, const std::string& title) {
    const std::optional<pid_t> pid = desktop_->launch(argv, "app.out");
    ASSERT_TRUE(pid) << "cannot start " << argv[0];
    const std::optional<std::uint32_t> window = desktop_->wait_for_window(*pid, title);
    ASSERT_TRUE(window) << "no window \"" << title << "\" appeared; the application's log:\n"
                        << desktop_->log("app.out");
    const std::vector<std::string> together = answers_of(KIV_ATSPI_PROGRAM_PATH, *pid, *window);
    const std::vector<std::string> alone = answers_of(KIV_ATSPI_SINGLE_PROGRAM_PATH, *pid, *window);
    ASSERT_GE(together.size(), 3u) << "no node inspected";
    ASSERT_EQ(together.size(), alone.size());
    for (std::size_t i = 0; i < together.size(); ++i) {
      EXPECT_EQ(together[i], alone[i]) << "answer " << i;
    }
  }
};

TEST_F(ReadPathsTest, GiveTheSameAnswersOnGtk3Demo) { compare({"gtk3-demo"}, "Application Class"); }

TEST_F(ReadPathsTest, GiveTheSameAnswersOnZenity) {
  compare({"zenity", "--entry", "--title=Ask", "--text=Your name?"}, "Ask");
}

TEST_F(ReadPathsTest, GiveTheSameAnswersOnMousepad) {
  if (!find_program("mousepad")) GTEST_SKIP() << "Mousepad is not installed (Debian: mousepad)";
  compare({"mousepad"}, "Untitled 1 - Mousepad");
}

}  // namespace
