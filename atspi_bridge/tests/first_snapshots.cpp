// atspi_first_snapshots: one first snapshot of each real application that the request budget
// (src/request_context.h) is measured against, each on the same private desktop (live_desktop.h):
// its elements, the D-Bus round trips the request made, and its wall time. An application that
// is not installed, or whose window does not appear, is passed over, saying so.
//
//   atspi_first_snapshots
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "accessible.h"
#include "applications.h"
#include "live_answers.h"
#include "live_desktop.h"
#include "macsim/cf/call.h"
#include "test_support/conversation.h"
#include "test_support/request_lines.h"
#include "window_number.h"

namespace {

using Clock = std::chrono::steady_clock;
using kiv::mac_wire::JsonValue;

// One row of the measurement: the label printed, the command launched and the text that window_of
// looks for.
struct Application {
  const char* name;
  std::vector<std::string> argv;
  // Matched anywhere in a window's name, with case, so "Many" still finds the page if the browser
  // adds words of its own to the title.
  std::string title_part;
};

// A page of some 1800 accessible elements: 600 items of a list, each a text, a link and a button.
std::string write_page(const std::string& dir) {
  const std::string path = dir + "/page.html";
  std::ofstream page(path);
  page << "<!doctype html><html><head><title>Many</title></head><body><h1>Many</h1><ul>";
  for (int i = 0; i < 600; ++i) {
    page << "<li>Item " << i << " <a href=\"#i" << i << "\">link " << i << "</a> <button>Press "
         << i << "</button></li>";
  }
  page << "</ul></body></html>\n";
  // The stream closes as it leaves scope, which flushes it, so the page is whole on disk before a
  // browser is told to open it.
  return path;
}

// The number of the first window of `pid` whose title holds `part`, within 60 s.
std::optional<std::uint32_t> window_of(pid_t pid, const std::string& part) {
  const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < until) {
    {
      // Held for one scan and released before the sleep, so that other threads can take the state
      // lock between scans.
      std::lock_guard<std::recursive_mutex> lock(macsim::cf::state_lock());
      std::vector<atspi_bridge::ObjectRef> windows;
      // A failure here is not final: an application that has just started may not be listed yet,
      // so the scan is repeated until the deadline.
      if (atspi_bridge::application_windows(pid, &windows) == kAXErrorSuccess) {
        for (const atspi_bridge::ObjectRef& window : windows) {
          std::string title;
          if (atspi_bridge::get_accessible_string(window, "Name", &title) == kAXErrorSuccess &&
              title.find(part) != std::string::npos) {
            return atspi_bridge::window_number(window.path);
          }
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return std::nullopt;
}

// Adds up the integer counters under "calls" whose key starts with "dbus:". With "dbus:a" at 3,
// "dbus:b" at 4 and "other" at 9 the sum is 7. A report without a "calls" object counts as 0.
long round_trips(const JsonValue& report) {
  long sum = 0;
  const JsonValue* calls = kiv::test_support::member(report, "calls");
  if (calls == nullptr || calls->as_object() == nullptr) return 0;
  for (const auto& entry : *calls->as_object()) {
    if (entry.first.rfind("dbus:", 0) == 0 && entry.second.as_int() != nullptr) {
      sum += static_cast<long>(*entry.second.as_int());
    }
  }
  return sum;
}

}  // namespace

int main() {
  std::string why;
  bool no_x_server = false;
  std::unique_ptr<atspi_bridge::testing::LiveDesktop> desktop =
      atspi_bridge::testing::LiveDesktop::start(&why, &no_x_server);
  if (!desktop) {
    std::fprintf(stderr, "atspi_first_snapshots: no desktop: %s\n", why.c_str());
    return 1;
  }
  // Written before the table is built, since the browser's command line holds the page's address.
  const std::string page = write_page(desktop->dir());
  const std::vector<Application> applications = {
      {"gtk3-demo", {"gtk3-demo"}, "Application Class"},
      {"gtk4-widget-factory (GSK_RENDERER=cairo)",
       {"env", "GSK_RENDERER=cairo", "gtk4-widget-factory"},
       "Widget Factory"},
      {"gtk4-widget-factory (its default renderer, OpenGL in software)",
       {"gtk4-widget-factory"},
       "Widget Factory"},
      {"chromium (a page of 1800 elements)",
       atspi_bridge::testing::chromium_command("chromium", desktop->dir() + "/chromium",
                                               "file://" + page),
       "Many"},
      {"qt5 widget gallery",
       {"env", "QT_ACCESSIBILITY=1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
        "/usr/lib/x86_64-linux-gnu/qt5/examples/widgets/gallery/gallery"},
       "Widget Gallery"},
  };
  std::printf("application\telements\tround trips\tseconds\n");
  for (const Application& application : applications) {
    const std::optional<pid_t> pid = desktop->launch(application.argv, "app.out");
    // A launch that failed gives no pid and is reported in the same way as a window that never
    // appeared.
    const std::optional<std::uint32_t> window =
        pid ? window_of(*pid, application.title_part) : std::nullopt;
    if (!window) {
      std::printf("%s\t(no window appeared)\n", application.name);
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(3));  // the application settles
      // A missing window passes on to the next application, but a conversation that cannot be
      // opened ends the whole run with status 1.
      std::unique_ptr<kiv::test_support::Conversation> conversation =
          atspi_bridge::testing::answers::converse(*pid, *window);
      if (!conversation) return 1;
      // The clock brackets the request alone: the settling time, the opening of the conversation
      // and its finish are left out.
      const Clock::time_point start = Clock::now();
      const std::optional<JsonValue> snapshot =
          conversation->request(kiv::test_support::snapshot_line("s1"));
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      const kiv::test_support::Ending ending = conversation->finish();
      // A missing snapshot prints as 0 elements and a missing report as 0 round trips, so a zero
      // can also mean a failure.
      std::printf("%s\t%zu\t%ld\t%.2f\n", application.name,
                  snapshot ? atspi_bridge::testing::answers::nodes_of(*snapshot).size() : 0,
                  ending.report ? round_trips(*ending.report) : 0, seconds);
    }
    // Each row is pushed out at once, as the next application may take up to a minute to show a
    // window.
    std::fflush(stdout);
    // Also reached when no window appeared. Waiting for the exit keeps two measured applications
    // from sharing the desktop.
    if (pid) {
      ::kill(*pid, SIGTERM);
      desktop->wait_for_exit(*pid);
    }
  }
  // Status 0 even when applications were passed over.
  return 0;
}
