/*
 * Draws the paper account panel in immediate mode, rebuilding it from the account on each call.
 * The figures are computed first, and a digest of them decides whether the tiles and sections are
 * laid out again or replayed from the kept paint. Sections are built as plain label, value and
 * colour rows, then painted by two small helpers that mirror their sides for Arabic. The admin
 * controls below do not touch the account: they push requests into the context, and the panel goes
 * on showing the account's own state.
 */
#include "korvane-app/windows/account/account_panel.h"
#include "korvane-app/windows/panel_header.h"

#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/order_requests.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/trading/trading_widgets.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

namespace {

// title, label and value are font sizes and row_h is the height of a row. s pads the section title
// vertically, half of it above the text, and e is the inset from the left and right edges.
struct AccountSizes {
  float title, s, e, row_h, label, value;
};

// Reserves the strip with a Dummy and then paints over it through the draw list, so the layout
// cursor already stands below the title. With the non-Arabic sizes the strip is 10.5 + 4 + 4 =
// 18.5 high, the text starts 2 below its top and the rule lies at 16.5.
void account_section_title(const ui::ThemeColors& c, std::string_view title, const AccountSizes& z, bool arabic) {
  const float w = ImGui::GetContentRegionAvail().x;
  const float h = z.title + z.s + 4;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddLine(ImVec2(min.x + 2, min.y + h - 2), ImVec2(min.x + w - 2, min.y + h - 2), ui::im(c.border1), 1.0f);
  const std::string t = kit::to_upper(title);
  const ImVec2 ts = ui::measure_text(t, z.title);
  const float x = arabic ? min.x + w - z.e - ts.x : min.x + z.e;
  ui::paint_text(dl, ImVec2(x, min.y + z.s / 2), t, z.title, c.accent);
}

// Label and value sit at opposite edges and swap sides in Arabic. In a non-Arabic row 300 wide, a
// value measuring 60 starts at 300 - 4 - 2 - 60 = 234. The value must be measured in the monospace
// family it is painted in, or its right edge would drift.
void account_row(const ui::ThemeColors& c, int index, std::string_view label, std::string_view value, ui::Color color,
                 const AccountSizes& z, bool arabic) {
  const float w = ImGui::GetContentRegionAvail().x;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, z.row_h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Rows with an odd index get the band, so the first row of a section is plain.
  if (index % 2 == 1)
    dl->AddRectFilled(ImVec2(min.x + 2, min.y), ImVec2(min.x + w - 2, min.y + z.row_h), ui::im(c.bg2), 2.0f);
  const ImVec2 lt = ui::measure_text(label, z.label);
  const ImVec2 vt = ui::measure_text(value, z.value, ui::FontFamily::Monospace);
  const float ly = min.y + (z.row_h - lt.y) * 0.5f, vy = min.y + (z.row_h - vt.y) * 0.5f;
  const float lx = arabic ? min.x + w - z.e - lt.x : min.x + z.e;
  const float vx = arabic ? min.x + z.e + 2 : min.x + w - z.e - 2 - vt.x;
  ui::paint_text(dl, ImVec2(lx, ly), label, z.label, c.text2);
  ui::paint_text(dl, ImVec2(vx, vy), value, z.value, color, ui::FontFamily::Monospace);
}

// Everything the tiles and the sections show.
std::uint64_t account_figures_digest(const ui::ThemeColors& c, ui::Language lang, const trading::SimAccount& account,
                                     const AccountFigures& f) {
  // A figure newly drawn by the body must also be added here, otherwise a change in that figure
  // alone would leave the digest equal and the old paint in place.
  RowsDigest d = rows_digest(c, lang);
  // The width and the right edge decide how the tiles wrap and where values align, so resizing the
  // panel has to change the digest as well.
  d.add_value(ImGui::GetContentRegionAvail().x).add_value(ImGui::GetWindowContentRegionMax().x);
  d.add_value(account.balance).add_value(account.initial_balance).add_value(account.leverage);
  for (const double v : {f.unrealized, f.equity, f.daily_pnl, f.total_pnl, f.return_percent, f.buying_power,
                         f.margin_used, f.free_margin, f.net_exposure, f.realized, f.total_commission, f.win_rate})
    d.add_value(v);
  // Presence is added apart from the value, so a missing margin level and a level of 0 give
  // different input.
  d.add_value(f.margin_level.has_value()).add_value(f.margin_level.value_or(0));
  for (const std::size_t n : {f.closed_trades, f.wins, f.open_positions, f.active_orders}) d.add_value(n);
  // The curve goes in as the raw bytes of its doubles, preceded by its length.
  d.add_value(f.equity_curve.size()).add_bytes(f.equity_curve.data(), f.equity_curve.size() * sizeof(double));
  return d.value();
}

void account_figures_body(const ui::ThemeColors& c, ui::Language lang, const trading::SimAccount& account,
                          const AccountFigures& f) {
  const bool arabic = lang == ui::Language::Arabic;
  account_summary_tiles(c, lang, account, f);
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::Separator();

  // Arabic gets larger type and taller rows, 24 against 18.
  const AccountSizes z = arabic ? AccountSizes{12.5f, 6, 8, 24, 11.5f, 12} : AccountSizes{10.5f, 4, 4, 18, 10, 10.5f};
  struct Row {
    const char* label;
    std::string value;
    ui::Color color;
  };
  // An exposure within 1e-9 of zero counts as flat and takes the muted colour, so rounding residue
  // such as 5e-10 is not painted as a long position.
  const double exposure_abs = std::abs(f.net_exposure);
  // Labels stay untranslated here and are looked up when painted. Available Cash is floored at
  // zero, so a balance of -25 shows as zero cash while the balance tile keeps the sign. A win rate
  // of exactly 50 takes the bull colour.
  const std::vector<std::pair<const char*, std::vector<Row>>> sections = {
      {"Money",
       {{"Initial Balance", money(account.initial_balance), c.text0},
        {"Available Cash", money(std::max(account.balance, 0.0)), c.text0},
        {"Leverage", fmt::format("{:.0f}\xC3\x97", account.leverage), c.text1}}},
      {"Margin & Risk",
       {{"Margin Used", money(f.margin_used), c.text1},
        {"Free Margin", money(f.free_margin), c.text1},
        {"Margin Level", f.margin_level ? fmt::format("{:.1f}%", *f.margin_level) : std::string("\xE2\x80\x94"),
         c.text1},
        {"Net Exposure", signed_money(f.net_exposure),
         exposure_abs < 1e-9 ? c.text3 : (f.net_exposure > 0 ? c.bull : c.bear)}}},
      {"Performance",
       {{"Realised P&L", signed_money(f.realized), signed_color(c, f.realized)},
        {"Total Commission", fmt::format("${:.4f}", std::abs(f.total_commission)), c.text3}}},
      {"Activity",
       {{"Open Positions", std::to_string(f.open_positions), c.text0},
        {"Closed Trades", std::to_string(f.closed_trades), c.text0},
        {"Win Rate", fmt::format("{:.1f}% ({}/{})", f.win_rate, f.wins, f.closed_trades),
         f.win_rate >= 50 ? c.bull : c.bear},
        {"Active Orders", std::to_string(f.active_orders), c.text0}}},
  };
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) ImGui::Dummy(ImVec2(0, 6));
    account_section_title(c, ui::tr_text(sections[i].first, lang), z, arabic);
    // Restarting the index for each section keeps the banding the same whatever the length of the
    // section before.
    int index = 0;
    for (const Row& r : sections[i].second)
      account_row(c, index++, ui::tr_text(r.label, lang), r.value, r.color, z, arabic);
  }
}

}  // namespace

void draw_account_panel(panels::PanelContext& ctx) {
  AccountPanelState& st = ctx.state<AccountPanelState>();
  const PaperTrading& paper = paper_trading(ctx);
  const trading::SimAccount& account = paper.account;
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  // The opening equity rolls with the price ticks (the frame update feeds the account first).
  const AccountFigures f = account_figures(account);

  ImGui::PushID("account");
  panel_header_row(ctx, ui::tr_text("Account", lang), 0, "account");
  trading_separator();
  ImGui::Dummy(ImVec2(0, 4));
  {
    // The digest reads the available width at the cursor, so it has to be taken at the spot where
    // the body would begin.
    KeptRows kept(st.figures_paint, account_figures_digest(c, lang, account, f), ShownRows{});
    if (!kept.replayed()) account_figures_body(c, lang, account, f);
    kept.finish();
  }

  if (paper.is_admin) {
    ImGui::Dummy(ImVec2(0, 10));
    ImGui::Separator();
    ui::text_at_size(ui::tr_text("Position mode", lang), 11, c.text2);
    ImGui::SameLine(0, 8);
    const bool open = !account.positions.empty();
    // The mode cannot be switched while a position is open; the hint after the choices says why.
    ImGui::BeginDisabled(open);
    ImGui::BeginGroup();
    const std::pair<trading::PositionMode, std::pair<const char*, const char*>> modes[] = {
        {trading::PositionMode::Netted, {"Netted", "One position per symbol. Opposite-side fills net/flip."}},
        {trading::PositionMode::Hedged,
         {"Hedged", "Long and short positions on the same symbol coexist independently."}}};
    for (std::size_t i = 0; i < 2; ++i) {
      if (i > 0) ImGui::SameLine();
      const auto& [mode, texts] = modes[i];
      const bool on = account.position_mode == mode;
      // Clicking the mode already in force sends nothing. The highlight follows the account, so it
      // moves once the request has been carried out.
      if (trading_selectable(ui::tr_text(texts.first, lang), on) && !on)
        ctx.requests.push(panels::SetPositionMode{mode});
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(ui::tr_text(texts.second, lang)).c_str());
    }
    ImGui::EndGroup();
    ImGui::EndDisabled();
    if (open) {
      ImGui::SameLine(0, 8);
      ui::text_at_size(ui::tr_text("(close all positions to switch)", lang), 10, c.text3, ui::FontFamily::Italic);
    }
    ImGui::Dummy(ImVec2(0, 10));
    ImGui::Separator();
    // Puts the next button on the current line, flush with the right edge. With the content ending
    // at 400, a label of 60 and a padding of 4, the width is 68 and the button starts at 332.
    // extra keeps room for whatever follows it, and the max stops the button from starting left of
    // the content in a narrow panel.
    auto right_button = [](const std::string& label, float extra) {
      const float w =
          ImGui::CalcTextSize(label.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2 + extra;
      ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w));
    };
    // Reset takes two steps. The first button only opens the confirmation, which replaces this row
    // from the next frame on and stays until it is confirmed or cancelled.
    if (!st.reset_confirm_open) {
      ui::text_at_size(ui::tr_text("Reset Account", lang), 10, c.text3);
      const std::string reset = std::string(ui::tr_text("Reset\xE2\x80\xA6", lang)) + "##account_reset";
      right_button(reset, 0);
      if (ImGui::Button(reset.c_str())) st.reset_confirm_open = true;
    } else {
      ui::text_at_size(ui::tr_text("Reset will clear positions, orders, and trade history.", lang), 10, c.bear);
      const std::string cancel = std::string(ui::tr(ui::TextKey{105}, lang)) + "##account_reset_cancel";
      const std::string confirm = std::string(ui::tr_text("Confirm Reset", lang)) + "##account_reset_confirm";
      // Cancel follows on the same line, so its text width plus 24 for padding and spacing is set
      // aside here.
      right_button(confirm, ImGui::CalcTextSize(cancel.c_str(), nullptr, true).x + 24);
      ImGui::PushStyleColor(ImGuiCol_Button, ui::im(c.bear));
      ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
      if (ImGui::Button(confirm.c_str())) {
        ctx.requests.push(panels::ResetAccount{});
        st.reset_confirm_open = false;
      }
      // Popped before Cancel is drawn, so only the destructive button is red.
      ImGui::PopStyleColor(2);
      ImGui::SameLine();
      if (ImGui::Button(cancel.c_str())) st.reset_confirm_open = false;
    }
  }
  ImGui::PopID();
}

}  // namespace korvane::windows
