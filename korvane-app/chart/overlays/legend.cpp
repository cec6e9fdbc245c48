/*
 * Draws the chart's corner legend and status controls each frame and turns clicks on them into
 * changes of the chart state. The text, price and bar helpers do no drawing; draw_chart_legend
 * combines them with the mouse position and the theme. Row positions come from one scheme:
 * overlays 30 px apart starting at kAddOverlayTop, then the "Add overlay" row, then indicator
 * labels 17 px apart. legend_height repeats that scheme without drawing, so a spacing change must
 * be made in both. Each frame also leaves legend_hit_rows and legend_right in ChartStudies, where
 * they stay until the next draw.
 */
#include "korvane-app/chart/overlays/legend.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/ohlcv_legend.h"
#include "korvane-app/chart/overlays/comparison.h"
#include "korvane-app/chart/overlays/heatmap_view.h"
#include "korvane-app/chart/overlays/sub_panes.h"
#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/chart/panes.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/ui/arabic_shaping.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "korvane-core/chart_types/chart_json.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/market/symbols.h"

namespace korvane::chart {

namespace {

// Below the OHLC row: the first overlay row, or "Add overlay" when there is none.
constexpr float kAddOverlayTop = 43.0f;

// Tests a half-open box, so a pointer exactly on the right or bottom edge is outside. The hover
// flag keeps the answer true while an active item, such as a drag in progress, holds the mouse;
// another window on top still blocks it.
bool pointer_in(float x0, float y0, float x1, float y1) {
  if (!ImGui::IsMousePosValid() || !ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
    return false;
  const ImVec2 m = ImGui::GetIO().MousePos;
  return m.x >= x0 && m.x < x1 && m.y >= y0 && m.y < y1;
}

kit::Color white_at(std::uint8_t a) { return kit::at_alpha({255, 255, 255, 255}, a); }

}  // namespace

// Tries the cheapest answers first and falls back to the symbol as given. The uppercase copy
// serves only the feed lookup: parsers and results work on the caller's own spelling.
std::string legend_pair_text(std::string_view symbol) {
  const std::string upper = kit::to_upper(symbol);
  const std::string_view feed = market::default_feed_id_for_symbol(upper).value_or("");
  // Has to come before the parsers: a text that already holds "/" is returned untouched and never
  // reaches them.
  if (symbol.find('/') != std::string_view::npos || feed == "twelvedata") return std::string(symbol);
  // A venue's own instrument text (BINANCE:ETHUSDT, OKX-SWAP:ETH-USDT-SWAP) reads as its pair.
  for (auto parse : {market::parse_agg_symbol, market::parse_okx_symbol, market::parse_bybit_symbol,
                     market::parse_bitfinex_symbol, market::parse_bitmex_symbol})
    if (auto v = parse(symbol)) return fmt::format("{}/{}", v->base, v->quote);
  // Symbols that no venue parser accepted are split into base and quote only when their default
  // feed is Binance; on another feed the raw text is kept.
  if (feed == "binance")
    if (auto b = market::parse_binance_symbol(symbol)) return fmt::format("{}/{}", b->base, b->quote);
  return std::string(symbol);
}

std::string legend_symbol_text(std::string_view symbol, float price) {
  const std::string upper = kit::to_upper(symbol);
  const std::string_view feed = market::default_feed_id_for_symbol(upper).value_or("");
  const std::string display = legend_pair_text(symbol);
  const std::string shown_price = format_price(price);
  if (feed == "binance") return fmt::format("{} \u00B7 {}  {}", display, "BINANCE", shown_price);
  return fmt::format("{}  {}", display, shown_price);
}

// The test is written as !(close > 0) so that a NaN close also gives way to the quote. Without a
// quote the close is returned as it is, including the 0 of an empty series.
float legend_price(const market::CandleSeries& s, std::optional<double> quote_last) {
  const float close = s.empty() ? 0.0f : s.close.back();
  if (quote_last && !(close > 0.0f)) return static_cast<float>(*quote_last);
  return close;
}

std::optional<std::size_t> legend_hovered_bar(const ChartViewState& st, const market::CandleSeries& s,
                                              const std::optional<HeatmapWindow>& heatmap_window, const Rect& pane,
                                              std::optional<float> pointer_x) {
  // A heatmap chart's x axis is time, so bars can't be found from bar spacing there. Without a
  // time window the index lookup is used even on a heatmap.
  if (!is_chart_type(st.chart_type, chart_types::ChartType::Heatmap) || !heatmap_window)
    return legend_bar_index(st.viewport, s.size(), pane.left, pointer_x);
  const std::span<const std::int64_t> times = s.time;
  if (times.empty()) return std::nullopt;
  if (!pointer_x) return times.size() - 1;
  const std::int64_t t = heatmap_time_at(*heatmap_window, *pointer_x, pane);
  // With 60000 ms bars opening at 0, 60000 and 120000, t = 90000 passes the first bar (90000 >=
  // 60000) and stops at the second (30000), giving index 1. A time exactly on a bar's end belongs
  // to the next bar.
  const std::int64_t bar_ms = market::timeframe_duration_ms(st.timeframe);
  // Bars are in time order, so their ends are too.
  const auto after = std::partition_point(times.begin(), times.end(),
                                          [&](std::int64_t open) { return open < t && t - open >= bar_ms; });
  // Past the end of the last bar the search returns times.size(), which is no valid index, so it
  // is pulled back to the last bar.
  return std::min(static_cast<std::size_t>(after - times.begin()), times.size() - 1);
}

// Adds the pointer's distance from the pane's left edge, in bars, to the viewport's fractional
// position. At position 100.5 with 10 px bars, a pointer 35 px in gives 100.5 + 3.5 = 104, so bar
// 104.
std::optional<std::size_t> legend_bar_index(const ChartViewport& v, std::size_t bars, float left,
                                            std::optional<float> pointer_x) {
  if (bars == 0) return std::nullopt;
  if (!pointer_x) return bars - 1;
  const double pos = renderer::viewport_position(v) + std::max(*pointer_x - left, 0.0f) / v.bar_spacing;
  // Negative positions are raised to 0 before the cast, because converting a negative double to an
  // unsigned integer is undefined.
  std::uint64_t i = static_cast<std::uint64_t>(std::floor(std::max(pos, 0.0)));
  // A total of 0 skips this limit, since total - 1 would wrap to a huge number. The limit by bars
  // below still applies, so the result can index the series.
  if (v.total > 0) i = std::min<std::uint64_t>(i, v.total - 1);
  return std::min<std::uint64_t>(i, bars - 1);
}

// Lays out rows without drawing or measuring text, which lets legend_height call it with a zero
// origin. With two overlays the first label sits 43 + 23 + 60 = 126 px below top.
std::vector<LegendRow> legend_indicator_rows(std::span<const state::ChartIndicator> list, float left, float top,
                                             std::size_t overlay_count) {
  std::vector<LegendRow> rows;
  // Below the "Add overlay" row, which follows the overlay rows.
  const float base = top + kAddOverlayTop + 23.0f + 30.0f * static_cast<float>(overlay_count);
  auto label = [](const state::ChartIndicator& ind) { return indicator_short_label(ind.params); };
  for (OverlayLegendEntry& e : overlay_indicator_legend_entries(list, label)) {
    LegendRow r;
    r.indicator_id = e.indicator_id;
    r.label = std::move(e.label);
    r.color = e.color;
    const float y = base + 17.0f * static_cast<float>(rows.size());
    // The width is estimated at 6 px per byte of the label plus 28 px: a 6-byte label gives a box
    // 64 px wide. The box starts 1 px above the text line and is 16 px high, leaving 1 px between
    // rows that are 17 px apart.
    r.hit = {r.indicator_id, left + 26.0f, y - 1.0f, left + 26.0f + 6.0f * static_cast<float>(r.label.size()) + 28.0f,
             y + 15.0f};
    rows.push_back(std::move(r));
  }
  return rows;
}

// Gives the distance from the pane's top to the lowest row. With no overlays that is 43 + 16 = 59
// px, and one indicator label extends it to 66 + 15 = 81 px. When hidden, 20 px covers the button,
// which starts at 4 and is 16 high.
float legend_height(const ChartViewState& st) {
  if (!st.studies.show_legend) return 20.0f;
  // The "Add overlay" row ends the block unless indicator labels follow it.
  float bottom = kAddOverlayTop + 30.0f * static_cast<float>(st.studies.overlays.size()) + 16.0f;
  const std::vector<LegendRow> rows =
      legend_indicator_rows(st.layout.indicators, 0.0f, 0.0f, st.studies.overlays.size());
  // Rows run downwards, so the last one holds the largest max_y.
  if (!rows.empty()) bottom = std::max(bottom, rows.back().hit.max_y);
  return bottom;
}

// Clicking another row moves the selection straight to it and asks for its settings. Deselecting
// leaves indicator_settings_requested as it was.
void legend_row_clicked(ChartViewState& st, std::uint32_t id) {
  if (st.studies.selected_indicator == id) {
    st.studies.selected_indicator.reset();
    return;
  }
  st.studies.selected_indicator = id;
  st.indicator_settings_requested = true;
}

// Draws the status controls and the legend button first, because the function returns early when
// the legend is hidden and these must stay usable. Clicks are applied as they are found, except
// overlay removal and row selection, which wait until their loops have ended.
void draw_chart_legend(PanelFrame& f) {
  ChartViewState& st = f.st;
  ChartStudies& ss = st.studies;
  const Rect& p = f.layout.plot;
  const ui::ThemeColors& t = f.theme;
  ImDrawList* dl = f.dl;
  // Read once and combined with each control's own hover test, so a click acts only on the control
  // under the pointer.
  const bool clicked = ImGui::IsMouseClicked(0);
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());

  // Follow-latest button.
  {
    const ImVec2 a(p.right - 28.0f, p.bottom - 28.0f), b(a.x + 22.0f, a.y + 22.0f);
    const bool hover = pointer_in(a.x, a.y, b.x, b.y);
    dl->AddRectFilled(a, b, col(st.auto_scroll ? kit::at_alpha(t.accent, 200) : kit::at_alpha(t.bg2, 210)), 4.0f);
    dl->AddRect(a, b, col(hover ? t.accent_h : t.border1), 4.0f);
    draw_text_anchored(dl, 10.0f, (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f,
                       st.auto_scroll ? IM_COL32_WHITE : col(t.text2), "\u2192|", 0.5f, 0.5f);
    if (hover && clicked) {
      st.auto_scroll = !st.auto_scroll;
      // The view jumps only when following is switched on; switching it off leaves the chart where
      // it is.
      if (st.auto_scroll) scroll_to_latest(st.viewport);
    }
  }
  // History badge.
  if (st.history_loading) {
    const ImVec2 a(p.left + 8.0f, p.bottom - 24.0f), b(a.x + 96.0f, a.y + 16.0f);
    dl->AddRectFilled(a, b, col(t.overlay_bg), 8.0f);
    draw_text_anchored(dl, 10.0f, (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, col(t.text2), "Loading\u2026", 0.5f, 0.5f);
  }
  // Overlay loading badge.
  {
    // These views point into the symbols of ss.overlays. They stay valid because overlays are
    // erased only further down, after this block has ended.
    std::vector<std::string_view> loading;
    for (const ComparisonOverlay& o : ss.overlays)
      if (o.loading) loading.push_back(o.symbol);
    if (!loading.empty()) {
      std::string text;
      if (loading.size() == 1) {
        text = fmt::format("Loading {}\u2026", loading[0]);
      } else {
        // The count goes in before shaping, so an Arabic line is ordered with its number.
        text = ui::raw_text(ui::TextKey{390}, lang);
        // A translation without the "{n}" placeholder is shown unchanged, just without the count.
        if (const auto at = text.find("{n}"); at != std::string::npos)
          text.replace(at, 3, std::to_string(loading.size()));
        if (lang == ui::Language::Arabic) text = ui::shape_arabic_uncached(text);
      }
      // Ends 28 px above the pane's bottom, 4 px clear of the history badge, so both can show at
      // once.
      const ImVec2 a(p.left + 8.0f, p.bottom - 44.0f);
      // Width is guessed from the byte count, with a floor of 136 px: 18 bytes would give 6 * 18 +
      // 16 = 124 px and are widened to 136.
      const ImVec2 b(a.x + std::max(6.0f * static_cast<float>(text.size()) + 16.0f, 136.0f), a.y + 16.0f);
      const kit::Color orange{255, 152, 0, 255};
      dl->AddRectFilled(a, b, col(kit::at_alpha(orange, 40)), 8.0f);
      draw_text_anchored(dl, 10.0f, (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, col(orange), text, 0.5f, 0.5f);
      // With a single overlay the badge already names it, so the tooltip appears only when the
      // badge shows a count.
      if (loading.size() > 1 && pointer_in(a.x, a.y, b.x, b.y)) {
        std::string names;
        for (std::string_view n : loading) names += (names.empty() ? "" : ", ") + std::string(n);
        // Passing the names through "%s" keeps a percent sign in a symbol from being read as a
        // format.
        ImGui::SetTooltip("%s", names.c_str());
      }
    }
  }
  // Legend button.
  {
    const ImVec2 a(p.left + 4.0f, p.top + 4.0f), b(a.x + 16.0f, a.y + 16.0f);
    const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    const bool hover = pointer_in(a.x, a.y, b.x, b.y);
    if (hover) dl->AddRectFilled(a, b, col(white_at(50)), 3.0f);
    const kit::Color stroke = ss.show_legend ? (hover ? t.text0 : t.text2) : white_at(hover ? 180 : 80);
    for (float dy : {-4.0f, 0.0f, 4.0f})
      dl->AddLine(ImVec2(c.x - 4.5f, c.y + dy), ImVec2(c.x + 4.5f, c.y + dy), col(stroke), 1.5f);
    // The cross marks the hidden state, but only while the pointer is over the button.
    if (hover && !ss.show_legend) {
      dl->AddLine(ImVec2(c.x - 3.0f, c.y - 3.0f), ImVec2(c.x + 3.0f, c.y + 3.0f), col(white_at(120)), 1.0f);
      dl->AddLine(ImVec2(c.x - 3.0f, c.y + 3.0f), ImVec2(c.x + 3.0f, c.y - 3.0f), col(white_at(120)), 1.0f);
    }
    if (hover) ImGui::SetTooltip("%s", ss.show_legend ? "Hide legend" : "Show legend");
    // Takes effect in the same frame: hiding returns just below before any row is drawn, and
    // showing goes on to draw them.
    if (hover && clicked) ss.show_legend = !ss.show_legend;
  }
  if (!ss.show_legend) {
    // Rectangles from an earlier frame must not outlive the rows they described, and the block now
    // reaches only to the button's right edge.
    ss.legend_hit_rows.clear();
    ss.legend_right = p.left + 20.0f;
    return;
  }
  // Collects the rightmost edge of everything drawn below; the final value becomes legend_right.
  float right = p.left + 20.0f;
  auto text_end = [&right](float size, float x, std::string_view text) {
    right = std::max(
        right, x + ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x);
  };
  // Symbol line and the values of the hovered bar.
  const float price = legend_price(f.series, f.ctx.quote_last);
  const bool has_overlays = !ss.overlays.empty();
  // The dot covers x = 26 to 36 from the pane's left, so the text moves right to 40 when overlays
  // are present and starts at 26 otherwise.
  const float text_x = has_overlays ? p.left + 40.0f : p.left + 26.0f;
  if (has_overlays) dl->AddCircleFilled(ImVec2(p.left + 31.0f, p.top + 17.0f), 5.0f, IM_COL32(41, 98, 255, 255));
  const std::string symbol_line = legend_symbol_text(st.symbol, price);
  draw_text_anchored(dl, 14.0f, text_x, p.top + 10.0f, col(t.text0), symbol_line, 0.0f, 0.0f);
  text_end(14.0f, text_x, symbol_line);
  // Left empty while the pointer is outside the plot, which makes the values rows show the last
  // bar.
  std::optional<float> px;
  if (pointer_in(p.left, p.top, p.right, p.bottom)) px = ImGui::GetIO().MousePos.x;
  const std::optional<std::size_t> hovered = legend_hovered_bar(st, f.series, f.ctx.heatmap_window, p, px);
  const OhlcvColours values_colours{col(t.text1), col(t.text2), col(t.bull), col(t.bear)};
  if (const std::optional<std::size_t> i = hovered) {
    const std::string_view cls = market::asset_class_of_symbol(st.symbol);
    right = std::max(right, draw_ohlcv_values(dl, text_x, p.top + 26.0f, f.series.open[*i], f.series.high[*i],
                                              f.series.low[*i], f.series.close[*i], f.series.volume[*i],
                                              cls != "Commodity" && cls != "Forex", values_colours));
  }
  // Comparison overlay rows, their remove buttons and "Add overlay".
  std::optional<std::uint32_t> remove;
  // A click on a remove button only records the overlay's id. Erasing inside the loop would shift
  // the entries under k and leave o dangling.
  for (std::size_t k = 0; k < ss.overlays.size(); ++k) {
    const ComparisonOverlay& o = ss.overlays[k];
    const float y = p.top + kAddOverlayTop + 30.0f * static_cast<float>(k);
    const kit::Color c = overlay_color(o.symbol);
    dl->AddCircleFilled(ImVec2(p.left + 31.0f, y + 5.5f), 5.0f, col(c));
    const std::string label = market::venue_display_label(o.symbol);
    std::optional<market::Candle> shown;
    float last_close = 0.0f;
    if (o.series) {
      // The feed fills this series, so it is read under its mutex. The candle and last close are
      // kept in locals, and drawing happens after the lock is released.
      std::lock_guard lock(o.series->mutex);
      const market::CandleSeries& os = o.series->series;
      if (!os.empty()) {
        std::size_t j = os.size() - 1;
        if (hovered) {
          // Matches by time, since the two series can hold different bars. If the overlay has bars
          // at 0, 60000 and 180000 and the hovered bar opens at 120000, the one at 180000 is
          // taken; past the end, the last bar is used.
          auto at = std::lower_bound(os.time.begin(), os.time.end(), f.series.time[*hovered]);
          j = std::min<std::size_t>(static_cast<std::size_t>(at - os.time.begin()), os.size() - 1);
        }
        shown = market::candle_series_get(os, j);
        // The label line shows the latest close even while the values row below it follows the
        // hovered bar.
        last_close = os.close.back();
      }
    }
    // Loading takes precedence over the price, though a series already held still gets its values
    // row.
    std::string text = o.loading ? fmt::format("{}  Loading\u2026", label)
                       : shown   ? fmt::format("{}  {}", label, format_price(last_close))
                                 : label;
    draw_text_anchored(dl, 11.0f, p.left + 40.0f, y, col(c), text, 0.0f, 0.0f);
    text_end(11.0f, p.left + 40.0f, text);
    if (shown) {
      const std::string_view ocls = market::asset_class_of_symbol(o.symbol);
      right = std::max(
          right, draw_ohlcv_values(dl, p.left + 40.0f, y + 14.0f, shown->open, shown->high, shown->low, shown->close,
                                   shown->volume, ocls != "Commodity" && ocls != "Forex", values_colours));
    }
    // The hit box is 24 px square around this centre, so boxes of neighbouring rows, 30 px apart,
    // never overlap.
    const ImVec2 bc(p.right - 16.0f, y + 6.0f);
    const bool hover = pointer_in(bc.x - 12.0f, bc.y - 12.0f, bc.x + 12.0f, bc.y + 12.0f);
    if (hover) {
      dl->AddRectFilled(ImVec2(bc.x - 12.0f, bc.y - 12.0f), ImVec2(bc.x + 12.0f, bc.y + 12.0f), col(white_at(14)),
                        4.0f);
      ImGui::SetTooltip("%s", std::string(ui::tr(ui::TextKey{389}, lang)).c_str());
      if (clicked) remove = o.id;
    }
    ui::paint_icon(dl, ImVec2(bc.x - 6.0f, bc.y - 6.0f), ImVec2(bc.x + 6.0f, bc.y + 6.0f), ui::Icon::Close,
                   hover ? t.text0 : t.text2);
  }
  {
    // Takes the slot after the last overlay, so it moves down 30 px with each one added.
    const float y = p.top + kAddOverlayTop + 30.0f * static_cast<float>(ss.overlays.size());
    const bool hover = pointer_in(p.left + 26.0f, y, p.left + 122.0f, y + 16.0f);
    const kit::Color c = hover ? t.text0 : t.text2;
    ui::paint_icon(dl, ImVec2(p.left + 26.0f, y + 1.0f), ImVec2(p.left + 38.0f, y + 13.0f), ui::Icon::Plus, c);
    draw_text_anchored(dl, 10.0f, p.left + 40.0f, y, col(c), ui::tr(ui::TextKey{388}, lang), 0.0f, 0.0f);
    text_end(10.0f, p.left + 40.0f, ui::tr(ui::TextKey{388}, lang));
    if (hover && clicked) ss.symbol_picker_open = ss.symbol_picker_adds_overlay = true;
  }
  // Runs before the indicator rows are laid out, so they already use the reduced overlay count.
  // The id also leaves the fetch queue, so that no queued entry names an overlay that is gone.
  if (remove) {
    std::erase_if(ss.overlays, [&](const ComparisonOverlay& o) { return o.id == *remove; });
    std::erase(ss.overlay_fetch_queue, *remove);
  }
  // Price-pane indicator labels.
  std::vector<LegendRow> rows = legend_indicator_rows(st.layout.indicators, p.left, p.top, ss.overlays.size());
  std::optional<std::uint32_t> picked;
  ss.legend_hit_rows.clear();
  for (const LegendRow& r : rows) {
    const LegendHitRow& h = r.hit;
    const bool hover = pointer_in(h.min_x, h.min_y, h.max_x, h.max_y);
    if (hover)
      dl->AddRectFilled(ImVec2(h.min_x, h.min_y), ImVec2(h.max_x, h.max_y), col(kit::at_alpha(t.bg3, 180)), 3.0f);
    // Undoes the 1 px that the hit box starts above the text line.
    const float y = h.min_y + 1.0f;
    dl->AddRectFilled(ImVec2(p.left + 26.0f, y + 3.0f), ImVec2(p.left + 34.0f, y + 11.0f),
                      col(kit::Color{r.color[0], r.color[1], r.color[2], 255}), 2.0f);
    draw_text_anchored(dl, 10.5f, p.left + 38.0f, y, col(t.text1), r.label, 0.0f, 0.0f);
    if (hover && clicked) picked = r.indicator_id;
    ss.legend_hit_rows.push_back(h);
    right = std::max(right, h.max_x);
  }
  ss.legend_right = right;
  // Applied after the loop, once the hit rows and the right edge are stored.
  if (picked) legend_row_clicked(st, *picked);
}

}  // namespace korvane::chart
