#pragma once
// Reading a record by its one field list (kit/row_fields.h) where read_row is not enough:
// another record name, unknown keys refused, a step of the record's own before the end, or
// an end of its own. The field count the errors name still comes from the list.
//
//   return kit::read_record<Quote>(v, src, {.unknown = kit::RecordReader::Unknown::Refuse});
//
// Every column reads by its own need, as read_row reads it (a column whose codec reads null
// itself is key_optional). A codec whose read takes a third argument is handed the caller's
// context (say, how the record was handed over), so a nested record can be read the way its
// parent is. A codec that reads std::optional of the member's type leaves the member as it is
// (its default) where it reads nothing.
#include <expected>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "korvane-core/kit/row_io.h"

namespace korvane::kit {

struct RecordRead {
  std::string_view name = {};  // empty: the list's record name
  RecordReader::Unknown unknown = RecordReader::Unknown::Ignore;
  LeftOut left_out = {};
};

// The steps read_record takes when the caller names none.
struct NoStep {
  template <class T>
  void operator()(RecordReader&, T&) const {}
};
struct PlainFinish {
  std::expected<void, JsonError> operator()(RecordReader& r) const { return r.finish(); }
};

// A member whose null reads as its default (the writer stores a non-finite number as null);
// any other value reads as T.
template <class T>
struct NullAsDefault {
  static std::expected<std::optional<T>, JsonError> read(const JsonValue& v, JsonSource s) {
    if (v.is_null()) return std::optional<T>{};
    auto x = decode<T>(v, s);
    if (!x) return std::unexpected(std::move(x.error()));
    return std::optional<T>(std::move(*x));
  }
  static JsonValue write(const T& x) { return JsonValue(x); }
};

// Reads T by its list into `out` (members of columns left out keep their values). then(r, out)
// runs after the columns; finish(r) ends the read; ctx goes to the codecs that take one.
template <class T, class Then = NoStep, class Finish = PlainFinish, class Ctx = NoContext>
std::expected<void, JsonError> read_record_into(T& out, const JsonValue& v, JsonSource src, RecordRead opts = {},
                                                Then&& then = {}, Finish&& finish = {}, const Ctx& ctx = {}) {
  RecordReader r(v, src, opts.name.empty() ? RowFields<T>::name : opts.name, row_field_count<T>(opts.left_out),
                 opts.unknown);
  row_detail::read_columns(r, out, opts.left_out, ctx);
  then(r, out);
  return finish(r);
}

template <class T, class Then = NoStep, class Finish = PlainFinish, class Ctx = NoContext>
std::expected<T, JsonError> read_record(const JsonValue& v, JsonSource src, RecordRead opts = {}, Then&& then = {},
                                        Finish&& finish = {}, const Ctx& ctx = {}) {
  T out{};
  if (auto ok = read_record_into(out, v, src, opts, std::forward<Then>(then), std::forward<Finish>(finish), ctx); !ok)
    return std::unexpected(std::move(ok.error()));
  return out;
}

}  // namespace korvane::kit
