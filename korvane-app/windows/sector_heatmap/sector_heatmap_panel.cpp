/*
 * Draws the stock universe as coloured tiles and keeps their quotes fresh. On each frame
 * draw_sector_heatmap_panel takes over what the load has sent, draws the header, starts a load
 * when one is due and then paints the tiles. A load is only queued as a request here;
 * load_sector_quotes does the fetching and reports back through the job slot in the panel's state.
 * Geometry and quotes are kept apart: the layout is cached, and each tile looks up its quote by
 * ticker while it is drawn, so new quotes recolour the map without laying it out again.
 */
#include "korvane-app/windows/sector_heatmap/sector_heatmap_panel.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/icon_glyphs.h"
#include "korvane-app/ui/widgets/job_status.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/market_movers/market_movers_panel.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/sector_heatmap/treemap.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/log.h"

namespace korvane::windows {

namespace {

constexpr std::size_t kHeatmapBatch = 120;
// Measured from the start of one load to the start of the next, not from its end.
constexpr auto kHeatmapRefresh = std::chrono::seconds(60);
const ui::Color kHeatmapTileInk = kit::rgba(245, 245, 245, 255);

// A text centred on a point, or anchored left- or right-centre.
void heatmap_text(ImDrawList* dl, ImVec2 at, std::string_view text, float size, ui::Color color, int anchor) {
  const ImVec2 m = ui::measure_text(text, size);
  // With a text 40 wide at x = 100, anchor 0 starts it at 80, a negative anchor at 100 and a
  // positive one at 60.
  const float x = anchor == 0 ? at.x - m.x * 0.5f : anchor < 0 ? at.x : at.x - m.x;
  ui::paint_text(dl, ImVec2(x, at.y - m.y * 0.5f), text, size, color);
}

// Marks a load started and asks the apply step to run it; nothing while one is running.
void heatmap_start_load(panels::PanelContext& ctx, SectorHeatmapState& st, std::chrono::steady_clock::time_point now) {
  // This test comes before the time stamp, so a click or a due refresh during a running load
  // doesn't shift the schedule. If a load outlasts the interval, the panel asks again on every
  // frame and the next load starts once this one has ended.
  if (st.load.running()) return;
  // Stamped at the start, so a load that fails also waits the full interval before the automatic
  // retry; the Refresh button does not wait.
  st.last_refresh = now;
  std::vector<std::string> tickers;
  for (const UniverseEntry& e : universe_entries(ScreenerUniverse::SP500Sample)) tickers.emplace_back(e.ticker);
  ctx.requests.push(LoadSectorQuotes{std::move(tickers), st.load.start()});
}

void heatmap_header(panels::PanelContext& ctx, SectorHeatmapState& st, std::chrono::steady_clock::time_point now) {
  const ui::ThemeColors& c = ctx.theme;
  ImGui::AlignTextToFramePadding();
  ui::text_at_size("MARKET HEATMAP", 10.5f, c.text2);
  ImGui::SameLine();
  ui::text_at_size(fmt::format("({} symbols)", universe_entries(ScreenerUniverse::SP500Sample).size()), 10.5f, c.text3);
  ImGui::SameLine();
  ImGui::TextDisabled("|");
  ImGui::SameLine();
  {
    ui::FontScope font(10.5f);
    // The explicit size keeps the selectable as wide as its text. Without it, it would span the
    // rest of the line and leave no room for the items that follow. It is measured inside the font
    // scope so that it matches the drawn size.
    if (ImGui::Selectable("Flat##hm_flat", !st.by_sector, 0, ImGui::CalcTextSize("Flat"))) st.by_sector = false;
    ImGui::SameLine();
    if (ImGui::Selectable("By sector##hm_by_sector", st.by_sector, 0, ImGui::CalcTextSize("By sector")))
      st.by_sector = true;
  }
  ImGui::SameLine();
  ImGui::TextDisabled("|");
  ImGui::SameLine();
  // Read once, so that the label, the text colour and the click test agree within the frame.
  const bool loading = st.load.running();
  bool clicked = false;
  {
    ui::FontScope font(10.5f);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::im(loading ? c.text3 : c.text1));
    clicked = ImGui::Button(loading ? KORVANE_GLYPH_REFRESH " refreshing\xE2\x80\xA6##hm_refresh"
                                    : KORVANE_GLYPH_REFRESH " Refresh##hm_refresh");
    ImGui::PopStyleColor();
  }
  if (clicked && !loading) heatmap_start_load(ctx, st, now);
  const float controls = panel_header_controls_width(ctx);
  if (controls > 0) {
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - controls));
    panel_header_controls(ctx, "sector_heatmap");
  }
}

// An invisible button supplies hover and double-click, while the tile itself is painted straight
// onto the window's draw list over the same rectangle.
void heatmap_tile(panels::PanelContext& ctx, const UniverseEntry& e, const TreemapRect& r,
                  const std::optional<TileQuote>& q) {
  const ui::ThemeColors& c = ctx.theme;
  const float w = r.width(), h = r.height();
  // Also catches the zero-size rectangles the treemap gives out, which ImGui does not accept as a
  // button size.
  if (w < 4 || h < 4) return;
  // A missing quote gets the neutral colour of 0 %; the dash on the second line tells it apart
  // from a real 0 %.
  const double p = q ? q->percent_change : 0.0;
  const ImVec2 lo(r.min_x, r.min_y), hi(r.max_x, r.max_y);
  ImGui::SetCursorScreenPos(lo);
  ImGui::PushID("hm_tile");
  // The ticker is passed as a begin and end pointer because a string_view need not end in a null
  // character. It gives each tile its own ID, as the button's name is the same for all of them.
  ImGui::PushID(e.ticker.data(), e.ticker.data() + e.ticker.size());
  ImGui::InvisibleButton("tile", ImVec2(w, h));
  const bool hovered = ImGui::IsItemHovered();
  const bool double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  ImGui::PopID();
  ImGui::PopID();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Half a point off each side leaves a gap of one point between neighbours.
  const ImVec2 a(lo.x + 0.5f, lo.y + 0.5f), b(hi.x - 0.5f, hi.y - 0.5f);
  dl->AddRectFilled(a, b, ui::im(heatmap_color(p, c)), 1.0f);
  if (hovered) dl->AddRect(a, b, ui::im(c.text0), 1.0f, 0, 1.5f);
  const float cx = (lo.x + hi.x) * 0.5f, cy = (lo.y + hi.y) * 0.5f;
  // Smaller tiles show colour only. A tile of 60 by 40 gets a ticker of size 10.8 centred about
  // 5.9 above the middle and a second line of size 8.4 centred about 5.9 below it.
  if (w >= 28 && h >= 18) {
    const float s1 = heatmap_ticker_size(w);
    heatmap_text(dl, ImVec2(cx, cy - 0.55f * s1), e.ticker, s1, kHeatmapTileInk, 0);
    if (h >= 32) {
      const float s2 = heatmap_second_line_size(s1);
      heatmap_text(dl, ImVec2(cx, cy + 0.7f * s2), q ? heatmap_percent_text(p) : std::string("\xE2\x80\x94"), s2,
                   kHeatmapTileInk, 0);
    }
  }
  // The text goes through "%s" because it contains percent signs, which would otherwise be read as
  // format codes.
  if (hovered) ImGui::SetTooltip("%s", heatmap_tile_hover(e, q).c_str());
  if (double_clicked) ctx.requests.push(panels::PushLinkedSymbol{ctx.id, std::string(e.ticker)});
}

// The map's transparent comparison lets find take the string_view without building a string. An
// empty result means no quote yet, which differs from a change of 0 %.
std::optional<TileQuote> heatmap_quote_of(const TileQuotes& quotes, std::string_view ticker) {
  auto it = quotes.find(ticker);
  if (it == quotes.end()) return std::nullopt;
  return it->second;
}

void heatmap_lay_out(HeatmapLayout& l, const TreemapRect& area, bool by_sector) {
  // Starts from an empty layout, so no tile or block of the previous one remains. Tiles and
  // members point into the constant universe table and own nothing.
  l = HeatmapLayout{area, by_sector, true, {}, {}};
  const auto entries = universe_entries(ScreenerUniverse::SP500Sample);
  if (!by_sector) {
    std::vector<double> weights;
    for (const UniverseEntry& e : entries) weights.push_back(e.market_cap_b);
    const std::vector<TreemapRect> tiles = treemap_layout(weights, area);
    // The treemap returns its rectangles in input order, so equal indexes belong together; the
    // smaller size covers its empty answer for an area without size.
    for (std::size_t i = 0; i < std::min(entries.size(), tiles.size()); ++i) l.tiles.push_back({&entries[i], tiles[i]});
    return;
  }
  std::array<std::vector<const UniverseEntry*>, 11> groups;
  // An entry whose sector is 11 or higher has no group and is left out here, though the flat view
  // still shows it.
  for (const UniverseEntry& e : entries)
    if (e.sector < groups.size()) groups[e.sector].push_back(&e);
  std::array<double, 11> weights{};
  for (std::size_t s = 0; s < groups.size(); ++s)
    for (const UniverseEntry* e : groups[s]) weights[s] += e->market_cap_b;
  // Empty sectors stay in with weight 0, so a block's index is still its sector number.
  const std::vector<TreemapRect> blocks = treemap_layout(weights, area);
  for (std::size_t s = 0; s < std::min<std::size_t>(11, blocks.size()); ++s) {
    const TreemapRect& r = blocks[s];
    if (groups[s].empty() || r.width() < 6 || r.height() < 6) continue;
    // The title strip takes 18 % of the block's height up to 16 points: a block 50 high gets 9,
    // one 100 high gets 16. The tiles share what is left below it.
    const float h = std::min(0.18f * r.height(), 16.0f);
    std::vector<double> caps_of;
    for (const UniverseEntry* e : groups[s]) caps_of.push_back(e->market_cap_b);
    const std::vector<TreemapRect> tiles = treemap_layout(caps_of, {r.min_x, r.min_y + h, r.max_x, r.max_y});
    const std::size_t n = std::min(groups[s].size(), tiles.size());
    // The tile count is read before this block's tiles are appended, so first and count name
    // exactly the range added next.
    l.blocks.push_back({static_cast<std::uint8_t>(s), r, h, groups[s], l.tiles.size(), n});
    for (std::size_t i = 0; i < n; ++i) l.tiles.push_back({groups[s][i], tiles[i]});
  }
}

void heatmap_draw(panels::PanelContext& ctx, SectorHeatmapState& st, const TreemapRect& area) {
  HeatmapLayout& l = st.layout;
  // Rectangles are in absolute screen coordinates, so moving the panel calls for a new layout just
  // as resizing does.
  if (!l.valid || l.by_sector != st.by_sector || !(l.area == area)) heatmap_lay_out(l, area, st.by_sector);
  const TileQuotes& quotes = st.quotes;
  auto draw_tiles = [&](std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count; ++i) {
      const HeatmapLayout::Tile& t = l.tiles[i];
      heatmap_tile(ctx, *t.entry, t.rect, heatmap_quote_of(quotes, t.entry->ticker));
    }
  };
  if (!l.by_sector) {
    draw_tiles(0, l.tiles.size());
    return;
  }
  const ui::ThemeColors& c = ctx.theme;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (const HeatmapLayout::Block& b : l.blocks) {
    const TreemapRect& r = b.rect;
    const float h = b.header;
    dl->AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.min_y + h), ui::im(c.bg2));
    // A sector's name only where its block is wide enough: it never runs into the next block.
    const std::string_view name = sector_name(b.sector);
    if (ui::measure_text(name, 10.0f).x <= r.width() - 8)
      heatmap_text(dl, ImVec2(r.min_x + 4, r.min_y + h / 2), name, 10.0f, c.text1, -1);
    // Average weighted by market cap, over the members that have a quote. For example, +2 % at
    // 300B and -1 % at 100B give (600 - 100) / 400 = +1.25 %.
    double weighted = 0, caps = 0;
    for (const UniverseEntry* e : b.members)
      if (auto q = heatmap_quote_of(quotes, e->ticker)) {
        weighted += q->percent_change * e->market_cap_b;
        caps += e->market_cap_b;
      }
    // Stays 0 until a member has a quote; then no average is shown and nothing is divided by zero.
    if (caps > 0) {
      const double avg = weighted / caps;
      heatmap_text(dl, ImVec2(r.max_x - 4, r.min_y + h / 2), heatmap_percent_text(avg), 10.0f, heatmap_color(avg, c),
                   1);
    }
    draw_tiles(b.first, b.count);
  }
}

}  // namespace

// The parameters are taken by value so that they live in the coroutine's frame while it waits for
// a batch. Batches run one after another.
net::Task<void> load_sector_quotes(
    std::vector<std::string> tickers, kit::JobReporter<TileQuotes> job,
    std::function<net::Task<std::expected<ScreenerQuotes, std::string>>(std::vector<std::string>)> quote_batch) {
  TileQuotes local;
  std::optional<std::string> failure;
  // 249 tickers go out as 120, 120 and 9; the end of the last batch is cut to the list's size.
  for (std::size_t at = 0; at < tickers.size(); at += kHeatmapBatch) {
    std::vector<std::string> batch(
        tickers.begin() + static_cast<std::ptrdiff_t>(at),
        tickers.begin() + static_cast<std::ptrdiff_t>(std::min(tickers.size(), at + kHeatmapBatch)));
    auto got = co_await quote_batch(std::move(batch));
    if (!got) {
      // The request's address and status go to the log; the window says it in words.
      if (!failure) {
        kit::logger("korvane_app::heatmap")->warn("sector heatmap quotes failed: {}", got.error());
        failure = "Quote fetch failed: " + movers_error_text(twelvedata::TwelvedataError::http(got.error()));
      }
      // The remaining batches are still tried; failures after the first are neither logged nor
      // reported.
      continue;
    }
    // A field absent from an answered quote becomes 0, so such a ticker shows +0.00% rather than a
    // dash.
    for (const auto& [ticker, q] : *got)
      local.insert_or_assign(ticker, TileQuote{q.percent_change.value_or(0.0), q.close.value_or(0.0)});
  }
  // Quotes go out before the failure, so the batches that worked still reach the panel.
  if (!local.empty()) job.send(std::move(local));
  if (failure) job.fail(std::move(*failure));
}

void poll_sector_quotes(SectorHeatmapState& st) {
  // Each result replaces the whole map instead of being merged, so a ticker absent from it has no
  // quote afterwards.
  for (TileQuotes& q : st.load.poll()) st.quotes = std::move(q);
}

ui::Color heatmap_color(double p, const ui::ThemeColors& theme) {
  if (std::isnan(p)) return theme.bg3;
  // The strength of the colour: -2.5 gives 0.5, and -8 is first raised to -5 and gives 1.
  double t = std::min(std::abs(std::max(p, -5.0)) / 5.0, 1.0);
  if (p > 5) t = 1;
  const ui::Color base = p >= 0 ? theme.bull : theme.bear;
  // Blends one channel: at t = 0.5, 200 over 40 gives 120.
  auto mix = [&](std::uint8_t b, std::uint8_t n) {
    return static_cast<std::uint8_t>(std::clamp(std::round(b * t + n * (1 - t)), 0.0, 255.0));
  };
  return kit::rgba(mix(base.r, theme.bg3.r), mix(base.g, theme.bg3.g), mix(base.b, theme.bg3.b), 255);
}

std::string heatmap_percent_text(double p) { return fmt::format("{}{:.2f}%", p >= 0 ? "+" : "", p); }

// A width of 28 gives the minimum of 9, 70 gives 12.6, and from about 89 on it stays at 16.
float heatmap_ticker_size(float w) { return std::min(std::max(0.18f * w, 9.0f), 16.0f); }
// Sizes of 9 to 16 from the function above give 8 to 12.48.
float heatmap_second_line_size(float s1) { return std::min(std::max(0.78f * s1, 8.0f), 13.0f); }

std::string heatmap_tile_hover(const UniverseEntry& e, const std::optional<TileQuote>& q) {
  const std::string quote_line = q ? fmt::format("{:+.2f}% \xC2\xB7 ${:.2f}", q->percent_change, q->price)
                                   : std::string("(quote pending\xE2\x80\xA6)");
  return fmt::format(
      "{} \xE2\x80\x94 {}\nSector: {}\nMarket cap: ${:.0f}B\n{}\n\nDouble-click to send to linked charts.", e.ticker,
      e.name, sector_name(e.sector), e.market_cap_b, quote_line);
}

void draw_sector_heatmap_panel(panels::PanelContext& ctx) {
  SectorHeatmapState& st = ctx.state<SectorHeatmapState>();
  const auto now = ctx.services.clock ? ctx.services.clock->now_mono() : std::chrono::steady_clock::now();
  ImGui::PushID("sector_heatmap");
  // Polled before anything is drawn, so quotes that have arrived show in this same frame.
  poll_sector_quotes(st);
  heatmap_header(ctx, st, now);
  if (ui::job_status_line("heatmap_load", st.load.status(), ctx.theme)) st.load.cancel();
  ImGui::Separator();
  // An unset time means the first draw, which loads at once. The check runs only when the panel is
  // drawn, so a panel shown again after a longer pause refreshes immediately.
  if (!st.last_refresh || now - *st.last_refresh >= kHeatmapRefresh) heatmap_start_load(ctx, st, now);
  const ImVec2 lo = ImGui::GetCursorScreenPos(), avail = ImGui::GetContentRegionAvail();
  if (avail.x >= 80 && avail.y >= 80) {
    heatmap_draw(ctx, st, TreemapRect{lo.x, lo.y, lo.x + avail.x, lo.y + avail.y});
    // Drawing the tiles moved the cursor around; it goes back to the corner, and one dummy item
    // claims the whole area for the window's layout.
    ImGui::SetCursorScreenPos(lo);
    ImGui::Dummy(avail);
  }
  ImGui::PopID();
}

}  // namespace korvane::windows
