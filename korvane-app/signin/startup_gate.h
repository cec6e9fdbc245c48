#pragma once
// The start-up gate: "Preparing your workspace", shown while signed in until the cloud
// bootstrap completes. It only displays progress: an animated background, a card with the
// title, a progress bar, a status row and the checklist of the six loads.
#include <array>
#include <string>
#include <string_view>

#include "korvane-app/auth/bootstrap.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

struct ImVec2;

namespace korvane::signin {

struct GateStep {
  std::string_view label;
  bool done = false;
};

struct GateModel {
  std::array<GateStep, auth::kBootstrapLoadCount> steps;
  std::size_t done_count = 0;
  float progress = 0;       // done / 6
  std::size_t current = 0;  // first not done among the first five, else 5
  std::string status;       // "Now loading <label>" or "Ready"
};

GateModel gate_model(const auth::BootstrapState& bootstrap, ui::Language lang);

// Card size for a screen of (w, h): each axis max(min(size - margin, cap), floor).
void gate_card_size(float w, float h, float& card_w, float& card_h);
// Checklist columns for a content width.
int gate_columns(float content_width);
// "33.3%": one decimal.
std::string gate_percent_text(float progress);

enum class GateCellState { Done, Current, Pending };
GateCellState gate_cell_state(const GateModel& m, std::size_t index);

// Fills the main viewport with the gate; `t` is the GUI clock in seconds.
void draw_startup_gate(const ui::ThemeColors& theme, const GateModel& model, double t, ui::Language lang);

}  // namespace korvane::signin
