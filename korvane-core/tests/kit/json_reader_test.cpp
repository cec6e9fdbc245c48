#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <thread>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_scan.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/number_text.h"

namespace kit = korvane::kit;
using kit::JsonSource;

namespace testrec {
struct WorldPoint {
  double candle_idx = 0;
  double price = 0;
};
std::expected<WorldPoint, kit::JsonError> json_decode(std::type_identity<WorldPoint>, const kit::JsonValue& v,
                                                      JsonSource src) {
  kit::RecordReader r(v, src, "WorldPoint", 2);
  WorldPoint p{r.field<double>("candle_idx"), r.field<double>("price")};
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return p;
}

struct Style {
  float width = 0;
  std::optional<std::array<float, 4>> fill;
  uint32_t count = 7;
};
std::expected<Style, kit::JsonError> json_decode(std::type_identity<Style>, const kit::JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "Style", 3);
  Style s;
  s.width = r.field<float>("width");
  s.fill = r.optional_field<std::array<float, 4>>("fill");
  s.count = r.field_or<uint32_t>("count", 7);
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return s;
}

struct Wrap {
  double x = 0;
};
std::expected<Wrap, kit::JsonError> json_decode(std::type_identity<Wrap>, const kit::JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "Wrap", 1);
  Wrap w{r.field<double>("x")};
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return w;
}
}  // namespace testrec

namespace {

std::string text_error(std::string_view text) {
  auto r = kit::read_json_text<testrec::WorldPoint>(text);
  return r ? std::string("ok") : r.error().to_string();
}

std::string tree_error(std::string_view text) {
  auto v = kit::parse_json(text);
  if (!v) return "parse: " + v.error().to_string();
  auto r = kit::decode<testrec::WorldPoint>(*v, JsonSource::Tree);
  return r ? std::string("ok") : r.error().to_string();
}

TEST(JsonParse, SyntaxErrorsCarryLineAndColumn) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"[1, 2", "EOF while parsing a list at line 1 column 5"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"\n  nul", "EOF while parsing a value at line 2 column 5"},
      {"tru e", "expected ident at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"@", "expected value at line 1 column 1"},
  };
  for (auto [text, want] : cases) {
    auto r = kit::parse_json(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().to_string(), want) << text;
  }
}

TEST(JsonParse, NumbersKeepTheirKindAndStringsDecode) {
  auto v = kit::parse_json(
      R"([0, 18446744073709551615, -9223372036854775808, -0, 1.5, 3.0, 1e400, 18446744073709551616, "\u00e9\ud83d\ude00"])");
  ASSERT_TRUE(v);
  auto it = v->items();
  EXPECT_EQ(it[0].kind(), kit::JsonKind::UInt);
  EXPECT_EQ(it[1].as_u64(), UINT64_MAX);
  EXPECT_EQ(it[2].kind(), kit::JsonKind::Int);
  EXPECT_EQ(it[2].as_i64(), INT64_MIN);
  EXPECT_EQ(it[3].kind(), kit::JsonKind::Float);  // -0 is a float on the wire
  EXPECT_TRUE(std::signbit(it[3].as_f64()));
  EXPECT_EQ(it[5].kind(), kit::JsonKind::Float);
  EXPECT_TRUE(it[6].out_of_range());
  EXPECT_EQ(it[7].kind(), kit::JsonKind::Float);
  EXPECT_EQ(it[8].as_string(), "\xC3\xA9\xF0\x9F\x98\x80");
}

// Integers of every length, alone and with text after them (digits are read eight at a time
// where eight bytes remain): each keeps its exact value, and past 2^64 - 1 it reads as a float.
TEST(JsonParse, IntegersOfEveryLengthKeepTheirValue) {
  std::mt19937_64 rng(5);
  std::vector<std::string> texts = {"18446744073709551615", "18446744073709551616", "18446744073709551619",
                                    "18446744073709551620", "99999999999999999999", "100000000000000000000"};
  for (int len = 1; len <= 20; ++len)
    for (int k = 0; k < 50; ++k) {
      std::string t(1, static_cast<char>('1' + rng() % 9));
      while (static_cast<int>(t.size()) < len) t.push_back(static_cast<char>('0' + rng() % 10));
      texts.push_back(t);
    }
  for (const std::string& t : texts) {
    uint64_t want = 0;
    const bool fits = std::from_chars(t.data(), t.data() + t.size(), want).ec == std::errc();
    for (const std::string& doc : {t, "[" + t + ", 12345678]", "-" + t + "          "}) {
      auto v = kit::parse_json(doc);
      ASSERT_TRUE(v) << doc;
      const kit::JsonValue& n = v->is_array() ? v->items()[0] : *v;
      const bool negative = doc[0] == '-';
      if (!fits || (negative && want > uint64_t{1} << 63)) {
        ASSERT_EQ(n.kind(), kit::JsonKind::Float) << doc;
        EXPECT_EQ(n.as_f64(), (negative ? -1 : 1) * kit::parse_decimal_double(t)) << doc;
      } else if (negative) {
        ASSERT_EQ(n.kind(), kit::JsonKind::Int) << doc;
        EXPECT_EQ(static_cast<uint64_t>(n.as_i64()), 0 - want) << doc;
      } else {
        ASSERT_EQ(n.kind(), kit::JsonKind::UInt) << doc;
        EXPECT_EQ(n.as_u64(), want) << doc;
      }
    }
  }
}

// A node holds a string, a container or a number in the same bytes: copies, moves and
// assignments between every pair of kinds leave each value whole, and only strings read as text.
TEST(JsonValue, EveryKindTakesTheSlotOfEveryOther) {
  const std::string long_text(40, 'y');
  auto parsed = kit::parse_json(R"({"a": ["s", ")" + long_text + R"(", {"k": "v"}], "b": 2})");
  ASSERT_TRUE(parsed);
  const std::vector<kit::JsonValue> kinds = {kit::JsonValue(),          kit::JsonValue(true), kit::JsonValue(7u),
                                             kit::JsonValue(-7),        kit::JsonValue(2.5),  kit::JsonValue("short"),
                                             kit::JsonValue(long_text), parsed->items()[0],   *parsed};
  for (size_t a = 0; a < kinds.size(); ++a) {
    const bool text = kinds[a].is_string();
    EXPECT_EQ(kinds[a].as_string().empty(), !text) << a;
    kit::JsonValue mutable_copy = kinds[a];
    mutable_copy.as_string() += "!";
    EXPECT_EQ(mutable_copy == kinds[a], !text) << a;  // a non-string's text is nobody's
    EXPECT_EQ(mutable_copy.is_string(), text) << a;
    for (size_t b = 0; b < kinds.size(); ++b) {
      kit::JsonValue slot = kinds[b];
      slot = kinds[a];
      EXPECT_EQ(slot, kinds[a]) << a << " over " << b;
      kit::JsonValue from = kinds[a];
      kit::JsonValue moved_slot = kinds[b];
      moved_slot = std::move(from);
      EXPECT_EQ(moved_slot, kinds[a]) << a << " over " << b;
      kit::JsonValue moved(std::move(moved_slot));
      EXPECT_EQ(moved, kinds[a]) << a << " over " << b;
    }
  }
  // A container replaced by its own string child, and a string child by its container's copy.
  kit::JsonValue list = parsed->items()[0];
  list = std::move(list.items()[1]);
  EXPECT_EQ(list.as_string(), long_text);
  kit::JsonValue holder = parsed->items()[0];
  holder.items()[0] = holder;
  EXPECT_EQ(holder.items()[0], parsed->items()[0]);
  EXPECT_EQ(holder.items()[1].as_string(), long_text);
}

// Strings with and without escapes, as keys and values, side by side and across nesting levels:
// each keeps exactly its own bytes. A text that fails after containers have closed gives its error.
TEST(JsonParse, StringsKeepTheirBytesWithEscapesAnywhere) {
  const std::string long_plain(40, 'p');
  const std::string text = R"({"a\"b": ["x", "\ty\n", "caf\u00e9 \u00e9t\u00e9", ")"
                           "\xC3\xA9t\xC3\xA9"
                           R"(", ")" +
                           long_plain + R"(", "\\)" + long_plain +
                           R"(\/"], "plain": {"k\u0041": "", "\"": "\"", "z": "end\\"}})";
  auto v = kit::parse_json(text);
  ASSERT_TRUE(v) << v.error().to_string();
  ASSERT_EQ(v->size(), 2u);
  EXPECT_EQ(v->keys()[0], "a\"b");
  const std::vector<std::string> want = {
      "x", "\ty\n", "caf\xC3\xA9 \xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", long_plain, "\\" + long_plain + "/"};
  const auto items = v->items()[0].items();
  ASSERT_EQ(items.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(items[i].as_string(), want[i]) << i;
  const kit::JsonValue& plain = v->items()[1];
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain.keys()[0], "kA");
  EXPECT_EQ(plain.items()[0].as_string(), "");
  EXPECT_EQ(plain.keys()[1], "\"");
  EXPECT_EQ(plain.items()[1].as_string(), "\"");
  EXPECT_EQ(plain.find("z")->as_string(), "end\\");
  EXPECT_FALSE(plain.keys_in_order());  // "kA" before "\""

  const struct {
    std::string text;
    std::string error;
  } broken[] = {
      {R"([{"a": ["\u00e9", ")" + long_plain + R"("]}, {"b": [1, 2]}, tru])", "expected ident at line 1 column 83"},
      {R"({"x": {"y": [")" + long_plain + R"("]}, "z": "\q"})", "invalid escape at line 1 column 67"},
      {R"({"x": [[], {}], "y": ")" + long_plain, "EOF while parsing a string at line 1 column 62"},
  };
  for (const auto& b : broken) {
    auto r = kit::parse_json(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().to_string(), b.error) << b.text;
    auto t = kit::parse_json_members_as_trees(b.text);
    ASSERT_FALSE(t) << b.text;
    EXPECT_EQ(t.error(), r.error()) << b.text;
  }
}

// Key positions belong to the member: they follow it when set() shifts members, stay with
// the slot when its value is replaced, and new or built members have none.
TEST(JsonParse, KeyPositionsFollowTheirMembers) {
  auto v = kit::parse_json("{\"b\": 1,\n \"d\": {\"x\": 2}, \"c\": 1.5}");
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->keys_in_order());
  const kit::JsonPos b{1, 4}, d{2, 4}, c{2, 19};
  EXPECT_EQ(v->key_end_pos(0), b);
  EXPECT_EQ(v->key_end_pos(1), d);
  EXPECT_EQ(v->key_end_pos(2), c);
  EXPECT_EQ(v->items()[1].key_end_pos(0), (kit::JsonPos{2, 10}));
  EXPECT_EQ(v->items()[0].key_end_pos(0), kit::JsonPos{});  // not an object
  EXPECT_EQ(v->key_end_pos(3), kit::JsonPos{});
  kit::JsonValue doc = *v;
  doc.set("a", 0);                 // the members take key order, then every one shifts
  doc.set("b", kit::JsonValue());  // replaced in place
  ASSERT_EQ(doc.size(), 4u);
  EXPECT_EQ(doc.key_end_pos(0), kit::JsonPos{});
  EXPECT_EQ(doc.key_end_pos(1), b);
  EXPECT_EQ(doc.key_end_pos(2), c);
  EXPECT_EQ(doc.key_end_pos(3), d);
  doc.items()[3] = v->items()[2];  // assigning a value keeps the slot's position
  EXPECT_EQ(doc.key_end_pos(3), d);
  kit::JsonValue built = kit::JsonValue::object();
  built.set("k", v->items()[1]);
  EXPECT_EQ(built.key_end_pos(0), kit::JsonPos{});
  EXPECT_EQ(kit::JsonValue(*v).to_tree().key_end_pos(0), kit::JsonPos{});
  // Floats read as no integer and as false, integers as no float bits.
  const kit::JsonValue& f = v->items()[2];
  EXPECT_EQ(f.as_f64(), 1.5);
  EXPECT_EQ(f.as_u64(), 0u);
  EXPECT_EQ(f.as_i64(), 0);
  EXPECT_FALSE(f.as_bool());
  EXPECT_EQ(v->items()[0].as_f64(), 1.0);
  EXPECT_EQ(kit::JsonValue(-0.0), kit::JsonValue(0.0));
}

// Key order is byte order (bytes above 0x7f sort last); a repeated key is out of order.
TEST(JsonParse, KeyOrderIsByteOrder) {
  const std::pair<std::string_view, bool> cases[] = {
      {R"({"a": 1, "b": 2, "bb": 3})", true}, {R"({"ab": 1, "aa": 2})", false}, {R"({"z": 1, "é": 2})", true},
      {R"({"é": 1, "z": 2})", false},         {R"({"a": 1, "a": 2})", false},   {R"({"": 1, "a": 2})", true},
  };
  for (auto [text, ordered] : cases) {
    auto v = kit::parse_json(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(v->keys_in_order(), ordered) << text;
    EXPECT_EQ(kit::JsonValue(*v).to_tree().keys_in_order(), true) << text;
  }
}

// A large object out of key order, repeated keys among them, becomes the value tree the
// writer gives: every key once, in byte order, holding its last value.
TEST(JsonParse, LargeObjectOutOfOrderToTree) {
  constexpr uint32_t kKeys = 50000;
  std::string text = "{";
  uint64_t x = 88172645463325252ULL;
  std::vector<uint32_t> last(kKeys, 0);
  for (uint32_t i = 0; i < kKeys + kKeys / 4; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const uint32_t k = static_cast<uint32_t>(x % kKeys);
    last[k] = i + 1;
    text += (i ? ",\"k" : "\"k") + std::to_string(k) + "\":" + std::to_string(i + 1);
  }
  text += ",\"\xc3\xa9\":0,\"\":0}";
  auto v = kit::parse_json(text);
  ASSERT_TRUE(v);
  const std::string written = kit::to_json_text(*v);
  const kit::JsonValue tree = std::move(*v).to_tree();
  ASSERT_TRUE(tree.keys_in_order());
  const auto keys = tree.keys();
  EXPECT_EQ(keys.front(), "");
  EXPECT_EQ(keys.back(), "\xc3\xa9");
  for (size_t i = 1; i < keys.size(); ++i) ASSERT_LT(keys[i - 1], keys[i]);
  size_t present = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!keys[i].starts_with('k')) continue;
    const uint32_t k = static_cast<uint32_t>(std::stoul(keys[i].substr(1)));
    ASSERT_LT(k, kKeys);
    EXPECT_EQ(tree.items()[i].as_u64(), last[k]) << keys[i];
    ++present;
  }
  EXPECT_EQ(present, static_cast<size_t>(std::count_if(last.begin(), last.end(), [](uint32_t l) { return l != 0; })));
  EXPECT_EQ(keys.size(), present + 2);
  EXPECT_EQ(kit::to_json_text(tree), written);
}

// set() replaces a key wherever a parsed object holds it, repeats included.
TEST(JsonValueSet, ReplacesAKeyOfAParsedObjectOutOfOrder) {
  for (const std::string text : {R"({"b":1,"a":2,"b":3})", R"({"b":1,"a":2})", R"({"a":2,"b":1,"b":3})"}) {
    auto v = kit::parse_json(text);
    ASSERT_TRUE(v);
    v->set("b", 9);
    v->set("c", 4);
    EXPECT_EQ(kit::to_json_text(*v), R"({"a":2,"b":9,"c":4})") << text;
    const auto keys = v->keys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "b"), 1) << text;
    EXPECT_EQ(v->find("b")->as_u64(), 9u) << text;
  }
}

// A large object built by set() in scrambled order, every key set twice: one member per
// key, the later value, written in key order, equal to the same object built in order.
TEST(JsonValueSet, LargeObjectBuiltOutOfOrderKeepsOneMemberPerKey) {
  constexpr uint32_t kKeys = 20000;
  std::vector<uint32_t> scrambled(kKeys);
  for (uint32_t i = 0; i < kKeys; ++i) scrambled[i] = static_cast<uint32_t>((uint64_t{i} * 7919) % kKeys);
  kit::JsonValue built = kit::JsonValue::object();
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < kKeys; ++i) {
      const uint32_t k = scrambled[round == 0 ? i : kKeys - 1 - i];
      kit::JsonValue& slot = built.set("k" + std::to_string(k), round * kKeys + k);
      ASSERT_EQ(slot.as_u64(), round * kKeys + k);
    }
  ASSERT_EQ(built.size(), kKeys);
  std::vector<std::string> names;
  for (uint32_t k = 0; k < kKeys; ++k) names.push_back("k" + std::to_string(k));
  std::sort(names.begin(), names.end());
  kit::JsonValue in_order = kit::JsonValue::object();
  for (const std::string& name : names) in_order.set(name, kKeys + std::stoul(name.substr(1)));
  EXPECT_EQ(built, in_order);
  EXPECT_EQ(kit::to_json_text(built), kit::to_json_text(in_order));
  for (uint32_t k = 0; k < kKeys; k += 997) EXPECT_EQ(built.find("k" + std::to_string(k))->as_u64(), kKeys + k);
  const kit::JsonValue tree = kit::JsonValue(built).to_tree();
  EXPECT_TRUE(tree.keys_in_order());
  EXPECT_TRUE(std::ranges::equal(tree.keys(), names));
}

TEST(JsonParse, DepthLimit) {
  EXPECT_TRUE(kit::parse_json(std::string(127, '[') + std::string(127, ']')));
  auto r = kit::parse_json(std::string(128, '[') + std::string(128, ']'));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "recursion limit exceeded at line 1 column 128");
}

// Parsed containers share their document's memory: values moved out must outlive the
// document (on any thread), and growing or reassigning them must not disturb the rest.
TEST(JsonParse, ParsedValuesOutliveAndOutgrowTheirDocument) {
  const std::string long_text(40, 'x');
  std::string text = "{\"charts\": [";
  for (int i = 0; i < 300; ++i) {
    if (i) text += ",";
    text += "{\"id\": \"" + long_text + std::to_string(i) + "\", \"on\": true, \"pts\": [1, 2.5, -3]}";
  }
  text += "], \"theme\": {\"a\": [[]], \"c\": {}, \"e\": \"" + long_text + "\"}}";
  auto parsed = kit::parse_json(text);
  ASSERT_TRUE(parsed);
  std::optional<kit::JsonValue> doc = std::move(*parsed);
  const kit::JsonValue copy = *doc;

  kit::JsonValue charts = std::move(doc->items()[0]);
  kit::JsonValue theme = std::move(doc->items()[1]);
  doc.reset();
  std::thread other([t = std::move(theme), &long_text]() mutable {
    EXPECT_EQ(t.find("e")->as_string(), long_text);
    t = kit::JsonValue();
  });
  ASSERT_EQ(charts.size(), 300u);
  EXPECT_EQ(charts.items()[299].find("id")->as_string(), long_text + "299");
  EXPECT_EQ(charts, *copy.find("charts"));
  other.join();

  // Grown past its parsed size, inserted into, replaced by its own child.
  kit::JsonValue& first = charts.items()[0];
  const kit::JsonPos on_key = first.key_end_pos(1);
  first.set("b", 7);
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first.keys()[0], "b");
  EXPECT_EQ(first.key_end_pos(2), on_key);
  kit::JsonValue& pts = first.items()[3];
  for (int i = 0; i < 20; ++i) pts.push(i);
  EXPECT_EQ(pts.size(), 23u);
  EXPECT_EQ(pts.items()[1].as_f64(), 2.5);
  charts.items()[1] = std::move(charts.items()[1].items()[2]);
  EXPECT_EQ(charts.items()[1], *copy.find("charts")->items()[1].find("pts"));
  charts = charts.items()[2];
  EXPECT_EQ(charts, copy.find("charts")->items()[2]);
}

TEST(RecordReader, TextModeErrors) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"candle_idx": 1.5, "price": 2})", "ok"},
      {R"([5, 100])", "ok"},
      {R"({"price": 2})", "missing field `candle_idx` at line 1 column 12"},
      {R"({"candle_idx": 1, "candle_idx": 2, "price": 1})", "duplicate field `candle_idx` at line 1 column 30"},
      // An earlier bad value is reported before a later duplicate.
      {R"({"price": "x", "candle_idx": 1, "candle_idx": 2})",
       "invalid type: string \"x\", expected f64 at line 1 column 13"},
      {R"({"candle_idx": null, "price": 1})", "invalid type: null, expected f64 at line 1 column 19"},
      {R"({"candle_idx": [1], "price": 1})", "invalid type: sequence, expected f64 at line 1 column 15"},
      {R"([1.5])", "invalid length 1, expected struct WorldPoint with 2 elements at line 1 column 5"},
      {R"([1.5, 2, 3])", "trailing characters at line 1 column 10"},
      {R"(null)", "invalid type: null, expected struct WorldPoint at line 1 column 4"},
      {"{\"candle_idx\": 1,\n \"price\": true}", "invalid type: boolean `true`, expected f64 at line 2 column 14"},
      {R"({"candle_idx": 1, "price": 2, "extra": {"deep": [1]}})", "ok"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(text_error(text), want) << text;
}

TEST(RecordReader, TreeModeErrors) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"([1.5])", "invalid length 1, expected struct WorldPoint with 2 elements"},
      {R"([1.5, 2, 3])", "invalid length 3, expected fewer elements in array"},
      {R"({})", "missing field `candle_idx`"},
      {R"(null)", "invalid type: null, expected struct WorldPoint"},
      // Last value of a repeated key wins; members are met in key byte order.
      {R"({"candle_idx": "a", "candle_idx": 1, "price": 2})", "ok"},
      {R"({"price": "p", "candle_idx": "c"})", "invalid type: string \"c\", expected f64"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(tree_error(text), want) << text;
}

// Fields asked in any order, twice, or absent find their own member of a sorted value tree,
// with keys that are prefixes of others and bytes past ASCII (byte order is unsigned).
TEST(RecordReader, TreeFieldsFoundInAnyOrder) {
  kit::JsonValue obj = kit::JsonValue::object();
  const std::string_view keys[] = {"\xc3\xa9t\xc3\xa9", "b", "ab", "a", "abc", "B"};
  for (size_t i = 0; i < std::size(keys); ++i) obj.set(keys[i], static_cast<int32_t>(i));
  const std::vector<std::string_view> asks[] = {
      {"B", "a", "ab", "abc", "b", "\xc3\xa9t\xc3\xa9"},
      {"\xc3\xa9t\xc3\xa9", "abc", "b", "a", "B", "ab"},
      {"a", "a", "ab", "ab", "abc", "b", "B", "\xc3\xa9t\xc3\xa9"},
  };
  for (const auto& ask : asks) {
    kit::RecordReader r(obj, JsonSource::Tree, "R", ask.size());
    for (std::string_view name : ask) {
      const auto at = static_cast<int32_t>(std::find(std::begin(keys), std::end(keys), name) - std::begin(keys));
      EXPECT_EQ(r.field<int32_t>(name), at) << name;
    }
    EXPECT_EQ(r.field_or<int32_t>("abd", -1), -1);
    EXPECT_EQ(r.field_or<int32_t>("", -1), -1);
    EXPECT_EQ(r.field_or<int32_t>("\xc3\xa9", -1), -1);
    EXPECT_TRUE(r.finish());
  }
}

TEST(RecordReader, OptionalDefaultedAndNestedFields) {
  auto a = kit::read_json_text<testrec::Style>(R"({"width": 2})");
  ASSERT_TRUE(a) << a.error().to_string();
  EXPECT_EQ(a->width, 2.0f);
  EXPECT_FALSE(a->fill);
  EXPECT_EQ(a->count, 7u);

  auto b = kit::read_json_text<testrec::Style>(R"([1, null])");  // defaulted tail may be left out
  ASSERT_TRUE(b) << b.error().to_string();
  auto c = kit::read_json_text<testrec::Style>(R"([1])");  // an optional element may not
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message, "invalid length 1, expected struct Style with 3 elements");

  // A one-field record names its single element in the singular.
  auto d = kit::read_json_text<testrec::Wrap>("[]");
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().to_string(), "invalid length 0, expected struct Wrap with 1 element at line 1 column 2");

  const std::pair<std::string_view, std::string_view> fails[] = {
      {R"({"width": 1, "fill": [1, 0, 0]})", "invalid length 3, expected an array of length 4"},
      {R"({"width": 1, "fill": {"r": 1}})", "invalid type: map, expected an array of length 4"},
      {R"({"width": 1, "fill": [1, 0, null, 1]})", "invalid type: null, expected f32"},
      {R"({"width": 1, "count": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"width": 1, "count": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"width": 1, "count": 7.0})", "invalid type: floating point `7.0`, expected u32"},
  };
  for (auto [text, want] : fails) {
    auto r = kit::read_json_text<testrec::Style>(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().message, want) << text;
  }
  auto big = kit::read_json_text<testrec::Style>(R"({"width": 1e39, "count": 4294967295})");
  ASSERT_TRUE(big);
  EXPECT_TRUE(std::isinf(big->width));
  auto rounded = kit::read_json_text<float>("16777217");
  EXPECT_EQ(*rounded, 16777216.0f);
}

TEST(RecordReader, RefusesUnknownFieldsWhenAsked) {
  auto v = kit::parse_json(R"({"a": 1, "zz": 2})");
  kit::RecordReader r(*v, JsonSource::Text, "R", 2, kit::RecordReader::Unknown::Refuse);
  r.field<int32_t>("a");
  r.field_or<int32_t>("b", 0);
  auto ok = r.finish();
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error().to_string(), "unknown field `zz`, expected `a` or `b` at line 1 column 13");
}

TEST(JsonEnum, UnitVariantsAliasesAndData) {
  static constexpr std::string_view kMaps[] = {"Korvane", "Viridis", "Plasma"};
  static constexpr kit::EnumAlias kAlias[] = {{"DepthClassic", 0}};
  static constexpr std::string_view kListed[] = {"DepthClassic", "Korvane", "Viridis", "Plasma"};
  auto read = [](std::string_view text) -> std::string {
    auto v = kit::parse_json(text);
    auto r = kit::read_unit_enum(*v, JsonSource::Tree, kMaps, kAlias, kListed);
    return r ? std::to_string(*r) : r.error().to_string();
  };
  EXPECT_EQ(read(R"("Korvane")"), "0");
  EXPECT_EQ(read(R"("DepthClassic")"), "0");
  EXPECT_EQ(read(R"({"Viridis": null})"), "1");
  EXPECT_EQ(read(R"("korvane")"),
            "unknown variant `korvane`, expected one of `DepthClassic`, `Korvane`, `Viridis`, `Plasma`");
  EXPECT_EQ(read(R"({"Viridis": 1})"), "invalid type: integer `1`, expected unit");
  EXPECT_EQ(read(R"({})"), "invalid value: map, expected map with a single key");
  EXPECT_EQ(read(R"({"Korvane": null, "Plasma": null})"), "invalid value: map, expected map with a single key");
  EXPECT_EQ(read("0"), "invalid type: integer `0`, expected string or map");

  auto plain = kit::parse_json(R"("FixedOffsetMinutes")");
  auto tag = kit::read_enum_tag(*plain, JsonSource::Tree);
  auto data = kit::expect_newtype_data(*tag, *plain, JsonSource::Tree);
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().message, "invalid type: unit variant, expected newtype variant");
}

TEST(JsonReaders, ColourRecordAndSmallTextReaders) {
  auto c = kit::parse_json(R"({"r": 10, "g": 20, "b": 30, "a": 255, "note": "x"})");
  auto rec = kit::read_rgba8_record(*c, JsonSource::Tree, "HmColor");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->r, 10);
  EXPECT_EQ(rec->a, 255);
  auto missing = kit::parse_json(R"({"r": 1, "b": 3})");
  EXPECT_EQ(kit::read_rgba8_record(*missing, JsonSource::Tree, "HmColor").error().message, "missing field `g`");
  auto shortarr = kit::parse_json("[10, 20, 30]");
  EXPECT_EQ(kit::read_rgba8_record(*shortarr, JsonSource::Tree, "HmColor").error().message,
            "invalid length 3, expected struct HmColor with 4 elements");

  EXPECT_EQ(*kit::read_u64_text(" 18446744073709551615 "), UINT64_MAX);
  EXPECT_EQ(kit::read_u64_text("-1").error().message, "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(kit::read_u64_text("1.0").error().message, "invalid type: floating point `1.0`, expected u64");
  EXPECT_FALSE(*kit::read_optional_uuid_text("null"));
  EXPECT_FALSE(kit::read_optional_uuid_text("\"\""));
  EXPECT_EQ(kit::read_optional_uuid_text("7").error().message,
            "invalid type: integer `7`, expected a formatted UUID string");
  EXPECT_EQ(kit::read_optional_i32_text("2147483648").error().message,
            "invalid value: integer `2147483648`, expected i32");
  auto t = kit::read_optional_datetime_text(R"("2024-03-01T12:00:00+02:00")");
  ASSERT_TRUE(t && *t);
  EXPECT_EQ((*t)->unix_ms(), 1709287200000 - 0);  // 10:00 UTC
  EXPECT_FALSE(kit::read_optional_datetime_text(R"("2024-03-01T12:00:00")"));
}

}  // namespace

namespace {

void expect_no_positions(const kit::JsonValue& v, const std::string& where) {
  EXPECT_EQ(v.begin_pos(), kit::JsonPos{}) << where;
  EXPECT_EQ(v.end_pos(), kit::JsonPos{}) << where;
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(v.key_end_pos(i), kit::JsonPos{}) << where;
    expect_no_positions(v.items()[i], where + "/" + std::to_string(i));
  }
}

}  // namespace

// Reading the members straight into trees gives what the document read first and turned into
// trees member by member gives: the same values, the same out-of-range verdicts, the same errors.
TEST(JsonParse, MembersReadAsTreesMatchTheDocumentTurnedIntoTrees) {
  const char* texts[] = {
      R"({"b": {"z": 1, "a": [ {"y": 2, "x": 3, "y": 4} ], "m": {"q": -0, "p": 1.5e-3}}, "a": 7})",
      R"({"s": {"k": [1e400, 2]}, "t": {"k": 1}, "u": 1e400, "v": [[{"b": 1, "a": 2}]]})",
      R"({"dup": 1, "dup": {"b": 2, "a": 1, "b": 3}, "e": {}, "f": [], "g": "x\u00e9"})",
      R"({"n": {"x": 12345678901234567890, "y": -9223372036854775809, "z": 0.1, "w": 17.000000000000004}})",
      R"([{"b": 1, "a": 2}, 3])",
      R"({"bad": {"a": [1, 2,]}})",
      R"({"a": {"b": 1
  "c": 2}})",
  };
  for (const char* text : texts) {
    auto doc = kit::parse_json(text);
    auto fast = kit::parse_json_members_as_trees(text);
    ASSERT_EQ(doc.has_value(), fast.has_value()) << text;
    if (!doc) {
      EXPECT_EQ(doc.error(), fast.error()) << text;
      continue;
    }
    EXPECT_EQ(fast->begin_pos(), doc->begin_pos()) << text;
    EXPECT_EQ(fast->end_pos(), doc->end_pos()) << text;
    ASSERT_EQ(fast->size(), doc->size()) << text;
    EXPECT_TRUE(std::ranges::equal(fast->keys(), doc->keys())) << text;
    for (size_t i = 0; i < doc->size(); ++i) {
      EXPECT_EQ(fast->key_end_pos(i), doc->key_end_pos(i)) << text;
      EXPECT_EQ(fast->items()[i].begin_pos(), doc->items()[i].begin_pos()) << text;
      bool want_oor = false, got_oor = false;
      const kit::JsonValue want = kit::JsonValue(doc->items()[i]).to_tree(want_oor);
      const kit::JsonValue got = kit::take_tree_member(std::move(fast->items()[i]), got_oor);
      EXPECT_EQ(got, want) << text << " member " << i;
      EXPECT_EQ(got_oor, want_oor) << text << " member " << i;
      EXPECT_EQ(got.out_of_range(), want.out_of_range()) << text << " member " << i;
      EXPECT_EQ(got.keys_in_order(), want.keys_in_order()) << text << " member " << i;
      expect_no_positions(got, std::string(text) + " member " + std::to_string(i));
    }
  }
}

// Plain decimals take a short way to their double; every one must be the double the full
// conversion gives, bit for bit.
TEST(JsonParse, DecimalNumbersAreTheNearestDouble) {
  std::vector<std::string> texts = {"0.1",
                                    "-0.0",
                                    "0.0",
                                    "1.5",
                                    "3.14159",
                                    "1e22",
                                    "1e23",
                                    "9007199254740993.0",
                                    "900719925474099.7",
                                    "0.3e-22",
                                    "1.7976931348623157e308",
                                    "4.9e-324",
                                    "2.2250738585072014e-308",
                                    "123456.789e-5",
                                    "1E+2",
                                    "5e-0",
                                    "0.000001",
                                    "99999999999999999999.5",
                                    "1.00000000000000011"};
  std::mt19937_64 rng(3);
  for (int k = 0; k < 20000; ++k) {
    // Shortest forms of random doubles of every size, and random digit strings.
    const double d = std::bit_cast<double>((rng() & ~(uint64_t{0x7ff} << 52)) | (uint64_t{900 + rng() % 250} << 52));
    char buf[64];
    texts.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
    std::string digits = std::to_string(rng() % 100000000000000000ull);
    const size_t point = rng() % digits.size();
    texts.push_back(digits.substr(0, point + 1) + "." + digits.substr(point + 1) + "0" + "e" +
                    std::to_string(static_cast<int>(rng() % 50) - 25));
  }
  for (const std::string& t : texts) {
    auto v = kit::parse_json(t);
    ASSERT_TRUE(v) << t;
    if (v->kind() != kit::JsonKind::Float) continue;  // a shortest form may be an integer
    EXPECT_EQ(std::bit_cast<uint64_t>(v->as_f64()), std::bit_cast<uint64_t>(kit::parse_decimal_double(t))) << t;
    // With text after it, so every digit lies in a full eight-byte step.
    auto in_list = kit::parse_json("[" + t + ",\n  0]");
    ASSERT_TRUE(in_list) << t;
    EXPECT_EQ(std::bit_cast<uint64_t>(in_list->items()[0].as_f64()), std::bit_cast<uint64_t>(v->as_f64())) << t;
  }
}

// Exponents of more than four digits: the value is the whole text's, however many digits the
// fraction holds to balance it.
TEST(JsonParse, LongExponentsReadTheWholeNumber) {
  const std::string zeros(999, '0');
  struct Case {
    std::string text;
    double want;
    bool out_of_range;
  };
  const Case cases[] = {{"0." + zeros + "1e10000", HUGE_VAL, true},
                        {"-0." + zeros + "1e10000", -HUGE_VAL, true},
                        {"1" + zeros + "e-10000", 0.0, false},
                        {"0." + zeros + "1e1001", 10.0, false},
                        {"1e00000000000000000001", 10.0, false}};
  for (const Case& c : cases) {
    auto v = kit::parse_json(c.text);
    ASSERT_TRUE(v) << c.text.size();
    EXPECT_EQ(v->as_f64(), c.want) << c.text.substr(0, 8) << "… " << c.text.size();
    EXPECT_EQ(v->out_of_range(), c.out_of_range) << c.text.size();
  }
}

// White space is stepped over many bytes at a time; every run, wherever it starts and however
// its line breaks fall, must leave the line and column a byte-by-byte count gives.
TEST(JsonParse, WhiteSpaceRunsKeepLinesAndColumns) {
  // The position of the byte at `at`; at the end of the text, of the last byte.
  const auto where = [](std::string_view text, size_t at) {
    const size_t nl = at == 0 ? std::string_view::npos : text.find_last_of('\n', at - 1);
    const size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
    const auto lines = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    const size_t column = at < text.size() ? at - line_start + 1 : at - line_start;
    return " at line " + std::to_string(lines) + " column " + std::to_string(column);
  };
  std::mt19937 rng(11);
  const std::string_view pieces[] = {" ", " ", " ", "\n", "\t", "\r\n", "        "};
  for (int round = 0; round < 3000; ++round) {
    // The run begins at every offset within a vector step and is as long as several steps.
    const std::string prefix = "[\"" + std::string(rng() % 40, 'a') + "\",";
    std::string ws;
    const size_t target = rng() % 80;
    while (ws.size() < target) ws += pieces[rng() % std::size(pieces)];
    const std::string bad = prefix + ws + "@";
    auto r = kit::parse_json(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "expected value" + where(bad, bad.size() - 1)) << round;
    // A run that the end of the text cuts off, and one that ends the document.
    const std::string cut = prefix + ws;
    r = kit::parse_json(cut);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "EOF while parsing a value" + where(cut, cut.size())) << round;
    EXPECT_TRUE(kit::parse_json(prefix + "1]" + ws)) << round;
    // A control character that is no white space ends the run where it stands.
    const std::string ctl = prefix + ws.substr(0, ws.size() / 2) + "\v" + ws.substr(ws.size() / 2) + "1]";
    r = kit::parse_json(ctl);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "expected value" + where(ctl, ctl.find('\v'))) << round;
  }
}

// Pretty text's line breaks are stepped over with the next line's indentation in one look: every
// depth of indentation, whatever follows it, keeps the line and column a byte count gives.
TEST(JsonParse, IndentedLinesKeepLinesAndColumns) {
  const std::string after(40, 'x');
  for (size_t indent = 0; indent <= 40; ++indent)
    for (const char* next : {"@", "\t@", "\n@", " \r\n@"}) {
      const std::string text = "[1,\n" + std::string(indent, ' ') + next + after;
      auto r = kit::parse_json(text);
      ASSERT_FALSE(r);
      const size_t at = text.find('@');
      const size_t line_start = text.rfind('\n', at) + 1;
      const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
      EXPECT_EQ(r.error().to_string(),
                "expected value at line " + std::to_string(line) + " column " + std::to_string(at - line_start + 1))
          << indent << " " << next;
      const std::string fine = "[1,\n" + std::string(indent, ' ') + "2,\n" + std::string(indent, ' ') + "3]";
      auto v = kit::parse_json(fine + std::string(40, ' '));
      ASSERT_TRUE(v) << indent;
      EXPECT_EQ(v->items()[2].begin_pos(), (kit::JsonPos{3, static_cast<uint32_t>(indent + 1)})) << indent;
    }
}

// Random documents in every layout pretty text takes and in others: separators, line breaks and
// indentation (some beyond one look, some with tabs or blank lines) around values of every kind.
struct LayoutDoc {
  std::mt19937 rng;
  std::string text;

  explicit LayoutDoc(unsigned seed) : rng(seed) {}
  bool one_in(unsigned n) { return rng() % n == 0; }
  std::string indent(int depth) {
    std::string s(static_cast<size_t>(2 * depth) + (one_in(6) ? 30 + rng() % 8 : 0), ' ');
    if (one_in(12)) s += '\t';
    return s;
  }
  std::string line(int depth) { return (one_in(15) ? "\n\n" : "\n") + indent(depth); }
  // After a member or an element: the comma and what follows it; before a closing bracket.
  std::string comma(int depth) {
    const unsigned pick = rng() % 8;
    return pick == 0 ? ", " : pick == 1 ? "," : (pick == 2 ? " ," : ",") + line(depth);
  }
  std::string before_close(int depth) {
    const unsigned pick = rng() % 6;
    return pick == 0 ? "" : pick == 1 ? " " : line(depth);
  }
  kit::JsonValue string_value() {
    static const std::pair<std::string_view, std::string_view> pieces[] = {
        {"a", "a"},    {"Zq-9", "Zq-9"},        {"\\\"", "\""},           {"\\\\", "\\"},
        {"\\n", "\n"}, {"\\u00e9", "\xC3\xA9"}, {"\xC3\xA9", "\xC3\xA9"}, {"0123456789abcdef", "0123456789abcdef"}};
    std::string raw, want;
    const unsigned count = rng() % 7;
    for (unsigned k = 0; k < count; ++k) {
      // Mostly plain text, as most strings are.
      const auto& [r, w] = pieces[one_in(3) ? rng() % std::size(pieces) : rng() % 2 + (one_in(2) ? 6 : 0)];
      raw += r;
      want += w;
    }
    text += '"' + raw + '"';
    return kit::JsonValue(want);
  }
  kit::JsonValue value(int depth) {
    const unsigned pick = rng() % (depth < 4 ? 10 : 7);
    if (pick == 0) {
      const uint64_t u = rng() % (one_in(2) ? 100 : 10'000'000'000'000ull);
      text += std::to_string(u);
      return kit::JsonValue(u);
    }
    if (pick == 1) {
      static const std::pair<std::string_view, double> floats[] = {{"1.5", 1.5},
                                                                   {"-0.25", -0.25},
                                                                   {"50000.0", 50000.0},
                                                                   {"1e3", 1e3},
                                                                   {"0.4000000059604645", 0.4000000059604645}};
      const auto& [t, d] = floats[rng() % std::size(floats)];
      text += t;
      return kit::JsonValue(d);
    }
    if (pick == 2) {
      const int64_t i = -1 - static_cast<int64_t>(rng() % 1000);
      text += std::to_string(i);
      return kit::JsonValue(i);
    }
    if (pick <= 4) return string_value();
    if (pick == 5) {
      static const std::pair<std::string_view, kit::JsonValue> words[] = {
          {"true", kit::JsonValue(true)}, {"false", kit::JsonValue(false)}, {"null", kit::JsonValue()}};
      const auto& [t, v] = words[rng() % std::size(words)];
      text += t;
      return v;
    }
    const bool object = pick >= 8;
    kit::JsonValue c = object ? kit::JsonValue::object() : kit::JsonValue::array();
    text += object ? '{' : '[';
    const unsigned n = rng() % 5;
    if (n != 0) text += one_in(5) ? "" : line(depth + 1);
    for (unsigned k = 0; k < n; ++k) {
      if (k != 0) text += comma(depth + 1);
      if (!object) {
        c.push(value(depth + 1));
        continue;
      }
      const std::string key = "k" + std::to_string(k) + std::string(rng() % 20, 'x');
      text += '"' + key + '"';
      text += one_in(4) ? (one_in(2) ? ":" : " :  ") : ": ";
      c.append_member(key, value(depth + 1));
    }
    if (n != 0) text += before_close(depth);
    text += object ? '}' : ']';
    return c;
  }
};

// The same text with each line break written CR LF: every place stays where it was, and no
// separator of it is the pretty form read in one look.
std::string with_cr_lf(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Every place in the tree is that of the general steps, and each names the byte it should: a
// value's first and last, the quote closing a key.
void expect_same_places(std::string_view text, const kit::JsonValue& got, const kit::JsonValue& want,
                        const std::string& where) {
  const auto byte_at = [&](kit::JsonPos pos) {
    size_t line_start = 0;
    for (uint32_t l = 1; l < pos.line; ++l) line_start = text.find('\n', line_start) + 1;
    return text[line_start + pos.column - 1];
  };
  ASSERT_EQ(got.kind(), want.kind()) << where;
  EXPECT_EQ(got.begin_pos(), want.begin_pos()) << where;
  EXPECT_EQ(got.end_pos(), want.end_pos()) << where;
  const std::string ends = {byte_at(got.begin_pos()), byte_at(got.end_pos())};
  if (got.is_number()) {
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(ends[1]))) << where;
  } else {
    const std::pair<kit::JsonKind, std::string_view> kEnds[] = {{kit::JsonKind::Array, "[]"},
                                                                {kit::JsonKind::Object, "{}"},
                                                                {kit::JsonKind::String, "\"\""},
                                                                {kit::JsonKind::Null, "nl"},
                                                                {kit::JsonKind::Bool, got.as_bool() ? "te" : "fe"}};
    for (const auto& [kind, want_ends] : kEnds) {
      if (kind == got.kind()) {
        EXPECT_EQ(ends, want_ends) << where;
      }
    }
  }
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got.key_end_pos(i), want.key_end_pos(i)) << where << "/" << i;
    if (got.is_object()) {
      EXPECT_EQ(byte_at(got.key_end_pos(i)), '"') << where << "/" << i;
    }
    expect_same_places(text, got.items()[i], want.items()[i], where + "/" + std::to_string(i));
  }
}

// Pretty text's separators are read in one look; whatever the layout, values, places and
// errors are what the general steps give.
TEST(JsonParse, EveryLayoutKeepsValuesPlacesAndErrors) {
  const std::string pad(40, ' ');
  for (unsigned round = 0; round < 1500; ++round) {
    LayoutDoc doc(round);
    doc.text = "{";
    kit::JsonValue want = kit::JsonValue::object();
    const unsigned members = 1 + doc.rng() % 4;
    for (unsigned k = 0; k < members; ++k) {
      doc.text += (k == 0 ? "" : ",") + doc.line(1) + "\"m" + std::to_string(k) + "\": ";
      want.append_member("m" + std::to_string(k), doc.value(1));
    }
    doc.text += doc.before_close(0) + "}";
    const std::string text = doc.text + pad;
    auto got = kit::parse_json(text);
    ASSERT_TRUE(got) << got.error().to_string() << "\n" << text;
    EXPECT_EQ(*got, want) << text;
    auto general = kit::parse_json(with_cr_lf(text));
    ASSERT_TRUE(general) << text;
    expect_same_places(text, *got, *general, std::to_string(round));
    auto trees = kit::parse_json_members_as_trees(text);
    ASSERT_TRUE(trees) << text;
    for (size_t i = 0; i < want.size(); ++i) {
      bool oor = false;
      EXPECT_EQ(kit::take_tree_member(std::move(trees->items()[i]), oor), kit::JsonValue(want.items()[i]).to_tree())
          << text;
    }

    // A fault where a value, a separator or a bracket stands, and the text cut short: the error
    // and its place are those of the general steps.
    std::string bad = doc.text;
    const size_t at = doc.rng() % bad.size();
    static const std::string_view faults[] = {"@", ",", "]", "}", "\"", ":", ",\n      }", ",\n  ]"};
    bad.insert(at, faults[doc.rng() % std::size(faults)]);
    for (const std::string& b : {bad + pad, doc.text.substr(0, at) + pad, doc.text.substr(0, at)}) {
      auto r = kit::parse_json(b);
      auto g = kit::parse_json(with_cr_lf(b));
      ASSERT_EQ(r.has_value(), g.has_value()) << b;
      if (!r) {
        EXPECT_EQ(r.error(), g.error()) << b;
        auto t = kit::parse_json_members_as_trees(b);
        ASSERT_FALSE(t) << b;
        EXPECT_EQ(t.error(), r.error()) << b;
      }
    }
  }
}

// The white-space scan stops where a byte-by-byte walk does, with the same line count and line
// start, from every offset of runs of every mix.
TEST(JsonScan, BlankScansMatchAByteWalk) {
  using kit::json_scan::TextCursor;
  const auto walk = [](std::string_view t, TextCursor c) {
    for (; c.i < t.size() && (t[c.i] == ' ' || t[c.i] == '\n' || t[c.i] == '\t' || t[c.i] == '\r'); ++c.i)
      if (t[c.i] == '\n') {
        ++c.line;
        c.line_start = c.i + 1;
      }
    return c;
  };
  // Mostly blanks, so runs reach across several steps; the rest ends them.
  const char alphabet[] = {' ',  ' ',  ' ', ' ',  ' ',  ' ',    '\n',   '\n',
                           '\t', '\r', 'a', '\v', '\0', '\x80', '\xff', '\x0c'};
  std::mt19937 rng(5);
  std::string buf(3000, ' ');
  for (char& c : buf) c = alphabet[rng() % std::size(alphabet)];
  buf += "\n\n  \r\n" + std::string(70, ' ');  // ends in white space
  for (size_t at = 0; at < buf.size(); ++at) {
    const TextCursor want = walk(buf, {at, 7, 0});
    TextCursor got{at, 7, 0};
    kit::json_scan::skip_blanks(buf.data(), buf.size(), got);
    ASSERT_EQ(got.i, want.i) << "from " << at;
    ASSERT_EQ(got.line, want.line) << "from " << at;
    ASSERT_EQ(got.line_start, want.line_start) << "from " << at;
  }
}

// The digits that open eight bytes, counted and valued in one step, agree with a byte walk; so
// does the count of spaces that open 32 bytes.
TEST(JsonScan, DigitRunsAndIndentationMatchAByteWalk) {
  const char alphabet[] = "0123456789012345678901234567890123456789/:a.,eE-+ \n\x80\xff";
  std::mt19937 rng(13);
  for (int round = 0; round < 200000; ++round) {
    char b[8];
    for (char& c : b) c = alphabet[rng() % (sizeof alphabet - 1)];
    unsigned count = 0;
    uint32_t value = 0;
    for (; count < 8 && b[count] >= '0' && b[count] <= '9'; ++count) value = value * 10 + (b[count] - '0');
    const kit::json_scan::DigitRun run = kit::json_scan::digit_run8(b);
    ASSERT_EQ(run.count, count) << std::string_view(b, 8);
    if (count < 8) {
      ASSERT_EQ(run.value, value) << std::string_view(b, 8);
    }
  }
  for (unsigned spaces = 0; spaces <= 32; ++spaces)
    for (const char end : {'x', '\n', '\t', '\0'}) {
      std::string b(spaces, ' ');
      b.resize(32, end);
      EXPECT_EQ(kit::json_scan::leading_spaces32(b.data()), spaces) << spaces;
    }
}

// The vector forms of the white-space and string masks agree with the portable ones on every
// window.
TEST(JsonScan, MasksMatchThePortableForms) {
  const char alphabet[] = {' ',    '\n', '\t',   '\r',   'a',    '\v', '\0',   '\x80',
                           '\xff', '"',  '\x0c', '\x1f', '\x21', '\\', '\x7f', '\x20'};
  std::mt19937 rng(9);
  std::string buf(4096, ' ');
  for (char& c : buf) c = alphabet[rng() % std::size(alphabet)];
  for (size_t at = 0; at + 16 <= buf.size(); ++at) {
    const auto want = kit::json_scan::blanks16_portable(buf.data() + at);
    const auto got = kit::json_scan::blanks16(buf.data() + at);
    ASSERT_EQ(got.other, want.other) << at;
    ASSERT_EQ(got.newlines, want.newlines) << at;
    const auto want_string = kit::json_scan::string_masks16_portable(buf.data() + at);
    const auto got_string = kit::json_scan::string_masks16(buf.data() + at);
    ASSERT_EQ(got_string.quotes, want_string.quotes) << at;
    ASSERT_EQ(got_string.other, want_string.other) << at;
  }
}

// A record read in object form that held a member nobody asked for is counted, in text and
// in tree form, however many times its members were asked for; positional records and records
// read whole are not.
TEST(JsonReader, RecordsWithUnaskedMembersAreCounted) {
  struct Case {
    const char* text;
    bool counted;
  };
  for (const Case& c : {Case{R"({"x":1,"y":2})", false}, Case{R"({"x":1,"y":2,"later":3})", true},
                        Case{R"({"later":0,"x":1,"y":2})", true}, Case{R"({"y":2})", false}, Case{"[1,2]", false}}) {
    for (const JsonSource src : {JsonSource::Text, JsonSource::Tree}) {
      SCOPED_TRACE(std::string(c.text) + (src == JsonSource::Text ? " as text" : " as a tree"));
      auto v = kit::parse_json(c.text);
      ASSERT_TRUE(v);
      kit::JsonValue value = src == JsonSource::Tree ? std::move(*v).to_tree() : std::move(*v);
      const auto before = kit::records_with_unasked_members();
      {
        kit::RecordReader r(value, src, "P", 2);
        r.field_or<int>("x", 0);
        r.peek("x");
        r.field_or<int>("y", 0);
        EXPECT_TRUE(r.finish());
      }
      EXPECT_EQ(kit::records_with_unasked_members() - before, c.counted ? 1u : 0u);
    }
  }
}
