// XmlReader: a small pull reader for the XML of a property list, enough to
// find one value in it safely. It is not a general XML library: it knows
// elements and their attributes, character data with the five named entities
// and numeric character references, CDATA sections, comments, processing
// instructions (the XML declaration among them) and a DOCTYPE without an
// internal subset (anything else in "<!" is refused). It checks that the
// document is well formed as far as these go: valid UTF-8 without control
// characters, names where names belong, every tag closed by its own end tag,
// one root element and nothing but white space, comments and processing
// instructions around it. Nesting depth costs no stack.
//
// One reader belongs to one thread and reads one document, which must
// outlive it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

struct XmlEvent {
  enum class Kind {
    StartElement,  // `name`; an empty-element tag gives a start and an end
    EndElement,    // `name`
    Text,          // `text`: character data with references decoded, or a CDATA section as it is
    EndOfDocument,
    Malformed,     // the document is not well formed; every later call says so too
  };
  Kind kind = Kind::Malformed;
  std::string_view name;
  std::string text;
};

class XmlReader {
 public:
  explicit XmlReader(std::string_view document);

  // The next event. Comments, processing instructions, the DOCTYPE and
  // white space outside the root element give none; character data inside
  // an element may come as several Text events (split by comments, CDATA
  // sections or references).
  XmlEvent next();

  // How many elements are open.
  std::size_t depth() const { return open_.size(); }

 private:
  XmlEvent malformed();
  std::optional<XmlEvent> markup();
  std::optional<XmlEvent> character_data();
  XmlEvent start_tag();
  XmlEvent end_tag();
  bool skip_past(std::string_view terminator);
  bool skip_doctype();
  bool skip_attributes(bool& empty_element);
  bool read_name(std::string_view& name);
  void skip_space();
  bool at(std::string_view text) const { return document_.substr(position_, text.size()) == text; }

  std::string_view document_;
  std::size_t position_ = 0;
  std::vector<std::string_view> open_;
  bool root_seen_ = false;
  bool doctype_allowed_ = true;
  bool pending_end_ = false;  // the end of an empty-element tag is due
  bool failed_ = false;
};

// Appends `text` to `out` with the five named entities and numeric character
// references decoded; false when it holds a "&" that starts none of them, or
// a reference to a character XML does not allow.
bool decode_xml_references(std::string_view text, std::string& out);

}  // namespace bridge
