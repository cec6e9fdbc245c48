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
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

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

// Calls f(column) for each column of T not left out, in the list's order.
template <class T, class F>
void for_each_column(F&& f, LeftOut out = {}) {
  T probe{};
  RowFields<T>::visit(probe, [&](const Column& c, auto&, auto&&...) {
    if (!out.has(c.name)) f(c);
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
