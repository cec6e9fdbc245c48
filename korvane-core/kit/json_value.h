#pragma once
// JSON value tree shared by the strict record reader and the byte-stable writer.
// Parsed objects keep their members in document order, duplicates included, so a
// reader can refuse a repeated key; objects built for writing keep key byte order.

#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace korvane::kit {

struct JsonArenaChunk;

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
  JsonValue() noexcept {}  // null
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

  // Copies and moves carry the key position of the member slot they come from; assignment
  // into a slot keeps the slot's own.
  JsonValue(const JsonValue& o);
  JsonValue(JsonValue&& o) noexcept
      : kind_(o.kind_),
        out_of_range_(o.out_of_range_),
        keys_in_order_(o.keys_in_order_),
        begin_(o.begin_),
        end_(o.end_),
        key_end_(o.key_end_) {
    if (kind_ == JsonKind::String) {
      new (&str_) std::string(std::move(o.str_));
    } else {
      u_ = o.u_;
      if (o.has_block()) o.block_ = nullptr;
    }
  }
  JsonValue& operator=(const JsonValue& o);
  JsonValue& operator=(JsonValue&& o) noexcept;
  ~JsonValue() {
    if (kind_ == JsonKind::String)
      str_.~basic_string();
    else if (has_block() && block_)
      release_block(block_, kind_ == JsonKind::Object);
  }

  static JsonValue array();
  static JsonValue object();
  static JsonValue from_u64(uint64_t v);
  static JsonValue from_i64(int64_t v);

  JsonKind kind() const { return kind_; }
  bool is_null() const { return kind_ == JsonKind::Null; }
  bool is_bool() const { return kind_ == JsonKind::Bool; }
  bool is_number() const { return kind_ == JsonKind::UInt || kind_ == JsonKind::Int || kind_ == JsonKind::Float; }
  bool is_integer() const { return kind_ == JsonKind::UInt || kind_ == JsonKind::Int; }
  bool is_string() const { return kind_ == JsonKind::String; }
  bool is_array() const { return kind_ == JsonKind::Array; }
  bool is_object() const { return kind_ == JsonKind::Object; }

  // u_ holds a float's bits: floats read as false and 0 here, as they always have.
  bool as_bool() const { return as_u64() != 0; }
  uint64_t as_u64() const { return has_bits() ? u_ : 0; }            // UInt only
  int64_t as_i64() const { return static_cast<int64_t>(as_u64()); }  // Int (and UInt <= INT64_MAX)
  double as_f64() const;                                             // any number, nearest double
  // Strings only; any other value reads as the empty string.
  const std::string& as_string() const { return kind_ == JsonKind::String ? str_ : kNoString; }
  // A non-string gives a scratch string of this thread's, emptied on each call.
  std::string& as_string() { return kind_ == JsonKind::String ? str_ : scratch_string(); }
  // A float literal beyond the double range (1e400): kept as +-inf with this flag so
  // strict readers refuse it and tolerant ones treat it as absent.
  bool out_of_range() const { return out_of_range_; }

  // Arrays: the elements. Objects: the member values, parallel to keys().
  std::span<const JsonValue> items() const { return {children(), size()}; }
  std::span<JsonValue> items() { return {children(), size()}; }
  std::span<const std::string> keys() const {
    return kind_ == JsonKind::Object && block_ ? std::span<const std::string>(block_keys(block_), block_->size)
                                               : std::span<const std::string>();
  }
  size_t size() const { return has_block() && block_ ? block_->size : 0; }
  // Objects: true when every key sorts strictly after the one before (built objects always).
  bool keys_in_order() const { return keys_in_order_; }
  // Containers: the text this one was read from, kept only where its value tree would lose
  // part of it (a repeated key, a number beyond the double range), else empty. Building on the
  // container (set, push) lets it go; equality ignores it.
  std::string_view source_text() const {
    return has_block() && block_ && block_->has_text()
               ? std::string_view(block_source(block_, kind_ == JsonKind::Object)->text)
               : std::string_view();
  }
  void keep_source_text(std::string text);
  // A value kept as it was stored (an entry set aside): writers put out the source text of it
  // and of each container in it that kept one, in place of their tree form.
  void write_source_texts();
  bool writes_source_text() const {
    return has_block() && block_ && block_->has_text() && block_source(block_, kind_ == JsonKind::Object)->written &&
           !source_text().empty();
  }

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
    return kind_ == JsonKind::Object && member < size() ? children()[member].key_end_ : JsonPos{};
  }
  void set_positions(JsonPos begin, JsonPos end) {
    begin_ = begin;
    end_ = end;
  }

  // The value-tree form of a parsed value: every object keeps one member per key (the
  // later one wins) in key byte order, at every level; positions are dropped.
  JsonValue to_tree() &&;
  // The same in one walk, telling whether some number in it is out_of_range().
  JsonValue to_tree(bool& holds_out_of_range) &&;

  // Structural equality (numbers by kind and value; objects by member sequence).
  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  friend struct JsonParseAccess;

  // A container's elements (and an object's keys after them) in one allocation: a parsed
  // document carves these from blocks of its own, so its tree lies together in memory and
  // goes back in a few frees. chunk() is that shared block, or null for one of its own. The
  // rare block that keeps its source text (see source_text()) holds it past its keys, told by
  // the lowest bit of the chunk's address (always clear), so the header stays 16 bytes and
  // what the hot paths read of it as it was.
  struct Block {
    uintptr_t chunk_bits;
    uint32_t size;
    uint32_t capacity;
    JsonArenaChunk* chunk() const { return reinterpret_cast<JsonArenaChunk*>(chunk_bits & ~uintptr_t{1}); }
    bool has_text() const { return chunk_bits & 1; }
  };
  static_assert(sizeof(Block) == 16 && sizeof(Block) % alignof(std::string) == 0);

  bool has_block() const { return kind_ == JsonKind::Array || kind_ == JsonKind::Object; }
  bool has_bits() const { return kind_ == JsonKind::Bool || kind_ == JsonKind::UInt || kind_ == JsonKind::Int; }
  static JsonValue* block_children(Block* b) { return reinterpret_cast<JsonValue*>(b + 1); }
  static std::string* block_keys(Block* b) { return reinterpret_cast<std::string*>(block_children(b) + b->capacity); }
  // What a block with has_text holds past its keys: the text, and whether writers put it out
  // (see write_source_texts()).
  struct SourceText {
    std::string text;
    bool written = false;
  };
  static SourceText* block_source(Block* b, bool object) {
    return reinterpret_cast<SourceText*>(block_keys(b) + (object ? b->capacity : 0));
  }
  JsonValue* children() const { return has_block() && block_ ? block_children(block_) : nullptr; }
  static size_t block_bytes(size_t capacity, bool object, bool text) {
    return sizeof(Block) + capacity * (sizeof(JsonValue) + (object ? sizeof(std::string) : 0)) +
           (text ? sizeof(SourceText) : 0);
  }
  static Block* new_block(uint32_t capacity, bool object, bool text = false);
  static void release_block(Block* b, bool object) noexcept;
  static void move_members(Block* from, Block* to, bool object) noexcept;
  // b holding `text` as its source text: b itself when it has room for one, else a block
  // with room that takes b's members (b is freed).
  static Block* block_with_text(Block* b, bool object, std::string text);
  void grow(size_t capacity);
  void drop_source_text() noexcept;

  JsonKind kind_ = JsonKind::Null;
  bool out_of_range_ = false;
  // Kept by set() and append_member(), so writers and to_tree() need not compare keys again.
  bool keys_in_order_ = true;
  JsonPos begin_, end_;
  // Where the key of the member holding this value ends (see the copy and move above).
  JsonPos key_end_;
  // One node per value of a document: the payload shares its bytes, so a node is 64 bytes.
  union {
    uint64_t u_ = 0;   // Bool, UInt, Int; a Float's bits
    Block* block_;     // Array, Object (null while empty)
    std::string str_;  // String
  };

  static const std::string kNoString;
  static std::string& scratch_string();
};

// The members a value tree keeps of an object with these keys: the last of each repeated
// key, as indices in key byte order.
std::vector<uint32_t> json_member_order(std::span<const std::string> keys);

}  // namespace korvane::kit
