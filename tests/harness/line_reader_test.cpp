// LineReader: lines put together from any split of the bytes, a buffer that
// grows for a line longer than itself, a deadline that ends a wait for a
// line still incomplete, and the end of output told apart from a timeout.
#include "harness/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/descriptors.h"

namespace bridge::harness {
namespace {

using namespace std::chrono_literals;

class LineReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(open_pipe(read_end_, write_end_)); }
  void write(const std::string& bytes) { ASSERT_TRUE(write_all(write_end_.get(), bytes)); }

  UniqueFd read_end_;
  UniqueFd write_end_;
};

TEST_F(LineReaderTest, JoinsSplitLinesAndGrowsForALineLongerThanItsBuffer) {
  LineReader reader(read_end_.get(), /*capacity=*/8);
  const std::string long_line(100, 'x');
  write("ab");
  write("c\nde");
  write("f\n" + long_line + "\n\nlast\n");
  std::vector<std::string> lines;
  for (int i = 0; i < 5; ++i) {
    const auto line = reader.next_line(20s);
    ASSERT_TRUE(line) << "line " << i;
    lines.emplace_back(*line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"abc", "def", long_line, "", "last"}));
}

TEST_F(LineReaderTest, DeadlinePassesWhileALineIsIncompleteAndTheLineComesLater) {
  LineReader reader(read_end_.get());
  write("partial");
  EXPECT_FALSE(reader.next_line(20ms));
  EXPECT_FALSE(reader.ended()) << "a timeout is not the end of output";
  write(" line\n");
  EXPECT_EQ(reader.next_line(20s), "partial line");
}

TEST_F(LineReaderTest, EndOfOutputEndsEveryKindOfRead) {
  LineReader reader(read_end_.get());
  write("one\nunfinished");
  write_end_.reset();
  EXPECT_EQ(reader.next_line(), "one");
  EXPECT_FALSE(reader.next_line()) << "a last line without its line feed is not a line";
  EXPECT_TRUE(reader.ended());
  EXPECT_FALSE(reader.next_line(20s));
}

TEST_F(LineReaderTest, WaitsForInputWithoutTakingIt) {
  LineReader reader(read_end_.get());
  EXPECT_FALSE(reader.wait_for_input(20ms));
  write("ready\n");
  EXPECT_TRUE(reader.wait_for_input(20s));
  EXPECT_EQ(reader.next_line(20s), "ready");
}

TEST_F(LineReaderTest, SkipsToTheLineContainingAText) {
  LineReader reader(read_end_.get());
  write("starting\nlistening on 127.0.0.1:4242\nnext\n");
  EXPECT_TRUE(reader.skip_until_containing("listening on", Deadline(20s)));
  EXPECT_EQ(reader.next_line(20s), "next");
  EXPECT_FALSE(reader.skip_until_containing("never", Deadline(20ms)));
}

}  // namespace
}  // namespace bridge::harness
