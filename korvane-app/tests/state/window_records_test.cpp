// The panel records that moved to their windows keep their stored bytes: texts written before
// the move read back and are written again unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "korvane-app/windows/dom/dom_record.h"
#include "korvane-app/windows/order_book/order_book_record.h"
#include "korvane-app/windows/tape/tape_record.h"
#include "korvane-app/windows/watchlist/watchlist_record.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::windows {
namespace {

using ReadWrite = std::function<std::expected<std::string, std::string>(const kit::JsonValue&)>;

// Wraps one record's reader and writer as a single function from JSON value to JSON text, so four
// unrelated record types fit in one table. A reader's refusal comes back as the error text and the
// writer is then not called.
template <class Read, class Write>
ReadWrite round_trip(Read read, Write write) {
  return [read, write](const kit::JsonValue& v) -> std::expected<std::string, std::string> {
    // Tree matches the caller, which passes a value already turned into a tree; the test further
    // down reads with Text instead.
    auto r = read(v, kit::JsonSource::Tree);
    if (!r) return std::unexpected(r.error().to_string());
    return kit::to_json_text(write(*r));
  };
}

// The comparison is on exact text, so each stored string has to be in the writer's own form: keys
// in alphabetical order, no spaces, a decimal part on floating values such as 10.0 and none on
// integers such as 40. A lost .0 fails, even though the number is the same.
TEST(WindowRecords, StoredTextsReadBackAndAreWrittenUnchanged) {
  // Nulls stand both for whole fields and inside number lists, as in [0.5,1.0,2.0,null]; such an
  // element has to keep its place and be written as null again.
  const std::pair<ReadWrite, std::string> cases[] = {
      {round_trip(orderbook_settings_from_value, orderbook_settings_to_value),
       R"({"ask_color_override":null,"bid_color_override":[1,2,3,4],"click_to_trade":true,)"
       R"("custom_group_sizes":[0.5,10.0],"decimals":3,"default_qty":0.5,"footer_market_order":true,)"
       R"("footer_tif_idx":2,"group_size":0.25,"heatmap_large_alpha":0.5,"heatmap_normal_alpha":0.125,)"
       R"("highlight_large_size":12.5,"imbalance_bar_alpha":0.75,"large_color_override":[9,8,7,255],)"
       R"("levels":40,"qty_presets":[0.5,1.0,2.0,null],"show_cumulative_col":false,"show_depth_chart":false,)"
       R"("show_imbalance_bar":true,"show_per_level_imbalance":true,"show_spread_row":false})"},
      {round_trip(tape_settings_from_value, tape_settings_to_value),
       R"({"buy_color_override":[0,255,0,128],"large_row_alpha":40,"max_rows":9000,"sell_color_override":null,)"
       R"("show_badge_col":false,"show_time_col":true,"show_usd_value":false,"small_multiplier":0.25,)"
       R"("whale_color_override":null,"whale_multiplier":20.0,"whale_row_alpha":100})"},
      {round_trip(dom_settings_from_value, dom_settings_to_value),
       R"({"ask_bar_override":null,"bar_alpha":60,"best_ask_text_override":null,"best_bid_text_override":[1,1,1,1],)"
       R"("bid_bar_override":[10,20,30,40],"buy_cell_override":null,"custom_tick_sizes":[0.5,null],)"
       R"("default_qty":2.5,"last_trade_override":null,"rows_per_side":30,"sell_cell_override":null,)"
       R"("show_own_column":false,"spread_band_override":[5,6,7,8],"tick_size":0.01})"},
      {round_trip(watchlist_settings_from_value, watchlist_settings_to_value),
       R"({"down_color_override":[200,0,0,255],"row_height":28.0,"show_change_strip":false,)"
       R"("show_exchange_label":true,"show_hover_tooltip":false,"strip_max_alpha":60,"strip_max_pct":2.5,)"
       R"("up_color_override":null})"},
  };
  for (const auto& [read_write, text] : cases) {
    auto parsed = kit::parse_json(text);
    // ASSERT, since *parsed is used next; a failure ends the test and skips the remaining cases.
    ASSERT_TRUE(parsed) << text;
    auto written = read_write(std::move(*parsed).to_tree());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, text);
  }
}

// Read from text: what each record refuses and the defaults of what it lacks, in both forms.
TEST(WindowRecords, ReadersRefuseAndDefaultAsStored) {
  // Folds three outcomes into one string that a table can compare: a JSON syntax error gets the
  // prefix "parse: ", a reader's refusal is its bare message, and success is the record written
  // back. No expected text below has the prefix, so the refusals there come from the readers,
  // including the trailing characters ones, whose input is valid JSON.
  auto text = [](auto read, auto write) {
    return [read, write](std::string_view t) -> std::string {
      auto v = kit::parse_json(t);
      if (!v) return "parse: " + v.error().to_string();
      // The line and column in the expected messages refer to this input text, with columns
      // counted from 1.
      auto r = read(*v, kit::JsonSource::Text);
      if (!r) return r.error().to_string();
      return kit::to_json_text(write(*r));
    };
  };
  const auto dom = text(dom_settings_from_value, dom_settings_to_value);
  const auto book = text(orderbook_settings_from_value, orderbook_settings_to_value);
  const auto tape = text(tape_settings_from_value, tape_settings_to_value);
  const auto list = text(watchlist_settings_from_value, watchlist_settings_to_value);
  // These prefixes lack the closing bracket so that a case can end or extend them; the digits in a
  // name count its elements. This one is 62 characters long, so closing it at once puts the
  // bracket at column 63, where the short array is reported. With ,null,0] the extra 0 stands at
  // column 69 and is reported as trailing.
  const std::string dom13 = R"([0.5,null,10,true,7,[],null,null,null,null,null,null,[1,2,3,4])";
  // 39 characters, so the bracket after nine elements is column 40.
  const std::string book9 = R"([5,2,true,true,true,true,false,null,1.5)";
  // Nineteen of the 21 elements. The missing last two, group_size and custom_group_sizes, fall
  // back to 0.0 and [], so closing it here gives a complete record. With ,0.5,[1]] both are read,
  // and a further 2 is refused at column 104.
  const std::string book_array = book9 + R"(,[1,2,3,4],true,false,1,0.5,0.5,0.5,null,[1,2,3,4],null)";
  // Eight of 11 elements. The three colour overrides that follow may be null, yet leaving them out
  // of an array is refused. A colour of three numbers fails at its own closing bracket, column 45.
  const std::string tape8 = R"([100,true,true,true,2.0,null,9,8)";
  // Seven of eight elements. The nulls at row_height and strip_max_pct turn into their defaults,
  // 36.0 and 5.0, while the tape's null small_multiplier and the order book's null
  // heatmap_normal_alpha are written back as null.
  const std::string list7 = R"([true,false,null,true,null,[1,2,3,4],null)";
  // Objects may omit some fields: the Dom record does without its list and colours, but a missing
  // bar_alpha is refused at the closing brace. An unknown key such as extra is accepted and
  // dropped.
  const struct {
    std::function<std::string(std::string_view)> read;
    std::string text, want;
  } cases[] = {
      {dom, dom13 + "]", "invalid length 13, expected struct PersistedDomState with 14 elements at line 1 column 63"},
      {dom, dom13 + ",null]",
       R"({"ask_bar_override":null,"bar_alpha":7,"best_ask_text_override":[1,2,3,4],"best_bid_text_override":null,"bid_bar_override":null,"buy_cell_override":null,"custom_tick_sizes":[],"default_qty":null,"last_trade_override":null,"rows_per_side":10,"sell_cell_override":null,"show_own_column":true,"spread_band_override":null,"tick_size":0.5})"},
      {dom, dom13 + ",null,0]", R"(trailing characters at line 1 column 69)"},
      {dom, R"({"tick_size":0.5,"default_qty":1,"rows_per_side":3,"show_own_column":true,"bar_alpha":1})",
       R"({"ask_bar_override":null,"bar_alpha":1,"best_ask_text_override":null,"best_bid_text_override":null,"bid_bar_override":null,"buy_cell_override":null,"custom_tick_sizes":[],"default_qty":1.0,"last_trade_override":null,"rows_per_side":3,"sell_cell_override":null,"show_own_column":true,"spread_band_override":null,"tick_size":0.5})"},
      {dom, R"({"tick_size":0.5,"default_qty":1,"rows_per_side":3,"show_own_column":true})",
       R"(missing field `bar_alpha` at line 1 column 74)"},
      {book, book9 + "]",
       R"(invalid length 9, expected struct PersistedOrderBookSettings with 21 elements at line 1 column 40)"},
      {book, book_array + "]",
       R"({"ask_color_override":[1,2,3,4],"bid_color_override":null,"click_to_trade":true,"custom_group_sizes":[],"decimals":2,"default_qty":1.5,"footer_market_order":false,"footer_tif_idx":1,"group_size":0.0,"heatmap_large_alpha":0.5,"heatmap_normal_alpha":0.5,"highlight_large_size":null,"imbalance_bar_alpha":0.5,"large_color_override":null,"levels":5,"qty_presets":[1.0,2.0,3.0,4.0],"show_cumulative_col":true,"show_depth_chart":true,"show_imbalance_bar":true,"show_per_level_imbalance":false,"show_spread_row":true})"},
      {book, book_array + ",0.5,[1],2]", R"(trailing characters at line 1 column 104)"},
      {book, book_array + ",0.5,[1]]",
       R"({"ask_color_override":[1,2,3,4],"bid_color_override":null,"click_to_trade":true,"custom_group_sizes":[1.0],"decimals":2,"default_qty":1.5,"footer_market_order":false,"footer_tif_idx":1,"group_size":0.5,"heatmap_large_alpha":0.5,"heatmap_normal_alpha":0.5,"highlight_large_size":null,"imbalance_bar_alpha":0.5,"large_color_override":null,"levels":5,"qty_presets":[1.0,2.0,3.0,4.0],"show_cumulative_col":true,"show_depth_chart":true,"show_imbalance_bar":true,"show_per_level_imbalance":false,"show_spread_row":true})"},
      {book,
       R"({"levels":1,"decimals":1,"show_depth_chart":true,"show_cumulative_col":true,"show_imbalance_bar":true,)"
       R"("show_spread_row":true,"show_per_level_imbalance":true,"highlight_large_size":null,"default_qty":1,)"
       R"("click_to_trade":true,"footer_market_order":true,"footer_tif_idx":1,"heatmap_normal_alpha":null,)"
       R"("heatmap_large_alpha":1,"imbalance_bar_alpha":1,"bid_color_override":[1,2,3,4]})",
       R"({"ask_color_override":null,"bid_color_override":[1,2,3,4],"click_to_trade":true,"custom_group_sizes":[],"decimals":1,"default_qty":1.0,"footer_market_order":true,"footer_tif_idx":1,"group_size":0.0,"heatmap_large_alpha":1.0,"heatmap_normal_alpha":null,"highlight_large_size":null,"imbalance_bar_alpha":1.0,"large_color_override":null,"levels":1,"qty_presets":[0.01,0.05,0.1,0.5],"show_cumulative_col":true,"show_depth_chart":true,"show_imbalance_bar":true,"show_per_level_imbalance":true,"show_spread_row":true})"},
      {book, R"({"qty_presets":null})", R"(invalid type: null, expected an array of length 4 at line 1 column 19)"},
      {book, "5", R"(invalid type: integer `5`, expected struct PersistedOrderBookSettings at line 1 column 1)"},
      {tape, tape8 + "]",
       R"(invalid length 8, expected struct PersistedTapeSettings with 11 elements at line 1 column 33)"},
      {tape, tape8 + ",null,[1,2,3,4],null]",
       R"({"buy_color_override":null,"large_row_alpha":8,"max_rows":100,"sell_color_override":[1,2,3,4],"show_badge_col":true,"show_time_col":true,"show_usd_value":true,"small_multiplier":null,"whale_color_override":null,"whale_multiplier":2.0,"whale_row_alpha":9})"},
      {tape, tape8 + ",null,[1,2,3],null]", R"(invalid length 3, expected an array of length 4 at line 1 column 45)"},
      {list, list7 + "]",
       R"(invalid length 7, expected struct PersistedWatchlistSettings with 8 elements at line 1 column 42)"},
      {list, list7 + ",7]",
       R"({"down_color_override":[1,2,3,4],"row_height":36.0,"show_change_strip":false,"show_exchange_label":true,"show_hover_tooltip":true,"strip_max_alpha":7,"strip_max_pct":5.0,"up_color_override":null})"},
      {list,
       R"({"show_exchange_label":true,"show_change_strip":true,"row_height":null,"show_hover_tooltip":true,)"
       R"("strip_max_pct":null,"strip_max_alpha":1,"extra":1})",
       R"({"down_color_override":null,"row_height":36.0,"show_change_strip":true,"show_exchange_label":true,"show_hover_tooltip":true,"strip_max_alpha":1,"strip_max_pct":5.0,"up_color_override":null})"},
      {list, "[]",
       R"(invalid length 0, expected struct PersistedWatchlistSettings with 8 elements at line 1 column 2)"},
      {list, R"("x")", R"(invalid type: string "x", expected struct PersistedWatchlistSettings at line 1 column 3)"},
  };
  // EXPECT lets the remaining cases run after a mismatch and prints the input that caused it.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace korvane::windows
