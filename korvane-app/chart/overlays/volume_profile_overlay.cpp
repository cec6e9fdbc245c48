/*
 * Builds a volume profile from the visible bars, paints it at one edge of the price pane and lists
 * the levels near the pointer in a table. draw_volume_profile comes first in a frame: it keeps the
 * profile in the chart's studies, recomputes it when its key changes, and paints what
 * volume_profile_geometry lays out. The hover table then reads that same cached profile, so it has
 * to follow a successful draw. The layout functions between the two take plain values and paint
 * nothing.
 */
#include "korvane-app/chart/overlays/volume_profile_overlay.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/theme.h"

namespace korvane::chart {

namespace {

// Study colours are premultiplied here, the form that col() takes and that ProfileRect and
// ProfileTag hold.
kit::Color profile_color(chart_types::StudyColor c) { return kit::premultiply({c.r, c.g, c.b, c.a}); }

// Floor for the divisors and the row height below, so a profile without volume still divides by a
// positive number.
constexpr float kProfileTiny = 1.1920929e-7f;

}  // namespace

// Packs the settings into one number for VpvrKey. A new setting that changes the computed rows
// must be mixed in here, or draw_volume_profile goes on showing the cached profile after it
// changes.
std::uint64_t vpvr_settings_key(const chart_types::VpvrSettings& s) {
  const std::uint64_t flags = (s.fixed_ticks ? 4096u : 0u) | (static_cast<std::uint64_t>(s.mode) * 32768u);
  // Widened to 64 bits before the multiplication, so the high bits of the float's pattern are not
  // lost.
  const std::uint64_t tick = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(s.tick_size)) * 128u;
  return ((static_cast<std::uint64_t>(s.row_count) ^ flags ^ tick) * 8u) ^ std::bit_cast<std::uint32_t>(s.va_pct);
}

ProfileGeometry volume_profile_geometry(const chart_types::VolumeProfile& p, const chart_types::VpvrSettings& s,
                                        Rect plot, float price_h, float price_min, float price_max) {
  ProfileGeometry g;
  if (p.levels.empty() || !(price_h > 0.0f)) return g;
  const bool right = s.origin == chart_types::VpvrOrigin::Right;
  const float anchor = right ? plot.right : plot.left;
  const float dir = right ? -1.0f : 1.0f;
  // Rows share the price height but stay between 1 and 14 points: 100 levels in 600 points give 6
  // each, while 20 levels would give 30 and are held at 14.
  const float row_h = std::clamp(price_h / static_cast<float>(p.levels.size()), 1.0f, 14.0f);
  // NaN is tested first because std::clamp would hand it through to every x coordinate.
  const float width = std::isnan(s.profile_width) ? 0.05f : std::clamp(s.profile_width, 0.05f, 0.6f);
  const float len = std::max(width * plot.width(), 10.0f);
  const float range = price_max - price_min;
  auto y_of = [&](float price) {
    // A flat price range puts every price at mid-height instead of dividing by zero.
    const float frac = range == 0.0f ? 0.5f : (price - price_min) / range;
    return plot.top + price_h * (1.0f - frac);
  };
  // Distances are measured inwards from the anchor edge. At the right edge they run leftwards, so
  // the ends are sorted to keep x0 <= x1.
  auto span = [&](float from, float length) {
    const float a = anchor + dir * from, b = anchor + dir * (from + length);
    return std::pair{std::min(a, b), std::max(a, b)};
  };
  // Pushed before the rows so that they paint over it.
  if (s.show_value_area && p.val <= p.vah) {
    auto [x0, x1] = span(0.0f, len);
    g.rects.push_back({x0, y_of(p.vah), x1, y_of(p.val), profile_color(s.va_color)});
  }
  // The largest values of the whole profile, not just of the levels on screen, set the bar
  // lengths.
  float max_total = kProfileTiny, max_side = kProfileTiny, max_delta = kProfileTiny;
  for (const auto& [price, l] : p.levels) {
    max_total = std::max(max_total, l.buy + l.sell);
    max_side = std::max({max_side, l.buy, l.sell});
    max_delta = std::max(max_delta, std::fabs(l.buy - l.sell));
  }
  for (const auto& [price, l] : p.levels) {
    const float y = y_of(price);
    // A row is centred on its price, so one just outside the plot can still reach into it; the
    // clip rectangle trims the rest.
    if (y < plot.top - row_h || y > plot.bottom + row_h) continue;
    const float y0 = y - row_h / 2.0f, y1 = y0 + std::max(row_h, 1.0f);
    auto push = [&](float from, float length, kit::Color c) {
      // The negated test drops NaN lengths as well as empty ones.
      if (!(length > 0.0f)) return;
      auto [x0, x1] = span(from, length);
      g.rects.push_back({x0, y0, x1, y1, c});
    };
    switch (s.mode) {
      case chart_types::ProfileMode::Volume:
        push(0.0f, (l.buy + l.sell) / max_total * len, profile_color(s.neutral_color));
        break;
      case chart_types::ProfileMode::Delta:
        push(0.0f, std::fabs(l.buy - l.sell) / max_delta * len,
             profile_color(l.buy >= l.sell ? s.buy_color : s.sell_color));
        break;
      default: {
        // Sell volume starts at the anchor and buy volume continues where it ends. Each side gets
        // at most half of len, so the pair fits: with max_side 40 and len 100, sell 20 covers 0 to
        // 25 and buy 40 covers 25 to 75.
        const float sell = l.sell / max_side * len / 2.0f;
        push(0.0f, sell, profile_color(s.sell_color));
        push(std::max(sell, 0.0f), l.buy / max_side * len / 2.0f, profile_color(s.buy_color));
      }
    }
  }
  const float area_bottom = plot.top + price_h;
  if (s.show_poc && std::isfinite(p.poc)) {
    const float y = y_of(p.poc);
    if (y > plot.top && y < area_bottom) {
      g.poc_y = y;
      g.poc_width = std::max(s.poc_thickness, 0.5f);
      g.tags.push_back({"POC", y, profile_color(s.poc_color)});
    }
  }
  if (s.show_value_area) {
    chart_types::StudyColor c = s.va_color;
    // The tags use the area's colour at twice its alpha, capped in int before narrowing: 40
    // becomes 80, and 200 becomes 255 rather than wrapping.
    c.a = static_cast<std::uint8_t>(std::min(2 * static_cast<int>(c.a), 255));
    for (auto [text, price] : {std::pair{"VAH", p.vah}, std::pair{"VAL", p.val}}) {
      const float y = y_of(price);
      if (y > plot.top && y < area_bottom) g.tags.push_back({text, y, profile_color(c)});
    }
  }
  return g;
}

// Counts the levels below the price, which relies on their ascending order, then compares the two
// neighbours. With levels 10, 20 and 30, price 26 counts two below and picks index 2, as 30 is
// nearer than 20. An empty profile also returns 0, so callers must check for that first.
std::size_t profile_nearest_level(const chart_types::VolumeProfile& p, float price) {
  const std::size_t count = p.levels.size();
  std::size_t i = 0;
  for (const auto& [level, v] : p.levels)
    if (level < price) ++i;
  if (i == 0 || count == 0) return 0;
  if (i == count) return count - 1;
  const float below = std::next(p.levels.begin(), static_cast<std::ptrdiff_t>(i - 1))->first;
  const float above = std::next(p.levels.begin(), static_cast<std::ptrdiff_t>(i))->first;
  return std::fabs(price - below) <= std::fabs(above - price) ? i - 1 : i;
}

// Four rows on either side of the nearest one. The window is cut at the ends rather than shifted:
// n = 10 of 100 gives [6, 15), n = 2 gives [0, 7).
std::pair<std::size_t, std::size_t> profile_table_rows(std::size_t n, std::size_t count) {
  return {n >= 4 ? n - 4 : 0, std::min(n + 5, count)};
}

std::string_view profile_level_role(const chart_types::VolumeProfile& p, float price) {
  // Half a row either way counts as a match. The floor keeps the tolerance above zero, so an exact
  // match passes the strict comparisons even when row_height is 0.
  const float tol = std::max(p.row_height, kProfileTiny) / 2.0f;
  // The order of the tests decides when the marks share a row: POC wins over VAH, and VAH over
  // VAL.
  if (std::fabs(price - p.poc) < tol) return "POC";
  if (std::fabs(price - p.vah) < tol) return "VAH";
  if (std::fabs(price - p.val) < tol) return "VAL";
  if (p.val < price && price < p.vah) return "in VA";
  return "";
}

Point profile_table_origin(Rect area, float price_h, Point ptr, std::size_t rows, float width) {
  // Must agree with the height in draw_hover_table_frame: 13 points per row and 25 for header and
  // padding.
  const float th = 13.0f * static_cast<float>(rows) + 25.0f;
  float x = ptr.x + 18.0f;
  // Flips to the pointer's left when the right side is too narrow: with the edge at 1000, pointer
  // 800 and width 286, 818 would end at 1104, so x becomes 496.
  if (x + width > area.right) x = std::max(area.left + 2.0f, ptr.x - 18.0f - width);
  // Kept above the pane's bottom; a table taller than the price pane starts at its top and runs
  // on over the panes below rather than over the toolbar above.
  const float y = std::max(std::min(ptr.y - th / 2.0f, area.top + price_h - th - 2.0f), area.top + 2.0f);
  return {x, y};
}

std::size_t profile_table_room(float price_h) {
  // The table's header and a 2-point margin at the top and at the bottom.
  const float rows = std::floor((price_h - 25.0f - 4.0f) / 13.0f);
  // A pane too short for one row, or a NaN height, yields 0. The cap comes before the cast because
  // converting a float beyond the integer's range is undefined.
  return rows >= 1.0f ? static_cast<std::size_t>(std::min(rows, 1e6f)) : 0;
}

// Drops one row at a time from the side reaching further from focus; on a tie the upper end goes.
// [6, 15) with focus 10 and room 4 ends as [8, 12). Focus stays inside unless room is 0, which
// empties the range.
std::pair<std::size_t, std::size_t> profile_table_fit(std::size_t first, std::size_t end, std::size_t focus,
                                                      std::size_t room) {
  if (end <= first) return {first, first};
  focus = std::clamp(focus, first, end - 1);
  while (end - first > room) {
    if (focus - first > end - 1 - focus)
      ++first;
    else
      --end;
  }
  return {first, end};
}

std::vector<float> draw_hover_table_frame(ImDrawList* dl, Point o, float width, std::size_t rows,
                                          std::span<const float> widths, std::span<const char* const> heads,
                                          std::uint32_t dim) {
  const float th = 13.0f * static_cast<float>(rows) + 25.0f;
  dl->AddRectFilled(ImVec2(o.x, o.y + 2.0f), ImVec2(o.x + width, o.y + th + 2.0f), IM_COL32(0, 0, 0, 140), 3.0f);
  dl->AddRectFilled(ImVec2(o.x, o.y), ImVec2(o.x + width, o.y + th), col(kit::Color{9, 13, 21, 240}), 3.0f);
  dl->AddRect(ImVec2(o.x, o.y), ImVec2(o.x + width, o.y + th), col(kit::Color{72, 88, 121, 160}), 3.0f);
  std::vector<float> rights(std::min(widths.size(), heads.size()));
  float x = o.x + 5.0f;
  for (std::size_t c = 0; c < rights.size(); ++c) {
    // Advances x by the column's width, then backs off 3 points: from an origin of 0, widths 68
    // and 54 give right edges 70 and 124.
    rights[c] = (x += widths[c]) - 3.0f;
    draw_text_anchored(dl, 9.5f, rights[c], o.y + 9.0f, dim, heads[c], 1.0f, 0.0f);
  }
  dl->AddLine(ImVec2(o.x + 5.0f, o.y + 21.0f), ImVec2(o.x + width - 5.0f, o.y + 21.0f),
              col(kit::Color{47, 55, 77, 120}), 0.7f);
  return rights;
}

void draw_hover_table_band(ImDrawList* dl, Point o, float width, float row_top, kit::Color c) {
  // The band is 12 points tall and rows are 13 apart, so neighbouring bands never touch.
  dl->AddRectFilled(ImVec2(o.x + 1.5f, row_top - 1.0f), ImVec2(o.x + width - 1.5f, row_top + 11.0f), col(c), 1.0f);
}

namespace {

void draw_volume_profile_level_table(PanelFrame& f, const chart_types::VolumeProfile& prof,
                                     const chart_types::VpvrSettings& s) {
  const Rect& a = f.layout.plot;
  const ChartViewport& v = f.st.viewport;
  const float ph = price_height(v);
  // price_height divides the pointer's offset below, so it must be positive.
  if (!ImGui::IsMousePosValid() || !ImGui::IsWindowHovered() || prof.levels.empty() || !(ph > 0.0f)) return;
  const ImVec2 m = ImGui::GetIO().MousePos;
  if (m.x < a.left || m.x > a.right || m.y < a.top || m.y > a.bottom) return;
  // Inverts y_of from volume_profile_geometry, using the same price height so that the row under
  // the pointer is the one found.
  const float price = v.price_min + (v.price_max - v.price_min) * (1.0f - (m.y - a.top) / ph);
  const std::size_t n = profile_nearest_level(prof, price);
  const auto [listed0, listed1] = profile_table_rows(n, prof.levels.size());
  const auto [r0, r1] = profile_table_fit(listed0, listed1, n, profile_table_room(ph));
  // No row fits in this pane, so not even the frame is drawn.
  if (r0 == r1) return;
  std::vector<std::pair<float, chart_types::VolumeProfileLevel>> rows(
      std::next(prof.levels.begin(), static_cast<std::ptrdiff_t>(r0)),
      std::next(prof.levels.begin(), static_cast<std::ptrdiff_t>(r1)));
  // The tint is relative to the busiest listed row, not to the whole profile.
  float vmax = kProfileTiny;
  for (const auto& [pr, l] : rows) vmax = std::max(vmax, l.buy + l.sell);
  const Point o = profile_table_origin(a, ph, {m.x, m.y}, rows.size());
  ImDrawList* dl = f.dl;
  const ImU32 value = col(f.theme.text0), dim = col(f.theme.text2);
  // The column widths add up to 276; with 5 points on each side that makes the 286 that
  // profile_table_origin assumes by default.
  const auto rights = draw_hover_table_frame(dl, o, 286.0f, rows.size(), std::array{68.0f, 54.0f, 54.0f, 54.0f, 46.0f},
                                             std::array{"Price", "Buy", "Sell", "\u0394", "Role"}, dim);
  ImFont* mono = ui::find_font(ui::FontFamily::Monospace, 10.0f);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::size_t level_index = r1 - 1 - r;  // highest price at the top
    const auto& [pr, l] = rows[level_index - r0];
    const float top = o.y + 20.0f + 13.0f * static_cast<float>(r), cy = top + 6.5f;
    // Alpha grows with the row's share of vmax, up to 70: volume 50 against 200 gives 17. The
    // highlight goes over this tint and the text over both.
    if (l.buy + l.sell > 0.0f)
      draw_hover_table_band(dl, o, 286.0f, top,
                            kit::at_alpha({80, 180, 220, 255},
                                          static_cast<std::uint8_t>(std::min(1.0f, (l.buy + l.sell) / vmax) * 70.0f)));
    const bool hi = level_index == n;
    if (hi) draw_hover_table_band(dl, o, 286.0f, top, kit::Color{42, 72, 127, 75});
    draw_text_anchored(dl, 10.0f, rights[0], cy, hi ? IM_COL32(255, 240, 180, 255) : value, format_price(pr), 1.0f,
                       0.5f, mono);
    draw_text_anchored(dl, 10.0f, rights[1], cy, l.buy > 0 ? col(profile_color(s.buy_color)) : dim,
                       format_volume_short(l.buy), 1.0f, 0.5f, mono);
    draw_text_anchored(dl, 10.0f, rights[2], cy, l.sell > 0 ? col(profile_color(s.sell_color)) : dim,
                       format_volume_short(l.sell), 1.0f, 0.5f, mono);
    const float d = l.buy - l.sell;
    if (std::fabs(d) < 0.000001f)
      draw_text_anchored(dl, 10.0f, rights[3], cy, dim, "\u2014", 1.0f, 0.5f, mono);
    else
      draw_text_anchored(dl, 10.0f, rights[3], cy, col(profile_color(d > 0 ? s.buy_color : s.sell_color)),
                         fmt::format("{:+.2f}", d), 1.0f, 0.5f, mono);
    const std::string_view role = profile_level_role(prof, pr);
    // Compares the strings profile_level_role returns, so a renamed role would fall through to the
    // value area colour.
    const ImU32 rc = role == "POC"     ? col(profile_color(s.poc_color))
                     : role == "in VA" ? dim
                                       : col(profile_color(s.va_color));
    if (!role.empty()) draw_text_anchored(dl, 10.0f, rights[4], cy, rc, role, 1.0f, 0.5f, mono);
  }
}

}  // namespace

bool draw_volume_profile(PanelFrame& f) {
  ChartViewState& st = f.st;
  ChartStudies& ss = st.studies;
  // The test for an empty series also protects time.back() below. These early exits leave an older
  // vpvr_profile in place, so the caller must go by the return value before asking for the hover
  // table.
  if (is_chart_type(st.chart_type, chart_types::ChartType::Footprint) ||
      is_chart_type(st.chart_type, chart_types::ChartType::Heatmap) || !ss.vpvr_enabled || !ss.vpvr_settings ||
      f.series.empty())
    return false;
  const ChartViewport& v = st.viewport;
  const std::uint64_t n = f.series.size();
  // The viewport may start beyond the last bar, so its first index is capped at the series size.
  const std::uint64_t first = std::min<std::uint64_t>(n, v.first_index);
  const std::uint64_t end = renderer::visible_end(v, n);
  if (first >= end) return false;
  // The forming bar's trades change the profile: its change counter is part of the key.
  const VpvrKey key{n, f.series.change_count, first, end, vpvr_settings_key(*ss.vpvr_settings), f.series.time.back()};
  if (!ss.vpvr_profile || ss.vpvr_key != key) {
    auto prof = chart_types::volume_profile_for_range(f.series, first, end, *ss.vpvr_settings);
    if (prof.levels.empty()) {
      // Without a stored profile the next frame computes again, whatever the key says.
      ss.vpvr_profile.reset();
      return false;
    }
    ss.vpvr_profile = std::make_shared<const chart_types::VolumeProfile>(std::move(prof));
    ss.vpvr_key = key;
  }
  const Rect& p = f.layout.plot;
  // Laid out afresh each frame with the current settings, so colour changes and vertical scaling
  // need no recomputed profile.
  const ProfileGeometry g =
      volume_profile_geometry(*ss.vpvr_profile, *ss.vpvr_settings, p, price_height(v), v.price_min, v.price_max);
  f.dl->PushClipRect(ImVec2(p.left, p.top), ImVec2(p.right, p.bottom), true);
  for (const ProfileRect& r : g.rects) f.dl->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), col(r.color));
  if (g.poc_y)
    f.dl->AddLine(ImVec2(p.left, *g.poc_y), ImVec2(p.right, *g.poc_y), col(profile_color(ss.vpvr_settings->poc_color)),
                  g.poc_width);
  const bool right = ss.vpvr_settings->origin == chart_types::VpvrOrigin::Right;
  for (const ProfileTag& t : g.tags) {
    // A small tag at the profile's anchor edge.
    const float x0 = right ? p.right - 30.0f : p.left + 2.0f;
    f.dl->AddRectFilled(ImVec2(x0, t.y - 7.0f), ImVec2(x0 + 28.0f, t.y + 7.0f), col(t.color), 2.0f);
    draw_text_anchored(f.dl, 9.0f, x0 + 14.0f, t.y, IM_COL32_WHITE, t.text, 0.5f, 0.5f);
  }
  f.dl->PopClipRect();
  return true;
}

void draw_volume_profile_hover_table(PanelFrame& f) {
  const ChartStudies& ss = f.st.studies;
  if (ss.vpvr_profile && ss.vpvr_settings) draw_volume_profile_level_table(f, *ss.vpvr_profile, *ss.vpvr_settings);
}

}  // namespace korvane::chart
