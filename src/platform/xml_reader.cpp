/*
 * Reads a property list's XML one event at a time, checking that it is well formed as it goes. The
 * constructor validates the whole document's encoding once; `next` then looks at the byte at
 * `position_` and hands off to a helper that consumes one construct and moves `position_` past it.
 * `open_` is the stack of open element names, pushed by `start_tag` and popped by `end_tag` or by
 * the deferred end of an empty-element tag. Once any step fails, `failed_` stays set and every
 * later call reports Malformed. Character data and attribute values share `decode_xml_references`.
 */
#include "platform/xml_reader.h"

#include <cstdint>
#include <utility>

#include "json/utf8.h"

namespace bridge {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_all_space(std::string_view text) {
  for (const char c : text) {
    if (!is_xml_space(c)) return false;
  }
  return true;
}

// C0 control characters other than tab, line feed and carriage return are
// not allowed anywhere in XML (not even as references).
bool has_control_character(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x80 and above are parts of UTF-8 sequences, already checked by is_valid_utf8, and
    // pass here.
    if (byte < 0x20 && !is_xml_space(c)) return true;
  }
  return false;
}

bool is_name_start(char c) {
  // Every byte of a multibyte UTF-8 sequence is 0x80 or above, so any non-ASCII character is taken
  // as a name character.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool is_allowed_character(std::uint32_t code) {
  // Leaves out the surrogates D800 to DFFF and FFFE and FFFF, so a reference to one of them is
  // refused.
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Only called with allowed codes. For example, 0xE9 takes the two-byte branch: 0xC0 | (0xE9 >> 6)
// gives 0xC3, and 0x80 | (0xE9 & 0x3F) gives 0xA9.
void append_utf8(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The character of a numeric reference's digits ("65" or "x41"); nothing
// when they are not digits of their base or name no allowed character.
bool numeric_reference(std::string_view digits, std::string& out) {
  unsigned base = 10;
  // Only a lowercase "x" marks hexadecimal; in "X41" the "X" is not a decimal digit, so the
  // reference fails.
  if (!digits.empty() && digits.front() == 'x') {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return false;
  std::uint32_t code = 0;
  for (const char c : digits) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    code = code * base + digit;
    // Checking after every digit keeps `code` from overflowing, since 0x10FFFF * 16 + 15 fits in
    // 32 bits. For example, "x110000" fails at its last digit.
    if (code > 0x10FFFF) return false;
  }
  if (!is_allowed_character(code)) return false;
  append_utf8(code, out);
  return true;
}

// The reference `name` (between "&" and ";") decoded onto `out`.
bool reference(std::string_view name, std::string& out) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [entity, c] : kEntities) {
    if (name == entity) {
      out.push_back(c);
      return true;
    }
  }
  // A lone "#" leaves no digits, and numeric_reference refuses an empty string.
  return !name.empty() && name.front() == '#' && numeric_reference(name.substr(1), out);
}

}  // namespace

bool decode_xml_references(std::string_view text, std::string& out) {
  // Copies each run without "&" in one append, and decodes one reference per turn.
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '&') {
      const std::size_t next = text.find('&', i);
      const std::size_t end = next == std::string_view::npos ? text.size() : next;
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    const std::size_t semicolon = text.find(';', i);
    // The name runs to the first ";" after the "&". "&amp" with no ";" fails, "&;" gives an empty
    // name that matches nothing, and "&a b;" gives "a b", which also fails.
    if (semicolon == std::string_view::npos || !reference(text.substr(i + 1, semicolon - i - 1), out)) return false;
    i = semicolon + 1;
  }
  return true;
}

XmlReader::XmlReader(std::string_view document) : document_(document) {
  if (at(kByteOrderMark)) position_ = kByteOrderMark.size();
  // Setting the flag here makes the very first call to `next` return Malformed.
  if (!is_valid_utf8(document_) || has_control_character(document_)) failed_ = true;
}

XmlEvent XmlReader::malformed() {
  failed_ = true;
  return XmlEvent{};
}

XmlEvent XmlReader::next() {
  if (failed_) return malformed();
  // An empty-element tag gave its start on the previous call. Its name stayed on `open_` until
  // now, so `depth` counts it in between.
  if (pending_end_) {
    pending_end_ = false;
    XmlEvent event{XmlEvent::Kind::EndElement, open_.back(), {}};
    open_.pop_back();
    return event;
  }
  for (;;) {
    if (position_ >= document_.size()) {
      // A document that ends with elements still open, or that has no root element at all (an
      // empty one included), is malformed.
      if (!open_.empty() || !root_seen_) return malformed();
      return XmlEvent{XmlEvent::Kind::EndOfDocument, {}, {}};
    }
    if (document_[position_] != '<') {
      // Nothing comes back for white space outside the root element, so the loop goes on to the
      // next markup.
      if (auto event = character_data()) return std::move(*event);
      continue;
    }
    if (at("<?")) {
      if (!skip_past("?>")) return malformed();
    } else if (at("<!--")) {
      // The "<!--" is stepped over before searching, so "<!-->" is not taken as a closed comment.
      position_ += 4;
      if (!skip_past("-->")) return malformed();
    } else if (at("<!")) {
      if (auto event = markup()) return std::move(*event);
    } else if (at("</")) {
      return end_tag();
    } else {
      return start_tag();
    }
  }
}

// "<!" other than a comment: a CDATA section inside an element, or the one
// DOCTYPE before the root element (which gives no event).
std::optional<XmlEvent> XmlReader::markup() {
  if (at("<![CDATA[")) {
    // A CDATA section is allowed only inside an element, and its text is passed on as it stands,
    // without decoding references.
    if (open_.empty()) return malformed();
    const std::size_t start = position_ + 9;
    const std::size_t end = document_.find("]]>", start);
    if (end == std::string_view::npos) return malformed();
    position_ = end + 3;
    return XmlEvent{XmlEvent::Kind::Text, {}, std::string(document_.substr(start, end - start))};
  }
  // One DOCTYPE is accepted, and only before the root element; a second one, or any other "<!"
  // construct, falls through to malformed.
  if (at("<!DOCTYPE") && doctype_allowed_ && !root_seen_) {
    doctype_allowed_ = false;
    if (!skip_doctype()) return malformed();
    return std::nullopt;
  }
  return malformed();
}

// Text up to the next markup: decoded inside an element; outside, white
// space only, which gives no event.
std::optional<XmlEvent> XmlReader::character_data() {
  const std::size_t next_markup = document_.find('<', position_);
  const std::size_t end = next_markup == std::string_view::npos ? document_.size() : next_markup;
  const std::string_view raw = document_.substr(position_, end - position_);
  position_ = end;
  if (open_.empty()) {
    if (!is_all_space(raw)) return malformed();
    return std::nullopt;
  }
  XmlEvent event{XmlEvent::Kind::Text, {}, {}};
  // "]]>" may not appear in plain character data.
  if (raw.find("]]>") != std::string_view::npos || !decode_xml_references(raw, event.text)) return malformed();
  return event;
}

XmlEvent XmlReader::start_tag() {
  ++position_;  // "<"
  std::string_view name;
  if (!read_name(name)) return malformed();
  // A start tag with nothing open after the root element has closed would be a second root.
  if (open_.empty() && root_seen_) return malformed();  // a second root element
  bool empty_element = false;
  if (!skip_attributes(empty_element)) return malformed();
  root_seen_ = true;
  doctype_allowed_ = false;
  // The name is a view into `document_`, which is why the document must outlive the reader.
  open_.push_back(name);
  pending_end_ = empty_element;
  return XmlEvent{XmlEvent::Kind::StartElement, name, {}};
}

XmlEvent XmlReader::end_tag() {
  position_ += 2;  // "</"
  std::string_view name;
  if (!read_name(name)) return malformed();
  skip_space();
  // White space may come before ">", but nothing else may. The name must match the innermost open
  // element, so "<a><b></a>" fails here.
  if (!at(">") || open_.empty() || open_.back() != name) return malformed();
  ++position_;
  open_.pop_back();
  return XmlEvent{XmlEvent::Kind::EndElement, name, {}};
}

// Moves past the next `terminator`; false when there is none.
bool XmlReader::skip_past(std::string_view terminator) {
  const std::size_t end = document_.find(terminator, position_);
  if (end == std::string_view::npos) return false;
  position_ = end + terminator.size();
  return true;
}

// "<!DOCTYPE plist PUBLIC "..." "...">": up to the ">" outside quotes. An
// internal subset ("[") is refused: property lists have none, and reading
// one right takes a good part of a real XML parser.
bool XmlReader::skip_doctype() {
  position_ += 9;  // "<!DOCTYPE"
  // "<!DOCTYPE" must be followed by white space, so "<!DOCTYPEplist" is refused.
  if (position_ >= document_.size() || !is_xml_space(document_[position_])) return false;
  while (position_ < document_.size()) {
    const char c = document_[position_];
    if (c == '>') {
      ++position_;
      return true;
    }
    // "[" would start an internal subset, and "<" shows the DOCTYPE was never closed.
    if (c == '[' || c == '<') return false;
    if (c == '"' || c == '\'') {
      const std::size_t close = document_.find(c, position_ + 1);
      if (close == std::string_view::npos) return false;
      position_ = close + 1;
      continue;
    }
    ++position_;
  }
  return false;
}

// Attributes up to the tag's ">" or "/>": each a name, "=" and a quoted value
// without "<" whose references are sound; white space before each.
bool XmlReader::skip_attributes(bool& empty_element) {
  for (;;) {
    // Remembers where the space began, so that an attribute with no white space before it (`c` in
    // `<a b="1"c="2">`) is refused.
    const std::size_t before_space = position_;
    skip_space();
    if (at(">")) {
      ++position_;
      return true;
    }
    if (at("/>")) {
      position_ += 2;
      empty_element = true;
      return true;
    }
    std::string_view attribute;
    if (position_ == before_space || !read_name(attribute)) return false;
    skip_space();
    if (!at("=")) return false;
    ++position_;
    skip_space();
    if (position_ >= document_.size()) return false;
    const char quote = document_[position_];
    if (quote != '"' && quote != '\'') return false;
    const std::size_t close = document_.find(quote, position_ + 1);
    if (close == std::string_view::npos) return false;
    const std::string_view value = document_.substr(position_ + 1, close - position_ - 1);
    // The decoded value is thrown away; decoding serves only to check that the value's references
    // are sound.
    std::string decoded;
    if (value.find('<') != std::string_view::npos || !decode_xml_references(value, decoded)) return false;
    position_ = close + 1;
  }
}

bool XmlReader::read_name(std::string_view& name) {
  const std::size_t start = position_;
  if (position_ >= document_.size() || !is_name_start(document_[position_])) return false;
  while (position_ < document_.size() && is_name_char(document_[position_])) ++position_;
  name = document_.substr(start, position_ - start);
  return true;
}

void XmlReader::skip_space() {
  while (position_ < document_.size() && is_xml_space(document_[position_])) ++position_;
}

}  // namespace bridge
