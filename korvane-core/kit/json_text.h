#pragma once
// Pretty JSON text written straight from a record's fields, in the very bytes write_json gives
// for the record's value tree (kit/json_writer.h): two-space indent, "key": value, members in
// key byte order (a repeated key keeps its last value), empty containers as {} and [], numbers
// in the same shortest text. Writing this way builds and frees no tree.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/number_text.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::kit {

// A line break and the indent of nesting level `level`.
void append_json_indent(std::string& out, int level);
// Quoted and escaped as append_json_string, sooner for the short plain texts records hold.
void append_json_text(std::string& out, std::string_view s);
// The quoted 36-character form of Uuid::to_string.
void append_json_uuid(std::string& out, const Uuid& id);

inline void append_json_u64(std::string& out, uint64_t v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
inline void append_json_i64(std::string& out, int64_t v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
// A double as the tree holds it: non-finite as null. A 32-bit float is widened first.
inline void append_json_f64(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  append_f64_shortest(out, d);
}

// The number, bool, text and id values a tree holds as leaves, as write_json writes them.
template <class U>
inline constexpr bool kJsonLeaf =
    std::is_same_v<U, bool> || std::is_floating_point_v<U> || (std::is_integral_v<U> && !std::is_same_v<U, char>) ||
    std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view> || std::is_same_v<U, Uuid>;
template <class U>
requires kJsonLeaf<U>
void append_json_leaf(std::string& out, const U& v) {
  if constexpr (std::is_same_v<U, bool>) {
    out += v ? std::string_view("true") : std::string_view("false");
  } else if constexpr (std::is_floating_point_v<U>) {
    append_json_f64(out, static_cast<double>(v));
  } else if constexpr (std::is_integral_v<U>) {
    if constexpr (std::is_signed_v<U>)
      append_json_i64(out, v);
    else
      append_json_u64(out, v);
  } else if constexpr (std::is_same_v<U, Uuid>) {
    append_json_uuid(out, v);
  } else {
    append_json_text(out, v);
  }
}

// One container being written at `level`: open() first, then each member's key() or each
// element's element() followed by its value (at level + 1), then close().
class JsonTextContainer {
 public:
  JsonTextContainer(std::string& out, int level, char open) : out_(out), level_(level) { out_ += open; }
  std::string& key(std::string_view name) {
    element();
    append_json_text(out_, name);
    out_ += ": ";
    return out_;
  }
  std::string& element() {
    if (!empty_) out_ += ',';
    empty_ = false;
    append_json_indent(out_, level_ + 1);
    return out_;
  }
  void close(char c) {
    if (!empty_) append_json_indent(out_, level_);
    out_ += c;
  }
  int inner_level() const { return level_ + 1; }

 private:
  std::string& out_;
  int level_;
  bool empty_ = true;
};

// A member of an object as its writer hands it over: its key, the member, and the function that
// writes the member's value at a nesting level (false: the value could not be written).
struct MemberText {
  std::string_view key;
  const void* member = nullptr;
  bool (*write)(std::string& out, const void* member, int level) = nullptr;
};

// The members' indices in key byte order, only the last of a repeated key.
std::vector<uint8_t> member_key_order(std::span<const MemberText> members);

// The object of those members at `level`, in `order`; false at the first member not written.
bool write_members_text(std::string& out, int level, std::span<const MemberText> members,
                        std::span<const uint8_t> order);

// The object of one type's members, with their key order and written keys worked out on its
// first write: a type's writer hands its members over with the same keys each time. Where they
// are not the same (a list that hands some over only at times), it is written as
// write_members_text writes it.
class MemberKeyOrder {
 public:
  explicit MemberKeyOrder(std::span<const MemberText> members);
  // The object of `members` at `level`; false at the first member not written.
  bool write(std::string& out, int level, std::span<const MemberText> members) const;

 private:
  bool same_keys(std::span<const MemberText> members) const;

  std::vector<std::string_view> keys_;
  std::vector<uint8_t> order_;
  std::vector<std::string> key_texts_;  // by member: quoted, escaped, then ": "
};

// The MemberText writer of a member of type M written by Write{}(out, m, level) -> bool.
template <class M, class Write>
bool write_member_as(std::string& out, const void* member, int level) {
  return Write{}(out, *static_cast<const M*>(member), level);
}

}  // namespace korvane::kit
