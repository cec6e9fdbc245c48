/*
 * Draws one profile per session over the price pane and, separately, a table of the price rows
 * near the pointer. draw_tpo_overlay finds the visible bars, widens them back to the opening of
 * the first session, rebuilds the cached profiles when their key has changed, and paints them once
 * for each part of the pane outside the legend. draw_tpo_hover_table reads that same cache later
 * in the frame, so it has to follow the overlay. Rows are addressed by whole-number keys, price
 * divided by row height, and both the table and the row roles compare keys rather than prices.
 */
#include "korvane-app/chart/overlays/tpo_overlay.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>

#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/glow_line.h"
#include "korvane-app/chart/overlays/legend.h"
#include "korvane-app/chart/overlays/volume_profile_overlay.h"
#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/chart/toolbar/label_helpers.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/theme.h"
#include "korvane-core/kit/siphash.h"

namespace korvane::chart {

namespace {

using chart_types::TpoSettings;
constexpr float kTpoOverlayTiny = 1.1920929e-7f;

// Division rounded towards minus infinity, where plain C++ division truncates towards zero:
// floor_div(-1, 10) is -1, not 0. Session starts need this for times before the epoch, or before
// the weekly anchor. b must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Study colours are stored with straight alpha; everything painted from the settings passes
// through here to be premultiplied first.
kit::Color held(chart_types::StudyColor c) { return kit::premultiply({c.r, c.g, c.b, c.a}); }

// The machine's present offset from UTC, daylight saving included. This one value is applied to
// whichever bar is asked about, whatever the offset was on that bar's date.
std::int64_t system_offset_ms() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
}

// A dashed horizontal line: dashes 6 long every 10, the last one cut at x1.
void tpo_dashes(ImDrawList* dl, float x0, float x1, float y, float w, ImU32 c) {
  for (float x = x0; x < x1; x += 10.0f) dl->AddLine(ImVec2(x, y), ImVec2(std::min(x + 6.0f, x1), y), c, w);
}

// A level tag is left out where its box would lie under the legend block, which is drawn over
// the overlays: the two texts would run into each other. Its line stays.
void paint_tpo_tag(ImDrawList* dl, std::string_view text, float x, float y, kit::Color colour, const ImVec4& legend) {
  ImFont* font = ImGui::GetFont();
  const ImVec2 ts = font->CalcTextSizeA(10.5f, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  const ImVec2 a(x, y - (ts.y + 3.0f) / 2.0f), b(x + ts.x + 8.0f, y + (ts.y + 3.0f) / 2.0f);
  // The legend box is held as left, top, right, bottom in x, y, z, w. The extra pixel on b.y
  // counts the shadow, which is drawn one pixel lower than the tag.
  if (a.x < legend.z && b.x > legend.x && a.y < legend.w && b.y + 1.0f > legend.y) return;
  dl->AddRectFilled(ImVec2(a.x, a.y + 1.0f), ImVec2(b.x, b.y + 1.0f), IM_COL32(0, 0, 0, 140), 2.5f);
  dl->AddRectFilled(a, b, col(kit::Color{11, 15, 23, 235}), 2.5f);
  dl->AddRect(a, b, col(colour), 2.5f);
  dl->AddText(font, 10.5f, ImVec2(x + 4.0f, a.y + 1.5f), col(colour), text.data(), text.data() + text.size());
}

}  // namespace

// The two parts never overlap, so translucent fills painted once per part are not blended twice. A
// pane of 800 by 400 with a 200 by 50 box at its corner gives 200..800 by 0..50, then 0..800 by
// 50..400. The negated comparisons also send a NaN edge to the whole-pane case, and a box wider
// than the pane leaves an empty first part.
std::array<Rect, 2> pane_outside_box(const Rect& pane, const Rect& box) {
  if (!(box.right > pane.left) || !(box.bottom > pane.top) || !(box.left <= pane.left) || !(box.top <= pane.top))
    return {pane, Rect{pane.left, pane.bottom, pane.right, pane.bottom}};
  const float right = std::min(box.right, pane.right), bottom = std::min(box.bottom, pane.bottom);
  return {Rect{right, pane.top, pane.right, bottom}, Rect{pane.left, bottom, pane.right, pane.bottom}};
}

std::int64_t tpo_session_start(std::int64_t t, const TpoSettings& s, std::int64_t local_offset_ms) {
  using K = chart_types::TpoTimezone::Kind;
  if (s.alignment == chart_types::TpoAlignment::CustomMinutes) {
    // Custom sessions are counted from the epoch and ignore the time zone. With 90 minutes l is
    // 5,400,000, so t = 6,000,000 belongs to the session opened at 5,400,000. A length of zero is
    // raised to one minute, which keeps the division valid.
    const std::int64_t l = std::max<std::int64_t>(s.custom_session_minutes, 1) * 60000;
    return floor_div(t, l) * l;
  }
  const std::int64_t u = s.timezone.kind == K::Utc     ? 0
                         : s.timezone.kind == K::Local ? local_offset_ms
                                                       : std::int64_t{s.timezone.minutes} * 60000;
  // The epoch fell on a Thursday, so the first Monday after it is four days (345,600,000 ms)
  // later; shifting by that before and after the floor makes weeks open on Monday. For t = 0 in
  // UTC the floor gives -1 and the result is -259,200,000, the Monday three days earlier.
  if (s.alignment == chart_types::TpoAlignment::Weekly)
    return floor_div(t + u - 345600000, 604800000) * 604800000 + 345600000 - u;
  // The time is moved to zone time, floored to midnight and moved back. At UTC+2 (u = 7,200,000),
  // t = 82,800,000 becomes 90,000,000, floors to 86,400,000 and returns 79,200,000, which is 22:00
  // UTC.
  return floor_div(t + u, 86400000) * 86400000 - u;
}

// Part of the cache key in draw_tpo_overlay. A new setting that changes how profiles are built
// must be written here too, or changing it would leave the old profiles on screen.
std::uint64_t tpo_settings_fingerprint(const TpoSettings& s) {
  kit::SipHasher13 h;
  h.write_u8(static_cast<std::uint8_t>(s.alignment));
  for (std::uint32_t x : {s.period_minutes, s.custom_session_minutes, s.row_count, s.ib_periods, s.min_tail_length})
    h.write_u32(x);
  h.write_bool(s.fixed_ticks);
  h.write_f32(s.tick_size);
  h.write_f32(s.va_pct);
  h.write_u8(static_cast<std::uint8_t>(s.timezone.kind));
  // Minutes left over from a fixed offset have no effect in the other zone kinds, so they are
  // hashed as 0 there and cause no needless rebuild.
  h.write_i32(s.timezone.kind == chart_types::TpoTimezone::Kind::FixedOffsetMinutes ? s.timezone.minutes : 0);
  return h.finish();
}

// Period 27 is 'b' and period 53 is '1'; from 62 on all periods share one sign and can no longer
// be told apart by letter.
char tpo_letter(std::uint32_t p) {
  if (p < 26) return static_cast<char>('A' + p);
  if (p < 52) return static_cast<char>('a' + (p - 26));
  if (p < 62) return static_cast<char>('0' + (p - 52));
  return '#';
}

namespace {

// The nearest row to a price: 100.26 with rows of 0.5 is 200.52, so key 201. The floor on the row
// height prevents division by zero. NaN becomes key 0 and huge values are clamped just inside the
// 64-bit range, because converting a double that does not fit is undefined.
std::int64_t key_of(float price, float row_height) {
  const double k = std::round(static_cast<double>(price) / std::max(row_height, kTpoOverlayTiny));
  if (std::isnan(k)) return 0;
  return static_cast<std::int64_t>(std::clamp(k, -9.2e18, 9.2e18));
}

}  // namespace

// The order of the tests is the precedence when a row has several roles: a row that is both the
// point of control and the value-area high reads "POC", and a row with one letter inside a tail
// reads as the tail, not as "single".
std::string_view tpo_row_role(const chart_types::TpoSession& s, std::int64_t key) {
  const float rh = s.row_height;
  if (key == key_of(s.poc, rh)) return "POC";
  if (key == key_of(s.vah, rh)) return "VAH";
  if (key == key_of(s.val, rh)) return "VAL";
  if (key == key_of(s.ib_high, rh)) return "IB\u2191";
  if (key == key_of(s.ib_low, rh)) return "IB\u2193";
  auto in_tail = [&](const chart_types::TpoTail& t) {
    return t.present && key >= key_of(t.low, rh) && key <= key_of(t.high, rh);
  };
  if (in_tail(s.top_tail)) return "B-tail";
  if (in_tail(s.bottom_tail)) return "S-tail";
  if (auto it = s.rows.find(key); it != s.rows.end() && it->second.letters.size() == 1) return "single";
  return "";
}

const chart_types::TpoSession* tpo_session_at(std::span<const chart_types::TpoSession> sessions, const ChartViewport& v,
                                              float left, float x) {
  for (const chart_types::TpoSession& pr : sessions) {
    // A session runs from half a bar before its first bar's centre to half a bar after its last
    // one's. end_index is exclusive: first 10, end 15 and a spacing of 8 span 40 pixels. The test
    // for 0 stops the subtraction from wrapping, and the maximum keeps at least one bar.
    // paint_tpo_sessions uses the same edges, so pointer and drawing agree.
    const float J = bar_center_x(v, static_cast<double>(pr.first_index), left) - v.bar_spacing / 2.0f;
    const float K =
        bar_center_x(v, static_cast<double>(std::max(pr.first_index, pr.end_index == 0 ? 0 : pr.end_index - 1)), left) +
        v.bar_spacing / 2.0f;
    if (x >= J && x <= K) return &pr;
  }
  return nullptr;
}

namespace {

void draw_tpo_level_table(PanelFrame& f, std::span<const chart_types::TpoSession> sessions, const TpoSettings& s) {
  const Rect& a = f.layout.plot;
  const ChartViewport& v = f.st.viewport;
  const float ph = price_height(v);
  if (!ImGui::IsMousePosValid() || !ImGui::IsWindowHovered() || sessions.empty() || !(ph > 0.0f)) return;
  const ImVec2 m = ImGui::GetIO().MousePos;
  if (m.x < a.left || m.x > a.right || m.y < a.top || m.y > a.bottom) return;
  const chart_types::TpoSession* pr = tpo_session_at(sessions, v, a.left, m.x);
  if (pr == nullptr) return;
  // The inverse of the price axis: with 100..200 over 400 pixels, a pointer 100 pixels below the
  // top reads 100 + 100 * 0.75 = 175.
  const float price = v.price_min + (v.price_max - v.price_min) * (1.0f - (m.y - a.top) / ph);
  const std::int64_t k = key_of(price, pr->row_height);
  std::vector<std::pair<std::int64_t, const chart_types::TpoRow*>> rows;
  // Takes up to four keys on either side of the pointer's row, nine at most. Keys without a row
  // are simply absent, so the list can have gaps or be empty.
  for (auto it = pr->rows.lower_bound(k - 4); it != pr->rows.end() && it->first <= k + 4; ++it)
    rows.emplace_back(it->first, &it->second);
  // The row under the pointer may not exist, so the closest one present is what the table is
  // fitted around when the pane is too low for all the rows.
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (std::abs(rows[i].first - k) < std::abs(rows[nearest].first - k)) nearest = i;
  const auto [r0, r1] = profile_table_fit(0, rows.size(), nearest, profile_table_room(ph));
  // The tail is erased before the head; the other way round, r1 would no longer index the same
  // row.
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(r1), rows.end());
  rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(r0));
  if (rows.empty()) return;
  std::reverse(rows.begin(), rows.end());  // highest price first
  const Point o = profile_table_origin(a, ph, {m.x, m.y}, rows.size(), 304.0f);
  ImDrawList* dl = f.dl;
  const ImU32 text = col(f.theme.text0), dim = col(f.theme.text2);
  const auto rights = draw_hover_table_frame(dl, o, 304.0f, rows.size(), std::array{68.0f, 84.0f, 34.0f, 56.0f, 52.0f},
                                             std::array{"Price", "Letters", "n", "Vol", "Role"}, dim);
  // Starting from a tiny value instead of zero keeps the division below defined when none of the
  // rows has volume.
  float vmax = kTpoOverlayTiny;
  for (const auto& [key, row] : rows) vmax = std::max(vmax, row->volume);
  ImFont* mono = ui::find_font(ui::FontFamily::Monospace, 10.0f);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& [key, row] = rows[i];
    const float y = o.y + 20.0f + 13.0f * static_cast<float>(i), cy = y + 6.5f;
    if (row->volume > 0.0f)
      draw_hover_table_band(
          dl, o, 304.0f, y,
          kit::at_alpha({80, 180, 220, 255}, static_cast<std::uint8_t>(70.0f * std::min(row->volume / vmax, 1.0f))));
    const bool hovered = key == k;
    if (hovered) draw_hover_table_band(dl, o, 304.0f, y, kit::Color{42, 72, 127, 75});
    draw_text_anchored(dl, 10.0f, rights[0], cy, hovered ? IM_COL32(255, 240, 180, 255) : text,
                       format_price(static_cast<float>(key) * pr->row_height), 1.0f, 0.5f, mono);
    std::string letters;
    // At most ten letters are spelled out to fit the column; the count beside them is still the
    // full number.
    for (std::size_t j = 0; j < row->letters.size() && j < 10; ++j) letters += tpo_letter(row->letters[j]);
    draw_text_anchored(dl, 10.0f, rights[1], cy, col(held(s.letter_mid_color)), letters, 1.0f, 0.5f, mono);
    draw_text_anchored(dl, 10.0f, rights[2], cy, text, fmt::format("{}", row->letters.size()), 1.0f, 0.5f, mono);
    draw_text_anchored(dl, 10.0f, rights[3], cy, row->volume > 0.0f ? text : dim, format_volume_short(row->volume),
                       1.0f, 0.5f, mono);
    const std::string_view role = tpo_row_role(*pr, key);
    const ImU32 rc = role == "POC"                    ? col(held(s.poc_color))
                     : role == "VAH" || role == "VAL" ? col(held(s.va_edge_color))
                     : role == "B-tail"               ? col(held(s.tail_buy_color))
                     : role == "S-tail"               ? col(held(s.tail_sell_color))
                     : role == "single"               ? col(held(s.single_print_color))
                     : role.starts_with("IB")         ? col(held(s.ib_color))
                                                      : dim;
    if (!role.empty()) draw_text_anchored(dl, 10.0f, rights[4], cy, rc, role, 1.0f, 0.5f, mono);
  }
}

// The profiles over one part of the pane, clipped to it by the caller.
void paint_tpo_sessions(PanelFrame& f, const TpoSettings& s, const Rect& region) {
  const ChartViewState& st = f.st;
  const ChartStudies& ss = st.studies;
  const ChartViewport& v = st.viewport;
  const Rect& p = f.layout.plot;
  const float h = price_height(v);
  // std::clamp passes NaN through, so an invalid width is replaced by the smallest one beforehand.
  const float pw = std::isnan(s.profile_width) ? 0.1f : std::clamp(s.profile_width, 0.1f, 1.0f);
  const float vw = std::isnan(s.volume_width) ? 0.05f : std::clamp(s.volume_width, 0.05f, 0.8f);
  auto y_of = [&](float price) { return price_to_y(v, price, p.top); };
  ImDrawList* dl = f.dl;
  // The badges run in one row under the legend block (or its button when hidden): at the pane's
  // top they lay their text over the symbol line and the bar's values.
  const float badge_top = p.top + legend_height(st) + 2.0f;
  const ImVec4 legend(p.left, p.top, st.studies.legend_right, p.top + legend_height(st));
  for (const chart_types::TpoSession& pr : *ss.tpo_profiles) {
    const float J = bar_center_x(v, static_cast<double>(pr.first_index), p.left) - v.bar_spacing / 2.0f;
    const float K =
        bar_center_x(v, static_cast<double>(std::max(pr.first_index, pr.end_index == 0 ? 0 : pr.end_index - 1)),
                     p.left) +
        v.bar_spacing / 2.0f;
    // Sessions wholly outside this part of the pane are skipped; the clip rectangle would hide
    // them anyway, but only after their rows had been worked through.
    if (K <= region.left || J >= region.right) continue;
    // A narrow session is still drawn at least 8 pixels wide. A divides its two halves: letters or
    // blocks run from J to A, volume bars start at A. With J = 100, w = 200, pw = 0.6 and vw =
    // 0.2, A is 220 and the longest volume bar ends at 260.
    const float w = std::max({K - J, v.bar_spacing, 8.0f});
    const float A = J + pw * w;
    // The row with the most letters decides the cell width for the whole session, so columns line
    // up between rows. Starting at 1 avoids dividing by zero for a session without letters.
    std::size_t most = 1;
    for (const auto& [k, row] : pr.rows) most = std::max(most, row.letters.size());
    // One row's share of the price range in pixels, held between 3 and 16: rows of 0.5 in a range
    // of 50 over 400 pixels are 4 high.
    const float cell_h =
        std::clamp(std::max(pr.row_height, kTpoOverlayTiny) / std::max(v.price_max - v.price_min, kTpoOverlayTiny) * h,
                   3.0f, 16.0f);
    // With 120 pixels for 30 letters a cell is 4 wide, which is just enough for text; any narrower
    // and the row falls back to blocks.
    const float cell_w = std::clamp(pw * w / static_cast<float>(most), 2.0f, 6.5f);
    const bool letters = s.show_letters && cell_w >= 4.0f;
    // One cell of slack on either side keeps rows that are only partly inside the region; the clip
    // rectangle trims them.
    auto visible = [&](float y) { return y >= region.top - cell_h && y <= region.bottom + cell_h; };
    if (s.show_session_separators)
      dl->AddLine(ImVec2(J, p.top), ImVec2(J, p.bottom), col(held(s.session_separator_color)), 0.8f);
    if (s.show_value_area && pr.vah >= pr.val) {
      dl->AddRectFilled(ImVec2(J, y_of(pr.vah)), ImVec2(A, y_of(pr.val)), col(held(s.va_color)));
      for (float price : {pr.vah, pr.val})
        dl->AddLine(ImVec2(J, y_of(price)), ImVec2(A, y_of(price)), col(held(s.va_edge_color)), 1.0f);
    }
    if (s.show_single_prints)
      for (float price : pr.single_prints) {
        const float y = y_of(price);
        if (visible(y))
          dl->AddRectFilled(ImVec2(J, y - cell_h / 2), ImVec2(A, y + cell_h / 2), col(held(s.single_print_color)));
      }
    const float period_n = static_cast<float>(std::max<std::uint32_t>(pr.period_count, 1));
    auto class_colour = [&](std::uint32_t period) {
      // Colour follows the period's place in the session, by thirds: of 12 periods, period 3
      // (0.25) is early, 6 (0.5) is middle and 8 (0.67) is late. The letter branch below repeats
      // these limits and has to stay in step with them.
      const float r = static_cast<float>(period) / period_n;
      return r < 0.33f ? held(s.letter_down_color) : r > 0.66f ? held(s.letter_up_color) : held(s.letter_mid_color);
    };
    // The three class lines are padded with spaces to line up: only a fixed advance keeps them so.
    ImFont* font = ui::find_font(ui::FontFamily::Monospace, std::max(cell_w, 5.5f));
    if (font == nullptr) font = ImGui::GetFont();
    float max_volume = kTpoOverlayTiny;
    for (const auto& [k, row] : pr.rows) max_volume = std::max(max_volume, row.volume);
    for (const auto& [k, row] : pr.rows) {
      const float y = y_of(static_cast<float>(k) * pr.row_height);
      if (!visible(y)) continue;
      const std::size_t shown = s.compressed ? std::min<std::size_t>(row.letters.size(), 1) : row.letters.size();
      std::string lines[3];
      for (std::size_t i = 0; i < shown; ++i) {
        const float cx = J + (static_cast<float>(i) + 0.5f) * cell_w;
        // Cells have a minimum width, so a long row can need more room than its session has;
        // columns centred beyond A are dropped rather than run into the volume bars.
        if (cx > A) break;
        const std::uint32_t period = row.letters[i];
        if (letters) {
          const float r = static_cast<float>(period) / period_n;
          const int cls = r < 0.33f ? 0 : r > 0.66f ? 2 : 1;
          // Each letter goes into the line of its class and a space into the other two, so the
          // three lines can be drawn on top of each other in three colours. Periods 0, 6 and 11 of
          // 12 give "A  ", " G " and "  L".
          for (int c = 0; c < 3; ++c) lines[c] += c == cls ? tpo_letter(period) : ' ';
        } else {
          const float hw = std::max(0.45f * cell_w, 1.0f), hh = std::max(0.45f * cell_h, 1.0f);
          dl->AddRectFilled(ImVec2(cx - hw, y - hh), ImVec2(cx + hw, y + hh), col(class_colour(period)));
        }
      }
      if (letters) {
        const kit::Color cc[3] = {held(s.letter_down_color), held(s.letter_mid_color), held(s.letter_up_color)};
        const float size = std::max(cell_w, 5.5f);
        for (int c = 0; c < 3; ++c)
          if (lines[c].find_first_not_of(' ') != std::string::npos)
            dl->AddText(font, size, ImVec2(J + 2.0f, y - size / 2.0f), col(cc[c]), lines[c].c_str());
      }
      if (s.show_volume_profile && row.volume > 0.0f)
        dl->AddRectFilled(ImVec2(A, y - cell_h / 2), ImVec2(A + row.volume / max_volume * w * vw, y + cell_h / 2),
                          col(held(s.volume_color)));
    }
    // Stricter than visible and measured on the whole pane, not the region: a level line and its
    // tag appear only when the price itself lies within the pane.
    auto inside = [&](float y) { return y > p.top && y < p.bottom; };
    if (s.show_poc && std::isfinite(pr.poc) && inside(y_of(pr.poc))) {
      dl->AddLine(ImVec2(J, y_of(pr.poc)), ImVec2(K, y_of(pr.poc)), col(held(s.poc_color)), 1.5f);
      paint_tpo_tag(dl, "POC", J + 2.0f, y_of(pr.poc), held(s.poc_color), legend);
    }
    // A value area whose bounds are NaN or reversed fails this test, so neither line is drawn.
    if (pr.vah >= pr.val) {
      for (auto [on, price, tag] :
           {std::tuple{s.show_vah_line, pr.vah, "VAH"}, std::tuple{s.show_val_line, pr.val, "VAL"}})
        if (on && inside(y_of(price))) {
          tpo_dashes(dl, J, K, y_of(price), 1.2f, col(held(s.va_edge_color)));
          paint_tpo_tag(dl, tag, J + 2.0f, y_of(price), held(s.va_edge_color), legend);
        }
    }
    if (s.show_range_lines && pr.high > pr.low)
      for (auto [price, tag] : {std::pair{pr.high, "PH"}, std::pair{pr.low, "PL"}})
        if (inside(y_of(price))) {
          tpo_dashes(dl, J, K, y_of(price), 1.0f, col(held(s.range_line_color)));
          paint_tpo_tag(dl, tag, J + 2.0f, y_of(price), held(s.range_line_color), legend);
        }
    // The initial balance is a bracket at the session's right edge: two 5-pixel ticks joined by a
    // vertical line one pixel inside K.
    if (s.show_initial_balance && pr.ib_high > pr.ib_low) {
      const ImU32 c = col(held(s.ib_color));
      const float y0 = y_of(pr.ib_high), y1 = y_of(pr.ib_low);
      dl->AddLine(ImVec2(K - 5.0f, y0), ImVec2(K, y0), c, 1.5f);
      dl->AddLine(ImVec2(K - 5.0f, y1), ImVec2(K, y1), c, 1.5f);
      dl->AddLine(ImVec2(K - 1.0f, y0), ImVec2(K - 1.0f, y1), c, 1.5f);
      paint_tpo_tag(dl, "IB", K - 26.0f, (y0 + y1) / 2.0f, held(s.ib_color), legend);
    }
    // Tails run 3 pixels left of the session's edge, clear of the first letter column.
    if (s.show_tails) {
      if (pr.top_tail.present)
        dl->AddLine(ImVec2(J - 3.0f, y_of(pr.top_tail.high)), ImVec2(J - 3.0f, y_of(pr.top_tail.low)),
                    col(held(s.tail_buy_color)), 2.0f);
      if (pr.bottom_tail.present)
        dl->AddLine(ImVec2(J - 3.0f, y_of(pr.bottom_tail.high)), ImVec2(J - 3.0f, y_of(pr.bottom_tail.low)),
                    col(held(s.tail_sell_color)), 2.0f);
    }
    // Badge text is laid out at an estimated 6 pixels per byte, not measured. A label of 12 bytes
    // therefore needs a session at least 7 + 72 + 7 = 86 pixels wide. The middle dot takes two
    // bytes, which makes the estimate slightly generous.
    const std::string day_label =
        fmt::format("{} \u00B7 {}p", chart_types::tpo_day_type_label(pr.day_type), pr.period_count);
    // A session a few bars wide has no room for its badge: the text would run over the next
    // session or the chart's legend.
    if (s.show_day_type_label && J + 7.0f + 6.0f * static_cast<float>(day_label.size()) <= K - 7.0f) {
      dl->AddRectFilled(ImVec2(J + 1.0f, badge_top), ImVec2(K - 1.0f, badge_top + 16.0f),
                        col(kit::Color{14, 17, 26, 180}), 2.0f);
      dl->AddRect(ImVec2(J + 1.0f, badge_top), ImVec2(K - 1.0f, badge_top + 16.0f), col(kit::Color{62, 77, 106, 120}),
                  2.0f, 0, 0.7f);
      using D = chart_types::TpoDayType;
      const kit::Color dc = pr.day_type == D::Normal               ? f.theme.text1
                            : pr.day_type == D::NormalVariation    ? held(s.va_edge_color)
                            : pr.day_type == D::Trend              ? held(s.tail_buy_color)
                            : pr.day_type == D::Neutral            ? held(s.ib_color)
                            : pr.day_type == D::DoubleDistribution ? held(s.tail_sell_color)
                                                                   : f.theme.text2;
      draw_text_anchored(dl, 9.5f, J + 7.0f, badge_top + 8.0f, col(dc), day_label, 0.0f, 0.5f);
      float x = J + 7.0f + 6.0f * static_cast<float>(day_label.size()) + 12.0f;
      const std::tuple<const char*, float, kit::Color> figures[] = {
          {"R", pr.high - pr.low, f.theme.text1},
          {"VA", std::max(pr.vah - pr.val, 0.0f), held(s.va_edge_color)},
          {"IB", std::max(pr.ib_high - pr.ib_low, 0.0f), held(s.ib_color)}};
      // Figures are added from the left while they fit; the first that would pass the right margin
      // ends the row, so a later, shorter one never takes its place.
      for (const auto& [name, value, c] : figures) {
        const std::string text = toolbar::format_axis_price(value);
        const float name_w = 6.0f * static_cast<float>(std::char_traits<char>::length(name));
        if (x + name_w + 6.0f + 6.0f * static_cast<float>(text.size()) > K - 7.0f) break;
        draw_text_anchored(dl, 9.5f, x, badge_top + 8.0f, col(f.theme.text2), std::string(name) + " ", 0.0f, 0.5f);
        draw_text_anchored(dl, 9.5f, x + name_w + 4.0f, badge_top + 8.0f, col(c), text, 0.0f, 0.5f);
        x += name_w + 4.0f + 6.0f * static_cast<float>(text.size()) + 10.0f;
      }
    }
  }
}

}  // namespace

// Returning false before the cache is reached leaves older profiles stored, so the hover table
// must follow this return value and not merely the presence of profiles.
bool draw_tpo_overlay(PanelFrame& f) {
  ChartViewState& st = f.st;
  ChartStudies& ss = st.studies;
  if (is_chart_type(st.chart_type, chart_types::ChartType::Footprint) ||
      is_chart_type(st.chart_type, chart_types::ChartType::Heatmap) || !ss.tpo_enabled || !ss.tpo_settings ||
      f.series.empty())
    return false;
  const TpoSettings& s = *ss.tpo_settings;
  const ChartViewport& v = st.viewport;
  const Rect& p = f.layout.plot;
  const float h = price_height(v);
  if (!(h > 0.0f) || !(p.width() > 0.0f)) return false;
  const std::uint64_t end = renderer::visible_end(v, f.series.size());
  if (v.first_index >= end) return false;
  // The first visible bar often lies in the middle of a session. Walking back to the session's
  // opening builds the leftmost profile from its earlier bars as well; otherwise it would lose
  // letters and shift its levels as bars scroll off the left edge.
  const std::int64_t start_t = tpo_session_start(f.series.time[v.first_index], s, system_offset_ms());
  std::uint64_t first = v.first_index;
  while (first > 0 && f.series.time[first - 1] >= start_t) --first;
  // Holds what the build depends on: the number of bars, the last bar's time, the range, the
  // settings and the series' change count. A difference in any of them forces a rebuild; colours
  // and switches are read while painting and need none.
  const TpoKey key{f.series.size(),      f.series.time.back(), first, end, tpo_settings_fingerprint(s),
                   f.series.change_count};
  if (!ss.tpo_profiles || ss.tpo_key != key) {
    auto built = chart_types::build_tpo_profile(f.series, first, end, s);
    if (built.empty()) {
      // The stale profiles are dropped so the hover table cannot show them. The key stays as it
      // was, but without profiles the next call builds again regardless.
      ss.tpo_profiles.reset();
      return false;
    }
    ss.tpo_profiles = std::make_shared<const std::vector<chart_types::TpoSession>>(std::move(built));
    ss.tpo_key = key;
  }
  // Painted into each part of the pane outside the legend block, clipped to it: the legend is
  // drawn over the overlays, and no block, letter or line may run through its rows.
  const Rect legend{p.left, p.top, st.studies.legend_right, p.top + legend_height(st)};
  for (const Rect& region : pane_outside_box(p, legend)) {
    // A legend as wide as the pane, or one lying elsewhere, leaves a part with no area, which is
    // skipped.
    if (!(region.right > region.left) || !(region.bottom > region.top)) continue;
    f.dl->PushClipRect(ImVec2(region.left, region.top), ImVec2(region.right, region.bottom), true);
    paint_tpo_sessions(f, s, region);
    f.dl->PopClipRect();
  }
  return true;
}

void draw_tpo_hover_table(PanelFrame& f) {
  const ChartStudies& ss = f.st.studies;
  if (ss.tpo_profiles && ss.tpo_settings) draw_tpo_level_table(f, *ss.tpo_profiles, *ss.tpo_settings);
}

}  // namespace korvane::chart
