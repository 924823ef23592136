// The screen area to capture, as the command line gives it, and its part that lies on the screen.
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

// Reads "--x X --y Y --width W --height H" (each once, in any order): x and y are 32-bit signed
// integers, width and height 1 to kMaxSide with at most kMaxPixels in all. False, with the reason
// in `why`, for anything else.
bool parse_arguments(int argc, const char* const* argv, Area* area, std::string* why);

// The part of `area` on a screen of `screen_width` by `screen_height` pixels whose top-left corner
// is 0, 0; its width and height are 0 when the two do not overlap.
Area on_screen(const Area& area, long screen_width, long screen_height);

}  // namespace x11_capture

#endif  // X11_CAPTURE_AREA_H
