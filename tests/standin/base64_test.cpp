/*
 * Checks that base64_encode and base64_decode turn each listed pair into the other, padding
 * included, and that base64_decode gives no value for short or misplaced padding, a character
 * outside the alphabet, or a space.
 */
#include "app/base64.h"

#include <gtest/gtest.h>

namespace bridge::standin {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  struct Case {
    std::string plain;
    std::string encoded;
  };
  // The last case is built with an explicit length of 3 so its zero byte stays in the string
  // instead of ending the literal.
  const Case cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
                        {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.plain), c.encoded) << c.plain;
    EXPECT_EQ(base64_decode(c.encoded), c.plain) << c.encoded;
  }
}

TEST(Base64, RefusesMalformedText) {
  for (const char* text : {"Zg=", "Z===", "Zg=a", "Zm9v!", "Zm 9", "=Zm9"}) {
    EXPECT_FALSE(base64_decode(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace bridge::standin
