// Linked into the tests' single-read build of the program (kiv-computer-use-atspi-single): every
// call is sent alone and waited for, nothing is kept or read ahead, and the program asks one
// attribute at a time. The live differential compares its answers with the product's.
#include "read_plan.h"

namespace atspi_bridge {

bool reads_together() { return false; }

}  // namespace atspi_bridge
