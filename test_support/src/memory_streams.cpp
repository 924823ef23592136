/*
 * Serves bytes held in memory as a stream, in pieces that end after a delimiter or at a length
 * limit.
 */
#include "test_support/memory_streams.h"

namespace kiv::test_support {

mac_wire::ReadStatus StringReader::read_until(char delimiter, std::size_t limit, std::string& out) {
  ++read_calls_;
  const std::size_t remaining = bytes_.size() - position_;
  const std::size_t window = remaining < limit ? remaining : limit;
  const std::size_t found = bytes_.find(delimiter, position_);
  // The delimiter counts towards the limit: found 4 bytes ahead, it is included with limit 5 but
  // left unread with limit 4. At the end of the bytes the count is 0 and the status is still kOk.
  const std::size_t count =
      found != std::string::npos && found - position_ < window ? found - position_ + 1 : window;
  out.append(bytes_, position_, count);
  position_ += count;
  return mac_wire::ReadStatus::kOk;
}

}  // namespace kiv::test_support
