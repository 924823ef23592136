// kiv-atspi-windows [--pid <pid>]: lists the windows of the applications on the accessibility bus,
// one line each, "<pid>\t<window number>\t<AT-SPI role>\t<title>", in the registry's order, so
// that a host can start kiv-computer-use-atspi on one of them. The window numbers are the ones the
// program's bridge gives, computed the same way.
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "accessible.h"
#include "applications.h"
#include "macsim/cf/call.h"
#include "request_context.h"
#include "roles.h"
#include "window_number.h"

namespace {

int usage() {
  std::fputs("usage: kiv-atspi-windows [--pid <pid>]\n", stderr);
  return 2;
}

// The most bytes of a title printed; a longer one is cut on a character boundary and ends in "…".
constexpr std::size_t kTitleLimitBytes = 1024;

// One line per window: tabs, line breaks and other control characters become spaces.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text;
}

// D-Bus strings are valid UTF-8: backing up over continuation bytes finds a character's start.
std::string cut_title(std::string title) {
  if (title.size() <= kTitleLimitBytes) return title;
  std::size_t size = kTitleLimitBytes;
  while (size > 0 && (static_cast<unsigned char>(title[size]) & 0xC0) == 0x80) --size;
  title.resize(size);
  return title + "\u2026";
}

std::string role_name(const atspi_bridge::ObjectRef& window) {
  std::uint32_t role = 0;
  if (atspi_bridge::get_role(window, &role) != kAXErrorSuccess) return "?";
  const char* name = atspi_bridge::role_name(role);
  return name != nullptr ? name : "unknown";
}

}  // namespace

int main(int argc, char** argv) {
  long only_pid = 0;
  if (argc == 3 && std::strcmp(argv[1], "--pid") == 0) {
    char* end = nullptr;
    only_pid = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || only_pid <= 0 || only_pid > 0x7fffffffL) return usage();
  } else if (argc != 1) {
    return usage();
  }

  std::lock_guard<std::recursive_mutex> lock(macsim::cf::state_lock());
  // The whole listing is one request: what a hostile registry or application makes it spend is
  // bounded as a snapshot is.
  atspi_bridge::RequestContext& request = atspi_bridge::RequestContext::current();
  request.begin();
  if (!atspi_bridge::Link::instance().bus_answers()) {
    std::fputs(
        "kiv-atspi-windows: the accessibility bus does not answer (no at-spi-bus-launcher on the "
        "session bus, and no AT_SPI_BUS_ADDRESS)\n",
        stderr);
    return 1;
  }
  std::vector<atspi_bridge::RunningApplication> applications;
  if (atspi_bridge::running_applications(&applications) != kAXErrorSuccess) {
    std::fputs("kiv-atspi-windows: the accessibility registry does not answer\n", stderr);
    return 1;
  }
  for (const atspi_bridge::RunningApplication& application : applications) {
    if (only_pid != 0 && application.pid != only_pid) continue;
    std::vector<atspi_bridge::ObjectRef> windows;
    if (atspi_bridge::get_children(application.root, atspi_bridge::kChildrenLimit, &windows) !=
        kAXErrorSuccess) {
      continue;  // gone meanwhile
    }
    for (const atspi_bridge::ObjectRef& window : windows) {
      std::string title;
      atspi_bridge::get_accessible_string(window, "Name", &title);
      const std::string role = role_name(window);
      if (request.spent()) break;
      std::printf("%ld\t%lu\t%s\t%s\n", static_cast<long>(application.pid),
                  static_cast<unsigned long>(atspi_bridge::window_number(window.path)),
                  role.c_str(), one_line(cut_title(std::move(title))).c_str());
    }
    if (request.spent()) break;
  }
  if (request.spent()) {
    std::fprintf(stderr,
                 "kiv-atspi-windows: the listing stopped early: the applications took more than "
                 "%ld calls or %lld s to list\n",
                 atspi_bridge::kRequestCallLimit,
                 static_cast<long long>(atspi_bridge::kRequestTimeLimit.count() / 1000));
    std::fflush(stdout);
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
