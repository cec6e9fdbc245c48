// The user's pinned indicator scripts on a chart: lines on the price scale, oscillator
// scripts in small resizable panes over the bottom of the plot, and an error badge per failing
// script. The scripts run off the GUI thread (app::CustomOverlayCache); a frame only draws the
// last finished results.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::chart {

struct PanelFrame;

// Line breaks become blanks; more than 70 characters are cut to 70 and "…".
std::string shorten_error_text(std::string_view text);

// The hover text of a failed script, inside an open tooltip: "Indicator: " and its name, 6 points,
// then the message, in an area 420 points wide whose lines keep to the side the text starts from.
void indicator_error_tooltip(std::string_view name, std::string_view message, bool right_to_left);

void draw_custom_indicator_overlays(PanelFrame& f);

}  // namespace korvane::chart
