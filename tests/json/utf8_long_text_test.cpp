// UTF-8 checks on long texts, whose ASCII runs are read in blocks of
// sixty-four bytes: a sequence at any offset, in a block or in the tail,
// must be seen.
#include <gtest/gtest.h>

#include <string>

#include "json/utf8.h"

namespace bridge {
namespace {

TEST(Utf8LongText, SequencesAtEveryOffsetAreSeen) {
  const std::string replacement = "\xEF\xBF\xBD";
  for (std::size_t at = 0; at < 260; ++at) {
    SCOPED_TRACE(at);
    std::string invalid(260, 'a');
    invalid[at] = '\xFF';
    EXPECT_FALSE(is_valid_utf8(invalid));
    std::string repaired = invalid;
    make_valid_utf8(repaired);
    EXPECT_EQ(repaired, std::string(at, 'a') + replacement + std::string(259 - at, 'a'));

    std::string valid(260, 'a');
    valid.replace(at, 1, "\xC3\xA9");  // é
    EXPECT_TRUE(is_valid_utf8(valid));
    std::string unchanged = valid;
    make_valid_utf8(unchanged);
    EXPECT_EQ(unchanged, valid);

    std::string cut(260, 'a');
    cut.replace(at, 1, "\xE2\x82");  // the first two bytes of a three-byte sequence
    std::string repaired_cut = cut;
    make_valid_utf8(repaired_cut);
    EXPECT_EQ(repaired_cut, std::string(at, 'a') + replacement + std::string(259 - at, 'a'));
  }
}

}  // namespace
}  // namespace bridge
