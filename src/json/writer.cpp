#include "json/writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bridge {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// True when some byte of `word` is a quote, a backslash or below 0x20.
bool needs_escape(std::uint64_t word) {
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t found = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                              ((word - kOnes * 0x20) & ~word);
  return (found & kHighs) != 0;
}

void append_escape(unsigned char c, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    default: {
      const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, 6);
    }
  }
}

void write_object(const JsonValue::Object& members, std::string& out, bool sort_keys) {
  out.push_back('{');
  if (!sort_keys || members.size() < 2) {
    bool first = true;
    for (const auto& member : members) {
      if (!first) out.push_back(',');
      first = false;
      write_json_string(member.key, out);
      out.push_back(':');
      write_json(member.value, out, sort_keys);
    }
  } else {
    std::vector<const JsonMember*> ordered;
    ordered.reserve(members.size());
    for (const auto& member : members) ordered.push_back(&member);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const JsonMember* a, const JsonMember* b) { return a->key < b->key; });
    bool first = true;
    for (const JsonMember* member : ordered) {
      if (!first) out.push_back(',');
      first = false;
      write_json_string(member->key, out);
      out.push_back(':');
      write_json(member->value, out, sort_keys);
    }
  }
  out.push_back('}');
}

}  // namespace

void write_json_string(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  const auto end = p + text.size();
  while (p < end) {
    const unsigned char* run = p;
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (needs_escape(word)) break;
      p += 8;
    }
    while (p < end && *p != '"' && *p != '\\' && *p >= 0x20) ++p;
    out.append(reinterpret_cast<const char*>(run), p - run);
    if (p < end) append_escape(*p++, out);
  }
  out.push_back('"');
}

void write_json(const JsonValue& value, std::string& out, bool sort_keys) {
  switch (value.kind()) {
    case JsonKind::Null:
      out.append("null");
      return;
    case JsonKind::Bool:
      out.append(value.as_bool() ? "true" : "false");
      return;
    case JsonKind::Number:
      out.append(value.text());
      return;
    case JsonKind::String:
      write_json_string(value.text(), out);
      return;
    case JsonKind::Array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        write_json(item, out, sort_keys);
      }
      out.push_back(']');
      return;
    }
    case JsonKind::Object:
      write_object(value.members(), out, sort_keys);
      return;
  }
}

std::string to_json(const JsonValue& value) {
  std::string out;
  write_json(value, out, false);
  return out;
}

std::string canonical_text(const JsonValue& value) {
  std::string out;
  write_json(value, out, true);
  return out;
}

}  // namespace bridge
