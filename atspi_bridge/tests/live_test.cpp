// The program and the lister over real applications that nobody here wrote, on a private desktop
// per test (live_desktop.h): GTK 3 (zenity, gtk3-demo, Mousepad, zenity under a German locale),
// GTK 4 (gnome-calculator), Chromium and Qt. Skipped only where no X server can start, or where
// the application's package is not installed (scripts/install-deps.sh installs them all).
#include <glob.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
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

using atspi_bridge::testing::chromium_command;
using atspi_bridge::testing::find_program;
using atspi_bridge::testing::answers::converse;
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

class LiveDesktopTest : public atspi_bridge::testing::answers::OnPrivateDesktop {
 protected:
  pid_t launch(const std::vector<std::string>& argv, const std::string& output_file,
               const std::vector<std::string>& environment = {}) {
    const std::optional<pid_t> pid = desktop_->launch(argv, output_file, environment);
    EXPECT_TRUE(pid) << "cannot start " << argv[0];
    output_files_[pid ? *pid : 0] = output_file;
    return pid ? *pid : 0;
  }

  std::uint32_t window(pid_t pid, const std::string& title) {
    const std::optional<std::uint32_t> number = desktop_->wait_for_window(pid, title);
    EXPECT_TRUE(number) << "no window \"" << title << "\" appeared; the application's log:\n"
                        << desktop_->log(output_files_[pid]);
    return number ? *number : 0;
  }

  // The window of `pid` titled `title`, once it is there, a helper on it, and the nodes of the
  // helper's first snapshot (none without a helper).
  struct Opened {
    std::uint32_t window = 0;
    std::unique_ptr<Conversation> conversation;
    std::vector<JsonValue> nodes;
  };
  Opened open(pid_t pid, const std::string& title);
  // The same, with the conversation whose first snapshot holds an element for which `ready` holds
  // (an application may show its window before its whole tree): helpers are started again until
  // one does, within the time an application has to appear.
  Opened open(pid_t pid, const std::string& title,
              const std::function<bool(const JsonValue&)>& ready);

  // The nodes of a snapshot by a new helper, once `found` holds for one of them; the last
  // snapshot's nodes when it never does within the time an application has to appear.
  std::vector<JsonValue> snapshot_until(pid_t pid, std::uint32_t window,
                                        const std::function<bool(const JsonValue&)>& found);

  // Chromium (chromium_program()) on `html`, written to `page` in the desktop's folder, with
  // what it needs to be on the accessibility bus.
  pid_t launch_chromium(const std::string& page, const std::string& html);

  std::map<pid_t, std::string> output_files_;
};

const std::string& text_of(const JsonValue& node, const char* key) {
  static const std::string none = "(none)";
  const std::string* text = string_member(node, key);
  return text != nullptr ? *text : none;
}

// "7" names gnome-calculator's "7 7" too: GTK 4 names a button by its label and its tooltip.
bool labelled(const JsonValue& node, const std::string& label) {
  const std::string& name = text_of(node, "name");
  return name == label || name.rfind(label + " ", 0) == 0;
}

bool enabled(const JsonValue& node) {
  const JsonValue* value = member(node, "enabled");
  return value != nullptr && value->as_bool() != nullptr && *value->as_bool();
}

const JsonValue* find_node(const std::vector<JsonValue>& nodes,
                           const std::function<bool(const JsonValue&)>& wanted) {
  for (const JsonValue& node : nodes) {
    if (wanted(node)) return &node;
  }
  return nullptr;
}

struct Bounds {
  double x = 0, y = 0, width = 0, height = 0;
  bool zero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
};

Bounds bounds_of(const JsonValue& node) {
  Bounds bounds;
  const JsonValue* object = member(node, "bounds");
  const std::pair<const char*, double*> parts[] = {
      {"x", &bounds.x}, {"y", &bounds.y}, {"width", &bounds.width}, {"height", &bounds.height}};
  for (const auto& part : parts) {
    const JsonValue* number = object != nullptr ? member(*object, part.first) : nullptr;
    EXPECT_TRUE(number != nullptr && number->as_float() != nullptr) << part.first;
    if (number != nullptr && number->as_float() != nullptr) *part.second = *number->as_float();
  }
  return bounds;
}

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

// human_input over the live X server: its screen-saver extension's idle time, as the time of the
// last input. Nobody has typed since the server started, moments ago.
TEST_F(LiveDesktopTest, HumanInputIsTheLiveXServersLastInput) {
  std::unique_ptr<Conversation> conversation = converse(4242, 1);
  ASSERT_NE(conversation, nullptr);
  const JsonValue response = ok(*conversation, kiv::test_support::human_input_line("h1"));
  const double now_ms =
      std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const JsonValue* result = member(response, "result");
  const JsonValue* last = result != nullptr ? member(*result, "last_input_ms") : nullptr;
  ASSERT_TRUE(last != nullptr && last->as_float() != nullptr)
      << kiv::test_support::json_text(response);
  EXPECT_LE(*last->as_float(), now_ms);
  // The desktop's three servers each had at most kAppearTimeoutMs to come up.
  EXPECT_GT(*last->as_float(), now_ms - 3.0 * atspi_bridge::testing::kAppearTimeoutMs);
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
      const Bounds bounds = bounds_of(node);
      const bool on_screen = bounds.width >= 1 && bounds.height >= 1 && bounds.x > -100000 &&
                             bounds.x < 100000 && bounds.y > -100000 && bounds.y < 100000;
      EXPECT_TRUE(bounds.zero() || on_screen)
          << kiv::test_support::json_text(*member(node, "bounds"));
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

LiveDesktopTest::Opened LiveDesktopTest::open(pid_t pid, const std::string& title) {
  Opened opened;
  opened.window = window(pid, title);
  opened.conversation = converse(pid, opened.window);
  if (opened.conversation != nullptr) {
    opened.nodes = nodes_of(ok(*opened.conversation, kiv::test_support::snapshot_line("s1")));
  }
  return opened;
}

LiveDesktopTest::Opened LiveDesktopTest::open(pid_t pid, const std::string& title,
                                              const std::function<bool(const JsonValue&)>& ready) {
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(atspi_bridge::testing::kAppearTimeoutMs);
  while (true) {
    Opened opened = open(pid, title);
    if (opened.conversation == nullptr || find_node(opened.nodes, ready) != nullptr ||
        std::chrono::steady_clock::now() >= until) {
      return opened;
    }
    finish_cleanly(*opened.conversation);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::vector<JsonValue> LiveDesktopTest::snapshot_until(
    pid_t pid, std::uint32_t window, const std::function<bool(const JsonValue&)>& found) {
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(atspi_bridge::testing::kAppearTimeoutMs);
  std::vector<JsonValue> nodes;
  while (true) {
    std::unique_ptr<Conversation> conversation = converse(pid, window);
    if (conversation == nullptr) return nodes;
    nodes = nodes_of(ok(*conversation, kiv::test_support::snapshot_line("s1")));
    finish_cleanly(*conversation);
    if (find_node(nodes, found) != nullptr || std::chrono::steady_clock::now() >= until) {
      return nodes;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// Presses "7", "+", "1", "=" in one helper, each enabled and pressable; a new helper then reads
// "8" in the application's own display. Qt's and GTK 4's calculators alike.
void press_seven_plus_one(Conversation& conversation, const std::vector<JsonValue>& nodes) {
  int presses = 0;
  for (const char* label : {"7", "+", "1", "="}) {
    SCOPED_TRACE(label);
    const JsonValue* button = find_node(nodes, [label](const JsonValue& node) {
      return text_of(node, "role") == "AXButton" && labelled(node, label);
    });
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(enabled(*button));
    EXPECT_TRUE(offers(*button, "actions", "AXPress"));
    EXPECT_EQ(outcome(conversation, kiv::test_support::press_line("p" + std::to_string(++presses),
                                                                  text_of(*button, "handle"))),
              "dispatched");
  }
}

bool shows_eight(const JsonValue& node) {
  return text_of(node, "role") == "AXTextField" && text_of(node, "value") == "8";
}

TEST_F(LiveDesktopTest, Gtk4CalculatorsButtonsAreEnabledAndItsDisplayShowsTheSum) {
  if (!find_program("gnome-calculator")) {
    GTEST_SKIP() << "gnome-calculator is not installed (Debian: gnome-calculator)";
  }
  const pid_t calculator = launch({"gnome-calculator"}, "calculator.out");
  Opened opened = open(calculator, "Calculator");
  ASSERT_NE(opened.conversation, nullptr);
  Conversation& conversation = *opened.conversation;
  const std::vector<JsonValue>& nodes = opened.nodes;
  // A button's label has its text as its value: GTK 4 answers a text asked to the end -1 empty.
  EXPECT_NE(find_node(nodes,
                      [](const JsonValue& node) {
                        return text_of(node, "role") == "AXStaticText" &&
                               text_of(node, "value") == "7";
                      }),
            nullptr);
  press_seven_plus_one(conversation, nodes);
  finish_cleanly(conversation);
  EXPECT_NE(find_node(snapshot_until(calculator, opened.window, shows_eight), shows_eight),
            nullptr);
}

TEST_F(LiveDesktopTest, QtCalculatorListsRolesAndNamesAndItsDisplayShowsTheSum) {
  // Debian puts Qt 5's examples under the architecture's library folder.
  glob_t found{};
  const bool installed = ::glob("/usr/lib/*/qt5/examples/widgets/widgets/calculator/calculator", 0,
                                nullptr, &found) == 0;
  const std::string program = installed ? found.gl_pathv[0] : "";
  ::globfree(&found);
  if (!installed) GTEST_SKIP() << "Qt 5's examples are not installed (Debian: qtbase5-examples)";
  const pid_t calculator =
      launch({program}, "qt.out", {"QT_ACCESSIBILITY=1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
  Opened opened = open(calculator, "Calculator");
  ASSERT_NE(opened.conversation, nullptr);
  Conversation& conversation = *opened.conversation;
  const std::vector<JsonValue>& nodes = opened.nodes;
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(text_of(nodes[0], "name"), "Calculator");
  EXPECT_NE(find_node(nodes,
                      [](const JsonValue& node) {
                        return text_of(node, "role") == "AXTextField" &&
                               text_of(node, "value") == "0" &&
                               member(node, "settableStringAttributes") != nullptr &&
                               !offers(node, "settableStringAttributes", "AXValue");
                      }),
            nullptr)
      << "the display, read-only, reads 0";
  EXPECT_NE(find_node(nodes,
                      [](const JsonValue& node) {
                        return text_of(node, "role") == "AXButton" &&
                               text_of(node, "name") == "Backspace";
                      }),
            nullptr);
  press_seven_plus_one(conversation, nodes);
  finish_cleanly(conversation);
  EXPECT_NE(find_node(snapshot_until(calculator, opened.window, shows_eight), shows_eight),
            nullptr);
}

TEST_F(LiveDesktopTest, ZenityUnderAGermanLocaleIsPressedOnItsJaButton) {
  std::string why;
  const std::optional<std::string> locales = desktop_->make_locale("de_DE.UTF-8", &why);
  if (!locales) GTEST_SKIP() << "no German locale can be made here: " << why;
  const pid_t zenity =
      launch({"zenity", "--question", "--title=Frage", "--text=Weiter?"}, "zenity.out",
             {"LOCPATH=" + *locales, "LC_ALL=de_DE.UTF-8", "LANGUAGE=de"});
  Opened opened = open(zenity, "Frage");
  ASSERT_NE(opened.conversation, nullptr);
  Conversation& conversation = *opened.conversation;
  const std::vector<JsonValue>& nodes = opened.nodes;
  for (const char* label : {"Ja", "Nein"}) {
    const JsonValue* button = find_node(nodes, [label](const JsonValue& node) {
      return text_of(node, "role") == "AXButton" && text_of(node, "name") == label;
    });
    ASSERT_NE(button, nullptr) << label << ": zenity speaks German";
    EXPECT_TRUE(offers(*button, "actions", "AXPress")) << label;
  }
  EXPECT_EQ(outcome(conversation, kiv::test_support::press_line(
                                      "p1", handle_of(nodes, "AXButton", std::string("Ja")))),
            "dispatched");
  EXPECT_EQ(desktop_->wait_for_exit(zenity), std::optional<int>(0));
  finish_cleanly(conversation);
}

// A local page whose button copies the text field (which holds an old text) into the heading,
// beside a disabled button and a check box that says whether it is checked; a list below them
// runs far past the bottom of the window.
std::string form_page() {
  std::string page =
      "<!doctype html><html><head><title>Form test</title></head><body>"
      "<h1 id=\"out\">Nothing yet</h1>"
      "<label for=\"name\">Name</label>"
      " <input id=\"name\" type=\"text\" value=\"old \xF0\x9F\x98\x80 text\">"
      "<button onclick=\"document.getElementById('out').textContent ="
      " document.getElementById('name').value\">Send</button><button disabled>Off</button>"
      "<input id=\"agree\" type=\"checkbox\" onchange=\"document.getElementById('state')"
      ".textContent = this.checked ? 'Agreed' : 'Not agreed'\"><label for=\"agree\">Agree</label>"
      "<p id=\"state\">Not agreed</p>"
      "<p>A paragraph with a <a href=\"#bottom\">link</a> inside.</p><ul>";
  for (int item = 1; item <= 80; ++item) page += "<li>Item " + std::to_string(item) + "</li>";
  return page + "</ul><p id=\"bottom\">Bottom</p></body></html>";
}

// Chromium, or the one KIV_CHROMIUM names; none when neither is there.
std::optional<std::string> chromium_program() {
  const char* setting = std::getenv("KIV_CHROMIUM");
  return setting != nullptr && *setting != '\0' ? std::optional<std::string>(setting)
                                                : find_program("chromium");
}

pid_t LiveDesktopTest::launch_chromium(const std::string& page, const std::string& html) {
  const std::string path = desktop_->dir() + "/" + page;
  std::ofstream(path) << html;
  return launch(chromium_command(*chromium_program(), desktop_->dir() + "/chromium",
                                 "file://" + path, {"--window-size=800,600"}),
                "chromium.out");
}

TEST_F(LiveDesktopTest, ChromiumCopiesTheTextSetInItsInputIntoTheHeading) {
  if (!chromium_program()) {
    GTEST_SKIP() << "Chromium is not installed (Debian: chromium; or KIV_CHROMIUM)";
  }
  const pid_t browser = launch_chromium("form.html", form_page());
  // The page's last element: its tree is whole once that is listed.
  Opened opened = open(browser, "Form test - Chromium",
                       [](const JsonValue& node) { return text_of(node, "name") == "Item 80"; });
  ASSERT_NE(opened.conversation, nullptr);
  Conversation& conversation = *opened.conversation;
  const std::vector<JsonValue>& nodes = opened.nodes;
  ASSERT_FALSE(nodes.empty());
  for (const JsonValue& node : nodes) {
    EXPECT_EQ(text_of(node, "value").find("\xEF\xBF\xBC"), std::string::npos)
        << kiv::test_support::json_text(node);
  }
  const std::string field = handle_of(nodes, "AXTextField", std::string("Name"));
  for (const auto& wanted : {std::make_pair("AXButton", "Send"), std::make_pair("AXLink", "link"),
                             std::make_pair("AXCheckBox", "Agree")}) {
    const JsonValue* node = find_node(nodes, [&wanted](const JsonValue& candidate) {
      return text_of(candidate, "role") == wanted.first &&
             text_of(candidate, "name") == wanted.second;
    });
    ASSERT_NE(node, nullptr) << wanted.second;
    EXPECT_TRUE(enabled(*node) && offers(*node, "actions", "AXPress")) << wanted.second;
  }
  const JsonValue* off = find_node(nodes, [](const JsonValue& node) {
    return text_of(node, "role") == "AXButton" && text_of(node, "name") == "Off";
  });
  ASSERT_NE(off, nullptr);
  EXPECT_FALSE(enabled(*off) || offers(*off, "actions", "AXPress"));
  // Scrolled out of view, still listed, with its place below the window.
  const JsonValue* last_item =
      find_node(nodes, [](const JsonValue& node) { return text_of(node, "name") == "Item 80"; });
  ASSERT_NE(last_item, nullptr);
  EXPECT_GT(bounds_of(*last_item).y, 600 + bounds_of(nodes[0]).y);

  // Typed over the old text: Chromium has no EditableText. The characters beyond ASCII need keys
  // mapped for them, the capitals Shift.
  const std::string text =
      "Hello, Gr\xC3\xBC\xC3\x9F"
      "e 42";
  for (const JsonValue& node : nodes) {
    if (text_of(node, "handle") == field) {
      EXPECT_TRUE(offers(node, "settableStringAttributes", "AXValue"));
    }
  }
  // Chromium now and then drops a key typed for a character beyond ASCII, more often on a loaded
  // machine; the key is typed again. Where one is late instead and the set answers "lost", a host
  // observes the field again and sets it once more, as here; a second loss fails the test.
  std::string set =
      outcome(conversation, kiv::test_support::set_line("p1", field, "AXValue", text));
  if (set == "lost") {
    ok(conversation, kiv::test_support::inspect_line("i1", field));
    set = outcome(conversation, kiv::test_support::set_line("p1b", field, "AXValue", text));
  }
  EXPECT_EQ(set, "dispatched");
  EXPECT_EQ(desktop_->held_modifiers(), std::optional<unsigned>(0))
      << "a modifier is left held or locked";
  EXPECT_EQ(outcome(conversation, kiv::test_support::press_line(
                                      "p2", handle_of(nodes, "AXButton", std::string("Send")))),
            "dispatched");
  // Chromium's check box "check"s, which on macOS is a press.
  EXPECT_EQ(outcome(conversation, kiv::test_support::press_line(
                                      "p2c", handle_of(nodes, "AXCheckBox", std::string("Agree")))),
            "dispatched");
  finish_cleanly(conversation);
  auto heading_shows_text = [&text](const JsonValue& node) {
    return text_of(node, "role") == "AXHeading" && text_of(node, "name") == text;
  };
  EXPECT_NE(
      find_node(snapshot_until(browser, opened.window, heading_shows_text), heading_shows_text),
      nullptr);
  auto agreed = [](const JsonValue& node) { return text_of(node, "name") == "Agreed"; };
  EXPECT_NE(find_node(snapshot_until(browser, opened.window, agreed), agreed), nullptr);

  // A helper killed while it types capitals (a host's deadline) leaves no modifier behind.
  std::unique_ptr<Conversation> killed = converse(browser, opened.window);
  ASSERT_NE(killed, nullptr);
  const std::string again = handle_of(nodes_of(ok(*killed, kiv::test_support::snapshot_line("s2"))),
                                      "AXTextField", std::string("Name"));
  ASSERT_TRUE(killed->write(
      kiv::test_support::set_line("p3", again, "AXValue", std::string(200, 'Q')) + "\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(killed->process().pid(), SIGKILL);
  killed->finish();
  // The registry finishes the key it was typing, which may hold Shift until its end.
  std::optional<unsigned> modifiers;
  for (int wait = 0; wait < 20 && modifiers != std::optional<unsigned>(0); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    modifiers = desktop_->held_modifiers();
  }
  EXPECT_EQ(modifiers, std::optional<unsigned>(0)) << "a modifier is left held or locked";

  // With Control locked (as a helper killed between locking and unlocking it would leave it), a
  // "w" would be Control-W, which closes the tab: nothing is typed.
  auto name_value = [](const std::vector<JsonValue>& nodes) {
    const JsonValue* node = find_node(nodes, [](const JsonValue& candidate) {
      return text_of(candidate, "role") == "AXTextField" && text_of(candidate, "name") == "Name";
    });
    return node != nullptr ? text_of(*node, "value") : "(no field)";
  };
  constexpr unsigned kControlMask = 1u << 2;  // X's ControlMask
  std::unique_ptr<Conversation> locked = converse(browser, opened.window);
  ASSERT_NE(locked, nullptr);
  const std::vector<JsonValue> before =
      nodes_of(ok(*locked, kiv::test_support::snapshot_line("s3")));
  ASSERT_TRUE(desktop_->lock_modifiers(kControlMask, true));
  EXPECT_EQ(outcome(*locked, kiv::test_support::set_line(
                                 "p4", handle_of(before, "AXTextField", std::string("Name")),
                                 "AXValue", "w")),
            "lost");
  EXPECT_TRUE(desktop_->lock_modifiers(kControlMask, false));
  EXPECT_EQ(name_value(nodes_of(ok(*locked, kiv::test_support::snapshot_line("s4")))),
            name_value(before));
  finish_cleanly(*locked);
}

// A page whose fields lose the focus: "Name" moves it to the field "Other" once three characters
// are in it, "Bounce" moves it there as soon as it has it, and "Pop", with three characters,
// opens a window of its own whose field takes it ("Thief").
std::string focus_thief_page() {
  return "<!doctype html><html><head><title>Focus test</title></head><body>"
         "<label for=\"name\">Name</label> <input id=\"name\" type=\"text\">"
         "<label for=\"bounce\">Bounce</label> <input id=\"bounce\" type=\"text\">"
         "<label for=\"other\">Other</label> <input id=\"other\" type=\"text\">"
         "<label for=\"pop\">Pop</label> <input id=\"pop\" type=\"text\"><script>"
         "const field = (id) => document.getElementById(id);"
         "field('name').addEventListener('input', () => {"
         " if (field('name').value.length == 3) field('other').focus(); });"
         "field('bounce').addEventListener('focus', () => field('other').focus());"
         "field('pop').addEventListener('input', () => { if (field('pop').value.length == 3)"
         " window.open('thief.html', 'thief', 'popup,width=300,height=200'); });"
         "</script></body></html>";
}

TEST_F(LiveDesktopTest, ChromiumTypesNothingOnceTheFieldOrItsWindowLosesTheFocus) {
  if (!chromium_program()) {
    GTEST_SKIP() << "Chromium is not installed (Debian: chromium; or KIV_CHROMIUM)";
  }
  std::ofstream(desktop_->dir() + "/thief.html")
      << "<!doctype html><html><head><title>Thief</title></head><body>"
         "<input aria-label=\"Thief\" autofocus></body></html>";
  const pid_t browser = launch_chromium("focus.html", focus_thief_page());
  Opened opened = open(browser, "Focus test - Chromium", [](const JsonValue& node) {
    return text_of(node, "role") == "AXTextField" && text_of(node, "name") == "Pop";
  });
  ASSERT_NE(opened.conversation, nullptr);
  Conversation& conversation = *opened.conversation;
  // Another field takes the focus during typing, or before the first key; another window takes
  // it during typing.
  for (const char* field : {"Name", "Bounce", "Pop"}) {
    EXPECT_EQ(outcome(conversation, kiv::test_support::set_line(
                                        field, handle_of(opened.nodes, "AXTextField", field),
                                        "AXValue", "abcdef")),
              "lost")
        << field;
  }
  finish_cleanly(conversation);

  // What each field shows, "" for an empty one.
  auto value_of = [](const std::vector<JsonValue>& nodes, const std::string& field) {
    const JsonValue* node = find_node(nodes, [&field](const JsonValue& candidate) {
      return text_of(candidate, "role") == "AXTextField" && text_of(candidate, "name") == field;
    });
    if (node == nullptr) return std::string("(no such field)");
    const std::string& value = text_of(*node, "value");
    return value == "(none)" ? std::string() : value;
  };
  const std::optional<std::uint32_t> thief = desktop_->wait_for_window(browser, "Thief - Chromium");
  ASSERT_TRUE(thief);
  const std::vector<JsonValue> stolen = snapshot_until(
      browser, *thief, [](const JsonValue& node) { return text_of(node, "name") == "Thief"; });
  EXPECT_EQ(value_of(stolen, "Thief"), "");
  const std::vector<JsonValue> typed = snapshot_until(
      browser, opened.window, [](const JsonValue& node) { return text_of(node, "name") == "Pop"; });
  EXPECT_EQ(value_of(typed, "Name"), "abc");
  EXPECT_EQ(value_of(typed, "Bounce"), "");
  EXPECT_EQ(value_of(typed, "Other"), "");
  EXPECT_EQ(value_of(typed, "Pop"), "abc");
}

bool is_menu_item(const JsonValue& node) { return text_of(node, "role") == "AXMenuItem"; }

TEST_F(LiveDesktopTest, MousepadListsTheItemsOfAMenuOnlyWhileItIsOpen) {
  if (!find_program("mousepad")) GTEST_SKIP() << "Mousepad is not installed (Debian: mousepad)";
  const pid_t editor = launch({"mousepad"}, "mousepad.out");
  Opened opened = open(editor, "Untitled 1 - Mousepad");
  ASSERT_NE(opened.conversation, nullptr);
  Conversation& conversation = *opened.conversation;
  const std::vector<JsonValue>& closed = opened.nodes;
  EXPECT_EQ(find_node(closed, is_menu_item), nullptr) << "an item of a closed menu is listed";
  EXPECT_LT(closed.size(), 40u);
  EXPECT_EQ(outcome(conversation, kiv::test_support::press_line(
                                      "p1", handle_of(closed, "AXMenu", std::string("File")))),
            "dispatched");
  finish_cleanly(conversation);

  // Open, its items are listed, each where it is on the screen; "Reload" is disabled (there is no
  // file to reload), "Quit" is not.
  const std::vector<JsonValue> open = snapshot_until(editor, opened.window, is_menu_item);
  int items = 0;
  for (const JsonValue& node : open) {
    if (!is_menu_item(node)) continue;
    ++items;
    const Bounds bounds = bounds_of(node);
    EXPECT_TRUE(bounds.width > 0 && bounds.height > 0) << text_of(node, "name");
  }
  EXPECT_GT(items, 5);
  for (const auto& item : {std::make_pair("Reload", false), std::make_pair("Quit", true)}) {
    const JsonValue* node = find_node(open, [&item](const JsonValue& candidate) {
      return is_menu_item(candidate) && text_of(candidate, "name").rfind(item.first, 0) == 0;
    });
    ASSERT_NE(node, nullptr) << item.first;
    EXPECT_EQ(enabled(*node), item.second) << item.first;
    EXPECT_EQ(offers(*node, "actions", "AXPress"), item.second) << item.first;
  }
}

TEST_F(LiveDesktopTest, Gtk3DemosLongListKeepsItsRowsScrolledOutOfViewButNoHiddenPage) {
  const pid_t demo = launch({"gtk3-demo"}, "demo.out");
  Opened opened = open(demo, "Application Class");
  ASSERT_NE(opened.conversation, nullptr);
  Conversation& conversation = *opened.conversation;
  const std::vector<JsonValue>& nodes = opened.nodes;
  auto cell = [&nodes](const char* name) {
    return find_node(nodes, [name](const JsonValue& node) {
      return text_of(node, "role") == "AXCell" && text_of(node, "name") == name;
    });
  };
  // The list of demos is longer than its window: its first row is on the screen, its last far
  // below (GTK 3 gives a row out of view no position, so its bounds are 0), and both are listed.
  const JsonValue* first = cell("Application Class");
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(bounds_of(*first).zero());
  EXPECT_NE(cell("Tree View"), nullptr);
  // Of the notebook's five pages of source text only the one shown is listed.
  int texts = 0;
  for (const JsonValue& node : nodes) texts += text_of(node, "role") == "AXTextField" ? 1 : 0;
  EXPECT_EQ(texts, 1);
  finish_cleanly(conversation);
}

}  // namespace
