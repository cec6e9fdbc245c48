#pragma once
// The small rows the alert editor's forms share: captions, pill rows, labelled inputs that say
// beside the field why a value is refused, direction toggles and the create buttons.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/windows/alerts/alerts_panel.h"

namespace korvane::windows::alert_editor_ui {

struct EditorFrame {
  panels::PanelContext& ctx;
  AlertsPanelState& st;
  NewAlertForm& form;
  std::int64_t now_ms;
  bool created = false;
};

// A caption at 10.5 in text2, followed on the same line.
void caption(const EditorFrame& e, std::string_view english);
// An English UI text in the frame's language.
std::string_view tr(const EditorFrame& e, std::string_view english);
// Selectable pills of `width` x `height`, wrapping; a click stores the entry's value.
using PillEntry = std::pair<std::uint8_t, std::string_view>;
void pill_row(const EditorFrame& e, std::string_view id, std::span<const PillEntry> entries, std::uint8_t& target,
              float width, float height = 22.0f, float font = 10.5f, bool translate = true);
inline void pill_row(const EditorFrame& e, std::string_view id, std::initializer_list<PillEntry> entries,
                     std::uint8_t& target, float width, float height = 22.0f, float font = 10.5f,
                     bool translate = true) {
  pill_row(e, id, std::span(entries.begin(), entries.size()), target, width, height, font, translate);
}
// One pill per sub-kind of a category's table.
template <class Kind, std::size_t N>
void kind_pills(const EditorFrame& e, std::string_view id, const AlertKindRow<Kind> (&rows)[N], std::uint8_t& target,
                float width) {
  std::array<PillEntry, N> entries;
  for (std::size_t i = 0; i < N; ++i) entries[i] = {static_cast<std::uint8_t>(rows[i].kind), rows[i].label};
  pill_row(e, id, entries, target, width);
}
// Caption, input, the unit after it and, when the text breaks its rule, the reason beside it
// in bear.
void field(const EditorFrame& e, std::string_view english, std::string& text, float width,
           const FieldRule* rule = nullptr, std::string_view hint = {}, std::string_view unit = {});
// "▲ Above" (0) / "▼ Below" (1).
void above_below(const EditorFrame& e, std::uint8_t& target);
// A combo box over the alert timeframe codes.
void timeframe_combo(const EditorFrame& e, std::string_view id, std::string& text, float width,
                     std::initializer_list<std::string_view> codes);
// A hint line at 10.5 in text3 (bear for errors).
void hint(const EditorFrame& e, std::string_view english, bool error = false);
// "Create alert" (160 x 32, accent), greyed unless enabled; creates from the form on a click.
void create_alert_row(EditorFrame& e, bool enabled);
// The rising and falling buttons of the price, indicator and drawing forms: filled in bull and
// bear, their labels white.
void direction_buttons(EditorFrame& e, bool enabled, std::string_view up_english, std::string_view down_english);

// The category forms drawn by alert_editor_forms.cpp.
void orderflow_form(EditorFrame& e);
void cross_feed_form(EditorFrame& e);
void position_form(EditorFrame& e);
void market_state_form(EditorFrame& e);
void time_form(EditorFrame& e);
void pattern_form(EditorFrame& e);

}  // namespace korvane::windows::alert_editor_ui
