#include "platform/bundle_executable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/unique_fd.h"
#include "platform/xml_reader.h"

namespace bridge {
namespace {

constexpr std::string_view kExecutableKey = "CFBundleExecutable";

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Walks the property list's structure: a "plist" root element holding one
// "dict", whose content alternates "key" elements and values. Any other
// shape, or a document that turns out not to be well formed, gives nothing.
class PlistWalk {
 public:
  explicit PlistWalk(std::string_view document) : reader_(document) {}

  // The string value of `key` in the top-level dictionary. Nothing when the
  // key is missing or appears twice, its value is no "string", or the
  // document is not a well-formed property list.
  std::optional<std::string> top_level_string(std::string_view key) {
    if (!expect_start("plist")) return std::nullopt;
    XmlEvent event = next_element_event();
    std::optional<std::string> value;
    bool found = false;
    if (event.kind == XmlEvent::Kind::StartElement && event.name == "dict") {
      if (!walk_dict(key, value, found)) return std::nullopt;
      event = next_element_event();
    }
    if (event.kind != XmlEvent::Kind::EndElement || event.name != "plist") return std::nullopt;
    if (reader_.next().kind != XmlEvent::Kind::EndOfDocument) return std::nullopt;
    return value;
  }

 private:
  // The next event that is not white space; Malformed for other text.
  XmlEvent next_element_event() {
    for (;;) {
      XmlEvent event = reader_.next();
      if (event.kind != XmlEvent::Kind::Text) return event;
      if (!is_blank(event.text)) return XmlEvent{};
    }
  }

  bool expect_start(std::string_view name) {
    const XmlEvent event = next_element_event();
    return event.kind == XmlEvent::Kind::StartElement && event.name == name;
  }

  // The text of the element just started, up to its end; nothing when it
  // holds an element.
  std::optional<std::string> element_text() {
    std::string text;
    for (;;) {
      XmlEvent event = reader_.next();
      if (event.kind == XmlEvent::Kind::Text) {
        text += event.text;
      } else if (event.kind == XmlEvent::Kind::EndElement) {
        return text;
      } else {
        return std::nullopt;
      }
    }
  }

  // Reads past the end of the element just started, whatever it holds.
  bool skip_element() {
    const std::size_t depth = reader_.depth();
    for (;;) {
      const XmlEvent event = reader_.next();
      if (event.kind == XmlEvent::Kind::Malformed || event.kind == XmlEvent::Kind::EndOfDocument) return false;
      if (event.kind == XmlEvent::Kind::EndElement && reader_.depth() < depth) return true;
    }
  }

  // The dictionary's pairs up to its end: the string value of `key` into
  // `value` (`found` once the key has been seen). Nested values are skipped
  // unread. False when the dictionary is malformed or names `key` twice.
  bool walk_dict(std::string_view key, std::optional<std::string>& value, bool& found) {
    for (;;) {
      XmlEvent event = next_element_event();
      if (event.kind == XmlEvent::Kind::EndElement) return true;  // the dict's own end
      if (event.kind != XmlEvent::Kind::StartElement || event.name != "key") return false;
      const std::optional<std::string> name = element_text();
      if (!name) return false;
      event = next_element_event();
      if (event.kind != XmlEvent::Kind::StartElement || event.name == "key") return false;
      if (*name != key) {
        if (!skip_element()) return false;
        continue;
      }
      if (found) return false;
      found = true;
      if (event.name == "string") {
        value = element_text();
        if (!value) return false;
      } else if (!skip_element()) {
        return false;
      }
    }
  }

  XmlReader reader_;
};

// The whole content of a regular file of at most `limit` bytes (a symbolic
// link to one counts). Opened without blocking, so that a FIFO in its place
// is refused rather than waited on.
std::optional<std::string> read_small_regular_file(const std::string& path, std::size_t limit) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > limit) return std::nullopt;
  std::string content;
  char block[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return content;
    content.append(block, static_cast<std::size_t>(n));
    if (content.size() > limit) return std::nullopt;  // it grew meanwhile
  }
}

}  // namespace

std::optional<std::string> bundle_executable_name(std::string_view plist) {
  std::optional<std::string> name = PlistWalk(plist).top_level_string(kExecutableKey);
  if (!name || !is_plain_file_name(*name)) return std::nullopt;
  return name;
}

std::optional<std::string> bundle_executable_path(const std::string& bundle) {
  const auto plist = read_small_regular_file(bundle + "/Contents/Info.plist", kMaxInfoPlistSize);
  if (!plist) return std::nullopt;
  const auto name = bundle_executable_name(*plist);
  if (!name) return std::nullopt;
  return bundle + "/Contents/MacOS/" + *name;
}

}  // namespace bridge
