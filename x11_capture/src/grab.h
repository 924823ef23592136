// Reads a screen area from the X server named by DISPLAY: the root window's pixels, which are what
// the screen shows there (another window over the target shows in the picture too).
#ifndef X11_CAPTURE_GRAB_H
#define X11_CAPTURE_GRAB_H

#include <string>

#include "area.h"
#include "picture.h"

namespace x11_capture {

// The area as a picture of exactly its size, the parts off the screen transparent. False, with the
// reason in `why`, when there is no X server, the area lies wholly off the screen, the screen's
// visual is not true colour, or the server refuses the read.
bool grab_screen_area(const Area& area, Picture* picture, std::string* why);

}  // namespace x11_capture

#endif  // X11_CAPTURE_GRAB_H
