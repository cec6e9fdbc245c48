#pragma once
// The Alerts panel: counts and header switches, "+ New Alert", the filter chips and search,
// the alert cards with their actions, the recent triggers, and the two overlays it hosts (the
// new-alert editor and the edit-alert window). It changes alerts only by raising the alert
// requests; the apply step after drawing carries them out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/windows/alerts/alert_form.h"
#include "korvane-app/windows/alerts/alert_list.h"
#include "korvane-core/kit/clock.h"

namespace korvane::windows {

struct AlertsPanelState {
  AlertListFilter filter = AlertListFilter::All;
  std::string search;
  bool new_alert_open = false;
  bool edit_alert_open = false;
  Uuid edit_alert_id{};
  AlertEditForm edit_form;
  // The editor's inputs; they outlive its closing (a create empties the price and the legs).
  NewAlertForm form;
  // The symbol field's popup: its search text and asset-class filter survive closing it.
  std::string symbol_query;
  std::string symbol_class_filter;
  // A shared alert waiting for the user to add or discard it.
  std::optional<AlertRecord> pending_shared_alert;
  // A short notice ("Share link copied to clipboard") and when it was set, shown for 4 s; timed
  // by the monotonic clock, so a wall clock set back does not keep it on screen.
  std::string notice;
  kit::Clock::Mono notice_at{};
  // Where the editor's create buttons were last drawn, as min x, min y, max x, max y (the
  // first for "Create alert" and "▲" buttons, the second for "▼"); headless tests aim at them.
  std::array<std::array<float, 4>, 2> create_buttons{};
  // The symbol field's button, likewise.
  std::array<float, 4> symbol_button{};
  // The edit window's Apply and Cancel, likewise.
  std::array<std::array<float, 4>, 2> edit_buttons{};
};

// Raised by the economic calendar's "Create alert": the editor opens on the Time form with
// that event chosen.
struct OpenAlertEditorOnEvent {
  Uuid event_id{};
};
void open_editor_on_calendar_event(AlertsPanelState& st, const Uuid& event_id);

void draw_alerts_panel(panels::PanelContext& ctx);

// The panel's notice for 4 s from when it was set, drawn over everything whether or not the
// panel itself is on screen; then it is cleared. True while it is drawn.
bool draw_alerts_notice(AlertsPanelState& st, const ui::ThemeColors& c, kit::Clock::Mono now);

// Reads a share link into the panel's import dialog; the error says why a link is refused.
std::optional<std::string> offer_shared_alert_link(AlertsPanelState& st, std::string_view link);

// The editor, drawn into the current window; sets `close` when it asks to be closed.
void draw_alert_editor(panels::PanelContext& ctx, AlertsPanelState& st, bool& close);

// The edit-alert window for the alert being edited; clears edit_alert_open when it closes.
void draw_edit_alert_window(panels::PanelContext& ctx, AlertsPanelState& st, const AlertRecord& alert);

// The body of the shared-alert import dialog; sets `confirm` or `discard` on a click.
void shared_alert_preview(const ui::ThemeColors& theme, ui::Language lang, std::string_view name,
                          std::string_view condition_line, bool& confirm, bool& discard);

}  // namespace korvane::windows
