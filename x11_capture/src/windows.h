// The windows of one process on the X screen, found by walking the window tree from the root: the
// windows whose _NET_WM_PID names the process (GTK, Qt and most toolkits set it on their top-level
// windows, with or without a window manager; a window manager's frames have none and are walked
// into). Only those windows' pixels belong in a capture of the process's window: the area that the
// process reports for its window is its own word, and may lie over another application's window.
#ifndef X11_CAPTURE_WINDOWS_H
#define X11_CAPTURE_WINDOWS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "area.h"
#include "picture.h"

namespace x11_capture {

// How deep below the root, and how many windows in all, the walk looks; how many of the process's
// windows it keeps. A tree larger than that is cut, which only ever leaves pixels out.
constexpr int kMaxDepth = 4;
constexpr long kMaxWindowsVisited = 4096;
constexpr std::size_t kMaxTargetWindows = 64;

using WindowId = unsigned long;

// What the walk needs to know of one window.
struct WindowFacts {
  // Mapped, and every window above it too: it may show on the screen.
  bool viewable = false;
  // Its inside (without its border), relative to the inside of its parent.
  Area area;
  // Its _NET_WM_PID, where it has one of the right type.
  std::optional<long> pid;
};

// The window tree, as the X server gives it (or a test's own).
class WindowTree {
 public:
  virtual ~WindowTree() = default;
  // Its children, bottom to top; none when it has none, or it is gone.
  virtual std::vector<WindowId> children(WindowId window) = 0;
  // None when the window is gone; `pid` may be left empty for a window that is not viewable.
  virtual std::optional<WindowFacts> facts(WindowId window) = 0;
};

struct TargetWindows {
  // The parts of the process's windows that the screen and their parents let show, in screen
  // coordinates; none empty.
  std::vector<Area> areas;
  // A limit above stopped the walk before it had seen the whole tree.
  bool cut = false;
};

// The viewable windows of process `pid` below `root` (whose inside is `screen`). A window whose
// _NET_WM_PID names another process is not walked into: what lies inside it is that process's.
TargetWindows windows_of(WindowTree& tree, WindowId root, const Area& screen, long pid);

// The parts of `windows` that lie within `area`; none empty.
std::vector<Area> parts_within(const std::vector<Area>& windows, const Area& area);

// The smallest area that holds all of `areas` (none: an empty area).
Area bounding(const std::vector<Area>& areas);

// Reads the screen's pixels of columns [begin, end) of row `y` into `rgba`, 4 bytes a pixel (red,
// green, blue; the fourth is set afterwards).
using SpanReader = std::function<void(long y, long begin, long end, std::uint8_t* rgba)>;

// A picture of exactly `area`, with the pixels of `parts` that lie within it as `read` gives
// them, each read once; every other pixel transparent.
void paint(const Area& area, const std::vector<Area>& parts, const SpanReader& read,
           Picture* picture);

}  // namespace x11_capture

#endif  // X11_CAPTURE_WINDOWS_H
