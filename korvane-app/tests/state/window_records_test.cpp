// The panel records that moved to their windows keep their stored bytes: texts written before
// the move read back and are written again unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "korvane-app/windows/dom/dom_record.h"
#include "korvane-app/windows/order_book/order_book_record.h"
#include "korvane-app/windows/tape/tape_record.h"
#include "korvane-app/windows/watchlist/watchlist_record.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::windows {
namespace {

using ReadWrite = std::function<std::expected<std::string, std::string>(const kit::JsonValue&)>;

template <class Read, class Write>
ReadWrite round_trip(Read read, Write write) {
  return [read, write](const kit::JsonValue& v) -> std::expected<std::string, std::string> {
    auto r = read(v, kit::JsonSource::Tree);
    if (!r) return std::unexpected(r.error().to_string());
    return kit::to_json_text(write(*r));
  };
}

TEST(WindowRecords, StoredTextsReadBackAndAreWrittenUnchanged) {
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
    ASSERT_TRUE(parsed) << text;
    auto written = read_write(std::move(*parsed).to_tree());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, text);
  }
}

TEST(WindowRecords, SizesAreClampedWhereUsed) {
  PersistedOrderBookSettings book;
  book.levels = 0;
  EXPECT_EQ(book.effective_levels(), 1u);
  PersistedTapeSettings tape;
  tape.max_rows = 1u << 30;
  EXPECT_EQ(tape.effective_max_rows(), kMaxTapeRows);
  PersistedDomState dom;
  dom.rows_per_side = 20;
  EXPECT_EQ(dom.effective_rows_per_side(), 20u);
}

}  // namespace
}  // namespace korvane::windows
