#include "json/utf8.h"

#include <cstdint>
#include <cstring>

namespace bridge {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the run of ASCII bytes at the start of [p, end), eight at a time.
std::size_t ascii_prefix(const unsigned char* p, const unsigned char* end) {
  const unsigned char* start = p;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ULL) break;
    p += 8;
  }
  while (p < end && *p < 0x80) ++p;
  return static_cast<std::size_t>(p - start);
}

// Examines the sequence starting with a non-ASCII byte at `p`. Returns the
// length of a well-formed sequence, or 0 and sets `bad` to the length of the
// maximal invalid subpart to replace (at least 1).
std::size_t sequence_length(const unsigned char* p, const unsigned char* end, std::size_t& bad) {
  const unsigned char lead = p[0];
  std::size_t need;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (p + i >= end) break;
    const unsigned char c = p[i];
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    if (c < lo || c > hi) break;
  }
  if (i > need) return need + 1;
  bad = i;
  return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto end = p + bytes.size();
  while (p < end) {
    p += ascii_prefix(p, end);
    if (p == end) break;
    std::size_t bad = 0;
    const std::size_t n = sequence_length(p, end, bad);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out(bytes);
  make_valid_utf8(out);
  return out;
}

void make_valid_utf8(std::string& bytes) {
  auto begin = reinterpret_cast<const unsigned char*>(bytes.data());
  auto p = begin;
  const auto end = p + bytes.size();
  // Fast path: find the first invalid sequence; most text has none.
  while (p < end) {
    p += ascii_prefix(p, end);
    if (p == end) return;
    std::size_t bad = 0;
    const std::size_t n = sequence_length(p, end, bad);
    if (n == 0) break;
    p += n;
  }
  if (p == end) return;
  std::string out;
  out.reserve(bytes.size() + 16);
  out.append(bytes.data(), static_cast<std::size_t>(p - begin));
  while (p < end) {
    const std::size_t ascii = ascii_prefix(p, end);
    out.append(reinterpret_cast<const char*>(p), ascii);
    p += ascii;
    if (p == end) break;
    std::size_t bad = 0;
    const std::size_t n = sequence_length(p, end, bad);
    if (n == 0) {
      out.append(kReplacement);
      p += bad;
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    }
  }
  bytes = std::move(out);
}

}  // namespace bridge
