/*
 * Moves bytes between file descriptors and fixed-size buffers. The reader refills only when the
 * span from begin_ to end_ is used up, so what one call leaves over starts the next. The writer
 * gathers small pieces and sends pending bytes before newer ones, which keeps the output in order.
 */
#include "fd_stream.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

namespace kiv::mac_wire {

FdReader::FdReader(int fd, std::size_t buffer_size) : fd_(fd), buffer_(buffer_size) {}

// End of input also returns true, with the buffer empty, so the caller has to look at at_end_
// afterwards.
bool FdReader::fill() {
  begin_ = 0;
  end_ = 0;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      end_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) {
      at_end_ = true;
      return true;
    }
    if (errno != EINTR) return false;
  }
}

ReadStatus FdReader::read_until(char delimiter, std::size_t limit, std::string& out) {
  std::size_t taken = 0;
  while (taken < limit) {
    if (begin_ == end_) {
      if (at_end_) break;
      if (!fill()) return ReadStatus::kFailed;
      if (at_end_) break;
    }
    const std::size_t available = end_ - begin_;
    // Searching only within the remaining limit leaves a later delimiter for the next call. With
    // limit 5 and a buffer of 4, "0123456789" gives windows of 4 and then 1.
    const std::size_t window = available < limit - taken ? available : limit - taken;
    const char* start = buffer_.data() + begin_;
    const void* found = std::memchr(start, static_cast<unsigned char>(delimiter), window);
    const std::size_t count =
        found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - start) + 1
                         : window;
    out.append(start, count);
    begin_ += count;
    taken += count;
    if (found != nullptr) break;
  }
  return ReadStatus::kOk;
}

FdWriter::FdWriter(int fd, std::size_t buffer_size) : fd_(fd), buffer_(buffer_size) {}

bool FdWriter::write_all(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd_, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {  // no progress for a non-empty write counts as a failure, not a retry
      failed_ = true;
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool FdWriter::write(std::string_view bytes) {
  if (failed_) return false;
  if (bytes.size() <= buffer_.size() - used_) {
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return true;
  }
  if (!flush()) return false;
  // The flush has emptied the buffer, so writing past it cannot overtake earlier bytes.
  if (bytes.size() >= buffer_.size()) return write_all(bytes.data(), bytes.size());
  std::memcpy(buffer_.data(), bytes.data(), bytes.size());
  used_ = bytes.size();
  return true;
}

bool FdWriter::flush() {
  if (failed_) return false;
  const std::size_t pending = used_;
  // Reset before the write, so bytes of a failed flush are not kept for another attempt.
  used_ = 0;
  return write_all(buffer_.data(), pending);
}

}  // namespace kiv::mac_wire
