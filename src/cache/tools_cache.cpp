#include "cache/tools_cache.h"

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "cache/cache_file.h"
#include "cache/temporary_files.h"
#include "json/parser.h"
#include "json/utf8.h"
#include "json/writer.h"

namespace bridge {
namespace {

std::string cache_path(const BridgeState& state) { return join_path(state.config.profile_dir, kCacheFileName); }

std::string temporary_path(const BridgeState& state) {
  return join_path(state.config.profile_dir, temporary_file_name(::getpid()));
}

// The parsed cache file; nothing when it is missing, unreadable, not UTF-8 or
// not JSON.
std::optional<JsonValue> load_document(const BridgeState& state) {
  const auto content = read_whole_file(cache_path(state));
  if (!content || !is_valid_utf8(*content)) return std::nullopt;
  return parse_json(*content);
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

std::optional<JsonValue> read_cache_entry(BridgeState& state, std::string_view key) {
  std::lock_guard lock(state.cache_lock);
  const auto document = load_document(state);
  if (!document) return std::nullopt;
  const JsonValue* entry = find_member(*document, key);
  if (entry == nullptr) return std::nullopt;
  return deep_copy(*entry);
}

void write_cache_entry(BridgeState& state, std::string_view key, const JsonValue& value) {
  std::lock_guard lock(state.cache_lock);
  auto document = load_document(state);
  if (!document || !document->is_object()) document = make_object({});

  // An equal value (by canonical text) leaves the file untouched.
  if (const JsonValue* current = find_member(*document, key);
      current != nullptr && canonical_text(*current) == canonical_text(value)) {
    return;
  }
  store_member(*document, key, deep_copy(value));

  // A failure to create the directory shows in the write that follows.
  make_directories(state.config.profile_dir);
  remove_stale_temporary_files(state.config.profile_dir, ::getpid());
  (void)replace_file(temporary_path(state), cache_path(state), to_json(*document));
}

}  // namespace bridge
