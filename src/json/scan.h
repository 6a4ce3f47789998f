// Finding the end of a plain run inside a JSON string: the bytes that stand
// for themselves, that is everything except a quote, a backslash and the
// control bytes below 0x20. The parser and the writer spend most of their
// time here on large strings (base64 images, long texts), so the scan tests
// sixteen bytes per step. It uses the vector extension of GCC and Clang, which
// both compilers turn into SSE2 on x86-64 and NEON on arm64, without
// processor-specific code here.
//
// Pure functions over the caller's bytes; safe from any thread.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace bridge::json_scan {

inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

using Bytes16 = unsigned char __attribute__((vector_size(16)));

inline Bytes16 load16(const unsigned char* p) {
  Bytes16 bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

// All ones in each lane that holds a quote, a backslash or a control byte.
inline Bytes16 special_lanes(Bytes16 bytes) {
  return reinterpret_cast<Bytes16>((bytes == '"') | (bytes == '\\') | (bytes < 0x20));
}

// The two halves of a vector ORed together: non-zero when any lane is, and
// with the high bit of some byte set when any lane has it.
inline std::uint64_t fold(Bytes16 lanes) {
  std::uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  return halves[0] | halves[1];
}

// Index of the first special lane of a block known to have one.
inline int first_lane(Bytes16 special) {
  std::uint64_t halves[2];
  std::memcpy(halves, &special, sizeof halves);
  if constexpr (std::endian::native == std::endian::little) {
    return halves[0] != 0 ? std::countr_zero(halves[0]) / 8 : 8 + std::countr_zero(halves[1]) / 8;
  } else {
    return halves[0] != 0 ? std::countl_zero(halves[0]) / 8 : 8 + std::countl_zero(halves[1]) / 8;
  }
}

inline bool is_special(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

// The first quote, backslash or control byte in [p, end), or `end`. The bytes
// passed over are ORed into `seen` (so are, harmlessly, a few bytes after the
// stop in the same block): `seen & kHighBits` is zero when the run holds only
// ASCII, which lets the parser skip its UTF-8 check.
inline const unsigned char* find_special(const unsigned char* p, const unsigned char* end, std::uint64_t& seen) {
  Bytes16 passed = {};
  // Most strings (keys, names, types) end within their first block.
  if (end - p >= 16) {
    const Bytes16 bytes = load16(p);
    const Bytes16 special = special_lanes(bytes);
    seen |= fold(bytes);
    if (fold(special) != 0) return p + first_lane(special);
    p += 16;
  }
  // Long runs: four blocks per turn with one test.
  while (end - p >= 64) {
    const Bytes16 a = load16(p), b = load16(p + 16), c = load16(p + 32), d = load16(p + 48);
    if (fold(special_lanes(a) | special_lanes(b) | special_lanes(c) | special_lanes(d)) != 0) break;
    passed |= a | b | c | d;
    p += 64;
  }
  while (end - p >= 16) {
    const Bytes16 bytes = load16(p);
    const Bytes16 special = special_lanes(bytes);
    passed |= bytes;
    if (fold(special) != 0) {
      seen |= fold(passed);
      return p + first_lane(special);
    }
    p += 16;
  }
  seen |= fold(passed);
  while (p < end && !is_special(*p)) seen |= *p++;
  return p;
}

}  // namespace bridge::json_scan
