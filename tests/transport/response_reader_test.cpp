/*
 * Tests read_response and ResponseReader end to end over a socket pair. ResponseFeed runs
 * read_response on its own thread and writes the test's pieces one at a time. It collects the
 * outcome as text from describe, plus the messages delivered to a RecordingSink. decode and check
 * wrap the feed, so each table row gives the pieces, the expected outcome, the expected messages
 * and whether the writing side closes afterwards. The tables cover JSON bodies, framings, status
 * lines and headers, premature ends, event streams and cancellation. The last two tests call
 * read_line and read_some directly.
 */
#include "transport/response_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sigpipe.h"
#include "support/exchange_text.h"
#include "harness/recording_sink.h"
#include "support/scripted_server.h"
#include "support/socket_pair.h"
#include "transport/cancel_handle.h"

namespace bridge {
namespace {

using testing::chunked;
using testing::describe;
using testing::kWaitLimit;
using harness::RecordingSink;
using testing::response_head;
using testing::sse_event;

const std::string kJson = R"({"jsonrpc":"2.0","id":1,"result":{"ok":true}})";

// Head with an explicit Content-Length; the status defaults to 200.
std::string json_head(std::size_t length, int status = 200) {
  return response_head(status, {"Content-Type: application/json", "Content-Length: " + std::to_string(length)});
}
// Chunked head; the body must be framed with testing::chunked.
std::string chunked_head(const std::string& content_type = "application/json") {
  return response_head(200, {"Content-Type: " + content_type, "Transfer-Encoding: chunked"});
}
std::string stream_head(int status = 200) {
  return response_head(status, {"Content-Type: text/event-stream; charset=utf-8"});
}

// Feeds a response to a ResponseReader through a socket pair. Each piece is
// written only once the reader has taken everything before it, so every
// piece reaches the reader in receives of its own and the splits fall exactly
// where the test puts them. The reader runs on a thread of its own.
class ResponseFeed {
 public:
  // The same handle goes to the reader and to read_response, so a cancelled handle reaches every
  // step of the read.
  explicit ResponseFeed(const CancelHandle* handle = nullptr) {
    testing::SocketPair pair;
    reading_end_ = std::move(pair.mine);
    writing_end_ = std::move(pair.peer);
    ::fcntl(writing_end_.get(), F_SETFL, O_NONBLOCK);
    // The reader gets a duplicate, so the reading end stays valid for
    // FIONREAD after the reader has gone.
    UniqueFd reader_socket(::fcntl(reading_end_.get(), F_DUPFD_CLOEXEC, 0));
    // The raw descriptor is released into the lambda and wrapped again inside the thread, which
    // passes ownership to the ResponseReader there. The writing end was made non-blocking above,
    // so write() can poll instead of blocking on a full buffer. The outcome is stored under mutex_
    // and finished_ is notified, which is what result() and finished() rely on.
    reader_ = std::thread([this, handle, socket = reader_socket.release()]() mutable {
      ResponseReader reader{UniqueFd(socket), handle};
      ExchangeResult result = read_response(reader, handle, sink_);
      std::lock_guard<std::mutex> lock(mutex_);
      result_ = describe(result);
      finished_.notify_all();
    });
  }

  // Joining waits for the reader, so sink_, mutex_ and result_ outlive the thread that uses them.
  ~ResponseFeed() {
    ::shutdown(writing_end_.get(), SHUT_WR);  // unblocks a reader that waits for more
    reader_.join();
  }

  // Writes `piece` once everything written before has been taken; does
  // nothing when the reader has already finished.
  void write(std::string_view piece) {
    // Waiting until FIONREAD reports nothing unread gives each piece receives of its own.
    // kWaitLimit turns a stuck reader into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (unread() > 0 && !finished()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the reader stopped taking bytes";
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Partial sends resume where they stopped. Checking finished() stops the writing once the
    // reader has ended, for example after it read the declared length.
    while (!piece.empty() && !finished()) {
      const ssize_t sent = ::send(writing_end_.get(), piece.data(), piece.size(), send_flags());
      if (sent > 0) {
        piece.remove_prefix(static_cast<std::size_t>(sent));
      } else {
        pollfd entry{writing_end_.get(), POLLOUT, 0};
        ::poll(&entry, 1, 10);  // the buffer is full: wait for the reader, and notice if it ends
      }
    }
  }

  void close() { ::shutdown(writing_end_.get(), SHUT_WR); }

  // The outcome, once the reader has finished ("not finished" after the limit).
  std::string result() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits on finished_ until result_ is set or kWaitLimit passes. On timeout the comparison sees
    // "not finished" instead of hanging.
    if (!finished_.wait_for(lock, kWaitLimit, [&] { return !result_.empty(); })) return "not finished";
    return result_;
  }

  harness::RecordingSink& sink() { return sink_; }

 private:
  bool finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !result_.empty();
  }
  // Counts bytes sent but not yet taken. reading_end_ is a duplicate of the reader's socket, so it
  // sees the same receive queue. If the ioctl fails, count stays 0.
  int unread() const {
    int count = 0;
    ::ioctl(reading_end_.get(), FIONREAD, &count);
    return count;
  }

  // Kept only for FIONREAD; the reader thread owns its own duplicate.
  UniqueFd reading_end_;
  UniqueFd writing_end_;
  harness::RecordingSink sink_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::string result_;
  std::thread reader_;
};

struct Decoded {
  std::string result;
  std::vector<std::string> messages;
};

enum class Then { Close, StayOpen };

// Writes every piece, closes the writing side unless StayOpen is given, then waits for the
// outcome. Messages are read after result(), so they include everything delivered before the
// reader finished.
Decoded decode(const std::vector<std::string>& pieces, Then then = Then::Close,
               const CancelHandle* handle = nullptr) {
  ResponseFeed feed(handle);
  for (const std::string& piece : pieces) feed.write(piece);
  if (then == Then::Close) feed.close();
  Decoded decoded{feed.result(), {}};
  decoded.messages = feed.sink().messages();
  return decoded;
}

struct ResponseCase {
  const char* desc;
  std::vector<std::string> pieces;
  std::string result;
  std::vector<std::string> messages;
  // StayOpen checks that a response ends by its own framing, without relying on a close.
  Then then = Then::Close;
};

void check(const std::vector<ResponseCase>& cases) {
  for (const ResponseCase& c : cases) {
    const Decoded decoded = decode(c.pieces, c.then);
    EXPECT_EQ(decoded.result, c.result) << c.desc;
    EXPECT_EQ(decoded.messages, c.messages) << c.desc;
  }
}

// A body that parses completes with its status, even for 401 or 500, and an array is split into
// one message per element. A body that does not parse gives HttpStatus with the code and no
// messages.
TEST(ReadResponseTest, JsonBodies) {
  const std::string spaced = R"( { "b" : 1 , "a" : [ 1 , 2.50 ] } )";
  const std::string array = R"([{"id":1},{"id":2},{"id":3}])";
  const std::string big = "\"" + std::string(200000, 'x') + "\"";
  check({
      {"content length", {json_head(kJson.size()) + kJson}, "completed 200", {kJson}},
      {"rewritten compactly, member order and number text kept", {json_head(spaced.size()) + spaced},
       "completed 200", {R"({"b":1,"a":[1,2.50]})"}},
      {"array: one message per element, in order", {json_head(array.size()) + array}, "completed 200",
       {R"({"id":1})", R"({"id":2})", R"({"id":3})"}},
      {"empty array delivers nothing", {json_head(2) + "[]"}, "completed 200", {}},
      {"body larger than a block", {json_head(big.size()) + big}, "completed 200", {big}},
      {"invalid UTF-8 in a string becomes U+FFFD", {json_head(9) + "{\"a\":\"\xFF\"}"}, "completed 200",
       {"{\"a\":\"\xEF\xBF\xBD\"}"}},
      {"plain text is not a usable body", {json_head(5) + "hello"}, "HttpStatus 200", {}},
      {"401 without body", {json_head(0, 401)}, "HttpStatus 401", {}},
      {"401 with a JSON body delivers it", {json_head(kJson.size(), 401) + kJson}, "completed 401", {kJson}},
      {"500 without body, until close", {response_head(500, {"Content-Type: application/json"})},
       "HttpStatus 500", {}},
      {"500 with a JSON body delivers it", {json_head(kJson.size(), 500) + kJson}, "completed 500", {kJson}},
      {"500 with a text body", {json_head(5, 500) + "oops!"}, "HttpStatus 500", {}},
  });
}

// Chunked wins over Content-Length. A malformed length falls back to reading until close. 202 or
// 204 without framing complete without waiting. StayOpen rows show the reader stops at the framed
// end and leaves trailing bytes or trailers unread.
TEST(ReadResponseTest, Framings) {
  // Split into two 26-byte chunks, written once as 1A and once as 1a.
  const std::string body26x2 = "\"" + std::string(50, 'a') + "\"";  // 52 bytes
  check({
      {"until close", {response_head(200, {"Content-Type: application/json"}) + kJson}, "completed 200", {kJson}},
      {"malformed length reads until close", {response_head(200, {"Content-Length: abc"}) + kJson},
       "completed 200", {kJson}},
      {"bytes after the length are never read", {json_head(kJson.size()) + kJson + "garbage"}, "completed 200",
       {kJson}, Then::StayOpen},
      {"chunked", {chunked_head() + chunked(kJson, 16)}, "completed 200", {kJson}},
      {"chunked in one-byte chunks", {chunked_head() + chunked(kJson, 1)}, "completed 200", {kJson}},
      {"chunked wins over a length",
       {response_head(200, {"Content-Length: 3", "Transfer-Encoding: chunked"}) + chunked(kJson, 7)},
       "completed 200", {kJson}},
      {"chunk sizes 1A and padded 1a with an extension",
       {chunked_head() + "1A\r\n" + body26x2.substr(0, 26) + "\r\n  1a  ;name=value\r\n" + body26x2.substr(26) +
        "\r\n0\r\n\r\n"},
       "completed 200", {body26x2}},
      {"trailers after the last chunk are not read", {chunked_head() + "2\r\n{}\r\n0\r\nX-Trailer: 1\r\n"},
       "completed 200", {"{}"}, Then::StayOpen},
      {"202 without framing completes at once", {response_head(202)}, "completed 202", {}, Then::StayOpen},
      {"204 without framing completes at once", {response_head(204)}, "completed 204", {}, Then::StayOpen},
      {"202 with length 0", {response_head(202, {"Content-Length: 0"})}, "completed 202", {}, Then::StayOpen},
      {"200 without framing or body", {response_head(200)}, "completed 200", {}},
  });
}

// CR bytes before LF are dropped, so a line of only CR bytes ends the head. Invalid UTF-8 in a
// value and header lines longer than the reader's buffer are tolerated. A status line that
// parse_status_code rejects fails as malformed.
TEST(ReadResponseTest, StatusLineAndHeaders) {
  const std::string long_value(20000, 'v');  // longer than the reader's buffer
  check({
      {"LF-only line ends", {"HTTP/1.1 200 OK\nContent-Length: 2\n\n{}"}, "completed 200", {"{}"}},
      {"the head ends at a line of CR bytes", {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\r\n{}"},
       "completed 200", {"{}"}},
      {"version and code only", {"HTTP/1.1 200\r\nContent-Length: 2\r\n\r\n{}"}, "completed 200", {"{}"}},
      {"two spaces before the code", {"HTTP/1.1  200 OK\r\nContent-Length: 2\r\n\r\n{}"},
       "Failed: Malformed response", {}},
      {"single word", {"garbage\r\n\r\n"}, "Failed: Malformed response", {}},
      {"code above 65535", {"HTTP/1.1 70000 X\r\n\r\n"}, "Failed: Malformed response", {}},
      {"invalid UTF-8 in a header value", {"HTTP/1.1 200 OK\r\nX-Note: \xFF\xFE\r\nContent-Length: 2\r\n\r\n{}"},
       "completed 200", {"{}"}},
      {"a header line longer than the buffer",
       {"HTTP/1.1 200 OK\r\nX-Pad: " + long_value + "\r\nContent-Length: 2\r\n\r\n{}"}, "completed 200", {"{}"}},
      {"status line and head split anywhere",
       {"HT", "TP/1.1 2", "00 OK\r", "\nContent-Len", "gth: 2\r\n\r", "\n{", "}"}, "completed 200", {"{}"}},
  });
}

// Any close before the framing is complete fails with the closed-connection text, whether in the
// head, around a chunk or short of the length. A chunk-size line that parse_chunk_size rejects
// fails as malformed instead.
TEST(ReadResponseTest, PrematureEnds) {
  const std::string closed = "Failed: The app closed the connection";
  check({
      {"nothing at all", {}, closed, {}},
      {"after a status line without line end", {"HTTP/1.1 200"}, closed, {}},
      {"inside the header block", {"HTTP/1.1 200 OK\r\nContent-Le"}, closed, {}},
      {"before the empty line", {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"}, closed, {}},
      {"before a chunk-size line", {chunked_head()}, closed, {}},
      {"inside chunk data", {chunked_head() + "10\r\nabc"}, closed, {}},
      {"after chunk data", {chunked_head() + "2\r\n{}\r\n"}, closed, {}},
      {"after chunk data without its line end", {chunked_head() + "2\r\n{}"}, closed, {}},
      {"shorter than the length", {json_head(100) + kJson}, closed, {}},
      {"chunk size with base prefix", {chunked_head() + "0x1a\r\n"}, "Failed: Malformed response", {}},
  });
}

// Each event's data is delivered as a message without being parsed, and comment lines are skipped.
// The stream completes with its status even for 500. A final data line without a line end still
// counts once the stream closes. Because the media type is matched case-sensitively, capitals send
// the body down the JSON path, where it fails to parse.
TEST(ReadResponseTest, EventStreams) {
  const std::string events = sse_event(R"({"id":1})") + ": keep-alive\n\n" + sse_event(R"({"id":2})");
  const std::vector<std::string> both = {R"({"id":1})", R"({"id":2})"};
  check({
      {"until close", {stream_head() + events}, "completed 200", both},
      {"by content length",
       {response_head(200, {"Content-Type: text/event-stream", "Content-Length: " + std::to_string(events.size())}) +
        events},
       "completed 200", both, Then::StayOpen},
      {"chunked, events split across chunks", {chunked_head("text/event-stream") + chunked(events, 5)},
       "completed 200", both},
      {"last data line without line end before the close", {stream_head() + "data: {\"id\":3}"}, "completed 200",
       {R"({"id":3})"}},
      {"data lines are not parsed", {stream_head() + "data: not json\n\n"}, "completed 200", {"not json"}},
      {"error status still delivers events", {stream_head(500) + events}, "completed 500", both},
      {"error status without events completes", {stream_head(500)}, "completed 500", {}},
      {"media type in capitals is parsed as JSON",
       {response_head(200, {"Content-Type: TEXT/EVENT-STREAM"}) + "data: {}\n\n"}, "HttpStatus 200", {}},
  });
}

// The data lines of one event are joined with a newline, and CRLF and LF line ends both work, even
// when every byte comes in its own receive and chunk edges fall inside lines.
TEST(ReadResponseTest, EventStreamSplitAcrossReadsAndChunks) {
  // Every byte of a chunked event stream arrives in a receive of its own.
  const std::string response = chunked_head("text/event-stream") +
                               chunked("data: {\"a\":1}\r\ndata: {\"b\":2}\r\n\r\ndata: \xC3\xA9\n\n", 3);
  std::vector<std::string> bytes;
  for (char c : response) bytes.emplace_back(1, c);
  const Decoded decoded = decode(bytes);
  EXPECT_EQ(decoded.result, "completed 200");
  EXPECT_EQ(decoded.messages, std::vector<std::string>({"{\"a\":1}\n{\"b\":2}", "\xC3\xA9"}));
}

// Delivery is live: the sink must see the first message before the second event is written.
TEST(ReadResponseTest, DeliversEventsWhileTheStreamIsOpen) {
  ResponseFeed feed;
  feed.write(stream_head() + sse_event("first"));
  ASSERT_TRUE(feed.sink().wait_for_count(1));  // the second event has not been written yet
  feed.write(sse_event("second"));
  ASSERT_TRUE(feed.sink().wait_for_count(2));
  feed.close();
  EXPECT_EQ(feed.result(), "completed 200");
  EXPECT_EQ(feed.sink().messages(), std::vector<std::string>({"first", "second"}));
}

TEST(ReadResponseTest, EventsBeforeACutStayDelivered) {
  ResponseFeed feed;
  // The exchange fails at the close, yet the event parsed from the partial chunk stays delivered.
  feed.write(chunked_head("text/event-stream") + "100\r\n" + sse_event("kept"));  // the chunk is cut short
  feed.close();
  EXPECT_EQ(feed.result(), "Failed: The app closed the connection");
  EXPECT_EQ(feed.sink().messages(), std::vector<std::string>({"kept"}));
}

// A handle cancelled beforehand makes every outcome Cancelled and delivers nothing, even when the
// whole body arrived.
TEST(ReadResponseTest, CancelledHandle) {
  CancelHandle handle;
  handle.cancel();
  const Decoded json = decode({json_head(kJson.size()) + kJson}, Then::Close, &handle);
  EXPECT_EQ(json.result, "Cancelled") << "a body read in full still ends cancelled";
  EXPECT_TRUE(json.messages.empty());
  EXPECT_EQ(decode({}, Then::Close, &handle).result, "Cancelled") << "a premature end";
  EXPECT_EQ(decode({chunked_head() + "5\r\nab"}, Then::Close, &handle).result, "Cancelled") << "inside a chunk";
}

// read_line splits on LF, drops the CR bytes before it and replaces invalid UTF-8 with U+FFFD. It
// returns an unterminated last line before reporting EndOfStream.
TEST(ResponseReaderTest, ReadLineRules) {
  testing::SocketPair pair;
  UniqueFd peer = std::move(pair.peer);
  ResponseReader reader{std::move(pair.mine), nullptr};
  const std::string text = "a\r\nb\nc\r\r\n\n\r\n\xFFz\nlast";
  ASSERT_EQ(::send(peer.get(), text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  peer.reset();
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    const ResponseReader::LineResult result = reader.read_line(line);
    if (result.status != ResponseReader::LineStatus::Line) {
      EXPECT_EQ(result.status, ResponseReader::LineStatus::EndOfStream);
      break;
    }
    lines.push_back(line);
  }
  EXPECT_EQ(lines, std::vector<std::string>({"a", "b", "c", "", "", "\xEF\xBF\xBDz", "last"}));
}

// Bytes that read_line buffered past the head are returned by read_some before any new receive, so
// a body that arrived in the same send as the head is not lost.
TEST(ResponseReaderTest, ReadSomeGivesBufferedBytesFirst) {
  testing::SocketPair pair;
  UniqueFd peer = std::move(pair.peer);
  ResponseReader reader{std::move(pair.mine), nullptr};
  ASSERT_EQ(::send(peer.get(), "head\nbody", 9, 0), 9);
  peer.reset();
  std::string line;
  ASSERT_EQ(reader.read_line(line).status, ResponseReader::LineStatus::Line);
  char block[kBodyBlockSize];
  const ReceiveResult rest = reader.read_some(block, sizeof block);
  ASSERT_EQ(rest.kind, ReceiveResult::Kind::Data);
  EXPECT_EQ(std::string(block, rest.bytes), "body");
  EXPECT_EQ(reader.read_some(block, sizeof block).kind, ReceiveResult::Kind::EndOfStream);
}

}  // namespace
}  // namespace bridge
