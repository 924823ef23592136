/*
 * Checks the command line into a request and intersects rectangles. A table of flags drives the
 * parse: each entry holds its range and a pointer into the request, so values are stored as they
 * are read and a failed parse can leave the request partly filled. Only after every flag has been
 * seen are the two sides checked together.
 */
#include "area.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace x11_capture {

namespace {

// A whole decimal number in [low, high], nothing before or after it.
bool parse_long(const char* text, long low, long high, long* value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  // strtol reports overflow through errno but does not clear it on success, so an older error
  // would otherwise refuse a good number.
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

}  // namespace

bool parse_arguments(int argc, const char* const* argv, Request* request, std::string* why) {
  Area* area = &request->area;
  struct Flag {
    const char* name;
    long low;
    long high;
    long* value;
    bool seen;
  };
  Flag flags[] = {
      {"--pid", 1, INT32_MAX, &request->pid, false},
      {"--x", INT32_MIN, INT32_MAX, &area->x, false},
      {"--y", INT32_MIN, INT32_MAX, &area->y, false},
      {"--width", 1, kMaxSide, &area->width, false},
      {"--height", 1, kMaxSide, &area->height, false},
  };
  for (int i = 1; i < argc; i += 2) {
    Flag* flag = nullptr;
    for (Flag& candidate : flags) {
      if (std::strcmp(argv[i], candidate.name) == 0) flag = &candidate;
    }
    if (flag == nullptr) {
      *why = std::string("unknown argument ") + argv[i];
      return false;
    }
    if (flag->seen) {
      *why = std::string(flag->name) + " is given twice";
      return false;
    }
    flag->seen = true;
    // A flag that ends the line has no value; null makes parse_long refuse it with the usual range
    // message.
    const char* text = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!parse_long(text, flag->low, flag->high, flag->value)) {
      *why = std::string(flag->name) + " needs a whole number from " + std::to_string(flag->low) +
             " to " + std::to_string(flag->high);
      return false;
    }
  }
  for (const Flag& flag : flags) {
    if (!flag.seen) {
      *why = std::string(flag.name) + " is missing";
      return false;
    }
  }
  // Both sides are at most kMaxSide here, so the product is at most 268435456 and cannot overflow.
  // 8192 by 8192 is exactly the limit and passes.
  if (area->width * area->height > kMaxPixels) {
    *why = "the area has more than " + std::to_string(kMaxPixels) + " pixels";
    return false;
  }
  return true;
}

Area overlap(const Area& a, const Area& b) {
  const long left = std::max(a.x, b.x);
  const long top = std::max(a.y, b.y);
  const long right = std::min(a.x + a.width, b.x + b.width);
  const long bottom = std::min(a.y + a.height, b.y + b.height);
  // Edges that merely touch do not overlap: x 0 with width 10 against x 10 gives left = right =
  // 10. Both sides become 0, so testing either is enough.
  if (right <= left || bottom <= top) return Area{left, top, 0, 0};
  return Area{left, top, right - left, bottom - top};
}

Area on_screen(const Area& area, long screen_width, long screen_height) {
  return overlap(area, Area{0, 0, screen_width, screen_height});
}

}  // namespace x11_capture
