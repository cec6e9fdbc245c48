// The alert editor: heading, symbol field with its asset search, category row, the price,
// indicator, drawing, custom and composite forms, and the footer. The other categories' forms
// are in alert_editor_forms.cpp.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/alerts/alert_editor_widgets.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {
namespace alert_editor_ui {

namespace {

// Returns the alert store of the services, or a shared empty one when there is none, so callers
// can read settings without a null check. The fallback is static because a reference to it leaves
// the function.
const alerts::AlertStore& editor_store(const EditorFrame& e) {
  static const alerts::AlertStore kEmpty;
  return e.ctx.services.alerts ? *e.ctx.services.alerts : kEmpty;
}

// Gathers what a new alert takes from outside the condition form: the footer's re-arm choice, the
// global email setting and the default channels.
NewAlertDefaults editor_defaults(const EditorFrame& e) {
  const alerts::AlertStore& store = editor_store(e);
  NewAlertDefaults d;
  d.auto_rearm = e.form.auto_rearm;
  d.email = store.delivery.default_email_alerts;
  // default_alert_channels fills in a record, so a throwaway one receives the channel ids and they
  // are moved out of it.
  AlertRecord probe;
  alerts::default_alert_channels(store.delivery.channels, probe);
  d.enabled_channels = std::move(probe.channel_ids);
  return d;
}

// A disabled control is drawn at 40 % so it reads as greyed out.
ui::Color greyed(ui::Color c, bool enabled) { return enabled ? c : kit::fade(c, 0.4f); }

// Stores the screen rectangle of the item drawn last, so it has to be called straight after the
// button it belongs to. Slot 0 is the single create button or the up button, slot 1 the down
// button.
void keep_rect(EditorFrame& e, int slot) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  e.st.create_buttons[static_cast<std::size_t>(slot)] = {a.x, a.y, b.x, b.y};
}

// Builds the record from the form and queues a CreateAlert request; the store is not changed here.
// When the form yields no record nothing is queued and `created` stays as it was, so the editor
// remains open with the input intact.
void create(EditorFrame& e, std::uint8_t direction) {
  if (auto record = create_from_form(e.form, direction, e.now_ms, editor_defaults(e))) {
    e.ctx.requests.push(alerts::CreateAlert{std::move(*record)});
    e.created = true;
  }
}

// ---- Symbol field ----

struct AssetBadge {
  std::string_view text;
  ui::Color color;
};

// Maps an asset category to its badge. The match is exact and case-sensitive, and an unknown
// category gets the grey OTHER badge instead of failing.
AssetBadge asset_badge(const ui::ThemeColors& c, std::string_view cls) {
  if (cls == "CRYPTO") return {"CRYPTO", kit::rgba(247, 147, 26, 255)};
  if (cls == "STOCK") return {"STOCK", c.accent};
  if (cls == "ETF") return {"ETF", c.bull};
  if (cls == "INDEX") return {"INDEX", kit::rgba(150, 90, 220, 255)};
  if (cls == "FOREX") return {"FOREX", c.warning};
  if (cls == "COMMODITY") return {"COMM", kit::rgba(180, 140, 90, 255)};
  return {"OTHER", c.text3};
}

// Draws the inside of the symbol popup: search box, class chips and the matching assets. A pick
// writes the form's symbol, clears the search so the next opening starts blank, and sets
// `close_popup`; the caller does the closing.
void symbol_popup_body(EditorFrame& e, float button_w, bool& close_popup) {
  const ui::ThemeColors& c = e.ctx.theme;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const bool narrow = screen.x < 600.0f, compact = screen.x < 1024.0f;
  // A 500 wide screen gives 468 and a 300 wide one is held at 280. From 600 to 1023 the result is
  // 360, and from 1024 up it is 320.
  const float width = narrow    ? std::max(screen.x - 32.0f, 280.0f)
                      : compact ? std::min(std::max(220.0f, 360.0f), screen.x - 64.0f)
                                : std::max(220.0f, 320.0f);
  // This invisible item sets the popup's minimum width, so the popup is at least as wide as the
  // button above it.
  ImGui::Dummy(ImVec2(std::max(width, button_w - ImGui::GetStyle().WindowPadding.x * 2), 0));
  // Typing goes to the search as soon as the popup opens, and back to it after a chip click.
  if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  ui::text_input("alert_sym_query", e.st.symbol_query,
                 {tr(e, "Search asset…"), width - 16.0f, compact ? 14.0f : 12.0f});
  ImGui::Dummy(ImVec2(0, 4.0f));
  static constexpr std::pair<std::string_view, std::string_view> kChips[] = {
      {"", "All"},          {"CRYPTO", "Crypto"}, {"STOCK", "Stocks"},         {"ETF", "ETFs"},
      {"INDEX", "Indices"}, {"FOREX", "Forex"},   {"COMMODITY", "Commodities"}};
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
  const float right = ImGui::GetCursorScreenPos().x + width;
  for (std::size_t i = 0; i < std::size(kChips); ++i) {
    const auto& [value, label] = kChips[i];
    const bool on = e.st.symbol_class_filter == value;
    const float font = compact ? 11.5f : 10.5f;
    const ImVec2 t = ui::measure_text(label, font);
    const ImVec2 size(t.x + 14.0f, compact ? 32.0f : 22.0f);
    // A chip is measured before it is placed: SameLine moves the cursor behind the previous chip,
    // and if the new one would cross the right edge NewLine undoes that and starts a row.
    if (i > 0) {
      ImGui::SameLine();
      if (ImGui::GetCursorScreenPos().x + size.x > right) ImGui::NewLine();
    }
    if (ui::solid_button(fmt::format("{}##chip{}", label, i), size, on ? c.accent : c.bg2, c.border1,
                         on ? kit::rgba(255, 255, 255, 255) : c.text2, font, ui::FontFamily::Proportional))
      e.st.symbol_class_filter = std::string(value);
  }
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0, 6.0f));
  // The lookup uses a trimmed, upper-case copy; the search box keeps the text as typed, which the
  // "used as-is" branch below needs.
  const std::string query = kit::to_upper(kit::trim(e.st.symbol_query));
  const float list_h = narrow ? std::max(0.55f * screen.y, 220.0f) : compact ? 360.0f : 280.0f;
  const float row_h = compact ? 44.0f : 26.0f;
  const auto rows = asset_suggestions(e.st.symbol_class_filter, query);
  // The list shrinks to its rows between a floor of 64 and list_h. On a wide screen one row of 26
  // still gets 64, five rows get 130, and twenty rows (520) are cut to 280 and scroll.
  const float shown_h = std::min(list_h, std::max(64.0f, rows.empty() ? 64.0f : row_h * rows.size()));
  if (ImGui::BeginChild("alert_sym_list", ImVec2(0, shown_h), false)) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (const AssetSuggestion* a : rows) {
      const std::string sym = asset_symbol(*a);
      ImGui::PushID(sym.c_str());
      const ImVec2 p = ImGui::GetCursorScreenPos();
      const float w = ImGui::GetContentRegionAvail().x;
      // InvisibleButton asserts on a zero size, hence the minimum width of 1. The row's look is
      // painted over it afterwards through the draw list.
      const bool clicked = ImGui::InvisibleButton("row", ImVec2(std::max(w, 1.0f), row_h));
      const ImVec2 q(p.x + w, p.y + row_h);
      // Both sides are upper-cased, so a symbol typed in lower case still marks its row. The
      // current symbol's highlight takes precedence over the hover colour.
      if (kit::ascii_upper(sym) == kit::ascii_upper(e.form.symbol_text))
        dl->AddRectFilled(p, q, ui::im(c.bg3), 3.0f);
      else if (ImGui::IsItemHovered())
        dl->AddRectFilled(p, q, ui::im(c.bg2), 3.0f);
      const float cy = (p.y + q.y) * 0.5f;
      const AssetBadge badge = asset_badge(c, a->category);
      // The badge is a fixed pill from x 8 to 64, so its text is centred on 36 and the symbol
      // column begins at 74 for every category.
      dl->AddRectFilled(ImVec2(p.x + 8, cy - 8), ImVec2(p.x + 64, cy + 8), ui::im(badge.color), 8.0f);
      const ImVec2 bt = ui::measure_text(badge.text, 9.0f);
      ui::paint_text(dl, ImVec2(p.x + 36 - bt.x * 0.5f, cy - bt.y * 0.5f), badge.text, 9.0f,
                     kit::rgba(255, 255, 255, 255));
      const float sym_size = compact ? 13.0f : 11.5f, name_size = compact ? 10.5f : 9.5f;
      ui::paint_text(dl, ImVec2(p.x + 74, cy - 7 - ui::measure_text(sym, sym_size).y * 0.5f), sym, sym_size, c.text0);
      ui::paint_text(dl, ImVec2(p.x + 74, cy + 7 - ui::measure_text(a->name, name_size).y * 0.5f), a->name, name_size,
                     c.text3);
      if (clicked) {
        e.form.symbol_text = sym;
        e.st.symbol_query.clear();
        close_popup = true;
      }
      ImGui::PopID();
    }
    if (rows.empty()) {
      ImGui::Dummy(ImVec2(0, 8.0f));
      // With no rows and nothing typed the list stays blank, as there is no text to offer as a
      // symbol.
      if (!query.empty()) {
        std::string msg(tr(e, "No suggestions — \"{q}\" used as-is"));
        // The placeholder is searched for in the translated text, since its place differs by
        // language; a translation without it is shown unchanged.
        if (auto at = msg.find("{q}"); at != std::string::npos) msg.replace(at, 3, e.st.symbol_query);
        ui::text_at_size(msg, 11.0f, c.text3);
        ImGui::Dummy(ImVec2(0, 4.0f));
        // The typed symbol is trimmed but keeps its case, unlike the upper-case copy used for the
        // lookup.
        const std::string typed(kit::trim(e.st.symbol_query));
        if (ui::solid_button(fmt::format("Use \"{}\"##use_typed", typed),
                             ImVec2(std::max(ImGui::GetContentRegionAvail().x, 60.0f), row_h), c.bg2, c.bg2, c.accent,
                             compact ? 12.0f : 11.0f, ui::FontFamily::Proportional)) {
          e.form.symbol_text = typed;
          e.st.symbol_query.clear();
          close_popup = true;
        }
      }
    }
  }
  // A child window needs EndChild whatever BeginChild returned, unlike the popups and combos here,
  // which are ended only when they opened.
  ImGui::EndChild();
}

// Draws the symbol button and, below it, the popup that changes it. The button shows the
// placeholder while the symbol is empty or only spaces.
void symbol_field(EditorFrame& e) {
  const ui::ThemeColors& c = e.ctx.theme;
  const bool compact = ImGui::GetIO().DisplaySize.x < 1024.0f;
  caption(e, "Symbol");
  const bool blank = kit::trim(e.form.symbol_text).empty();
  const std::string shown = blank ? std::string(tr(e, "Search asset…")) : e.form.symbol_text;
  const ImVec2 size(220.0f, compact ? 44.0f : 28.0f);
  const bool clicked = ui::solid_button(shown + "##alert_sym_combo", size, c.bg2, c.border1, c.text0,
                                        compact ? 13.0f : 11.0f, ui::FontFamily::Proportional);
  const ImVec2 below(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y);
  // Stored as left, top, right, bottom in screen coordinates; `below` is the bottom-left corner
  // and so supplies the first and last values.
  e.st.symbol_button = {below.x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x, below.y};
  // ImGui hashes popup names with the ID stack, so the open check, OpenPopup and BeginPopup must
  // all sit inside this one scope to mean the same popup.
  ImGui::PushID("alert_sym_combo");
  if (clicked) {
    if (ImGui::IsPopupOpen("new_alert_modal_sym"))
      ImGui::CloseCurrentPopup();
    else
      ImGui::OpenPopup("new_alert_modal_sym");
  }
  ui::set_next_popup_pos(below, "new_alert_modal_sym");
  if (ImGui::BeginPopup("new_alert_modal_sym")) {
    bool close_popup = false;
    symbol_popup_body(e, size.x, close_popup);
    // Key repeat is off, so holding Escape counts as one press.
    if (close_popup || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  ImGui::PopID();
}

// ---- Forms of this file ----

void price_form(EditorFrame& e) {
  field(e, "Price", e.form.price_text, 180.0f, &field_rules::kPrice, tr(e, "price"));
  ImGui::Dummy(ImVec2(0, 12.0f));
  // This build is a trial run that decides whether the buttons are enabled; its direction 0 is
  // arbitrary. The click builds the record again with the direction chosen. The other forms in
  // this file follow the same pattern.
  const FormBuild b = build_form_condition(e.form, 0, e.now_ms);
  direction_buttons(e, b.condition && b.ready, "▲ Above", "▼ Below");
  if (!(b.condition && b.ready)) {
    ImGui::Dummy(ImVec2(0, 6.0f));
    hint(e, "Enter symbol and numeric price.");
  }
}

// Draws the RSI or MACD inputs. Both kinds keep their own texts in the form, so switching back and
// forth loses nothing typed.
void indicator_form(EditorFrame& e) {
  NewAlertForm& f = e.form;
  pill_row(e, "ind_kind", {{0, "RSI"}, {1, "MACD"}}, f.indicator_choice, 78.0f, 24.0f);
  ImGui::Dummy(ImVec2(0, 10.0f));
  if (f.indicator_choice == 0) {
    caption(e, "Timeframe");
    timeframe_combo(e, "rsi_tf", f.rsi_timeframe_text, 70.0f, {"1m", "5m", "15m", "30m", "1h", "4h", "1d"});
    ImGui::SameLine();
    field(e, "Period", f.rsi_period_text, 56.0f, &field_rules::kRsiPeriod);
    ImGui::SameLine();
    field(e, "Level", f.rsi_level_text, 56.0f, &field_rules::kFiniteTrimmed);
  } else {
    caption(e, "Timeframe");
    timeframe_combo(e, "macd_tf", f.macd_timeframe_text, 70.0f, {"5m", "15m", "30m", "1h", "4h", "1d"});
    ImGui::Dummy(ImVec2(0, 8.0f));
    field(e, "Fast", f.macd_fast_text, 50.0f, &field_rules::kMacdFast);
    ImGui::SameLine();
    field(e, "Slow", f.macd_slow_text, 50.0f, &field_rules::kMacdSlow);
    ImGui::SameLine();
    field(e, "Signal", f.macd_signal_text, 50.0f, &field_rules::kMacdSignal);
  }
  ImGui::Dummy(ImVec2(0, 12.0f));
  const FormBuild b = build_form_condition(f, 0, e.now_ms);
  // The two kinds differ in wording alone: the left button creates with direction 0 and the right
  // one with direction 1 in both cases.
  if (f.indicator_choice == 0)
    direction_buttons(e, b.condition && b.ready, "▲ Above", "▼ Below");
  else
    direction_buttons(e, b.condition && b.ready, "▲ Bullish", "▼ Bearish");
}

// Draws the inputs for a horizontal line (one price) or a trendline (two anchors, each an hour
// value and a price). The tolerance applies to both shapes and stays visible when the shape
// changes.
void drawing_form(EditorFrame& e) {
  NewAlertForm& f = e.form;
  pill_row(e, "draw_kind", {{0, "Horizontal"}, {1, "Trendline"}}, f.drawing_shape, 110.0f, 24.0f);
  ImGui::Dummy(ImVec2(0, 10.0f));
  field(e, "Tolerance %", f.tolerance_text, 60.0f, &field_rules::kTolerance, {}, "%");
  if (f.drawing_shape == 0) {
    field(e, "Price", f.hline_price_text, 140.0f, &field_rules::kPrice);
  } else {
    caption(e, "Anchor 1");
    // The hour boxes bypass `field` and carry no rule, so no message appears beside them; a value
    // the build refuses shows only as disabled buttons.
    ui::text_input("anchor1_h", f.anchor1_hours_text, {"", 50.0f, 12.0f});
    ImGui::SameLine();
    ui::text_at_size("h", 10.0f, e.ctx.theme.text3);
    ImGui::SameLine(0, 8.0f);
    field(e, "Price", f.anchor1_price_text, 90.0f, &field_rules::kPrice);
    caption(e, "Anchor 2");
    ui::text_input("anchor2_h", f.anchor2_hours_text, {"", 50.0f, 12.0f});
    ImGui::SameLine();
    ui::text_at_size("h", 10.0f, e.ctx.theme.text3);
    ImGui::SameLine(0, 8.0f);
    field(e, "Price", f.anchor2_price_text, 90.0f, &field_rules::kPrice);
  }
  ImGui::Dummy(ImVec2(0, 12.0f));
  const FormBuild b = build_form_condition(f, 0, e.now_ms);
  direction_buttons(e, b.condition && b.ready, "▲ Above", "▼ Below");
}

void custom_form(EditorFrame& e) {
  NewAlertForm& f = e.form;
  caption(e, "Timeframe");
  timeframe_combo(e, "custom_tf", f.custom_timeframe_text, 80.0f, {"1m", "5m", "15m", "30m", "1h", "4h", "1d"});
  ImGui::SameLine();
  caption(e, "Script");
  // `caption` ends with SameLine, so this NewLine is what moves the script box under its label
  // instead of beside it.
  ImGui::NewLine();
  ImGui::Dummy(ImVec2(0, 6.0f));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ui::im(e.ctx.theme.bg0));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(e.ctx.theme.border1));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 4));
  ImGui::InputTextMultiline(
      "##alert_script", f.script_text.data(), f.script_text.capacity() + 1, ImVec2(-1.0f, 140.0f),
      ImGuiInputTextFlags_CallbackResize,
      [](ImGuiInputTextCallbackData* d) {
        if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
          auto* s = static_cast<std::string*>(d->UserData);
          // When the text outgrows the buffer the string is resized, which may move its storage,
          // so Buf must be pointed at the new data before ImGui writes on.
          s->resize(static_cast<std::size_t>(d->BufTextLen));
          d->Buf = s->data();
        }
        return 0;
      },
      &f.script_text);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  ImGui::Dummy(ImVec2(0, 4.0f));
  hint(e, "DSL: output … must be a boolean.  Edge-detects false→true.");
  ImGui::Dummy(ImVec2(0, 8.0f));
  const FormBuild b = build_form_condition(f, 0, e.now_ms);
  // A script carries its own condition, so there is one create button and no choice of direction.
  create_alert_row(e, b.ready && b.condition);
  if (!b.ready) {
    ImGui::Dummy(ImVec2(0, 4.0f));
    hint(e, "Enter a symbol, timeframe, and a non-empty script.");
  }
}

// Draws an editable list of legs and the rule that joins them. Removing and adding happen after
// the loop and before the trial build, so the create button reflects the legs as they are after
// this frame's clicks.
void composite_form(EditorFrame& e) {
  NewAlertForm& f = e.form;
  const ui::ThemeColors& c = e.ctx.theme;
  caption(e, "Combinator");
  pill_row(e, "combinator", {{0, "All of (AND)"}, {1, "Any of (OR)"}, {2, "In order (THEN)"}}, f.combinator, 86.0f,
           24.0f);
  ImGui::Dummy(ImVec2(0, 8.0f));
  ui::text_at_size(tr(e, "Legs"), 10.5f, c.text2);
  ImGui::Dummy(ImVec2(0, 4.0f));
  // The removal is noted and carried out after the loop; erasing inside it would invalidate `leg`
  // while its remaining fields are still being drawn.
  std::optional<std::size_t> removal;
  for (std::size_t i = 0; i < f.legs.size(); ++i) {
    AlertLeg& leg = f.legs[i];
    // Legs repeat the same widget labels, such as the remove button, and the index keeps their
    // ImGui ids apart.
    ImGui::PushID(static_cast<int>(i));
    // The leg's box spans the row; its rows sit a margin inside the outline.
    constexpr float kLegMargin = 6.0f;
    const ImVec2 box_min = ImGui::GetCursorScreenPos();
    const float box_w = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos(ImVec2(box_min.x + kLegMargin, box_min.y + kLegMargin));
    // The box's height depends on the leg's kind, so the rows are grouped first, the outline is
    // drawn from the group's measured rectangle, and a Dummy then reserves the full box.
    ImGui::BeginGroup();
    static constexpr std::string_view kKinds[] = {"Price", "RSI", "MACD"};
    ImGui::SetNextItemWidth(90.0f);
    if (ImGui::BeginCombo(fmt::format("##composite_leg_{}_kind", i).c_str(),
                          std::string(tr(e, kKinds[std::min<std::uint8_t>(leg.kind, 2)])).c_str())) {
      for (std::uint8_t k = 0; k < 3; ++k)
        if (ImGui::Selectable(std::string(tr(e, kKinds[k])).c_str(), leg.kind == k)) leg.kind = k;
      ImGui::EndCombo();
    }
    ImGui::SameLine();
    ui::text_input(fmt::format("composite_leg_{}_sym", i), leg.symbol_text, {"SYMBOL", 100.0f, 12.0f});
    ImGui::SameLine();
    // A price leg has no use for a timeframe; the combo is greyed out rather than hidden, so the
    // controls after it keep their place.
    ImGui::BeginDisabled(leg.kind == 0);
    timeframe_combo(e, fmt::format("composite_leg_{}_tf", i), leg.timeframe_text, 70.0f,
                    {"1m", "5m", "15m", "30m", "1h", "2h", "4h", "1d"});
    ImGui::EndDisabled();
    ImGui::SameLine();
    const std::string_view up = leg.kind == 2 ? "Bullish" : "▲ Above";
    const std::string_view down = leg.kind == 2 ? "Bearish" : "▼ Below";
    // Direction 0 is up, 1 is down and any other value shows as the double arrow; picking that
    // entry stores 2.
    const std::string dir_text = leg.direction == 0   ? std::string(tr(e, up))
                                 : leg.direction == 1 ? std::string(tr(e, down))
                                                      : std::string("↕");
    ImGui::SetNextItemWidth(100.0f);
    if (ImGui::BeginCombo(fmt::format("##composite_leg_{}_dir", i).c_str(), dir_text.c_str())) {
      if (ImGui::Selectable(std::string(tr(e, up)).c_str(), leg.direction == 0)) leg.direction = 0;
      if (ImGui::Selectable(std::string(tr(e, down)).c_str(), leg.direction == 1)) leg.direction = 1;
      if (ImGui::Selectable("↕", leg.direction > 1)) leg.direction = 2;
      ImGui::EndCombo();
    }
    ImGui::SameLine();
    bool remove = false;
    {
      const ui::FontScope font(12.0f);
      remove = ImGui::SmallButton("×");
    }
    if (remove) removal = i;
    // The hover test refers to the item drawn last, so nothing may be drawn between the remove
    // button and this line.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(tr(e, "Remove leg")).c_str());
    if (leg.kind == 0) {
      field(e, "Price", leg.price_text, 120.0f, &field_rules::kPrice, "0.00");
    } else if (leg.kind == 1) {
      field(e, "Period", leg.rsi_period_text, 50.0f, &field_rules::kRsiPeriod, "14");
      ImGui::SameLine();
      field(e, "Level", leg.rsi_level_text, 50.0f, &field_rules::kFiniteTrimmed, "70");
    } else {
      field(e, "Fast", leg.macd_fast_text, 50.0f, &field_rules::kMacdFast, "12");
      ImGui::SameLine();
      field(e, "Slow", leg.macd_slow_text, 50.0f, &field_rules::kMacdSlow, "26");
      ImGui::SameLine();
      field(e, "Signal", leg.macd_signal_text, 50.0f, &field_rules::kMacdSignal, "9");
    }
    ImGui::EndGroup();
    // The box normally spans the row, but grows when the content is wider: with 500 available and
    // rows ending at 540, it reaches 546.
    const ImVec2 box_max(std::max(box_min.x + box_w, ImGui::GetItemRectMax().x + kLegMargin),
                         ImGui::GetItemRectMax().y + kLegMargin);
    ImGui::GetWindowDrawList()->AddRect(box_min, box_max, ui::im(c.border1), ImGui::GetStyle().ChildRounding, 0, 1.0f);
    ImGui::SetCursorScreenPos(box_min);
    ImGui::Dummy(ImVec2(box_max.x - box_min.x, box_max.y - box_min.y));
    ImGui::PopID();
    // The next frame starts 4 points below this one, whatever the language's item spacing.
    ui::gap(4.0f, ui::GapSpacing::Cursor);
  }
  if (removal) f.legs.erase(f.legs.begin() + static_cast<std::ptrdiff_t>(*removal));
  ImGui::Dummy(ImVec2(0, 6.0f));
  if (ui::solid_button(std::string(tr(e, "+ Add leg")) + "##add_leg", ImVec2(120, 24), c.bg2, c.border1, c.text0, 11.0f,
                       ui::FontFamily::Proportional))
    f.legs.push_back(new_alert_leg(f.symbol_text));
  ImGui::Dummy(ImVec2(0, 8.0f));
  const FormBuild b = build_form_condition(f, 0, e.now_ms);
  create_alert_row(e, b.ready && b.condition);
  if (!b.ready) {
    ImGui::Dummy(ImVec2(0, 4.0f));
    hint(e, "Add at least two legs and fill every required field.");
  }
}

// Draws the settings shared by all categories and the Cancel button. `close` is only ever set to
// true here, so a close asked for earlier in the frame survives.
void footer(EditorFrame& e, bool& close) {
  const ui::ThemeColors& c = e.ctx.theme;
  ui::hand_cursor_checkbox(fmt::format("{}##auto_rearm", tr(e, "Auto-rearm")), e.form.auto_rearm);
  ImGui::SameLine(0, 12.0f);
  // The email state is read from the store for display; nothing in this function changes it.
  const bool email = editor_store(e).delivery.default_email_alerts;
  const ui::Color tone = email ? c.bull : c.text3;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(13, 13));
  ui::paint_icon(ImGui::GetWindowDrawList(), p, ImVec2(p.x + 13, p.y + 13), ui::Icon::Bell, tone);
  ImGui::SameLine(0, 4.0f);
  ui::text_at_size(tr(e, email ? "Email: ON (global)" : "Email: OFF (global)"), 10.0f, tone);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", std::string(tr(e, "Applied to every new alert. Toggle here or in your Profile.")).c_str());
  // Right-aligns the 86 wide button: with the content ending at 700 it starts at 614. The max
  // keeps it behind the email text when the window is too narrow for that.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 86.0f));
  if (ui::solid_button(std::string(tr(e, "Cancel")) + "##editor_cancel", ImVec2(86, 26), c.bg2, c.border1, c.text1,
                       11.0f, ui::FontFamily::Proportional))
    close = true;
}

}  // namespace

// Draws a label and leaves the cursor on the same line, so the next item lands beside it. A caller
// that wants a new row must call NewLine. The alignment call lowers the text to match a framed
// control.
void caption(const EditorFrame& e, std::string_view english) {
  ImGui::AlignTextToFramePadding();
  ui::text_at_size(tr(e, english), 10.5f, e.ctx.theme.text2);
  ImGui::SameLine();
}

// The English wording is the lookup key, so changing a label's text in a form also means changing
// its entry in these tables.
std::string_view tr(const EditorFrame& e, std::string_view english) {
  return ui::tr_text(english,
                     {ui::kAlertTexts, ui::kAlertConditionTexts, ui::kNotificationTexts, ui::kMarketColumnTexts},
                     e.ctx.language);
}

// Draws a row of exclusive choices and writes the clicked entry's value to `target`. A value that
// matches no entry leaves all pills unlit.
void pill_row(const EditorFrame& e, std::string_view id, std::span<const PillEntry> entries, std::uint8_t& target,
              float width, float height, float font, bool translate) {
  const ui::ThemeColors& c = e.ctx.theme;
  // The content region is relative to the window while the cursor below is in screen coordinates,
  // so the window's position is added.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  bool first = true;
  for (const auto& [value, label] : entries) {
    if (!first) {
      ImGui::SameLine(0, 4.0f);
      // With pills 110 wide and gaps of 4 in a 500 wide area, four take 452; the fifth would end
      // at 566 and starts a new row.
      if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
    }
    first = false;
    // The state is read before the button handles the click, so a newly chosen pill lights up from
    // the next frame.
    const bool on = target == value;
    const std::string text = fmt::format("{}##{}{}", translate ? tr(e, label) : label, id, value);
    if (ui::solid_button(text, ImVec2(width, height), on ? c.bg0 : c.bg2, on ? c.accent : c.border1,
                         on ? c.text0 : c.text2, font, ui::FontFamily::Proportional))
      target = value;
  }
}

// Draws caption, input, optional unit and, where a rule is given, the reason a typed value is
// refused. The text is stored as typed even when the rule refuses it; blocking creation is left to
// the form's trial build.
void field(const EditorFrame& e, std::string_view english, std::string& text, float width, const FieldRule* rule,
           std::string_view hint_text, std::string_view unit) {
  caption(e, english);
  // All inputs here share the label "field", and forms repeat captions such as "Price", so the
  // string's address serves as the id. The string has to stay at that address while it is edited.
  ImGui::PushID(&text);
  ui::text_input("field", text, {hint_text, width, 12.0f});
  ImGui::PopID();
  if (!unit.empty()) {
    ImGui::SameLine();
    ui::text_at_size(unit, 10.0f, e.ctx.theme.text3);
  }
  // An empty field is the form's hint's business; a typed value that is refused says why here.
  if (rule && !kit::trim(text).empty())
    if (auto problem = field_problem(text, *rule)) {
      ImGui::SameLine();
      ui::text_at_size(problem->text(tr(e, problem->english)), 10.0f, e.ctx.theme.bear);
    }
}

void above_below(const EditorFrame& e, std::uint8_t& target) {
  ui::two_option_toggle(e.ctx.theme, target, 0, tr(e, "▲ Above"), 1, tr(e, "▼ Below"));
}

// Offers a fixed list of timeframe codes, shown untranslated because the code itself is what gets
// stored. A text that is not in the list still shows as the current value and changes only when an
// entry is picked.
void timeframe_combo(const EditorFrame& e, std::string_view id, std::string& text, float width,
                     std::initializer_list<std::string_view> codes) {
  (void)e;
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo(fmt::format("##{}", id).c_str(), text.c_str())) {
    for (std::string_view code : codes)
      if (ImGui::Selectable(std::string(code).c_str(), text == code)) text = std::string(code);
    ImGui::EndCombo();
  }
}

void hint(const EditorFrame& e, std::string_view english, bool error) {
  ui::text_at_size(tr(e, english), 10.5f, error ? e.ctx.theme.bear : e.ctx.theme.text3);
}

// Draws the single create button of forms without a direction and creates with direction 0. The
// alert is built after EndDisabled, so the disabled scope is closed on every path.
void create_alert_row(EditorFrame& e, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const ui::Color fill = greyed(e.ctx.theme.accent, enabled), ink = greyed(kit::rgba(255, 255, 255, 255), enabled);
  const bool clicked =
      ui::solid_button(std::string(tr(e, "Create alert")) + "##create_alert", ImVec2(160, 32), fill, fill, ink, 12.0f);
  // Has to follow the button directly, since it reads the rectangle of the last item.
  keep_rect(e, 0);
  ImGui::EndDisabled();
  if (clicked && enabled) create(e, 0);
}

// Draws the up and down buttons that both choose the direction and create the alert. The labels
// vary by form, but up is direction 0 and down is direction 1. The clicks are handled after both
// buttons are drawn, and the else keeps it to one alert a frame.
void direction_buttons(EditorFrame& e, bool enabled, std::string_view up_english, std::string_view down_english) {
  const ui::ThemeColors& c = e.ctx.theme;
  const ui::Color white = greyed(kit::rgba(255, 255, 255, 255), enabled);
  const ui::Color bull = greyed(c.bull, enabled), bear = greyed(c.bear, enabled);
  ImGui::BeginDisabled(!enabled);
  const bool up =
      ui::solid_button(std::string(tr(e, up_english)) + "##dir_up", ImVec2(140, 32), bull, bull, white, 12.0f);
  keep_rect(e, 0);
  ImGui::SameLine(0, 8.0f);
  const bool down =
      ui::solid_button(std::string(tr(e, down_english)) + "##dir_down", ImVec2(140, 32), bear, bear, white, 12.0f);
  keep_rect(e, 1);
  ImGui::EndDisabled();
  if (!enabled) return;
  if (up)
    create(e, 0);
  else if (down)
    create(e, 1);
}

}  // namespace alert_editor_ui

// Draws one frame of the editor from the heading to the footer. The chosen category selects the
// form, the form may queue an alert through the helpers above, and `close` tells the caller that
// the user cancelled or an alert was created.
void draw_alert_editor(panels::PanelContext& ctx, AlertsPanelState& st, bool& close) {
  using namespace alert_editor_ui;
  const ui::ThemeColors& c = ctx.theme;
  // The time is read once and shared through the frame, so the trial build and the record made by
  // a click count from the same moment. Without a clock service the system clock is used.
  const std::int64_t now = ctx.services.clock ? ctx.services.clock->now_unix_ms() : kit::SystemClock().now_unix_ms();
  EditorFrame e{ctx, st, st.form, now};
  NewAlertForm& f = st.form;
  // The rectangles are cleared each frame and filled again by the buttons drawn, so a form with
  // one button leaves no stale second slot from the previous category.
  st.create_buttons = {};
  ImGui::PushID("alert_editor");
  ui::text_at_size(tr(e, "New Alert"), 14.0f, c.text0, ui::FontFamily::Bold);
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 22.0f));
  if (ui::solid_button("×##editor_close", ImVec2(22, 22), c.bg1, c.border0, c.text2, 16.0f,
                       ui::FontFamily::Proportional))
    close = true;
  ImGui::Dummy(ImVec2(0, 8.0f));
  symbol_field(e);
  ImGui::Dummy(ImVec2(0, 10.0f));
  // These numbers are cast to AlertCategory in the switch below, so an entry's value must match
  // its enumerator; the order of the pills is free.
  pill_row(e, "category",
           {{0, "Price"},
            {1, "Indicator"},
            {2, "Drawing"},
            {3, "Custom"},
            {4, "Composite"},
            {5, "Orderflow"},
            {6, "Cross-feed"},
            {7, "Position"},
            {8, "Market state"},
            {9, "Time"},
            {10, "Pattern"}},
           f.alert_category, 110.0f, 26.0f, 11.0f);
  ImGui::Dummy(ImVec2(0, 10.0f));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 10.0f));
  switch (static_cast<AlertCategory>(f.alert_category)) {
    case AlertCategory::Price:
      price_form(e);
      break;
    case AlertCategory::Indicator:
      indicator_form(e);
      break;
    case AlertCategory::Drawing:
      drawing_form(e);
      break;
    case AlertCategory::Custom:
      custom_form(e);
      break;
    case AlertCategory::Composite:
      composite_form(e);
      break;
    case AlertCategory::Orderflow:
      orderflow_form(e);
      break;
    case AlertCategory::CrossFeed:
      cross_feed_form(e);
      break;
    case AlertCategory::Position:
      position_form(e);
      break;
    case AlertCategory::MarketState:
      market_state_form(e);
      break;
    case AlertCategory::Time:
      time_form(e);
      break;
    case AlertCategory::Pattern:
      pattern_form(e);
      break;
    // A category value outside the list draws no form, while the heading, the pills and the footer
    // stay usable.
    default:
      break;
  }
  ImGui::Dummy(ImVec2(0, 8.0f));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 8.0f));
  footer(e, close);
  // Checked after the footer so the frame in which an alert is created is still drawn in full and
  // the ID stack is popped as usual.
  if (e.created) close = true;
  ImGui::PopID();
}

}  // namespace korvane::windows
