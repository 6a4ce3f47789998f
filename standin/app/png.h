// A minimal PNG encoder for the stand-in's "export_png" tool: 8-bit RGB, one
// IDAT chunk holding a zlib stream of stored (uncompressed) deflate blocks.
// Every PNG reader accepts it; it is larger than a compressed file but needs
// no compression library. Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bridge::standin {

// CRC-32 (ISO 3309, as used by PNG chunks and gzip) of `bytes`, continued
// from `crc` (pass 0 to start).
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);
// Adler-32 (the zlib stream checksum) of `bytes`, continued from `adler`
// (pass 1 to start).
std::uint32_t adler32(std::string_view bytes, std::uint32_t adler = 1);

// The zlib stream of `data` in stored deflate blocks of at most 65,535 bytes.
std::string zlib_stored(std::string_view data);

// The PNG file of an image `width` x `height` whose pixels are given row by
// row, three bytes (red, green, blue) each: `rgb.size()` must be
// width * height * 3.
std::string encode_png(std::uint32_t width, std::uint32_t height, std::string_view rgb);

}  // namespace bridge::standin
