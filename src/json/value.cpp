/*
 * Out-of-line parts of JsonValue and the free helpers built on it: text access for the two kinds
 * that hold a string, member lookup and update on objects, recursive copying, and small factories
 * for building replies. find_member and set_member work directly on the member vector, so stored
 * order and duplicate keys are kept as they are.
 */
#include "json/value.h"

#include <utility>

namespace bridge {

// Number is variant index 2 and String index 3; every kind other than Number takes index 3, so
// calling this on a non-text kind makes std::get throw std::bad_variant_access.
const std::string& JsonValue::text() const {
  return kind() == JsonKind::Number ? std::get<2>(data_) : std::get<3>(data_);
}

std::string& JsonValue::text() {
  return kind() == JsonKind::Number ? std::get<2>(data_) : std::get<3>(data_);
}

const JsonValue* find_member(const JsonValue& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto& members = value.members();
  // Scanning from the back makes the last of duplicate keys win, e.g. {"a":1,"a":2} gives the
  // value 2.
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

JsonValue* find_member(JsonValue& value, std::string_view key) {
  // The result points into `value`, which the caller holds as non-const, so removing const from it
  // is allowed.
  return const_cast<JsonValue*>(find_member(std::as_const(value), key));
}

void set_member(JsonValue& target, std::string_view key, JsonValue member_value) {
  if (!target.is_object()) return;
  // Forward scan: only the first member with a matching key is replaced; later duplicates keep
  // their values.
  for (auto& member : target.members()) {
    if (member.key == key) {
      member.value = std::move(member_value);
      return;
    }
  }
  // No match: the new member goes at the end, after all existing members.
  target.members().push_back(JsonMember{std::string(key), std::move(member_value)});
}

// Arrays and objects are rebuilt item by item, recursing into each one; every scalar kind is
// returned as a copy of `value`.
JsonValue deep_copy(const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Array: {
      JsonValue::Array items;
      items.reserve(value.items().size());
      for (const auto& item : value.items()) items.push_back(deep_copy(item));
      return JsonValue::array(std::move(items));
    }
    case JsonKind::Object: {
      JsonValue::Object members;
      members.reserve(value.members().size());
      for (const auto& member : value.members()) members.push_back({member.key, deep_copy(member.value)});
      return JsonValue::object(std::move(members));
    }
    default:
      return value;
  }
}

JsonValue make_object(std::vector<JsonMember> members) { return JsonValue::object(std::move(members)); }

JsonValue make_string(std::string_view text) { return JsonValue::string(std::string(text)); }

// std::to_string writes plain decimal with a leading minus, e.g. -32601 becomes the text "-32601".
JsonValue make_number(std::int64_t number) { return JsonValue::number_text(std::to_string(number)); }

}  // namespace bridge
