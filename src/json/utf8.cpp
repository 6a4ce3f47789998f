#include "json/utf8.h"

#include <cstdint>
#include <cstring>

#include "json/scan.h"

namespace bridge {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the run of ASCII bytes at the start of [p, end): sixty-four at
// a time with the vector scan's blocks while the run is long, then eight.
std::size_t ascii_prefix(const unsigned char* p, const unsigned char* end) {
  const unsigned char* start = p;
  while (end - p >= 64) {
    const json_scan::Bytes16 a = json_scan::load16(p), b = json_scan::load16(p + 16),
                             c = json_scan::load16(p + 32), d = json_scan::load16(p + 48);
    if (json_scan::fold(a | b | c | d) & json_scan::kHighBits) break;
    p += 64;
  }
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ULL) break;
    p += 8;
  }
  while (p < end && *p < 0x80) ++p;
  return static_cast<std::size_t>(p - start);
}

// Length of the well-formed sequence that starts with the non-ASCII byte at
// `p`, or 0 when there is none. Overlong forms (C0, C1, E0 80..9F, F0
// 80..8F), surrogates (ED A0..BF) and code points above U+10FFFF (F4 90..,
// F5..FF) are not well-formed.
std::size_t valid_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = p[0];
  const std::ptrdiff_t left = end - p;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return left >= 2 && is_continuation(p[1]) ? 2 : 0;
  if (lead < 0xF0) {
    if (left < 3 || !is_continuation(p[2])) return 0;
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return p[1] >= low && p[1] <= high ? 3 : 0;
  }
  if (lead < 0xF5) {
    if (left < 4 || !is_continuation(p[2]) || !is_continuation(p[3])) return 0;
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= low && p[1] <= high ? 4 : 0;
  }
  return 0;
}

// Length of the maximal invalid subpart at `p`, where valid_length found no
// sequence: the longest start of a well-formed sequence (a lead byte and the
// continuation bytes that could still follow it), or the one byte itself.
// Each such subpart becomes one U+FFFD.
std::size_t invalid_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = p[0];
  std::size_t continuations;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuations = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuations = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  std::size_t length = 1;
  while (length <= continuations && p + length < end) {
    const unsigned char c = p[length];
    if (c < (length == 1 ? low : 0x80) || c > (length == 1 ? high : 0xBF)) break;
    ++length;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      p += ascii_prefix(p, end);
      continue;
    }
    const std::size_t length = valid_length(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out(bytes);
  make_valid_utf8(out);
  return out;
}

void make_valid_utf8(std::string& bytes) {
  const auto begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto end = begin + bytes.size();
  auto p = begin;
  // Most text is valid: find the first invalid sequence before copying.
  while (p < end) {
    if (*p < 0x80) {
      p += ascii_prefix(p, end);
      continue;
    }
    const std::size_t length = valid_length(p, end);
    if (length == 0) break;
    p += length;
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
    const std::size_t length = valid_length(p, end);
    if (length != 0) {
      out.append(reinterpret_cast<const char*>(p), length);
      p += length;
    } else {
      out.append(kReplacement);
      p += invalid_length(p, end);
    }
  }
  bytes = std::move(out);
}

}  // namespace bridge
