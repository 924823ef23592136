// Random desktops for comparing two ways of reading the same one. A window of kWindow of
// application kPid whose elements take the forms a reader must tell apart: attributes missing,
// present without a value, of another type, blank, cut at a bound, not finite; injected errors
// (for one attribute, one call, a batch read, every call); elements of other processes and
// windows, found by their own window id or through AXWindow; shared and cyclic children; trees
// deeper or larger than a walk takes; presses that change the desktop between requests. Nothing
// changes it while it is being read, so every read of it gives the same answer. The same seed
// gives the same desktop.
#ifndef KIV_TEST_SUPPORT_RANDOM_DESKTOP_H
#define KIV_TEST_SUPPORT_RANDOM_DESKTOP_H

#include <cstdint>

#include "test_support/desktop.h"

namespace kiv::test_support {

Desktop random_desktop(std::uint64_t seed);

}  // namespace kiv::test_support

#endif  // KIV_TEST_SUPPORT_RANDOM_DESKTOP_H
