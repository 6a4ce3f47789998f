#include "cache/tools_cache.h"

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "base/join_path.h"
#include "cache/cache_file.h"
#include "cache/temporary_files.h"
#include "json/parser.h"
#include "json/utf8.h"
#include "json/writer.h"
#include "log/log_text.h"

namespace bridge {
namespace {

std::string cache_path(const ToolsCache& cache) { return join_path(cache.profile_dir, kCacheFileName); }

std::string temporary_path(const ToolsCache& cache) {
  return join_path(cache.profile_dir, temporary_file_name(::getpid()));
}

// The parsed cache file; nothing when it is missing, unreadable, not UTF-8 or
// not JSON, and then `problem` says which.
std::optional<JsonValue> load_document(const ToolsCache& cache, const char*& problem) {
  const auto content = read_whole_file(cache_path(cache));
  if (!content) {
    problem = "no cache file (or it cannot be read)";
    return std::nullopt;
  }
  if (!is_valid_utf8(*content)) {
    problem = "the cache file is not UTF-8";
    return std::nullopt;
  }
  auto document = parse_json(*content);
  if (!document) problem = "the cache file is not JSON";
  return document;
}

void log_cache(ToolsCache& cache, std::string_view what, std::string_view key, std::string_view outcome) {
  if (!cache.log.enabled()) return;
  cache.log.write("cache " + std::string(what) + " \"" + std::string(key) + "\": " + std::string(outcome));
}

// Stores `value` under `key`: the first member of that name takes it in
// place, or a new member is appended. Later members of the same name are
// dropped, since a reader takes the last one and would otherwise never see
// the new value.
void store_member(JsonValue& document, std::string_view key, JsonValue value) {
  set_member(document, key, std::move(value));
  auto& members = document.members();
  bool seen = false;
  std::erase_if(members, [&](const JsonMember& member) {
    if (member.key != key) return false;
    return std::exchange(seen, true);
  });
}

}  // namespace

std::optional<JsonValue> read_cache_entry(ToolsCache& cache, std::string_view key) {
  std::lock_guard lock(cache.lock);
  const char* problem = "";
  const auto document = load_document(cache, problem);
  if (!document) {
    log_cache(cache, "read", key, problem);
    return std::nullopt;
  }
  const JsonValue* entry = find_member(*document, key);
  if (entry == nullptr) {
    log_cache(cache, "read", key, "no such entry");
    return std::nullopt;
  }
  log_cache(cache, "read", key, "found");
  return deep_copy(*entry);
}

void write_cache_entry(ToolsCache& cache, std::string_view key, const JsonValue& value) {
  std::lock_guard lock(cache.lock);
  const char* problem = "";
  auto document = load_document(cache, problem);
  if (!document || !document->is_object()) document = make_object({});

  // An equal value (by canonical text) leaves the file untouched.
  if (const JsonValue* current = find_member(*document, key);
      current != nullptr && canonical_text(*current) == canonical_text(value)) {
    log_cache(cache, "store", key, "unchanged");
    return;
  }
  store_member(*document, key, deep_copy(value));

  // A failure to create the directory shows in the write that follows.
  make_directories(cache.profile_dir);
  remove_stale_temporary_files(cache.profile_dir, ::getpid());
  const bool stored = replace_file(temporary_path(cache), cache_path(cache), to_json(*document));
  log_cache(cache, "store", key, stored ? "stored" : "failed: the file could not be written in " +
                                                        log_text(cache.profile_dir, 400));
}

}  // namespace bridge
