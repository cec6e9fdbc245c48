// The Overview, Statistics and Financials sections of the symbol view.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/stocks/stocks_texts.h"
#include "korvane-app/windows/stocks/stocks_views.h"

namespace korvane::windows {

using namespace stocks_text;
namespace td = twelvedata;

namespace {

using StocksPairs = std::vector<std::pair<std::string, std::string>>;

// A missing figure becomes a dash, while a reported zero is still formatted as a number.
std::string stocks_figure_or_dash(const std::optional<double>& x) {
  return x ? format_financial_figure(*x) : std::string(kDash);
}

// Folds two kinds of absence into one: the result is null when the whole group is missing and also
// when just this field is. The views can then list their fields without testing the group first.
template <class Sub, class F>
std::optional<double> stocks_field_of(const std::optional<Sub>& sub, F Sub::*member) {
  return sub ? (*sub).*member : std::nullopt;
}

// Builds the figures from four separate groups of the statistics. A missing group turns its own
// entries into placeholders and leaves the others intact, so the grid keeps its six entries.
void stocks_key_metrics_view(StocksView& v, const td::Statistics& s) {
  const auto& vm = s.valuations_metrics;
  const auto& fin = s.financials;
  const StocksPairs pairs = {
      {std::string(tx(kMarketCap, v.lang)),
       stocks_figure_or_dash(stocks_field_of(vm, &td::ValuationsMetrics::market_capitalization))},
      {std::string(tx(kPeTtm, v.lang)), format_fixed(stocks_field_of(vm, &td::ValuationsMetrics::trailing_pe), 2)},
      {std::string(tx(kEpsTtm, v.lang)), format_fixed(stocks_field_of(fin, &td::Financials::diluted_eps_ttm), 2)},
      {std::string(tx(kDivYield, v.lang)),
       format_percent(stocks_field_of(s.dividends_and_splits, &td::DividendsAndSplits::forward_annual_dividend_yield))},
      {std::string(tx(kBeta, v.lang)),
       format_fixed(stocks_field_of(s.stock_price_summary, &td::StockPriceSummary::beta), 2)},
      {std::string(tx(kRevenueTtm, v.lang)), stocks_figure_or_dash(stocks_field_of(fin, &td::Financials::revenue_ttm))},
  };
  stocks_card_title(tx(kKeyMetrics, v.lang), v.palette);
  stocks_kpi_grid(v.palette, pairs, "ov_kpi");
}

// Shows the company facts as a grid and, when a website is given, a link line below it. Must be
// called inside an open card, as overview_section does.
void stocks_company_view(StocksView& v, const td::CompanyProfile& c) {
  const StocksPairs pairs = {
      {std::string(tx(kSector, v.lang)), text_or_dash(c.sector)},
      {std::string(tx(kIndustry, v.lang)), text_or_dash(c.industry)},
      {std::string(tx(kCeo, v.lang)), text_or_dash(c.CEO)},
      {std::string(tx(kExchange, v.lang)), text_or_dash(c.exchange)},
      {std::string(tx(kCountry, v.lang)), text_or_dash(c.country)},
      {std::string(tx(kEmployees, v.lang)),
       c.employees ? format_financial_figure(static_cast<double>(*c.employees)) : std::string(kDash)},
  };
  stocks_card_title(tx(kCompany, v.lang), v.palette);
  stocks_kpi_grid(v.palette, pairs, "ov_company");
  if (!c.website) return;
  // Takes off the item spacing that ImGui adds between items: with a spacing of 3 this asks for a
  // gap of 5.
  ui::gap(8 - ImGui::GetStyle().ItemSpacing.y);
  ImGui::AlignTextToFramePadding();
  stocks_label(tx(kWebsite, v.lang), 9.5f, v.palette.text_muted);
  ImGui::SameLine(0, 8);
  // The link: the address as text, opened by the system only when it is a web address.
  const std::string& url = *c.website;
  const ImVec2 ts = ui::measure_text(url, 12);
  // Saved before the button moves the cursor; the text and its underline are painted at this spot,
  // over the invisible button that takes the click.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The width is at least 1 because an empty address measures 0 and InvisibleButton does not
  // accept a zero size.
  const bool clicked = ImGui::InvisibleButton("stocks_website", ImVec2(std::max(ts.x, 1.0f), ts.y));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const ui::Color link = v.palette.accent;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ui::paint_text(dl, pos, url, 12, link);
  if (hovered) dl->AddLine(ImVec2(pos.x, pos.y + ts.y), ImVec2(pos.x + ts.x, pos.y + ts.y), ui::im(link));
  // Opening is handed on as a request rather than done here. An address that fails the check is
  // still drawn as text, but a click on it has no effect.
  if (clicked && stocks_openable_website(url)) v.ctx.requests.push(panels::OpenUrl{url});
}

void stocks_about_view(StocksView& v, const std::string& description) {
  stocks_card_title(tx(kAbout, v.lang), v.palette);
  // Stays in force until the function returns, so the description below is drawn and wrapped at
  // this size.
  ui::FontScope f(12);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(ui::im(v.palette.text_soft)));
  // A wrap position of 0 wraps at the right edge of the content area. This push and the colour
  // push above each need their pop below.
  ImGui::PushTextWrapPos(0.0f);
  // Unformatted on purpose: the description is outside text, and a percent sign in it would be
  // read as a format by ImGui::Text.
  ImGui::TextUnformatted(description.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// The inner block ends the card before the gap is added, so the gap lies between cards and not
// inside one. The body is a callable, so its early return for a loading row leaves the card to be
// closed here as usual.
void stocks_statement_card_frame(StocksView& v, std::string_view id, std::uint16_t title, auto&& body) {
  {
    StocksCard card(id, v.palette);
    stocks_card_title(tx(title, v.lang), v.palette);
    body();
  }
  ui::gap(10);
}

// Draws one row per period, the fiscal date first and then the values from cells. That callable
// must return one value fewer than there are titles: the income table has five titles and four
// values.
template <class Row, class Cells>
void stocks_statement_table(StocksView& v, const std::vector<Row>& rows, std::string_view id,
                            const std::vector<std::string_view>& titles, Cells&& cells) {
  if (rows.empty()) return stocks_caption_label(v.palette.text_muted, tx(kNoData, v.lang));
  // No table is open after a false result, so stocks_end_grid must not be reached.
  if (!stocks_begin_grid(id, static_cast<int>(titles.size()), ImVec2(16, 6), true)) return;
  stocks_grid_header_row(v.palette.text_muted, titles);
  // Shows the first 20 rows in the order they were delivered; there is no sorting here.
  for (std::size_t i = 0; i < std::min<std::size_t>(rows.size(), 20); ++i) {
    ImGui::TableNextRow();
    stocks_grid_default_cell(text_or_dash(rows[i].fiscal_date));
    for (const std::optional<double>& x : cells(rows[i])) stocks_grid_default_cell(format_statement_figure(x));
  }
  stocks_end_grid();
}

// Sets the period for the three statements together and starts their loads when it changed.
// Without a selected symbol or vendor the choice is still kept, but no load is started.
void stocks_period_selector(StocksView& v) {
  ImGui::AlignTextToFramePadding();
  stocks_label(tx(kPeriod, v.lang), 10, v.palette.text_muted);
  ImGui::SameLine(0, 6);
  // Comparing with this value afterwards means that a click on the chip already active loads
  // nothing.
  const bool before = v.state.statements_quarterly;
  if (stocks_chip(v.palette, tx(kAnnual, v.lang), !v.state.statements_quarterly, false))
    v.state.statements_quarterly = false;
  if (stocks_chip(v.palette, tx(kQuarterly, v.lang), v.state.statements_quarterly, false))
    v.state.statements_quarterly = true;
  ImGui::NewLine();
  // Must follow the assignment above: the load call gets no period of its own, just the state that
  // holds it.
  if (before != v.state.statements_quarterly && v.state.selected_symbol && v.vendor)
    spawn_statement_loads(*v.vendor, v.state, *v.state.selected_symbol);
}

}  // namespace

bool stocks_openable_website(std::string_view url) {
  auto starts = [&](std::string_view scheme) {
    if (url.size() <= scheme.size()) return false;
    // Only the address is lowered, so the scheme given must be in lower case. The size test above
    // keeps the index inside the address.
    for (std::size_t i = 0; i < scheme.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
  };
  if (!starts("http://") && !starts("https://")) return false;
  return std::none_of(url.begin(), url.end(), [](char ch) {
    // Where char is signed, a UTF-8 byte such as 0xE2 would be -30 and count as a control
    // character below; the cast keeps it at 226. Spaces, control characters and 0x7F are refused
    // anywhere in the address.
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7F;
  });
}

// The profile decides the whole section: until it is there, a single loading card is drawn, even
// if the statistics have arrived. Afterwards the metrics and description cards appear just when
// they have data, and missing statistics leave no loading row here.
void overview_section(StocksView& v, const std::optional<td::CompanyProfile>& profile,
                      const std::optional<td::StatisticsResp>& statistics) {
  if (!profile) {
    {
      StocksCard card("stocks_company", v.palette);
      stocks_card_title(tx(kCompany, v.lang), v.palette);
      stocks_loading_row(v.palette, tx(kLoadingProfile, v.lang));
    }
    ui::gap(10);
    return;
  }
  if (statistics && statistics->statistics) {
    {
      StocksCard card("stocks_key_metrics", v.palette);
      stocks_key_metrics_view(v, *statistics->statistics);
    }
    ui::gap(10);
  }
  {
    StocksCard card("stocks_company", v.palette);
    stocks_company_view(v, *profile);
  }
  ui::gap(10);
  if (profile->description && !profile->description->empty()) {
    {
      StocksCard card("stocks_about", v.palette);
      stocks_about_view(v, *profile->description);
    }
    ui::gap(10);
  }
}

// Draws one card per group of statistics that is present. A missing group drops its card without a
// note, while a missing value inside a present group keeps its place in the grid.
void statistics_section(StocksView& v, const std::optional<td::StatisticsResp>& statistics) {
  const StocksPalette& p = v.palette;
  if (!statistics || !statistics->statistics) {
    {
      StocksCard card("stocks_statistics", p);
      // The title is the label of the second tab, taken from the tab texts by offset, so it
      // depends on their order.
      stocks_card_title(tx(kFirstTab + 1, v.lang), p);
      stocks_loading_row(p, tx(kLoadingStatistics, v.lang));
    }
    ui::gap(10);
    return;
  }
  const td::Statistics& s = *statistics->statistics;
  const StocksPairs blank = {{"", ""}};
  // Takes the pairs by value because it appends the empty ones. The blanks bring the count to a
  // multiple of three: 7 + 2 = 9 for valuation, 5 + 1 = 6 for prices and financials, 3 + 0 for
  // dividends. Adding a figure to a card means adjusting its blanks.
  auto card = [&](std::string_view id, std::uint16_t title, StocksPairs pairs, std::size_t blanks) {
    for (std::size_t i = 0; i < blanks; ++i) pairs.push_back({"", ""});
    {
      StocksCard c(id, p);
      stocks_card_title(tx(title, v.lang), p);
      stocks_kpi_grid(p, pairs, id);
    }
    ui::gap(10);
  };
  auto t = [&](std::uint16_t key) { return std::string(tx(key, v.lang)); };
  if (const auto& m = s.valuations_metrics)
    card("stats_val", kValuation,
         {{t(kMarketCap), stocks_figure_or_dash(m->market_capitalization)},
          {t(kEnterpriseValue), stocks_figure_or_dash(m->enterprise_value)},
          {t(kTrailingPe), format_fixed(m->trailing_pe, 2)},
          {t(kForwardPe), format_fixed(m->forward_pe, 2)},
          {t(kPeg), format_fixed(m->peg_ratio, 2)},
          {t(kPriceSales), format_fixed(m->price_to_sales_ttm, 2)},
          {t(kPriceBook), format_fixed(m->price_to_book_mrq, 2)}},
         2);
  if (const auto& ps = s.stock_price_summary)
    card("stats_price", kPriceSummary,
         {{t(kHigh52), format_fixed(ps->fifty_two_week_high, 2)},
          {t(kLow52), format_fixed(ps->fifty_two_week_low, 2)},
          {t(kMa50), format_fixed(ps->day_50_ma, 2)},
          {t(kMa200), format_fixed(ps->day_200_ma, 2)},
          {t(kBeta), format_fixed(ps->beta, 2)}},
         1);
  if (const auto& f = s.financials)
    card("stats_fin", kFinancialsTtm,
         {{t(kRevenue), stocks_figure_or_dash(f->revenue_ttm)},
          {t(kDilutedEps), format_fixed(f->diluted_eps_ttm, 2)},
          {t(kProfitMargin), format_percent(f->profit_margin)},
          {t(kOperatingMargin), format_percent(f->operating_margin)},
          {t(kRoe), format_percent(f->return_on_equity_ttm)}},
         1);
  if (const auto& d = s.dividends_and_splits)
    card("stats_div", kDividendsCard,
         {{t(kYieldFwd), format_percent(d->forward_annual_dividend_yield)},
          {t(kPayoutRatio), format_percent(d->payout_ratio)},
          {t(kExDividend), text_or_dash(d->ex_dividend_date)}},
         0);
}

void financials_section(StocksView& v) {
  stocks_period_selector(v);
  ui::gap(10);
  StocksWindowState& st = v.state;
  // Read after the selector, so a click on a period chip already applies to the three lookups
  // below in this frame.
  const bool q = st.statements_quarterly;
  auto t = [&](std::uint16_t key) { return tx(key, v.lang); };
  // The three cards follow one pattern: look up the slot for symbol and period, show a loading row
  // when there is none, otherwise fill the table. They are independent, so one statement can
  // appear while another is still loading.
  stocks_statement_card_frame(v, "stocks_income", kIncomeStatement, [&] {
    const auto a = slot_for(st.income_statement, st.selected_symbol, q);
    if (!a) return stocks_loading_row(v.palette, t(kLoadingIncome));
    stocks_statement_table(
        v, a->income_statement, "stocks_income_grid",
        {t(kFiscalDate), t(kRevenueColumn), t(kGrossProfit), t(kOperatingIncome), t(kNetIncome)},
        [](const td::IncomeStatementRow& r) {
          return std::vector<std::optional<double>>{r.sales, r.gross_profit, r.operating_income, r.net_income};
        });
  });
  stocks_statement_card_frame(v, "stocks_balance", kBalanceSheet, [&] {
    const auto a = slot_for(st.balance_sheet, st.selected_symbol, q);
    if (!a) return stocks_loading_row(v.palette, t(kLoadingBalance));
    stocks_statement_table(
        v, a->balance_sheet, "stocks_balance_grid", {t(kFiscalDate), t(kTotalAssets), t(kTotalLiabilities), t(kEquity)},
        [](const td::BalanceSheetRow& r) {
          // Each total sits in its own optional group of the row. A group that is absent gives a
          // null cell, and the remaining columns keep their positions.
          return std::vector<std::optional<double>>{
              stocks_field_of(r.assets, &td::Assets::total_assets),
              stocks_field_of(r.liabilities, &td::Liabilities::total_liabilities),
              stocks_field_of(r.shareholders_equity, &td::ShareholdersEquity::total_shareholders_equity)};
        });
  });
  stocks_statement_card_frame(v, "stocks_cash_flow", kCashFlow, [&] {
    const auto a = slot_for(st.cash_flow, st.selected_symbol, q);
    if (!a) return stocks_loading_row(v.palette, t(kLoadingCashFlow));
    stocks_statement_table(
        v, a->cash_flow, "stocks_cash_flow_grid", {t(kFiscalDate), t(kOperatingCf), t(kInvestingCf), t(kFinancingCf)},
        [](const td::CashFlowRow& r) {
          // The order must match the titles above: operating, investing, financing. The table
          // pairs values with columns by position alone.
          return std::vector<std::optional<double>>{
              stocks_field_of(r.operating_activities, &td::OperatingActivities::operating_cash_flow),
              stocks_field_of(r.investing_activities, &td::InvestingActivities::investing_cash_flow),
              stocks_field_of(r.financing_activities, &td::FinancingActivities::financing_cash_flow)};
        });
  });
}

}  // namespace korvane::windows
