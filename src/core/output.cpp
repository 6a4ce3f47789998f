#include "core/output.h"

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>

#include "json/writer.h"

namespace bridge {
namespace {

// Writes all the buffers completely, continuing after short writes and
// signals. Gives up on the first real error (a closed pipe gives EPIPE, since
// the process ignores SIGPIPE) or on a write that makes no progress. Every
// buffer must hold at least one byte.
void write_all(int fd, iovec* parts, std::size_t count) {
  // Some systems refuse a single write of 2 GiB or more; hand over at most
  // 1 GiB at a time, in at most kMaxParts buffers (far below every system's
  // IOV_MAX).
  constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
  constexpr std::size_t kMaxParts = 128;
  while (count > 0) {
    iovec chunk[kMaxParts];
    std::size_t chunk_count = 0;
    std::size_t budget = kMaxChunk;
    for (std::size_t i = 0; i < count && chunk_count < kMaxParts && budget > 0; ++i) {
      const std::size_t length = std::min(parts[i].iov_len, budget);
      chunk[chunk_count++] = {parts[i].iov_base, length};
      budget -= length;
    }
    const ssize_t written = ::writev(fd, chunk, static_cast<int>(chunk_count));
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (written == 0) return;
    auto remaining = static_cast<std::size_t>(written);
    while (count > 0 && remaining >= parts->iov_len) {
      remaining -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + remaining;
      parts->iov_len -= remaining;
    }
  }
}

JsonValue reply_header(const JsonValue& id) {
  return make_object({{"jsonrpc", make_string("2.0")}, {"id", deep_copy(id)}});
}

}  // namespace

void write_line(BridgeState& state, std::string_view text) {
  char line_feed = '\n';
  iovec parts[2] = {
      {const_cast<char*>(text.data()), text.size()},
      {&line_feed, 1},
  };
  // Skip an empty first buffer so that a zero-byte write never reads as "no
  // progress".
  iovec* first = text.empty() ? &parts[1] : &parts[0];
  const std::size_t count = text.empty() ? 1 : 2;

  std::lock_guard lock(state.output_lock);
  write_all(state.output_fd, first, count);
}

void write_lines(BridgeState& state, const std::vector<std::string>& texts) {
  char line_feed = '\n';
  std::vector<iovec> parts;
  parts.reserve(2 * texts.size());
  for (const std::string& text : texts) {
    if (!text.empty()) parts.push_back({const_cast<char*>(text.data()), text.size()});
    parts.push_back({&line_feed, 1});
  }
  std::lock_guard lock(state.output_lock);
  write_all(state.output_fd, parts.data(), parts.size());
}

bool close_output(BridgeState& state, std::chrono::milliseconds limit) {
  // Never unlocked: the process ends holding it.
  return state.output_lock.try_lock_for(limit);
}

std::size_t send_result(BridgeState& state, const JsonValue& id, JsonValue result) {
  JsonValue reply = reply_header(id);
  reply.members().push_back({"result", std::move(result)});
  const std::string line = to_json(reply);
  write_line(state, line);
  return line.size() + 1;
}

std::size_t send_error(BridgeState& state, const JsonValue& id, std::int64_t code, std::string_view message) {
  JsonValue reply = reply_header(id);
  reply.members().push_back(
      {"error", make_object({{"code", make_number(code)}, {"message", make_string(message)}})});
  const std::string line = to_json(reply);
  write_line(state, line);
  return line.size() + 1;
}

}  // namespace bridge
