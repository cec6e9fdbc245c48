/*
 * Draws footprint bars, that is, candles split into price rows with the buy and sell volume of
 * each, into the panel's draw list. draw_footprint_overlay picks how many ticks share a row,
 * matches visible candles to footprint bars by time, has footprint_cache_prepare build or reuse
 * the rows and texts of each, and then paints cells, numbers, candles and notices. The cache lives
 * in the chart's studies and outlasts the frame; entries must be prepared before they are painted.
 * The repeated cell shapes are tessellated once a frame as ShapeStamps and copied into reserved
 * draw list space. The sizing, colour and imbalance helpers are free functions that work from
 * their arguments alone.
 */
#include "korvane-app/chart/overlays/footprint_overlay.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "korvane-app/chart/overlays/sub_panes.h"
#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/chart/toolbar/label_helpers.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/theme.h"

namespace korvane::chart {

namespace {

using chart_types::FootprintBar;
using chart_types::FootprintSettings;
using chart_types::ProfileMode;

// Index of the group of k ticks that holds the price, rounded down: with tick 1 and k = 5, prices
// 100 to 104 fall in bucket 20. The clamp comes before the cast because converting a double
// outside the integer's range is undefined; NaN goes to bucket 0.
std::int64_t bucket_of(float price, float tick, std::uint64_t k) {
  const double b = std::floor(static_cast<double>(price) / (std::max(tick, 1.1920929e-7f) * static_cast<double>(k)));
  if (std::isnan(b)) return 0;
  return static_cast<std::int64_t>(std::clamp(b, -9.2e18, 9.2e18));
}

}  // namespace

// Counterpart of bucket_of: bucket 20 with k = 5 and tick 1 covers levels 100 to 104 and gives
// 102. With k = 1 the offset is zero and the result is the level itself.
float footprint_bucket_middle(std::int64_t bucket, float tick, std::uint64_t k) {
  const double step = std::max(tick, 1.1920929e-7f);
  const double kk = static_cast<double>(k);
  // The bucket's levels are bucket * k .. bucket * k + k - 1 ticks; each row of one level is
  // centred on its level.
  return static_cast<float>((static_cast<double>(bucket) * kk + (kk - 1.0) / 2.0) * step);
}

// Takes half a point off each end, which leaves a gap of one point between neighbouring rows: y =
// 100 and rh = 12 give 94.5 to 105.5. The cell stamps of draw_footprint_overlay are rh - 1 tall to
// match.
std::pair<float, float> footprint_row_span(float y, float rh) { return {y - rh / 2 + 0.5f, y + rh / 2 - 0.5f}; }

namespace {

// The colour's own alpha is ignored in favour of a; the result is premultiplied.
kit::Color straight(chart_types::FpColor c, std::uint8_t a) { return kit::premultiply({c.r, c.g, c.b, a}); }

void centred(ImDrawList* dl, float size, float x, float y, ImU32 c, std::string_view t) {
  draw_text_anchored(dl, size, x, y, c, t, 0.5f, 0.5f);
}

// The width a centred number needs: its advance, widened on both sides by the more its first or
// last glyph's ink reaches past the advance box ("K" does), so that the ink stays in the room.
float text_width(float size, std::string_view t) {
  ImFont* font = ImGui::GetFont();
  const float advance = font->CalcTextSizeA(size, FLT_MAX, 0.0f, t.data(), t.data() + t.size()).x;
  // The ink correction below divides by the font's size and reads the first and last character, so
  // both must exist.
  if (t.empty() || !(font->FontSize > 0.0f)) return advance;
  const ImFontGlyph* first = font->FindGlyph(static_cast<ImWchar>(static_cast<unsigned char>(t.front())));
  const ImFontGlyph* last = font->FindGlyph(static_cast<ImWchar>(static_cast<unsigned char>(t.back())));
  float over = 0.0f;
  // A negative X0 means ink to the left of the glyph's origin. The larger of the two overhangs is
  // added on both sides, because centring splits any extra width evenly.
  if (first != nullptr) over = std::max(over, -first->X0);
  if (last != nullptr) over = std::max(over, last->X1 - last->AdvanceX);
  return advance + 2.0f * over * size / font->FontSize;
}

// A cell number centred on x within `room` points: at the cell's text size, smaller down to the
// smallest cell text, or not at all, so that no number runs into the next cell.
void cell_text(ImDrawList* dl, float size, float room, float x, float y, ImU32 c, std::string_view t) {
  if (const std::optional<float> fitted = footprint_cell_text_size(text_width(size, t), size, room))
    centred(dl, *fitted, x, y, c, t);
}

// The sell and buy numbers of a cell, each centred in its half: both at one size, or neither.
void cell_pair_text(ImDrawList* dl, float size, float hw, float x, float y, ImU32 c, std::string_view sell,
                    std::string_view buy) {
  // Each number gets half the cell less the margin as its room. The common size keeps the two
  // halves looking alike.
  const std::optional<float> fitted =
      footprint_pair_text_size(text_width(size, sell), text_width(size, buy), size, hw - kCellTextMargin);
  if (!fitted) return;
  centred(dl, *fitted, x - hw / 2, y, c, sell);
  centred(dl, *fitted, x + hw / 2, y, c, buy);
}

// The look of a pill over the pane: text size, margins around the text, corner radius, fill
// alpha and outline.
struct PillLook {
  float size, pad_x, pad_y, rounding;
  std::uint8_t fill_alpha;
  std::optional<kit::Color> stroke;  // none: the text colour at alpha 90
};
constexpr PillLook kStatusPill{12.0f, 14.0f, 8.0f, 8.0f, 180, std::nullopt};
constexpr PillLook kZoomPill{11.0f, 12.0f, 6.0f, 6.0f, 170, kit::Color{69, 69, 81, 80}};

// `top` given: the pill's text box starts there; else it is centred on cy.
void status_pill(ImDrawList* dl, float cx, float cy, std::string_view text, kit::Color c,
                 const PillLook& look = kStatusPill, std::optional<float> top = std::nullopt) {
  ImFont* font = ImGui::GetFont();
  const ImVec2 ts = font->CalcTextSizeA(look.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  // Turns the wanted upper edge of the text into a centre line. The filled box itself begins pad_y
  // higher.
  if (top) cy = *top + ts.y / 2;
  const ImVec2 a(cx - ts.x / 2 - look.pad_x, cy - ts.y / 2 - look.pad_y),
      b(cx + ts.x / 2 + look.pad_x, cy + ts.y / 2 + look.pad_y);
  dl->AddRectFilled(a, b, IM_COL32(0, 0, 0, look.fill_alpha), look.rounding);
  dl->AddRect(a, b, col(look.stroke.value_or(kit::at_alpha(c, 90))), look.rounding);
  centred(dl, look.size, cx, cy, col(c), text);
}

// A cell of a bar as drawn: its rectangle, fill, imbalance side (-1 none) and POC outline.
struct CellOp {
  // One op is collected per visible row and consumed in the same pass over the bar. t is the
  // intensity from 0 to 1, side is 0 for buy and 1 for sell, and row points into the cache entry,
  // so the entry's rows must not change while ops are in use.
  ImVec2 a, b;
  ImU32 fill;
  float y, t;
  int side;
  bool poc;
  const FootprintCellRow* row;
};

// The tables hold one entry more than this, so that intensity 0 and intensity 1 each have an exact
// slot.
constexpr int kFootprintLutSteps = 256;

// Cell fills by intensity in 256 steps, kept while the colours stay (each step costs the
// colour curves of a premultiply).
struct CellColours {
  chart_types::FpColor buy_color, sell_color;
  bool gradient = false;
  std::vector<ImU32> buy, sell;
};

// Returns a table owned by the thread. A later call with other colours overwrites it, so the
// reference suits one frame's drawing and not storage.
const CellColours& cell_colours(const FootprintSettings& s) {
  static thread_local CellColours lut;
  auto same = [](chart_types::FpColor a, chart_types::FpColor b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
  };
  // The empty test covers the first call, when the default colours could happen to equal the
  // settings.
  if (lut.buy.empty() || !same(lut.buy_color, s.buy_color) || !same(lut.sell_color, s.sell_color) ||
      lut.gradient != s.enable_gradient) {
    lut = {s.buy_color, s.sell_color, s.enable_gradient, std::vector<ImU32>(kFootprintLutSteps + 1),
           std::vector<ImU32>(kFootprintLutSteps + 1)};
    for (int q = 0; q <= kFootprintLutSteps; ++q) {
      lut.buy[q] =
          col(footprint_cell_color(s.buy_color, static_cast<float>(q) / kFootprintLutSteps, s.enable_gradient));
      lut.sell[q] =
          col(footprint_cell_color(s.sell_color, static_cast<float>(q) / kFootprintLutSteps, s.enable_gradient));
    }
  }
  return lut;
}

// The entry's imbalance flags for these settings, made again only when they changed.
const std::vector<std::uint8_t>& footprint_imbalance_flags(FootprintCacheEntry& e, const FootprintSettings& s) {
  const FootprintImbalanceKey key{s.imbalance_ratio, s.imbalance_threshold_filter, s.stacked_imbalances,
                                  s.imbalance_skip_zeros};
  // An entry rebuilt by footprint_cache_prepare starts without flags, so the size test catches new
  // rows even under unchanged settings.
  if (e.imbalance_key != key || e.imbalance.size() != e.rows.size()) {
    auto [buy, sell] = footprint_imbalances(e.rows, s);
    e.imbalance.assign(e.rows.size(), 0);
    // Bit 1 stands for a buy imbalance and bit 2 for a sell imbalance; a row can carry both.
    for (std::size_t r = 0; r < e.rows.size(); ++r)
      e.imbalance[r] = static_cast<std::uint8_t>((buy[r] ? 1 : 0) | (sell[r] ? 2 : 0));
    e.imbalance_key = key;
  }
  return e.imbalance;
}

}  // namespace

// A private draw list on the same shared data as the target, so a shape can be tessellated without
// touching the target.
ShapeStamp::ScratchList::ScratchList(const ImDrawList* like) : dl_(IM_NEW(ImDrawList)(like->_Data)) {
  // The reset puts flags and fringe scale back to their defaults, so the target's values must be
  // copied after it. Without them the stamped shapes could be anti-aliased differently from those
  // drawn directly.
  dl_->_ResetForNewFrame();
  dl_->Flags = like->Flags;
  dl_->_FringeScale = like->_FringeScale;
}

ShapeStamp::ScratchList::~ScratchList() { IM_DELETE(dl_); }

// Expects an empty stamp, since vertices are appended while indices are replaced. The indices
// count from the first vertex of the scratch list, which lets put shift them by a single base.
void ShapeStamp::take(const ImDrawList* dl) {
  vtx_.reserve(static_cast<std::size_t>(dl->VtxBuffer.Size));
  for (const ImDrawVert& v : dl->VtxBuffer) vtx_.push_back({v.pos.x, v.pos.y, v.uv.x, v.uv.y, v.col});
  idx_.assign(dl->IdxBuffer.begin(), dl->IdxBuffer.end());
}

// Writes straight through the list's write pointers, with no check for room: the caller must have
// called PrimReserve for at least this stamp's vertices and indices. `at` is where the shape's own
// origin lands.
void ShapeStamp::put(ImDrawList* dl, const ImVec2& at) const {
  const unsigned int base = dl->_VtxCurrentIdx;
  ImDrawVert* v = dl->_VtxWritePtr;
  for (const Vertex& s : vtx_) *v++ = ImDrawVert{ImVec2(s.x + at.x, s.y + at.y), ImVec2(s.u, s.v), s.col};
  ImDrawIdx* i = dl->_IdxWritePtr;
  for (std::uint32_t k : idx_) *i++ = static_cast<ImDrawIdx>(base + k);
  dl->_VtxWritePtr = v;
  dl->_IdxWritePtr = i;
  // The next shape in the same reservation takes this as its base. Without the step its indices
  // would point at the vertices just written.
  dl->_VtxCurrentIdx += static_cast<unsigned int>(vtx_.size());
}

// Returns the bar's rows and texts, building them when the bar is new or has changed. The cache is
// ordered by time, and at most one older entry is dropped per call, which suffices because a call
// adds at most one.
const FootprintCacheEntry& footprint_cache_prepare(FootprintRenderCache& cache, const FootprintBar& bar, float tick,
                                                   std::uint64_t k, std::size_t cap) {
  auto it = cache.find(bar.time);
  if (it != cache.end()) {
    const FootprintCacheEntry& e = it->second;
    // These values serve as the bar's fingerprint. A trade on the live bar alters its totals, and
    // zooming may alter k; either one forces a rebuild.
    if (e.level_count == bar.levels.size() && e.total_buy == bar.buy_volume && e.total_sell == bar.sell_volume &&
        e.poc == bar.poc && e.group == k && e.tick == tick)
      return e;
  }
  FootprintCacheEntry e;
  e.level_count = bar.levels.size();
  e.total_buy = bar.buy_volume;
  e.total_sell = bar.sell_volume;
  e.poc = bar.poc;
  e.group = k;
  e.tick = tick;
  std::optional<std::int64_t> bucket;
  for (const auto& [price, level] : bar.levels) {
    const std::int64_t b = k <= 1 ? static_cast<std::int64_t>(e.rows.size()) : bucket_of(price, tick, k);
    // Compared within a hundredth of a tick instead of for equality, since both prices are floats.
    const bool poc = std::fabs(price - bar.poc) <= 0.01f * tick;
    // Only the row before is looked at, so the merge relies on the levels coming in price order;
    // levels of one bucket are then neighbours. The merged row counts as POC if any of its levels
    // does.
    if (k > 1 && bucket == b) {
      FootprintCellRow& r = e.rows.back();
      r.buy += level.buy;
      r.sell += level.sell;
      r.is_poc = r.is_poc || poc;
      continue;
    }
    bucket = b;
    // A grouped row is drawn a whole bucket tall, so it sits at its bucket's middle, whichever
    // of the bucket's levels traded: at the middle of its levels it would cover a neighbour.
    const float at = k <= 1 ? price : footprint_bucket_middle(b, tick, k);
    e.rows.push_back({{}, {}, {}, {}, level.buy, level.sell, at, poc});
  }
  for (FootprintCellRow& r : e.rows) {
    // Formatted here so that frames which reuse the entry do not build the strings again.
    r.buy_text = format_compact_qty(r.buy);
    r.sell_text = format_compact_qty(r.sell);
    r.delta_text = toolbar::format_signed_compact(r.buy - r.sell);
    r.total_text = format_compact_qty(r.buy + r.sell);
    e.max_total = std::max(e.max_total, r.buy + r.sell);
  }
  e.buy_text = format_compact_qty(bar.buy_volume);
  e.sell_text = format_compact_qty(bar.sell_volume);
  e.delta_text = toolbar::format_signed_compact(bar.delta);
  FootprintCacheEntry& stored = cache[bar.time] = std::move(e);
  // The limit is at least 1, so the cache holds two entries or more at this point and std::next
  // below has something to erase.
  if (cache.size() > std::max<std::size_t>(cap, 1)) {
    if (cache.begin()->first == bar.time) {
      // The bar asked for is the oldest: it stays for this call, the next-oldest goes.
      cache.erase(std::next(cache.begin()));
    } else {
      cache.erase(cache.begin());
    }
  }
  return stored;
}

kit::Color footprint_cell_color(chart_types::FpColor c, float t, bool gradient) {
  if (!gradient) return straight(c, 110);
  const float s = std::pow(std::clamp(std::isnan(t) ? 0.0f : t, 0.0f, 1.0f), 0.4f);
  const float m = 0.55f + 0.4f * s;
  auto ch = [&](std::uint8_t x) { return static_cast<std::uint8_t>(std::clamp(std::lround(x * m), 0L, 255L)); };
  return kit::premultiply(
      {ch(c.r), ch(c.g), ch(c.b), static_cast<std::uint8_t>(std::clamp(std::lround(70 + 140 * s), 0L, 255L))});
}

// Keeps flags that stand in runs of at least n: with n = 3, 1 1 0 1 1 1 becomes 0 0 0 1 1 1.
// Neighbours are neighbouring rows in the list, so a price without a row between them does not
// break a run.
std::vector<bool> stacked_imbalance_runs(const std::vector<bool>& flags, std::uint32_t n) {
  if (n <= 1) return flags;
  std::vector<bool> out(flags.size(), false);
  std::size_t i = 0;
  while (i < flags.size()) {
    if (!flags[i]) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < flags.size() && flags[j]) ++j;
    if (j - i >= n)
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(i), out.begin() + static_cast<std::ptrdiff_t>(j), true);
    i = j;
  }
  return out;
}

std::pair<std::vector<bool>, std::vector<bool>> footprint_imbalances(const std::vector<FootprintCellRow>& rows,
                                                                     const FootprintSettings& s) {
  // A ratio below 1 would let the weaker side count as dominant, so 1 is the minimum, and NaN is
  // read as 1.
  const float ratio = std::isnan(s.imbalance_ratio) ? 1.0f : std::max(s.imbalance_ratio, 1.0f);
  const float th = s.imbalance_threshold_filter;
  std::vector<bool> buy(rows.size()), sell(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Negative and NaN volumes become zero here, which keeps the comparisons below meaningful.
    const float b = rows[i].buy > 0 ? rows[i].buy : 0.0f, sl = rows[i].sell > 0 ? rows[i].sell : 0.0f;
    if (s.imbalance_skip_zeros && (b < 0.000001f || sl < 0.000001f)) continue;
    // Buy and sell of the same row are compared. With ratio 3 and filter 5, buy 30 against sell 10
    // is flagged, since 30 > 5 and 30 >= 30. A zero on the other side is replaced by a tiny
    // amount. At ratio 1, equal volumes above the filter flag both sides.
    buy[i] = b > th && b >= ratio * std::max(sl, 0.000001f);
    sell[i] = sl > th && sl >= ratio * std::max(b, 0.000001f);
  }
  const std::uint32_t n = std::max<std::uint32_t>(s.stacked_imbalances, 1);
  return {stacked_imbalance_runs(buy, n), stacked_imbalance_runs(sell, n)};
}

// Takes text width as proportional to text size: a width of 40 at size 10 in a room of 30 gives
// 7.5. Text that already fits keeps its size and is never enlarged. No value means that the number
// should be left out.
std::optional<float> footprint_cell_text_size(float width, float size, float room) {
  if (!(width > 0.0f) || width <= room) return size;
  const float fitted = size * room / width;
  // The negated test also catches a NaN result.
  if (!(fitted >= kMinCellTextSize)) return std::nullopt;
  return fitted;
}

// If sell fits at 10 and buy at 8, both get 8; if one of them does not fit at all, neither is
// drawn.
std::optional<float> footprint_pair_text_size(float sell_width, float buy_width, float size, float room) {
  const std::optional<float> sell = footprint_cell_text_size(sell_width, size, room);
  const std::optional<float> buy = footprint_cell_text_size(buy_width, size, room);
  if (!sell || !buy) return std::nullopt;
  return std::min(*sell, *buy);
}

// Horizontal middle of the plot, 6 points above the band at its bottom: a bottom of 500 and a band
// of 80 give y = 414. The summary text is drawn with its lower edge there.
std::pair<float, float> footprint_summary_anchor(float plot_left, float plot_right, float plot_bottom, float band_h) {
  return {(plot_left + plot_right) * 0.5f, plot_bottom - std::max(band_h, 0.0f) - 6.0f};
}

// Works in a fixed order: placeholder candles if there is no footprint data, else row grouping,
// matching and cache upkeep, then stamps, cells and candles, and last the notices. Upkeep must
// come before painting because painting only looks entries up.
void draw_footprint_overlay(PanelFrame& f, float band_h) {
  if (!is_chart_type(f.st.chart_type, chart_types::ChartType::Footprint)) return;
  ChartStudies& ss = f.st.studies;
  const FootprintSettings& s = ss.footprint_settings;
  const ChartViewport& v = f.st.viewport;
  const Rect& p = f.layout.plot;
  ImDrawList* dl = f.dl;
  const float tick = ss.footprint_tick_size;
  const std::size_t n = f.series.size();
  // The first index may lie beyond the series, so it is limited to n; the loops below then run
  // zero times.
  const std::uint64_t first = std::min<std::uint64_t>(n, v.first_index);
  const std::uint64_t end = renderer::visible_end(v, n);
  auto y_of = [&](float price) { return price_to_y(v, price, p.top); };
  // Half a cell's width: two points are left free between bars, so a spacing of 30 gives 14. It
  // never falls below 1.
  const float hw = std::max((v.bar_spacing - 2.0f) / 2.0f, 1.0f);
  // Must be matched by a PopClipRect on each way out below, including the early return without
  // data.
  dl->PushClipRect(ImVec2(p.left, p.top), ImVec2(p.right, p.bottom), true);

  // The footprint bars: the caller hands them over under the footprint's lock for the frame.
  const chart_types::LiveFootprint* fp = f.ctx.footprint;
  // A copy, because the POC update writes to the bar while the source is read-only here. It lives
  // to the end of the function, since matched and summary may point into it.
  std::optional<FootprintBar> live;
  if (fp != nullptr && fp->current) {
    live = *fp->current;
    chart_types::footprint_bar_update_poc(*live);
  }
  const bool any = fp != nullptr && (!fp->completed.empty() || live);
  if (!any) {
    // Without footprint data the candles are drawn as dim outlines, so the price action stays
    // visible behind the notice.
    for (std::uint64_t i = first; i < end; ++i) {
      const float x = bar_center_x(v, static_cast<double>(i), p.left), w = 0.42f * v.bar_spacing;
      const ImU32 c = IM_COL32(50, 56, 68, 255);
      dl->AddLine(ImVec2(x, y_of(f.series.high[i])), ImVec2(x, y_of(f.series.low[i])), c, 1.0f);
      const float t = std::min(y_of(f.series.open[i]), y_of(f.series.close[i]));
      const float b = std::max({y_of(f.series.open[i]), y_of(f.series.close[i]), t + 1.0f});
      dl->AddRect(ImVec2(x - w, t), ImVec2(x + w, b), c);
    }
    std::string text;
    kit::Color c;
    const FootprintProgressState& pr = ss.footprint_progress;
    // Loading takes precedence over a stored failure, and waiting for trades is what remains when
    // neither applies.
    if (ss.footprint_history_loading) {
      c = {60, 180, 255, 255};
      text = pr.total == 0 ? "Loading footprint history\u2026"
             : pr.retries
                 ? fmt::format("Loading footprint history\u2026  {}/{}  ({} retries)", pr.done, pr.total, pr.retries)
                 : fmt::format("Loading footprint history\u2026  {}/{}", pr.done, pr.total);
    } else if (ss.footprint_status) {
      c = {240, 100, 90, 255};
      text = fmt::format("Footprint fetch failed \u2014 {}", *ss.footprint_status);
    } else {
      c = {200, 160, 60, 255};
      text = "Waiting for live trades\u2026";
    }
    status_pill(dl, (p.left + p.right) / 2.0f, p.top + 28.0f, text, c);
    // Entries are of no use without footprint bars; they are rebuilt when data arrives.
    ss.footprint_cache.clear();
    dl->PopClipRect();
    return;
  }

  // Rows at least 11 points tall.
  const float tick_px = std::max(std::fabs(y_of(v.price_min) - y_of(v.price_min + tick)), 0.5f);
  // Ticks per row: at 3 points a tick, ceil(11 / 3) gives 4 and rows of 12 points. The lower limit
  // of 0.5 on tick_px keeps k at 22 or less. An infinite or NaN tick_px must not reach the integer
  // cast and gives 1.
  const std::uint64_t k =
      std::isfinite(tick_px) ? std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(11.0f / tick_px))) : 1;
  const float rh = std::max(tick_px * static_cast<float>(k), 1.0f);

  // Match visible bars to footprint bars and prepare their entries.
  std::vector<std::pair<std::uint64_t, const FootprintBar*>> matched;
  // Bisects to the first completed bar that is not older than the first visible candle; this needs
  // the completed bars sorted by time.
  auto it = n > first ? std::lower_bound(fp->completed.begin(), fp->completed.end(),
                                         f.series.time[std::min<std::uint64_t>(first, n - 1)],
                                         [](const FootprintBar& b, std::int64_t t) { return b.time < t; })
                      : fp->completed.end();
  // Both lists run forward in time, so a single pass pairs them. A completed bar wins over the
  // live one of the same time, and candles without a footprint bar are left out of matched.
  for (std::uint64_t i = first; i < end; ++i) {
    const std::int64_t t = f.series.time[i];
    while (it != fp->completed.end() && it->time < t) ++it;
    if (it != fp->completed.end() && it->time == t)
      matched.emplace_back(i, &*it);
    else if (live && live->time == t)
      matched.emplace_back(i, &*live);
  }
  // The summary shows the live bar, or failing that the newest completed one, even when it is
  // scrolled out of view.
  const FootprintBar* summary = s.show_summary_overlay ? (live                    ? &*live
                                                          : fp->completed.empty() ? nullptr
                                                                                  : &fp->completed.back())
                                                       : nullptr;
  std::vector<std::int64_t> kept;
  std::size_t cells = 0;
  // More visible bars than the usual 200 entries would rebuild the oldest ones every frame.
  const std::size_t cap = std::max<std::size_t>(200, matched.size() + 1);
  for (auto& [i, bar] : matched) {
    const FootprintCacheEntry& e = footprint_cache_prepare(ss.footprint_cache, *bar, tick, k, cap);
    // Counts numbers to be drawn rather than rows: the Standard mode writes two in each cell. The
    // sum later decides whether text is shown.
    cells += e.rows.size() * (s.render_mode == ProfileMode::Standard ? 2 : 1);
    kept.push_back(bar->time);
  }
  if (summary) {
    footprint_cache_prepare(ss.footprint_cache, *summary, tick, k, cap);
    // The summary bar is often the last visible one and is then already listed.
    if (kept.empty() || kept.back() != summary->time) kept.push_back(summary->time);
  }
  // The binary search below needs sorted times, and the summary bar was appended without regard to
  // order.
  std::sort(kept.begin(), kept.end());
  std::erase_if(ss.footprint_cache,
                [&](const auto& e) { return !std::binary_search(kept.begin(), kept.end(), e.first); });

  // Narrower bars or flatter rows than this are drawn as plain candles. Text asks for more: wider
  // bars, rows of 9 points, and no more than 3600 numbers in view.
  const bool cells_mode = v.bar_spacing >= 12.0f && rh >= 1.8f;
  const bool show_text = v.bar_spacing >= 30.0f && rh >= 9.0f && !s.hide_text && cells <= 3600;
  // Text follows the row height: rows of 12 points give 7.44. cell_text and cell_pair_text may
  // shrink it further for long numbers.
  const float text_size = std::clamp(0.62f * rh, kMinCellTextSize, 11.0f);
  const bool candle = s.show_candles && s.candle_layout != chart_types::CandleLayout::Hidden;
  // Starts above zero because it is used as a divisor when grading by visible range.
  float range_max = 0.000001f;
  for (auto& [i, bar] : matched)
    if (auto e = ss.footprint_cache.find(bar->time); e != ss.footprint_cache.end())
      range_max = std::max(range_max, e->second.max_total);

  // Colours of the frame: cell fills by intensity in 256 steps, imbalance fills and outlines.
  const CellColours& lut = cell_colours(s);
  const std::vector<ImU32>& buy_lut = lut.buy;
  const std::vector<ImU32>& sell_lut = lut.sell;
  // Index 0 is buy and 1 is sell, the same numbering as CellOp::side.
  const ImU32 imb_fill[2] = {col(straight(s.imbalance_buy_color, 80)), col(straight(s.imbalance_sell_color, 80))};
  const ImU32 imb_line[2] = {col(straight(s.imbalance_buy_color, s.imbalance_buy_color.a)),
                             col(straight(s.imbalance_sell_color, s.imbalance_sell_color.a))};
  // The cell shapes have one size in a frame: the rounded, anti-aliased ones are made once and
  // copied, and the cells of a bar share one reservation of the draw list.
  const ImVec2 cell_size(2.0f * hw, rh - 1.0f), inset(cell_size.x - 1.0f, cell_size.y - 1.0f);
  // A stamp left empty means that the shape is not drawn this frame; put_cells tests the optional
  // ones both when counting and when writing.
  std::optional<ShapeStamp> grid, imb_box[2], imb_edge[2], poc_edge;
  if (cells_mode) {
    if (s.render_mode == ProfileMode::Standard && show_text)
      grid.emplace(dl,
                   [&](ImDrawList* d) { d->AddRect(ImVec2(0, 0), cell_size, IM_COL32(0, 0, 0, 160), 0.0f, 0, 0.5f); });
    for (int side = 0; side < 2; ++side) {
      imb_box[side].emplace(dl,
                            [&](ImDrawList* d) { d->AddRectFilled(ImVec2(0, 0), cell_size, imb_fill[side], 1.0f); });
      if (s.imbalance_show_outline)
        imb_edge[side].emplace(dl, [&](ImDrawList* d) { d->AddRect(ImVec2(0.5f, 0.5f), inset, imb_line[side], 1.0f); });
    }
    poc_edge.emplace(dl, [&](ImDrawList* d) {
      d->AddRect(ImVec2(0.5f, 0.5f), inset, IM_COL32(245, 245, 245, 255), 1.5f, 0, std::max(s.poc_thickness, 1.0f));
    });
  }
  std::vector<CellOp> ops;
  // Counts the vertices and indices of a batch, reserves them at once, then writes them. Both
  // loops must test the same conditions: PrimReserve sets aside exactly what was counted, and a
  // mismatch would leave unwritten space or write past it.
  auto put_cells = [&](std::span<const CellOp> cells) {
    constexpr int kMaxVtx = 8192;  // well inside the 16-bit indices of one reservation
    while (!cells.empty()) {
      int vtx = 0, idx = 0;
      std::size_t n_cells = 0;
      auto add = [&](const std::optional<ShapeStamp>& st) {
        if (st) vtx += st->vtx_count(), idx += st->idx_count();
      };
      // The first cell is taken whatever its size, which ensures that each round makes progress. A
      // batch closes once it has reached the limit, so it can exceed it by part of one cell.
      for (; n_cells < cells.size() && (n_cells == 0 || vtx < kMaxVtx); ++n_cells) {
        const CellOp& op = cells[n_cells];
        if ((op.fill & IM_COL32_A_MASK) != 0) vtx += 4, idx += 6;
        add(grid);
        if (op.side >= 0) add(imb_box[op.side]), add(imb_edge[op.side]);
        if (op.poc) add(poc_edge);
      }
      dl->PrimReserve(idx, vtx);
      for (const CellOp& op : cells.first(n_cells)) {
        // The write order is the stacking order: fill, grid, imbalance box and edge, then the POC
        // outline on top.
        if ((op.fill & IM_COL32_A_MASK) != 0) dl->PrimRect(op.a, op.b, op.fill);
        if (grid) grid->put(dl, op.a);
        if (op.side >= 0) {
          imb_box[op.side]->put(dl, op.a);
          if (imb_edge[op.side]) imb_edge[op.side]->put(dl, op.a);
        }
        if (op.poc) poc_edge->put(dl, op.a);
      }
      cells = cells.subspan(n_cells);
    }
  };
  std::size_t m = 0;
  for (std::uint64_t i = first; i < end; ++i) {
    const float x = bar_center_x(v, static_cast<double>(i), p.left);
    const bool bull = f.series.close[i] >= f.series.open[i];
    const float yo = y_of(f.series.open[i]), yc = y_of(f.series.close[i]);
    const float bt = std::min(yo, yc), bb = std::max({yo, yc, bt + 1.0f});
    // m moves forward only on a hit, which works because matched is in ascending order of candle
    // index.
    const FootprintBar* bar = m < matched.size() && matched[m].first == i ? matched[m++].second : nullptr;
    auto e_it = bar ? ss.footprint_cache.find(bar->time) : ss.footprint_cache.end();
    // Also covers a matched bar whose entry is no longer in the cache: it gets a faint outline
    // candle instead of cells.
    if (bar == nullptr || e_it == ss.footprint_cache.end()) {
      const ImU32 c = col(straight(bull ? s.candle_bull_color : s.candle_bear_color, 100));
      dl->AddLine(ImVec2(x, y_of(f.series.high[i])), ImVec2(x, y_of(f.series.low[i])), c, 1.0f);
      dl->AddRect(ImVec2(x - hw, bt), ImVec2(x + hw, bb), c);
      continue;
    }
    const chart_types::FpColor cc = bull ? s.candle_bull_color : s.candle_bear_color;
    const ImU32 candle_c = col(straight(cc, cc.a));
    if (!cells_mode) {
      dl->AddLine(ImVec2(x, y_of(f.series.high[i])), ImVec2(x, y_of(f.series.low[i])), candle_c, 1.0f);
      dl->AddRectFilled(ImVec2(x - hw, bt), ImVec2(x + hw, bb), candle_c);
      continue;
    }
    FootprintCacheEntry& e = e_it->second;
    // Grading by visible range makes colours comparable between bars; otherwise each bar's fullest
    // row sets its own scale.
    const float gmax = s.scale_grading == chart_types::ScaleGrading::VisibleRange ? range_max : e.max_total;
    const std::vector<std::uint8_t>& imb = footprint_imbalance_flags(e, s);
    ops.clear();
    for (std::size_t r = 0; r < e.rows.size(); ++r) {
      const FootprintCellRow& row = e.rows[r];
      if (s.skip_grade_filtered && row.buy + row.sell < s.threshold_filter) continue;
      const float y = y_of(row.price);
      // Rows wholly above or below the plot are skipped before any geometry is counted for them.
      if (y + rh / 2 < p.top || y - rh / 2 > p.bottom) continue;
      const auto [top, bottom] = footprint_row_span(y, rh);
      CellOp op{ImVec2(x - hw, top), ImVec2(x + hw, bottom), 0, y, 0, -1, false, &row};
      // Volume mode uses the buy colour throughout. The other modes colour by the heavier side,
      // and a tie goes to buy.
      const bool buy_colour = s.render_mode == ProfileMode::Volume || row.buy >= row.sell;
      float t = (s.render_mode == ProfileMode::Delta ? std::fabs(row.buy - row.sell) : row.buy + row.sell) / gmax;
      // A bar whose rows are all zero divides 0 by 0; that NaN is shown as the weakest intensity.
      // Otherwise a total of 50 against gmax 200 gives 0.25, which is step 64 of the colour table.
      op.t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
      op.fill = (buy_colour ? buy_lut : sell_lut)[static_cast<std::size_t>(std::lround(op.t * kFootprintLutSteps))];
      // A row flagged on both sides is shown as a buy imbalance.
      if (s.imbalance_enabled && imb[r] != 0) op.side = (imb[r] & 1) != 0 ? 0 : 1;
      op.poc = s.poc_enabled && row.is_poc;
      ops.push_back(op);
    }
    if (show_text) {
      // Text needs its own room in the draw list: one cell at a time.
      for (const CellOp& op : ops) {
        // The cell's reservation is filled completely before its text is added, and the number
        // lands on top of its own cell.
        put_cells(std::span(&op, 1));
        const FootprintCellRow& row = *op.row;
        // Nearly empty cells get a muted grey; the others brighten with intensity, for example 230
        // at t = 0.25.
        const ImU32 tc = op.t < 0.01f ? IM_COL32(118, 124, 138, 255) : [&] {
          const int g = static_cast<int>(std::clamp(215.0f + 30.0f * std::sqrt(op.t), 0.0f, 255.0f));
          return IM_COL32(g, g, g, 255);
        }();
        if (s.render_mode == ProfileMode::Volume)
          cell_text(dl, text_size, 2.0f * hw - kCellTextMargin, x, op.y, tc, row.total_text);
        else if (s.render_mode == ProfileMode::Delta)
          cell_text(dl, text_size, 2.0f * hw - kCellTextMargin, x, op.y, tc, row.delta_text);
        else
          cell_pair_text(dl, text_size, hw, x, op.y, tc, row.sell_text, row.buy_text);
      }
    } else {
      put_cells(ops);
    }
    // Painted after the cells so that an outline candle is not hidden beneath them.
    if (candle) {
      const float yh = y_of(f.series.high[i]), yl = y_of(f.series.low[i]);
      if (s.candle_layout == chart_types::CandleLayout::Outline) {
        // The wicks stop at the body, so no line runs through the numbers inside it.
        if (yh < bt) dl->AddLine(ImVec2(x, yh), ImVec2(x, bt), candle_c, 1.0f);
        if (bb < yl) dl->AddLine(ImVec2(x, bb), ImVec2(x, yl), candle_c, 1.0f);
        dl->AddRect(ImVec2(x - hw, bt), ImVec2(x + hw, bb), candle_c);
      } else {
        // The candle stands to the left of the cells: with hw = 14 its half width is 4.9 and its
        // centre lies 19.9 points left of x, so its right edge keeps one point clear of the cells.
        // It is left out where it would touch the plot's left edge.
        const float w = std::clamp(0.35f * hw, 3.0f, 7.0f), cx = (x - hw) - w - 1.0f;
        if (cx - w > p.left + 1.0f) {
          dl->AddLine(ImVec2(cx, yh), ImVec2(cx, yl), candle_c, 1.0f);
          dl->AddRectFilled(ImVec2(cx - w, bt), ImVec2(cx + w, bb), candle_c, 0.5f);
        }
      }
    }
  }
  // With bars already on screen, loading is only a line of text at the top. The zoom hint appears
  // when neither loading nor a stored failure applies.
  if (ss.footprint_history_loading) {
    draw_text_anchored(dl, 11.0f, (p.left + p.right) / 2.0f, p.top + 8.0f, IM_COL32(74, 168, 239, 220),
                       "Loading footprint history\u2026", 0.5f, 0.0f, ui::find_font(ui::FontFamily::Monospace, 11.0f));
  } else if (!ss.footprint_status && !cells_mode) {
    // The centre y of 0 is a dummy: the explicit top replaces it.
    status_pill(dl, (p.left + p.right) / 2.0f, 0.0f, "Zoom in to reveal footprint cells", {200, 200, 210, 255},
                kZoomPill, p.top + 8.0f);
  }
  if (summary)
    if (auto e = ss.footprint_cache.find(summary->time); e != ss.footprint_cache.end()) {
      // band_h lifts the line clear of whatever the caller has placed along the plot's bottom.
      const auto [x, y] = footprint_summary_anchor(p.left, p.right, p.bottom, band_h);
      draw_text_anchored(
          dl, 10.0f, x, y, IM_COL32(171, 171, 171, 180),
          fmt::format("B: {}  S: {}  \u0394: {}", e->second.buy_text, e->second.sell_text, e->second.delta_text), 0.5f,
          1.0f, ui::find_font(ui::FontFamily::Monospace, 10.0f));
    }
  dl->PopClipRect();
}

}  // namespace korvane::chart
