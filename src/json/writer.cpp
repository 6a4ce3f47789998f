#include "json/writer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "json/scan.h"

namespace bridge {
namespace {

// Plain runs are copied in slices of this size, so that each slice is still in
// the cache when it is copied right after being scanned.
constexpr std::size_t kCopySlice = 16 * 1024;

// Makes room for `extra` more bytes, growing geometrically. A bare reserve
// may allocate exactly what is asked for (libc++ does), which turns many small
// appends into quadratic copying; a large string also gets headroom, so that
// the few bytes written after it do not copy it again.
void make_room(std::string& out, std::size_t extra) {
  const std::size_t needed = out.size() + extra;
  if (needed <= out.capacity()) return;
  out.reserve(std::max(needed + needed / 4, 2 * out.capacity()));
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
      // Every other control byte, backspace and form feed included.
      const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, 6);
    }
  }
}

void write_member(const JsonMember& member, std::string& out, bool sort_keys) {
  write_json_string(member.key, out);
  out.push_back(':');
  write_json(member.value, out, sort_keys);
}

void write_object(const JsonValue::Object& members, std::string& out, bool sort_keys) {
  out.push_back('{');
  if (!sort_keys || members.size() < 2) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i) out.push_back(',');
      write_member(members[i], out, sort_keys);
    }
  } else {
    // The canonical order: keys as unsigned byte strings (std::string compares
    // through char_traits<char>, which orders bytes as unsigned), equal keys
    // in stored order. The object itself is left as it is.
    std::vector<const JsonMember*> ordered;
    ordered.reserve(members.size());
    for (const auto& member : members) ordered.push_back(&member);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const JsonMember* a, const JsonMember* b) { return a->key < b->key; });
    for (std::size_t i = 0; i < ordered.size(); ++i) {
      if (i) out.push_back(',');
      write_member(*ordered[i], out, sort_keys);
    }
  }
  out.push_back('}');
}

}  // namespace

void write_json_string(std::string_view text, std::string& out) {
  make_room(out, text.size() + 2);
  out.push_back('"');
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  const auto end = p + text.size();
  std::uint64_t seen = 0;  // unused: the writer copies any byte of 0x80 or above as it is
  while (p < end) {
    const auto slice_end = static_cast<std::size_t>(end - p) > kCopySlice ? p + kCopySlice : end;
    const auto stop = json_scan::find_special(p, slice_end, seen);
    out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(stop - p));
    p = stop;
    if (p < slice_end) append_escape(*p++, out);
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
      const auto& items = value.items();
      out.push_back('[');
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out.push_back(',');
        write_json(items[i], out, sort_keys);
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
