#pragma once
// One field list per backend row type. A row type lists its columns once, in the table's
// order, at global scope:
//
//   KORVANE_ROW_FIELDS(korvane::app::Foo, "Foo") {  // the record name of reader errors
//     v(column("id"), row.id), v(nullable("label"), row.label);
//   }
//
// The list calls v(column, member) once per column, or v(column, member, codec) for a member
// that travels in another form (a codec has static `read(const JsonValue&, JsonSource) ->
// std::expected<U, JsonError>` and `write(const U&) -> JsonValue`, U the member's type or the
// type inside its optional). From that one list come the strict reader (read_row, with the
// field count its errors name) and the writer (write_row), both in kit/row_io.h, and the
// column list of a select (row_select). A query that asks for fewer columns names the ones it
// leaves out. A stored record lists its fields the same way; KORVANE_ROW_FIELDS_REFUSING
// makes its reader refuse keys the list does not name. A nested record travels by its own
// list through the codec RowOf<T> (kit/row_io.h).
//
// A member that is several columns of the row (say, a condition kept as its kind, symbol and
// payload) has a codec of several columns: `static constexpr std::string_view columns[]` names
// them, read(std::span<const JsonValue* const> values, JsonSource) gets their values in that
// order (nullptr where a column is missing) and write(const U&, JsonValue& row) sets them all.
// Its entry's column names the member; the select, the field count and the readers take the
// codec's columns. A member the record carries beside its row (it travels in another table)
// is listed as beside("name"): code that takes members by the list sees it, the readers, the
// writers and the select pass it over (a codec of its own still gives it a form, as every
// visitor is compiled for every entry).
//
// Code of a record's own may group its members (the ones a window edits, the ones a link
// carries): marked<Bits>(column) gives a column whose `marks` the visitor sees at compile time
// (marks_of, taking the column as `const auto&`); the kit's own visitors ignore them. A record
// whose members code elsewhere takes by pointer (copying the edited ones from one record to
// another) lists them by pointer with KORVANE_ROW_MEMBERS:
//
//   KORVANE_ROW_MEMBERS(korvane::app::Foo, "Foo") { v(column("id"), &korvane::app::Foo::id); }
//
// RowFields<Foo>::members(v) then hands out the pointers, and visit is made from it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace korvane::kit {

enum class ColumnNeed : std::uint8_t {
  Required,     // the key must be there; an optional member still takes null
  Defaulted,    // a missing key, or an array ending before it, keeps the member's default
  Nullable,     // a missing key or null keeps the default; in array form the element must be there
  Lenient,      // a missing key, an array ending before it, or null keeps the default
  KeyOptional,  // a missing key keeps the default; in array form the element must be there
};

enum class UnknownKeys : std::uint8_t { Ignore, Refuse };

struct Column {
  std::string_view name;
  ColumnNeed need = ColumnNeed::Required;
  bool written = true;  // false: the server fills it; read back, never sent
  bool in_row = true;   // false: listed beside the row, neither read, written nor selected
};

constexpr Column column(std::string_view name) { return {name}; }
constexpr Column defaulted(std::string_view name) { return {name, ColumnNeed::Defaulted}; }
constexpr Column nullable(std::string_view name) { return {name, ColumnNeed::Nullable}; }
constexpr Column lenient(std::string_view name) { return {name, ColumnNeed::Lenient}; }
constexpr Column key_optional(std::string_view name) { return {name, ColumnNeed::KeyOptional}; }
constexpr Column server_filled(Column c) {
  c.written = false;
  return c;
}
constexpr Column beside(std::string_view name) { return {name, ColumnNeed::Defaulted, false, false}; }

template <unsigned Marks>
struct Marked : Column {
  static constexpr unsigned marks = Marks;
};
template <unsigned Marks>
constexpr Marked<Marks> marked(Column c) {
  return {c};
}
// The marks of a column's type (0 for a plain column).
template <class C>
constexpr unsigned marks_of = [] {
  if constexpr (requires { std::remove_cvref_t<C>::marks; })
    return std::remove_cvref_t<C>::marks;
  else
    return 0u;
}();

template <class Codec>
concept ManyColumns = requires {
  std::remove_cvref_t<Codec>::columns;
};

template <class T>
struct RowFields;

// Specialises RowFields for Type; the braces that follow are the body of its visit(row, v).
#define KORVANE_ROW_FIELDS_WITH(Type, record_name, unknown_keys)       \
  template <>                                                          \
  struct korvane::kit::RowFields<Type> {                               \
    static constexpr std::string_view name = record_name;              \
    static constexpr korvane::kit::UnknownKeys unknown = unknown_keys; \
    template <class R, class V>                                        \
    static constexpr void visit(R& row, V&& v);                        \
  };                                                                   \
  template <class R, class V>                                          \
  constexpr void korvane::kit::RowFields<Type>::visit(R& row, V&& v)
// The same from a list of member pointers; the braces that follow are the body of members(v).
#define KORVANE_ROW_MEMBERS_WITH(Type, record_name, unknown_keys)                                      \
  template <>                                                                                          \
  struct korvane::kit::RowFields<Type> {                                                               \
    static constexpr std::string_view name = record_name;                                              \
    static constexpr korvane::kit::UnknownKeys unknown = unknown_keys;                                 \
    template <class V>                                                                                 \
    static constexpr void members(V&& v);                                                              \
    template <class R, class V>                                                                        \
    static constexpr void visit(R& row, V&& v) {                                                       \
      members([&](const auto& c, auto member, const auto&... codec) { v(c, row.*member, codec...); }); \
    }                                                                                                  \
  };                                                                                                   \
  template <class V>                                                                                   \
  constexpr void korvane::kit::RowFields<Type>::members(V&& v)
#define KORVANE_ROW_MEMBERS(Type, record_name) \
  KORVANE_ROW_MEMBERS_WITH(Type, record_name, korvane::kit::UnknownKeys::Ignore)
#define KORVANE_ROW_FIELDS(Type, record_name) \
  KORVANE_ROW_FIELDS_WITH(Type, record_name, korvane::kit::UnknownKeys::Ignore)
#define KORVANE_ROW_FIELDS_REFUSING(Type, record_name) \
  KORVANE_ROW_FIELDS_WITH(Type, record_name, korvane::kit::UnknownKeys::Refuse)

// Columns a query does not ask for, by name (a few at most).
class LeftOut {
 public:
  constexpr LeftOut() = default;
  constexpr LeftOut(std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) {
      if (count_ == names_.size()) throw "too many columns left out";
      names_[count_++] = n;
    }
  }
  constexpr bool has(std::string_view name) const {
    for (std::size_t i = 0; i < count_; ++i)
      if (names_[i] == name) return true;
    return false;
  }

 private:
  std::array<std::string_view, 6> names_{};
  std::size_t count_ = 0;
};

// Calls f(column) for each column of T not left out, in the list's order (each of a codec's
// several columns, under the entry's need).
template <class T, class F>
void for_each_column(F&& f, LeftOut out = {}) {
  T probe{};
  RowFields<T>::visit(probe, [&](const Column& c, auto&, const auto&... codec) {
    if (!c.in_row) return;
    if constexpr ((ManyColumns<decltype(codec)> || ...)) {
      for (std::string_view name : (std::remove_cvref_t<decltype(codec)>::columns, ...)) {
        Column one = c;
        one.name = name;
        if (!out.has(name)) f(one);
      }
    } else if (!out.has(c.name)) {
      f(c);
    }
  });
}

template <class T>
std::size_t row_field_count(LeftOut out = {}) {
  std::size_t n = 0;
  for_each_column<T>([&](const Column&) { ++n; }, out);
  return n;
}

// "id,name,..."
template <class T>
std::string row_columns(LeftOut out = {}) {
  std::string s;
  for_each_column<T>(
      [&](const Column& c) {
        if (!s.empty()) s += ',';
        s += c.name;
      },
      out);
  return s;
}

// "select=id,name,..."
template <class T>
std::string row_select(LeftOut out = {}) {
  return "select=" + row_columns<T>(out);
}

}  // namespace korvane::kit
