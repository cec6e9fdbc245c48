#pragma once
// The Market Movers panel: the vendor's top gainers or losers of one market, refreshed in the
// background on demand; price bounds go to the vendor, volume bounds filter the shown rows.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvane-app/panels/panel_context.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/feed/twelvedata/market_movers_fetch.h"
#include "korvane-core/feed/twelvedata/vendor_error.h"
#include "korvane-core/kit/job.h"

namespace korvane::windows {

using twelvedata::MoverMarket;
using twelvedata::MoversDirection;

struct MoverDisplayRow {
  std::string symbol;
  std::optional<std::string> name, exchange;
  std::optional<double> last, change, percent_change, volume;
  friend bool operator==(const MoverDisplayRow&, const MoverDisplayRow&) = default;
};

struct MarketMoversState {
  MoverMarket market = MoverMarket::Stocks;
  MoversDirection direction = MoversDirection::Gainers;
  std::optional<MoverMarket> fetched_market;
  std::optional<MoversDirection> fetched_direction;
  // The choice the shown rows and error were fetched for.
  std::optional<MoverMarket> shown_market;
  std::optional<MoversDirection> shown_direction;
  std::optional<double> price_min, price_max, volume_min, volume_max;
  std::string price_min_text, price_max_text, volume_min_text, volume_max_text;
  std::optional<std::vector<MoverDisplayRow>> rows;
  // The running refresh; a failed one keeps the rows.
  kit::JobSlot<std::vector<MoverDisplayRow>> refresh;
  std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> last_symbol_click;
};

// One refresh: the rows, or the failure's text.
net::Task<void> movers_refresh_task(twelvedata::TwelvedataClient client, MoverMarket market, MoversDirection direction,
                                    std::optional<double> price_min, std::optional<double> price_max,
                                    kit::JobReporter<std::vector<MoverDisplayRow>> job);
// Takes what the refresh sent.
void poll_movers_refresh(MarketMoversState& st);

// What the panel says when a refresh fails: in words, never the vendor's internal names.
std::string movers_error_text(const twelvedata::TwelvedataError& e);

// The bounds typed into the filter fields: a price as written, a volume in thousands ("100k").
std::optional<double> movers_price_bound(std::string_view text);
std::optional<double> movers_volume_bound(std::string_view text);
// Cell texts: "187.2000", "2.50B", "+3.14%"; an absent value is "—".
std::string movers_decimal4(const std::optional<double>& v);
std::string movers_volume_text(const std::optional<double>& v);
std::string movers_percent_text(const std::optional<double>& v);

void draw_market_movers_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
