// Typical request lines, as a host writes them, for the reader benchmarks.
#ifndef KIV_BENCH_TYPICAL_REQUESTS_H
#define KIV_BENCH_TYPICAL_REQUESTS_H

#include <cstddef>

namespace kiv::bench {

// Both pointers refer to string literals, so entries can be copied freely and stay valid for the
// whole run.
struct TypicalRequest {
  const char* name;
  const char* line;  // with its line feed
};

inline constexpr TypicalRequest kTypicalRequests[] = {
    {"snapshot", "{\"op\":\"snapshot\",\"request\":\"r1\"}\n"},
    {"inspect",
     "{\"request\":\"r2\",\"op\":\"inspect\",\"handle\":\"0b9e1d2c-5f7a-4c3e-9a1b-2d4c6e8f0a1b\"}"
     "\n"},
    {"perform_action",
     "{\"op\":\"perform\",\"request\":\"r3\",\"handle\":\"0b9e1d2c-5f7a-4c3e-9a1b-2d4c6e8f0a1b\","
     "\"operation\":{\"kind\":\"action\",\"action\":\"AXPress\"}}\n"},
    {"set_string",
     "{\"op\":\"perform\",\"request\":\"r4\",\"handle\":\"0b9e1d2c-5f7a-4c3e-9a1b-2d4c6e8f0a1b\","
     "\"operation\":{\"kind\":\"set_string\",\"attribute\":\"AXValue\",\"text\":\"Quarterly report "
     "for the northern region, revised draft \\u00e9dition 3 \\u2014 please review\"}}\n"},
    {"human_input", "{\"op\":\"human_input\",\"request\":\"r5\"}\n"},
    {"close", "{\"op\":\"close\",\"request\":\"bye\"}\n"},
};
// Follows the table by itself, whereas index ranges written as numbers elsewhere must be changed
// by hand.
inline constexpr std::size_t kTypicalRequestCount =
    sizeof kTypicalRequests / sizeof kTypicalRequests[0];

}  // namespace kiv::bench

#endif  // KIV_BENCH_TYPICAL_REQUESTS_H
