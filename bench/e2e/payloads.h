// The texts of the benchmark: the requests the driver sends and the replies
// the application stand-in serves, in one place so that the driver can check
// every byte that comes back. All texts are compact JSON, as an application
// writes them.
//
// Thread rules: base64_payload caches its texts under a lock and hands out
// references that stay valid for the life of the process; everything else is
// a pure function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bridge::bench {

inline constexpr std::size_t kMiB = std::size_t{1} << 20;

// `size` bytes of base64 text (a multiple of 4) encoding deterministic
// pseudo-random bytes; the same text for the same size, built once.
const std::string& base64_payload(std::size_t size);

// Requests, one line each without the line feed.
std::string initialize_request(std::uint64_t id);
std::string ping_request(std::uint64_t id);
std::string small_call_request(std::uint64_t id);
// form: "json" (content length), "chunked" (chunked event stream) or "close"
// (event stream ended by closing the connection).
std::string blob_call_request(std::uint64_t id, std::string_view form, std::size_t size);
std::string progress_call_request(std::uint64_t id, int notifications);
std::string slow_call_request(std::uint64_t id, int delay_ms);
inline constexpr std::string_view kInitializedNotification =
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

// Replies; `id` is the id's JSON text as the request carried it.
std::string initialize_result(std::string_view id);
std::string empty_result(std::string_view id);
std::string small_call_result(std::string_view id);
// The blob reply is prefix + base64_payload(size) + kBlobSuffix.
std::string blob_result_prefix(std::string_view id);
inline constexpr std::string_view kBlobSuffix = R"("}],"isError":false}})";
std::string progress_notification(std::string_view token, int step, int total);
std::string progress_result(std::string_view id, int notifications);

}  // namespace bridge::bench
