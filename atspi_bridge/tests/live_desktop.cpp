/*
 * Builds a private desktop for a test out of an X server, a session bus and, if the options ask
 * for it, the accessibility bus, and takes it down again. start() sets the environment of this
 * very process before each step that depends on it, because the programs it forks, and the X calls
 * made here, find the desktop through variables such as DISPLAY. Servers, applications and tools
 * are all forked by spawn_with_output(), which puts them in one process group. The waiting methods
 * poll until a deadline and report a timeout as an empty or false result. The destructor ends
 * every descendant of the test process, then deletes the directory.
 */
#include "live_desktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "accessible.h"
#include "applications.h"
#include "bus_address.h"
#include "dbus_link.h"
#include "macsim/cf/call.h"
#include "window_number.h"

namespace atspi_bridge::testing {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(25);

// Each wait takes its own deadline when it begins, so several waits in a row can add up to more
// than one timeout.
Clock::time_point deadline() { return Clock::now() + std::chrono::milliseconds(kAppearTimeoutMs); }

std::optional<std::string> find_bus_launcher() {
  // The launcher is a helper that is not normally on PATH, so the places where distributions
  // install it are tried in turn.
  for (const char* candidate :
       {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher",
        "/usr/lib/x86_64-linux-gnu/at-spi-bus-launcher", "/usr/lib/at-spi-bus-launcher"}) {
    if (::access(candidate, X_OK) == 0) return std::string(candidate);
  }
  return std::nullopt;
}

// One line from `fd` (what a server writes once it is ready), or none at the end or the deadline.
std::optional<std::string> read_ready_line(int fd) {
  std::string line;
  const Clock::time_point until = deadline();
  while (Clock::now() < until) {
    pollfd poll_fd{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // A timeout and an interrupted poll both lead back to the loop condition, which alone decides
    // whether time is up.
    if (::poll(&poll_fd, 1, static_cast<int>(left > 0 ? left : 0)) <= 0) continue;
    char c = 0;
    // Reading byte by byte takes nothing beyond the newline and lets the deadline hold even when a
    // server writes half a line and stalls.
    const ssize_t got = ::read(fd, &c, 1);
    // End of file means that the writer has gone without finishing its line; what was read so far
    // is dropped.
    if (got <= 0) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

std::string tail_of(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  // The end of a log is where the reason for a failure usually stands, so messages quote its last
  // 600 bytes at most.
  return all.size() > 600 ? all.substr(all.size() - 600) : all;
}

// Every process below this one, children before their children's children.
std::vector<pid_t> descendants() {
  std::map<pid_t, std::vector<pid_t>> children;
  if (DIR* proc = ::opendir("/proc")) {
    while (const dirent* entry = ::readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
      // atol gives 0 for names that are not numbers, such as "self" or "meminfo", so only process
      // directories pass.
      if (pid <= 0) continue;
      std::string text;
      try {
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        text.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
      } catch (const std::ios_base::failure&) {
        continue;  // it ended while it was read (libstdc++ throws on the read's ESRCH)
      }
      // The command name stands in parentheses and may itself hold spaces and parentheses, so the
      // fields are counted from the last one. For "42 (a) b) S 7 1" the rest is " S 7 1", which
      // gives state S and parent 7.
      const std::size_t close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(text.substr(close + 1));
      std::string state;
      long parent = 0;
      fields >> state >> parent;
      children[static_cast<pid_t>(parent)].push_back(pid);
    }
    ::closedir(proc);
  }
  std::vector<pid_t> found;
  // The walk starts at this process, which is not itself put in the result. Each child found is
  // also queued, so grandchildren are reached however deep they are.
  std::vector<pid_t> next = {::getpid()};
  while (!next.empty()) {
    const pid_t at = next.back();
    next.pop_back();
    for (pid_t child : children[at]) {
      found.push_back(child);
      next.push_back(child);
    }
  }
  return found;
}

void reap_all() {
  int status = 0;
  // The loop ends at 0, when the children left are still running, and at -1, when there are none.
  // It takes the status of any child, so a later wait_for_exit() for one of them finds nothing.
  while (::waitpid(-1, &status, WNOHANG) > 0) {
  }
}

// remove() deletes files as well as empty directories, and a result other than 0 makes nftw stop
// the walk.
int remove_entry(const char* path, const struct stat*, int, FTW*) { return ::remove(path); }

// The process group of everything the desktop starts (its first process leads it), and a last
// resort should the test process crash: the whole group is killed before the crash goes on.
std::atomic<pid_t> process_group{0};

void kill_group_and_die(int signal) {
  // This runs inside a signal handler, so it does no more than read an atomic and make a few calls
  // that are allowed there. A negative number addresses the whole group; 0 means that nothing has
  // been started yet, and must not reach kill().
  const pid_t group = process_group.load();
  if (group > 0) ::kill(-group, SIGKILL);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void on_crash_kill_the_group() {
  // The static makes the installation happen once, however many desktops the process starts.
  static const bool installed = [] {
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT, SIGHUP}) {
      ::signal(signal, kill_group_and_die);
    }
    return true;
  }();
  (void)installed;
}

template <typename Found>
auto poll_bridge(Found found) -> decltype(found()) {
  // Calls found() until its result counts as true, and returns that result, or an empty one of the
  // same type at the deadline. The callback must therefore return something that converts to bool
  // and can be made from {}.
  const Clock::time_point until = deadline();
  while (true) {
    {
      // The bridge is queried under its state lock, and the inner scope releases the lock before
      // the sleep so that other threads can get on.
      std::lock_guard<std::recursive_mutex> lock(macsim::cf::state_lock());
      if (auto result = found()) return result;
    }
    // The time is checked after the attempt, so found() runs at least once.
    if (Clock::now() >= until) return {};
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry in PATH means the current directory: "/usr/bin::/bin" is tried as /usr/bin,
    // "." and /bin.
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> chromium_command(const std::string& program, const std::string& profile,
                                          const std::string& url,
                                          const std::vector<std::string>& extra) {
  // env sets the variable for the browser alone, and the profile directory keeps it apart from any
  // instance the user has running.
  std::vector<std::string> command = {"env",
                                      "ACCESSIBILITY_ENABLED=1",
                                      program,
                                      "--force-renderer-accessibility",
                                      "--user-data-dir=" + profile,
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--disable-gpu"};
  command.insert(command.end(), extra.begin(), extra.end());
  // Chromium refuses to start as root with its sandbox on, as tests in a container often would.
  if (::geteuid() == 0) command.push_back("--no-sandbox");
  command.push_back(url);
  return command;
}

std::unique_ptr<LiveDesktop> LiveDesktop::start(std::string* why, bool* no_x_server,
                                                const DesktopOptions& options) {
  *no_x_server = false;
  // The object exists from the start, so each early return below runs the destructor, which ends
  // what has been started and deletes the directory.
  std::unique_ptr<LiveDesktop> desktop(new LiveDesktop());
  std::string pattern = "/tmp/kiv-atspi-XXXXXX";
  // mkdtemp writes the name it chose over the X's in place, so it needs the string's own buffer.
  if (::mkdtemp(&pattern[0]) == nullptr) {
    *why = "cannot make a directory for the desktop";
    return nullptr;
  }
  desktop->dir_ = pattern;
  // Orphans (what the bus daemons start) come back to this process, so that all of them end.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  on_crash_kill_the_group();

  // The desktop's own home and runtime directory; a UTF-8 locale, so that applications print text
  // as they hold it; GTK on X11, its settings in memory, its accessibility bridge on.
  const std::string home = desktop->dir_ + "/home";
  // A runtime directory has to be open to its owner alone, hence the mode 0700 below.
  const std::string runtime = desktop->dir_ + "/runtime";
  ::mkdir(home.c_str(), 0700);
  ::mkdir(runtime.c_str(), 0700);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::setenv("GDK_BACKEND", "x11", 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  ::unsetenv("NO_AT_BRIDGE");
  ::unsetenv("AT_SPI_BUS_ADDRESS");
  ::unsetenv("WAYLAND_DISPLAY");

  const std::optional<std::string> xvfb = find_program("Xvfb");
  if (!xvfb) {
    *no_x_server = true;
    *why = "Xvfb is not installed (Debian: xvfb)";
    return nullptr;
  }
  // With -displayfd the server picks a free display itself and writes its number to descriptor 3
  // once it is ready, so parallel tests do not collide; "99" becomes the DISPLAY ":99". Without
  // -noreset the server would reset itself when its last client leaves, and lose the root
  // properties that set_root_property() leaves behind.
  const std::optional<std::string> display = desktop->start_server(
      {*xvfb, "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
      "xvfb.log", why);
  if (!display) {
    *no_x_server = true;
    *why = "Xvfb did not start: " + *why;
    return nullptr;
  }
  ::setenv("DISPLAY", (":" + *display).c_str(), 1);

  const std::optional<std::string> dbus = find_program("dbus-daemon");
  // no_x_server stays false from here on: a missing bus program makes the fixture fail, not skip.
  if (!dbus) {
    *why = "dbus-daemon is not installed (Debian: dbus)";
    return nullptr;
  }
  // --nofork keeps the daemon a direct child of this process, and its address comes through
  // descriptor 3 as the display number did.
  std::vector<std::string> session = {*dbus, "--session", "--nofork", "--print-address=3"};
  if (!options.accessibility_bus) {
    // A session bus like the usual one, less its services: nothing starts the bus launcher.
    const std::string config = desktop->dir_ + "/session.conf";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the daemon reads it.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                             "<auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                             "</busconfig>\n";
    session = {*dbus, "--config-file=" + config, "--nofork", "--print-address=3"};
  }
  const std::optional<std::string> address = desktop->start_server(session, "dbus.log", why);
  if (!address) {
    *why = "the session bus did not start: " + *why;
    return nullptr;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
  if (!options.accessibility_bus) {
    return desktop;
  }

  const std::optional<std::string> launcher = find_bus_launcher();
  if (!launcher) {
    *why = "at-spi-bus-launcher is not installed (Debian: at-spi2-core)";
    return nullptr;
  }
  const std::string launcher_log = desktop->dir_ + "/at-spi.log";
  pid_t pid = 0;
  // No ready descriptor is passed to the launcher; whether it is up is found out by asking the bus
  // below.
  if (!desktop->spawn({*launcher, "--launch-immediately"}, launcher_log, -1, &pid, why)) {
    return nullptr;
  }
  // The bus must answer and the list of applications must be readable; the list itself does not
  // matter and may be empty.
  const bool answers = poll_bridge([] {
    std::vector<RunningApplication> applications;
    return Link::instance().bus_answers() && running_applications(&applications) == kAXErrorSuccess;
  });
  if (!answers) {
    *why = "the accessibility bus did not come up: " + tail_of(launcher_log);
    return nullptr;
  }
  return desktop;
}

std::optional<std::string> LiveDesktop::start_server(const std::vector<std::string>& argv,
                                                     const std::string& log_name,
                                                     std::string* why) {
  int ready[2];
  // Close-on-exec keeps both ends out of the started programs, except for the copy that the child
  // places at descriptor 3.
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    *why = "no pipe";
    return std::nullopt;
  }
  const std::string log = dir_ + "/" + log_name;
  pid_t pid = 0;
  const bool started = spawn(argv, log, ready[1], &pid, why);
  ::close(ready[1]);
  // This process has closed its own write end by now. Otherwise a server that dies early would
  // never give end of file, and the read would last until the deadline.
  const std::optional<std::string> line = started ? read_ready_line(ready[0]) : std::nullopt;
  ::close(ready[0]);
  // When the spawn itself failed, *why already holds its message and is left alone. Otherwise the
  // server's log tells the reason.
  if (started && (!line || line->empty())) *why = tail_of(log);
  return line && !line->empty() ? line : std::nullopt;
}

bool LiveDesktop::spawn(const std::vector<std::string>& argv, const std::string& log, int ready_fd,
                        pid_t* pid, std::string* why) {
  return spawn_with_output(argv, log, log, ready_fd, pid, why);
}

bool LiveDesktop::spawn_with_output(const std::vector<std::string>& argv, const std::string& output,
                                    const std::string& log, int ready_fd, pid_t* pid,
                                    std::string* why, const std::vector<std::string>& environment) {
  std::vector<char*> args;
  // The pointers lead into the strings of argv, which must stay unchanged until the fork; the
  // child then has its own copy of them.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t parent = ::getpid();
  // The first child finds 0 here, and setpgid with group 0 makes it the leader of a new group.
  // Later ones join the group whose number was stored then.
  const pid_t group = process_group.load();
  const pid_t child = ::fork();
  if (child < 0) {
    *why = "cannot start " + argv[0] + ": " + std::strerror(errno);
    return false;
  }
  if (child == 0) {
    // In the desktop's process group, and killed should this process die without its teardown.
    ::setpgid(0, group);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended between the fork and the prctl above, its death signal will never come.
    // The child then already has another parent, which shows here.
    if (::getppid() != parent) ::_exit(127);
    const int input = ::open("/dev/null", O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (input < 0 || out < 0 || err < 0) ::_exit(127);
    if (ready_fd == 3) {
      ::fcntl(3, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
    } else if (ready_fd >= 0 && ::dup2(ready_fd, 3) < 0) {
      ::_exit(127);
    }
    if (::dup2(input, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    // The signal mask and ignored signals survive exec, so a program would inherit what the test
    // process has set. Both are put back to the defaults.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
    // The settings have the form NAME=value and reach this child alone, as they are applied after
    // the fork. putenv keeps the pointer, which holds because the child's copy of the strings
    // lasts until the exec.
    for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::setpgid(child, group);  // both sides set it, so that it holds before either goes on
  if (group == 0) process_group.store(child);
  started_.push_back(child);
  *pid = child;
  // True means that the fork worked. A program that cannot be executed shows up later, as an exit
  // status of 127.
  return true;
}

LiveDesktop::~LiveDesktop() {
  // Everything below this process: what the desktop started and what they started in turn.
  std::vector<pid_t> running = descendants();
  // SIGTERM comes first, so that programs can clean up after themselves. Children that the test
  // started without the desktop are among the descendants too and get it as well.
  for (pid_t pid : running) ::kill(pid, SIGTERM);
  const Clock::time_point until = Clock::now() + std::chrono::seconds(3);
  while (!running.empty() && Clock::now() < until) {
    // An ended process stays in /proc until it is reaped, so without this call the list would not
    // become empty and the full three seconds would pass.
    reap_all();
    std::this_thread::sleep_for(kPollInterval);
    running = descendants();
  }
  for (pid_t pid : running) ::kill(pid, SIGKILL);
  // Killed processes are given up to 40 rounds of 25 ms, about one second, to disappear. Orphans
  // among them come to this process and are reaped here too.
  for (int round = 0; round < 40 && !descendants().empty(); ++round) {
    reap_all();
    std::this_thread::sleep_for(kPollInterval);
  }
  reap_all();
  // FTW_DEPTH visits the contents before their directory, which must be empty to be removed.
  // FTW_PHYS does not follow symbolic links, so nothing outside the directory is deleted. The name
  // is empty when the directory could not be made.
  if (!dir_.empty()) ::nftw(dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::optional<pid_t> LiveDesktop::launch(const std::vector<std::string>& argv,
                                         const std::string& output_file,
                                         const std::vector<std::string>& environment) {
  pid_t pid = 0;
  std::string why;
  // Standard output goes to the file itself and standard error to the same name with ".log" added,
  // which is what output() and log() read. The reason for a failed start is dropped.
  if (!spawn_with_output(argv, dir_ + "/" + output_file, dir_ + "/" + output_file + ".log", -1,
                         &pid, &why, environment)) {
    return std::nullopt;
  }
  return pid;
}

std::optional<std::string> LiveDesktop::make_locale(const std::string& name, std::string* why) {
  const std::optional<std::string> localedef = find_program("localedef");
  if (!localedef) {
    *why = "localedef is not installed (Debian: libc-bin, and locales for the sources)";
    return std::nullopt;
  }
  // "de_DE.UTF-8": the source de_DE, the character map UTF-8.
  const std::size_t dot = name.find('.');
  // Without a dot, substr takes the whole name: "de_DE" is compiled from de_DE with UTF-8 as well.
  const std::string source = name.substr(0, dot);
  const std::string charmap = dot == std::string::npos ? "UTF-8" : name.substr(dot + 1);
  const std::string locales = dir_ + "/locales";
  ::mkdir(locales.c_str(), 0700);
  pid_t pid = 0;
  // An output path with a slash in it makes localedef write a directory there and leave the
  // system's locale archive alone.
  if (!spawn({*localedef, "-i", source, "-f", charmap, locales + "/" + name},
             dir_ + "/localedef.log", -1, &pid, why)) {
    return std::nullopt;
  }
  // Status 1 is a warning only; what counts is that the compiled locale is there.
  const std::optional<int> status = wait_for_exit(pid);
  struct stat made;
  if (!status || *status > 1 || ::stat((locales + "/" + name + "/LC_CTYPE").c_str(), &made) != 0) {
    *why = "localedef did not make " + name + ": " + tail_of(dir_ + "/localedef.log");
    return std::nullopt;
  }
  // This is the directory above the locale, the kind of path that LOCPATH takes, so several
  // locales can be made side by side.
  return locales;
}

std::string LiveDesktop::log(const std::string& output_file) const {
  return tail_of(dir_ + "/" + output_file + ".log");
}

std::optional<std::uint32_t> LiveDesktop::wait_for_window(pid_t pid, const std::string& title) {
  return poll_bridge([&]() -> std::optional<std::uint32_t> {
    std::vector<ObjectRef> windows;
    // An application that is not on the bus yet gives an error here; it counts as not found, and
    // the poll tries again.
    if (application_windows(pid, &windows) != kAXErrorSuccess) return std::nullopt;
    for (const ObjectRef& window : windows) {
      std::string name;
      // The title must match exactly. If several windows carry it, the first in the application's
      // list is taken.
      if (get_accessible_string(window, "Name", &name) == kAXErrorSuccess && name == title) {
        return window_number(window.path);
      }
    }
    return std::nullopt;
  });
}

bool LiveDesktop::wait_for_window_gone(pid_t pid, std::uint32_t number) {
  return poll_bridge([&] {
    std::vector<ObjectRef> windows;
    const AXError code = application_windows(pid, &windows);
    if (code == kAXErrorCannotComplete) return true;  // the application has gone too
    // Any other error says nothing about the window, so the poll goes on and does not take it for
    // gone.
    if (code != kAXErrorSuccess) return false;
    for (const ObjectRef& window : windows) {
      if (window_number(window.path) == number) return false;
    }
    return true;
  });
}

std::optional<int> LiveDesktop::wait_for_exit(pid_t pid) {
  const Clock::time_point until = deadline();
  while (Clock::now() < until) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // A death by signal is told as a shell does it, 128 plus the signal: SIGKILL, 9, gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // waitpid fails when pid is not a child of this process or its status has already been
    // collected. The caller cannot tell this from a timeout, which gives an empty result too.
    if (done < 0) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
  return std::nullopt;
}

std::string LiveDesktop::output(const std::string& output_file) const {
  // A file that does not exist yet reads as an empty string, so polling may begin before the
  // program has written anything.
  std::ifstream in(dir_ + "/" + output_file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool LiveDesktop::wait_for_output_line(const std::string& output_file,
                                       const std::string& line) const {
  const Clock::time_point until = deadline();
  while (Clock::now() < until) {
    // The whole file is read again in each round, so a line that was only half written is seen
    // complete later. The match is on whole lines, not on parts.
    std::istringstream lines(output(output_file));
    for (std::string got; std::getline(lines, got);) {
      if (got == line) return true;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

std::optional<std::string> LiveDesktop::accessibility_bus_address() const {
  // The lookup takes the same lock as the polls do.
  std::lock_guard<std::recursive_mutex> lock(macsim::cf::state_lock());
  return find_accessibility_bus().address;
}

bool LiveDesktop::set_root_property(const std::string& name,
                                    const std::optional<std::string>& value) const {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  // False lets the server create the atom if no client has used the name before.
  const Atom atom = XInternAtom(display, name.c_str(), False);
  if (value) {
    // The format of 8 bits makes the length a count of bytes, so the value needs no closing null.
    XChangeProperty(display, DefaultRootWindow(display), atom, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value->data()),
                    static_cast<int>(value->size()));
  } else {
    XDeleteProperty(display, DefaultRootWindow(display), atom);
  }
  // XSync returns once the server has handled the request, so other clients see the change as soon
  // as this method returns.
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

std::optional<unsigned> LiveDesktop::held_modifiers() const {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  XkbStateRec state{};
  const Status status = XkbGetState(display, XkbUseCoreKbd, &state);
  XCloseDisplay(display);
  if (status != Success) return std::nullopt;
  // A modifier counts whether it is pressed, latched for the next key or locked: Shift held, 1,
  // with Caps Lock on, 2, gives 3.
  return static_cast<unsigned>(state.base_mods | state.latched_mods | state.locked_mods);
}

bool LiveDesktop::lock_modifiers(unsigned mask, bool locked) const {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  // The mask chooses which modifiers to change and the last argument gives their new state, so the
  // others keep theirs. With mask 2, true locks Caps Lock and false releases it.
  const bool sent = XkbLockModifiers(display, XkbUseCoreKbd, mask, locked ? mask : 0) == True;
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}

std::vector<ListedWindow> parse_listing(const std::string& text) {
  std::vector<ListedWindow> windows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string pid, number;
    ListedWindow window;
    // A line with fewer than three fields is no window and is skipped.
    if (!std::getline(fields, pid, '\t') || !std::getline(fields, number, '\t') ||
        !std::getline(fields, window.role, '\t')) {
      continue;
    }
    // The title is the rest of the line and may hold tabs itself. Writing a tab as /,
    // "812/5/frame/A/B" gives pid 812, number 5, role "frame" and title "A/B". If nothing follows
    // the role, the title stays empty.
    std::getline(fields, window.title);
    window.pid = std::atol(pid.c_str());
    window.number = static_cast<std::uint32_t>(std::strtoul(number.c_str(), nullptr, 10));
    windows.push_back(window);
  }
  return windows;
}

}  // namespace atspi_bridge::testing
