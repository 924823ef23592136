/*
 * Runs the reader and writer over real pipes, often with tiny buffers so that lines and writes
 * cross buffer edges. Helper threads work the other end where one thread alone would block. Tests
 * that change a signal's handling, which is shared by the whole process, put the earlier one back
 * at their end.
 */
#include "fd_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kiv::mac_wire {
namespace {

// Owns both ends of a pipe. Setting a closed end to -1 keeps the destructor from closing a
// descriptor number that may have been reused since.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    close_read();
    close_write();
  }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void close_read() {
    if (fds_[0] >= 0) close(fds_[0]);
    fds_[0] = -1;
  }
  void close_write() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }
  // A failed assertion returns from put only, and the test goes on. Where nobody is reading yet,
  // the bytes must fit in the pipe or the write blocks.
  void put(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int fds_[2] = {-1, -1};
};

std::string read_line(FdReader& reader, std::size_t limit = 16385) {
  std::string line;
  EXPECT_EQ(reader.read_until('\n', limit, line), ReadStatus::kOk);
  return line;
}

TEST(FdReaderTest, KeepsTheBytesAfterALineFeedForTheNextLine) {
  // Size 1 refills for each byte, 3 makes the first two refills end exactly on a line feed, and
  // 4096 holds the whole input.
  for (const std::size_t buffer_size : {1, 3, 4096}) {
    Pipe pipe;
    pipe.put("ab\ncd\n\nef");
    pipe.close_write();
    FdReader reader(pipe.read_end(), buffer_size);
    EXPECT_EQ(read_line(reader), "ab\n") << buffer_size;
    EXPECT_EQ(read_line(reader), "cd\n") << buffer_size;
    EXPECT_EQ(read_line(reader), "\n") << buffer_size;
    EXPECT_EQ(read_line(reader), "ef") << buffer_size;  // ended inside the line
    EXPECT_EQ(read_line(reader), "") << buffer_size;    // ended
  }
}

TEST(FdReaderTest, TakesAtMostTheLimitAndLeavesTheRest) {
  Pipe pipe;
  pipe.put("0123456789\nx\n");
  pipe.close_write();
  FdReader reader(pipe.read_end(), 4);
  EXPECT_EQ(read_line(reader, 5), "01234");
  // Six is exactly five digits and the line feed, so a delimiter on the last allowed byte is still
  // taken.
  EXPECT_EQ(read_line(reader, 6), "56789\n");
  EXPECT_EQ(read_line(reader, 2), "x\n");
}

TEST(FdReaderTest, AssemblesALineFromPartialReads) {
  Pipe pipe;
  std::thread writer([&pipe] {
    for (const char* piece : {"{\"op\":", "\"snapshot\"", ",\"request\":\"r1\"}\n{\"op\"", "}\n"}) {
      pipe.put(piece);
      // The pauses make it likely that pieces arrive in separate reads.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Without this close the last read_line would wait forever.
    pipe.close_write();
  });
  FdReader reader(pipe.read_end());
  EXPECT_EQ(read_line(reader), "{\"op\":\"snapshot\",\"request\":\"r1\"}\n");
  EXPECT_EQ(read_line(reader), "{\"op\"}\n");
  EXPECT_EQ(read_line(reader), "");
  writer.join();
}

// Does nothing, yet has to be a real handler: an ignored signal would not interrupt read().
void on_signal(int) {}

TEST(FdReaderTest, RepeatsAReadInterruptedByASignal) {
  struct sigaction action = {};
  action.sa_handler = on_signal;  // no SA_RESTART: a blocked read() returns EINTR
  struct sigaction previous = {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  Pipe pipe;
  // Taken in the reading thread, since the signals must hit the thread that blocks in read().
  const pthread_t reading_thread = pthread_self();
  std::thread interrupter([&pipe, reading_thread] {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      pthread_kill(reading_thread, SIGUSR1);
    }
    // Sent after the last signal, so the reader has no data to return while the signals arrive.
    pipe.put("late\n");
  });
  FdReader reader(pipe.read_end());
  EXPECT_EQ(read_line(reader), "late\n");
  interrupter.join();
  sigaction(SIGUSR1, &previous, nullptr);
}

TEST(FdReaderTest, AFailedReadIsReported) {
  Pipe pipe;
  FdReader reader(pipe.write_end());  // reading a pipe's write end fails with EBADF
  std::string line;
  EXPECT_EQ(reader.read_until('\n', 100, line), ReadStatus::kFailed);
}

// Stops at end of input or on an error; on a blocking pipe the write end must be closed for it to
// return.
std::string drain(int fd) {
  std::string bytes;
  char chunk[4096];
  ssize_t got = 0;
  while ((got = read(fd, chunk, sizeof chunk)) > 0)
    bytes.append(chunk, static_cast<std::size_t>(got));
  return bytes;
}

TEST(FdWriterTest, WritesEveryPieceInOrderOnlyWhenFlushedOrFull) {
  Pipe pipe;
  FdWriter writer(pipe.write_end(), 8);
  EXPECT_TRUE(writer.write("abc"));
  EXPECT_TRUE(writer.write("de"));
  // Non-blocking, so reading the empty pipe returns -1 instead of waiting.
  ASSERT_EQ(fcntl(pipe.read_end(), F_SETFL, O_NONBLOCK), 0);
  char byte = 0;
  EXPECT_EQ(read(pipe.read_end(), &byte, 1), -1);  // still buffered
  // Five of eight bytes are used, so "abcde" goes out and "fghij" stays until the next write
  // pushes it out.
  EXPECT_TRUE(writer.write("fghij"));              // does not fit: the buffer goes out first
  EXPECT_TRUE(writer.write("0123456789"));         // larger than the buffer: written through
  EXPECT_TRUE(writer.write("\n"));
  EXPECT_TRUE(writer.flush());
  EXPECT_TRUE(writer.flush());
  pipe.close_write();
  ASSERT_EQ(fcntl(pipe.read_end(), F_SETFL, 0), 0);
  EXPECT_EQ(drain(pipe.read_end()), "abcdefghij0123456789\n");
}

TEST(FdWriterTest, ContinuesPartialWritesUntilEverythingIsOut) {
  // More than a pipe holds at once: write() takes it in parts while the other end reads.
  std::string big;
  for (int i = 0; big.size() < 1024 * 1024; ++i) big += std::to_string(i) + ",";
  Pipe pipe;
  std::string received;
  // Has to run beside the writer, which would otherwise block once the pipe is full.
  std::thread reader([&] { received = drain(pipe.read_end()); });
  FdWriter writer(pipe.write_end());
  EXPECT_TRUE(writer.write("["));
  EXPECT_TRUE(writer.write(big));
  EXPECT_TRUE(writer.write("]"));
  EXPECT_TRUE(writer.flush());
  pipe.close_write();
  reader.join();
  EXPECT_EQ(received, "[" + big + "]");
}

TEST(FdWriterTest, AFailureIsReportedAndStays) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous = {};
  // Under the default action of SIGPIPE, writing without a reader would end the process before
  // write() could return EPIPE.
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
  Pipe pipe;
  pipe.close_read();
  FdWriter writer(pipe.write_end(), 16);
  // Eight bytes fit in the buffer of 16, so the closed pipe goes unnoticed until the flush.
  EXPECT_TRUE(writer.write("buffered"));
  EXPECT_FALSE(writer.flush());  // EPIPE
  EXPECT_FALSE(writer.write("x"));
  EXPECT_FALSE(writer.flush());
  // Text larger than the buffer goes straight to the descriptor, so here write() itself meets the
  // failure.
  FdWriter direct(pipe.write_end(), 4);
  EXPECT_FALSE(direct.write("longer than the buffer"));
  sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
}  // namespace kiv::mac_wire
