/*
 * Sums the trades of one symbol's tape into time buckets and draws buy minus sell as bars around a
 * middle line. Each frame draw_delta_panel lets the top bar change mode and bucket length, then
 * delta_buckets groups the trades and delta_values turns the groups into the numbers and the scale
 * that delta_plot draws. Without a tape it asks for the symbol and shows a notice. Only the mode,
 * the bucket length and the last symbol asked for are kept between frames; the buckets are rebuilt
 * each time.
 */
#include "korvane-app/windows/order_flow_delta/delta_panel.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/trading/paper_trading.h"

namespace korvane::windows {

namespace {

// The floor for the plot's scale and for a volume that may be divided by, so empty buckets give 0
// instead of a division by zero.
constexpr float kDeltaEps = 1.1920929e-7f;
// The upper bound on the buckets, and so on the bars drawn, however wide the panel or long the
// tape.
constexpr std::uint64_t kDeltaMaxBuckets = 300;

// The alpha is swapped on the unmultiplied colour and multiplied in again; changing it directly
// would leave the channels scaled by the old alpha.
ui::Color delta_with_alpha(ui::Color c, std::uint8_t a) {
  const ui::Color s = kit::unmultiply(c);
  return kit::premultiply(kit::rgba(s.r, s.g, s.b, a));
}

// Both the service and its followed_symbol callback may be unset; "BTC" stands in then.
std::string delta_symbol(const panels::PanelContext& ctx) {
  const PaperTrading* paper = ctx.services.trading;
  return paper && paper->followed_symbol ? paper->followed_symbol(ctx.id) : std::string("BTC");
}

void delta_top_bar(panels::PanelContext& ctx, DeltaPanelState& st, const std::string& symbol) {
  const ui::ThemeColors& c = ctx.theme;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, ImGui::GetStyle().ItemSpacing.y));
  // The index is cast to DeltaMode below, so the entries have to stay in the order of the enum's
  // values.
  const std::pair<ui::Icon, const char*> modes[] = {{ui::Icon::OrderFlowDelta, "Raw delta (buy \xE2\x88\x92 sell)"},
                                                    {ui::Icon::Chart, "Cumulative delta"},
                                                    {ui::Icon::VolumeProfile, "Relative delta (%)"}};
  for (std::size_t i = 0; i < 3; ++i) {
    ImGui::PushID(static_cast<int>(i));
    if (ui::icon_toggle_button(modes[i].first, st.mode == static_cast<DeltaMode>(i), c, 24, modes[i].second).clicked)
      st.mode = static_cast<DeltaMode>(i);
    ImGui::PopID();
    ImGui::SameLine();
  }
  ImGui::TextDisabled("|");
  for (std::uint32_t secs : {1u, 5u, 60u}) {
    ImGui::SameLine();
    const std::string label = secs < 60 ? fmt::format("{}s", secs) : fmt::format("{}m", secs / 60);
    // Read before the click is handled: the highlight follows one frame later, while the buckets,
    // built after the top bar, already use the new length.
    const bool selected = st.bucket_secs == secs;
    const ImVec2 m = ui::measure_text(label, 10.0f);
    const ImVec2 size(std::max(26.0f, m.x + 8), std::max(18.0f, m.y + 4));
    ImGui::PushID(static_cast<int>(secs));
    if (ImGui::InvisibleButton("delta_bucket", size)) st.bucket_secs = secs;
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (selected) dl->AddRectFilled(lo, hi, ui::im(c.bg3), 4.0f);
    ui::paint_text(dl, ImVec2((lo.x + hi.x - m.x) * 0.5f, (lo.y + hi.y - m.y) * 0.5f), label, 10.0f,
                   selected ? c.text0 : c.text2);
    ImGui::PopID();
  }
  ImGui::SameLine(0, 8);
  ImGui::AlignTextToFramePadding();
  ui::text_at_size(symbol, 10.5f, c.text1, ui::FontFamily::Bold);
  const char* short_label = st.mode == DeltaMode::Raw          ? "Raw"
                            : st.mode == DeltaMode::Cumulative ? "Cumul."
                                                               : "Relative";
  const float label_w = ui::measure_text(short_label, 9.5f).x;
  const float controls = panel_header_controls_width(ctx);
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - controls - 4 - label_w));
  ui::text_at_size(short_label, 9.5f, c.text3);
  if (controls > 0) {
    ImGui::SameLine(0, 4);
    panel_header_controls(ctx, "order_flow_delta");
  }
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
}

void delta_centred(std::string_view text, float size, ui::Color color) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 m = ui::measure_text(text, size);
  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + std::max(0.0f, (avail.x - m.x) * 0.5f),
                             ImGui::GetCursorPosY() + std::max(0.0f, (avail.y - m.y) * 0.5f)));
  ui::text_at_size(text, size, color);
}

// Shown when there is a tape but no bucket came out of it, which includes trades that all share
// one time. The area is kept at least 1 pixel each way, because ImGui asserts on an invisible
// button of zero size.
void delta_waiting(const ui::ThemeColors& c, ui::Language lang) {
  const ImVec2 lo = ImGui::GetCursorScreenPos();
  const ImVec2 avail(std::max(ImGui::GetContentRegionAvail().x, 1.0f),
                     std::max(ImGui::GetContentRegionAvail().y, 1.0f));
  ImGui::InvisibleButton("delta_wait", avail);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 hi(lo.x + avail.x, lo.y + avail.y);
  dl->AddRectFilled(lo, hi, ui::im(c.bg0));
  const float mid = (lo.y + hi.y) * 0.5f;
  dl->AddLine(ImVec2(lo.x, mid), ImVec2(hi.x, mid), ui::im(c.border1), 0.5f);
  const std::string_view text = ui::tr_text("Awaiting live trades\xE2\x80\xA6", lang);
  const ImVec2 m = ui::measure_text(text, 11.0f);
  ui::paint_text(dl, ImVec2((lo.x + hi.x - m.x) * 0.5f, mid - m.y * 0.5f), text, 11.0f, c.text3);
}

// Expects at least one bucket, as the width is divided by their number; the caller shows the
// waiting view for none. Bars are drawn relative to the largest magnitude: with values 4 and -2
// and a height of 60, R is 28 and the bars reach 28 up and 14 down.
void delta_plot(const ui::ThemeColors& c, ui::Language lang, DeltaMode mode, std::span<const DeltaBucket> buckets) {
  float scale = kDeltaEps;
  const std::vector<float> values = delta_values(buckets, mode, scale);
  const float W = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float H = std::max(ImGui::GetContentRegionAvail().y, 60.0f);
  const ImVec2 lo = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("delta_plot", ImVec2(W, H));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float left = lo.x, top = lo.y, bottom = lo.y + H;
  dl->AddRectFilled(lo, ImVec2(lo.x + W, bottom), ui::im(c.bg0));
  const float M = (top + bottom) * 0.5f;
  dl->AddLine(ImVec2(left, M), ImVec2(left + W, M), ui::im(c.border1), 0.5f);
  const std::size_t N = values.size();
  const float B = std::max(W / static_cast<float>(N), 2.0f);
  const float R = H / 2 - 2;
  for (std::size_t k = 0; k < N; ++k) {
    const float v = values[k];
    const float A = std::min(std::abs(v / scale), 1.0f);
    // At least 1 pixel, so a bucket with a delta of zero still leaves a mark; it counts as up.
    const float h = std::max(A * R, 1.0f);
    const float x0 = left + static_cast<float>(k) * B + 0.5f, x1 = x0 + B - 1;
    const bool up = !(v < 0);
    const ImVec2 a(x0, up ? M - h : M), b(x1, up ? M : M + h);
    // Bars above 85 % of the scale stand out with a denser fill and an outline.
    const bool strong = A > 0.85f;
    const ui::Color base = up ? c.bull : c.bear;
    dl->AddRectFilled(a, b, ui::im(delta_with_alpha(base, strong ? 230 : 170)), 1.0f);
    if (strong) dl->AddRect(a, b, ui::im(base), 1.0f, 0, 0.5f);
  }
  if (hovered && N > 0) {
    const float mx = ImGui::GetIO().MousePos.x;
    // Clamped before the cast, since a negative float has no valid unsigned value. The test that
    // follows then drops a pointer that the clamp moved onto the first or last bar.
    const auto k = static_cast<std::size_t>(std::clamp((mx - left) / B, 0.0f, static_cast<float>(N - 1)));
    if (mx >= left + static_cast<float>(k) * B && mx < left + static_cast<float>(k + 1) * B) {
      const float x0 = left + static_cast<float>(k) * B;
      dl->AddRectFilled(ImVec2(x0, top), ImVec2(x0 + B, top + H), ui::im(kit::rgba(56, 56, 56, 10)));
      ImGui::BeginTooltip();
      const std::string first = mode == DeltaMode::Relative ? fmt::format("Rel. Delta: {:+.1f}%", values[k] * 100.0f)
                                                            : fmt::format("Delta: {:+.4f}", values[k]);
      ui::text_at_size(first, 10.0f, c.text0);
      ui::text_at_size(fmt::format("Buy: {:.4f}", buckets[k].buy), 10.0f, c.text0);
      ui::text_at_size(fmt::format("Sell: {:.4f}", buckets[k].sell), 10.0f, c.text0);
      ImGui::EndTooltip();
    }
  }
  // The line joins the bars' centres on the same scale as the bars and needs two points to exist.
  if (mode == DeltaMode::Cumulative && N >= 2) {
    std::vector<ImVec2> pts;
    for (std::size_t k = 0; k < N; ++k)
      pts.emplace_back(left + (static_cast<float>(k) + 0.5f) * B, M - std::clamp(values[k] / scale, -1.0f, 1.0f) * R);
    dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), ui::im(delta_with_alpha(c.info, 180)), 0, 1.5f);
  }
  const char* title = mode == DeltaMode::Raw          ? "Order Flow Delta"
                      : mode == DeltaMode::Cumulative ? "Cumulative Delta"
                                                      : "Relative Delta (%)";
  ui::paint_text(dl, ImVec2(left + 4, top + 3), ui::tr_text(title, lang), 9.5f, c.text3);
}

}  // namespace

// Relies on the tape running from newest to oldest, since the time span is taken from its two
// ends. A bucket length of zero or less gives no buckets, which also guards the divisions.
std::vector<DeltaBucket> delta_buckets(const feed::TradeTape& tape, std::int64_t bucket_ms, std::uint64_t fit) {
  if (tape.trades.empty() || bucket_ms <= 0) return {};
  const std::int64_t newest = tape.trades.front().time_ms, oldest = tape.trades.back().time_ms;
  if (newest - oldest <= 0) return {};
  const auto S = static_cast<std::uint64_t>((newest - oldest) / bucket_ms);
  // The fit is raised to at least 20, then cut to the span and the maximum. With 5000 ms buckets
  // and a fit of 20, a span of 120000 ms has S = 24 and thus 25 buckets; 20 are kept, starting
  // 25000 ms after the oldest trade, and the newest trade falls into the last one, index 19.
  const std::uint64_t N = std::min({std::max<std::uint64_t>(fit, 20), S + 1, kDeltaMaxBuckets});
  // The newest N buckets; when the whole span fits, they start at the oldest trade.
  const std::int64_t first_start = oldest + static_cast<std::int64_t>(S + 1 - N) * bucket_ms;
  std::vector<DeltaBucket> out(N);
  for (std::uint64_t k = 0; k < N; ++k) out[k].start_ms = first_start + static_cast<std::int64_t>(k) * bucket_ms;
  // Neighbouring trades mostly share a bucket: the last one's bounds are tried before dividing.
  std::uint64_t k = 0;
  std::int64_t lo = 1, hi = 0;  // the bucket [lo, hi) of k; empty until the first division
  for (const feed::TapeTrade& t : tape.trades) {
    if (t.time_ms < lo || t.time_ms >= hi) {
      // Tested before dividing, because integer division rounds towards zero: a trade 1 ms too
      // early would otherwise land in bucket 0.
      if (t.time_ms < first_start) continue;
      k = static_cast<std::uint64_t>((t.time_ms - first_start) / bucket_ms);
      lo = first_start + static_cast<std::int64_t>(k) * bucket_ms;
      hi = lo + bucket_ms;
    }
    // Guards against a trade later than the tape's first entry, whose index could lie past the
    // end.
    if (k >= N) continue;
    (t.is_buy ? out[k].buy : out[k].sell) += t.size;
  }
  return out;
}

// Returns one value per bucket in the same order, so the plot can use one index for both. Buying 3
// and selling 1 gives 2 raw and 0.5 relative; cumulative adds each bucket's difference to the sum
// so far, which starts at 0 with the first bucket shown.
std::vector<float> delta_values(std::span<const DeltaBucket> buckets, DeltaMode mode, float& scale) {
  std::vector<float> out;
  out.reserve(buckets.size());
  float running = 0;
  for (const DeltaBucket& b : buckets) {
    const float d = b.buy - b.sell;
    switch (mode) {
      case DeltaMode::Raw:
        out.push_back(d);
        break;
      case DeltaMode::Cumulative:
        running += d;
        out.push_back(running);
        break;
      case DeltaMode::Relative: {
        const float total = b.buy + b.sell;
        out.push_back(total >= kDeltaEps ? d / total : 0.0f);
        break;
      }
    }
  }
  scale = kDeltaEps;
  // NaN is left out, so the scale remains a number that can be divided by.
  for (float v : out)
    if (!std::isnan(v)) scale = std::max(scale, std::abs(v));
  return out;
}

void draw_delta_panel(panels::PanelContext& ctx) {
  DeltaPanelState& st = ctx.state<DeltaPanelState>();
  const ui::ThemeColors& c = ctx.theme;
  ImGui::PushID("order_flow_delta");
  const std::string symbol = delta_symbol(ctx);
  delta_top_bar(ctx, st, symbol);
  const feed::SharedTradeTape tape = ctx.services.market ? ctx.services.market->tape(symbol) : nullptr;
  if (!tape) {
    // Ask once per symbol for its live data; the tape shows up on a later frame.
    if (st.subscribed != symbol) {
      // This branch runs every frame until a tape exists; storing the symbol along with the push
      // keeps the request from being queued each time.
      ctx.requests.push(panels::SubscribeSymbol{symbol, false});
      st.subscribed = symbol;
    }
    delta_centred(ui::tr_text("No tape data", ctx.language), 12.0f, c.text2);
    ImGui::PopID();
    return;
  }
  const float fit_w = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
  // The buckets come back by value, so the drawing below no longer touches the tape. One bucket is
  // asked for per 5 pixels: a width of 600 asks for 120.
  const std::vector<DeltaBucket> buckets = tape->read([&](const feed::TradeTape& t) {
    return delta_buckets(t, static_cast<std::int64_t>(st.bucket_secs) * 1000, static_cast<std::uint64_t>(fit_w / 5));
  });
  if (buckets.empty())
    delta_waiting(c, ctx.language);
  else
    delta_plot(c, ctx.language, st.mode, buckets);
  ImGui::PopID();
}

}  // namespace korvane::windows
