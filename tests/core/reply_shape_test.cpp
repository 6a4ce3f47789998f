/*
 * Checks read_reply_shape and fill_missing_id against a parser-based reference. read_reply_shape
 * walks a message's text and reports its top-level method, result, error and id without building a
 * tree, and a missing shape means the walk leaves the decision to a full parse. A table fixes the
 * shape for each kind of input. A randomized run then compares fill_missing_id with
 * fill_by_parsing on 50000 generated texts, and a large result shows that a non-error reply is
 * left byte for byte.
 */
#include "core/reply_shape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/forwarding.h"
#include "json/parser.h"
#include "json/writer.h"

namespace bridge {
namespace {

// The shape as the parser sees it, written out: "method", "result",
// "error:object", "error:other", "id:null", "id:<text>"; "none" when the
// walk leaves it to a parse.
std::string describe(const std::optional<ReplyShape>& shape) {
  if (!shape) return "none";
  // A method settles the message, so no other member is listed.
  if (shape->has_method) return "method";
  std::string text;
  if (shape->has_result) text += "result ";
  if (shape->error == ReplyShape::Error::Object) text += "error:object ";
  if (shape->error == ReplyShape::Error::Other) text += "error:other ";
  if (shape->id == ReplyShape::Id::Null) text += "id:null ";
  // id_text is the id's raw text, so spacing inside it survives, as in the "id kept as written"
  // case.
  if (shape->id == ReplyShape::Id::Other) text += "id:" + std::string(shape->id_text) + " ";
  // This drops the trailing space; an object with none of the members gives the empty string.
  if (!text.empty()) text.pop_back();
  return text;
}

struct ShapeCase {
  const char* desc;
  const char* text;
  const char* shape;
};

TEST(ReplyShape, ReadsTheTopLevelMembersThatMatter) {
  // A repeated id is settled by its last occurrence, and members nested in result or inside
  // strings never count. An escaped key gives none, so the parser decides. A method ends the walk
  // even before trailing bytes, while trailing bytes after a result give none.
  const ShapeCase cases[] = {
      {"error without id", R"({"jsonrpc":"2.0","error":{"code":1,"message":"m"}})", "error:object"},
      {"error with null id", R"({"jsonrpc":"2.0","id":null,"error":{}})", "error:object id:null"},
      {"error with an id", R"({"jsonrpc":"2.0","id":3,"error":{}})", "error:object id:3"},
      {"null error", R"({"id":3,"error":null})", "error:other id:3"},
      {"a later null id counts", R"({"id":3,"error":{},"id":null})", "error:object id:null"},
      {"a later set id counts", R"({"id":null,"error":{},"id":"x"})", "error:object id:\"x\""},
      {"id kept as written", R"({"id" : { "b":1, "a":[2] },"result":0})", "result id:{ \"b\":1, \"a\":[2] }"},
      {"success reply", R"({"jsonrpc":"2.0","result":{"error":1,"id":null}})", "result"},
      {"request with an error member", R"({"method":"m","error":{}})", "method"},
      {"a method settles it, whatever follows", R"({"method":"m","error":{} x)", "method"},
      {"error only inside a string", R"({"result":"\"error\":{}"})", "result"},
      {"error only nested", R"({"result":[{"error":{}},"]"]})", "result"},
      {"white space everywhere", " {\n\"error\" :\t{ } ,\r\"id\" : null } ", "error:object id:null"},
      {"escaped key may spell error", R"({"\u0065rror":{}})", "none"},
      {"escaped quote inside a value", R"({"result":"a\"b\\","x":1})", "result"},
      {"empty object", "{}", ""},
      {"not an object", R"([{"error":{}}])", "none"},
      {"not JSON", "error", "none"},
      {"text cut short", R"({"result":"abc)", "none"},
      {"trailing bytes", R"({"result":1} x)", "none"},
      {"a broken value deep inside", R"({"id":1,"result":{"a":[tru]}})", "none"},
      {"a bad escape inside", R"({"id":1,"result":"\x"})", "none"},
      {"a raw line feed inside a string", "{\"id\":1,\"result\":\"a\nb\"}", "none"},
      {"a number the parser refuses", R"({"id":1,"result":1e})", "none"},
      {"lenient numbers pass", R"({"id":007,"result":5.})", "result id:007"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    EXPECT_EQ(describe(read_reply_shape(c.text)), c.shape);
  }
}

// Id filling as the forwarding rules state it, always through the parser.
std::string fill_by_parsing(const std::string& text, const JsonValue& id) {
  auto message = parse_json(text);
  // A text that does not parse, is not an object, carries a method or lacks an error member comes
  // back unchanged.
  if (!message || !message->is_object() || find_member(*message, "method") != nullptr ||
      find_member(*message, "error") == nullptr) {
    return text;
  }
  const JsonValue* current = find_member(*message, "id");
  if (current != nullptr && !current->is_null()) return text;
  // to_json rewrites the whole message, and the randomized test requires this to equal
  // fill_missing_id's output byte for byte.
  set_member(*message, "id", deep_copy(id));
  return to_json(*message);
}

// Random messages built from the pieces that matter (the three names, ids,
// nesting, escapes, white space), some of them then broken.
std::string random_message(std::mt19937& random) {
  // Escaped and near-miss spellings of the key names check that the walk never mistakes them for
  // the real keys.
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
  // From zero to four members, so the empty object is generated too.
  const int members = static_cast<int>(random() % 5);
  for (int i = 0; i < members; ++i) {
    if (i > 0) text += ',';
    text += std::string(pick(kSpaces)) + pick(kKeys) + pick(kSpaces) + ":" + pick(kSpaces) + pick(kValues) +
            pick(kSpaces);
  }
  text += '}';
  text += pick(kSpaces);
  // Three of the eight draws break or wrap the text; the other five leave it whole.
  switch (random() % 8) {
    case 0: text.resize(random() % (text.size() + 1)); break;                       // cut short
    case 1: text.insert(random() % (text.size() + 1), 1, "{}[]\",:\\ a"[random() % 11]); break;  // a stray byte
    case 2: text = "[" + text + "]"; break;
    default: break;
  }
  return text;
}

TEST(ReplyShape, IdFillingMatchesTheParserOnRandomMessages) {
  // A fixed seed makes every run generate the same texts, so a failure reported through
  // SCOPED_TRACE can be repeated.
  std::mt19937 random(20240611);
  const JsonValue id = make_number(42);
  int filled = 0;
  for (int i = 0; i < 50000; ++i) {
    const std::string text = random_message(random);
    SCOPED_TRACE(text);
    const std::string expected = fill_by_parsing(text, id);
    ASSERT_EQ(fill_missing_id(text, id), expected);
    if (expected != text) ++filled;
    // A text the walk reads is one the parser reads, with the same members.
    if (const auto shape = read_reply_shape(text); shape && !shape->has_method) {
      ASSERT_TRUE(parse_json(text)) << "the walk read what the parser refuses";
    }
  }
  EXPECT_GT(filled, 1000);  // the generator does reach the filling path
}

TEST(ReplyShape, LargeResultIsSettledWithoutParsing) {
  // A tool result whose text mentions "error" and holds escapes: still not
  // an error reply, and left byte for byte as it came.
  std::string text = R"({"jsonrpc":"2.0","id":5,"result":{"content":[{"type":"text","text":")";
  // Each piece is 16 bytes, so the string value grows to 1.6 MB.
  for (int i = 0; i < 100000; ++i) text += R"(error \u0041 \" )";
  text += R"("}],"isError":true}})";
  const auto shape = read_reply_shape(text);
  ASSERT_TRUE(shape);
  // The reply has a result and the id 5, so it is no id-less error even though its text mentions
  // error.
  EXPECT_FALSE(shape->is_idless_error());
  EXPECT_EQ(fill_missing_id(text, make_number(1)), text);
}

}  // namespace
}  // namespace bridge
