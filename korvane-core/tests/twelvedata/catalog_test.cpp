/*
 * Checks that the catalog readers and writers agree with each other and that bad input is refused
 * with an exact message and position. Reading takes either a response body with a data list or a
 * bare list of rows, and writing produces the bare list. The round trips feed written text back to
 * the row reader, so a change to field order or null handling on one side shows up here.
 */
#include <gtest/gtest.h>

#include "korvane-core/feed/twelvedata/catalog.h"
#include "korvane-core/tests/twelvedata/record_test_util.h"

namespace td = korvane::twelvedata;
using td::test::error_of;

namespace {

TEST(Catalog, ReadsBodyAndWritesItBackInDeclaredOrder) {
  // Keys come in mixed order, and figi, status and count are not part of the result, so they must
  // be skipped whatever their shape.
  auto rows = td::read_stocks_resp(R"({"data":[
      {"type":"Common Stock","symbol":"AAPL","name":"Apple \"Inc\"","currency":"USD","exchange":"NASDAQ",
       "mic_code":"XNGS","country":"United States","figi":{"x":[1]}},
      {"symbol":"TAB","name":"","country":null,"currency":"a\tb\u0001"}],"status":"ok","count":2})");
  ASSERT_TRUE(rows) << rows.error().to_string();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].type, "Common Stock");
  // An empty string stays a value, distinct from the absent country below.
  EXPECT_EQ((*rows)[1].name, "");
  EXPECT_FALSE((*rows)[1].country);
  const std::string text = td::write_stock_rows(*rows);
  // The output order is fixed: type is read first in the input but written last. Absent fields are
  // written as null instead of being left out, and the control character keeps its escape.
  EXPECT_EQ(
      text,
      R"([{"symbol":"AAPL","name":"Apple \"Inc\"","currency":"USD","exchange":"NASDAQ","mic_code":"XNGS",)"
      R"("country":"United States","type":"Common Stock"},)"
      R"({"symbol":"TAB","name":"","currency":"a\tb\u0001","exchange":null,"mic_code":null,"country":null,"type":null}])");
  EXPECT_EQ(*td::read_stock_rows(text), *rows);
  EXPECT_EQ(td::write_stock_rows({}), "[]");
}

TEST(Catalog, EachCatalogRoundTrips) {
  const std::vector<td::EtfRow> etfs = {{"SPY", "S&P 500", std::nullopt, "NYSE", "ARCX", "United States"}};
  EXPECT_EQ(*td::read_etf_rows(td::write_etf_rows(etfs)), etfs);
  const std::vector<td::CommodityRow> commodities = {{"XAU/USD", "Gold", "Metal", std::nullopt}};
  EXPECT_EQ(td::write_commodity_rows(commodities),
            R"([{"symbol":"XAU/USD","name":"Gold","category":"Metal","description":null}])");
  EXPECT_EQ(*td::read_commodity_rows(td::write_commodity_rows(commodities)), commodities);
  // The second pair has only a symbol, which proves that absent fields survive the trip.
  const std::vector<td::ForexPairRow> pairs = {{"EUR/USD", "Major", "Euro", "US Dollar"}, {"X", {}, {}, {}}};
  EXPECT_EQ(*td::read_forex_pair_rows(td::write_forex_pair_rows(pairs)), pairs);
  // Here the body itself is positional: the outer array is the response, its single element is the
  // data list, and the innermost array is one row.
  EXPECT_EQ(td::read_forex_resp(R"([[["EUR/USD",null,"Euro",null]]])")->at(0).currency_base, "Euro");
}

TEST(Catalog, RefusesBadRowsAndBodies) {
  // Columns count from 1 and mark the last character consumed: the second name key ends at column
  // 33, so the duplicate is reported there, although the first value was null. A wrong container
  // is reported before it is consumed, which gives column 0 at the start of the text. For trailing
  // characters the column is that of the first extra one.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {R"([{"symbol":"A"},{"name":"B"}])", "missing field `symbol` at line 1 column 28"},
      {R"([{"Symbol":"A"}])", "missing field `symbol` at line 1 column 15"},
      {R"([{"symbol":null}])", "invalid type: null, expected a string at line 1 column 15"},
      {R"([{"symbol":"A","exchange":5}])", "invalid type: integer `5`, expected a string at line 1 column 27"},
      {R"([{"symbol":"A","name":null,"name":"x"}])", "duplicate field `name` at line 1 column 33"},
      {R"([["A","","","","","",""]])", "ok"},
      {R"([["A","","","","",""]])", "invalid length 6, expected struct StockRow with 7 elements at line 1 column 21"},
      {R"([["A","","","","","","",""]])", "trailing characters at line 1 column 25"},
      {R"(["A"])", R"(invalid type: string "A", expected struct StockRow at line 1 column 4)"},
      {R"({"symbol":"A"})", "invalid type: map, expected a sequence at line 1 column 0"},
      {R"([] x)", "trailing characters at line 1 column 4"},
  };
  for (auto [text, want] : rows) EXPECT_EQ(error_of(td::read_stock_rows, text), want) << text;

  // The same position rules apply one level up. A map given for data is reported at column 8, the
  // colon before it, while null is consumed first and reported at its last letter, column 12.
  const std::pair<std::string_view, std::string_view> bodies[] = {
      {R"({"status":"ok"})", "missing field `data` at line 1 column 15"},
      {R"({"data":null})", "invalid type: null, expected a sequence at line 1 column 12"},
      {R"({"data":{}})", "invalid type: map, expected a sequence at line 1 column 8"},
      {R"({"data":[],"data":[]})", "duplicate field `data` at line 1 column 17"},
      {R"([])", "invalid length 0, expected struct StocksResp with 1 element at line 1 column 2"},
      {R"([[],[]])", "trailing characters at line 1 column 5"},
      {R"("x")", R"(invalid type: string "x", expected struct StocksResp at line 1 column 3)"},
      {R"({"data":[]} x)", "trailing characters at line 1 column 13"},
  };
  for (auto [text, want] : bodies) EXPECT_EQ(error_of(td::read_stocks_resp, text), want) << text;
  EXPECT_EQ(error_of(td::read_etfs_resp, "[]"),
            "invalid length 0, expected struct EtfsResp with 1 element at line 1 column 2");
}

}  // namespace
