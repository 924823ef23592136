// The capture's command line (the target's process and the screen area), and rectangles on the
// screen: their overlap, and the part of an area that lies on the screen.
#ifndef X11_CAPTURE_AREA_H
#define X11_CAPTURE_AREA_H

#include <string>

namespace x11_capture {

// The longest side and the most pixels of a capture: a picture of 64 Mpx is 256 MiB in memory.
constexpr long kMaxSide = 16384;
constexpr long kMaxPixels = 64L * 1024 * 1024;

struct Area {
  long x = 0;
  long y = 0;
  long width = 0;
  long height = 0;
};

// What to capture: the part of `area` that the windows of process `pid` cover.
struct Request {
  Area area;
  long pid = 0;
};

// Reads "--pid P --x X --y Y --width W --height H" (each once, in any order): pid 1 to 2147483647,
// x and y 32-bit signed integers, width and height 1 to kMaxSide with at most kMaxPixels in all.
// False, with the reason in `why`, for anything else.
bool parse_arguments(int argc, const char* const* argv, Request* request, std::string* why);

// Where `a` and `b` overlap; its width and height are 0 when they do not.
Area overlap(const Area& a, const Area& b);

// The part of `area` on a screen of `screen_width` by `screen_height` pixels whose top-left corner
// is 0, 0; its width and height are 0 when the two do not overlap.
Area on_screen(const Area& area, long screen_width, long screen_height);

}  // namespace x11_capture

#endif  // X11_CAPTURE_AREA_H
