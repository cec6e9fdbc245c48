/*
 * Checks read_record and write_row on records whose column lists attach codecs, types with a
 * static read and write that stand between a JSON value and a member. The lists below pair each
 * column's need with a member and perhaps a codec; read_record follows them, and also takes a
 * context, a step and an end from the caller. Results are compared as text, either the row written
 * back or the error, so one table covers success and failure.
 */
#include <gtest/gtest.h>

#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/row_codecs.h"

namespace kit = korvane::kit;
using kit::JsonSource;

namespace codectest {

enum class Scale { Unit, Kilo };

// A number read in the caller's scale (the context), written as it is.
struct Scaled {
  // The extra parameter receives the context given to read_record. Dash::read has none, yet both
  // stand in the list of Rec, so a codec takes the context only if it asks for it. With Kilo, 3 is
  // read as 3000 and written back as 3000, because write does not undo the scale.
  static std::expected<std::int64_t, kit::JsonError> read(const kit::JsonValue& v, JsonSource src, Scale s) {
    auto n = kit::decode<std::int64_t>(v, src);
    if (!n) return std::unexpected(n.error());
    return s == Scale::Kilo ? *n * 1000 : *n;
  }
  static kit::JsonValue write(std::int64_t n) { return n; }
};

// Null is "-" in the record; the codec sees it.
struct Dash {
  static std::expected<std::string, kit::JsonError> read(const kit::JsonValue& v, JsonSource src) {
    // Tested before the decode, so that a null becomes "-" instead of being decoded as a string.
    if (v.is_null()) return std::string("-");
    return kit::decode<std::string>(v, src);
  }
  static kit::JsonValue write(const std::string& s) { return s; }
};

// The member defaults are distinctive so that the expected texts show which columns were left
// untouched by a read.
struct Rec {
  std::string name;
  double limit = 7.5;
  std::string note = "none";
  std::int64_t size = 0;
};

struct Tagged {
  std::string tag = "t";
};

struct Noted {
  std::string note = "none";
};

}  // namespace codectest

// Four different needs: name must be present; limit must be present, but a null keeps 7.5; note
// may be missing from an object but not from an array; size may be missing from both. The order
// matters too, since arrays are read by position and errors list the names in this order.
KORVANE_ROW_FIELDS(codectest::Rec, "Rec") {
  v(column("name"), row.name), v(column("limit"), row.limit, NullAsDefault<double>{}),
      v(key_optional("note"), row.note, codectest::Dash{}), v(defaulted("size"), row.size, codectest::Scaled{});
}
KORVANE_ROW_FIELDS(codectest::Tagged, "Tagged") { v(key_optional("tag"), row.tag, codectest::Dash{}); }
// The same codec as in Tagged under another need: a nullable column handles null itself and keeps
// "none", while a key-optional one passes the null to Dash and gets "-".
KORVANE_ROW_FIELDS(codectest::Noted, "Noted") { v(nullable("note"), row.note, codectest::Dash{}); }

namespace {

// Parse errors get a prefix, so a mistyped case cannot be taken for an error of the record reader.
// NoStep and PlainFinish fill the places before the context.
std::string read_by_list(std::string_view text, kit::RecordRead opts = {}, codectest::Scale scale = {},
                         JsonSource src = JsonSource::Text) {
  auto v = kit::parse_json(text);
  if (!v) return "parse: " + v.error().to_string();
  auto r = kit::read_record<codectest::Rec>(*v, src, opts, kit::NoStep{}, kit::PlainFinish{}, scale);
  if (!r) return r.error().to_string();
  return kit::to_json_text(kit::write_row(*r));
}

TEST(RowCodecs, ReadsByTheListWithItsCountNeedsAndCodecs) {
  using codectest::Scale;
  const kit::RecordRead refuse{.unknown = kit::RecordReader::Unknown::Refuse};
  struct Case {
    std::string_view text;
    kit::RecordRead opts;
    Scale scale;
    std::string_view want;
  };
  // The columns in the errors can be counted in the text: in ["a",1,"n",2,5] the fifth element is
  // character 14, and the refused key `extra` ends at character 29.
  const Case cases[] = {
      {R"({"name":"a","limit":2})", {}, Scale::Unit, R"({"limit":2.0,"name":"a","note":"none","size":0})"},
      // Null keeps the member's default; a missing required key does not.
      {R"({"name":"a","limit":null})", {}, Scale::Unit, R"({"limit":7.5,"name":"a","note":"none","size":0})"},
      {R"({"name":"a"})", {}, Scale::Unit, "missing field `limit` at line 1 column 12"},
      // Key-optional with a codec: the object may leave the key out, the codec reads a null.
      {R"({"name":"a","limit":1,"note":null})", {}, Scale::Unit, R"({"limit":1.0,"name":"a","note":"-","size":0})"},
      {R"(["a",1,null])", {}, Scale::Unit, R"({"limit":1.0,"name":"a","note":"-","size":0})"},
      {R"(["a",1])", {}, Scale::Unit, "invalid length 2, expected struct Rec with 4 elements at line 1 column 7"},
      // The count that refuses extra elements is the list's.
      {R"(["a",1,"n",2,5])", {}, Scale::Unit, "trailing characters at line 1 column 14"},
      // The codec is handed the caller's context.
      {R"({"name":"a","limit":1,"size":3})", {}, Scale::Kilo, R"({"limit":1.0,"name":"a","note":"none","size":3000})"},
      {R"({"name":"a","limit":1,"extra":0})", refuse, Scale::Unit,
       "unknown field `extra`, expected one of `name`, `limit`, `note`, `size` at line 1 column 29"},
      {"[]",
       {.name = "Other"},
       Scale::Unit,
       "invalid length 0, expected struct Other with 4 elements at line 1 column 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_by_list(c.text, c.opts, c.scale), c.want) << c.text;
  // The same array read as a tree has no source positions, so the surplus element is reported by
  // length and without a line or column.
  EXPECT_EQ(read_by_list(R"(["a",1,"n",2,5])", {}, Scale::Unit, JsonSource::Tree),
            "invalid length 5, expected fewer elements in array");
}

TEST(RowCodecs, KeyOptionalCodecColumnIsRead) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{}", "t"},
      {R"({"tag":"x"})", "x"},
      {R"({"tag":null})", "-"},
      {"[]", "invalid length 0, expected struct Tagged with 1 element at line 1 column 2"},
  };
  // A missing key leaves the default "t" in place without calling the codec, but an empty array
  // fails, as leaving out is allowed for keys only.
  for (const auto& [text, want] : cases) {
    auto v = kit::parse_json(text);
    ASSERT_TRUE(v);
    auto r = kit::read_record<codectest::Tagged>(*v, JsonSource::Text);
    EXPECT_EQ(r ? r->tag : r.error().to_string(), want) << text;
  }
}

TEST(RowCodecs, NullableCodecColumnReadsAsReadRowReadsIt) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{}", "none"},
      {R"({"note":null})", "none"},
      {R"({"note":"x"})", "x"},
      {"[null]", "none"},
      {"[]", "invalid length 0, expected struct Noted with 1 element at line 1 column 2"},
  };
  auto text = [](const std::expected<codectest::Noted, kit::JsonError>& r) {
    return r ? r->note : r.error().to_string();
  };
  // Each text goes through both readers, which must agree on values and on errors.
  for (const auto& [json, want] : cases) {
    auto v = kit::parse_json(json);
    ASSERT_TRUE(v);
    EXPECT_EQ(text(kit::read_record<codectest::Noted>(*v, JsonSource::Text)), want) << json;
    EXPECT_EQ(text(kit::read_row<codectest::Noted>(*v, JsonSource::Text)), want) << json;
  }
}

TEST(RowCodecs, OwnStepRunsBeforeAnOwnEnd) {
  auto v = kit::parse_json(R"({"name":"a","limit":1,"extra":{"size":4}})");
  ASSERT_TRUE(v);
  bool ended_after_step = false;
  // The text has no `size` of its own, so the 4 expected below can come only from this step.
  // `extra` is not in the list and unknown keys are refused, yet the read must succeed once the
  // step has peeked at it.
  auto from_extra = [](kit::RecordReader& r, codectest::Rec& rec) {
    if (const kit::JsonValue* x = r.peek("extra")) rec.size = x->find("size")->as_i64();
  };
  // Takes the place of PlainFinish, so it has to call finish itself and hand its result back.
  auto end = [&](kit::RecordReader& r) {
    ended_after_step = true;
    return r.finish();
  };
  auto r = kit::read_record<codectest::Rec>(*v, JsonSource::Text, {.unknown = kit::RecordReader::Unknown::Refuse},
                                            from_extra, end, codectest::Scale::Unit);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->size, 4);
  EXPECT_TRUE(ended_after_step);
}

}  // namespace
