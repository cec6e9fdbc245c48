#pragma once
// JSON value tree shared by the strict record reader and the byte-stable writer.
// Parsed objects keep their members in document order, duplicates included, so a
// reader can refuse a repeated key; objects built for writing keep key byte order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace korvane::kit {

// 1-based line; column of the character at which reading stopped (0 = before the
// first character of the line). line 0 means "no position" (built values).
struct JsonPos {
  uint32_t line = 0;
  uint32_t column = 0;
  friend bool operator==(const JsonPos&, const JsonPos&) = default;
};

// Unsigned integers, negative integers and floats are kept apart, as on the wire:
// UInt holds every integer >= 0, Int only negative ones.
enum class JsonKind : uint8_t { Null, Bool, UInt, Int, Float, String, Array, Object };

class JsonValue {
 public:
  JsonValue() = default;  // null
  JsonValue(std::nullptr_t) {}
  JsonValue(bool b) : kind_(JsonKind::Bool), u_(b ? 1 : 0) {}
  template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>) JsonValue(I v) {
    if constexpr (std::is_signed_v<I>) {
      kind_ = v < 0 ? JsonKind::Int : JsonKind::UInt;
    } else {
      kind_ = JsonKind::UInt;
    }
    u_ = static_cast<uint64_t>(static_cast<std::conditional_t<std::is_signed_v<I>, int64_t, uint64_t>>(v));
  }
  // 32-bit floats are widened exactly; NaN and infinities become null.
  JsonValue(float f);
  JsonValue(double d);  // NaN and infinities become null
  JsonValue(const char* s) : JsonValue(std::string(s)) {}
  JsonValue(std::string_view s) : JsonValue(std::string(s)) {}
  JsonValue(std::string s) : kind_(JsonKind::String), str_(std::move(s)) {}

  static JsonValue array();
  static JsonValue object();
  static JsonValue from_u64(uint64_t v);
  static JsonValue from_i64(int64_t v);
  // Parser use: keeps +-inf for a literal beyond the double range, flagged out_of_range.
  static JsonValue from_parsed_float(double d, bool out_of_range);

  JsonKind kind() const { return kind_; }
  bool is_null() const { return kind_ == JsonKind::Null; }
  bool is_bool() const { return kind_ == JsonKind::Bool; }
  bool is_number() const { return kind_ == JsonKind::UInt || kind_ == JsonKind::Int || kind_ == JsonKind::Float; }
  bool is_integer() const { return kind_ == JsonKind::UInt || kind_ == JsonKind::Int; }
  bool is_string() const { return kind_ == JsonKind::String; }
  bool is_array() const { return kind_ == JsonKind::Array; }
  bool is_object() const { return kind_ == JsonKind::Object; }

  // u_ holds a float's bits: floats read as false and 0 here, as they always have.
  bool as_bool() const { return kind_ != JsonKind::Float && u_ != 0; }
  uint64_t as_u64() const { return kind_ == JsonKind::Float ? 0 : u_; }  // UInt only
  int64_t as_i64() const { return static_cast<int64_t>(as_u64()); }      // Int (and UInt <= INT64_MAX)
  double as_f64() const;                                                 // any number, nearest double
  const std::string& as_string() const { return str_; }
  std::string& as_string() { return str_; }
  // A float literal beyond the double range (1e400): kept as +-inf with this flag so
  // strict readers refuse it and tolerant ones treat it as absent.
  bool out_of_range() const { return out_of_range_; }

  // Arrays: the elements. Objects: the member values, parallel to keys().
  std::span<const JsonValue> items() const { return children_; }
  std::span<JsonValue> items() { return children_; }
  std::span<const std::string> keys() const { return keys_; }
  size_t size() const { return children_.size(); }
  // Objects: true when every key sorts strictly after the one before (built objects always).
  bool keys_in_order() const { return keys_in_order_; }

  // Object lookup: the last member with this key, or nullptr.
  const JsonValue* find(std::string_view key) const;
  // Object building: replaces the value under key, else inserts it in key byte order.
  JsonValue& set(std::string_view key, JsonValue v);
  // Array building.
  JsonValue& push(JsonValue v);
  // Room for n elements or members, so building does not reallocate.
  void reserve(size_t n);
  // Raw append for parsers: no ordering or duplicate handling.
  void append_member(std::string key, JsonValue v, JsonPos key_end = {});

  // Source positions (line 0 for built values). begin: first character; end: last one.
  JsonPos begin_pos() const { return begin_; }
  JsonPos end_pos() const { return end_; }
  JsonPos key_end_pos(size_t member) const {
    return kind_ == JsonKind::Object && member < children_.size() ? children_[member].key_end_.pos : JsonPos{};
  }
  void set_positions(JsonPos begin, JsonPos end) {
    begin_ = begin;
    end_ = end;
  }
  void set_out_of_range(bool v) { out_of_range_ = v; }

  // The value-tree form of a parsed value: every object keeps one member per key (the
  // later one wins) in key byte order, at every level; positions are dropped.
  JsonValue to_tree() &&;

  // Structural equality (numbers by kind and value; objects by member sequence).
  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  friend struct JsonParseAccess;

  // Where the key of the member holding this value ends. It belongs to the member's slot:
  // copies and moves into a new value carry it, assignment into a slot keeps the slot's.
  struct SlotPos {
    JsonPos pos;
    SlotPos() = default;
    SlotPos(const SlotPos&) = default;
    SlotPos& operator=(const SlotPos&) noexcept { return *this; }
  };

  JsonKind kind_ = JsonKind::Null;
  bool out_of_range_ = false;
  // Kept by set() and append_member(), so writers and to_tree() need not compare keys again.
  bool keys_in_order_ = true;
  uint64_t u_ = 0;  // Bool, UInt, Int; a Float's bits
  std::string str_;
  std::vector<JsonValue> children_;
  std::vector<std::string> keys_;
  JsonPos begin_, end_;
  SlotPos key_end_;
};

}  // namespace korvane::kit
