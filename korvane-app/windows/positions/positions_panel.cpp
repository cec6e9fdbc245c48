#include "korvane-app/windows/positions/positions_panel.h"
#include "korvane-app/windows/panel_header.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/trading/order_requests.h"
#include "korvane-app/windows/trading/trading_format.h"
#include "korvane-app/windows/trading/trading_widgets.h"

namespace korvane::windows {

namespace {

struct PositionColumn {
  const char* header;
  bool translated;
  float width;
  int align;
};
constexpr PositionColumn kPositionColumns[] = {
    {"Symbol", true, 80, 0},     {"Side", true, 56, 0},    {"Qty", true, 72, 2},    {"Open", true, 80, 2},
    {"Current", true, 80, 2},    {"Net P/L", true, 88, 2}, {"P/L %", false, 72, 2}, {"Notional", true, 90, 2},
    {"Commission", true, 78, 2}, {"", false, 28, 0},
};

std::string position_pnl_percent(double pnl, const trading::SimPosition& p) {
  const double basis = std::abs(p.entry_price * p.quantity);
  const double pct = (p.entry_price == 0 || p.quantity == 0) ? 0.0 : pnl / basis * 100.0;
  return fmt::format("{}{:.2f}%", pct >= 0 || std::isnan(pct) ? "+" : "-", std::abs(pct));
}

}  // namespace

void draw_positions_panel(panels::PanelContext& ctx) {
  PositionsPanelState& st = ctx.state<PositionsPanelState>();
  const trading::SimAccount& account = paper_trading(ctx).account;
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  ImGui::PushID("positions");
  panel_header_row(ctx, ui::tr_text("Positions", lang), account.positions.size(), "positions");
  trading_separator();
  const std::int64_t now = trading_now_ms(ctx);
  ui::history_period_selector(st.period, "positions_filter", now);
  ImGui::Dummy(ImVec2(0, 2));

  std::vector<trading::SimPosition> rows;
  for (const trading::SimPosition& p : account.positions)
    if (ui::period_contains(st.period, p.opened_at, now)) rows.push_back(p);
  if (rows.empty()) {
    ImGui::Dummy(ImVec2(0, 8));
    trading_centred_text(ui::tr_text("No open positions.", lang), c.text2);
    ImGui::PopID();
    return;
  }

  std::vector<trading::Uuid> closes;
  std::optional<std::string> route;
  const float footer = 46.0f;  // separator, totals line and the "Close All" button
  if (ImGui::BeginChild("positions_table", ImVec2(0, std::max(ImGui::GetContentRegionAvail().y - footer, 60.0f)), false,
                        ImGuiWindowFlags_HorizontalScrollbar)) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    for (const PositionColumn& col : kPositionColumns) {
      ui::table_header_cell(col.width, col.translated ? ui::tr_text(col.header, lang) : col.header, col.align, c, 2);
      ImGui::SameLine();
    }
    ImGui::NewLine();
    ImGui::PopStyleVar();
    trading_separator();
    // As wide as the columns, so the table's horizontal scroll reaches the last ones.
    float table_w = 0.0f;
    for (const PositionColumn& col : kPositionColumns) table_w += col.width;
    if (ImGui::BeginChild("positions_rows", ImVec2(table_rows_width(table_w), 0))) {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
      const std::string hover(ui::tr_text(
          "Double-click to load this symbol on every chart, DOM, Tape, and Orderbook in this link group", lang));
      const std::string close_tip(ui::tr_text("Close position", lang));
      for (const trading::SimPosition& p : rows) {
        if (skip_row_out_of_view(20.0f)) continue;
        const double pnl = position_pnl(p);
        const ui::Color pc = signed_color(c, pnl);
        const ui::Color side = p.side == trading::Side::Buy ? c.bull : c.bear;
        const std::string key = p.id.to_string();
        ImGui::PushID(key.c_str());
        const ui::WidgetResponse sym = ui::linked_symbol_cell("pos_symbol", key, 80, 20, p.symbol, c.text0);
        if (sym.hovered) ImGui::SetTooltip("%s", hover.c_str());
        if (sym.double_clicked) route = p.symbol;
        ImGui::SameLine();
        trading_cell(56, 20, p.side == trading::Side::Buy ? "Long" : "Short", 10, side, 0);
        ImGui::SameLine();
        trading_cell(72, 20, ui::format_number_trimmed(p.quantity), 10.5f, c.text1, 2);
        ImGui::SameLine();
        trading_cell(80, 20, ui::format_order_price(p.entry_price), 10.5f, c.text1, 2);
        ImGui::SameLine();
        trading_cell(80, 20, ui::format_order_price(p.current_price), 10.5f, c.text0, 2);
        ImGui::SameLine();
        trading_cell(88, 20, signed_money(pnl), 10.5f, pc, 2);
        ImGui::SameLine();
        trading_cell(72, 20, position_pnl_percent(pnl, p), 10, pc, 2);
        ImGui::SameLine();
        trading_cell(90, 20, money(std::abs(p.current_price * p.quantity)), 10, c.text2, 2);
        ImGui::SameLine();
        const bool no_fee = std::abs(p.commission) < 1e-9;
        trading_cell(78, 20, no_fee ? std::string("\xE2\x80\x94") : fmt::format("-${:.2f}", std::abs(p.commission)), 10,
                     no_fee ? c.text3 : c.bear, 2);
        ImGui::SameLine();
        if (ui::close_x_button(28, 20, c, close_tip)) closes.push_back(p.id);
        ImGui::PopID();
      }
      ImGui::PopStyleVar();
    }
    ImGui::EndChild();
  }
  ImGui::EndChild();

  trading_separator();
  double total = 0.0, exposure = 0.0;
  for (const trading::SimPosition& p : account.positions) {
    total += position_pnl(p);
    exposure += std::abs(p.quantity * p.current_price);
  }
  // Each caption keeps its figure; a pair that does not fit the line starts the next one.
  auto figure = [&](std::string_view caption, const std::string& value, float size, ui::Color color, bool first) {
    const float w = ui::measure_text(caption, 10).x + 6 + ui::measure_text(value, size, ui::FontFamily::Monospace).x;
    if (!first) same_line_if_fits(w, 14);
    ImGui::BeginGroup();
    ui::text_at_size(caption, 10, c.text2);
    ImGui::SameLine(0, 6);
    ui::text_at_size(value, size, color, ui::FontFamily::Monospace);
    ImGui::EndGroup();
  };
  figure("uP&L Total", signed_money(total), 12, signed_color(c, total), true);
  figure(ui::tr_text("Exposure", lang), money(exposure), 11, c.text1, false);
  const std::string close_all = std::string(ui::tr_text("Close All", lang)) + "##positions_close_all";
  const float w = ImGui::CalcTextSize(close_all.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
  same_line_at_right(w);
  if (ImGui::Button(close_all.c_str()))
    for (const trading::SimPosition& p : account.positions) ctx.requests.push(ClosePosition{p.id});
  // Row closes after "Close All"; the apply step skips ids already closed.
  for (const trading::Uuid& id : closes) ctx.requests.push(ClosePosition{id});
  if (route) ctx.requests.push(panels::PushLinkedSymbol{ctx.id, *route});
  ImGui::PopID();
}

}  // namespace korvane::windows
