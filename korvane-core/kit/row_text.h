#pragma once
// A record written straight to pretty text from its one field list (kit/row_fields.h): the bytes
// write_json gives for write_row_checked's tree, with no tree built. Leaves, nested records
// (RowOf, DecodedRow), lists (ListOf) and the kit's number codecs are written in place; a codec
// of a pair of functions is, when its writer has a text form (FnText below); any other codec's
// value is built as its small tree and written.
#include <array>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "korvane-core/kit/json_text.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/row_codecs.h"
#include "korvane-core/kit/row_io.h"

namespace korvane::kit {

// The text form of the writer Write of FnCodec<Read, Write>: specialise with
//   static bool write(std::string& out, const U& member, int level);
// writing the bytes write_json gives for Write(member) at `level` (false where Write fails).
template <auto Write>
struct FnText {};

template <class T>
std::expected<void, JsonError> write_row_text(std::string& out, const T& row, int level);

namespace row_text_detail {

// A codec's value built as its tree and written.
template <class C, class U>
bool tree_text(std::string& out, const U& v, int level) {
  auto x = C::write(v);
  if constexpr (requires { x.error(); }) {
    if (!x) return false;
    write_json(out, *x, JsonStyle::Pretty, level);
  } else if constexpr (std::is_same_v<decltype(x), JsonValue>) {
    write_json(out, x, JsonStyle::Pretty, level);
  } else {
    write_json(out, JsonValue(std::move(x)), JsonStyle::Pretty, level);
  }
  return true;
}

template <class C>
struct CodecText {
  template <class U>
  static bool write(std::string& out, const U& v, int level) {
    return tree_text<C>(out, v, level);
  }
};

// A member's value with no codec, as column_value holds it.
template <class U>
bool plain_text(std::string& out, const U& v, int level) {
  if constexpr (kJsonLeaf<U>)
    append_json_leaf(out, v);
  else if constexpr (std::is_same_v<U, JsonValue>)
    write_json(out, v, JsonStyle::Pretty, level);
  else
    write_json(out, column_value(v), JsonStyle::Pretty, level);
  return true;
}

template <class C, class U>
bool codec_text(std::string& out, const U& v, int level) {
  return CodecText<C>::write(out, v, level);
}

template <class T>
struct CodecText<RowOf<T>> {
  static bool write(std::string& out, const T& v, int level) { return write_row_text(out, v, level).has_value(); }
};
template <class T>
struct CodecText<DecodedRow<T>> : CodecText<RowOf<T>> {};

template <class C>
struct CodecText<ListOf<C>> {
  template <class U>
  static bool write(std::string& out, const std::vector<U>& list, int level) {
    JsonTextContainer arr(out, level, '[');
    for (const U& e : list)
      if (!codec_text<C>(arr.element(), e, level + 1)) return false;
    arr.close(']');
    return true;
  }
};

template <float Fallback>
struct CodecText<F32OrNull<Fallback>> {
  static bool write(std::string& out, float f, int) {
    append_json_leaf(out, f);
    return true;
  }
};

template <>
struct CodecText<F32InRange> {
  static bool write(std::string& out, float f, int) {
    append_json_leaf(out, f);
    return true;
  }
};

template <class T>
struct CodecText<NullAsDefault<T>> {
  static bool write(std::string& out, const T& v, int level) { return plain_text(out, v, level); }
};

template <class C>
struct CodecText<NullOr<C>> {
  template <class U>
  static bool write(std::string& out, const U& v, int level) {
    return codec_text<C>(out, v, level);
  }
};

template <auto Read, auto Write>
struct CodecText<FnCodec<Read, Write>> {
  template <class U>
  static bool write(std::string& out, const U& v, int level) {
    if constexpr (requires { FnText<Write>::write(out, v, level); })
      return FnText<Write>::write(out, v, level);
    else
      return tree_text<FnCodec<Read, Write>>(out, v, level);
  }
};

// A column's value: an empty optional as null, otherwise by its codec or as a plain value.
template <class M, class... Codec>
struct ColumnText {
  bool operator()(std::string& out, const M& m, int level) const {
    using U = typename row_detail::Inner<M>::type;
    const U* v = nullptr;
    if constexpr (std::is_same_v<M, U>) {
      v = &m;
    } else {
      if (!m) {
        out += "null";
        return true;
      }
      v = &*m;
    }
    if constexpr (sizeof...(Codec) == 0)
      return plain_text(out, *v, level);
    else
      return (codec_text<Codec>(out, *v, level), ...);
  }
};

inline constexpr size_t kMaxColumns = 64;

// The written columns of one row as MemberText; false for a list this writer leaves to the tree
// (a codec of several columns, or more columns than it holds).
template <class T>
bool row_members(const T& row, std::array<MemberText, kMaxColumns>& members, size_t& n) {
  bool text = true;
  n = 0;
  RowFields<T>::visit(row, [&](const Column& c, const auto& m, const auto&... codec) {
    if constexpr ((ManyColumns<decltype(codec)> || ...)) {
      text = false;
    } else {
      if (!c.written) return;
      if (n == kMaxColumns) {
        text = false;
        return;
      }
      using M = std::remove_cvref_t<decltype(m)>;
      members[n++] = {c.name, &m, &write_member_as<M, ColumnText<M, std::remove_cvref_t<decltype(codec)>...>>};
    }
  });
  return text;
}

}  // namespace row_text_detail

// Appends the text of write_row_checked(row) at `level`; its error where it fails (`out` then
// as it was).
template <class T>
std::expected<void, JsonError> write_row_text(std::string& out, const T& row, int level) {
  std::array<MemberText, row_text_detail::kMaxColumns> members;
  size_t n = 0;
  const bool text = row_text_detail::row_members(row, members, n);
  const std::span<const MemberText> listed(members.data(), n);
  static const MemberKeyOrder order(listed);
  const size_t start = out.size();
  if (text && order.write(out, level, listed)) return {};
  // Through the tree: its error is the first in the list's order.
  out.resize(start);
  auto v = write_row_checked(row);
  if (!v) return std::unexpected(std::move(v.error()));
  write_json(out, *v, JsonStyle::Pretty, level);
  return {};
}

}  // namespace korvane::kit
