// The exit report: what the program still holds and which calls it made.
#ifndef MACSIM_CF_REPORT_H
#define MACSIM_CF_REPORT_H

#include <string>

namespace macsim::cf {

// {"calls":{...},"outstanding":N}, keys in ascending order. Loads nothing.
std::string report_text();

// Makes sure the exit report is written to MACSIM_REPORT as the process ends normally. Called at
// the stand-in's first use; it also keeps the report's writer linked into every program.
void arm_exit_report();

}  // namespace macsim::cf

#endif  // MACSIM_CF_REPORT_H
