/*
 * Checks EventStreamDecoder against a table of inputs and the messages each must yield, feeding
 * every input whole, split into two pieces at each byte position, and one byte at a time, so the
 * result cannot depend on how reads split the stream. decode feeds the pieces, calls finish, and
 * returns what the RecordingSink got. Two more tests check that an event is delivered only once
 * its closing empty line arrives, and that a 300000-byte line fed in 4096-byte pieces comes out
 * whole.
 */
#include "transport/event_stream_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/recording_sink.h"

namespace bridge {
namespace {

using harness::RecordingSink;

// desc names the case in failure output; expected lists the messages in delivery order and is
// empty when none may come.
struct StreamCase {
  const char* desc;
  std::string input;
  std::vector<std::string> expected;
};

// Built once on the first call, as a function-local static, and shared by all three table tests.
const std::vector<StreamCase>& stream_cases() {
  static const std::vector<StreamCase> cases = {
      {"one event", "data: {\"id\":1}\n\n", {"{\"id\":1}"}},
      {"two data lines join with LF", "data: a\ndata: b\n\n", {"a\nb"}},
      {"no space after the colon", "data:a\n\n", {"a"}},
      {"only one space is removed", "data:  a\n\n", {" a"}},
      {"bare data line is an empty message", "data:\n\n", {""}},
      {"CR LF line ends", "data: a\r\n\r\n", {"a"}},
      {"the whole run of CR and LF is dropped", "data: a\r\r\n\r\n", {"a"}},
      {"a lone CR does not end a line", "data: a\rb\n\n", {"a\rb"}},
      {"two events in order", "data: 1\n\ndata: 2\n\n", {"1", "2"}},
      {"comments and other fields deliver nothing", ": ping\nevent: message\nid: 7\nretry: 10\n\n", {}},
      {"fields around data are skipped", "event: message\nid: 7\ndata: x\n: note\n\n", {"x"}},
      {"data without colon, capitals and short lines are skipped", "data\nData: no\ndat\nDATA:no\n\n", {}},
      {"empty lines without data deliver nothing", "\n\n\r\n\n", {}},
      {"last line without line end is delivered at the end", "data: tail", {"tail"}},
      {"event without closing empty line is delivered at the end", "data: a\ndata: b\n", {"a\nb"}},
      {"invalid UTF-8 becomes U+FFFD", "data: \xFF-\xC3\n\n", {"\xEF\xBF\xBD-\xEF\xBF\xBD"}},
      {"multi-byte characters survive", "data: caf\xC3\xA9 \xE2\x82\xAC\n\n", {"caf\xC3\xA9 \xE2\x82\xAC"}},
      {"a colon inside the value is kept", "data: a: b\n\n", {"a: b"}},
      {"bare data line without line end at the end", "data: ", {""}},
      {"data line of CR bytes", "data:\r\r\n\n", {""}},
      {"value of a line that spans blocks", "data: first part, second part\r\ndata:x\n\n",
       {"first part, second part\nx"}},
  };
  return cases;
}

std::vector<std::string> decode(const std::vector<std::string_view>& pieces) {
  harness::RecordingSink sink;
  EventStreamDecoder decoder;
  // Every feed must return true, also for the empty piece that a split at either end produces.
  for (std::string_view piece : pieces) EXPECT_TRUE(decoder.feed(piece, sink));
  // finish must deliver an event still open at the end of input, as in the "data: tail" case.
  decoder.finish(sink);
  return sink.messages();
}

TEST(EventStreamDecoderTest, DecodesWholeInput) {
  for (const StreamCase& c : stream_cases()) {
    EXPECT_EQ(decode({c.input}), c.expected) << c.desc;
  }
}

TEST(EventStreamDecoderTest, GivesTheSameMessagesAtEverySplitPoint) {
  for (const StreamCase& c : stream_cases()) {
    const std::string_view input = c.input;
    // split runs up to input.size() inclusive, so the first and last splits leave one piece empty;
    // "data: 1\n\n" (9 bytes) gives 10 splits.
    for (std::size_t split = 0; split <= input.size(); ++split) {
      EXPECT_EQ(decode({input.substr(0, split), input.substr(split)}), c.expected) << c.desc << ", split at " << split;
    }
  }
}

TEST(EventStreamDecoderTest, GivesTheSameMessagesByteByByte) {
  for (const StreamCase& c : stream_cases()) {
    std::vector<std::string_view> bytes;
    // Each view points into c.input, which lives in the static table and outlives decode.
    for (std::size_t i = 0; i < c.input.size(); ++i) bytes.push_back(std::string_view(c.input).substr(i, 1));
    EXPECT_EQ(decode(bytes), c.expected) << c.desc;
  }
}

TEST(EventStreamDecoderTest, DeliversEachEventWhenItsEmptyLineArrives) {
  harness::RecordingSink sink;
  EventStreamDecoder decoder;
  EXPECT_TRUE(decoder.feed("data: 1\n", sink));
  EXPECT_TRUE(sink.messages().empty());
  EXPECT_TRUE(decoder.feed("\ndata: 2\n", sink));
  EXPECT_EQ(sink.messages(), std::vector<std::string>({"1"}));
  EXPECT_TRUE(decoder.feed("\n", sink));
  EXPECT_EQ(sink.messages(), std::vector<std::string>({"1", "2"}));
  decoder.finish(sink);
  // finish adds nothing when every event has already ended with its empty line.
  EXPECT_EQ(sink.messages().size(), 2u);
}

TEST(EventStreamDecoderTest, LongLineArrivingInSmallPieces) {
  const std::string payload(300000, 'x');
  const std::string input = "data: " + payload + "\n\n";
  std::vector<std::string_view> pieces;
  // 300008 bytes in all give 74 pieces, the last of 1000 bytes, so the data line crosses 73 piece
  // boundaries.
  for (std::size_t at = 0; at < input.size(); at += 4096) pieces.push_back(std::string_view(input).substr(at, 4096));
  EXPECT_EQ(decode(pieces), std::vector<std::string>({payload}));
}

}  // namespace
}  // namespace bridge
