/*
 * Checks that writing a record straight to JSON text gives the same bytes as building a JSON tree
 * first and printing that. The records and codecs at the top, tied to column names by the
 * KORVANE_ROW_FIELDS lists, go through two helpers: one prints the tree from write_row_checked,
 * the other calls write_row_text. Both helpers turn a failure into an "error: " string, so the
 * test compares plain strings for success and failure alike. The read halves only complete the
 * codecs, since the test does nothing but write.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/row_text.h"

namespace kit = korvane::kit;
using kit::JsonSource;

namespace rowtext {

struct Point {
  double x = 0;
  float y = 0;
};

struct Range {
  std::int64_t from = 0, to = 0;
};

struct Rec {
  // Mixes the cases a string writer must treat differently: quotes and a backslash, control
  // characters with a short escape (\n, \t) and one without (\x01), and multi-byte UTF-8 text.
  std::string zeta = "say \"hi\"\n\t\x01 \u0645\u0631\u062d\u0628\u0627 \\";
  kit::Uuid id = *kit::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
  std::optional<std::string> none;
  std::optional<std::int64_t> some = -5;
  std::uint64_t big = std::numeric_limits<std::uint64_t>::max();
  std::int64_t least = std::numeric_limits<std::int64_t>::min();
  std::uint8_t small = 255;
  float f = 0.1f;
  // JSON has no number for NaN or infinity, -0.0 must keep its sign the same way in both writers,
  // and 5e-324 is the smallest positive double. The last three differ in magnitude, where a number
  // writer may switch between plain digits and an exponent.
  std::array<double, 7> odd = {std::nan(""), -std::numeric_limits<double>::infinity(), -0.0, 5e-324, 120.0, 1e21,
                               1.5e-7};
  float f_inf = std::numeric_limits<float>::infinity();
  bool yes = true;
  std::vector<Point> points = {{1.25, 2.5f}, {-0.0, std::nanf("")}};
  std::vector<Point> empty;
  Point one{3, 0.3f};
  std::optional<Point> maybe;
  std::vector<float> floats = {0.7f, std::nanf(""), 3.0f};
  std::int64_t seconds = 7200;
  std::int64_t doubled = 21;
  // Both go out under the key "dup", first and then last, so only "kept" may appear there.
  std::string first = "overtaken", last = "kept";
  std::int64_t made = 9;
  kit::JsonValue raw = [] {
    kit::JsonValue v = kit::JsonValue::object();
    v.set("b", kit::JsonValue::array());
    v.set("a", kit::JsonValue(1.0));
    return v;
  }();
  bool fail = false;
};

// A list with a codec of several columns, which the text writer leaves to the tree.
struct Ranged {
  std::string name = "r";
  Range range{1, 2};
};

struct Hours {
  static std::expected<std::int64_t, kit::JsonError> read(const kit::JsonValue& v, JsonSource src) {
    return kit::decode<std::int64_t>(v, src);
  }
  // Whole hours by integer division: the 7200 in Rec becomes 2, and a remainder would be dropped.
  static kit::JsonValue write(std::int64_t s) { return s / 3600; }
};
struct RangeColumns {
  static constexpr std::string_view columns[] = {"to", "from"};
  static std::expected<Range, kit::JsonError> read(std::span<const kit::JsonValue* const>, JsonSource) {
    return Range{};
  }
  static void write(const Range& r, kit::JsonValue& row) {
    row.set("to", r.to);
    row.set("from", r.from);
  }
};

std::expected<std::int64_t, kit::JsonError> read_i64(const kit::JsonValue& v, JsonSource src) {
  return kit::decode<std::int64_t>(v, src);
}
kit::JsonValue doubled_value(std::int64_t n) { return kit::JsonValue(n * 2); }
// The one codec function here that can refuse to write: true gives the error and false gives the
// JSON value false. It lets a test make a record fail by setting a single field.
std::expected<kit::JsonValue, kit::JsonError> checked_value(const bool& fail) {
  if (fail) return std::unexpected(kit::JsonError{"cannot write", {}});
  return kit::JsonValue(false);
}
std::expected<std::array<double, 7>, kit::JsonError> read_odd(const kit::JsonValue&, JsonSource) {
  return std::array<double, 7>{};
}
kit::JsonValue odd_value(const std::array<double, 7>& a) {
  kit::JsonValue arr = kit::JsonValue::array();
  for (double d : a) arr.push(kit::JsonValue(d));
  return arr;
}
std::expected<bool, kit::JsonError> read_bool(const kit::JsonValue& v, JsonSource src) {
  return kit::decode<bool>(v, src);
}

}  // namespace rowtext

// The text form of doubled_value, as a record's own code gives one.
template <>
struct kit::FnText<rowtext::doubled_value> {
  // Must append exactly what doubled_value would print as a tree value, or the two writers part
  // ways: 21 gives 42 in both. The unnamed int goes unused, as a bare number looks the same at any
  // nesting level.
  static bool write(std::string& out, std::int64_t n, int) {
    kit::append_json_i64(out, n * 2);
    return true;
  }
};

// The columns are listed in the reverse of the struct's member order, and both writers must still
// agree on the order of keys.
KORVANE_ROW_FIELDS(rowtext::Point, "Point") { v(column("y"), row.y, F32OrNull<0.0f>{}), v(column("x"), row.x); }

KORVANE_ROW_FIELDS(rowtext::Rec, "Rec") {
  using namespace rowtext;
  // The order of this list matters for the repeated key: "dup" is bound to first and later to
  // last, and the later one wins. "Dup" differs in case, so it is a key of its own.
  v(column("zeta"), row.zeta), v(column("id"), row.id), v(nullable("none"), row.none), v(column("some"), row.some),
      v(column("big"), row.big), v(column("least"), row.least), v(column("small"), row.small), v(column("f"), row.f),
      v(column("odd"), row.odd, FnCodec<read_odd, odd_value>{}), v(column("f_inf"), row.f_inf),
      v(column("yes"), row.yes), v(column("points"), row.points, ListOf<RowOf<Point>>{}),
      v(column("empty"), row.empty, ListOf<RowOf<Point>>{}), v(column("one"), row.one, DecodedRow<Point>{}),
      v(column("maybe"), row.maybe, RowOf<Point>{}), v(column("floats"), row.floats, ListOf<F32OrNull<0.0f>>{}),
      v(column("hours"), row.seconds, Hours{}), v(column("doubled"), row.doubled, FnCodec<read_i64, doubled_value>{}),
      v(column("dup"), row.first), v(column("Dup"), row.first), v(column("dup"), row.last),
      v(server_filled(column("made")), row.made), v(column("k\"ey"), row.yes), v(column("raw"), row.raw),
      v(column("fail"), row.fail, FnCodec<read_bool, checked_value>{});
}

KORVANE_ROW_FIELDS(rowtext::Ranged, "Ranged") {
  v(column("name"), row.name), v(column("range"), row.range, rowtext::RangeColumns{});
}

namespace {

template <class T>
std::string tree_text(const T& row, int level) {
  auto v = kit::write_row_checked(row);
  if (!v) return "error: " + v.error().to_string();
  std::string out = "[";
  kit::write_json(out, *v, kit::JsonStyle::Pretty, level);
  return out;
}

template <class T>
std::string straight_text(const T& row, int level) {
  std::string out = "[";
  auto ok = kit::write_row_text(out, row, level);
  // A failed write reports whatever was added to the text: if out is no longer just "[", the
  // leftover is put after the message and the comparison in the test fails.
  if (!ok) return "error: " + ok.error().to_string() + (out == "[" ? "" : " after " + out);
  return out;
}

// Every kind of column written straight to text gives the tree writer's bytes at any nesting
// level: key order with the last of a repeated key, escapes, number texts, nulls, nested records
// and lists, codecs with and without a text form; a failing column gives the tree's error and
// leaves the text as it was.
TEST(RowText, SameBytesAsTheTreeWriter) {
  rowtext::Rec rec;
  rowtext::Rec filled;
  // Turns the optional columns round from their defaults: none now holds a string, which is empty
  // but present, some holds nothing, and maybe holds a record with a NaN and a float too small for
  // normal precision.
  filled.none = "";
  filled.some.reset();
  filled.maybe = rowtext::Point{std::nan(""), -1e-40f};
  filled.empty = {{}};
  rowtext::Rec failing;
  failing.fail = true;
  for (int level : {0, 1, 3}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(straight_text(rec, level), tree_text(rec, level));
    EXPECT_EQ(straight_text(filled, level), tree_text(filled, level));
    EXPECT_EQ(straight_text(rowtext::Ranged{}, level), tree_text(rowtext::Ranged{}, level));
    // Compared with the bare message rather than with tree_text, so an " after " part from text
    // left behind cannot go unnoticed.
    EXPECT_EQ(straight_text(failing, level), "error: cannot write");
  }
  // Agreement alone would also hold if both writers were wrong in the same way, so two results are
  // pinned as literal text: 21 doubled, and the last value of the repeated key.
  EXPECT_NE(straight_text(rec, 0).find("\"doubled\": 42"), std::string::npos);
  EXPECT_NE(straight_text(rec, 0).find("\"dup\": \"kept\""), std::string::npos);
}

}  // namespace
