#include "core/reply_shape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/forwarding.h"
#include "json/parser.h"
#include "json/writer.h"

namespace bridge {
namespace {

struct ShapeCase {
  const char* desc;
  const char* text;
  bool may_be;
};

TEST(ReplyShape, TellsIdLessErrorRepliesFromEverythingElse) {
  const ShapeCase cases[] = {
      {"error without id", R"({"jsonrpc":"2.0","error":{"code":1,"message":"m"}})", true},
      {"error with null id", R"({"jsonrpc":"2.0","id":null,"error":{}})", true},
      {"error with an id", R"({"jsonrpc":"2.0","id":3,"error":{}})", false},
      {"a later null id counts", R"({"id":3,"error":{},"id":null})", true},
      {"a later set id counts", R"({"id":null,"error":{},"id":"x"})", false},
      {"success reply", R"({"jsonrpc":"2.0","result":{"error":1,"id":null}})", false},
      {"request with an error member", R"({"method":"m","error":{}})", false},
      {"a method settles it, whatever follows", R"({"method":"m","error":{} x)", false},
      {"error only inside a string", R"({"result":"\"error\":{}"})", false},
      {"error only nested", R"({"result":[{"error":{}},"]"]})", false},
      {"white space everywhere", " {\n\"error\" :\t{ } ,\r\"id\" : null } ", true},
      {"escaped key may spell error", R"({"\u0065rror":{}})", true},
      {"escaped quote inside a value", R"({"result":"a\"b\\","x":1})", false},
      {"empty object", "{}", false},
      {"not an object", R"([{"error":{}}])", true},
      {"not JSON", "error", true},
      {"text cut short", R"({"result":"abc)", true},
      {"trailing bytes", R"({"result":1} x)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    EXPECT_EQ(may_be_idless_error_reply(c.text), c.may_be);
  }
}

// Id filling as the forwarding rules state it, always through the parser.
std::string fill_by_parsing(const std::string& text, const JsonValue& id) {
  auto message = parse_json(text);
  if (!message || !message->is_object() || find_member(*message, "method") != nullptr ||
      find_member(*message, "error") == nullptr) {
    return text;
  }
  const JsonValue* current = find_member(*message, "id");
  if (current != nullptr && !current->is_null()) return text;
  set_member(*message, "id", deep_copy(id));
  return to_json(*message);
}

// Random messages built from the pieces that matter (the three names, ids,
// nesting, escapes, white space), some of them then broken.
std::string random_message(std::mt19937& random) {
  static const char* const kKeys[] = {
      R"("jsonrpc")", R"("id")", R"("error")", R"("method")", R"("result")", R"("\u0065rror")",
      R"("i\u0064")", R"("err\"or")", R"("ids")", R"("")",
  };
  static const char* const kValues[] = {
      "null", "7", R"("x")", R"({"error":1})", R"([1,{"id":null}])", R"("a\"}b")", "true", "1e5",
      R"("{\"method\":1}")", R"({"a":[{"b":"]"}]})", "[]", "{}", R"("\\")", "nul", "-0.5",
  };
  static const char* const kSpaces[] = {"", "", "", " ", "\n\t", "\r\n "};
  auto pick = [&](const auto& list) { return list[random() % std::size(list)]; };
  std::string text = pick(kSpaces);
  text += '{';
  const int members = static_cast<int>(random() % 5);
  for (int i = 0; i < members; ++i) {
    if (i > 0) text += ',';
    text += std::string(pick(kSpaces)) + pick(kKeys) + pick(kSpaces) + ":" + pick(kSpaces) + pick(kValues) +
            pick(kSpaces);
  }
  text += '}';
  text += pick(kSpaces);
  switch (random() % 8) {
    case 0: text.resize(random() % (text.size() + 1)); break;                       // cut short
    case 1: text.insert(random() % (text.size() + 1), 1, "{}[]\",:\\ a"[random() % 11]); break;  // a stray byte
    case 2: text = "[" + text + "]"; break;
    default: break;
  }
  return text;
}

TEST(ReplyShape, IdFillingMatchesTheParserOnRandomMessages) {
  std::mt19937 random(20240611);
  const JsonValue id = make_number(42);
  int filled = 0;
  for (int i = 0; i < 50000; ++i) {
    const std::string text = random_message(random);
    SCOPED_TRACE(text);
    const std::string expected = fill_by_parsing(text, id);
    ASSERT_EQ(fill_missing_id(text, id), expected);
    if (expected != text) {
      ++filled;
      ASSERT_TRUE(may_be_idless_error_reply(text));
    }
  }
  EXPECT_GT(filled, 1000);  // the generator does reach the filling path
}

TEST(ReplyShape, LargeResultIsSettledWithoutParsing) {
  // A tool result whose text mentions "error" and holds escapes: still not
  // an error reply, and left byte for byte as it came.
  std::string text = R"({"jsonrpc":"2.0","id":5,"result":{"content":[{"type":"text","text":")";
  for (int i = 0; i < 100000; ++i) text += R"(error \u0041 \" )";
  text += R"("}],"isError":true}})";
  EXPECT_FALSE(may_be_idless_error_reply(text));
  EXPECT_EQ(fill_missing_id(text, make_number(1)), text);
}

}  // namespace
}  // namespace bridge
