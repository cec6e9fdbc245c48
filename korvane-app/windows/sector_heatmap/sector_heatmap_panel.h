#pragma once
// The Sector Heatmap panel: the stock universe as a treemap, tiles sized by market cap and
// coloured by the day's change, grouped by sector or flat. Quotes load in the background every
// 60 seconds while the panel is shown.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/screener/screener_runner.h"
#include "korvane-app/windows/sector_heatmap/treemap.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/kit/job.h"

namespace korvane::windows {

struct TileQuote {
  double percent_change = 0;
  double price = 0;
  friend bool operator==(const TileQuote&, const TileQuote&) = default;
};
using TileQuotes = std::map<std::string, TileQuote, std::less<>>;

// The treemap drawn last: the universe never changes, so it is laid out again only when the
// panel's area or grouping does.
struct HeatmapLayout {
  TreemapRect area;
  bool by_sector = false;
  bool valid = false;
  struct Block {
    std::uint8_t sector = 0;
    TreemapRect rect;
    float header = 0;                           // height of the sector's title strip
    std::vector<const UniverseEntry*> members;  // for the sector's average change
    std::size_t first = 0, count = 0;           // its tiles
  };
  std::vector<Block> blocks;  // by sector only
  struct Tile {
    const UniverseEntry* entry = nullptr;
    TreemapRect rect;
  };
  std::vector<Tile> tiles;
};

struct SectorHeatmapState {
  std::optional<std::chrono::steady_clock::time_point> last_refresh;
  TileQuotes quotes;
  // The running quote load; it may send quotes and still fail (a batch went wrong).
  kit::JobSlot<TileQuotes> load;
  bool by_sector = true;
  HeatmapLayout layout;
};

// Start a quote load over the universe's tickers for the panel's job; without a vendor runtime
// the apply step fails the job with kSectorHeatmapNotConfigured instead.
struct LoadSectorQuotes {
  std::vector<std::string> tickers;
  kit::JobReporter<TileQuotes> job;
};
inline constexpr const char* kSectorHeatmapNotConfigured =
    "Twelvedata not configured \xE2\x80\x94 set TWELVEDATA_API_KEY";

// The background load: batches of 120, a failed batch keeps its tickers without new quotes;
// an empty result keeps the previous quotes. The first failed batch is the job's failure.
net::Task<void> load_sector_quotes(
    std::vector<std::string> tickers, kit::JobReporter<TileQuotes> job,
    std::function<net::Task<std::expected<ScreenerQuotes, std::string>>(std::vector<std::string>)> quote_batch);

// Takes what the load sent.
void poll_sector_quotes(SectorHeatmapState& st);

// The tile colour of a change: bg3 at 0 %, toward bull or bear, full at ±5 % and beyond.
ui::Color heatmap_color(double percent_change, const ui::ThemeColors& theme);
// "+1.23%", "-0.45%", "+0.00%".
std::string heatmap_percent_text(double percent_change);
// The ticker and second-line text sizes of a tile of width w.
float heatmap_ticker_size(float w);
float heatmap_second_line_size(float ticker_size);
// The hover text of a tile.
std::string heatmap_tile_hover(const UniverseEntry& e, const std::optional<TileQuote>& q);

void draw_sector_heatmap_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
