// The program and the lister over real applications that nobody here wrote, zenity and gtk3-demo,
// on a private desktop per test (live_desktop.h). Skipped only where no X server can start.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "live_answers.h"
#include "live_desktop.h"
#include "test_support/child_process.h"
#include "test_support/conversation.h"
#include "test_support/json_access.h"
#include "test_support/request_lines.h"

namespace {

using atspi_bridge::testing::LiveDesktop;
using atspi_bridge::testing::answers::error_code;
using atspi_bridge::testing::answers::finish_cleanly;
using atspi_bridge::testing::answers::handle_of;
using atspi_bridge::testing::answers::nodes_of;
using atspi_bridge::testing::answers::offers;
using atspi_bridge::testing::answers::ok;
using atspi_bridge::testing::answers::outcome;
using kiv::mac_wire::JsonValue;
using kiv::test_support::Conversation;
using kiv::test_support::member;
using kiv::test_support::string_member;

class LiveDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    bool no_x_server = false;
    desktop_ = LiveDesktop::start(&why, &no_x_server);
    if (!desktop_ && no_x_server) GTEST_SKIP() << "no X server can start here: " << why;
    ASSERT_NE(desktop_, nullptr) << why;
  }

  pid_t launch(const std::vector<std::string>& argv, const std::string& output_file) {
    const std::optional<pid_t> pid = desktop_->launch(argv, output_file);
    EXPECT_TRUE(pid) << "cannot start " << argv[0];
    return pid ? *pid : 0;
  }

  std::uint32_t window(pid_t pid, const std::string& title) {
    const std::optional<std::uint32_t> number = desktop_->wait_for_window(pid, title);
    EXPECT_TRUE(number) << "no window \"" << title << "\" appeared";
    return number ? *number : 0;
  }

  std::unique_ptr<Conversation> converse(pid_t pid, std::uint32_t window) {
    std::string why;
    std::unique_ptr<Conversation> conversation = Conversation::start(
        KIV_ATSPI_PROGRAM_PATH, Conversation::command_line(pid, window), std::nullopt, &why);
    EXPECT_NE(conversation, nullptr) << why;
    return conversation;
  }

  std::unique_ptr<LiveDesktop> desktop_;
};

TEST_F(LiveDesktopTest, ZenityPrintsExactlyTheTextSetInItsEntry) {
  for (const std::string text : {"plain ASCII, 42", "Grüße, 世界 — 😀 done"}) {
    SCOPED_TRACE(text);
    const pid_t zenity =
        launch({"zenity", "--entry", "--title=Ask", "--text=Your name?"}, "zenity.out");
    std::unique_ptr<Conversation> conversation = converse(zenity, window(zenity, "Ask"));
    ASSERT_NE(conversation, nullptr);

    const std::vector<JsonValue> nodes =
        nodes_of(ok(*conversation, kiv::test_support::snapshot_line("s1")));
    const std::string field = handle_of(nodes, "AXTextField", std::nullopt);
    const std::string press_ok = handle_of(nodes, "AXButton", std::string("OK"));
    for (const JsonValue& node : nodes) {
      if (string_member(node, "handle") != nullptr && *string_member(node, "handle") == field) {
        EXPECT_TRUE(offers(node, "settableStringAttributes", "AXValue"));
      }
    }
    EXPECT_EQ(outcome(*conversation, kiv::test_support::set_line("p1", field, "AXValue", text)),
              "dispatched");
    // Read fresh: inspect sees the text just set.
    const JsonValue inspected = ok(*conversation, kiv::test_support::inspect_line("i1", field));
    const JsonValue* result = member(inspected, "result");
    const JsonValue* node = result != nullptr ? member(*result, "node") : nullptr;
    const std::string* value = node != nullptr ? string_member(*node, "value") : nullptr;
    EXPECT_EQ(value != nullptr ? *value : "(none)", text);
    EXPECT_EQ(outcome(*conversation, kiv::test_support::press_line("p2", press_ok)), "dispatched");
    EXPECT_EQ(desktop_->wait_for_exit(zenity), std::optional<int>(0));
    EXPECT_EQ(desktop_->output("zenity.out"), text + "\n");
    finish_cleanly(*conversation);
  }
}

TEST_F(LiveDesktopTest, AStoppedApplicationCostsTimeOutsNotAHang) {
  const pid_t zenity = launch({"zenity", "--entry", "--title=Ask", "--text=Name?"}, "zenity.out");
  std::unique_ptr<Conversation> conversation = converse(zenity, window(zenity, "Ask"));
  ASSERT_NE(conversation, nullptr);
  const std::string cancel =
      handle_of(nodes_of(ok(*conversation, kiv::test_support::snapshot_line("s1"))), "AXButton",
                std::string("Cancel"));

  ASSERT_EQ(::kill(zenity, SIGSTOP), 0);
  EXPECT_EQ(error_code(*conversation, kiv::test_support::inspect_line("i1", cancel)),
            "computer_observation_stale");
  ASSERT_EQ(::kill(zenity, SIGCONT), 0);
  // For a moment after a time-out the bridge refuses calls to that application at once; then it
  // answers again.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string answer;
  while ((answer = error_code(*conversation, kiv::test_support::inspect_line("i2", cancel))) ==
             "computer_observation_stale" &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(answer, "computer_observation_stale");
  EXPECT_EQ(outcome(*conversation, kiv::test_support::press_line("p1", cancel)), "dispatched");
  EXPECT_EQ(desktop_->wait_for_exit(zenity), std::optional<int>(1));  // zenity's answer to Cancel
  finish_cleanly(*conversation);
}

// Depth of every node below the first, through the "children" lists.
std::map<std::string, int> depths(const std::vector<JsonValue>& nodes) {
  std::map<std::string, int> depth;
  if (nodes.empty()) return depth;
  depth[*string_member(nodes[0], "handle")] = 0;
  for (const JsonValue& node : nodes) {
    const std::string handle = *string_member(node, "handle");
    const kiv::mac_wire::JsonArray* children = kiv::test_support::array_member(node, "children");
    if (children == nullptr) continue;
    for (const JsonValue& child : *children) {
      if (child.as_string() != nullptr) depth[*child.as_string()] = depth[handle] + 1;
    }
  }
  return depth;
}

TEST_F(LiveDesktopTest, Gtk3DemosMainWindowStaysWithinTheWalksLimits) {
  const pid_t demo = launch({"gtk3-demo"}, "demo.out");
  std::unique_ptr<Conversation> conversation = converse(demo, window(demo, "Application Class"));
  ASSERT_NE(conversation, nullptr);

  for (const char* id : {"first", "repeat"}) {
    SCOPED_TRACE(id);
    const std::vector<JsonValue> nodes =
        nodes_of(ok(*conversation, kiv::test_support::snapshot_line(id)));
    ASSERT_GT(nodes.size(), 20u);
    EXPECT_LE(nodes.size(), 512u);
    for (const auto& entry : depths(nodes)) EXPECT_LE(entry.second, 32);
    int real = 0;
    for (const JsonValue& node : nodes) {
      const JsonValue* bounds = member(node, "bounds");
      ASSERT_NE(bounds, nullptr);
      double x = 0, y = 0, width = 0, height = 0;
      const std::pair<const char*, double*> parts[] = {
          {"x", &x}, {"y", &y}, {"width", &width}, {"height", &height}};
      for (const auto& part : parts) {
        const JsonValue* number = member(*bounds, part.first);
        ASSERT_TRUE(number != nullptr && number->as_float() != nullptr);
        *part.second = *number->as_float();
      }
      const bool zero = x == 0 && y == 0 && width == 0 && height == 0;
      const bool on_screen =
          width >= 1 && height >= 1 && x > -100000 && x < 100000 && y > -100000 && y < 100000;
      EXPECT_TRUE(zero || on_screen) << kiv::test_support::json_text(*bounds);
      real += on_screen ? 1 : 0;
    }
    EXPECT_GT(real, 10);  // the window and most of what it shows have real bounds
  }
  finish_cleanly(*conversation);
}

TEST_F(LiveDesktopTest, AWindowClosedAfterTheSnapshotIsStaleAndNothingIsSent) {
  const pid_t demo = launch({"gtk3-demo", "--run=dialog"}, "demo.out");
  std::unique_ptr<Conversation> opener = converse(demo, window(demo, "Dialogs and Message Boxes"));
  ASSERT_NE(opener, nullptr);
  EXPECT_EQ(
      outcome(*opener,
              kiv::test_support::press_line(
                  "p1", handle_of(nodes_of(ok(*opener, kiv::test_support::snapshot_line("s1"))),
                                  "AXButton", std::string("Message Dialog")))),
      "dispatched");

  // The message box that opened: one conversation observes it, another closes it.
  const std::uint32_t message_box = window(demo, "Information");
  std::unique_ptr<Conversation> observer = converse(demo, message_box);
  std::unique_ptr<Conversation> closer = converse(demo, message_box);
  ASSERT_TRUE(observer && closer);
  const std::string observed_ok =
      handle_of(nodes_of(ok(*observer, kiv::test_support::snapshot_line("s1"))), "AXButton",
                std::string("OK"));
  EXPECT_EQ(
      outcome(*closer,
              kiv::test_support::press_line(
                  "p1", handle_of(nodes_of(ok(*closer, kiv::test_support::snapshot_line("s1"))),
                                  "AXButton", std::string("OK")))),
      "dispatched");
  ASSERT_TRUE(desktop_->wait_for_window_gone(demo, message_box));

  EXPECT_EQ(error_code(*observer, kiv::test_support::press_line("p1", observed_ok)),
            "computer_observation_stale");
  EXPECT_EQ(error_code(*observer, kiv::test_support::inspect_line("i1", observed_ok)),
            "computer_observation_stale");
  EXPECT_EQ(error_code(*observer, kiv::test_support::snapshot_line("s2")),
            "computer_observation_stale");
  const kiv::test_support::Ending ending = finish_cleanly(*observer);
  ASSERT_TRUE(ending.report);
  EXPECT_EQ(kiv::test_support::report_calls(*ending.report, "AXUIElementPerformAction"), 0);
  EXPECT_EQ(kiv::test_support::report_calls(*ending.report, "AXUIElementSetAttributeValue"), 0);
  finish_cleanly(*closer);
  finish_cleanly(*opener);
}

TEST_F(LiveDesktopTest, TheListerFindsBothApplicationsWindows) {
  const pid_t zenity = launch({"zenity", "--entry", "--title=Ask", "--text=Name?"}, "zenity.out");
  const pid_t demo = launch({"gtk3-demo"}, "demo.out");
  const std::uint32_t ask = window(zenity, "Ask");
  const std::uint32_t main_window = window(demo, "Application Class");

  auto listing = [](const std::vector<std::string>& args) {
    std::string why;
    std::optional<kiv::test_support::ChildProcess> lister =
        kiv::test_support::ChildProcess::start(KIV_ATSPI_LISTER_PATH, args, {}, &why);
    EXPECT_TRUE(lister) << why;
    if (!lister) return std::vector<atspi_bridge::testing::ListedWindow>();
    const std::string text = lister->read_output_to_end();
    EXPECT_EQ(lister->read_error_to_end(), "");
    const kiv::test_support::ExitStatus status = lister->wait();
    EXPECT_TRUE(status.exited && status.code == 0) << describe(status);
    return atspi_bridge::testing::parse_listing(text);
  };
  auto has = [](const std::vector<atspi_bridge::testing::ListedWindow>& windows, pid_t pid,
                std::uint32_t number, const char* role, const char* title) {
    for (const auto& window : windows) {
      if (window.pid == pid && window.number == number && window.role == role &&
          window.title == title) {
        return true;
      }
    }
    return false;
  };

  const std::vector<atspi_bridge::testing::ListedWindow> all = listing({});
  EXPECT_TRUE(has(all, zenity, ask, "dialog", "Ask"));
  EXPECT_TRUE(has(all, demo, main_window, "frame", "Application Class"));
  const std::vector<atspi_bridge::testing::ListedWindow> only =
      listing({"--pid", std::to_string(zenity)});
  ASSERT_EQ(only.size(), 1u);
  EXPECT_TRUE(has(only, zenity, ask, "dialog", "Ask"));

  // The number the lister printed is the program's too: a third process holds a conversation on it.
  std::unique_ptr<Conversation> conversation = converse(zenity, only[0].number);
  ASSERT_NE(conversation, nullptr);
  EXPECT_FALSE(nodes_of(ok(*conversation, kiv::test_support::snapshot_line("s1"))).empty());
  finish_cleanly(*conversation);
}

}  // namespace
