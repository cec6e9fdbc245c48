/*
 * Draws the alerts panel from a store it only reads, and turns clicks into queued requests instead
 * of changing alerts in place. draw_alerts_panel takes the time once and hands it to both the
 * chips and the list, so both judge expiry by the same instant. Clicks on rows are gathered while
 * the loops run and handled after them. What must last between frames, such as the filter, the
 * open flags, the forms and the notice, lives in AlertsPanelState, which the functions outside the
 * detail namespace also set. The overlays come last, so a click that opens one shows it in the
 * same frame.
 */
#include "korvane-app/windows/alerts/alerts_panel.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/alerts/alert_share.h"
#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/alerts/condition_summary.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/alerts/shared_alert_import.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

namespace alerts_panel_detail {

// A fixed colour, not one of the theme's: it marks fired alerts alike under every theme.
constexpr ui::Color kAmber = kit::rgba(255, 195, 0, 255);

// Gives callers a store to read even when the service is not set. The empty one is static because
// the function returns a reference, which must outlive the call.
const alerts::AlertStore& alerts_panel_store(const panels::PanelContext& ctx) {
  static const alerts::AlertStore kEmpty;
  return ctx.services.alerts ? *ctx.services.alerts : kEmpty;
}

// Wall-clock time in Unix milliseconds, for comparing with alert expiry. The context's clock wins
// when there is one, so a clock supplied by the caller also governs what counts as expired.
std::int64_t alerts_panel_now(const panels::PanelContext& ctx) {
  return ctx.services.clock ? ctx.services.clock->now_unix_ms() : kit::SystemClock().now_unix_ms();
}

// Replaces any notice still showing and restarts its four seconds. The time must come from the
// monotonic clock, because draw_alerts_notice subtracts it from a monotonic now.
void set_alerts_notice(const panels::PanelContext& ctx, AlertsPanelState& st, std::string text) {
  st.notice = std::move(text);
  st.notice_at = ctx.services.clock ? ctx.services.clock->now_mono() : kit::SystemClock().now_mono();
}

// Replaces each occurrence, resuming the search just past the inserted text so that a replacement
// containing the searched text is not expanded again. With "a" replaced by "aa", "ba" matches at
// 1, becomes "baa", and the search goes on from 3 and ends. `what` must not be empty.
std::string alerts_panel_replace(std::string text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// Encodes one code point as UTF-8 so icons can go through the ordinary text functions: 0xE2DE
// becomes the bytes EE 8B 9E. The icon code points used here need the Phosphor font when drawn.
std::string glyph_text(char32_t cp) {
  std::string s;
  kit::append_utf8(s, cp);
  return s;
}

// Amber and Bull have colours of their own; every other tone falls through to the muted text
// colour.
ui::Color tone_color(const ui::ThemeColors& c, AlertStateTone tone) {
  return tone == AlertStateTone::Amber ? kAmber : tone == AlertStateTone::Bull ? c.bull : c.text3;
}

// A label-sized badge: tinted fill of the colour, or bg2 when untinted.
void alert_badge(const ui::ThemeColors& c, std::string_view text, ui::Color color, bool tinted) {
  // The badge is the text plus 6 points at each side and 2 above and below: text of 40 x 10 gives
  // a box of 52 x 14.
  const ImVec2 t = ui::measure_text(text, 9.5f);
  const ImVec2 size(t.x + 12.0f, t.y + 4.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // The dummy item reserves the space in the layout, so a SameLine after the badge continues from
  // its right edge; the drawing below goes straight to the draw list and moves no cursor.
  ImGui::Dummy(size);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + size.x, p.y + size.y);
  dl->AddRectFilled(p, q, ui::im(tinted ? kit::at_alpha(color, 28) : c.bg2), 3.0f);
  dl->AddRect(p, q, ui::im(kit::at_alpha(color, 60)), 3.0f, 0, 1.0f);
  ui::paint_text(dl, ImVec2(p.x + 6.0f, p.y + 2.0f), text, 9.5f, color);
}

// Sized to its label, with a minimum height of 22: a label 30 wide and 12 high gives a chip of 46
// x 22. Returns whether it was clicked; the caller keeps the selection.
bool filter_chip(const ui::ThemeColors& c, std::string_view label, bool selected) {
  const ImVec2 t = ui::measure_text(label, 10.5f);
  return ui::solid_button(label, ImVec2(t.x + 16.0f, std::max(22.0f, t.y + 6.0f)), selected ? c.bg0 : c.bg2,
                          selected ? c.accent : c.border1, selected ? c.text0 : c.text2, 10.5f,
                          ui::FontFamily::Proportional);
}

// The part after "##" is hashed into the widget's ID but not shown, so equal labels can be told
// apart. Ids such as "del" repeat from row to row, so callers drawing rows must push an ID for
// each row first. A size of 0 or less keeps the current font.
bool small_text_button(std::string_view label, std::string_view id, float size = 0.0f) {
  const std::string text = fmt::format("{}##{}", label, id);
  if (size <= 0.0f) return ImGui::SmallButton(text.c_str());
  ui::FontScope font(size);
  return ImGui::SmallButton(text.c_str());
}

void centred_text(std::string_view text, ui::Color color) {
  const float w = ui::measure_text(text, 13.0f).x;
  const float avail = ImGui::GetContentRegionAvail().x;
  // Half the spare width goes to the left: text 100 wide in 300 starts 100 in. Text wider than the
  // region starts at its left edge, since the shift is held at 0 or more.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - w) * 0.5f));
  ui::text_at_size(text, 13.0f, color);
}

// Draws the title and counts from the left and the buttons from the right edge. The buttons only
// queue requests, so the store read here stays the same for the rest of the drawing.
void header_row(panels::PanelContext& ctx, const alerts::AlertStore& store) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  ui::text_at_size(ui::tr_text("ALERTS", lang), 9.5f, c.text2);
  ImGui::SameLine();
  const auto [armed, fired] = alert_header_counts(store.alerts);
  std::string counts(ui::tr_text("·  {armed} armed  ·  {fired} fired", lang));
  // The numbers are filled in after translation, so a translated text may put the placeholders in
  // any order.
  counts = alerts_panel_replace(alerts_panel_replace(counts, "{armed}", std::to_string(armed)), "{fired}",
                                std::to_string(fired));
  ui::text_at_size(counts, 9.5f, c.text3);
  // Right-hand group, placed from the right edge: controls, 8, sound switch, 4, health.
  const std::string health(ui::tr_text("Alert Health", lang));
  const float health_w = ui::measure_text(health, 10.0f).x + 12.0f;
  // This sum has to match the widths and gaps used by the items drawn below, or the group no
  // longer ends at the right edge. A health label 60 wide makes a button of 72, and the total is
  // then 112 plus the width of the header controls.
  const float total = panel_header_controls_width(ctx) + 8.0f + 28.0f + 4.0f + health_w;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - total));
  if (ui::solid_button(health + "##alerts_health", ImVec2(health_w, 22.0f), c.bg2, c.border1, c.text1, 10.0f,
                       ui::FontFamily::Proportional))
    ctx.requests.push(alerts::OpenAlertHealth{});
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(ui::tr_text("Open Alert Health", lang)).c_str());
  ImGui::SameLine(0, 4.0f);
  // The speaker glyphs lie beyond the 16-bit glyph range: the bell, drawn selected while on.
  if (ui::phosphor_icon_button(c, char32_t{0xE0CE}, "", store.sounds_enabled, 28.0f).clicked)
    ctx.requests.push(alerts::SetAlertSounds{!store.sounds_enabled});
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(ui::tr_text("Sound", lang)).c_str());
  ImGui::SameLine(0, 8.0f);
  panel_header_controls(ctx, "alerts");
  // The SameLine above holds the cursor on the header's row. Without chrome this ends the row, so
  // that the caller's separator starts below it.
  if (!ctx.chrome) ImGui::NewLine();
}

// Draws one chip for each filter with its count, then the symbol search. Both write straight into
// the panel state, which alerts_list reads later in the same frame, so a click takes effect at
// once.
void filter_bar(panels::PanelContext& ctx, AlertsPanelState& st, const alerts::AlertStore& store, std::int64_t now) {
  const ui::ThemeColors& c = ctx.theme;
  const AlertChipCounts counts = alert_chip_counts(store.alerts, now);
  // The enum value is also the index into kLabels, so the labels must stand in the order of the
  // enum's values, from 0 for All to 3 for Disabled.
  const std::pair<AlertListFilter, std::size_t> chips[] = {{AlertListFilter::All, counts.all},
                                                           {AlertListFilter::Armed, counts.armed},
                                                           {AlertListFilter::Fired, counts.fired},
                                                           {AlertListFilter::Disabled, counts.disabled}};
  static constexpr std::string_view kLabels[] = {"All", "Armed", "Fired", "Disabled"};
  for (const auto& [value, n] : chips) {
    std::string label(ui::tr_text(kLabels[static_cast<int>(value)], {ui::kAlertTexts}, ctx.language));
    // A count of zero is left off: three armed alerts read "Armed  3", none reads "Armed".
    if (n > 0) label += "  " + std::to_string(n);
    label += fmt::format("##chip{}", static_cast<int>(value));
    // All opens the line; the other chips follow on it 4 points apart.
    if (value != AlertListFilter::All) ImGui::SameLine(0, 4.0f);
    if (filter_chip(c, label, st.filter == value)) st.filter = value;
  }
  // Longer chip words (German) leave no room for the filter field in a narrow panel: it goes below.
  constexpr float kSearchWidth = 140.0f;
  same_line_if_fits(kSearchWidth, 8.0f);
  ui::text_input("alerts_search", st.search, {ui::tr_text("Filter by symbol…", ctx.language), kSearchWidth, 12.0f});
  if (!st.search.empty()) {
    ImGui::SameLine();
    if (small_text_button("×", "alerts_search_clear")) st.search.clear();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(ui::tr(ui::TextKey{105}, ctx.language)).c_str());
  }
}

// The second line of a card: the condition, then the last trigger time and the expiry where the
// record has them. `expired` comes from alert_row, so this line and the card's colours cannot
// disagree.
void row_detail_line(const ui::ThemeColors& c, ui::Language lang, const AlertRecord& a, bool expired) {
  ui::text_at_size(alerts::condition_summary(a.condition), 10.0f, c.text2);
  if (a.trigger_time) {
    ImGui::SameLine(0, 8.0f);
    ui::text_at_size(glyph_text(0xE2DE), 9.5f, c.text3, ui::FontFamily::Phosphor);
    ImGui::SameLine(0, 3.0f);
    ui::text_at_size(format_time_hms_utc(*a.trigger_time), 9.5f, c.text3);
  }
  if (a.expires_at) {
    ImGui::SameLine(0, 8.0f);
    if (expired)
      ui::text_at_size(ui::tr_text("expired", lang), 9.5f, c.bear);
    else
      ui::text_at_size(fmt::format("{} {}", ui::tr_text("expires", lang), format_expiry_short(*a.expires_at)), 9.5f,
                       c.text3);
  }
}

// The buttons at the right end of a card's first line, placed from the right edge.
void row_actions(const ui::ThemeColors& c, ui::Language lang, const AlertRecord& a, const std::string& symbol_label,
                 float right_edge, float y, AlertRowActions& actions) {
  const std::string toggle(ui::tr_text(a.active ? "Disable" : "Enable", lang));
  const std::string rearm(ui::tr_text("Re-arm", lang));
  const ImGuiStyle& style = ImGui::GetStyle();
  auto button_w = [&](std::string_view t) { return ui::measure_text(t, 13.0f).x + style.FramePadding.x * 2; };
  float x = right_edge;
  // Moves x left by the button's width, puts the cursor there, then leaves a gap of 4. From a
  // right edge of 500, a button 20 wide starts at 480 and the next, also 20 wide, at 456. Buttons
  // are therefore drawn from right to left, and one that is skipped leaves no hole.
  auto place = [&](float w) {
    x -= w;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    x -= 4.0f;
  };
  {
    place(button_w("×") + 2.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.bear));
    // A click only records the id. alerts_list applies the lists once all cards are drawn.
    if (small_text_button("×", "del", 13.0f)) actions.remove.push_back(a.id);
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(ui::tr_text("Delete alert", lang)).c_str());
  }
  place(20.0f);
  if (ui::alert_row_icon_button(ui::Icon::Draw, c, ui::tr(ui::TextKey{441}, lang)).clicked)
    actions.edit.push_back(a.id);
  place(20.0f);
  if (ui::alert_row_icon_button(ui::Icon::Copy, c, ui::tr_text("Duplicate", lang)).clicked)
    actions.duplicate.push_back(a.id);
  // An alert without a symbol label has nothing to show on a chart, so it gets no such button. The
  // list takes the label itself, not the alert's id.
  if (!symbol_label.empty()) {
    place(button_w("↗"));
    if (small_text_button("↗", "show")) actions.show_on_chart.push_back(symbol_label);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(ui::tr_text("Show on chart", lang)).c_str());
  }
  // Re-arming is offered only for an alert that has fired. The toggle after it is placed last and
  // so always stands leftmost.
  if (a.triggered) {
    place(button_w(rearm));
    if (small_text_button(rearm, "rearm")) actions.rearm.push_back(a.id);
  }
  place(button_w(toggle));
  if (small_text_button(toggle, "toggle")) actions.toggle_active.push_back(a.id);
}

// Draws one card 56 high: background, outline and state stripe first, the text and buttons over
// them. Clicks go into `actions`; nothing is changed here.
void alert_row(const ui::ThemeColors& c, ui::Language lang, const AlertRecord& a, std::int64_t now,
               AlertRowActions& actions) {
  const bool expired = alert_expired(a, now);
  const AlertStateLabel state = alert_state_label(a, now);
  const ui::Color state_color = tone_color(c, state.tone);
  const std::string symbol = alert_symbol_label(a.condition);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  const ImVec2 q(p.x + w, p.y + 56.0f);
  // The rectangle test looks only at the mouse position. The window test keeps a card from
  // lighting up while another window, such as the editor, covers it.
  const bool hovered = ImGui::IsMouseHoveringRect(p, q) && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, q, ui::im(hovered ? c.bg2 : c.bg1), 4.0f);
  dl->AddRect(p, q, ui::im(a.active && a.triggered && !expired ? kit::at_alpha(kAmber, 130) : c.border0), 4.0f, 0,
              1.0f);
  dl->AddRectFilled(p, ImVec2(p.x + 3.0f, q.y), ui::im(state_color));

  // Scopes the button ids of row_actions to this alert, as they are the same words on every card.
  // The alert's own id keeps them steady when filtering moves the card.
  ImGui::PushID(a.id.to_string().c_str());
  ImGui::SetCursorScreenPos(ImVec2(p.x + 10.0f, p.y + 6.0f));
  ImGui::BeginGroup();
  alert_badge(c, ui::tr_text(state.english, lang), state_color, true);
  ImGui::SameLine(0, 6.0f);
  if (!symbol.empty()) {
    alert_badge(c, symbol, c.accent, false);
    ImGui::SameLine(0, 8.0f);
  }
  // Disabled and expired are tested before triggered, so an alert that fired and then expired is
  // dimmed, not amber. The outline above follows the same rule.
  const ui::Color name_color = !a.active ? c.text2 : expired ? c.text2 : a.triggered ? kAmber : c.text0;
  ui::text_at_size(a.name, 11.0f, name_color);
  if (a.auto_reset) {
    ImGui::SameLine();
    ui::text_at_size(glyph_text(0xE036), 11.0f, c.text3, ui::FontFamily::Phosphor);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", std::string(ui::tr_text("Auto-rearm after firing", lang)).c_str());
  }
  row_detail_line(c, lang, a, expired);
  ImGui::EndGroup();
  row_actions(c, lang, a, symbol, q.x - 10.0f, p.y + 5.0f, actions);
  ImGui::PopID();
  // The buttons were placed at absolute positions, so the cursor may now be anywhere. Going back
  // to the corner and reserving the full card makes the next one start below it, whichever buttons
  // were shown.
  ImGui::SetCursorScreenPos(p);
  ImGui::Dummy(ImVec2(w, 56.0f));
}

// Lists the latest fires, newest first. It is drawn even when there are no alerts, because a fire
// can refer to an alert the store no longer finds.
void recent_triggers(panels::PanelContext& ctx, AlertsPanelState& st, const alerts::AlertStore& store,
                     std::int64_t now) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  ImGui::Dummy(ImVec2(0, 4.0f));
  ImGui::Separator();
  ui::text_at_size(ui::tr_text("RECENT TRIGGERS", lang), 9.5f, c.text2);
  if (!store.recent_triggers.empty()) {
    const std::string clear(ui::tr(ui::TextKey{420}, lang));
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(),
                             ImGui::GetWindowContentRegionMax().x - ui::measure_text(clear, 13.0f).x - 8.0f));
    if (small_text_button(clear, "clear_triggers")) ctx.requests.push(alerts::ClearRecentTriggers{});
  }
  if (store.recent_triggers.empty()) {
    ui::text_at_size(ui::tr_text("No triggers yet.", lang), 13.0f, c.text3);
    return;
  }
  ImGui::Dummy(ImVec2(0, 4.0f));
  // The loop only notes the index of the row clicked; the work is done after it. The indices stay
  // valid because the store does not change while it is drawn.
  std::optional<std::size_t> show, replay, share;
  const std::size_t n = store.recent_triggers.size();
  for (std::size_t k = 0; k < std::min<std::size_t>(n, 25); ++k) {
    // Walks from the back, where the newest fire is, and stops after 25 rows. With 30 fires, k
    // runs from 0 to 24 and i from 29 down to 5.
    const std::size_t i = n - 1 - k;
    const alerts::FiredAlert& fire = store.recent_triggers[i];
    // Null when the alert no longer exists. The row is still drawn from the fire's own time and
    // message, but without the button that shows it on the chart.
    const AlertRecord* alert = store.find(fire.alert_id);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 q(p.x + w, p.y + 28.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (ImGui::IsMouseHoveringRect(p, q)) dl->AddRectFilled(p, q, ui::im(c.bg2), 3.0f);
    dl->AddRectFilled(ImVec2(p.x, p.y + 4.0f), ImVec2(p.x + 2.0f, q.y - 4.0f), ui::im(kAmber));
    ImGui::PushID(static_cast<int>(i));
    // The text stops short of the three buttons at the row's right end.
    const float text_w = std::max(w - 106.0f, 0.0f);
    // In a row 400 wide the text may run from 10 to 304. The final true intersects this with the
    // clip already in force, so a row partly scrolled away stays cut. It is popped before the
    // buttons, which lie outside it.
    ImGui::PushClipRect(ImVec2(p.x + 10.0f, p.y), ImVec2(p.x + 10.0f + text_w, q.y), true);
    ImGui::SetCursorScreenPos(ImVec2(p.x + 10.0f, p.y + 6.0f));
    ui::text_at_size(glyph_text(0xE2DE), 11.0f, kAmber, ui::FontFamily::Phosphor);
    ImGui::SameLine(0, 6.0f);
    ui::text_at_size(format_time_hms_utc(fire.fired_at), 9.5f, c.text3);
    ImGui::SameLine(0, 6.0f);
    ui::text_at_size(fire.message, 10.0f, c.text0);
    ImGui::PopClipRect();
    float x = q.x - 8.0f;
    // Like the helper in row_actions, but with a gap of 2: steps left by the width of the label
    // plus its padding and sets the cursor there.
    auto place = [&](std::string_view label) {
      x -= ui::measure_text(label, 13.0f).x + ImGui::GetStyle().FramePadding.x * 2;
      ImGui::SetCursorScreenPos(ImVec2(x, p.y + 4.0f));
      x -= 2.0f;
    };
    place("⇪");
    if (small_text_button("⇪", "share")) share = i;
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s",
                        std::string(ui::tr_text("Copy a link that imports this alert into another tab", lang)).c_str());
    place("⟲");
    if (small_text_button("⟲", "replay")) replay = i;
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", std::string(ui::tr_text("Jump chart to the moment this alert fired", lang)).c_str());
    if (alert) {
      place("↗");
      if (small_text_button("↗", "show")) show = i;
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(ui::tr_text("Show on chart", lang)).c_str());
    }
    ImGui::PopID();
    // Restores the corner and reserves the whole row, since the cursor was last set for a button.
    ImGui::SetCursorScreenPos(p);
    ImGui::Dummy(ImVec2(w, 28.0f));
  }
  if (show)
    if (const AlertRecord* a = store.find(store.recent_triggers[*show].alert_id)) {
      const std::string sym = alert_symbol_label(a->condition);
      if (!sym.empty()) ctx.requests.push(panels::PushLinkedSymbol{ctx.id, sym});
    }
  if (replay) {
    // The alert's newest fire, whichever of its rows was clicked.
    const Uuid id = store.recent_triggers[*replay].alert_id;
    const AlertRecord* a = store.find(id);
    // Empty when the alert is gone or its condition has no symbol. The replay request is still
    // sent then, with no symbol request before it, and the notice shows a dash.
    const std::string sym = a ? alerts::condition_symbol(a->condition) : std::string();
    // This search always finds something: the clicked row is itself a fire with this id. That is
    // why the result is used below without a test against rend().
    const auto newest = std::find_if(store.recent_triggers.rbegin(), store.recent_triggers.rend(),
                                     [&](const alerts::FiredAlert& f) { return f.alert_id == id; });
    if (!sym.empty()) ctx.requests.push(panels::PushLinkedSymbol{ctx.id, sym});
    ctx.requests.push(alerts::ReplayFireMoment{id, newest->fired_at});
    std::string note(ui::tr_text("Replaying {symbol} at fire moment", lang));
    set_alerts_notice(ctx, st, alerts_panel_replace(note, "{symbol}", sym.empty() ? "—" : sym));
  }
  if (share)
    if (const AlertRecord* a = store.find(store.recent_triggers[*share].alert_id)) {
      ImGui::SetClipboardText(alerts::encode_alert_share_link(*a).c_str());
      set_alerts_notice(ctx, st, ui::tr_string("Share link copied to clipboard", lang));
    }
}

// Draws the cards that pass both filter and search, turns their clicks into requests, and ends
// with the recent triggers. An empty store and a filter that matches nothing get different texts.
void alerts_list(panels::PanelContext& ctx, AlertsPanelState& st, const alerts::AlertStore& store, std::int64_t now) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  ui::text_at_size(ui::tr_text("ACTIVE ALERTS", lang), 9.5f, c.text2);
  if (store.alerts.empty()) {
    ImGui::Dummy(ImVec2(0, 6.0f));
    centred_text(ui::tr_text("No alerts yet. Add one above.", lang), c.text3);
  } else {
    std::vector<Uuid> ids;
    for (const AlertRecord& a : store.alerts)
      if (alert_passes_filter(a, st.filter, now) && alert_matches_search(a, st.search)) ids.push_back(a.id);
    if (ids.empty()) {
      ImGui::Dummy(ImVec2(0, 6.0f));
      centred_text(ui::tr_text("No alerts match this filter.", lang), c.text3);
    }
    // One set of actions is shared by all cards and applied after the loop, so no click can affect
    // cards still being drawn.
    AlertRowActions actions;
    for (const Uuid& id : ids)
      if (const AlertRecord* a = store.find(id)) {
        alert_row(c, lang, *a, now, actions);
        ImGui::Dummy(ImVec2(0, 4.0f));
      }
    if (!actions.empty()) {
      RowActionResult r = apply_row_actions(store.alerts, actions);
      // Each change is a variant; visit pushes the concrete request it holds, so the queue
      // receives that type and not the variant.
      for (AlertChange& change : r.changes) std::visit([&](auto& req) { ctx.requests.push(std::move(req)); }, change);
      if (r.edit)
        if (const AlertRecord* a = store.find(*r.edit)) {
          st.edit_alert_open = true;
          st.edit_alert_id = *r.edit;
          st.edit_form = load_edit_form(*a, now);
        }
      if (r.show_on_chart) ctx.requests.push(panels::PushLinkedSymbol{ctx.id, *r.show_on_chart});
    }
  }
  recent_triggers(ctx, st, store, now);
}

// The window's content: exactly `size`, filled with bg1 inside the outline, and the editor in a
// scroll area inset 18 / 16 at the left and right and 14 / 12 at the top and bottom, so a tall
// form scrolls inside the window and no edge of the editor touches the frame.
void new_alert_window_body(panels::PanelContext& ctx, AlertsPanelState& st, ImVec2 size, bool& close) {
  const ImVec2 o = ImGui::GetWindowPos();
  const float border = ImGui::GetStyle().WindowBorderSize;
  // The fill stays inside the border by its width, as it would otherwise paint over the outline.
  ImGui::GetWindowDrawList()->AddRectFilled(
      ImVec2(o.x + border, o.y + border), ImVec2(o.x + size.x - border, o.y + size.y - border), ui::im(ctx.theme.bg1));
  constexpr float left = 18.0f, right = 16.0f, top = 14.0f, bottom = 12.0f;
  ImGui::SetCursorPos(ImVec2(left, top));
  // A transparent child background lets the bg1 fill just drawn show through.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  // With a window of 560 x 440 the scroll area is 526 x 414. The lower limit of 1 matters on a
  // tiny screen: BeginChild reads zero and negative sizes as measured from the space left, not as
  // a size.
  if (ImGui::BeginChild("##new_alert_scroll",
                        ImVec2(std::max(size.x - left - right, 1.0f), std::max(size.y - top - bottom, 1.0f)), false)) {
    // The editor's outlines reach a point past its column on either side; the margins have room
    // for them, so only the top and bottom clip.
    const ImVec2 a = ImGui::GetWindowPos(), b(a.x + ImGui::GetWindowWidth(), a.y + ImGui::GetWindowHeight());
    // The false makes this rectangle replace the child's own clip; intersecting with it would cut
    // off the 2 extra points at either side.
    ImGui::PushClipRect(ImVec2(a.x - 2.0f, a.y), ImVec2(b.x + 2.0f, b.y), false);
    draw_alert_editor(ctx, st, close);
    ImGui::PopClipRect();
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
}

// Draws a dimming backdrop over the whole screen, then the editor window above it. The backdrop
// takes the mouse from the panels below and tells clicks outside the editor.
void new_alert_overlay(panels::PanelContext& ctx, AlertsPanelState& st) {
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  // 560 x 440 at the screen centre; a taller form scrolls inside it, so choosing another kind
  // never moves the window or the kind pills under the pointer.
  float w = std::min(560.0f, screen.x - 40.0f);
  float h = std::min(440.0f, screen.y - 40.0f);
  if (std::isnan(w)) w = 560.0f;
  if (std::isnan(h)) h = 440.0f;
  // The top left corner, shared by the shadow, the outside test and the window, so the three
  // agree. On a screen of 1280 x 800 it is 360, 180.
  const ImVec2 lo((screen.x - w) * 0.5f, (screen.y - h) * 0.5f);
  const ImGuiWindowFlags layer =
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(screen);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::im(kit::premultiply(kit::rgba(3, 5, 13, 200))));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  bool backdrop_clicked = false;
  // NoBringToFrontOnFocus keeps a click on the backdrop from raising it above the editor.
  if (ImGui::Begin("##new_alert_backdrop", nullptr, layer | ImGuiWindowFlags_NoBringToFrontOnFocus)) {
    // A click outside the window, unless it lands in one of the editor's popups.
    const ImVec2 m = ImGui::GetIO().MousePos;
    const bool outside = m.x < lo.x || m.y < lo.y || m.x > lo.x + w || m.y > lo.y + h;
    backdrop_clicked =
        outside && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    // The window's shadow, 14 points down, softened by rings of falling alpha out to 36 points.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Each of the seven rings has the same alpha, 150 / 7 cut to 21. The fade comes from overlap:
    // the middle lies under all seven, the outer rim under the largest alone.
    for (int ring = 6; ring >= 0; --ring) {
      const float grow = 36.0f * static_cast<float>(ring) / 6.0f;
      const auto alpha = static_cast<int>(150.0f / 7.0f);
      dl->AddRectFilled(ImVec2(lo.x - grow * 0.5f, lo.y + 14.0f - grow * 0.5f),
                        ImVec2(lo.x + w + grow * 0.5f, lo.y + h + 14.0f + grow * 0.5f), IM_COL32(0, 0, 0, alpha),
                        grow * 0.5f);
    }
  }
  ImGui::End();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();

  ImGui::SetNextWindowPos(lo);
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::SetNextWindowContentSize(ImVec2(w, h));
  // Read before the editor is drawn, so a popup that opens or closes during this frame does not
  // alter the focus and Escape decisions below.
  const bool popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::im(ctx.theme.bg0));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(ctx.theme.border1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  // With no padding, new_alert_window_body can fill right up to the border and set its own
  // margins.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  bool close = false;
  const ImGuiWindowFlags modal = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  if (ImGui::Begin("##new_alert_modal", nullptr, modal)) {
    // Kept in front, but never while one of its own popups (symbol search, combo lists) is
    // open: focusing the window would close the popup and drop its typing. Focus inside the
    // editor's scroll area counts as the window's.
    if (!popup_open && !ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) ImGui::SetWindowFocus();
    new_alert_window_body(ctx, st, ImVec2(w, h), close);
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  // Escape closes an open popup first, the editor only when none is open.
  const bool escape = !popup_open && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  // Every way of closing keeps the form as it is: the next opening goes on from it.
  if (close || backdrop_clicked || escape) st.new_alert_open = false;
}

// Needs a pending alert: the optional is read without a test, and draw_alerts_panel calls this
// only when it is set.
void import_dialog(panels::PanelContext& ctx, AlertsPanelState& st, const alerts::AlertStore& store) {
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(screen.x * 0.5f, screen.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  bool confirm = false, discard = false;
  // Only the part from "###" on makes up the window's ID, so it remains the same window when the
  // language changes the title.
  const std::string title = std::string(ui::tr_text("Import shared alert", ctx.language)) + "###import_shared_alert";
  if (ImGui::Begin(title.c_str(), nullptr,
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize))
    shared_alert_preview(ctx.theme, ctx.language, st.pending_shared_alert->name,
                         alerts::condition_summary(st.pending_shared_alert->condition), confirm, discard);
  ImGui::End();
  if (confirm) {
    AlertRecord r = std::move(*st.pending_shared_alert);
    // The user's default can switch email on but never off: an alert that came with email set
    // keeps it.
    if (store.delivery.default_email_alerts) r.notify_email = true;
    alerts::default_alert_channels(store.delivery.channels, r);
    ctx.requests.push(alerts::CreateAlert{std::move(r)});
    set_alerts_notice(ctx, st, ui::tr_string("Alert added to your list", ctx.language));
  }
  // Moving the record out leaves the optional set, so this reset is what closes the dialog after
  // either button.
  if (confirm || discard) st.pending_shared_alert.reset();
}

}  // namespace alerts_panel_detail

// Sets only the category, the kind and the event; the other inputs keep what an earlier use of the
// editor left in them. The overlay appears when the panel is next drawn with this state.
void open_editor_on_calendar_event(AlertsPanelState& st, const Uuid& event_id) {
  st.form.alert_category = static_cast<std::uint8_t>(AlertCategory::Time);
  st.form.time_kind = 1;
  st.form.selected_event_id = event_id;
  st.new_alert_open = true;
}

// An empty result means success. A link that cannot be read leaves an alert already waiting
// untouched, while a good one takes its place.
std::optional<std::string> offer_shared_alert_link(AlertsPanelState& st, std::string_view link) {
  auto alert = decode_alert_share_link(link);
  if (!alert) return alert.error();
  st.pending_shared_alert = std::move(*alert);
  return std::nullopt;
}

// `now` must come from the same monotonic clock as notice_at. A notice set at 10 s is drawn at
// 13.9 s and cleared at 14 s.
bool draw_alerts_notice(AlertsPanelState& st, const ui::ThemeColors& c, kit::Clock::Mono now) {
  if (st.notice.empty()) return false;
  if (now - st.notice_at >= std::chrono::seconds(4)) {
    st.notice.clear();
    return false;
  }
  // At the top centre of the screen, 84 points below its top edge, above every window.
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const ImVec2 t = ui::measure_text(st.notice, 11.5f);
  // Centres the text, then adds 12 points at each side. Text 200 wide on a screen of 1280 gives a
  // box from 528 to 752.
  const ImVec2 a((ImGui::GetIO().DisplaySize.x - t.x) * 0.5f - 12.0f, 84.0f);
  const ImVec2 b(a.x + t.x + 24.0f, a.y + t.y + 16.0f);
  dl->AddRectFilled(a, b, ui::im(c.bg2), 8.0f);
  dl->AddRect(a, b, ui::im(c.accent), 8.0f, 0, 1.0f);
  ui::paint_text(dl, ImVec2(a.x + 12.0f, a.y + 8.0f), st.notice, 11.5f, c.text0);
  return true;
}

// Draws one frame of the panel. The store reference and `now` are fetched once and passed down, so
// the header, chips and cards describe the same state.
void draw_alerts_panel(panels::PanelContext& ctx) {
  namespace D = alerts_panel_detail;
  AlertsPanelState& st = ctx.state<AlertsPanelState>();
  const alerts::AlertStore& store = D::alerts_panel_store(ctx);
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  const std::int64_t now = D::alerts_panel_now(ctx);
  ImGui::PushID("alerts_panel");
  D::header_row(ctx, store);
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 4.0f));
  const std::string new_alert = std::string(ui::tr_text("+ New Alert", lang)) + "##alerts_new";
  if (ui::solid_button(new_alert, ImVec2(std::max(ImGui::GetContentRegionAvail().x, 60.0f), 30.0f), c.accent, c.accent,
                       kit::rgba(255, 255, 255, 255), 11.5f))
    st.new_alert_open = true;
  ImGui::Dummy(ImVec2(0, 4.0f));
  ImGui::Separator();
  // Comes before the list, which then uses the filter and search as just changed.
  D::filter_bar(ctx, st, store, now);
  ImGui::Dummy(ImVec2(0, 4.0f));
  ImGui::Separator();
  if (store.load_error) ui::text_at_size(*store.load_error, 11.0f, c.bear);
  // A size of 0, 0 takes all the space left, so the header and filters stay put while the cards
  // scroll. EndChild is called whatever BeginChild returns, as ImGui requires.
  if (ImGui::BeginChild("alerts_scroll", ImVec2(0, 0), false)) D::alerts_list(ctx, st, store, now);
  ImGui::EndChild();
  // The flags are tested outside the scroll area and after it, so buttons drawn above can open
  // these windows within the same frame.
  if (st.new_alert_open) D::new_alert_overlay(ctx, st);
  if (st.pending_shared_alert) D::import_dialog(ctx, st, store);
  if (st.edit_alert_open) {
    // Looked up afresh on each frame by id, not kept as a pointer, because the alert may be
    // deleted between frames.
    if (const AlertRecord* a = store.find(st.edit_alert_id))
      draw_edit_alert_window(ctx, st, *a);
    else
      st.edit_alert_open = false;  // deleted meanwhile: close without writing anything
  }
  ImGui::PopID();
}

}  // namespace korvane::windows
