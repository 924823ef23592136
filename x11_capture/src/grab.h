// Reads the part of a screen area that a process's windows cover, from the X server named by
// DISPLAY: the root window's pixels there, which are what the screen shows (another window stacked
// over the process's window shows in the picture too).
#ifndef X11_CAPTURE_GRAB_H
#define X11_CAPTURE_GRAB_H

#include <string>

#include "area.h"
#include "picture.h"

namespace x11_capture {

// The request's area as a picture of exactly its size; what lies off the screen or outside every
// window of the request's process is transparent. False, with the reason in `why`, when there is
// no X server, its visual is not true colour, the process has no window shown there, the area lies
// wholly off the screen or outside the process's windows, or the server refuses the read.
bool grab_window_area(const Request& request, Picture* picture, std::string* why);

}  // namespace x11_capture

#endif  // X11_CAPTURE_GRAB_H
