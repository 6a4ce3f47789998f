#include "demo/pretty_json.h"

#include "json/writer.h"

namespace bridge::demo {
namespace {

std::string shortened_string(const std::string& text, std::size_t max) {
  std::string out;
  if (text.size() <= max) {
    write_json_string(text, out);
    return out;
  }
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
    default: return to_json(value);
  }
}

void write_pretty(const JsonValue& value, const PrettyOptions& options, std::size_t indent, std::size_t used,
                  std::string& out) {
  const std::string flat = one_line(value, options);
  const bool container = value.is_array() || value.is_object();
  if (!container || used + flat.size() <= options.width) {
    out += flat;
    return;
  }
  const std::string inner(indent + 2, ' ');
  if (value.is_array()) {
    out += "[\n";
    for (std::size_t i = 0; i < value.items().size(); ++i) {
      out += inner;
      write_pretty(value.items()[i], options, indent + 2, indent + 2, out);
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
    write_pretty(value.members()[i].value, options, indent + 2, indent + 2 + key.size() + 2, out);
    out += i + 1 < value.members().size() ? ",\n" : "\n";
  }
  out += std::string(indent, ' ') + "}";
}

}  // namespace

std::string pretty_json(const JsonValue& value, const PrettyOptions& options) {
  std::string out;
  write_pretty(value, options, 0, options.first_indent, out);
  return out;
}

}  // namespace bridge::demo
