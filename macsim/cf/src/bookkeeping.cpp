// The bookkeeping test interface: reads the retain counts and call counts under the lock.
#include "macsim/bookkeeping.h"

#include "macsim/cf/call.h"
#include "macsim/cf/object.h"
#include "report.h"

namespace macsim {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

long retain_count(CFTypeRef object) {
  Guard guard(cf::state_lock());
  if (cf::look_up(object) != cf::Lookup::live) {
    return 0;
  }
  return static_cast<const cf::Object*>(object)->program_retains;
}

long outstanding() {
  Guard guard(cf::state_lock());
  return cf::program_retains_outstanding();
}

long calls(const std::string& key) {
  Guard guard(cf::state_lock());
  const auto found = cf::call_counts().find(key);
  return found == cf::call_counts().end() ? 0 : found->second;
}

long ax_calls() {
  Guard guard(cf::state_lock());
  long total = 0;
  for (const auto& entry : cf::call_counts()) {
    const std::string& key = entry.first;
    const bool ax_function =
        (key.rfind("AXUIElement", 0) == 0 || key.rfind("_AXUIElement", 0) == 0) &&
        key.find(':') == std::string::npos;
    // The type id, the application element and its pid come from the program's own side.
    const bool local = key == "AXUIElementGetTypeID" || key == "AXUIElementCreateApplication" ||
                       key == "AXUIElementGetPid";
    if (ax_function && !local) {
      total += entry.second;
    }
  }
  return total;
}

void reset_calls() {
  Guard guard(cf::state_lock());
  cf::call_counts().clear();
}

std::string report_json() { return cf::report_text(); }

}  // namespace macsim
