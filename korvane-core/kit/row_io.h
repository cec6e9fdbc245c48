#pragma once
// The strict reader and the writer of a row type from its one field list (kit/row_fields.h).
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"
#include "korvane-core/kit/row_fields.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::kit {

// The context of a read whose caller hands none to the codecs.
struct NoContext {};

namespace row_detail {

template <class M>
struct Inner {
  using type = M;
};
template <class U>
struct Inner<std::optional<U>> {
  using type = U;
};

template <class M, class Read>
void read_lenient(RecordReader& r, std::string_view name, M& m, Read&& read) {
  const JsonValue* x = r.peek(name);
  if (!x || x->is_null()) return;
  auto d = read(*x, r.source());
  if (!d)
    r.fail(std::move(d.error()));
  else
    m = std::move(*d);
}

// A codec's read, handed the caller's context when it takes a third argument.
template <class Codec, class Ctx>
auto codec_read(const Ctx& ctx) {
  return [&ctx](const JsonValue& x, JsonSource s) {
    if constexpr (requires { Codec::read(x, s, ctx); })
      return Codec::read(x, s, ctx);
    else
      return Codec::read(x, s);
  };
}

// A codec of several columns reads the values `find(name)` gives for them (nullptr: missing).
template <class Codec, class Find>
auto read_many(Find&& find, JsonSource src) {
  constexpr auto& names = Codec::columns;
  std::array<const JsonValue*, std::size(names)> values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = find(names[i]);
  return Codec::read(std::span<const JsonValue* const>(values), src);
}

template <class M, class Ctx, class... Codec>
void read_column(RecordReader& r, const Column& c, M& m, const Ctx& ctx, const Codec&... codec) {
  static_assert(sizeof...(Codec) <= 1, "one codec per column");
  using U = typename Inner<M>::type;
  if constexpr (sizeof...(Codec) == 0) {
    switch (c.need) {
      case ColumnNeed::Required:
        m = r.field<M>(c.name);
        return;
      case ColumnNeed::Defaulted:
        m = r.field_or<M>(c.name, std::move(m));
        return;
      case ColumnNeed::Nullable:
        if (auto x = r.optional_field<U>(c.name)) m = std::move(*x);
        return;
      case ColumnNeed::Lenient:
        read_lenient(r, c.name, m, [](const JsonValue& v, JsonSource s) { return decode<U>(v, s); });
        return;
      case ColumnNeed::KeyOptional:
        if (r.array_form())
          m = r.field<M>(c.name);
        else
          m = r.field_or<M>(c.name, std::move(m));
        return;
    }
  } else {
    auto read = codec_read<Codec...>(ctx);
    using V = typename std::invoke_result_t<decltype(read), const JsonValue&, JsonSource>::value_type;
    if constexpr (std::is_same_v<V, std::optional<M>>) {
      // A codec that may read nothing: the member keeps what it holds.
      std::optional<M> x;
      read_column(r, c, x, ctx, codec...);
      if (x) m = std::move(*x);
      return;
    } else {
      // A codec reads the value itself; null reaches it only where the column takes no null. Its
      // value is carried through an optional, so that a member need not have a default.
      auto required = [&](bool null_keeps) {
        auto x =
            r.field_with(c.name, [&](const JsonValue& v, JsonSource s) -> std::expected<std::optional<V>, JsonError> {
              if (null_keeps && v.is_null()) return std::nullopt;
              auto d = read(v, s);
              if (!d) return std::unexpected(std::move(d.error()));
              return std::optional<V>(std::move(*d));
            });
        if (x) m = M(std::move(*x));
      };
      switch (c.need) {
        case ColumnNeed::Required:
          required(false);
          return;
        case ColumnNeed::Defaulted:
          m = r.field_with_or(c.name, std::move(m), read);
          return;
        case ColumnNeed::Nullable:
          if (r.array_form())
            required(true);
          else
            read_lenient(r, c.name, m, read);
          return;
        case ColumnNeed::Lenient:
          read_lenient(r, c.name, m, read);
          return;
        case ColumnNeed::KeyOptional:
          if (r.array_form())
            required(false);
          else
            m = r.field_with_or(c.name, std::move(m), read);
          return;
      }
    }
  }
}

// Reads the columns of T not left out, each by its own need.
template <class T, class Ctx>
void read_columns(RecordReader& r, T& out, LeftOut left_out, const Ctx& ctx) {
  RowFields<T>::visit(out, [&](const Column& c, auto& m, const auto&... codec) {
    if (!c.in_row) return;
    if constexpr ((ManyColumns<decltype(codec)> || ...)) {
      // The codec sees which of its columns are there (a column left out is not) and decides.
      auto x = read_many<std::remove_cvref_t<decltype(codec)>...>(
          [&](std::string_view n) { return left_out.has(n) ? nullptr : r.peek(n); }, r.source());
      if (!x)
        r.fail(std::move(x.error()));
      else
        m = std::move(*x);
    } else if (!left_out.has(c.name)) {
      read_column(r, c, m, ctx, codec...);
    }
  });
}

template <class U>
JsonValue column_value(const U& v) {
  if constexpr (std::is_same_v<U, Uuid>)
    return JsonValue(v.to_string());
  else
    return JsonValue(v);
}

// A JsonValue, or an expected one from a codec whose writer can fail.
template <class M, class... Codec>
auto write_column(const M& m, const Codec&...) {
  using U = typename Inner<M>::type;
  auto one = [](const U& v) {
    if constexpr (sizeof...(Codec) == 0)
      return column_value(v);
    else
      return (Codec::write(v), ...);
  };
  if constexpr (std::is_same_v<M, U>)
    return one(m);
  else
    return m ? JsonValue(one(*m)) : JsonValue();
}

// Sets the column of a member on `obj`, or each of a codec's several columns.
template <class M, class... Codec>
void set_column(JsonValue& obj, const Column& c, const M& m, const Codec&... codec) {
  if constexpr ((ManyColumns<Codec> || ...))
    (Codec::write(m, obj), ...);
  else
    obj.set(c.name, write_column(m, codec...));
}

}  // namespace row_detail

// Reads one row strictly into `out` (members of columns left out keep their values). The
// error is the first the source meets.
template <class T>
std::expected<void, JsonError> read_row_into(T& out, const JsonValue& v, JsonSource src, LeftOut left_out = {},
                                             std::string_view record_name = RowFields<T>::name) {
  RecordReader r(
      v, src, record_name, row_field_count<T>(left_out),
      RowFields<T>::unknown == UnknownKeys::Refuse ? RecordReader::Unknown::Refuse : RecordReader::Unknown::Ignore);
  row_detail::read_columns(r, out, left_out, NoContext{});
  return r.finish();
}

template <class T>
std::expected<T, JsonError> read_row(const JsonValue& v, JsonSource src, LeftOut left_out = {}) {
  T out{};
  if (auto ok = read_row_into(out, v, src, left_out); !ok) return std::unexpected(std::move(ok.error()));
  return out;
}

// Reads an object's columns by name, tolerantly: a column that lacks or does not read keeps
// its default, except a Required one, which leaves the whole row unread. The error is that of
// the first Required column in the list's order (its reader's, or "missing field `x`").
template <class T>
std::expected<T, JsonError> read_row_loose_checked(const JsonValue& obj) {
  if (!obj.is_object()) return std::unexpected(invalid_type(obj, JsonSource::Tree, "a map"));
  T out{};
  std::optional<JsonError> error;
  RowFields<T>::visit(out, [&](const Column& c, auto& m, const auto&... codec) {
    using U = typename row_detail::Inner<std::remove_cvref_t<decltype(m)>>::type;
    if (error || !c.in_row) return;
    auto take = [&](auto&& d) {
      if (d)
        m = std::move(*d);
      else if (c.need == ColumnNeed::Required)
        error = std::move(d.error());
    };
    if constexpr ((ManyColumns<decltype(codec)> || ...)) {
      take(row_detail::read_many<std::remove_cvref_t<decltype(codec)>...>(
          [&](std::string_view n) { return obj.find(n); }, JsonSource::Tree));
    } else if (const JsonValue* v = obj.find(c.name); !v) {
      if (c.need == ColumnNeed::Required) error = missing_field(c.name);
    } else if constexpr (sizeof...(codec) == 0) {
      take(decode<U>(*v, JsonSource::Tree));
    } else {
      take((std::remove_cvref_t<decltype(codec)>::read(*v, JsonSource::Tree), ...));
    }
  });
  if (error) return std::unexpected(std::move(*error));
  return out;
}

template <class T>
std::optional<T> read_row_loose(const JsonValue& obj) {
  auto row = read_row_loose_checked<T>(obj);
  if (!row) return std::nullopt;
  return std::move(*row);
}

// The codec of a member that is a record of its own list.
template <class T>
struct RowOf {
  static std::expected<T, JsonError> read(const JsonValue& v, JsonSource src) { return read_row<T>(v, src); }
  static JsonValue write(const T& row);
};

// The same for a record whose decode (kit/json_reader.h) checks more than its list does.
template <class T>
struct DecodedRow {
  static std::expected<T, JsonError> read(const JsonValue& v, JsonSource src) { return decode<T>(v, src); }
  static JsonValue write(const T& row) { return RowOf<T>::write(row); }
};

// The codec of a pair of functions: Read(value, source) -> std::expected<U, JsonError> and
// Write(member) -> JsonValue, or std::expected<JsonValue, JsonError> for a writer that can fail
// (its record is written by write_row_checked).
template <auto Read, auto Write>
struct FnCodec {
  static auto read(const JsonValue& v, JsonSource src) { return Read(v, src); }
  template <class U>
  static auto write(const U& m) {
    return Write(m);
  }
};
// A member read by its own decode (kit/json_reader.h) and written by Write.
template <class T, auto Write>
using Decoded = FnCodec<decode<T>, Write>;

// A float the writer stores as null when it is not finite; null reads as Fallback.
template <float Fallback>
struct F32OrNull {
  static std::expected<float, JsonError> read(const JsonValue& v, JsonSource src) {
    return decode_f32_or_null(v, src, Fallback);
  }
  static JsonValue write(float f) { return JsonValue(f); }
};

// A float within the 32-bit range: a number beyond it is out of range, as one beyond the
// double range is, so that it reads the same at every start (the writer would store it as null).
struct F32InRange {
  static std::expected<float, JsonError> read(const JsonValue& v, JsonSource src) {
    if (v.is_null()) return std::unexpected(invalid_type(v, src, "f32"));
    return decode_f32_or_null(v, src, 0.0f);
  }
  static JsonValue write(float f) { return JsonValue(f); }
};

// An optional member whose null reads as absent wherever it stands, by the codec C otherwise.
template <class C>
struct NullOr {
  static auto read(const JsonValue& v, JsonSource src) {
    using U = typename decltype(C::read(v, src))::value_type;
    using R = std::expected<std::optional<U>, JsonError>;
    if (v.is_null()) return R(std::nullopt);
    auto x = C::read(v, src);
    if (!x) return R(std::unexpected(std::move(x.error())));
    return R(std::move(*x));
  }
  template <class U>
  static auto write(const U& m) {
    return C::write(m);
  }
};

// A sequence ("a sequence" otherwise) whose elements travel by the codec C.
template <class C>
struct ListOf {
  static auto read(const JsonValue& v, JsonSource src) {
    using U = typename decltype(C::read(v, src))::value_type;
    using R = std::expected<std::vector<U>, JsonError>;
    if (!v.is_array()) return R(std::unexpected(invalid_type(v, src, "a sequence")));
    std::vector<U> out;
    out.reserve(v.size());
    for (const JsonValue& e : v.items()) {
      auto x = C::read(e, src);
      if (!x) return R(std::unexpected(std::move(x.error())));
      out.push_back(std::move(*x));
    }
    return R(std::move(out));
  }
  template <class U>
  static JsonValue write(const std::vector<U>& list) {
    JsonValue arr = JsonValue::array();
    for (const U& e : list) arr.push(C::write(e));
    return arr;
  }
};

enum class NoneIs : std::uint8_t { Null, Omitted };

// Sets every written column of `row` not left out on the object `obj`; an empty optional as
// null, or not at all.
template <class T>
void write_row_into(const T& row, JsonValue& obj, NoneIs none = NoneIs::Null, LeftOut left_out = {}) {
  RowFields<T>::visit(row, [&](const Column& c, const auto& m, const auto&... codec) {
    if constexpr (is_optional<std::remove_cvref_t<decltype(m)>>::value)
      if (!m && none == NoneIs::Omitted) return;
    if (c.written && !left_out.has(c.name)) row_detail::set_column(obj, c, m, codec...);
  });
}

// Sets on `obj` the columns of the members pick(column) takes, written by the row writer or
// not (a patch may clear what the server fills); pick may read the column's marks.
template <class T, class Pick>
void write_members_into(const T& row, JsonValue& obj, Pick&& pick) {
  RowFields<T>::visit(row, [&](const auto& c, const auto& m, const auto&... codec) {
    if (c.in_row && pick(c)) row_detail::set_column(obj, c, m, codec...);
  });
}

template <class T>
JsonValue write_row(const T& row, LeftOut left_out = {}) {
  JsonValue obj = JsonValue::object();
  obj.reserve(row_field_count<T>(left_out));
  write_row_into(row, obj, NoneIs::Null, left_out);
  return obj;
}

// write_row for a record with writers that can fail: the first failure, in list order.
template <class T>
std::expected<JsonValue, JsonError> write_row_checked(const T& row) {
  JsonValue obj = JsonValue::object();
  obj.reserve(row_field_count<T>());
  std::optional<JsonError> error;
  RowFields<T>::visit(row, [&](const Column& c, const auto& m, const auto&... codec) {
    if (error || !c.written) return;
    if constexpr ((ManyColumns<decltype(codec)> || ...)) {
      row_detail::set_column(obj, c, m, codec...);
    } else {
      auto x = row_detail::write_column(m, codec...);
      if constexpr (!requires { x.error(); }) {
        obj.set(c.name, JsonValue(std::move(x)));
      } else if (x) {
        obj.set(c.name, std::move(*x));
      } else {
        error = std::move(x.error());
      }
    }
  });
  if (error) return std::unexpected(std::move(*error));
  return obj;
}

template <class T>
JsonValue RowOf<T>::write(const T& row) {
  return write_row(row);
}

}  // namespace korvane::kit
