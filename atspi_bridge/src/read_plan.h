// How the bridge reads: the calls that answer one request are sent together, their answers kept
// for the request and read ahead of the program (the product), or each call is sent alone and
// waited for, nothing kept (a build for the tests only, whose answers the product's must equal).
#ifndef ATSPI_BRIDGE_READ_PLAN_H
#define ATSPI_BRIDGE_READ_PLAN_H

namespace atspi_bridge {

// True in the product. The tests' single-read build defines its own, which gives false.
bool reads_together();

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_READ_PLAN_H
