#include "core/app_message_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace bridge {
namespace {

struct FramingCase {
  const char* desc;
  std::string text;
  std::string written;  // with its line feed, or empty when nothing is written
};

// The bytes written for `text`: its line with the line feed, or nothing.
std::string written_for(const std::string& text) {
  const std::optional<std::string> line = app_message_line(text);
  return line ? *line + "\n" : std::string();
}

TEST(AppMessageLine, EveryLineIsOneMessage) {
  const FramingCase cases[] = {
      {"JSON passes unchanged", R"({"b": 1.0, "a":2})", "{\"b\": 1.0, \"a\":2}\n"},
      {"single-line non-JSON passes unchanged", "plain words", "plain words\n"},
      {"empty priming event is dropped", "", ""},
      {"white space only is dropped", " \t ", ""},
      {"data lines joined by LF become compact JSON", "{\"a\":\n[1, 2.50],\n\"a\":{}}", "{\"a\":[1,2.50],\"a\":{}}\n"},
      {"a carriage return counts as a line break", "{\"x\":\r1}", "{\"x\":1}\n"},
      {"several lines that are not JSON are dropped", "part one\npart two", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    EXPECT_EQ(written_for(c.text), c.written);
  }
}

}  // namespace
}  // namespace bridge
