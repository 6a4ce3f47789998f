// The bridge's JSON value: six kinds, objects that keep member order and
// duplicate keys, and numbers held as the exact text they were read with, so
// that a message passes through the bridge unchanged.
//
// Values carry no locks: one thread uses a value at a time; hand a value to
// another thread by moving or copying it. Copies are deep.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace bridge {

enum class JsonKind { Null, Bool, Number, String, Array, Object };

struct JsonMember;

class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  using Object = std::vector<JsonMember>;

  JsonValue() = default;  // Null

  static JsonValue null();
  static JsonValue boolean(bool b);
  // A Number holding `text` exactly; the text is not checked.
  static JsonValue number_text(std::string text);
  static JsonValue string(std::string text);
  // Empty ones are separate overloads rather than default arguments: a
  // default `{}` would need JsonMember complete here.
  static JsonValue array();
  static JsonValue array(Array items);
  static JsonValue object();
  static JsonValue object(Object members);

  JsonKind kind() const { return static_cast<JsonKind>(data_.index()); }
  bool is_null() const { return kind() == JsonKind::Null; }
  bool is_bool() const { return kind() == JsonKind::Bool; }
  bool is_number() const { return kind() == JsonKind::Number; }
  bool is_string() const { return kind() == JsonKind::String; }
  bool is_array() const { return kind() == JsonKind::Array; }
  bool is_object() const { return kind() == JsonKind::Object; }

  // Accessors; the caller tests the kind first.
  bool as_bool() const { return std::get<1>(data_); }
  // The text of a Number or a String.
  const std::string& text() const;
  std::string& text();
  const Array& items() const { return std::get<4>(data_); }
  Array& items() { return std::get<4>(data_); }
  const Object& members() const { return std::get<5>(data_); }
  Object& members() { return std::get<5>(data_); }

 private:
  template <std::size_t Kind, typename... Args>
  explicit JsonValue(std::in_place_index_t<Kind> kind, Args&&... args) : data_(kind, std::forward<Args>(args)...) {}

  // Alternatives in JsonKind order; Number and String both hold text.
  std::variant<std::monostate, bool, std::string, std::string, Array, Object> data_;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// The factories are defined here, where JsonMember is complete: building a
// value instantiates the destructors of every kind, and Clang checks them
// eagerly. Inline, so that the parser builds each value in place.
inline JsonValue JsonValue::null() { return JsonValue(); }
inline JsonValue JsonValue::boolean(bool b) { return JsonValue(std::in_place_index<1>, b); }
inline JsonValue JsonValue::number_text(std::string text) { return JsonValue(std::in_place_index<2>, std::move(text)); }
inline JsonValue JsonValue::string(std::string text) { return JsonValue(std::in_place_index<3>, std::move(text)); }
inline JsonValue JsonValue::array() { return JsonValue(std::in_place_index<4>); }
inline JsonValue JsonValue::array(Array items) { return JsonValue(std::in_place_index<4>, std::move(items)); }
inline JsonValue JsonValue::object() { return JsonValue(std::in_place_index<5>); }
inline JsonValue JsonValue::object(Object members) { return JsonValue(std::in_place_index<5>, std::move(members)); }

// The value of the last member named `key`; null when there is none or when
// `value` is not an Object.
const JsonValue* find_member(const JsonValue& value, std::string_view key);
JsonValue* find_member(JsonValue& value, std::string_view key);

// Gives the first member named `key` the new value in place, or appends a new
// member. On anything but an Object, `member_value` is dropped and `target` is
// left unchanged.
void set_member(JsonValue& target, std::string_view key, JsonValue member_value);

JsonValue deep_copy(const JsonValue& value);
JsonValue make_object(std::vector<JsonMember> members);
JsonValue make_string(std::string_view text);
// A Number in plain decimal: "-32601", "0", "7".
JsonValue make_number(std::int64_t number);

}  // namespace bridge
