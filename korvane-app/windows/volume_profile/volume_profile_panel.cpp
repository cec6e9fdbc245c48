/*
 * Turns a symbol's candles into volume per price level and paints the result as horizontal bars in
 * an ImGui panel. Each frame the top bar edits the panel's state first, then the profile is
 * rebuilt from the candles inside the series' read callback, so a new range or tick size shows in
 * the same frame. Plotting works from that finished copy and the state, not from the candles. A
 * missing series leads to a subscription request and a message in place of the plot.
 */
#include "korvane-app/windows/volume_profile/volume_profile_panel.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/trading/paper_trading.h"

namespace korvane::windows {

namespace {

// Floor for the tick size, price span and volume scale. A profile with a single level has a span
// of 0, which the plot would otherwise divide by.
constexpr float kVpEps = 1.1920929e-7f;
constexpr std::size_t kVpSession = 390;

// Sets the alpha to `a` rather than scaling the old one: the colour is premultiplied, so its
// channels are taken back to straight values before the new alpha is applied.
ui::Color vp_with_alpha(ui::Color c, std::uint8_t a) {
  const ui::Color s = kit::unmultiply(c);
  return kit::premultiply(kit::rgba(s.r, s.g, s.b, a));
}

// Reports the click and leaves the state to the caller. The size is measured with the "##" suffix
// hidden; without an explicit size the selectable would take the rest of the row and leave no room
// for the next item.
bool vp_selectable(const std::string& label, bool selected, ui::Color color) {
  ui::FontScope font(10.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(color));
  const bool clicked = ImGui::Selectable(label.c_str(), selected, 0, ImGui::CalcTextSize(label.c_str(), nullptr, true));
  ImGui::PopStyleColor();
  return clicked;
}

void vp_top_bar(panels::PanelContext& ctx, VolumeProfilePanelState& st, const std::string& symbol) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  const auto tr = [&](const char* t) { return std::string(ui::tr_text(t, lang)); };
  if (vp_selectable(tr("Visible Range") + "##vp_visible", st.range == VolumeProfileRange::VisibleRange,
                    st.range == VolumeProfileRange::VisibleRange ? c.text0 : c.text2))
    st.range = VolumeProfileRange::VisibleRange;
  ImGui::SameLine();
  if (vp_selectable(tr("Session") + "##vp_session", st.range == VolumeProfileRange::Session,
                    st.range == VolumeProfileRange::Session ? c.text0 : c.text2))
    st.range = VolumeProfileRange::Session;
  ImGui::SameLine(0, 6);
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine(0, 6);
  if (vp_selectable(tr("POC") + "##vp_poc", st.show_poc, st.show_poc ? c.warning : c.text2)) st.show_poc = !st.show_poc;
  ImGui::SameLine();
  if (vp_selectable(tr("Value Area") + "##vp_va", st.show_value_area, st.show_value_area ? c.info : c.text2))
    st.show_value_area = !st.show_value_area;
  ImGui::SameLine(0, 6);
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine(0, 6);
  ImGui::AlignTextToFramePadding();
  ui::text_at_size(tr("Tick size") + ":", 10.0f, c.text2);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(80);
  // The drag edits a copy that is written back only on a change, so an out-of-range stored value
  // stays until the user edits it.
  float tick = st.tick_size;
  if (ImGui::DragFloat("##vp_tick", &tick, 1.0f, 1.0f, 1000.0f, "%.2f $", ImGuiSliderFlags_AlwaysClamp))
    st.tick_size = std::clamp(tick, 1.0f, 1000.0f);
  ImGui::SameLine(0, 8);
  ui::text_at_size(symbol, 10.5f, c.text1, ui::FontFamily::Bold);
  const float controls = panel_header_controls_width(ctx);
  if (controls > 0) {
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - controls));
    panel_header_controls(ctx, "volume_profile");
  }
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
}

// Shifts the cursor by half the free space on each axis: text 100 wide in 300 moves right by 100.
// Text larger than the space starts at the cursor, not left of it.
void vp_centred(std::string_view text, ui::Color color) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 m = ui::measure_text(text, 12.0f);
  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + std::max(0.0f, (avail.x - m.x) * 0.5f),
                             ImGui::GetCursorPosY() + std::max(0.0f, (avail.y - m.y) * 0.5f)));
  ui::text_at_size(text, 12.0f, color);
}

// Needs at least one level, because front(), back() and max_element are read unchecked; the caller
// tests for that. Levels must also come in ascending price order, since the first and last are
// taken as the ends of the axis.
void vp_plot(const ui::ThemeColors& c, ui::Language lang, const VolumeProfilePanelState& st,
             const chart_types::VolumeProfile& p) {
  std::vector<float> prices, volumes;
  for (const auto& [price, level] : p.levels) {
    prices.push_back(price);
    volumes.push_back(level.buy + level.sell);
  }
  const ImVec2 lo = ImGui::GetCursorScreenPos();
  const float W = std::max(ImGui::GetContentRegionAvail().x, 1.0f),
              H = std::max(ImGui::GetContentRegionAvail().y, 1.0f);
  // Makes the whole plot one item so that it can report hovering. ImGui rejects a button of zero
  // size, hence the 1 px floor on W and H.
  ImGui::InvisibleButton("vp_plot", ImVec2(W, H));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float left = lo.x, top = lo.y, right = lo.x + W, bottom = lo.y + H;
  dl->AddRectFilled(lo, ImVec2(right, bottom), ui::im(c.bg0));
  const float p0 = prices.front(), span = std::max(prices.back() - p0, kVpEps);
  // Lowest price at the bottom, highest at the top: with prices 100 to 200 and H = 400, price 150
  // lies 200 px above the bottom.
  const auto y = [&](float price) { return bottom - (price - p0) / span * H; };
  const float vscale = std::max(*std::max_element(volumes.begin(), volumes.end()), kVpEps);
  // Painted before the bars so that the band lies behind them.
  if (st.show_value_area)
    dl->AddRectFilled(ImVec2(left, y(p.vah)), ImVec2(right, y(p.val)), ui::im(vp_with_alpha(c.info, 12)));
  // Each level gets 85 % of an equal share of the height, which leaves gaps: 40 levels in 400 px
  // give rows of 8.5 px.
  const float row_h = std::max(H / static_cast<float>(prices.size()) * 0.85f, 1.0f);
  std::optional<float> hovered_price;
  const float my = ImGui::GetIO().MousePos.y;
  for (std::size_t i = 0; i < prices.size(); ++i) {
    const float pr = prices[i], v = volumes[i];
    // The largest level fills 60 % of the width and the others scale to it: in 500 px, half the
    // largest volume is 150 px long. The 1 px minimum keeps tiny levels visible.
    const float len = std::max(v / vscale * (W * 0.6f), 1.0f);
    const float y0 = y(pr) - row_h / 2, y1 = y(pr) + row_h / 2;
    ui::Color color = vp_with_alpha(c.text2, 90);
    // Matches within half a tick instead of by float equality: at tick 10 and POC 100, prices
    // between 95 and 105 count. This test comes first, as the POC may also lie in the value area.
    // The two toggles don't affect bar colours.
    if (std::abs(pr - p.poc) < st.tick_size / 2)
      color = vp_with_alpha(c.warning, 210);
    else if (p.val <= pr && pr <= p.vah)
      color = vp_with_alpha(c.info, 130);
    dl->AddRectFilled(ImVec2(left, y0), ImVec2(left + len, y1), ui::im(color));
    // Where rows overlap, the later, higher level wins.
    if (hovered && y0 <= my && my <= y1) hovered_price = pr;
  }
  if (st.show_poc) {
    const float py = y(p.poc);
    dl->AddLine(ImVec2(left, py), ImVec2(right, py), ui::im(c.warning), 1.0f);
    const ImVec2 m = ui::measure_text("POC", 8.5f);
    ui::paint_text(dl, ImVec2(right - 4 - m.x, py - 6 - m.y), "POC", 8.5f, c.warning);
  }
  if (st.show_value_area)
    for (const auto& [price, label] : {std::pair(p.vah, "VAH"), std::pair(p.val, "VAL")}) {
      const float ly = y(price);
      dl->AddLine(ImVec2(left, ly), ImVec2(right, ly), ui::im(vp_with_alpha(c.info, 100)), 0.5f);
      const ImVec2 m = ui::measure_text(label, 8.0f);
      ui::paint_text(dl, ImVec2(right - 4 - m.x, ly - 6 - m.y), label, 8.0f, vp_with_alpha(c.info, 170));
    }
  // Exact comparison works here because the hovered price was copied from this same vector.
  if (hovered_price) {
    for (std::size_t i = 0; i < prices.size(); ++i)
      if (prices[i] == *hovered_price) {
        ImGui::BeginTooltip();
        ui::text_at_size(fmt::format("Price: {:.2f}", prices[i]), 10.0f, c.text0);
        ui::text_at_size(fmt::format("Vol: {:.4f}", volumes[i]), 10.0f, c.text0);
        const float share = p.total > 0 ? volumes[i] / p.total * 100.0f : 0.0f;
        ui::text_at_size(fmt::format("{:.1f}% of total", share), 10.0f, c.text0);
        ImGui::EndTooltip();
        break;
      }
  }
  ui::paint_text(dl, ImVec2(left + 4, top + 3), ui::tr_text("Volume Profile", lang), 9.5f, c.text3);
}

}  // namespace

chart_types::VolumeProfile panel_volume_profile(const market::CandleSeries& s, float tick_size,
                                                VolumeProfileRange range) {
  chart_types::VolumeProfile p = chart_types::volume_profile_new(std::max(tick_size, kVpEps));
  const std::size_t n = s.size();
  // With fewer than 390 candles a session is the whole series, which also keeps the unsigned
  // subtraction from wrapping: 1000 candles start at 610, 200 start at 0. VisibleRange takes every
  // candle held.
  const std::size_t from = range == VolumeProfileRange::Session && n >= kVpSession ? n - kVpSession : 0;
  for (std::size_t i = from; i < n; ++i)
    chart_types::volume_profile_add(p, (s.high[i] + s.low[i] + s.close[i]) / 3.0f, s.volume[i],
                                    s.close[i] >= s.open[i]);
  chart_types::volume_profile_finish(p);
  return p;
}

void draw_volume_profile_panel(panels::PanelContext& ctx) {
  VolumeProfilePanelState& st = ctx.state<VolumeProfilePanelState>();
  const ui::ThemeColors& c = ctx.theme;
  ImGui::PushID("volume_profile");
  const PaperTrading* paper = ctx.services.trading;
  // Falls back to BTC when there is no trading service or its lookup function isn't set.
  const std::string symbol = paper && paper->followed_symbol ? paper->followed_symbol(ctx.id) : std::string("BTC");
  vp_top_bar(ctx, st, symbol);
  const feed::SharedCandleSeries series = ctx.services.market ? ctx.services.market->candles(symbol) : nullptr;
  // Remembering the symbol limits this to one request while the series is missing; otherwise one
  // would be pushed every frame.
  if (!series && st.subscribed != symbol) {
    ctx.requests.push(panels::SubscribeSymbol{symbol, false});
    st.subscribed = symbol;
  }
  std::optional<chart_types::VolumeProfile> profile;
  if (series)
    profile = series->read([&](const market::CandleSeries& s) -> std::optional<chart_types::VolumeProfile> {
      if (s.empty()) return std::nullopt;
      return panel_volume_profile(s, st.tick_size, st.range);
    });
  // No series and an empty series end up here alike. The next branch catches candles that produced
  // no level, so the plot is reached with at least one.
  if (!profile)
    vp_centred(ui::tr_text("No candle data", ctx.language), c.text2);
  else if (profile->levels.empty())
    vp_centred(ui::tr_text("No volume data", ctx.language), c.text2);
  else
    vp_plot(c, ctx.language, st, *profile);
  ImGui::PopID();
}

}  // namespace korvane::windows
