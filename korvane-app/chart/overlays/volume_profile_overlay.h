// The volume profile of the visible bars at one edge of the price pane: rows of buy and sell
// volume, point of control and value area, computed once per visible range and settings.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-core/chart_types/volume_profile.h"

struct ImDrawList;

namespace korvane::chart {

struct PanelFrame;

// The settings that change the profile's rows (colours and the point of control do not).
std::uint64_t vpvr_settings_key(const chart_types::VpvrSettings& s);

struct ProfileRect {
  float x0, y0, x1, y1;
  kit::Color color;  // held
};
struct ProfileTag {
  std::string text;  // "POC", "VAH", "VAL"
  float y;
  kit::Color color;
};
struct ProfileGeometry {
  std::vector<ProfileRect> rects;  // value area first, then the rows
  std::optional<float> poc_y;
  float poc_width = 0;
  std::vector<ProfileTag> tags;
};
// price_top and price_h: the price area (the plot less the volume band).
ProfileGeometry volume_profile_geometry(const chart_types::VolumeProfile& p, const chart_types::VpvrSettings& s,
                                        Rect plot, float price_h, float price_min, float price_max);

// The hover table: the level nearest a price (a tie goes to the lower price) and the rows shown
// around it, [first, end) in ascending order.
std::size_t profile_nearest_level(const chart_types::VolumeProfile& p, float price);
std::pair<std::size_t, std::size_t> profile_table_rows(std::size_t nearest, std::size_t count);
// "POC", "VAH", "VAL", "in VA" or "".
std::string_view profile_level_role(const chart_types::VolumeProfile& p, float price);
// Top-left corner of a hover table (286 points wide unless told) beside the pointer, kept inside
// the area's price part.
Point profile_table_origin(Rect area, float price_h, Point pointer, std::size_t rows, float width = 286.0f);
// How many rows a hover table can show inside a price part price_h points tall (0: not one).
std::size_t profile_table_room(float price_h);
// Of the rows [first, end) listed around row `focus`, the at most `room` nearest to it, as
// [first, end): a short pane lists fewer rows rather than cutting the table at its bottom.
std::pair<std::size_t, std::size_t> profile_table_fit(std::size_t first, std::size_t end, std::size_t focus,
                                                      std::size_t room);

// The frame of a hover table: shadow, panel, outline, the column titles and the rule under
// them. Returns the right text edge of each column.
std::vector<float> draw_hover_table_frame(ImDrawList* dl, Point origin, float width, std::size_t rows,
                                          std::span<const float> widths, std::span<const char* const> heads,
                                          std::uint32_t dim);
// A band across one row of a hover table (volume tint or highlight).
void draw_hover_table_band(ImDrawList* dl, Point origin, float width, float row_top, kit::Color c);

// The chart frame's step: cache upkeep and painting.
// Returns whether the profile it drew is current, so that its hover table is due.
bool draw_volume_profile(PanelFrame& f);
// The hover table of the profile drawn this frame, after the pane's other layers.
void draw_volume_profile_hover_table(PanelFrame& f);

}  // namespace korvane::chart
