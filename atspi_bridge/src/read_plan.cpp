#include "read_plan.h"

namespace atspi_bridge {

// Weak, so that a program that defines its own (the tests' single-read build) gets that one.
__attribute__((weak)) bool reads_together() { return true; }

}  // namespace atspi_bridge
