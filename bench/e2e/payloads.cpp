#include "payloads.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace bridge::bench {
namespace {

std::string base64_of_noise(std::size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text(size, '\0');
  // The fixed seed makes every call with the same size return the same text.
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  for (std::size_t i = 0; i < size; i += 4) {
    // xorshift64: three noise bytes per group of four characters
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Takes the top 24 bits of the state, which give four 6-bit indexes.
    const auto bits = static_cast<std::uint32_t>(state >> 40);
    // The j-th character takes bits 18 - 6j to 23 - 6j. When size is not a multiple of 4, the last
    // group writes only what fits: for size 6, only j = 0 and 1.
    for (std::size_t j = 0; j < 4 && i + j < size; ++j) text[i + j] = kAlphabet[(bits >> (18 - 6 * j)) & 63];
  }
  return text;
}

std::string call_request(std::uint64_t id, std::string_view name, std::string_view arguments) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" +
         std::string(name) + R"(","arguments":)" + std::string(arguments) + "}}";
}

std::string reply_head(std::string_view id) { return R"({"jsonrpc":"2.0","id":)" + std::string(id); }

}  // namespace

const std::string& base64_payload(std::size_t size) {
  static std::mutex mutex;
  static std::map<std::size_t, std::unique_ptr<const std::string>> cache;
  std::lock_guard lock(mutex);
  // Entries are never erased, and the reference returned points at the string object the
  // unique_ptr holds, so it stays valid after later insertions.
  auto& entry = cache[size];
  // Generation runs under the lock, so concurrent first requests for a size wait instead of
  // building the same text twice.
  if (!entry) entry = std::make_unique<const std::string>(base64_of_noise(size));
  return *entry;
}

std::string initialize_request(std::uint64_t id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},)"
         R"("clientInfo":{"name":"e2e-benchmark","version":"1.0.0"}}})";
}

std::string ping_request(std::uint64_t id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})";
}

std::string small_call_request(std::uint64_t id) { return call_request(id, "echo", R"({"text":"hello"})"); }

std::string blob_call_request(std::uint64_t id, std::string_view form, std::size_t size) {
  return call_request(id, "blob", R"({"form":")" + std::string(form) + R"(","size":)" + std::to_string(size) + "}");
}

std::string progress_call_request(std::uint64_t id, int notifications) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"progress","arguments":{"count":)" +
         std::to_string(notifications) + R"(},"_meta":{"progressToken":)" + std::to_string(id) + "}}}";
}

std::string slow_call_request(std::uint64_t id, int delay_ms) {
  return call_request(id, "slow", R"({"delay_ms":)" + std::to_string(delay_ms) + "}");
}

std::string initialize_result(std::string_view id) {
  return reply_head(id) +
         R"(,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{"listChanged":true}},)"
         R"("serverInfo":{"name":"e2e-stand-in","title":"Benchmark stand-in","version":"1.0.0"}}})";
}

std::string empty_result(std::string_view id) { return reply_head(id) + R"(,"result":{}})"; }

std::string small_call_result(std::string_view id) {
  return reply_head(id) + R"(,"result":{"content":[{"type":"text","text":"hello"}],"isError":false}})";
}

std::string blob_result_prefix(std::string_view id) {
  // Leaves the text string open for the payload and kBlobSuffix that reply_blob appends.
  return reply_head(id) + R"(,"result":{"content":[{"type":"text","text":")";
}

std::string progress_notification(std::string_view token, int step, int total) {
  // The token is inserted as raw text, just as the id is inserted in the results.
  return R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progressToken":)" + std::string(token) +
         R"(,"progress":)" + std::to_string(step) + R"(,"total":)" + std::to_string(total) +
         R"(,"message":"step )" + std::to_string(step) + R"("}})";
}

std::string progress_result(std::string_view id, int notifications) {
  return reply_head(id) + R"(,"result":{"content":[{"type":"text","text":"done after )" +
         std::to_string(notifications) + R"( steps"}],"isError":false}})";
}

}  // namespace bridge::bench
