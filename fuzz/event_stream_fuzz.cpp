// Fuzz target for the event-stream decoder. The same body must give the same
// messages however the network splits it: the body is fed once whole, once
// cut at positions taken from the input, and (when small) one byte at a
// time, and the three lists of delivered texts must be identical. Every text
// must be valid UTF-8. Any mismatch aborts, which the fuzzer reports.
//
// Input layout: byte 0 = number of cuts (0-15, low four bits), then two bytes
// per cut (a little-endian offset, taken modulo the body length), then the
// body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "harness/recording_sink.h"
#include "json/utf8.h"
#include "transport/event_stream_decoder.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Feeds `body` in the pieces that end at each of `cuts` (sorted, within the
// body), then finishes.
std::vector<std::string> decode_in_pieces(std::string_view body, const std::vector<std::size_t>& cuts) {
  bridge::EventStreamDecoder decoder;
  bridge::harness::RecordingSink sink;
  std::size_t start = 0;
  for (const std::size_t cut : cuts) {
    check(decoder.feed(body.substr(start, cut - start), sink));  // no limit: never refused
    start = cut;
  }
  check(decoder.feed(body.substr(start), sink));
  decoder.finish(sink);
  return sink.messages();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cut_count = data[0] & 0x0F;
  const std::size_t header = 1 + 2 * cut_count;
  if (size < header) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + header, size - header);

  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < cut_count && !body.empty(); ++i) {
    const std::size_t offset = data[1 + 2 * i] | (static_cast<std::size_t>(data[2 + 2 * i]) << 8);
    cuts.push_back(offset % (body.size() + 1));
  }
  std::sort(cuts.begin(), cuts.end());

  const std::vector<std::string> whole = decode_in_pieces(body, {});
  for (const std::string& message : whole) check(bridge::is_valid_utf8(message));
  check(decode_in_pieces(body, cuts) == whole);

  if (body.size() <= 4096) {
    std::vector<std::size_t> every_byte(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) every_byte[i] = i;
    check(decode_in_pieces(body, every_byte) == whole);
  }
  return 0;
}
