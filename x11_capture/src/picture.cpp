/*
 * Reduces a colour mask to a shift and a width, then uses them to extract a channel and scale it
 * to a byte.
 */
#include "picture.h"

namespace x11_capture {

Channel channel_of(unsigned long mask) {
  Channel channel;
  if (mask == 0) return channel;
  while ((mask & 1UL) == 0) {
    mask >>= 1;
    ++channel.shift;
  }
  while ((mask & 1UL) != 0 && channel.bits < 32) {
    mask >>= 1;
    ++channel.bits;
  }
  return channel;
}

std::uint8_t channel_value(unsigned long pixel, Channel channel) {
  if (channel.bits == 0) return 0;
  const unsigned long top = (1UL << channel.bits) - 1;
  const unsigned long value = (pixel >> channel.shift) & top;
  if (channel.bits == 8) return static_cast<std::uint8_t>(value);
  // Adding half the divisor rounds to nearest: 16 of 31 gives (4080 + 15) / 31 = 132.
  return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

}  // namespace x11_capture
