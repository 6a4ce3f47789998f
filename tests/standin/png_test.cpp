/*
 * Tests the CRC-32, Adler-32, zlib and PNG encoders from app/png.h against known values, and by
 * taking their output apart again. inflate_stored reverses zlib_stored, so the round trips and the
 * PNG test can get the raw bytes back. read_u32 reads the big-endian lengths and sums that both
 * formats store.
 */
#include "app/png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace bridge::standin {
namespace {

// Big-endian: bytes 01 02 03 04 give 0x01020304. The unsigned char casts stop bytes above 0x7f
// from sign-extending into the high bits.
std::uint32_t read_u32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// Undoes zlib_stored: checks the header, each stored block's length and its
// complement, and the Adler-32 trailer. Empty on any mismatch.
std::optional<std::string> inflate_stored(const std::string& stream) {
  // Six bytes is the least a stream can hold: two header bytes and a four-byte trailer. A first
  // byte of 0x78 means deflate with a 32K window.
  if (stream.size() < 6 || static_cast<unsigned char>(stream[0]) != 0x78) return std::nullopt;
  // Both header bytes, read as one big-endian number, must be a multiple of 31.
  if (((static_cast<unsigned char>(stream[0]) << 8) | static_cast<unsigned char>(stream[1])) % 31 != 0) {
    return std::nullopt;
  }
  std::string out;
  std::size_t at = 2;
  bool last = false;
  while (!last) {
    if (at + 5 > stream.size()) return std::nullopt;
    last = (stream[at] & 1) != 0;
    if ((stream[at] & 6) != 0) return std::nullopt;  // not a stored block
    // LEN and its complement NLEN are little-endian, so a 5-byte block has LEN 0x0005 and NLEN
    // 0xFFFA.
    const unsigned length = static_cast<unsigned char>(stream[at + 1]) | static_cast<unsigned char>(stream[at + 2]) << 8;
    const unsigned complement =
        static_cast<unsigned char>(stream[at + 3]) | static_cast<unsigned char>(stream[at + 4]) << 8;
    if ((length ^ 0xFFFF) != complement || at + 5 + length > stream.size()) return std::nullopt;
    out.append(stream, at + 5, length);
    at += 5 + length;
  }
  // The big-endian Adler-32 of the output must fill exactly the last four bytes, so extra bytes
  // after it also fail.
  if (at + 4 != stream.size() || read_u32(stream, at) != adler32(out)) return std::nullopt;
  return out;
}

TEST(Checksums, MatchPublishedCheckValues) {
  struct Case {
    const char* desc;
    std::string input;
    std::uint32_t crc;
    std::uint32_t adler;
  };
  const Case cases[] = {
      {"empty", "", 0x00000000u, 0x00000001u},
      {"check string", "123456789", 0xCBF43926u, 0x091E01DEu},
      {"Wikipedia", "Wikipedia", 0xADAAC02Eu, 0x11E60398u},
      {"PNG end chunk type", "IEND", 0xAE426082u, 0x02D70121u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crc32(c.input), c.crc) << c.desc;
    EXPECT_EQ(adler32(c.input), c.adler) << c.desc;
  }
}

TEST(Checksums, ContinueAcrossPiecesAndLongRuns) {
  // Longer than the 5552-byte run after which Adler-32 must reduce its sums.
  const std::string data(100'000, '\xff');
  // The second argument carries the sum of the first 40,000 bytes, so continuing from it must
  // equal one pass over all 100,000.
  EXPECT_EQ(crc32(data.substr(40'000), crc32(data.substr(0, 40'000))), crc32(data));
  EXPECT_EQ(adler32(data.substr(40'000), adler32(data.substr(0, 40'000))), adler32(data));
  // Reference value computed with zlib's adler32 for 100,000 bytes of 0xff.
  EXPECT_EQ(adler32(data), 0x149A302Cu);
}

TEST(ZlibStored, RoundTripsAcrossBlockBoundaries) {
  // 65535 bytes fit one stored block, 65536 need two and 200,000 need four. Size 0 still yields
  // one empty final block.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                                 std::size_t{200'000}}) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7);
    const auto back = inflate_stored(zlib_stored(data));
    ASSERT_TRUE(back.has_value()) << size;
    EXPECT_EQ(*back, data) << size;
  }
}

TEST(EncodePng, WritesSignatureHeaderAndRowsWithValidChunks) {
  // 2 x 2: red, green / blue, white.
  const std::string rgb("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);
  const std::string png = encode_png(2, 2, rgb);
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  std::vector<std::string> types;
  std::string idat;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a CRC-32 over type and data, which
  // is 12 bytes plus the data.
  for (std::size_t at = 8; at < png.size();) {
    ASSERT_LE(at + 12, png.size());
    const std::uint32_t length = read_u32(png, at);
    const std::string type = png.substr(at + 4, 4);
    const std::string data = png.substr(at + 8, length);
    EXPECT_EQ(read_u32(png, at + 8 + length), crc32(type + data)) << type;
    types.push_back(type);
    if (type == "IHDR") {
      // Width 2 and height 2 as 32-bit big-endian numbers, bit depth 8 and colour type 2 (RGB),
      // then compression, filter and interlace all 0.
      EXPECT_EQ(data, std::string("\0\0\0\x02\0\0\0\x02\x08\x02\0\0\0", 13));
    }
    if (type == "IDAT") idat = data;
    at += 12 + length;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  const auto scanlines = inflate_stored(idat);
  ASSERT_TRUE(scanlines.has_value());
  // Each row is a filter-type byte 0 followed by 2 pixels of 3 bytes, so the two rows make 14
  // bytes.
  EXPECT_EQ(*scanlines, std::string("\0", 1) + rgb.substr(0, 6) + std::string("\0", 1) + rgb.substr(6));
}

}  // namespace
}  // namespace bridge::standin
