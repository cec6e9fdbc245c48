// The visible-range volume profile as painted: row heights, bar lengths, anchor side, tags,
// and which settings recompute the profile.
#include <gtest/gtest.h>

#include <cmath>

#include "korvane-app/chart/overlays/volume_profile_overlay.h"

namespace korvane::chart {
namespace {

chart_types::VolumeProfile profile(std::initializer_list<std::tuple<float, float, float>> rows) {
  chart_types::VolumeProfile p;
  for (auto [price, buy, sell] : rows) p.levels[price] = {buy, sell};
  p.poc = std::get<0>(*rows.begin());
  p.val = p.vah = p.poc;
  return p;
}

TEST(VolumeProfileOverlay, RowHeightWidthAndAnchor) {
  chart_types::VpvrSettings s;
  s.mode = chart_types::ProfileMode::Volume;
  const Rect plot{0, 0, 1000, 600};
  auto g = volume_profile_geometry(profile({{50, 3, 1}}), s, plot, 600, 0, 100);
  ASSERT_EQ(g.rects.size(), 1u);
  EXPECT_FLOAT_EQ(g.rects[0].y1 - g.rects[0].y0, 14);  // one row in 600 points: capped at 14
  EXPECT_FLOAT_EQ(g.rects[0].x1, 1000);                // anchored at the right edge
  EXPECT_FLOAT_EQ(g.rects[0].x0, 1000 - 0.2f * 1000);

  struct Case {
    float width, plot_w, want;
  } cases[] = {{0.9f, 1000, 600}, {0.01f, 1000, 50}, {0.2f, 100, 20}, {0.05f, 100, 10}};
  for (const Case& c : cases) {
    s.profile_width = c.width;
    auto r = volume_profile_geometry(profile({{50, 3, 1}}), s, {0, 0, c.plot_w, 600}, 600, 0, 100).rects[0];
    EXPECT_FLOAT_EQ(r.x1 - r.x0, c.want) << c.width << " " << c.plot_w;
  }
  s.profile_width = 0.2f;
  s.origin = chart_types::VpvrOrigin::Left;
  auto left = volume_profile_geometry(profile({{50, 3, 1}}), s, plot, 600, 0, 100).rects[0];
  EXPECT_FLOAT_EQ(left.x0, 0);
  EXPECT_FLOAT_EQ(left.x1, 200);
}

TEST(VolumeProfileOverlay, StandardDeltaAndTags) {
  chart_types::VpvrSettings s;
  const Rect plot{0, 0, 1000, 600};
  auto p = profile({{40, 4, 2}, {60, 1, 3}});
  auto g = volume_profile_geometry(p, s, plot, 600, 0, 100);
  ASSERT_EQ(g.rects.size(), 4u);  // sell then buy for each row
  const float len = 200;
  EXPECT_FLOAT_EQ(g.rects[0].x1 - g.rects[0].x0, 2.0f / 4 * len / 2);  // sell of row 40
  EXPECT_FLOAT_EQ(g.rects[1].x1, g.rects[0].x0);                       // buy continues the sell part
  EXPECT_FLOAT_EQ(g.rects[1].x1 - g.rects[1].x0, len / 2);

  s.mode = chart_types::ProfileMode::Delta;
  g = volume_profile_geometry(p, s, plot, 600, 0, 100);
  ASSERT_EQ(g.rects.size(), 2u);
  EXPECT_EQ(g.rects[0].color, kit::premultiply({s.buy_color.r, s.buy_color.g, s.buy_color.b, s.buy_color.a}));
  EXPECT_EQ(g.rects[1].color, kit::premultiply({s.sell_color.r, s.sell_color.g, s.sell_color.b, s.sell_color.a}));

  s.show_poc = true;
  s.show_value_area = true;
  s.va_color = {60, 140, 220, 200};
  p.val = 40;
  p.vah = 60;
  g = volume_profile_geometry(p, s, plot, 600, 0, 100);
  ASSERT_TRUE(g.poc_y);
  EXPECT_FLOAT_EQ(*g.poc_y, 360);
  ASSERT_EQ(g.tags.size(), 3u);
  EXPECT_EQ(g.tags[0].text, "POC");
  EXPECT_EQ(g.tags[1].text, "VAH");
  EXPECT_EQ(g.tags[1].color.a, 255);    // the area colour's alpha doubled, at most 255
  EXPECT_FLOAT_EQ(g.rects[0].y0, 240);  // the value area comes first, from VAH down to VAL
  EXPECT_FLOAT_EQ(g.rects[0].y1, 360);
}

TEST(VolumeProfileOverlay, LevelTableRowsRolesAndPlace) {
  auto p = profile({{10, 1, 1}, {20, 1, 1}, {30, 1, 1}});
  p.row_height = 10;
  EXPECT_EQ(profile_nearest_level(p, 15), 0u);  // halfway: the lower level
  EXPECT_EQ(profile_nearest_level(p, 16), 1u);
  EXPECT_EQ(profile_nearest_level(p, -5), 0u);
  EXPECT_EQ(profile_nearest_level(p, 99), 2u);
  EXPECT_EQ(profile_table_rows(1, 3), (std::pair<std::size_t, std::size_t>{0, 3}));
  EXPECT_EQ(profile_table_rows(20, 100), (std::pair<std::size_t, std::size_t>{16, 25}));  // nine rows
  p.poc = 30;
  p.vah = 30;
  p.val = 10;
  EXPECT_EQ(profile_level_role(p, 30), "POC");  // POC wins over VAH
  EXPECT_EQ(profile_level_role(p, 10), "VAL");
  EXPECT_EQ(profile_level_role(p, 20), "in VA");
  p.val = 20;
  p.vah = 25;
  EXPECT_EQ(profile_level_role(p, 10), "");
  const Rect area{0, 0, 1000, 600};
  EXPECT_FLOAT_EQ(profile_table_origin(area, 600, {100, 300}, 3).x, 118);
  EXPECT_FLOAT_EQ(profile_table_origin(area, 600, {100, 300}, 3).y, 300 - 64 / 2.0f);
  EXPECT_FLOAT_EQ(profile_table_origin(area, 600, {900, 300}, 3).x, 900 - 18 - 286);  // flipped left
  EXPECT_FLOAT_EQ(profile_table_origin({0, 0, 250, 600}, 600, {200, 300}, 3).x, 2);   // never past the left edge
  EXPECT_FLOAT_EQ(profile_table_origin(area, 600, {100, 5}, 3).y, 2);
  EXPECT_FLOAT_EQ(profile_table_origin(area, 600, {100, 595}, 3).y, 600 - 64 - 2);
  // A price pane lower than the table (sub-panes below it): the table starts at the pane's top,
  // never above it over the toolbar.
  EXPECT_FLOAT_EQ(profile_table_origin({0, 40, 1000, 640}, 100, {100, 120}, 9).y, 42);
}

TEST(VolumeProfileOverlay, TableRowsFitTheirRoomAroundThePointerRow) {
  EXPECT_EQ(profile_table_room(9 * 13 + 29), 9u);
  EXPECT_EQ(profile_table_room(9 * 13 + 28), 8u);
  EXPECT_EQ(profile_table_room(41), 0u);
  EXPECT_EQ(profile_table_room(std::nanf("")), 0u);
  struct Case {
    std::size_t first, end, focus, room, want_first, want_end;
  } cases[] = {
      {0, 9, 4, 9, 0, 9},  // all fit
      {0, 9, 4, 5, 2, 7},  // centred on the pointer row
      {0, 9, 0, 3, 0, 3},  // the pointer row at one end keeps it
      {0, 9, 8, 3, 6, 9}, {10, 19, 12, 4, 10, 14}, {0, 9, 4, 0, 4, 4}, {3, 3, 0, 5, 3, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(profile_table_fit(c.first, c.end, c.focus, c.room), std::pair(c.want_first, c.want_end))
        << c.first << ".." << c.end << " around " << c.focus << " in " << c.room;
}

TEST(VolumeProfileOverlay, OnlyRowSettingsChangeTheKey) {
  chart_types::VpvrSettings a;
  const std::uint64_t k = vpvr_settings_key(a);
  chart_types::VpvrSettings b = a;
  b.show_poc = !b.show_poc;
  b.buy_color.r ^= 1;
  b.profile_width = 0.5f;
  EXPECT_EQ(vpvr_settings_key(b), k);
  for (auto change : {+[](chart_types::VpvrSettings& s) { s.row_count += 1; },
                      +[](chart_types::VpvrSettings& s) { s.fixed_ticks = !s.fixed_ticks; },
                      +[](chart_types::VpvrSettings& s) { s.mode = chart_types::ProfileMode::Delta; },
                      +[](chart_types::VpvrSettings& s) { s.tick_size *= 2; },
                      +[](chart_types::VpvrSettings& s) { s.va_pct = 0.6f; }}) {
    chart_types::VpvrSettings c = a;
    change(c);
    EXPECT_NE(vpvr_settings_key(c), k);
  }
}

}  // namespace
}  // namespace korvane::chart
