#include "windows.h"

#include <algorithm>
#include <utility>

namespace x11_capture {

namespace {

class Walk {
 public:
  Walk(WindowTree& tree, long pid) : tree_(tree), pid_(pid) {}

  // The children of `window`, whose inside is at `origin_x`, `origin_y` on the screen and shows
  // only within `visible`.
  void below(WindowId window, long origin_x, long origin_y, const Area& visible, int depth) {
    for (const WindowId child : tree_.children(window)) {
      if (stopped_) return;
      if (visited_ == kMaxWindowsVisited) {
        stop();
        return;
      }
      ++visited_;
      const std::optional<WindowFacts> facts = tree_.facts(child);
      if (!facts || !facts->viewable) continue;
      const Area area{origin_x + facts->area.x, origin_y + facts->area.y, facts->area.width,
                      facts->area.height};
      const Area shown = overlap(area, visible);
      if (facts->pid) {
        if (*facts->pid != pid_ || shown.width == 0 || shown.height == 0) continue;
        if (found_.areas.size() == kMaxTargetWindows) {
          stop();
          return;
        }
        found_.areas.push_back(shown);
      } else if (shown.width > 0 && shown.height > 0) {
        // A window manager's frame, or a window without a process named: the target's window
        // may lie inside it.
        if (depth == kMaxDepth) {
          found_.cut = true;  // this window's inside is passed over; its siblings are not
          continue;
        }
        below(child, area.x, area.y, shown, depth + 1);
      }
    }
  }

  TargetWindows found() && { return std::move(found_); }

 private:
  // A limit on the whole walk is reached: nothing more is looked at.
  void stop() {
    stopped_ = true;
    found_.cut = true;
  }

  WindowTree& tree_;
  const long pid_;
  long visited_ = 0;
  bool stopped_ = false;
  TargetWindows found_;
};

}  // namespace

TargetWindows windows_of(WindowTree& tree, WindowId root, const Area& screen, long pid) {
  Walk walk(tree, pid);
  walk.below(root, screen.x, screen.y, screen, 1);
  return std::move(walk).found();
}

std::vector<Area> parts_within(const std::vector<Area>& windows, const Area& area) {
  std::vector<Area> parts;
  for (const Area& window : windows) {
    const Area part = overlap(window, area);
    if (part.width > 0 && part.height > 0) parts.push_back(part);
  }
  return parts;
}

Area bounding(const std::vector<Area>& areas) {
  if (areas.empty()) return Area{};
  long left = areas[0].x;
  long top = areas[0].y;
  long right = areas[0].x + areas[0].width;
  long bottom = areas[0].y + areas[0].height;
  for (const Area& area : areas) {
    left = std::min(left, area.x);
    top = std::min(top, area.y);
    right = std::max(right, area.x + area.width);
    bottom = std::max(bottom, area.y + area.height);
  }
  return Area{left, top, right - left, bottom - top};
}

void paint(const Area& area, const std::vector<Area>& parts, const SpanReader& read,
           Picture* picture) {
  picture->width = area.width;
  picture->height = area.height;
  picture->rgba.assign(static_cast<std::size_t>(area.width * area.height) * 4, 0);
  const std::vector<Area> within = parts_within(parts, area);
  const Area box = bounding(within);
  std::vector<std::pair<long, long>> spans;
  for (long y = box.y; y < box.y + box.height; ++y) {
    // The stretches of this row that the parts cover, merged where they overlap or touch, so
    // that every pixel is read once however many windows lie over it.
    spans.clear();
    for (const Area& part : within) {
      if (y >= part.y && y < part.y + part.height) spans.emplace_back(part.x, part.x + part.width);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 0; i < spans.size();) {
      const long begin = spans[i].first;
      long end = spans[i].second;
      for (++i; i < spans.size() && spans[i].first <= end; ++i)
        end = std::max(end, spans[i].second);
      std::uint8_t* out =
          picture->rgba.data() +
          static_cast<std::size_t>(((y - area.y) * area.width + begin - area.x) * 4);
      read(y, begin, end, out);
      for (long x = begin; x < end; ++x) out[(x - begin) * 4 + 3] = 255;
    }
  }
}

}  // namespace x11_capture
