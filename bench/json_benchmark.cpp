// Speed of parse_json and write_json on the messages the bridge really
// carries: a small JSON-RPC request, a tool listing of about 50 KB, a tool
// result holding 16 MiB of base64 text, and 16 MiB of small numbers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "json/parser.h"
#include "json/writer.h"

namespace bridge {
namespace {

// Builds four JSON inputs from a fixed-seed generator and times parse_json on each, then
// write_json in plain and sorted-key form. input() builds all four texts on its first call and
// keeps them, indexed 0 to 3 to match kNames and the benchmark arguments. The write benchmarks
// parse their input once before the timed loop, so only writing is measured. kLargeSize is 16 <<
// 20 = 16,777,216 bytes.
constexpr std::size_t kLargeSize = 16u << 20;

// Deterministic pseudo-random numbers, so every run measures the same input.
class Lcg {
 public:
  // The state advances by a 64-bit multiply and add that wrap modulo 2^64, and the shift keeps
  // bits 33 to 63, so each result is below 2^31.
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }

 private:
  // Every new Lcg starts from this state, so each builder that makes its own generator gives the
  // same text on every run.
  std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

std::string envelope_text() {
  return R"({"jsonrpc":"2.0","id":42,"method":"tools/call","params":{"name":"resize_image",)"
         R"("arguments":{"width":1024,"height":768,"keep_aspect":true,"filter":"lanczos"}}})";
}

// Descriptions in the languages the application ships, with the escapes
// that real descriptions carry (line breaks, quotes).
const char* const kDescriptions[] = {
    "Resizes the current image to the given size.\\nKeeps the aspect ratio unless \\\"stretch\\\" is set.",
    "Redimensionne l\xE2\x80\x99image courante \xC3\xA0 la taille donn\xC3\xA9" "e, en gardant les proportions.",
    "\xC3\x84ndert die Gr\xC3\xB6\xC3\x9F" "e des aktuellen Bildes; \xC3\xBC" "bernimmt das Seitenverh\xC3\xA4ltnis.",
    "\xE7\x8F\xBE\xE5\x9C\xA8\xE3\x81\xAE\xE7\x94\xBB\xE5\x83\x8F\xE3\x82\x92\xE6\x8C\x87\xE5\xAE\x9A\xE3\x81\x97"
    "\xE3\x81\x9F\xE3\x82\xB5\xE3\x82\xA4\xE3\x82\xBA\xE3\x81\xAB\xE5\xA4\x89\xE6\x9B\xB4\xE3\x81\x97\xE3\x81\xBE"
    "\xE3\x81\x99\xE3\x80\x82",
    "Applies a colour curve \xE2\x80\x94 shadows, midtones and highlights \xF0\x9F\x8E\xA8 \xE2\x80\x94 to the layer.",
};

// The number of draws varies: four, plus one more when the minimum/maximum pair is added, so later
// properties depend on earlier choices.
std::string property_text(Lcg& random, int index) {
  static const char* const kTypes[] = {"integer", "number", "string", "boolean"};
  std::string text = "\"param_" + std::to_string(index) + "\":{\"type\":\"" + kTypes[random.next() % 4] +
                     "\",\"description\":\"" + kDescriptions[random.next() % 5] + "\"";
  if (random.next() % 3 == 0) text += ",\"minimum\":0,\"maximum\":" + std::to_string(random.next() % 10000);
  if (random.next() % 4 == 0) text += ",\"enum\":[\"fast\",\"balanced\",\"best\"],\"default\":\"balanced\"";
  return text + "}";
}

// The tool's own description cycles by index (tool 7 gets kDescriptions[2]), while each property's
// description is drawn at random; each tool gets 3 to 7 properties.
std::string tool_text(Lcg& random, int index) {
  std::string text = "{\"name\":\"tool_" + std::to_string(index) + "\",\"title\":\"Tool number " +
                     std::to_string(index) + "\",\"description\":\"" + kDescriptions[index % 5] +
                     "\",\"inputSchema\":{\"type\":\"object\",\"properties\":{";
  const int properties = 3 + static_cast<int>(random.next() % 5);
  for (int i = 0; i < properties; ++i) {
    if (i) text += ',';
    text += property_text(random, i);
  }
  // "param_0" can be listed as required because every tool has at least three properties.
  text += ",\"region\":{\"type\":\"object\",\"properties\":{\"x\":{\"type\":\"integer\"},"
          "\"y\":{\"type\":\"integer\"},\"size\":{\"type\":\"array\",\"items\":{\"type\":\"number\"},"
          "\"minItems\":2,\"maxItems\":2}},\"required\":[\"x\",\"y\"]}},\"required\":[\"param_0\"],"
          "\"additionalProperties\":false},\"annotations\":{\"readOnlyHint\":false,\"destructiveHint\":true}}";
  return text;
}

std::string tool_listing_text() {
  Lcg random;
  std::string text = R"({"jsonrpc":"2.0","id":2,"result":{"tools":[)";
  // The size is checked only between tools, so the listing ends just past 50,000 bytes, by less
  // than one tool.
  for (int i = 0; text.size() < 50'000; ++i) {
    if (i) text += ',';
    text += tool_text(random, i);
  }
  return text + "]}}";
}

std::string tool_result_text() {
  static constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Lcg random;
  std::string text = R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":")";
  text.reserve(text.size() + kLargeSize + 8);
  // Exactly kLargeSize base64 characters follow the opening quote, each chosen from the
  // 64-character alphabet.
  for (std::size_t i = 0; i < kLargeSize; ++i) text.push_back(kBase64[random.next() % 64]);
  return text + "\"}]}}";
}

std::string number_array_text() {
  Lcg random;
  std::string text = "[";
  text.reserve(kLargeSize + 8);
  // The size is checked before each element, so the array can pass kLargeSize by up to four
  // characters (",255").
  while (text.size() < kLargeSize) {
    // A size above 1 means at least one number follows the "[", so a comma is needed.
    if (text.size() > 1) text += ',';
    text += std::to_string(random.next() % 256);
  }
  return text + "]";
}

// `which` must be 0 to 3; building the 16 MiB texts happens before any timed loop starts.
const std::string& input(int which) {
  static const std::string texts[] = {envelope_text(), tool_listing_text(), tool_result_text(),
                                      number_array_text()};
  return texts[which];
}

const char* const kNames[] = {"envelope", "tool_listing", "tool_result_16MiB", "number_array_16MiB"};

void BM_ParseJson(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  state.SetLabel(kNames[state.range(0)]);
  for (auto _ : state) {
    auto value = parse_json(text);
    if (!value) state.SkipWithError("input does not parse");
    benchmark::DoNotOptimize(value);
  }
  // Throughput counts input bytes: iterations times the length of the parsed text.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void write_benchmark(benchmark::State& state, bool sort_keys) {
  const auto value = parse_json(input(static_cast<int>(state.range(0))));
  state.SetLabel(kNames[state.range(0)]);
  std::size_t written = 0;
  for (auto _ : state) {
    std::string out;
    write_json(*value, out, sort_keys);
    // The writer's output length can differ from the input's, so throughput uses bytes written.
    written = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}

void BM_WriteJson(benchmark::State& state) { write_benchmark(state, false); }
void BM_WriteCanonical(benchmark::State& state) { write_benchmark(state, true); }

BENCHMARK(BM_ParseJson)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteJson)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
// Canonical writing is measured only on the tool listing (index 1).
BENCHMARK(BM_WriteCanonical)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bridge

BENCHMARK_MAIN();
