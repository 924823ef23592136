// The 512-element snapshot results that the writer benchmarks write, built as the session builds
// them: one from the session itself over the stand-in, one synthetic with longer texts.
#ifndef KIV_BENCH_SNAPSHOT_RESULT_H
#define KIV_BENCH_SNAPSHOT_RESULT_H

#include "mac_wire/json_value.h"

namespace kiv::bench {

// A snapshot-shaped result: 512 element objects in a binary tree, with names holding a dash
// (non-ASCII) and values holding a quotation mark and a tab, and fractional bounds. With
// `sorted_keys` false the members are added out of order, so the writer has to sort each object.
mac_wire::JsonValue synthetic_snapshot_result(bool sorted_keys);

// The result of a repeat snapshot of the test support's generated 512-element window, made by the
// session in-process over the stand-in (which the caller links).
mac_wire::JsonValue session_snapshot_result();

}  // namespace kiv::bench

#endif  // KIV_BENCH_SNAPSHOT_RESULT_H
