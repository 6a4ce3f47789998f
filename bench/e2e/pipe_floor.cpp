/*
 * Measures how fast a second process can push one blob reply line through a plain pipe, and checks
 * a line byte for byte against the expected blob reply. The constructor forks a writer that talks
 * to the driver over three pipes: orders carry an 8-byte size and then a go byte, answers carry
 * one ready byte back, and lines carry the data that the driver's LineReader reads.
 * transfer_seconds runs one size, ready, go exchange and times only from go to the complete line.
 * Closing orders in the destructor makes the writer's read fail, so it exits and is reaped.
 */
#include "pipe_floor.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "payloads.h"
#include "support.h"

namespace bridge::bench {
namespace {

// Loops over short reads and retries reads cut by a signal. It returns false on end of file or an
// error, which is how the writer notices that orders was closed.
bool read_exact(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t count = ::read(fd, bytes, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

// The writer process: for each size it is sent, builds the line, says it is
// ready, waits for the go and writes the line and its line feed the way the
// bridge writes a line (one writev of the text and "\n").
[[noreturn]] void run_writer(int orders, int answers, int lines) {
  std::uint64_t size = 0;
  while (read_exact(orders, &size, sizeof size)) {
    const std::string line = blob_result_prefix("1") + base64_payload(size) + std::string(kBlobSuffix);
    const char ready = 'r';
    // The ready byte goes out only after the line is built, so building the payload never falls
    // inside the driver's timing.
    write_all(answers, &ready, 1);
    char go = 0;
    if (!read_exact(orders, &go, 1)) break;
    char line_feed = '\n';
    iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {&line_feed, 1}};
    std::size_t left = line.size() + 1;
    iovec* part = parts;
    while (left > 0) {
      // While the line part is still pending, both parts are passed; once it is done, only the
      // line feed remains.
      const ssize_t written = ::writev(lines, part, part == parts ? 2 : 1);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) ::_exit(1);
      left -= static_cast<std::size_t>(written);
      auto count = static_cast<std::size_t>(written);
      // Steps past every part the write finished. Example: with a 100-byte line, a writev of 60
      // trims the line part to 40 bytes and leaves 41. A second writev of 41 consumes those 40
      // bytes and the one-byte line feed, so part ends past the array, left is 0, and nothing is
      // trimmed.
      while (count > 0 && count >= part->iov_len) {
        count -= part->iov_len;
        ++part;
      }
      if (left > 0) {
        part->iov_base = static_cast<char*>(part->iov_base) + count;
        part->iov_len -= count;
      }
    }
  }
  ::_exit(0);
}

}  // namespace

// Checks the length first, then compares the three pieces in place, so a large line is never
// copied into one joined string.
bool is_blob_reply(std::string_view line, std::string_view id, std::size_t size) {
  const std::string prefix = blob_result_prefix(id);
  const std::string& payload = base64_payload(size);
  return line.size() == prefix.size() + payload.size() + kBlobSuffix.size() &&
         line.substr(0, prefix.size()) == prefix && line.substr(prefix.size(), payload.size()) == payload &&
         line.substr(prefix.size() + payload.size()) == kBlobSuffix;
}

PipeFloor::PipeFloor() {
  int orders[2], answers[2], lines[2];
  // O_CLOEXEC keeps these pipe ends out of any program executed later.
  if (::pipe2(orders, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0 || ::pipe2(lines, O_CLOEXEC) != 0) {
    fail("pipe2 failed");
  }
  pid_ = ::fork();
  if (pid_ < 0) fail("fork failed");
  // Each side closes the ends it does not use. The writer must not hold the write end of orders,
  // or its reads would never see end of file.
  if (pid_ == 0) {
    ::close(orders[1]);
    ::close(answers[0]);
    ::close(lines[0]);
    run_writer(orders[0], answers[1], lines[1]);
  }
  ::close(orders[0]);
  ::close(answers[1]);
  ::close(lines[1]);
  orders_ = UniqueFd(orders[1]);
  answers_ = UniqueFd(answers[0]);
  lines_ = UniqueFd(lines[0]);
  reader_ = harness::LineReader(lines_.get(), kLineBufferBytes);
}

PipeFloor::~PipeFloor() {
  // Closing orders first ends the writer's read loop; waiting before that would block forever.
  orders_.reset();
  ::waitpid(pid_, nullptr, 0);
}

double PipeFloor::transfer_seconds(std::size_t size) {
  // Reserved before the clock starts, so the reader's buffer need not grow while the timed line
  // arrives.
  reader_.reserve(2 * size + 4096);
  const std::uint64_t order = size;
  write_all(orders_.get(), reinterpret_cast<const char*>(&order), sizeof order);
  char ready = 0;
  if (!read_exact(answers_.get(), &ready, 1)) fail("the pipe writer went away");
  const Clock::time_point start = Clock::now();
  write_all(orders_.get(), "g", 1);
  const std::string_view line = required_line(reader_);
  const Clock::time_point end = Clock::now();
  if (!is_blob_reply(line, "1", size)) fail("the pipe floor line is wrong");
  return seconds_between(start, end);
}

}  // namespace bridge::bench
