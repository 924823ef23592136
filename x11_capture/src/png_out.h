// Writes a picture as a PNG file (8-bit RGBA) with libpng.
#ifndef X11_CAPTURE_PNG_OUT_H
#define X11_CAPTURE_PNG_OUT_H

#include <cstdio>
#include <string>

#include "picture.h"

namespace x11_capture {

// False, with the reason in `why`, when libpng or the stream fails.
bool write_png(const Picture& picture, std::FILE* out, std::string* why);

}  // namespace x11_capture

#endif  // X11_CAPTURE_PNG_OUT_H
