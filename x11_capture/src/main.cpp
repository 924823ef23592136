// kiv-x11-capture --pid <pid> --x <x> --y <y> --width <w> --height <h>: writes that area of the X
// screen (DISPLAY) as a PNG file to standard output, for the host client's pictures of a window,
// with only what the windows of process <pid> cover: the area is the process's own report of its
// window, and must not show another application's. Everything else is transparent. Exit status 0;
// 1, with one line on standard error, when the screen cannot be read, the process has no window
// there, or the PNG cannot be written; 2 on a bad command line.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "area.h"
#include "grab.h"
#include "png_out.h"

namespace {

int fail(const std::string& why, int status) {
  std::fprintf(stderr, "kiv-x11-capture: %s\n", why.c_str());
  if (status == 2) {
    std::fputs(
        "usage: kiv-x11-capture --pid <pid> --x <x> --y <y> --width <w> --height <h> > "
        "picture.png\n",
        stderr);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  x11_capture::Request request;
  std::string why;
  if (!x11_capture::parse_arguments(argc, argv, &request, &why)) return fail(why, 2);
  if (::isatty(STDOUT_FILENO) == 1) {
    return fail("standard output is a terminal; send the PNG to a file (> picture.png)", 2);
  }
  x11_capture::Picture picture;
  if (!x11_capture::grab_window_area(request, &picture, &why)) return fail(why, 1);
  if (!x11_capture::write_png(picture, stdout, &why)) return fail(why, 1);
  return 0;
}
