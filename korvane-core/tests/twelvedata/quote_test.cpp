/*
 * Pins down how one quote record is read from JSON text and from an already parsed value. Text
 * goes through read_quote_text, whose errors carry line and column; parsed values go through
 * decode_quote or decode_quote_buffered, whose errors carry none. The tests cover the object form,
 * the 22-element array form, the loose number fields that never fail a record, and the strict
 * fields that do. The last test compares the three readers on the same input and shows where they
 * part.
 */
#include <gtest/gtest.h>

#include "korvane-core/feed/twelvedata/quote.h"
#include "korvane-core/tests/twelvedata/record_test_util.h"

namespace td = korvane::twelvedata;
using td::test::error_of;
using td::test::parse;

namespace {

// Keeps the position in the text, so the tables below also fix the column at which reading stops.
std::string quote_error(std::string_view text) { return error_of(td::read_quote_text, text); }

TEST(Quote, ReadsTheVendorObject) {
  // "N/A" and null both leave a price empty, and unknown keys are skipped at the top level and
  // inside fifty_two_week.
  auto q = td::read_quote_text(R"({"symbol":"AAPL","name":"Apple Inc","exchange":"NASDAQ","mic_code":"XNGS",
    "currency":"USD","datetime":"2024-01-05","timestamp":1704465000,"open":"181.99","high":182.76,
    "low":"N/A","close":"181.18","volume":"62303300","previous_close":null,"change":"-0.73",
    "percent_change":"-0.40","average_volume":"56000000","is_market_open":false,
    "fifty_two_week":{"low":"124.17","high":199.62,"range":"124.17 - 199.62","extra":{"x":1}},
    "extended_price":"181.5","extended_timestamp":null,"unlisted":[1,{"a":2}]})");
  ASSERT_TRUE(q) << q.error().to_string();
  EXPECT_EQ(q->symbol, "AAPL");
  EXPECT_EQ(q->mic_code, "XNGS");
  EXPECT_EQ(q->timestamp, 1704465000);
  EXPECT_EQ(q->open, 181.99);
  EXPECT_EQ(q->high, 182.76);
  EXPECT_FALSE(q->low);
  EXPECT_FALSE(q->previous_close);
  EXPECT_EQ(q->change, -0.73);
  EXPECT_EQ(q->is_market_open, false);
  ASSERT_TRUE(q->fifty_two_week);
  EXPECT_EQ(q->fifty_two_week->low, 124.17);
  EXPECT_EQ(q->fifty_two_week->high, 199.62);
  EXPECT_EQ(q->fifty_two_week->range, "124.17 - 199.62");
  EXPECT_FALSE(q->fifty_two_week->low_change);
  EXPECT_EQ(q->extended_price, 181.5);
  EXPECT_FALSE(q->extended_timestamp);
}

TEST(Quote, OnlySymbolAndLooseNumbers) {
  // The symbol is the one required key, and an empty text satisfies it, so the result equals a
  // default record.
  auto q = td::read_quote_text(R"({"symbol":""})");
  ASSERT_TRUE(q);
  EXPECT_EQ(*q, td::Quote{});
  // A number field never fails the record, whatever it holds.
  const std::pair<std::string_view, std::optional<double>> closes[] = {
      {R"("12.5")", 12.5},    {"12.5", 12.5},       {R"("")", std::nullopt}, {R"("abc")", std::nullopt},
      {"true", std::nullopt}, {"{}", std::nullopt}, {"[1]", std::nullopt},   {"1e400", std::nullopt}};
  for (auto [value, want] : closes) {
    auto r = td::read_quote_text(std::string(R"({"symbol":"X","close":)") + std::string(value) + "}");
    ASSERT_TRUE(r) << value;
    EXPECT_EQ(r->close, want) << value;
  }
}

TEST(Quote, ExtendedTimestampReadsNumbersAndNumericText) {
  // Quoted text is judged by its value: "1704465000.0" is whole and accepted, while "1.5" and
  // "soon" give an empty value. The bare number 1.5 is refused further down, so quoting changes
  // the outcome.
  const std::pair<std::string_view, std::optional<int64_t>> stamps[] = {{"1704465000", 1704465000},
                                                                        {R"("1704465000")", 1704465000},
                                                                        {R"("1704465000.0")", 1704465000},
                                                                        {"null", std::nullopt},
                                                                        {R"("")", std::nullopt},
                                                                        {R"("soon")", std::nullopt},
                                                                        {R"("1.5")", std::nullopt},
                                                                        {"-5", -5},
                                                                        {"9223372036854775807", 9223372036854775807}};
  for (auto [value, want] : stamps) {
    auto q = td::read_quote_text(std::string(R"({"symbol":"X","close":"2","extended_timestamp":)") +
                                 std::string(value) + "}");
    ASSERT_TRUE(q) << value << ": " << q.error().to_string();
    EXPECT_EQ(q->extended_timestamp, want) << value;
    EXPECT_EQ(q->close, 2.0) << value;
  }
  // Any other value is refused as "timestamp" refuses it, in both forms of the record.
  const std::pair<std::string_view, std::string_view> refused[] = {
      {"{}", "invalid type: map, expected i64 at line 1 column 35"},
      {"[1]", "invalid type: sequence, expected i64 at line 1 column 35"},
      {"true", "invalid type: boolean `true`, expected i64 at line 1 column 39"},
      {"1.5", "invalid type: floating point `1.5`, expected i64 at line 1 column 38"},
      {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected i64 at line 1 column 55"},
  };
  for (auto [value, want] : refused)
    EXPECT_EQ(quote_error(std::string(R"({"symbol":"X","extended_timestamp":)") + std::string(value) + "}"), want)
        << value;
  // Seven elements here, nine from the loop and five nulls fill positions 0 to 20, which puts the
  // object at position 21, the extended timestamp.
  std::string array = R"(["X",null,null,null,null,null,null,)";
  for (int i = 7; i < 16; ++i) array += "null,";
  array += R"(null,null,null,null,null,{}])";
  auto q = td::read_quote_text(array);
  ASSERT_FALSE(q);
  EXPECT_NE(q.error().to_string().find("invalid type: map, expected i64"), std::string::npos) << q.error().to_string();
  // Held in memory (the batch readers): the same rule.
  auto tree = korvane::kit::parse_json(R"({"symbol":"X","extended_timestamp":18446744073709551615})");
  // The number is above the signed 64-bit maximum but must still parse, so that the refusal comes
  // from the two decoders.
  ASSERT_TRUE(tree);
  EXPECT_FALSE(td::decode_quote_buffered(*tree));
  EXPECT_FALSE(td::decode_quote(*tree));
}

TEST(Quote, RefusesValuesOfTheWrongType) {
  // Unlike extended_timestamp, timestamp takes no quoted digits. Errors come in reading order:
  // {"name":5} reports the wrong type before the missing symbol is noticed, because that check
  // waits for the closing brace, at column 14 in the "Symbol" case. A repeated key is reported
  // where the key ends, before its value is read.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"symbol":"X","timestamp":"123"})", R"(invalid type: string "123", expected i64 at line 1 column 31)"},
      {R"({"symbol":"X","timestamp":42.5})", "invalid type: floating point `42.5`, expected i64 at line 1 column 30"},
      {R"({"symbol":"X","timestamp":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 45"},
      {R"({"symbol":"X","is_market_open":"true"})",
       R"(invalid type: string "true", expected a boolean at line 1 column 37)"},
      {R"({"symbol":"X","name":5})", "invalid type: integer `5`, expected a string at line 1 column 22"},
      {R"({"symbol":null})", "invalid type: null, expected a string at line 1 column 14"},
      {R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
      {R"({"Symbol":"X"})", "missing field `symbol` at line 1 column 14"},
      {R"({"symbol":"X","close":null,"close":1})", "duplicate field `close` at line 1 column 34"},
      {R"({"symbol":"X","fifty_two_week":"1-2"})",
       R"(invalid type: string "1-2", expected struct FiftyTwoWeek at line 1 column 36)"},
      {R"({"symbol":"X","fifty_two_week":{"range":5}})",
       "invalid type: integer `5`, expected a string at line 1 column 41"},
      {R"({"symbol":"X","fifty_two_week":{"high":1,"high":2}})", "duplicate field `high` at line 1 column 47"},
      {"5", "invalid type: integer `5`, expected struct Quote at line 1 column 1"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(quote_error(text), want) << text;
}

TEST(Quote, ArrayForm) {
  // Positions 7 to 15 are the loose numbers, 16 is the market flag, 17 the nested 52-week array
  // and 21 the extended timestamp.
  std::string full = R"(["AAPL",null,null,null,null,null,null,)";
  for (int i = 7; i < 16; ++i) full += "\"1\",";
  full += R"(true,[1,2,3,4,5,6,"r"],null,null,null,7])";
  auto q = td::read_quote_text(full);
  ASSERT_TRUE(q) << q.error().to_string();
  EXPECT_EQ(q->average_volume, 1.0);
  EXPECT_EQ(q->is_market_open, true);
  EXPECT_EQ(q->fifty_two_week->high_change_percent, 6.0);
  EXPECT_EQ(q->extended_timestamp, 7);

  // The first required position without an element is named.
  auto of_length = [](size_t n) {
    std::string s = "[";
    for (size_t i = 0; i < n; ++i) s += i == 0 ? "\"X\"" : i == 16 ? ",true" : ",null";
    return s + "]";
  };
  // Each pair is the number of elements given and the length reported. Seven elements report 16,
  // because the loose numbers at 7 to 15 may be absent and the market flag may not. Seventeen
  // report 21, because positions 17 to 20 may also be absent.
  const std::pair<size_t, size_t> lengths[] = {{0, 0}, {3, 3}, {7, 16}, {10, 16}, {17, 21}, {21, 21}};
  for (auto [n, pos] : lengths) {
    auto r = td::decode_quote_buffered(parse(of_length(n)));
    ASSERT_FALSE(r) << n;
    EXPECT_EQ(r.error().to_string(),
              "invalid length " + std::to_string(pos) + ", expected struct Quote with 22 elements");
  }
  // The six numbers of the nested record may be absent, but the range at position 6 may not, so
  // two elements report length 6.
  EXPECT_EQ(quote_error(R"({"symbol":"X","fifty_two_week":[1,2]})"),
            "invalid length 6, expected struct FiftyTwoWeek with 7 elements at line 1 column 36");
}

TEST(Quote, ThreeRoadsDifferOnlyWhereTheirSourcesDo) {
  // This array has 23 elements, one too many, and each reader words the refusal differently. The
  // text reader stops at the extra 0 in column 75.
  const auto long_quote = parse(R"(["X",null,null,null,null,null,null,1,1,1,1,1,1,1,1,1,true,null,1,1,1,null,0])");
  EXPECT_EQ(td::decode_quote(long_quote).error().to_string(), "invalid length 23, expected 22 elements in sequence");
  EXPECT_EQ(td::decode_quote_buffered(long_quote).error().to_string(),
            "invalid length 23, expected fewer elements in array");
  EXPECT_EQ(quote_error(R"(["X",null,null,null,null,null,null,1,1,1,1,1,1,1,1,1,true,null,1,1,1,null,0])"),
            "trailing characters at line 1 column 75");
  EXPECT_EQ(td::decode_quote(parse(R"({"symbol":"X","fifty_two_week":[1,2,3,4,5,6,"r",8]})")).error().to_string(),
            "invalid length 8, expected 7 elements in sequence");

  // A repeated key: refused from text and from a buffered value, last one kept in a tree.
  const auto repeated = parse(R"({"symbol":"X","fifty_two_week":{"high":1,"high":2}})");
  EXPECT_EQ(td::decode_quote(repeated).error().to_string(), "duplicate field `high`");
  auto tree = td::decode_quote_buffered(repeated);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->fifty_two_week->high, 2.0);

  // Without repeats the three give the same record; the buffered value is left as it was.
  const std::string_view text = R"({"symbol":"X","close":"2.5","fifty_two_week":{"low":"1","range":"1 - 3"},"t":{}})";
  const auto v = parse(text);
  // A copy taken before decoding shows that neither decoder alters the value it is given, which
  // lets the same value be decoded twice.
  const auto copy = v;
  EXPECT_EQ(*td::decode_quote(v), *td::read_quote_text(text));
  EXPECT_EQ(*td::decode_quote_buffered(v), *td::read_quote_text(text));
  EXPECT_EQ(v, copy);
}

}  // namespace
