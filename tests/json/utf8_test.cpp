/*
 * Checks the UTF-8 helpers against a table of byte strings and against a small arithmetic decoder.
 * In the table, each maximal invalid subpart turns into one U+FFFD. The table drives
 * decode_utf8_lossy, is_valid_utf8 and make_valid_utf8 on the same input and expects all three to
 * agree. The brute-force test runs every two-byte string, and three- and four-byte strings built
 * from edge bytes, through expect_agreement. That helper measures both validation and lossy output
 * against valid_by_decoding.
 */
#include "json/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace bridge {
namespace {

using namespace std::string_literals;

// The replacement character as its three UTF-8 bytes; every rejected subpart becomes one copy of
// it.
const std::string kFffd = "\xEF\xBF\xBD";

// The count of kFffd in each expected output is the number of maximal subparts. A truncated but
// well-started sequence gives one, as with the four-byte case before A. A form whose second byte
// is out of range for its lead, such as the overlong three-byte case, gives one per byte.
TEST(Utf8, ReplacesEachMaximalInvalidSubpart) {
  const struct {
    const char* desc;
    std::string bytes;
    std::string decoded;
  } cases[] = {
      {"empty", "", ""},
      {"ASCII with NUL", "a\0b"s, "a\0b"s},
      {"valid one to four bytes", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"boundaries U+007F U+0080 U+07FF U+0800 U+FFFF U+10000 U+10FFFF",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"truncated four-byte then A", "\xF0\x9F\x98" "A", kFffd + "A"},
      {"truncated three-byte at the end", "x\xE2\x82", "x" + kFffd},
      {"lone continuation bytes", "\x80\xBF", kFffd + kFffd},
      {"overlong NUL", "\xC0\x80", kFffd + kFffd},
      {"overlong three-byte", "\xE0\x80\x80", kFffd + kFffd + kFffd},
      {"overlong four-byte", "\xF0\x80\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"encoded surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"F5 and FF lead bytes", "\xF5\xFF", kFffd + kFffd},
      {"lead byte before ASCII", "\xC3" "A\xE2\x82" "B", kFffd + "A" + kFffd + "B"},
      {"two truncated sequences in a row", "\xE2\x82\xE2\x82\xAC", kFffd + "\xE2\x82\xAC"},
      {"invalid byte after a long ASCII run", std::string(21, 'a') + "\xFF" + std::string(9, 'b'),
       std::string(21, 'a') + kFffd + std::string(9, 'b')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.decoded);
    // A case counts as valid exactly when its expected output equals its input, so the table needs
    // no separate validity column.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.decoded);
    EXPECT_TRUE(is_valid_utf8(c.decoded));
    // The in-place repair must produce the same bytes as the copying decoder.
    std::string in_place = c.bytes;
    make_valid_utf8(in_place);
    EXPECT_EQ(in_place, c.decoded);
  }
}

// An independent check: decode each sequence arithmetically and reject
// overlong forms, surrogates and values above U+10FFFF.
bool valid_by_decoding(const std::string& bytes) {
  // Smallest code point each sequence length may encode, indexed by length. Entries 0 and 1 are
  // never read, because length 0 returns early and single bytes below 0x80 never reach the check.
  static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // C0–DF give two, E0–EF three and F0–F7 four; continuation bytes 80–BF and F8–FF give 0 and
    // are rejected. C0 and C1 pass here and are caught later as overlong.
    const std::size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // Also rejects a sequence cut off by the end of the string.
    if (length == 0 || i + length > bytes.size()) return false;
    // 0x7F >> length keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    std::uint32_t code_point = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      // Each continuation adds six bits. For C3 A9: 0xC3 & 0x1F = 3, and 3 << 6 | 0x29 = 0xE9.
      code_point = code_point << 6 | (c & 0x3F);
    }
    // For example, C0 80 decodes to 0, which is below kSmallest[2] = 0x80, so it is rejected as
    // overlong.
    if (code_point < kSmallest[length] || code_point > 0x10FFFF) return false;
    // Surrogate values are not scalar values, so their three-byte forms fail even though their bit
    // pattern is well formed.
    if (code_point >= 0xD800 && code_point <= 0xDFFF) return false;
    i += length;
  }
  return true;
}

// Bytes are printed as decimal numbers in the failure message, so the exact failing input is
// shown. An ASSERT here ends only this call, and the loops go on to later inputs.
void expect_agreement(const std::string& bytes) {
  const bool valid = valid_by_decoding(bytes);
  std::string hex;
  for (unsigned char c : bytes) hex += std::to_string(c) + " ";
  ASSERT_EQ(is_valid_utf8(bytes), valid) << hex;
  // Lossy decoding yields valid text and keeps valid text as it is.
  const std::string decoded = decode_utf8_lossy(bytes);
  ASSERT_TRUE(valid_by_decoding(decoded)) << hex;
  if (valid) {
    ASSERT_EQ(decoded, bytes) << hex;
  }
}

TEST(Utf8, ValidationAgreesWithDecodingOnShortSequences) {
  // Every pair of bytes; longer sequences with every lead byte and followers
  // at the edges of the allowed ranges.
  const unsigned char followers[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
  // 256×256 two-byte strings, 256×256×14 three-byte and 256×14³ four-byte strings make 1,685,504
  // checks. The followers sit at the edges of the continuation ranges the standard allows after
  // E0, ED, F0 and F4.
  for (int a = 0; a < 256; ++a) {
    const char lead = static_cast<char>(a);
    for (int b = 0; b < 256; ++b) {
      expect_agreement({lead, static_cast<char>(b)});
      for (unsigned char c : followers) expect_agreement({lead, static_cast<char>(b), static_cast<char>(c)});
    }
    for (unsigned char b : followers) {
      for (unsigned char c : followers) {
        for (unsigned char d : followers) {
          expect_agreement({lead, static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)});
        }
      }
    }
  }
}

}  // namespace
}  // namespace bridge
