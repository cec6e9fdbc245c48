/*
 * Draws a sorted table of symbols with live quotes, and keeps each panel's display settings in
 * step with the saved ones. A frame first takes in saved settings that have changed, then draws
 * the header, column titles and visible rows from a copy of them, then the dialog if it is open,
 * and last queues a store request if the settings differ from those last read or stored. The
 * header button and the row menu open the dialog by setting a flag in the shared panel state.
 * Number formatting, colour choice and saved-entry lookup are separate functions that need no
 * ImGui window.
 */
#include "korvane-app/windows/watchlist/watchlist_panel.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/state/settings_snapshot.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/saved_panel_state.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/market/symbols.h"

namespace korvane::windows {

namespace {

// Stands in for price and change while a symbol has no quote.
constexpr const char* kWlDash = "\xE2\x80\x94";  // —

// NaN and the infinities in the forms a trader reads ("NaN", "inf", "-inf").
std::optional<std::string> wl_non_finite(double v) {
  if (std::isnan(v)) return std::string("NaN");
  if (std::isinf(v)) return std::string(v > 0 ? "inf" : "-inf");
  // Empty means the number is finite and the caller should format it itself.
  return std::nullopt;
}

// Overrides are stored with straight alpha and need premultiplying; the theme colour is passed on
// as it is.
ui::Color wl_override_color(const std::optional<state::Rgba8>& c, ui::Color theme_color) {
  if (!c) return theme_color;
  return kit::premultiply(kit::rgba((*c)[0], (*c)[1], (*c)[2], (*c)[3]));
}

struct WlValues {
  double last = 0, change = 0, high = 0, low = 0, volume = 0;
};

// Empty both when there is no slot and when the slot holds no ticker yet. The numbers are copied
// out inside the read callback, so drawing keeps no reference into the feed's data.
std::optional<WlValues> wl_read(const feed::SharedQuote& slot) {
  if (!slot) return std::nullopt;
  return slot->read([](const std::optional<feed::Ticker24h>& t) -> std::optional<WlValues> {
    if (!t) return std::nullopt;
    return WlValues{t->last_price, t->price_change_percent, t->high_price, t->low_price, t->volume};
  });
}

// A text vertically centred on `cy` at `x` (left edge), or right-aligned to `x` when `right`.
void wl_text(ImDrawList* dl, float x, float cy, std::string_view text, float size, ui::Color color,
             ui::FontFamily family = ui::FontFamily::Proportional, bool right = false) {
  // Measured with the same size and family as it is painted; otherwise right-aligned text would
  // miss its edge.
  const ImVec2 m = ui::measure_text(text, size, family);
  ui::paint_text(dl, ImVec2(right ? x - m.x : x, cy - m.y * 0.5f), text, size, color, family);
}

void wl_tooltip(std::string_view symbol, const WlValues& v, const ui::ThemeColors& c) {
  ImGui::BeginTooltip();
  ui::text_at_size(symbol, 12.0f, c.text0);
  ImGui::Dummy(ImVec2(0, 2));
  const ui::Color grey = kit::rgba(120, 123, 134, 255);
  const std::pair<const char*, std::pair<std::string, ui::Color>> lines[] = {
      {"24h High", {watchlist_high_low_text(v.high), c.text0}},
      {"24h Low", {watchlist_high_low_text(v.low), c.text0}},
      {"Volume", {watchlist_volume_text(v.volume), c.text1}},
  };
  for (const auto& [label, value] : lines) {
    ui::text_at_size(label, 10.5f, grey);
    ImGui::SameLine(0, 24);
    const float w = ui::measure_text(value.first, 10.5f, ui::FontFamily::Monospace).x;
    // Values end at x = 150, so one 60 px wide starts at 90. A wide value starts 24 px after its
    // label instead and pushes past 150 rather than covering the label.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), 150.0f - w));
    ui::text_at_size(value.first, 10.5f, value.second, ui::FontFamily::Monospace);
  }
  ImGui::EndTooltip();
}

// Only sets the flag and the tab. The panel tests the flag after its rows, so the dialog appears
// in the same frame as the click.
void wl_open_dialog(WatchlistSettings& s, WatchlistTab tab) {
  s.dialog_open = true;
  s.dialog_tab = tab;
}

void wl_header(panels::PanelContext& ctx, WatchlistSettings& live) {
  const ui::ThemeColors& c = ctx.theme;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 6));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::im(c.bg1));
  const float h = 6 + 24 + 6;
  // EndChild and both pops stand outside this test because ImGui requires EndChild even when
  // BeginChild returns false, and the style stacks must balance either way.
  if (ImGui::BeginChild("wl_header", ImVec2(0, h), false,
                        ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar)) {
    ImGui::SetCursorPosY((h - ui::measure_text("W", 12.0f).y) * 0.5f);
    ui::text_at_size(ui::tr_text("Watchlist", ctx.language), 12.0f, c.text0);
    const float controls = panel_header_controls_width(ctx);
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Leaves room for the 22 px button, a 4 px gap and the panel controls: a right edge of 300
    // with 50 px of controls gives 224. In a very narrow panel the offset becomes 0, which
    // SameLine treats as "right after the title".
    ImGui::SameLine(std::max(0.0f, right - controls - 22.0f - 4.0f));
    ImGui::SetCursorPosY(6);
    if (ImGui::InvisibleButton("wl_settings", ImVec2(22, 22))) wl_open_dialog(live, WatchlistTab::Display);
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", std::string(ui::tr_text("Watchlist settings", ctx.language)).c_str());
    std::string gear;
    // A private-use code point that depends on the icon font, so measuring and painting both name
    // that family.
    kit::append_utf8(gear, U'\uE272');
    const ImVec2 gm = ui::measure_text(gear, 12.0f, ui::FontFamily::Phosphor);
    ui::paint_text(ImGui::GetWindowDrawList(), ImVec2((lo.x + hi.x - gm.x) * 0.5f, (lo.y + hi.y - gm.y) * 0.5f), gear,
                   12.0f, c.text2, ui::FontFamily::Phosphor);
    if (controls > 0) {
      ImGui::SameLine(0, 4);
      panel_header_controls(ctx, "watchlist");
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

// Whether the table's scroll area shows its scroll bar this frame (decided by the toolkit from
// the last frame's content), which narrows the rows and so moves the change column's right edge.
bool wl_table_scrolls() {
  // Rebuilds the name ImGui gives a child window: parent name, label and ID in hex. It must
  // therefore run in the same window and ID scope that later opens "wl_table", before the
  // heading's own child begins. On the first frame no such window exists and the answer is false.
  ImGuiWindow* parent = ImGui::GetCurrentWindow();
  const std::string name = fmt::format("{}/wl_table_{:08X}", parent->Name, parent->GetID("wl_table"));
  const ImGuiWindow* table = ImGui::FindWindowByName(name.c_str());
  return table != nullptr && table->ScrollbarY;
}

// Each heading stands where its values are drawn: "Symbol" and "Last" start at their column's
// left edge like the symbols and prices, "Chg%" ends where the changes end (the rows' right edge
// less 18). Centred headings stood off their values by up to half a column.
void wl_column_header(const ui::ThemeColors& c, ui::Language lang, float w) {
  const bool scrolls = wl_table_scrolls();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 3));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::im(c.bg1));
  if (ImGui::BeginChild("wl_columns", ImVec2(0, 3 + 14 + 3), false,
                        ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar)) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 o = ImGui::GetCursorScreenPos();
    const float cy = o.y + 7;
    const std::string_view sym = ui::tr(ui::TextKey{217}, lang), last = ui::tr_text("Last", lang),
                           chg = ui::tr_text("Chg%", lang);
    wl_text(dl, o.x, cy, sym, 10.0f, c.text3);
    wl_text(dl, o.x + 0.42f * w, cy, last, 10.0f, c.text3);
    // `o.x` already includes the 10 px padding, so that is taken off to get back to the panel's
    // left edge. With w = 300 the heading ends 282 px from that edge, or at 268 beside a 14 px
    // scroll bar.
    wl_text(dl, o.x - 10.0f + w - (scrolls ? ImGui::GetStyle().ScrollbarSize : 0.0f) - 18.0f, cy, chg, 10.0f, c.text3,
            ui::FontFamily::Proportional, true);
    // Text painted through the draw list takes up no layout space; this reserves the line.
    ImGui::Dummy(ImVec2(0, 14));
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

void wl_row_menu(panels::PanelContext& ctx, const std::string& symbol, WatchlistSettings& live) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  // Opens on a right click on the last item, so it has to be called while the row's button still
  // is that item. EndPopup may be called only after a true result, hence the early return.
  if (!ImGui::BeginPopupContextItem("wl_row_menu")) return;
  ui::text_at_size(symbol, 11.0f, c.text2);
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
  if (ImGui::MenuItem(std::string(ui::tr_text("Open Chart", lang)).c_str()))
    ctx.requests.push(panels::PushLinkedSymbol{ctx.id, symbol});
  if (ImGui::MenuItem(std::string(ui::tr_text("Copy Symbol", lang)).c_str())) ImGui::SetClipboardText(symbol.c_str());
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
  if (ImGui::MenuItem(std::string(ui::tr_text("Watchlist Settings\xE2\x80\xA6", lang)).c_str()))
    wl_open_dialog(live, WatchlistTab::Display);
  if (ImGui::MenuItem(std::string(ui::tr_text("Colors\xE2\x80\xA6", lang)).c_str()))
    wl_open_dialog(live, WatchlistTab::Colors);
  ImGui::EndPopup();
}

void wl_row(panels::PanelContext& ctx, const std::string& symbol, const PersistedWatchlistSettings& s,
            WatchlistSettings& live, float w) {
  const ui::ThemeColors& c = ctx.theme;
  // The market service isn't tested here: the symbols come from it, so a row exists only when it
  // is present.
  const std::optional<WlValues> v = wl_read(ctx.services.market->quote(symbol));
  ui::Color color = c.text3;
  std::string price = kWlDash, change = kWlDash;
  if (v) {
    // An unchanged price counts as up. A NaN change fails the comparison and gets the down colour.
    color = v->change >= 0 ? watchlist_up_color(s, c) : watchlist_down_color(s, c);
    price = watchlist_price_text(v->last);
    change = watchlist_change_text(v->change);
  }
  // Every row uses the same widget names; the symbol keeps their IDs, and so their menus, apart.
  ImGui::PushID(symbol.c_str());
  // Must stay the same as the height given to the clipper in draw_watchlist_panel, or rows and
  // scroll position drift apart.
  const float row_h = std::max(s.row_height, 1.0f);
  ImGui::InvisibleButton("wl_row", ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), row_h),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
  const float x0 = lo.x, x1 = hi.x, y0 = lo.y, cy = (lo.y + hi.y) * 0.5f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (hovered) {
    const bool dark = ui::is_dark(c);
    dl->AddRectFilled(lo, hi, ui::im(dark ? kit::rgba(42, 42, 42, 6) : kit::rgba(0, 0, 0, 6)));
  }
  if (v && s.show_change_strip) {
    // The strip keeps the row's direction colour but takes its own alpha from the size of the
    // change, so the colour is made straight before the new alpha goes in.
    const std::uint8_t a = watchlist_strip_alpha(v->change, s.strip_max_pct, s.strip_max_alpha);
    const ui::Color straight = kit::unmultiply(color);
    dl->AddRectFilled(ImVec2(x1 - 3, y0), ImVec2(x1, y0 + row_h),
                      ui::im(kit::premultiply(kit::rgba(straight.r, straight.g, straight.b, a))));
  }
  dl->AddLine(ImVec2(x0, y0 + row_h - 0.5f), ImVec2(x1, y0 + row_h - 0.5f), ui::im(c.border0), 0.5f);
  wl_text(dl, x0 + 10, cy - 6, symbol, 12.0f, c.text0);
  if (s.show_exchange_label) wl_text(dl, x0 + 10, cy + 6, watchlist_venue_label(symbol), 9.5f, c.text3);
  wl_text(dl, x0 + 10 + 0.42f * w, cy - 6, price, 11.5f, color, ui::FontFamily::Monospace);
  wl_text(dl, x1 - 18, cy, change, 11.0f, color, ui::FontFamily::Proportional, true);
  // Without a quote there is nothing to show, so the row then has no tooltip even when hovered.
  if (hovered && s.show_hover_tooltip && v) wl_tooltip(symbol, *v, c);
  wl_row_menu(ctx, symbol, live);
  ImGui::PopID();
}

void wl_add_button(const ui::ThemeColors& c) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 4));
  if (ImGui::BeginChild(
          "wl_add", ImVec2(0, 4 + 26 + 4), false,
          ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground)) {
    const float bw = std::max(ImGui::GetContentRegionAvail().x - 20.0f, 60.0f);
    // Adding a symbol has no action yet: the list follows the symbols the terminal keeps live.
    ImGui::InvisibleButton("wl_add_symbol", ImVec2(bw, 26));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (hovered) dl->AddRectFilled(lo, hi, ui::im(c.bg3), 4.0f);
    dl->AddRect(lo, hi, ui::im(hovered ? c.border2 : c.border1), 4.0f, 0, 1.0f);
    const std::string_view label = "+ Add Symbol";
    const ImVec2 m = ui::measure_text(label, 11.0f);
    ui::paint_text(dl, ImVec2((lo.x + hi.x - m.x) * 0.5f, (lo.y + hi.y - m.y) * 0.5f), label, 11.0f,
                   hovered ? c.text0 : c.text2);
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

// Takes over the saved settings only when the entry differs from the one last seen. Reading it
// unconditionally would overwrite dialog edits with the older snapshot on every frame.
void wl_read_saved(const panels::PanelContext& ctx, WatchlistPanelState& st) {
  const state::SettingsSnapshot* saved = ctx.services.saved_settings;
  if (!saved) return;
  const kit::JsonValue* bundle = saved->panel_settings ? &*saved->panel_settings : nullptr;
  std::optional<kit::JsonValue> entry = watchlist_saved_entry(bundle, saved->watchlist, ctx.id.instance);
  if (entry == st.saved_seen) return;
  // Recorded before parsing, so an entry that can't be read is tried once, not each frame, and the
  // current settings stay in force.
  st.saved_seen = entry;
  // Its entry gone and no shared settings: the panel starts again from the built-in ones.
  auto r = entry ? watchlist_settings_from_value(*entry, kit::JsonSource::Tree) : PersistedWatchlistSettings{};
  if (r) {
    st.settings.stored = *r;
    // Stored in the form wl_store_changes compares with, so settings that were just loaded aren't
    // sent straight back as a change.
    st.saved_value = watchlist_settings_to_value(*r);
  }
}

// Queues a store request when the settings differ from those last read or stored. It must run
// after everything that can edit them in the frame.
void wl_store_changes(panels::PanelContext& ctx, WatchlistPanelState& st) {
  kit::JsonValue now = watchlist_settings_to_value(st.settings.stored);
  if (st.saved_value == now) return;
  const bool first = !st.saved_value;
  st.saved_value = now;
  // A panel that never loaded anything and still has the defaults writes no entry. The value is
  // remembered all the same, so going back to the defaults after a later edit is stored.
  if (first && now == watchlist_settings_to_value(PersistedWatchlistSettings{})) return;
  ctx.requests.push(StoreSavedSection{SavedSection::WatchlistById, ctx.id.instance, std::move(now)});
}

}  // namespace

std::optional<kit::JsonValue> watchlist_saved_entry(const kit::JsonValue* panel_bundle,
                                                    const std::optional<kit::JsonValue>& template_section,
                                                    std::uint32_t instance) {
  // The first entry with a matching unsigned `id` and a `settings` member wins. Malformed entries,
  // and matching ones without settings, are passed over; if none is left the template is returned,
  // which may itself be empty.
  if (panel_bundle && panel_bundle->is_object())
    if (const kit::JsonValue* list = panel_bundle->find(kWatchlistRecordHooks.format.by_id_key);
        list && list->is_array())
      for (const kit::JsonValue& e : list->items()) {
        if (!e.is_object()) continue;
        const kit::JsonValue* id = e.find("id");
        const kit::JsonValue* settings = e.find("settings");
        if (id && id->kind() == kit::JsonKind::UInt && id->as_u64() == instance && settings) return *settings;
      }
  return template_section;
}

std::string watchlist_price_text(double last_price) {
  const float f = static_cast<float>(last_price);
  if (auto t = wl_non_finite(f)) return *t;
  // Smaller prices get more decimals: 65432.7 becomes "65433", 2500.5 "2500.50", 1.2345 "1.2345"
  // and 0.5 "0.500000". The choice is made before rounding, so 9999.999 reads "10000.00".
  const int decimals = f >= 10000.0f ? 0 : f >= 100.0f ? 2 : f >= 1.0f ? 4 : 6;
  return fmt::format("{:.{}f}", f, decimals);
}

std::string watchlist_change_text(double change_pct) {
  if (auto t = wl_non_finite(change_pct)) return *t + "%";
  // Only the plus has to be added, since a negative number brings its own sign: 0 gives "+0.00%",
  // -1.5 gives "-1.50%".
  return fmt::format("{}{:.2f}%", change_pct >= 0 ? "+" : "", change_pct);
}

std::string watchlist_high_low_text(double value) {
  if (auto t = wl_non_finite(value)) return *t;
  return fmt::format("{:.2f}", value);
}

std::string watchlist_volume_text(double volume) {
  const float v = static_cast<float>(volume);
  if (auto t = wl_non_finite(v)) return *t;
  // Tested from the largest unit down: 2500000 gives "2.50M", 1500 gives "1.5K", 999 stays "999".
  // Rounding doesn't move a value up a unit, so 999999 reads "1000.0K".
  if (v >= 1e9f) return fmt::format("{:.2f}B", v / 1e9f);
  if (v >= 1e6f) return fmt::format("{:.2f}M", v / 1e6f);
  if (v >= 1000.0f) return fmt::format("{:.1f}K", v / 1000.0f);
  return fmt::format("{:.0f}", v);
}

// Grows linearly with the size of the change, whatever its sign, and stops at the limit: with a
// limit of 5 and a top alpha of 200, -2.5 gives 100 and 8 gives 200. The 0.1 floor prevents a
// division by zero.
std::uint8_t watchlist_strip_alpha(double change_pct, float strip_max_pct, std::uint8_t strip_max_alpha) {
  const float m = std::max(strip_max_pct, 0.1f);
  const float c = std::abs(static_cast<float>(change_pct));
  // NaN would pass through min and clamp, and converting it to an integer is undefined. An
  // infinite change needs no such test, as min cuts it to the limit.
  if (std::isnan(c)) return 0;
  const float a = static_cast<float>(strip_max_alpha) * std::min(c, m) / m;
  return static_cast<std::uint8_t>(std::clamp(a, 0.0f, 255.0f));
}

std::string watchlist_venue_label(std::string_view symbol) {
  // A venue prefix names itself ("BYBIT:BTCUSDT", "OKX-SWAP:BTC-USDT-SWAP").
  if (const auto colon = symbol.find(':'); colon != std::string_view::npos && colon > 0)
    return kit::to_upper(symbol.substr(0, colon));
  // Without a prefix, a crypto symbol is labelled with its default feed. Other classes, symbols
  // with no default feed and those on the one feed excluded below show their asset class instead.
  // A leading colon doesn't count as a prefix.
  const std::string_view cls = market::asset_class_of_symbol(symbol);
  const auto feed = market::default_feed_id_for_symbol(symbol);
  if (cls != "Crypto" || !feed || *feed == "twelvedata") return kit::to_upper(cls);
  return kit::to_upper(*feed);
}

ui::Color watchlist_up_color(const PersistedWatchlistSettings& s, const ui::ThemeColors& theme) {
  return wl_override_color(s.up_color_override, theme.watchlist_up);
}

ui::Color watchlist_down_color(const PersistedWatchlistSettings& s, const ui::ThemeColors& theme) {
  return wl_override_color(s.down_color_override, theme.watchlist_down);
}

void draw_watchlist_panel(panels::PanelContext& ctx) {
  WatchlistPanelState& st = ctx.state<WatchlistPanelState>();
  // Comes before the settings are copied for drawing, so a newly saved entry is visible in this
  // frame.
  wl_read_saved(ctx, st);
  WatchlistSettings& live = st.settings;
  // Rows use the settings as they were at the start of the frame; dialog edits show next frame.
  const PersistedWatchlistSettings drawn = live.stored;
  const ui::ThemeColors& c = ctx.theme;
  const float w = ImGui::GetContentRegionAvail().x;
  ImGui::PushID("watchlist");
  wl_header(ctx, live);
  {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x + w, p.y), ui::im(c.border0), 1.0f);
  }
  wl_column_header(c, ctx.language, w);

  // No market service gives an empty list, which ends in the "No symbols" text.
  const std::vector<std::string> symbols =
      ctx.services.market ? ctx.services.market->ticker_symbols() : std::vector<std::string>{};
  if (ImGui::BeginChild("wl_table", ImVec2(0, 0))) {
    // Rows must follow each other without gaps, because the clipper works out positions from the
    // row height alone.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    if (symbols.empty()) {
      ImGui::Dummy(ImVec2(0, 24));
      const std::string_view none = ui::tr_text("No symbols", ctx.language);
      ImGui::SetCursorPosX(std::max(0.0f, (ImGui::GetContentRegionAvail().x - ui::measure_text(none, 11.0f).x) * 0.5f));
      ui::text_at_size(none, 11.0f, c.text3);
    } else {
      std::vector<std::string> sorted = symbols;
      // A fixed order keeps rows in place whatever order the service lists them in. The comparison
      // is by bytes, so capitals come before small letters.
      std::sort(sorted.begin(), sorted.end());
      // Only the rows in view are read and drawn; the clipper keeps the scroll height.
      ImGuiListClipper clipper;
      // Takes the height up front, so no row has to be measured: a 360 px view of 36 px rows
      // builds about ten of them, however long the list is.
      clipper.Begin(static_cast<int>(sorted.size()), std::max(drawn.row_height, 1.0f));
      while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
          wl_row(ctx, sorted[static_cast<std::size_t>(i)], drawn, live, w);
      ImGui::Dummy(ImVec2(0, 4));
      wl_add_button(c);
    }
    ImGui::PopStyleVar();
  }
  ImGui::EndChild();
  ImGui::PopID();
  if (live.dialog_open) draw_watchlist_settings(live, c, ctx.language);
  // Last, so that edits made in the dialog above are queued for storing in the same frame.
  wl_store_changes(ctx, st);
}

}  // namespace korvane::windows
