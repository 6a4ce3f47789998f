/*
 * Builds two report lines by reading the profile directory and the tools cache file, and never
 * creates or writes anything. profile_directory_line tests, in order, that the directory exists,
 * is a directory and is writable. cache_file_line stats the file, then tests that it is a regular
 * file and readable, reads it, and checks it for UTF-8 and a JSON object. It then reports the tool
 * count and the age given by the file's modification time. Each check returns at its first
 * failure, so a line always gives only one reason. A missing directory or a missing file is a
 * Note, because the application or the bridge creates it later. A cache that cannot be used is a
 * Warning, because the bridge replaces it with the next tool list it stores.
 */
#include "check/profile_items.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cache/cache_file.h"
#include "cache/tools_cache.h"
#include "json/parser.h"
#include "json/utf8.h"
#include "transport/exchange_result.h"

namespace bridge {
namespace {

// Appended to the UTF-8 and JSON failures only, the two cases the next store overwrites.
constexpr const char* kUnusableEnding = "; the bridge replaces it with the next tool list it stores";

// The profile directory as a path to look at: empty means the current one.
std::string directory_path(const std::string& profile_dir) { return profile_dir.empty() ? "." : profile_dir; }

// Each unit starts at twice its size. Examples: 119 gives "119 s ago", 7199 gives "119 min ago",
// 7200 gives "2 h ago", and 172800 gives "2 days ago". A negative age means the clock is behind
// the file's modification time.
std::string age_text(std::time_t seconds) {
  if (seconds < 0) return "with a modification time in the future";
  if (seconds < 120) return std::to_string(seconds) + " s ago";
  if (seconds < 2 * 3600) return std::to_string(seconds / 60) + " min ago";
  if (seconds < 2 * 86400) return std::to_string(seconds / 3600) + " h ago";
  return std::to_string(seconds / 86400) + " days ago";
}

// What the cache document holds, "3 tools and the initialize answer";
// nothing without a tool list.
std::optional<std::string> cache_contents(const JsonValue& document) {
  // The tool list lies at "tools" inside the stored "tools" answer. For
  // {"tools":{"tools":[a,b,c]},"initialize":{...}} the result is "3 tools and the initialize
  // answer". The initialize member only adds words: its type is not checked.
  const JsonValue* tools_result = find_member(document, "tools");
  const JsonValue* tools = tools_result ? find_member(*tools_result, "tools") : nullptr;
  if (tools == nullptr || !tools->is_array()) return std::nullopt;
  const std::size_t count = tools->items().size();
  std::string text = std::to_string(count) + (count == 1 ? " tool" : " tools");
  if (find_member(document, "initialize") != nullptr) text += " and the initialize answer";
  return text;
}

}  // namespace

// An empty profile setting is looked at as ".". Only ENOENT counts as "not yet"; any other stat
// error is a Warning with the system's text.
CheckLine profile_directory_line(const BridgeConfig& config) {
  const char* item = "profile directory";
  const std::string path = directory_path(config.profile_dir);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      return {Verdict::Note, item,
              path + " does not exist yet; Vantelo VIP creates it when it runs, and the bridge when it first stores "
                     "its cache"};
    }
    return {Verdict::Warning, item, path + " cannot be looked at: " + os_error_text(errno)};
  }
  if (!S_ISDIR(info.st_mode)) {
    return {Verdict::Warning, item, path + " is not a directory, so the tools cache cannot be stored"};
  }
  if (::access(path.c_str(), W_OK) != 0) {
    return {Verdict::Warning, item, path + " exists but is not writable, so the tools cache cannot be stored"};
  }
  return {Verdict::Ok, item, path + " exists and is writable"};
}

CheckLine cache_file_line(const BridgeConfig& config, std::time_t now) {
  const char* item = "cache file";
  const std::string path = join_path(config.profile_dir, kCacheFileName);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      return {Verdict::Note, item, "absent: until Vantelo VIP has listed its tools once, a tool list starts it"};
    }
    return {Verdict::Warning, item, path + " is unreadable: " + os_error_text(errno)};
  }
  if (!S_ISREG(info.st_mode)) return {Verdict::Warning, item, path + " is unreadable: it is not a regular file"};
  // errno still holds access's error here, since nothing runs between the failed call and
  // os_error_text.
  if (::access(path.c_str(), R_OK) != 0) return {Verdict::Warning, item, path + " is unreadable: " + os_error_text(errno)};
  const auto content = read_whole_file(path);
  if (!content) return {Verdict::Warning, item, path + " is unreadable"};
  if (!is_valid_utf8(*content)) return {Verdict::Warning, item, path + " is not UTF-8 text" + kUnusableEnding};
  const auto document = parse_json(*content);
  if (!document || !document->is_object()) {
    return {Verdict::Warning, item, path + " does not hold a JSON object" + kUnusableEnding};
  }
  // The age uses the modification time from the same stat that passed above.
  const std::string stored = "stored " + age_text(now - info.st_mtime);
  const auto contents = cache_contents(*document);
  // A JSON object without a tool list is a Note, not a Warning: the file can be used and merely
  // lacks a tool list.
  if (!contents) {
    return {Verdict::Note, item, path + " is valid but holds no tool list yet (" + stored + ")"};
  }
  return {Verdict::Ok, item, path + " is valid: " + *contents + ", " + stored};
}

}  // namespace bridge
