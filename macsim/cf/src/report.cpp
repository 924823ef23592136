#include "report.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "macsim/cf/call.h"
#include "macsim/cf/object.h"

namespace macsim::cf {

std::string report_text() {
  std::lock_guard<std::recursive_mutex> guard(state_lock());
  nlohmann::json calls = nlohmann::json::object();
  for (const auto& entry : call_counts()) {
    calls[entry.first] = entry.second;
  }
  nlohmann::json report = {{"calls", calls}, {"outstanding", program_retains_outstanding()}};
  return report.dump();
}

namespace {

// Writes the report to MACSIM_REPORT as the process ends normally. Its destructor runs after those
// of the program's own statics where the platform allows an early construction priority, so that
// releases made by late destructors are seen.
struct ReportAtExit {
  ReportAtExit() = default;
  ReportAtExit(const ReportAtExit&) = delete;
  ReportAtExit& operator=(const ReportAtExit&) = delete;
  ~ReportAtExit() {
    const char* file = std::getenv("MACSIM_REPORT");
    if (file == nullptr || *file == '\0') {
      return;
    }
    const std::string text = report_text() + "\n";
    std::FILE* out = std::fopen(file, "wb");
    bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out != nullptr) {
      written = std::fclose(out) == 0 && written;
    }
    if (!written) {
      std::fprintf(stderr, "macsim: %s: the exit report cannot be written\n", file);
    }
  }
};

#if defined(__ELF__)
__attribute__((init_priority(101))) ReportAtExit report_at_exit;
#else
ReportAtExit report_at_exit;
#endif

}  // namespace

void arm_exit_report() { (void)&report_at_exit; }

}  // namespace macsim::cf
