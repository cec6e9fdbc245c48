/*
 * Checks that one column list per record drives everything done with a row: the select text, the
 * column count, the strict and loose readers and the writers. Row, Stored and Inner list
 * references into a row, while Ranged lists member pointers, which lets its list also be walked
 * without a row. The tests read JSON, write the record back and compare texts or errors. Column
 * order in the lists is part of what is checked, because the select text follows it and array rows
 * are read by position.
 */
#include <gtest/gtest.h>

#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/row_io.h"

namespace kit = korvane::kit;
using kit::JsonSource;

namespace rowtest {

// Hours on the wire, seconds in the record.
struct Hours {
  // Two hours are stored as 7200 seconds and written as 2 again. The division in write drops part
  // hours, so 5400 would come out as 1.
  static std::expected<std::int64_t, kit::JsonError> read(const kit::JsonValue& v, JsonSource src) {
    auto h = kit::decode<std::int64_t>(v, src);
    if (!h) return std::unexpected(h.error());
    return *h * 3600;
  }
  static kit::JsonValue write(std::int64_t s) { return s / 3600; }
};

// Held is optional although Hours works on plain integers: the row code deals with the empty case
// and calls the codec only for a value. Seen is not optional, so a null there keeps 0.
struct Row {
  kit::Uuid id;
  std::string role = "user";
  std::optional<std::string> label;
  std::int64_t seen = 0;
  std::optional<std::int64_t> held;
  std::int64_t made = 0;
};

// A stored record: unknown keys refused, a nested record by its own list.
struct Inner {
  std::int64_t n = 0;
};
struct Stored {
  std::int64_t a = 1;
  std::optional<std::int64_t> hours;
  Inner inner;
};

// A record listed by member pointers: a range kept as two columns, a member carried beside the
// row, and marks of the record's own.
struct Range {
  std::int64_t from = 0, to = 0;
  // Needed to compare the whole range after the copy in the last test.
  bool operator==(const Range&) const = default;
};
struct Ranged {
  std::string name;
  Range range;
  std::int64_t count = 0;
  std::vector<std::int64_t> elsewhere;
  std::int64_t stamp = 0;
};
// A bit of the record's own, tested with & so that a column could carry other marks beside it.
constexpr unsigned kCopied = 1;

// "from" must be there; a missing "to" reads as "from".
struct RangeColumns {
  // The span given to read has one entry per name here, in this order, and an entry is null when
  // its column is missing. Changing the order means changing the indexes in read as well.
  static constexpr std::string_view columns[] = {"from", "to"};
  static std::expected<Range, kit::JsonError> read(std::span<const kit::JsonValue* const> v, JsonSource src) {
    // The codec decides what a missing column means, and its own message reaches the caller
    // unchanged, without a position.
    if (!v[0]) return std::unexpected(kit::JsonError{"no start", {}});
    auto from = kit::decode<std::int64_t>(*v[0], src);
    if (!from) return std::unexpected(from.error());
    // Only a missing "to" falls back: {"from":1} gives 1 to 1, but a "to" of the wrong type is an
    // error.
    auto to = v[1] ? kit::decode<std::int64_t>(*v[1], src) : from;
    if (!to) return std::unexpected(to.error());
    return Range{*from, *to};
  }
  static void write(const Range& r, kit::JsonValue& row) {
    row.set("from", r.from);
    row.set("to", r.to);
  }
};
struct Numbers {
  static std::expected<std::vector<std::int64_t>, kit::JsonError> read(const kit::JsonValue&, JsonSource) {
    return std::vector<std::int64_t>{};
  }
  static kit::JsonValue write(const std::vector<std::int64_t>&) { return kit::JsonValue::array(); }
};

}  // namespace rowtest

// Wrappers nest, so stamp is at once lenient, filled by the server and marked. The range member
// stands for two columns and elsewhere for none, which makes five columns out of five members.
KORVANE_ROW_MEMBERS(rowtest::Ranged, "Ranged") {
  using R = rowtest::Ranged;
  v(column("name"), &R::name), v(marked<rowtest::kCopied>(column("range")), &R::range, rowtest::RangeColumns{});
  // Because elsewhere is beside the row, its key in a JSON text is ignored and it is not written,
  // even when marked columns are asked for. The member walk still visits it.
  v(lenient("count"), &R::count), v(marked<rowtest::kCopied>(beside("elsewhere")), &R::elsewhere, rowtest::Numbers{});
  v(marked<rowtest::kCopied>(server_filled(lenient("stamp"))), &R::stamp);
}

KORVANE_ROW_FIELDS(rowtest::Inner, "Inner") { v(column("n"), row.n); }

// Unlike the list of Ranged, this one makes a key it does not name an error. The nested record is
// read through its own list, in object or array form.
KORVANE_ROW_FIELDS_REFUSING(rowtest::Stored, "Stored") {
  v(key_optional("a"), row.a), v(nullable("hours"), row.hours, rowtest::Hours{}),
      v(column("inner"), row.inner, RowOf<rowtest::Inner>{});
}

// This order fixes both the select text and the meaning of array rows: id, role, label, seen,
// held, made.
KORVANE_ROW_FIELDS(rowtest::Row, "Row") {
  v(column("id"), row.id), v(defaulted("role"), row.role), v(nullable("label"), row.label),
      v(nullable("seen"), row.seen), v(lenient("held"), row.held, rowtest::Hours{}),
      v(server_filled(column("made")), row.made);
}

namespace {

// Expected error columns depend on the 36 characters of this text. In
// {"id":"...","made":0,"made":1} the id ends at character 43 and the repeated key at 60, which is
// the column reported.
constexpr std::string_view kId = "67e55044-10b1-426f-9247-bb680e5fe0c8";

// The columns left out apply to the read alone; the row is then written in full. Made is added by
// hand because write_row omits server-filled columns, so the JSON could not show that it was read.
std::string read_text(std::string_view text, kit::LeftOut out = {}) {
  auto v = kit::parse_json(text);
  if (!v) return "parse: " + v.error().to_string();
  auto r = kit::read_row<rowtest::Row>(*v, JsonSource::Text, out);
  if (!r) return r.error().to_string();
  return kit::to_json_text(kit::write_row(*r)) + " made=" + std::to_string(r->made);
}

TEST(RowFields, SelectTextFollowsTheListLeavingOutNamedColumns) {
  EXPECT_EQ(kit::row_select<rowtest::Row>(), "select=id,role,label,seen,held,made");
  EXPECT_EQ(kit::row_select<rowtest::Row>({"label", "made"}), "select=id,role,seen,held");
  EXPECT_EQ(kit::row_field_count<rowtest::Row>({"held"}), 5u);
}

TEST(RowFields, ReadsEachNeedAsTheStrictReaderDoes) {
  const std::string id(kId);
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      // Defaults where keys are missing; the server-filled column is read back, never written.
      {R"({"id":")" + id + R"(","made":5})",
       R"({"held":null,"id":")" + id + R"(","label":null,"role":"user","seen":0} made=5)"},
      {R"({"id":")" + id + R"(","role":"admin","label":"x","seen":3,"held":2,"made":1})",
       R"({"held":2,"id":")" + id + R"(","label":"x","role":"admin","seen":3} made=1)"},
      // Null keeps the default for nullable and lenient columns.
      {R"({"id":")" + id + R"(","seen":null,"held":null,"made":0})",
       R"({"held":null,"id":")" + id + R"(","label":null,"role":"user","seen":0} made=0)"},
      {R"({"role":"x","made":0})", "missing field `id` at line 1 column 21"},
      {R"({"id":")" + id + R"(","made":0,"made":1})", "duplicate field `made` at line 1 column 60"},
      {R"({"id":")" + id + R"(","held":"2","made":0})", "invalid type: string \"2\", expected i64 at line 1 column 55"},
      // Array form: the count the errors name comes from the list.
      {R"([")" + id + R"(","admin","x",3,2,1,9])", "trailing characters at line 1 column 59"},
      {R"([")" + id + R"(","admin"])", "invalid length 2, expected struct Row with 6 elements at line 1 column 48"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_text(c.text), c.want) << c.text;
}

TEST(RowFields, ColumnsLeftOutAreNeitherReadNorCounted) {
  const std::string id(kId);
  // With label left out, the elements after "admin" move up one place: 3 goes to seen, 2 to held
  // and 1 to made. A sixth element is then one too many.
  EXPECT_EQ(read_text(R"([")" + id + R"(","admin",3,2,1])", {"label"}),
            R"({"held":2,"id":")" + id + R"(","label":null,"role":"admin","seen":3} made=1)");
  // The first 19 characters are exactly the message, so the position is not compared here.
  EXPECT_EQ(read_text(R"([")" + id + R"(","admin",3,2,1,0])", {"label"}).substr(0, 19), "trailing characters");
}

TEST(RowFields, StoredRecordNeedsInBothForms) {
  auto read = [](std::string_view text) -> std::string {
    auto v = kit::parse_json(text);
    if (!v) return "parse: " + v.error().to_string();
    auto r = kit::read_row<rowtest::Stored>(*v, JsonSource::Text);
    if (!r) return r.error().to_string();
    return kit::to_json_text(kit::write_row(*r));
  };
  // Columns point at the end of what was wrong: in {"a":null,...} the null ends at character 9,
  // and in {"inner":{}} the inner object closes at 11, where the missing `n` is noticed.
  const struct {
    std::string_view text, want;
  } cases[] = {
      {R"({"inner":{"n":2}})", R"({"a":1,"hours":null,"inner":{"n":2}})"},
      {R"({"a":null,"inner":{"n":2}})", "invalid type: null, expected i64 at line 1 column 9"},
      {R"({"hours":null,"inner":{"n":2},"b":0})",
       "unknown field `b`, expected one of `a`, `hours`, `inner` at line 1 column 33"},
      {R"({"inner":{}})", "missing field `n` at line 1 column 11"},
      // Array form: a key-optional or nullable element must be there; null keeps a nullable's default.
      {R"([3,null,[4]])", R"({"a":3,"hours":null,"inner":{"n":4}})"},
      {R"([3,2,[4]])", R"({"a":3,"hours":2,"inner":{"n":4}})"},
      {R"([3])", "invalid length 1, expected struct Stored with 3 elements at line 1 column 3"},
      {R"([])", "invalid length 0, expected struct Stored with 3 elements at line 1 column 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.want) << c.text;
}

TEST(RowFields, WriterLeavesOutColumnsAndEmptyOptionalsWhenAsked) {
  rowtest::Row row;
  row.held = 7200;
  // Made is absent without being named, since the server fills it. The empty label is written as
  // null by default, and 7200 seconds become 2.
  EXPECT_EQ(kit::to_json_text(kit::write_row(row, {"id", "role"})), R"({"held":2,"label":null,"seen":0})");
  kit::JsonValue obj = kit::JsonValue::object();
  // With Omitted, only an empty optional disappears; held has a value and stays.
  kit::write_row_into(row, obj, kit::NoneIs::Omitted);
  EXPECT_EQ(obj.find("label"), nullptr);
  EXPECT_NE(obj.find("held"), nullptr);
}

// A member of several columns is selected, counted, read and written as its columns; a member
// beside the row is none of these; marks and member pointers reach the record's own code.
TEST(RowFields, SeveralColumnsOneMemberAndMembersBesideTheRow) {
  using rowtest::Ranged;
  EXPECT_EQ(kit::row_select<Ranged>(), "select=name,from,to,count,stamp");
  EXPECT_EQ(kit::row_field_count<Ranged>(), 5u);
  // The parse result is dereferenced directly, so the texts given to both lambdas must be valid
  // JSON.
  auto strict = [](std::string_view text) -> std::string {
    auto r = kit::read_row<Ranged>(*kit::parse_json(text), JsonSource::Text);
    if (!r) return r.error().to_string();
    return kit::to_json_text(kit::write_row(*r)) + " stamp=" + std::to_string(r->stamp);
  };
  // The loose reader gives errors without positions, accepts objects only and turns an unreadable
  // lenient column into its default: a count of "y" becomes 0. A missing name or a range its codec
  // refuses still fails the row.
  auto loose = [](std::string_view text) -> std::string {
    auto r = kit::read_row_loose_checked<Ranged>(*kit::parse_json(text));
    if (!r) return r.error().to_string();
    return kit::to_json_text(kit::write_row(*r)) + " stamp=" + std::to_string(r->stamp);
  };
  const struct {
    std::string_view text, strict, loose;
  } cases[] = {
      {R"({"name":"a","from":1,"count":2,"stamp":3,"elsewhere":[1]})",
       R"({"count":2,"from":1,"name":"a","to":1} stamp=3)", R"({"count":2,"from":1,"name":"a","to":1} stamp=3)"},
      {R"({"name":"a","to":1})", "no start", "no start"},
      {R"({"name":"a","from":1,"to":"x","count":"y"})", R"(invalid type: string "x", expected i64 at line 1 column 29)",
       R"(invalid type: string "x", expected i64)"},
      {R"({"name":"a","from":1,"to":4,"count":"y"})", R"(invalid type: string "y", expected i64 at line 1 column 39)",
       R"({"count":0,"from":1,"name":"a","to":4} stamp=0)"},
      {R"({"from":1})", "missing field `name` at line 1 column 10", "missing field `name`"},
      {R"(["a",1,2,3,4])", R"({"count":3,"from":1,"name":"a","to":2} stamp=4)",
       "invalid type: sequence, expected a map"},
      // Array form: the codec's columns stand in the element count.
      {R"(["a",1])", R"({"count":0,"from":1,"name":"a","to":1} stamp=0)", "invalid type: sequence, expected a map"},
      {R"(["a",1,2,3,4,5])", "trailing characters at line 1 column 14", "invalid type: sequence, expected a map"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strict(c.text), c.strict) << c.text;
    EXPECT_EQ(loose(c.text), c.loose) << c.text;
  }

  // Filled by position, so the values rely on the order in which Ranged declares its members. Each
  // differs from its default, so a skipped copy shows.
  Ranged a{"a", {1, 2}, 3, {4}, 5};
  kit::JsonValue marked = kit::JsonValue::object();
  // The predicate picks the columns to write. Stamp appears here although write_row leaves it out,
  // so being filled by the server does not hold back a column chosen this way.
  kit::write_members_into(a, marked,
                          [](const auto& c) { return (kit::marks_of<decltype(c)> & rowtest::kCopied) != 0; });
  EXPECT_EQ(kit::to_json_text(marked), R"({"from":1,"stamp":5,"to":2})");
  Ranged b;
  // Some entries carry a codec after the member pointer and some do not; the trailing pack accepts
  // both. This copies members and not columns, so range moves as one value and elsewhere is copied
  // too, while name, which has no mark, stays empty.
  kit::RowFields<Ranged>::members([&](const auto& c, auto member, const auto&...) {
    if constexpr ((kit::marks_of<decltype(c)> & rowtest::kCopied) != 0) b.*member = a.*member;
  });
  EXPECT_EQ(b.range, a.range);
  EXPECT_EQ(b.elsewhere, a.elsewhere);
  EXPECT_EQ(b.stamp, 5);
  EXPECT_EQ(b.name, "");
}

}  // namespace
