// A picture in memory: 8-bit red, green, blue and alpha per pixel, row after row, and how a pixel
// value of the X server's true-colour visual becomes those channels.
#ifndef X11_CAPTURE_PICTURE_H
#define X11_CAPTURE_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace x11_capture {

struct Picture {
  long width = 0;
  long height = 0;
  // width * height * 4 bytes; a pixel left transparent (alpha 0) lies off the screen.
  std::vector<std::uint8_t> rgba;
};

// Where one colour channel lies in a pixel value: its mask's lowest bit and its width in bits.
struct Channel {
  unsigned shift = 0;
  unsigned bits = 0;
};
Channel channel_of(unsigned long mask);
// The channel's value in `pixel`, scaled to 0..255.
std::uint8_t channel_value(unsigned long pixel, Channel channel);

}  // namespace x11_capture

#endif  // X11_CAPTURE_PICTURE_H
