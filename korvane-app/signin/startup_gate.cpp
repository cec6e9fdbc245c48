/*
 * Shows the progress of the bootstrap loads as a checklist card over an animated background.
 * gate_model turns the load flags into a plain model, and draw_startup_gate only reads that model,
 * so a new one has to be built whenever the flags change. The animation follows from the time
 * passed in, and nothing is kept between frames. Card size, column count, percentage and cell
 * state come from small functions that work on their arguments alone and need no ImGui frame.
 */
#include "korvane-app/signin/startup_gate.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "korvane-app/signin/form_widgets.h"
#include "korvane-core/kit/number_text.h"

namespace korvane::signin {
namespace {

// Text keys: the six loads, then the screen's own texts.
constexpr std::uint16_t kStepKeys[auth::kBootstrapLoadCount] = {56, 35, 36, 98, 93, 322};
enum : std::uint16_t { kPreparing = 144, kSyncing = 145, kNowLoading = 146, kSecureSession = 147, kReady = 148 };

std::string_view gate_text(std::uint16_t key, ui::Language lang) { return ui::tr(ui::TextKey{key}, lang); }

void draw_background(ImDrawList* dl, const ui::ThemeColors& theme, ImVec2 min, ImVec2 max, double t) {
  dl->AddRectFilled(min, max, im(theme.bg0));
  const float h = max.y - min.y;
  // Each line rises to the right by the full height h. Starting h to the left of the area keeps
  // the upper left corner covered, as the first line reaches the top at min.x.
  for (float x = min.x - h; x < max.x; x += 74.0f)
    dl->AddLine(ImVec2(x, max.y), ImVec2(x + h, min.y), im(with_alpha(theme.border1, 22)), 1.0f);
  const ImVec2 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  for (int i = 0; i < 34; ++i) {
    // s runs from 0 to 1, which makes the bars 5 to 29 px high. Neighbours are 0.42 rad apart, so
    // a wave seems to travel along them, and a bar repeats after 2 pi / 2.4, about 2.6 s.
    const float s = static_cast<float>((std::sin(0.42 * i + 2.4 * t) + 1.0) / 2.0);
    const float bh = 5.0f + 24.0f * s;
    const float left = c.x - 160.0f + 10.0f * static_cast<float>(i);
    // The colours repeat every four bars: warning, accent, bull, accent.
    const Color col = i % 4 == 0   ? with_alpha(theme.warning, 54)
                      : i % 2 == 1 ? with_alpha(theme.accent, 44)
                                   : with_alpha(theme.bull, 48);
    dl->AddRectFilled(ImVec2(left, c.y + 188.0f - bh * 0.5f), ImVec2(left + 5.0f, c.y + 188.0f + bh * 0.5f), im(col),
                      2.0f);
  }
}

void draw_emblem(ImDrawList* dl, const ui::ThemeColors& theme, ImVec2 min) {
  const ImVec2 max(min.x + 58.0f, min.y + 58.0f);
  const ImVec2 c(min.x + 29.0f, min.y + 29.0f);
  // The corners go clockwise from the top, the winding ImGui wants for the smooth edges of a
  // filled polygon.
  const ImVec2 pts[4] = {{c.x, min.y + 5.0f}, {max.x - 5.0f, c.y}, {c.x, max.y - 5.0f}, {min.x + 5.0f, c.y}};
  dl->AddConvexPolyFilled(pts, 4, im(with_alpha(theme.accent, 34)));
  dl->AddPolyline(pts, 4, im(theme.accent), ImDrawFlags_Closed, 1.4f);
  dl->AddCircleFilled(c, 4.0f, im(theme.accent_h));
  dl->AddLine(ImVec2(min.x + 16.0f, c.y + 10.0f), ImVec2(c.x - 3.0f, c.y - 8.0f), im(with_alpha(theme.bull, 180)),
              1.5f);
  dl->AddLine(ImVec2(c.x + 3.0f, c.y - 8.0f), ImVec2(max.x - 16.0f, c.y + 8.0f), im(with_alpha(theme.warning, 180)),
              1.5f);
}

// Wraps `text` to `width` and draws it; returns the height used.
float draw_wrapped(ImDrawList* dl, float size, ImVec2 pos, float width, Color color, std::string_view text) {
  // Drawing and measuring share this font, the size and the width, so the returned height matches
  // the wrapped lines. The current font is the fallback when no other is found.
  ImFont* f = ui::find_font(ui::FontFamily::Proportional, size);
  if (!f) f = ImGui::GetFont();
  // The end pointer is passed because a string_view need not end in a null character.
  dl->AddText(f, size, pos, im(color), text.data(), text.data() + text.size(), width);
  return f->CalcTextSizeA(size, FLT_MAX, width, text.data(), text.data() + text.size()).y;
}

}  // namespace

// The flags may be set in any order. With loads 0, 1 and 3 done, done_count is 3, progress 0.5 and
// current 2, and the status names step 2.
GateModel gate_model(const auth::BootstrapState& b, ui::Language lang) {
  GateModel m;
  for (std::size_t i = 0; i < auth::kBootstrapLoadCount; ++i) {
    // Index i has to mean the same load in kStepKeys, in b.done and in the model, or a label would
    // show another load's state.
    m.steps[i] = GateStep{gate_text(kStepKeys[i], lang), b.done[i]};
    if (b.done[i]) ++m.done_count;
  }
  m.progress = static_cast<float>(m.done_count) / 6.0f;
  // Stays at 5 once the first five are done, whether or not the last one is, so current is a valid
  // index even when everything has finished.
  m.current = 5;
  for (std::size_t i = 0; i < 5; ++i)
    if (!m.steps[i].done) {
      m.current = i;
      break;
    }
  m.status = m.done_count < 6 ? std::string(gate_text(kNowLoading, lang)) + " " + std::string(m.steps[m.current].label)
                              : std::string(gate_text(kReady, lang));
  return m;
}

// The floor is applied before the cap. A width of 500 gives 464, 1000 stops at 760, and 300 gives
// 330, which is wider than the window itself.
void gate_card_size(float w, float h, float& card_w, float& card_h) {
  card_w = std::min(760.0f, std::max(330.0f, w - 36.0f));
  card_h = std::min(520.0f, std::max(410.0f, h - 42.0f));
}

// Takes the width inside the card's padding, not the window's: a 600 px window has a 564 px card
// with 508 px of content, so two columns.
int gate_columns(float w) { return w < 460.0f ? 1 : w < 650.0f ? 2 : 3; }

std::string gate_percent_text(float progress) {
  // Rounds to whole tenths of a percent before splitting off the digit, so a carry reaches the
  // whole part: 4/6 becomes 667 and "66.7%", 1.0 becomes 1000 and "100.0%". Progress must not be
  // negative, as the remainder would then bring its own minus sign.
  const double tenths = std::round(static_cast<double>(progress) * 1000.0);
  const long long v = static_cast<long long>(tenths);
  return std::to_string(v / 10) + "." + std::to_string(v % 10) + "%";
}

GateCellState gate_cell_state(const GateModel& m, std::size_t i) {
  // Done has to be tested first: current is still 5 when all loads have finished, and the last
  // cell would otherwise stay marked as running.
  if (m.steps[i].done) return GateCellState::Done;
  return i == m.current ? GateCellState::Current : GateCellState::Pending;
}

void draw_startup_gate(const ui::ThemeColors& theme, const GateModel& model, double time_s, ui::Language lang) {
  begin_full_window("##startup_gate", theme.bg0, ImGuiWindowFlags_NoInputs);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 size = ImGui::GetContentRegionAvail();
  const ImVec2 max(min.x + size.x, min.y + size.y);
  draw_background(dl, theme, min, max, time_s);

  float cw = 0, ch = 0;
  gate_card_size(size.x, size.y, cw, ch);
  const ImVec2 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  const ImVec2 cmin(c.x - cw * 0.5f, c.y - ch * 0.5f), cmax(c.x + cw * 0.5f, c.y + ch * 0.5f);
  // A translucent rim 8 px wide, drawn first so that the card covers its middle.
  dl->AddRectFilled(ImVec2(cmin.x - 8, cmin.y - 8), ImVec2(cmax.x + 8, cmax.y + 8), im(with_alpha(theme.bg0, 120)),
                    10.0f);
  dl->AddRectFilled(cmin, cmax, im(theme.bg1), 8.0f);
  dl->AddRect(cmin, cmax, im(theme.border1), 8.0f, 0, 1.0f);
  dl->AddRectFilled(cmin, ImVec2(cmax.x, cmin.y + 3.0f), im(with_alpha(theme.accent, 150)), 8.0f,
                    ImDrawFlags_RoundCornersTop);

  const float x0 = cmin.x + 28.0f, x1 = cmax.x - 28.0f, w = x1 - x0;
  float y = cmin.y + 28.0f;
  // Header: emblem and title column.
  draw_emblem(dl, theme, ImVec2(x0, y));
  const float tx = x0 + 58.0f + 14.0f;
  float ty = y;
  draw_text(dl, ui::FontFamily::Proportional, 11.0f, ImVec2(tx, ty), theme.accent, "KORVANE TERMINAL");
  ty += 11.0f + 3.0f;
  draw_text(dl, ui::FontFamily::Proportional, 24.0f, ImVec2(tx, ty), theme.text0, gate_text(kPreparing, lang));
  ty += 24.0f + 4.0f;
  ty += draw_wrapped(dl, 12.0f, ImVec2(tx, ty), x1 - tx, theme.text2, gate_text(kSyncing, lang));
  // The text column can outgrow the 58 px emblem when the subtitle wraps, so the lower of the two
  // ends decides where the bar begins.
  y = std::max(y + 58.0f, ty) + 24.0f;

  // Progress bar.
  const float m = y + 9.0f;
  dl->AddRectFilled(ImVec2(x0, m - 4), ImVec2(x1, m + 4), im(theme.bg2), 4.0f);
  dl->AddRectFilled(ImVec2(x0, m - 4), ImVec2(x0 + model.progress * w, m + 4), im(theme.accent), 4.0f);
  // The highlight starts 72 px left of the bar and wraps after w + 72 px, so the clip hides it
  // both on entry and at the jump back. At w = 704 a pass takes 776 / 118, about 6.6 s.
  const float sweep = static_cast<float>(std::fmod(118.0 * time_s, static_cast<double>(w + 72.0f)));
  const float sx = x0 + sweep - 72.0f;
  dl->PushClipRect(ImVec2(x0, m - 4), ImVec2(x1, m + 4), true);
  dl->AddRectFilled(ImVec2(sx, m - 3), ImVec2(sx + 54, m + 3), im(with_alpha(theme.accent_h, 70)), 3.0f);
  dl->PopClipRect();
  const std::string pct = gate_percent_text(model.progress);
  const ImVec2 ps = text_size(ui::FontFamily::Proportional, 11.0f, pct);
  draw_text(dl, ui::FontFamily::Proportional, 11.0f, ImVec2(x1 - ps.x, m - 16.0f - ps.y * 0.5f), theme.text2, pct);
  // The bar's row is 18 px high with its centre at m; the other 18 px are the gap below.
  y += 18.0f + 18.0f;

  // Status row.
  draw_text(dl, ui::FontFamily::Proportional, 13.0f, ImVec2(x0, y), theme.text0, model.status);
  const std::string_view badge = gate_text(kSecureSession, lang);
  const ImVec2 bs = text_size(ui::FontFamily::Proportional, 11.0f, badge);
  draw_text(dl, ui::FontFamily::Proportional, 11.0f, ImVec2(x1 - bs.x, y + 1.0f), theme.bull, badge);
  y += 13.0f + 16.0f;

  // Checklist.
  const int k = gate_columns(w);
  // k columns have k - 1 gaps of 10 px: w = 704 and k = 3 give (704 - 20) / 3 = 228.
  const float cell_w = (w - static_cast<float>(k - 1) * 10.0f) / static_cast<float>(k);
  for (std::size_t i = 0; i < model.steps.size(); ++i) {
    // Fills row by row: with three columns, step 4 lands in column 1 of row 1.
    const int col = static_cast<int>(i) % k, row = static_cast<int>(i) / k;
    const ImVec2 a(x0 + static_cast<float>(col) * (cell_w + 10.0f), y + static_cast<float>(row) * (58.0f + 10.0f));
    const ImVec2 b(a.x + cell_w, a.y + 58.0f);
    const GateCellState st = gate_cell_state(model, i);
    Color fill, outline, circle, mark_c, label_c;
    const char* mark;
    // The default case stands for Pending and also ensures that the mark and the colours are set
    // on every path.
    switch (st) {
      case GateCellState::Done:
        fill = with_alpha(theme.bull, 24), outline = theme.bull, circle = with_alpha(theme.bull, 44);
        mark = "OK", mark_c = theme.bull, label_c = theme.text0;
        break;
      case GateCellState::Current:
        fill = with_alpha(theme.accent, 30), outline = theme.accent, circle = with_alpha(theme.accent, 52);
        mark = "GO", mark_c = theme.accent_h, label_c = theme.text0;
        break;
      default:
        fill = theme.bg2, outline = theme.border1, circle = with_alpha(theme.text2, 20);
        mark = "..", mark_c = theme.text3, label_c = theme.text2;
        break;
    }
    dl->AddRectFilled(a, b, im(fill), 7.0f);
    dl->AddRect(a, b, im(outline), 7.0f, 0, 1.0f);
    const ImVec2 cc(a.x + 22.0f, a.y + 29.0f);
    dl->AddCircleFilled(cc, 12.0f, im(circle));
    const ImVec2 ms = text_size(ui::FontFamily::Monospace, 8.0f, mark);
    draw_text(dl, ui::FontFamily::Monospace, 8.0f, ImVec2(cc.x - ms.x * 0.5f, cc.y - ms.y * 0.5f), mark_c, mark);
    const ImVec2 ls = text_size(ui::FontFamily::Proportional, 12.0f, model.steps[i].label);
    draw_text(dl, ui::FontFamily::Proportional, 12.0f, ImVec2(a.x + 44.0f, a.y + 29.0f - ls.y * 0.5f), label_c,
              model.steps[i].label);
  }
  end_full_window();
}

}  // namespace korvane::signin
