// A private Linux desktop for one test: an X server (Xvfb) on a display of its own, a D-Bus
// session bus, the accessibility bus (at-spi-bus-launcher, which brings the registry), and the
// applications the test starts on it. Every process it starts, and everything those start, is
// ended when it is dropped, also when the test fails; nothing waits without a time-out.
#ifndef ATSPI_BRIDGE_TESTS_LIVE_DESKTOP_H
#define ATSPI_BRIDGE_TESTS_LIVE_DESKTOP_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace atspi_bridge::testing {

// How long anything that comes up (a server, an application, its window) may take.
constexpr int kAppearTimeoutMs = 20000;

struct DesktopOptions {
  // Without it, the session bus starts no service of its own (so no accessibility bus, until a
  // test names one) and the X root window has no AT_SPI_BUS.
  bool accessibility_bus = true;
};

class LiveDesktop {
 public:
  // Gives none, and the reason in `why`, when the desktop cannot start; `no_x_server` is then set
  // when it is the X server that could not start (Xvfb missing or failing), the one reason a test
  // skips. The test process's environment is pointed at the new desktop, so that what it starts
  // (the program, the lister) finds it.
  static std::unique_ptr<LiveDesktop> start(std::string* why, bool* no_x_server,
                                            const DesktopOptions& options = {});
  ~LiveDesktop();
  LiveDesktop(const LiveDesktop&) = delete;
  LiveDesktop& operator=(const LiveDesktop&) = delete;

  // Starts an application with its standard output to `output_file` (inside the desktop's
  // directory), its standard error to a log beside it, and `environment` ("NAME=value") added to
  // the desktop's. None when it cannot be started.
  std::optional<pid_t> launch(const std::vector<std::string>& argv, const std::string& output_file,
                              const std::vector<std::string>& environment = {});
  // Compiles the locale `name` (e.g. "de_DE.UTF-8") from the system's locale sources into the
  // desktop's directory, for an application started with LOCPATH set to what this gives. None,
  // with the reason, when localedef is missing or fails.
  std::optional<std::string> make_locale(const std::string& name, std::string* why);
  // The window number of the first window of `pid` whose title is `title`, once it is there.
  std::optional<std::uint32_t> wait_for_window(pid_t pid, const std::string& title);
  // True once `pid` has no window numbered `number`.
  bool wait_for_window_gone(pid_t pid, std::uint32_t number);
  // The exit status of `pid` (one the desktop launched), once it has ended.
  std::optional<int> wait_for_exit(pid_t pid);
  // What the application wrote to `output_file`.
  std::string output(const std::string& output_file) const;
  // True once `output_file` holds `line` as a whole line.
  bool wait_for_output_line(const std::string& output_file, const std::string& line) const;

  // The accessibility bus's address, as the bridge finds it.
  std::optional<std::string> accessibility_bus_address() const;
  // Sets a STRING property of the X root window, or deletes it (none); true when the server took
  // it.
  bool set_root_property(const std::string& name, const std::optional<std::string>& value) const;

  // The X modifiers held, latched or locked on the core keyboard (XkbGetState): 0 when none;
  // none when the display does not answer.
  std::optional<unsigned> held_modifiers() const;
  // Locks the X modifiers `mask` on the core keyboard (XkbLockModifiers), or unlocks them; true
  // when the server took it.
  bool lock_modifiers(unsigned mask, bool locked) const;

  const std::string& dir() const { return dir_; }
  // What the application wrote to its standard error, for a failure's message.
  std::string log(const std::string& output_file) const;

 private:
  LiveDesktop() = default;
  // Starts a server that writes one line to its descriptor 3 once it is ready (Xvfb's display,
  // the bus daemon's address) and gives that line; none, with the reason, when it does not.
  std::optional<std::string> start_server(const std::vector<std::string>& argv,
                                          const std::string& log_name, std::string* why);
  // Starts `argv` in the desktop's process group, with standard input from /dev/null, output and
  // error to files, and `ready_fd` (when not -1) as its descriptor 3.
  bool spawn(const std::vector<std::string>& argv, const std::string& log, int ready_fd, pid_t* pid,
             std::string* why);
  bool spawn_with_output(const std::vector<std::string>& argv, const std::string& output,
                         const std::string& log, int ready_fd, pid_t* pid, std::string* why,
                         const std::vector<std::string>& environment = {});

  std::string dir_;
  std::vector<pid_t> started_;
};

// The full path of `name` on the PATH, or none.
std::optional<std::string> find_program(const std::string& name);

// The command that opens `url` in Chromium (`program`) with its page on the accessibility bus
// (ACCESSIBILITY_ENABLED=1, its renderers' accessibility on): a profile of its own in `profile`,
// nothing fetched or synced, no GPU, `extra` options, and no sandbox as root, which it refuses.
std::vector<std::string> chromium_command(const std::string& program, const std::string& profile,
                                          const std::string& url,
                                          const std::vector<std::string>& extra = {});

// The window lines the lister prints: pid, window number, role, title.
struct ListedWindow {
  long pid = 0;
  std::uint32_t number = 0;
  std::string role;
  std::string title;
};
std::vector<ListedWindow> parse_listing(const std::string& text);

}  // namespace atspi_bridge::testing

#endif  // ATSPI_BRIDGE_TESTS_LIVE_DESKTOP_H
