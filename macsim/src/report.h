// The exit report: what the program still holds and which calls it made.
#ifndef MACSIM_SRC_REPORT_H
#define MACSIM_SRC_REPORT_H

#include <string>

namespace macsim::detail {

// {"calls":{...},"outstanding":N}, keys in ascending order. Loads nothing.
std::string report_text();

// Makes sure the exit report is written to MACSIM_REPORT as the process ends normally. Called at
// the stand-in's first use; it also keeps the report's writer linked into every program.
void arm_exit_report();

}  // namespace macsim::detail

#endif  // MACSIM_SRC_REPORT_H
