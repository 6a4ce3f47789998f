// Fuzz target for the JSON parser and writer. Every input that parses must
// survive a round trip: writing it (compact and canonical) and parsing that
// text again gives a value with the same compact and canonical texts. The
// written text must itself be valid UTF-8, and a deep copy must write the
// same. Along the way the lossy UTF-8 decoder is checked on the raw input:
// its output is valid and equals the input exactly when the input was valid.
// Any mismatch aborts, which the fuzzer reports as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/parser.h"
#include "json/utf8.h"
#include "json/value.h"
#include "json/writer.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_lossy_decoding(std::string_view bytes) {
  const std::string decoded = bridge::decode_utf8_lossy(bytes);
  check(bridge::is_valid_utf8(decoded));
  check((decoded == bytes) == bridge::is_valid_utf8(bytes));
}

void check_round_trip(const bridge::JsonValue& value) {
  const std::string compact = bridge::to_json(value);
  const std::string canonical = bridge::canonical_text(value);
  check(bridge::is_valid_utf8(compact));
  check(compact.size() == canonical.size());

  const auto from_compact = bridge::parse_json(compact);
  check(from_compact.has_value());
  check(bridge::to_json(*from_compact) == compact);
  check(bridge::canonical_text(*from_compact) == canonical);

  const auto from_canonical = bridge::parse_json(canonical);
  check(from_canonical.has_value());
  check(bridge::canonical_text(*from_canonical) == canonical);

  check(bridge::to_json(bridge::deep_copy(value)) == compact);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_lossy_decoding(text);
  if (const auto value = bridge::parse_json(text)) check_round_trip(*value);
  return 0;
}
