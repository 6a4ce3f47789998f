/*
 * Renders JSON for the transcript within a width. write_pretty prints a value on one line when it
 * fits; otherwise it breaks a container into one indented item or member per line and recurses
 * with the column already used. Past max_depth, a value that still does not fit is abbreviated
 * instead. Long strings are cut everywhere, with their length appended.
 */
#include "demo/pretty_json.h"

#include <algorithm>

#include "json/writer.h"

namespace bridge::demo {
namespace {

std::string shortened_string(const std::string& text, std::size_t max) {
  std::string out;
  if (text.size() <= max) {
    write_json_string(text, out);
    return out;
  }
  // Long strings keep about their first 40 bytes. A 300-byte string becomes its opening bytes, an
  // ellipsis and "(300 characters)", the count being the original's size.
  std::size_t keep = 40;
  // Do not cut a UTF-8 sequence in half.
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  write_json_string(text.substr(0, keep) + "…", out);
  return out + " (" + std::to_string(text.size()) + " characters)";
}

// The one-line form: compact JSON with a space after each ":" and ",".
std::string one_line(const JsonValue& value, const PrettyOptions& options) {
  switch (value.kind()) {
    case JsonKind::String: return shortened_string(value.text(), options.max_string);
    case JsonKind::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.items().size(); ++i) {
        out += (i == 0 ? "" : ", ") + one_line(value.items()[i], options);
      }
      return out + "]";
    }
    case JsonKind::Object: {
      std::string out = "{";
      for (std::size_t i = 0; i < value.members().size(); ++i) {
        std::string key;
        write_json_string(value.members()[i].key, key);
        out += (i == 0 ? "" : ", ") + key + ": " + one_line(value.members()[i].value, options);
      }
      return out + "}";
    }
    // Numbers, booleans and null are written as the compact writer gives them.
    default: return to_json(value);
  }
}

bool is_flat_array(const JsonValue& value) {
  return value.is_array() && std::none_of(value.items().begin(), value.items().end(), [](const JsonValue& item) {
           return item.is_array() || item.is_object();
         });
}

// The one-line form with containers below `levels` more levels shown as
// {…} or […]; arrays of plain values are always shown whole.
std::string abbreviated(const JsonValue& value, int levels, const PrettyOptions& options) {
  if (!value.is_array() && !value.is_object()) return one_line(value, options);
  if (is_flat_array(value)) return one_line(value, options);
  const bool empty = value.is_array() ? value.items().empty() : value.members().empty();
  // Example: {"a": {"b": [1]}} at levels 1 gives {"a": {…}}, while at levels 2 the flat array is
  // kept whole and the value comes out unchanged. Empty containers stay "{}" or "[]" even at level
  // 0.
  if (levels == 0 && !empty) return value.is_array() ? "[…]" : "{…}";
  std::string out = value.is_array() ? "[" : "{";
  if (value.is_array()) {
    for (std::size_t i = 0; i < value.items().size(); ++i) {
      out += (i == 0 ? "" : ", ") + abbreviated(value.items()[i], levels - 1, options);
    }
    return out + "]";
  }
  for (std::size_t i = 0; i < value.members().size(); ++i) {
    std::string key;
    write_json_string(value.members()[i].key, key);
    out += (i == 0 ? "" : ", ") + key + ": " + abbreviated(value.members()[i].value, levels - 1, options);
  }
  return out + "}";
}

// Deep values that do not fit: as much of their outline as fits.
std::string outline(const JsonValue& value, std::size_t room, const PrettyOptions& options) {
  // Two levels are tried first. One level is returned whether or not it fits, so the top level is
  // shown in any case.
  for (int levels = 2; levels > 0; --levels) {
    std::string text = abbreviated(value, levels, options);
    if (text.size() <= room || levels == 1) return text;
  }
  return {};
}

void write_pretty(const JsonValue& value, const PrettyOptions& options, std::size_t depth, std::size_t indent,
                  std::size_t used, std::string& out) {
  const std::string flat = one_line(value, options);
  const bool container = value.is_array() || value.is_object();
  // Scalars are never broken, so a string is placed whole, in its shortened form, even past the
  // width.
  if (!container || used + flat.size() <= options.width) {
    out += flat;
    return;
  }
  if (depth >= options.max_depth) {
    // room is what remains of the width on this line, or zero when the column is already past it.
    out += outline(value, options.width > used ? options.width - used : 0, options);
    return;
  }
  const std::string inner(indent + 2, ' ');
  if (value.is_array()) {
    out += "[\n";
    for (std::size_t i = 0; i < value.items().size(); ++i) {
      out += inner;
      write_pretty(value.items()[i], options, depth + 1, indent + 2, indent + 2, out);
      out += i + 1 < value.items().size() ? ",\n" : "\n";
    }
    out += std::string(indent, ' ') + "]";
    return;
  }
  out += "{\n";
  for (std::size_t i = 0; i < value.members().size(); ++i) {
    std::string key;
    write_json_string(value.members()[i].key, key);
    out += inner + key + ": ";
    // The value starts after the inner indent, the quoted key and ": ". For an object at indent 0,
    // the key "id" (4 characters with quotes) puts its value at column 2+4+2 = 8.
    write_pretty(value.members()[i].value, options, depth + 1, indent + 2, indent + 2 + key.size() + 2, out);
    out += i + 1 < value.members().size() ? ",\n" : "\n";
  }
  out += std::string(indent, ' ') + "}";
}

}  // namespace

std::string pretty_json(const JsonValue& value, const PrettyOptions& options) {
  std::string out;
  // first_indent says how far into the line the value begins, so the first line's width is counted
  // from there.
  write_pretty(value, options, 0, 0, options.first_indent, out);
  return out;
}

}  // namespace bridge::demo
