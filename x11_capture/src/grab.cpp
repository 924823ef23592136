#include "grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>

namespace x11_capture {

namespace {

// The last error the server reported, kept by the handler instead of Xlib's default, which exits.
int last_error_code = 0;

int remember_error(Display*, XErrorEvent* event) {
  last_error_code = event->error_code;
  return 0;
}

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

}  // namespace

bool grab_screen_area(const Area& area, Picture* picture, std::string* why) {
  const char* name = std::getenv("DISPLAY");
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    *why = std::string("cannot open the X display (DISPLAY is ") +
           (name != nullptr ? std::string("\"") + name + "\"" : std::string("not set")) + ")";
    return false;
  }
  XSetErrorHandler(remember_error);
  const Window root = DefaultRootWindow(display.get());
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display.get(), root, &attributes) == 0) {
    *why = "the X server does not describe its root window";
    return false;
  }
  if (attributes.visual == nullptr ||
      (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor)) {
    *why = "the screen's visual is not true colour";
    return false;
  }
  const Area shown = on_screen(area, attributes.width, attributes.height);
  if (shown.width == 0 || shown.height == 0) {
    *why = "the area lies outside the screen (" + std::to_string(attributes.width) + " x " +
           std::to_string(attributes.height) + ")";
    return false;
  }
  last_error_code = 0;
  std::unique_ptr<XImage, ImageDestroyer> image(XGetImage(
      display.get(), root, static_cast<int>(shown.x), static_cast<int>(shown.y),
      static_cast<unsigned>(shown.width), static_cast<unsigned>(shown.height), AllPlanes, ZPixmap));
  XSync(display.get(), False);
  if (!image || last_error_code != 0) {
    *why =
        "the X server refused to read the screen (error " + std::to_string(last_error_code) + ")";
    return false;
  }
  const Channel red = channel_of(image->red_mask);
  const Channel green = channel_of(image->green_mask);
  const Channel blue = channel_of(image->blue_mask);

  picture->width = area.width;
  picture->height = area.height;
  picture->rgba.assign(static_cast<std::size_t>(area.width * area.height) * 4, 0);
  const long left = shown.x - area.x;
  const long top = shown.y - area.y;
  for (long row = 0; row < shown.height; ++row) {
    std::uint8_t* out =
        picture->rgba.data() + static_cast<std::size_t>(((top + row) * area.width + left) * 4);
    for (long column = 0; column < shown.width; ++column, out += 4) {
      const unsigned long pixel =
          XGetPixel(image.get(), static_cast<int>(column), static_cast<int>(row));
      out[0] = channel_value(pixel, red);
      out[1] = channel_value(pixel, green);
      out[2] = channel_value(pixel, blue);
      out[3] = 255;
    }
  }
  return true;
}

}  // namespace x11_capture
