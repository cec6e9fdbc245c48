// The market profile over the price pane: one letter (or block) profile per session with its
// value area, single prints, point of control, value-area and range lines, initial balance,
// tails and a day-type badge. Profiles are built by the core and cached per chart.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-core/chart_types/tpo.h"

namespace korvane::chart {

struct PanelFrame;

// Open time of the session holding a bar that opened at t; local_offset_ms serves Local zones.
std::int64_t tpo_session_start(std::int64_t t, const chart_types::TpoSettings& s, std::int64_t local_offset_ms);
// Mixed from the settings that shape a profile (colours and switches are not in it).
std::uint64_t tpo_settings_fingerprint(const chart_types::TpoSettings& s);
// "A".."Z", "a".."z", "0".."9", then "#".
char tpo_letter(std::uint32_t period);

// The role of a row key in a session: "POC", "VAH", "VAL", "IB\u2191", "IB\u2193", "B-tail", "S-tail",
// "single" or "".
std::string_view tpo_row_role(const chart_types::TpoSession& s, std::int64_t key);
// The session whose bars span the pointer x (the earlier on a shared edge), or null.
const chart_types::TpoSession* tpo_session_at(std::span<const chart_types::TpoSession> sessions, const ChartViewport& v,
                                              float left, float x);

// The pane without a box at its top-left corner (the legend block): the band right of the box,
// then the part below it; the whole pane (and an empty rectangle) when the box is elsewhere.
std::array<Rect, 2> pane_outside_box(const Rect& pane, const Rect& box);

// Returns whether the profiles it drew are current, so that their hover table is due.
bool draw_tpo_overlay(PanelFrame& f);
// The hover table of the profiles drawn this frame; drawn after the pane's other layers (volume
// band, legend, sub-panes) so that none of them covers its rows.
void draw_tpo_hover_table(PanelFrame& f);

}  // namespace korvane::chart
