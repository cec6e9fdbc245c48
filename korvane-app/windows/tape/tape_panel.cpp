/*
 * Draws the tape panel anew each frame from the market's tape and the panel's kept state.
 * draw_tape_panel finds the symbol, requests a subscription if there is no data, lets the filter
 * bar change the shared filter, and copies the accepted trades out of the tape. From that copy it
 * paints the summary, the column header and the rows in view, after the flash state has been
 * brought up to date. Header and rows use one column layout, so their widths have to agree. The
 * settings window comes last, and what it changes shows in the next frame.
 */
#include "korvane-app/windows/tape/tape_panel.h"
#include "korvane-app/ui/widgets/common_widgets.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/linking/link_controls.h"
#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/panel_pin_picker.h"
#include "korvane-app/windows/trading/trading_widgets.h"
#include "korvane-core/market/symbols.h"

namespace korvane::windows {

namespace {

using kit::Color;
using ui::FontFamily;

// Private-use code points: they have a picture only in the icon font, so tape_row paints them with
// FontFamily::Phosphor.
constexpr const char* kTapeWhaleGlyph = "\xEE\x87\xAC";  // U+E1EC
constexpr const char* kTapeLargeGlyph = "\xEE\x86\x8A";  // U+E18A

// Moves the cursor by half the space left over: 80 wide text in 200 starts 60 further right. Text
// wider than the space stays at the left edge instead of starting outside it.
void tape_centred(std::string_view text, float size, Color color, FontFamily family = FontFamily::Proportional) {
  const float w = ui::measure_text(text, size, family).x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((ImGui::GetContentRegionAvail().x - w) / 2, 0.0f));
  ui::text_at_size(text, size, color, family);
}

// An override is stored with straight alpha and is premultiplied here; the theme's colour is
// passed through as it is. Code that needs another alpha, as tape_row does, has to unmultiply
// first.
Color tape_override_or(const std::optional<state::Rgba8>& o, Color theme) {
  if (!o) return theme;
  return kit::premultiply(kit::rgba((*o)[0], (*o)[1], (*o)[2], (*o)[3]));
}

// The tape panels share one filter: a new panel takes the one the others hold.
void tape_share_filter(panels::PanelContext& ctx, TapePanelState& st) {
  if (st.filter) return;
  // Returning from the lambda ends one visit and not the walk, so the `st.filter` test is what
  // makes the first filter found win. The panel's own id is skipped, as it has none to give yet.
  ctx.states.for_each_id([&](const docking::PanelId& id) {
    if (st.filter || id == ctx.id) return;
    if (TapePanelState* other = ctx.states.find<TapePanelState>(id); other && other->filter) st.filter = other->filter;
  });
  // No other panel holds a filter, so this one starts it. Ownership is shared: the choices last as
  // long as some panel state still holds the pointer.
  if (!st.filter) st.filter = std::make_shared<TapeFilter>();
}

// ---- title bar, filters, menu ----

void tape_title_bar(panels::PanelContext& ctx, TapePanelState& st, const std::string& symbol) {
  constexpr TitleItem kFromRight[] = {TitleItem::Fullscreen, TitleItem::PopOut, TitleItem::LinkGroup,
                                      TitleItem::SymbolPin, TitleItem::Settings};
  // The pin button drawn here and the picker that draw_tape_panel draws near its end work on the
  // same st.pickers. A true return opens the settings on the first tab, whichever was shown last.
  if (market_panel_title_bar(ctx, {"Time & Sales", symbol, "tape", kFromRight, /*gear_tooltip=*/false},
                             [&] { panel_pin_button(ctx, st.pickers, symbol); })) {
    st.settings.settings_open = true;
    st.settings.settings_tab = 0;
  }
}

bool tape_selectable(std::string_view text, float size, bool selected, Color color) {
  // The font has to be in force before the label is measured below, or the width would belong to
  // another size.
  ui::FontScope font(size);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(color));
  // The width is given because a Selectable of width 0 fills the rest of the line and would leave
  // no room for the next control. CalcTextSize is told to stop at "##", so the id suffix adds no
  // width.
  const std::string label(text);
  const bool clicked =
      ImGui::Selectable(label.c_str(), selected, 0, ImVec2(ImGui::CalcTextSize(label.c_str(), nullptr, true).x, 0));
  ImGui::PopStyleColor();
  return clicked;
}

// Writes straight into the filter that the tape panels share, so a click here changes the others
// too.
void tape_filter_bar(panels::PanelContext& ctx, TapeFilter& f) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  if (tape_selectable(ui::tr_string("Buys", lang) + "##tape_buys", 10.0f, f.only_buys,
                      f.only_buys ? c.bull : c.text2)) {
    // Clearing the other side keeps the two flags from being on together, which would empty the
    // list. A second click on the same side leaves both off, which shows buys and sells.
    f.only_buys = !f.only_buys;
    f.only_sells = false;
  }
  ImGui::SameLine();
  if (tape_selectable(ui::tr_string("Sells", lang) + "##tape_sells", 10.0f, f.only_sells,
                      f.only_sells ? c.bear : c.text2)) {
    f.only_sells = !f.only_sells;
    f.only_buys = false;
  }
  ImGui::SameLine(0, 6);
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine(0, 6);
  ImGui::AlignTextToFramePadding();
  ui::text_at_size(ui::tr_text("Min:", lang), 9.5f, c.text2);
  ImGui::SameLine();
  // DragScalar edits a double through a pointer, so it works on a copy that goes back into the
  // float only after an edit. At the low end, 0, the size test is off.
  double min_size = f.min_size;
  const double lo = 0, hi = 100;
  ImGui::SetNextItemWidth(64.0f);
  if (ImGui::DragScalar("##tape_min_size", ImGuiDataType_Double, &min_size, 0.01f, &lo, &hi, "%.2f",
                        ImGuiSliderFlags_AlwaysClamp))
    f.min_size = static_cast<float>(min_size);
  ImGui::SameLine(0, 6);
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine(0, 6);
  // The flag is shared but the tiers are not: each panel ranks trades by its own multipliers, so
  // the same trade can be hidden in one panel and shown in another.
  if (tape_selectable(ui::tr_string("Hide small", lang) + "##tape_hide_small", 9.5f, f.hide_small, c.text2))
    f.hide_small = !f.hide_small;
}

void tape_menu_items(ui::Language lang, TapeSettings& s) {
  // The number is the settings tab to open. Nothing is drawn from here: the open flag is picked up
  // by tape_settings_window at the end of the frame.
  const std::pair<const char*, std::uint8_t> entries[] = {{"Settings…", 0}, {"Tiers…", 1}, {"Colors…", 2}};
  for (const auto& [text, tab] : entries)
    if (ImGui::Selectable(ui::tr_string(text, lang).c_str(), false, 0, ImVec2(ImGui::GetContentRegionAvail().x, 0))) {
      s.settings_open = true;
      s.settings_tab = tab;
    }
}

void tape_symbol_picker(panels::PanelContext& ctx, TapePanelState& st, const std::string& symbol) {
  panel_pin_picker(ctx, st.pickers, symbol);
}

// ---- notices, summary, header ----

void tape_per_trade_notice(panels::PanelContext& ctx, const std::string& symbol) {
  const ui::ThemeColors& c = ctx.theme;
  ui::gap(20);
  tape_centred(ui::tr_text("Time & Sales requires per-trade data", ctx.language), 13.0f, c.text1);
  ui::gap(4);
  tape_centred(fmt::format("{} \xC2\xB7 {}", symbol, market::asset_class_of_symbol(symbol)), 11.0f, c.text2);
  ui::gap(8);
  const std::string_view hint = ui::tr_text(
      "This data feed publishes aggregated quotes only.\nUse the Order Ticket or Quick Trade panel to place\norders "
      "against the latest quote price.",
      ctx.language);
  // Each line is centred by itself, since tape_centred works from a single width. For "ab\ncd" the
  // first pass finds the break at 2 and draws "ab", the second starts at 3, finds none, draws "cd"
  // and stops.
  std::size_t start = 0;
  while (start <= hint.size()) {
    const std::size_t nl = hint.find('\n', start);
    tape_centred(hint.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start), 10.5f,
                 c.text3);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

void tape_waiting_notice(panels::PanelContext& ctx) {
  const std::string_view text = ui::tr_text("Waiting for trades…", ctx.language);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 sz = ui::measure_text(text, ImGui::GetFontSize());
  // Centred both ways in the space left; the lower bound of 0 keeps the text from moving up or
  // left in a panel smaller than it.
  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + std::max((avail.x - sz.x) / 2, 0.0f),
                             ImGui::GetCursorPosY() + std::max((avail.y - sz.y) / 2, 0.0f)));
  ui::text_at_size(text, ImGui::GetFontSize(), ctx.theme.text2);
}

void tape_summary_line(panels::PanelContext& ctx, const TapeRows& r, const TapeColors& col) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  ui::text_at_size(fmt::format("{} {}   {} {}", ui::tr_text("Buys", lang), format_compact_number(r.buy_volume),
                               ui::tr_text("Sells", lang), format_compact_number(r.sell_volume)),
                   9.5f, c.text1);
  // Taken from the tape's running volumes and not from the listed rows, so the filter leaves it
  // unchanged.
  const float delta = r.buy_volume - r.sell_volume;
  // format_compact_number writes a minus but no plus, so the plus is added here: 1500 bought and
  // 500 sold gives "+1.00K", the reverse "-1.00K". A delta of zero counts as positive, in sign and
  // in colour.
  const std::string cvd =
      fmt::format("{} {}{}", ui::tr_text("CVD", lang), delta >= 0 ? "+" : "", format_compact_number(delta));
  same_line_at_right(std::ceil(ui::measure_text(cvd, 9.5f).x));
  ui::text_at_size(cvd, 9.5f, delta >= 0 ? col.buy : col.sell);
}

void tape_share_bar(const TapeRows& r, const TapeColors& col) {
  const float total = r.buy_volume + r.sell_volume;
  // Written as a negation so that NaN leaves here as well as 0, before the division below. The bar
  // then takes no height.
  if (!(total > 0)) return;
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // Painting through the draw list doesn't move the cursor, so the Dummy takes the height. The
  // position has to be read before it.
  ImGui::Dummy(ImVec2(w, 7));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float share = r.buy_volume / total;
  // The sell colour fills the whole width and the buy share is painted over its left part, so the
  // order matters. With 30 bought, 10 sold and a width of 200, buy covers 150 and the text reads
  // "75% buy".
  dl->AddRectFilled(p, ImVec2(p.x + w, p.y + 7), ui::im(col.sell));
  dl->AddRectFilled(p, ImVec2(p.x + w * share, p.y + 7), ui::im(col.buy));
  const std::string text = fmt::format("{:.0f}% buy", static_cast<double>(share) * 100);
  const ImVec2 ts = ui::measure_text(text, 9.0f, FontFamily::Monospace);
  ui::paint_text(dl, ImVec2(p.x + (w - ts.x) / 2, p.y + (7 - ts.y) / 2), text, 9.0f, kit::rgba(239, 239, 239, 220),
                 FontFamily::Monospace);
  ui::gap(9);
}

// The edge of a hidden badge or time column stays 0, which is also a valid edge, so test the flag
// before using one.
struct TapeColumnsLayout {
  bool badge = true, time = true, usd = true;
  float x_badge = 0, x_time = 0, x_price = 0, x_size = 0, x_usd = 0;  // left edges from the row start
};

// The columns the settings ask for that fit `width`: a narrow window drops the USD value, then
// the badge, then the time, before it would cut a figure.
TapeColumnsLayout tape_columns(const PersistedTapeSettings& s, float width) {
  // Filled by position: the order has to match the member order badge, time, usd.
  TapeColumnsLayout l{s.show_badge_col, s.show_time_col, s.show_usd_value};
  // Each figure is a column's width plus its gap of 8, for example 62 + 8 for the time; all five
  // add up to 288. They have to change together with the steps below and the widths in
  // tape_column_header and tape_row.
  auto span = [&] { return (l.badge ? 18 : 0) + (l.time ? 70 : 0) + 76 + 70 + (l.usd ? 54 : 0); };
  // The span is measured again before each drop, so no more goes than needed. At width 250 the
  // full 288 loses the USD value and fits with 234; at 220 the badge goes too, which leaves 216
  // and keeps the time. Price and size always stay.
  for (bool* column : {&l.usd, &l.badge, &l.time})
    if (span() > width) *column = false;
  float x = 0;
  if (l.badge) {
    l.x_badge = x;
    x += 10 + 8;
  }
  if (l.time) {
    l.x_time = x;
    x += 62 + 8;
  }
  l.x_price = x;
  x += 68 + 8;
  l.x_size = x;
  x += 62 + 8;
  l.x_usd = x;
  return l;
}

void tape_column_header(panels::PanelContext& ctx, const TapeColumnsLayout& l) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 12));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Takes the right edge of a column, so that the labels end where the right-aligned figures of
  // tape_row end.
  auto right = [&](std::string_view t, float x_right) {
    const ImVec2 ts = ui::measure_text(t, 9.0f);
    ui::paint_text(dl, ImVec2(p.x + x_right - ts.x, p.y + (12 - ts.y) / 2), t, 9.0f, c.text2);
  };
  if (l.time) {
    const std::string_view t = ui::tr(ui::TextKey{232}, lang);
    // Left-aligned, as the time cells are.
    ui::paint_text(dl, ImVec2(p.x + l.x_time, p.y + (12 - ui::measure_text(t, 9.0f).y) / 2), t, 9.0f, c.text2);
  }
  right(ui::tr_text("Price", lang), l.x_price + 68);
  right(ui::tr_text("Size", lang), l.x_size + 62);
  if (l.usd) right(ui::tr_text("USD", lang), l.x_usd + 54);
}

// ---- rows ----

struct TapeRowsInput {
  // The references point at locals and state of draw_tape_panel, so this is good for one call and
  // must not be kept.
  const TapeRows& rows;
  const PersistedTapeSettings& settings;
  const TapeColors& colors;
  const TapeFlash& flash;
  double now = 0;
  const TapeColumnsLayout& layout;
  const ui::ThemeColors& theme;
};

void tape_row(ImDrawList* dl, ImVec2 p, float width, const feed::TapeTrade& t, const TapeRowsInput& in) {
  const PersistedTapeSettings& s = in.settings;
  // TapeRows carries no tiers, so the tier is worked out again, from the same scale and
  // multipliers as in tape_collect. Other inputs would let the look of a row disagree with the
  // "Hide small" filter.
  const TradeTier tier = tape_tier(t.size, in.rows.large, s.whale_multiplier, s.small_multiplier);
  const bool emphasis = tier == TradeTier::Whale || tier == TradeTier::Large;
  const float base = tier == TradeTier::Whale   ? 11.0f
                     : tier == TradeTier::Large ? 10.5f
                     : tier == TradeTier::Small ? 9.5f
                                                : 10.0f;
  const float size = base + (emphasis ? 0.5f : 0.0f);
  const Color side = tape_order_side(tape_side_code(t)) == trading::Side::Sell ? in.colors.sell : in.colors.buy;
  // From the inside out: when the flash ends, how strong it still is, and that added to the tier's
  // tint. With the default settings a new whale row starts at 55 + 110 = 165 and fades back to 55.
  const std::uint8_t alpha = tape_row_alpha(tier, s, tape_flash_alpha(tape_flash_until(in.flash, t), in.now, tier));
  if (alpha > 0) {
    // `side` is premultiplied, so it is made straight before it is given the tint's alpha.
    const Color straight = kit::unmultiply(side);
    dl->AddRectFilled(p, ImVec2(p.x + width, p.y + kTapeRowHeight), ui::im(kit::at_alpha(straight, alpha)));
  }
  const float cy = p.y + kTapeRowHeight / 2;
  // Places text in a cell `w` wide at `x` from the row start: align 0 centres, positive aligns
  // right, negative left. A text 40 wide, aligned right in the price cell at x 88 and width 68,
  // starts at 88 + 68 - 40 = 116.
  auto paint = [&](std::string_view text, float x, float w, int align, float sz, Color col, FontFamily fam) {
    const ImVec2 ts = ui::measure_text(text, sz, fam);
    const float tx = align == 0 ? x + (w - ts.x) / 2 : align > 0 ? x + w - ts.x : x;
    ui::paint_text(dl, ImVec2(p.x + tx, cy - ts.y / 2), text, sz, col, fam);
  };
  const TapeColumnsLayout& l = in.layout;
  // This column holds the tier's mark. The venue badge is painted further down and doesn't depend
  // on the flag.
  if (l.badge) {
    if (tier == TradeTier::Whale)
      paint(kTapeWhaleGlyph, l.x_badge, 10, 0, base, side, FontFamily::Phosphor);
    else if (tier == TradeTier::Large)
      paint(kTapeLargeGlyph, l.x_badge, 10, 0, base, side, FontFamily::Phosphor);
    else
      paint("\xC2\xB7", l.x_badge, 10, 0, base, side, FontFamily::Proportional);
  }
  if (l.time) paint(tape_time_text(t.time_ms), l.x_time, 62, -1, 9.5f, in.theme.text2, FontFamily::Monospace);
  paint(tape_price_text(t.price), l.x_price, 68, 1, size, side, FontFamily::Monospace);
  paint(tape_size_text(t.size), l.x_size, 62, 1, size, side, FontFamily::Monospace);
  if (l.usd) {
    const Color usd = tier == TradeTier::Whale   ? in.colors.whale
                      : tier == TradeTier::Large ? kit::at_alpha(kit::unmultiply(in.colors.whale), 180)
                                                 : side;
    paint(tape_usd_text(t.price, t.size), l.x_usd, 54, 1, size, usd, FontFamily::Monospace);
  }
  // Set 6 in from the right edge of the row and outside the column layout, so tape_columns doesn't
  // count its width. The 7.5 is half of kTapeRowHeight and has to follow it.
  if (const auto badge = tape_venue_badge(t.venue)) {
    const ImVec2 ts = ui::measure_text(badge->text, 8.5f, FontFamily::Monospace);
    ui::paint_text(dl, ImVec2(p.x + width - 6 - ts.x, p.y + 7.5f - ts.y / 2), badge->text, 8.5f,
                   badge->theme_text3 ? in.theme.text3 : badge->color, FontFamily::Monospace);
  }
}

void tape_rows(const TapeRowsInput& in) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // Only the rows in view are painted; the others take their height.
  ImGuiListClipper clipper;
  // The clipper works out the visible range from this height, so each row must take exactly
  // kTapeRowHeight; the caller sets the vertical item spacing to 0 for that.
  clipper.Begin(static_cast<int>(in.rows.rows.size()), kTapeRowHeight);
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(width, kTapeRowHeight));
      tape_row(dl, p, width, in.rows.rows[static_cast<std::size_t>(i)], in);
    }
  clipper.End();
}

}  // namespace

TapeColors tape_colors(const PersistedTapeSettings& s, const ui::ThemeColors& theme) {
  return {tape_override_or(s.buy_color_override, theme.tape_buy),
          tape_override_or(s.sell_color_override, theme.tape_sell),
          tape_override_or(s.whale_color_override, theme.tape_whale)};
}

void draw_tape_panel(panels::PanelContext& ctx) {
  TapePanelState& st = ctx.state<TapePanelState>();
  tape_share_filter(ctx, st);
  TapeFilter& filter = *st.filter;
  const ui::ThemeColors& c = ctx.theme;
  ImGui::PushID("tape");
  // The whole panel's area, taken before anything is drawn moves the cursor; the right-click test
  // at the end needs it.
  const ImVec2 area_min = ImGui::GetCursorScreenPos();
  const ImVec2 area_avail = ImGui::GetContentRegionAvail();
  const ImVec2 area_max(area_min.x + area_avail.x, area_min.y + area_avail.y);

  const std::string symbol = panel_symbol(ctx);
  tape_title_bar(ctx, st, symbol);
  ImGui::Separator();
  feed::SharedTradeTape tape = ctx.services.market ? ctx.services.market->tape(symbol) : nullptr;
  const bool has_book = ctx.services.market && ctx.services.market->order_book(symbol);
  // `subscribed` limits this to one request per symbol change; without it a symbol with no data
  // would push a request every frame.
  if (!tape && !has_book && st.subscribed != symbol) {
    ctx.requests.push(panels::SubscribeSymbol{symbol, false});
    st.subscribed = symbol;
  }
  tape_filter_bar(ctx, filter);
  ImGui::Separator();

  if (!tape) {
    tape_per_trade_notice(ctx, symbol);
  } else {
    // One copy of the settings serves the whole frame, so collecting, layout, colours and rows
    // agree.
    const PersistedTapeSettings snap = st.settings.stored;
    const TapeFilter f = filter;
    // read() hands back copied rows, so the drawing below no longer needs access to the tape.
    const TapeRows rows = tape->read([&](const feed::TradeTape& t) { return tape_collect(t, snap.max_rows, f, snap); });
    // Empty rows with volumes above zero mean that trades came but none was accepted. The summary
    // and an empty list are then drawn instead of the waiting notice.
    if (rows.rows.empty() && rows.buy_volume + rows.sell_volume == 0) {
      tape_waiting_notice(ctx);
    } else {
      const TapeColors colors = tape_colors(snap, c);
      tape_summary_line(ctx, rows, colors);
      tape_share_bar(rows, colors);
      ImGui::Separator();
      // The header stands outside the scrolling child, so the scrollbar's width is taken off here
      // to choose columns that also fit beside it.
      const TapeColumnsLayout layout =
          tape_columns(snap, ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ScrollbarSize);
      tape_column_header(ctx, layout);
      ImGui::Separator();
      // One time for both the update and the fading, so a flash begun in this frame is painted at
      // its full peak.
      const double now = ImGui::GetTime();
      // The frame update repaints often enough for the flash to fade without input.
      tape_flash_update(st.flash, symbol, rows.rows, now);
      // Scrolling the list by hand stops following the newest row; back at the top it follows again.
      const ImVec2 list_min = ImGui::GetCursorScreenPos();
      const ImVec2 list_avail = ImGui::GetContentRegionAvail();
      const ImVec2 m = ImGui::GetIO().MousePos;
      const bool over_list =
          m.x >= list_min.x && m.x < list_min.x + list_avail.x && m.y >= list_min.y && m.y < list_min.y + list_avail.y;
      if (std::abs(ImGui::GetIO().MouseWheel) > 0.5f && over_list) st.follow_newest = false;
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
      float scroll_y = 0;
      if (ImGui::BeginChild("tape_rows", ImVec2(0, std::max(list_avail.y, 64.0f)), false)) {
        // Set again each frame while following, so rows arriving at the top don't push the view
        // away from the newest.
        if (st.follow_newest) ImGui::SetScrollY(0);
        tape_rows(TapeRowsInput{rows, snap, colors, st.flash, now, layout, c});
        scroll_y = ImGui::GetScrollY();
      }
      ImGui::EndChild();
      ImGui::PopStyleVar();
      // A frame in which the wheel turns is left out: the list may still be near the top then, and
      // following would come back as soon as it was released.
      if (!st.follow_newest && scroll_y < 2.0f && std::abs(ImGui::GetIO().MouseWheel) <= 0.5f) st.follow_newest = true;
    }
  }
  tape_symbol_picker(ctx, st, symbol);

  const ImVec2 m = ImGui::GetIO().MousePos;
  const bool in_area = m.x >= area_min.x && m.x < area_max.x && m.y >= area_min.y && m.y < area_max.y;
  // The rows live in a child window, so hovering has to include children or a click on the list
  // would not count. An active item, such as the size field being dragged, blocks the menu.
  if (in_area && ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
      ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && !ImGui::IsAnyItemActive())
    ImGui::OpenPopup("tape_context_menu");
  if (ImGui::BeginPopup("tape_context_menu")) {
    tape_menu_items(ctx.language, st.settings);
    ImGui::EndPopup();
  }
  ImGui::PopID();
  // Called every frame, open or not, and after PopID, so its widgets don't get ids under "tape".
  tape_settings_window(ctx.language, st.settings, c);
}

}  // namespace korvane::windows
