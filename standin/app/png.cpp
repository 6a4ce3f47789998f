/*
 * Builds PNG files without a compression library. encode_png lays out unfiltered scanlines and
 * wraps them with zlib_stored in stored deflate blocks. It then frames the signature and the IHDR,
 * IDAT and IEND chunks with append_chunk, which seals each chunk with crc32, while adler32
 * supplies the zlib trailer. The CRC table is computed at compile time, so no state is shared or
 * changed at run time.
 */
#include "app/png.h"

#include <array>
#include <cassert>

namespace bridge::standin {
namespace {

// Each entry is the CRC of one byte value after eight shift-and-xor rounds, so crc32 can consume a
// whole byte with a single lookup.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr auto kCrcTable = make_crc_table();

void append_u32_be(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value >> 24));
  out.push_back(static_cast<char>(value >> 16));
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value));
}

// Length, type, data, then the CRC of type and data.
void append_chunk(std::string& out, std::string_view type, std::string_view data) {
  append_u32_be(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_start = out.size();
  out.append(type);
  out.append(data);
  // The CRC covers everything from type_start on, which is the four type bytes and the data, but
  // not the length written before them.
  append_u32_be(out, crc32(std::string_view(out).substr(type_start)));
}

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
  // The running value is inverted on entry and on exit, so continuing works: crc32(b, crc32(a))
  // equals the CRC of a followed by b.
  crc = ~crc;
  for (const char byte : bytes) crc = kCrcTable[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t adler32(std::string_view bytes, std::uint32_t adler) {
  constexpr std::uint32_t kModulus = 65521;
  // The low half holds the byte sum a and the high half holds the sum of sums b. The default start
  // of 1 gives a = 1 and b = 0.
  std::uint32_t a = adler & 0xFFFF;
  std::uint32_t b = adler >> 16;
  // 5552 bytes is the longest run whose sums cannot overflow 32 bits.
  while (!bytes.empty()) {
    const std::size_t run = bytes.size() < 5552 ? bytes.size() : 5552;
    for (std::size_t i = 0; i < run; ++i) {
      a += static_cast<unsigned char>(bytes[i]);
      b += a;
    }
    a %= kModulus;
    b %= kModulus;
    bytes.remove_prefix(run);
  }
  return (b << 16) | a;
}

std::string zlib_stored(std::string_view data) {
  constexpr std::size_t kMaxStored = 65535;
  std::string out;
  // Each block of up to 65,535 bytes costs five header bytes. The 16 extra bytes cover the
  // two-byte zlib header, the four-byte Adler-32 trailer and the rounding of the block count.
  out.reserve(data.size() + data.size() / kMaxStored * 5 + 16);
  out.push_back(0x78);  // deflate, 32 KiB window
  out.push_back(0x01);  // no preset dictionary, lowest level; 0x7801 % 31 == 0
  std::size_t offset = 0;
  // A do loop, so that empty data still yields one final, empty stored block. For example, 70,000
  // bytes give a block of 65,535 bytes and then a final block of 4,465 bytes.
  do {
    const std::size_t length = data.size() - offset < kMaxStored ? data.size() - offset : kMaxStored;
    const bool last = offset + length == data.size();
    out.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
    out.push_back(static_cast<char>(length & 0xFF));
    out.push_back(static_cast<char>(length >> 8));
    // LEN is written little-endian and is followed by NLEN, its one's complement, which readers
    // check against LEN.
    out.push_back(static_cast<char>(~length & 0xFF));
    out.push_back(static_cast<char>((~length >> 8) & 0xFF));
    out.append(data.substr(offset, length));
    offset += length;
  } while (offset < data.size());
  // The zlib trailer is big-endian, unlike the little-endian block lengths, and it covers the
  // uncompressed data.
  append_u32_be(out, adler32(data));
  return out;
}

std::string encode_png(std::uint32_t width, std::uint32_t height, std::string_view rgb) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
  assert(rgb.size() == row_bytes * height);
  // Each row starts with its filter type; 0 leaves the row as it is.
  std::string scanlines;
  scanlines.reserve((row_bytes + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    scanlines.push_back(0);
    // y * row_bytes is computed in size_t because row_bytes is a size_t.
    scanlines.append(rgb.substr(y * row_bytes, row_bytes));
  }

  std::string header;
  append_u32_be(header, width);
  append_u32_be(header, height);
  header.push_back(8);  // bit depth
  header.push_back(2);  // colour type: RGB
  header.push_back(0);  // compression: deflate
  header.push_back(0);  // filter method: adaptive
  header.push_back(0);  // no interlace

  // The standard eight-byte PNG signature that every file starts with, followed by the three
  // chunks in the order PNG requires.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  append_chunk(png, "IHDR", header);
  append_chunk(png, "IDAT", zlib_stored(scanlines));
  append_chunk(png, "IEND", {});
  return png;
}

}  // namespace bridge::standin
