// Reading ahead of the program within one request. What the program is about to ask is read first
// in rounds: the reads are run while Link notes their calls instead of sending them (a read that
// has no answer yet gives kAXErrorNotRead and goes on where it can, so that one round notes every
// call whose inputs are known), the noted calls are sent together, and their answers are kept
// for the request (request_replies.h). A round that notes nothing more ends it; the program's own
// reads then find their answers kept, and answer exactly as they would alone. Nothing survives
// the request.
//
// A batch of one element's attributes reads that element's calls together. The walk of a window
// (a batch that lists children), or a request that observes more than one element (a repeat
// snapshot), reads the window's tree ahead: every object the walk would reach, in its order (the
// order of a depth-first walk, children as listed), at most kReadAheadObjects of them and
// kReadAheadPerRound at a time, each with everything an observation of it reads.
#ifndef ATSPI_BRIDGE_READ_AHEAD_H
#define ATSPI_BRIDGE_READ_AHEAD_H

#include <cstddef>
#include <string>
#include <vector>

#include "element.h"

namespace atspi_bridge {

// As many objects as a snapshot takes, and the depth it walks to (32 levels below the window):
// nothing read ahead is then left unused by a walk of a window that does not change.
constexpr std::size_t kReadAheadObjects = 512;
constexpr std::size_t kReadAheadDepth = 32;
// The objects read in one round, the earliest in the walk's order first; so that objects found
// late (a wide level) do not push those already read out of the walk's first 512.
constexpr std::size_t kReadAheadPerRound = 128;
// The most rounds of one read ahead: a chain of parents, a text after its length, the names of
// actions after their count, a tree of 32 levels.
constexpr int kReadAheadRounds = 96;

// Before the batch read of `names` of `element`.
void read_ahead_of_batch(const Element& element, const std::vector<std::string>& names);

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_READ_AHEAD_H
