/*
 * Copies the pixels of one process's windows from the root window into a picture. The request is
 * first clipped to the screen, then the window tree is walked for the process's windows, and their
 * parts within the clipped area decide what is read. One image covering all those parts is
 * fetched, and paint copies from it only the spans the parts cover. Every early return releases
 * the display and the image through their owning pointers.
 */
#include "grab.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "windows.h"

namespace x11_capture {

namespace {

// The last error the server reported, kept by the handler instead of Xlib's default, which exits.
int last_error_code = 0;

// Returning lets the failed Xlib call come back with its own failure status, which the callers
// test. Only the latest code is kept, so whoever reads it must reset it first.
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

struct XFreer {
  void operator()(void* data) const {
    if (data != nullptr) XFree(data);
  }
};

// The window tree as the server gives it. A window that goes away meanwhile reports an error,
// which the handler keeps, and counts as gone.
class ServerTree : public WindowTree {
 public:
  explicit ServerTree(Display* display)
      : display_(display), pid_atom_(XInternAtom(display, "_NET_WM_PID", False)) {}

  std::vector<WindowId> children(WindowId window) override {
    Window root = 0;
    Window parent = 0;
    Window* list = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, window, &root, &parent, &list, &count) == 0) return {};
    // Xlib allocates the list and the caller frees it. With no children the list is null and the
    // count 0, which makes an empty vector.
    const std::unique_ptr<Window, XFreer> owned(list);
    return std::vector<WindowId>(list, list + count);
  }

  std::optional<WindowFacts> facts(WindowId window) override {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
    WindowFacts facts;
    facts.viewable = attributes.map_state == IsViewable;
    // Xlib gives the position of the border's outer corner, while children are placed relative to
    // the inside, so the border is added once: x 10 with a border of 2 gives 12. Width and height
    // already exclude it.
    facts.area = Area{attributes.x + attributes.border_width,
                      attributes.y + attributes.border_width, attributes.width, attributes.height};
    // The walk skips windows that are not viewable, so asking for their process would cost a round
    // trip for nothing.
    if (facts.viewable) facts.pid = pid_of(window);
    return facts;
  }

 private:
  // _NET_WM_PID: one 32-bit CARDINAL (Xlib hands format-32 items over as longs).
  std::optional<long> pid_of(WindowId window) {
    if (pid_atom_ == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    // Offset 0 and length 1 count in 32-bit units. A property of another type still returns
    // Success, but with its actual type and no items, hence the checks on every output below.
    const int status = XGetWindowProperty(display_, window, pid_atom_, 0, 1, False, XA_CARDINAL,
                                          &type, &format, &items, &left, &data);
    const std::unique_ptr<unsigned char, XFreer> owned(data);
    if (status != Success || type != XA_CARDINAL || format != 32 || items != 1 || !data) {
      return std::nullopt;
    }
    unsigned long value = 0;
    // The item occupies a whole long, 8 bytes where long is 64 bits, of which only the low 32 bits
    // carry the property's value.
    std::memcpy(&value, data, sizeof value);
    return static_cast<long>(value & 0xffffffffUL);
  }

  // Borrowed, not owned: the display must stay open as long as the tree is used.
  Display* display_;
  Atom pid_atom_;
};

}  // namespace

bool grab_window_area(const Request& request, Picture* picture, std::string* why) {
  const char* name = std::getenv("DISPLAY");
  const std::string display_name =
      name != nullptr ? std::string("\"") + name + "\"" : std::string("not set");
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    *why = "cannot open the X display (DISPLAY is " + display_name + ")";
    return false;
  }
  // The handler is process-wide and must be in place before the walk, because a window closing
  // between two requests raises an error that would otherwise end the program.
  XSetErrorHandler(remember_error);
  const Window root = DefaultRootWindow(display.get());
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display.get(), root, &attributes) == 0) {
    *why = "the X server does not describe its root window";
    return false;
  }
  // Of the X visual classes, only these two describe a pixel by red, green and blue masks, which
  // channel_of needs below.
  if (attributes.visual == nullptr ||
      (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor)) {
    *why = "the screen's visual is not true colour";
    return false;
  }
  const Area& area = request.area;
  const Area screen{0, 0, attributes.width, attributes.height};
  // XGetImage fails when its rectangle reaches beyond the root window, so everything read later
  // derives from this clipped area. That also keeps the casts to int in range.
  const Area shown = overlap(area, screen);
  if (shown.width == 0 || shown.height == 0) {
    *why = "the area lies outside the screen (" + std::to_string(attributes.width) + " x " +
           std::to_string(attributes.height) + ")";
    return false;
  }

  ServerTree tree(display.get());
  const TargetWindows windows = windows_of(tree, root, screen, request.pid);
  const std::string process = "process " + std::to_string(request.pid);
  if (windows.areas.empty()) {
    *why = process + " has no window shown on the X display (DISPLAY is " + display_name + ")" +
           (windows.cut
                ? "; the window tree is larger than the " + std::to_string(kMaxWindowsVisited) +
                      " windows and " + std::to_string(kMaxDepth) + " levels that are looked at"
                : std::string());
    return false;
  }
  const std::vector<Area> parts = parts_within(windows.areas, shown);
  if (parts.empty()) {
    *why = "the area lies outside the windows of " + process;
    return false;
  }
  const Area box = bounding(parts);

  // Windows that vanished during the walk may have left an error here, which must not be taken for
  // a failure of the read.
  last_error_code = 0;
  std::unique_ptr<XImage, ImageDestroyer> image(XGetImage(
      display.get(), root, static_cast<int>(box.x), static_cast<int>(box.y),
      static_cast<unsigned>(box.width), static_cast<unsigned>(box.height), AllPlanes, ZPixmap));
  // Waits until the server has handled all requests, so their errors have reached the handler
  // before the test.
  XSync(display.get(), False);
  if (!image || last_error_code != 0) {
    *why =
        "the X server refused to read the screen (error " + std::to_string(last_error_code) + ")";
    return false;
  }
  const Channel red = channel_of(image->red_mask);
  const Channel green = channel_of(image->green_mask);
  const Channel blue = channel_of(image->blue_mask);

  // The full requested area is passed, not the clipped one, so the picture keeps the requested
  // size. Columns and rows arrive in screen coordinates while the image starts at the box's
  // corner: with box.x 100, screen column 130 is image column 30.
  paint(
      area, parts,
      [&](long y, long begin, long end, std::uint8_t* rgba) {
        for (long x = begin; x < end; ++x, rgba += 4) {
          const unsigned long pixel =
              XGetPixel(image.get(), static_cast<int>(x - box.x), static_cast<int>(y - box.y));
          rgba[0] = channel_value(pixel, red);
          rgba[1] = channel_value(pixel, green);
          rgba[2] = channel_value(pixel, blue);
        }
      },
      picture);
  return true;
}

}  // namespace x11_capture
