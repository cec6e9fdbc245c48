/*
 * Holds one status text with its set time; from four seconds on, reads return null though the text
 * stays stored.
 */
#include "korvane-app/app/ui_state.h"

namespace korvane::app {

void set_status_line(UiState& ui, std::string text, MonoInstant now) {
  ui.status_line = StatusLine{std::move(text), now};
}

const std::string* visible_status_line(const UiState& ui, MonoInstant now) {
  if (!ui.status_line || now - ui.status_line->set_at >= kStatusLineShown) return nullptr;
  return &ui.status_line->text;
}

}  // namespace korvane::app
