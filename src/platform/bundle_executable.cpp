#include "platform/bundle_executable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"

namespace bridge {
namespace {

constexpr std::size_t kMaxPlistSize = 4 * 1024 * 1024;

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_xml_space(text[at])) ++at;
  return at;
}

std::string decode_entities(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        if (text.substr(i, entity.size()) == entity) {
          out.push_back(c);
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<std::string> read_small_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string content;
  char block[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return content;
    content.append(block, static_cast<std::size_t>(n));
    if (content.size() > kMaxPlistSize) return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> bundle_executable_name(std::string_view plist) {
  constexpr std::string_view kKey = "<key>CFBundleExecutable</key>";
  constexpr std::string_view kOpen = "<string>";
  constexpr std::string_view kClose = "</string>";
  const std::size_t key = plist.find(kKey);
  if (key == std::string_view::npos) return std::nullopt;
  const std::size_t open = skip_space(plist, key + kKey.size());
  if (plist.substr(open, kOpen.size()) != kOpen) return std::nullopt;
  const std::size_t start = open + kOpen.size();
  const std::size_t close = plist.find(kClose, start);
  if (close == std::string_view::npos) return std::nullopt;
  std::string name = decode_entities(plist.substr(start, close - start));
  if (!is_plain_file_name(name)) return std::nullopt;
  return name;
}

std::optional<std::string> bundle_executable_path(const std::string& bundle) {
  const auto plist = read_small_file(bundle + "/Contents/Info.plist");
  if (!plist) return std::nullopt;
  const auto name = bundle_executable_name(*plist);
  if (!name) return std::nullopt;
  return bundle + "/Contents/MacOS/" + *name;
}

}  // namespace bridge
