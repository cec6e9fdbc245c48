#include "korvane-app/windows/market_movers/market_movers_panel.h"

#include "korvane-core/net/runtime.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/fitted_text.h"
#include "korvane-app/ui/widgets/job_status.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-core/feed/twelvedata/vendor_runtime.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/number_text.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

namespace {

const ui::Color kMoversCaption = kit::rgba(160, 168, 178, 255);
const ui::Color kMoversRed = kit::rgba(220, 100, 100, 255);
const ui::Color kMoversGreen = kit::rgba(80, 200, 120, 255);
constexpr std::size_t kMoversShown = 50;
constexpr auto kMoversDoubleClick = std::chrono::milliseconds(600);

std::optional<double> movers_read_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The standard grammar only: sign, digits, fraction, exponent; anything else does not read.
  std::size_t i = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  }
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t exp_start = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j == exp_start) return std::nullopt;
    i = j;
  }
  if (i != text.size()) return std::nullopt;
  return kit::parse_decimal_double(text);
}

// Starts a refresh of the current choice on the vendor runtime's task runtime.
void start_movers_refresh(MarketMoversState& st, const twelvedata::TwelvedataRuntime& vendor) {
  st.fetched_market = st.market;
  st.fetched_direction = st.direction;
  vendor.handle->spawn(
      movers_refresh_task(vendor.client, st.market, st.direction, st.price_min, st.price_max, st.refresh.start()),
      "market movers refresh");
}

bool movers_selectable(const std::string& label, bool selected) {
  const bool clicked = ImGui::Selectable(label.c_str(), selected, 0, ImGui::CalcTextSize(label.c_str(), nullptr, true));
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked;
}

void movers_filters(MarketMoversState& st, ui::Language lang) {
  const bool open = ImGui::CollapsingHeader((ui::tr_string("Filters", lang) + "###movers_filters").c_str());
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (!open) return;
  struct Field {
    const char* label;
    std::string* text;
    std::optional<double>* bound;
    bool volume;
  };
  const Field fields[] = {{"Price min", &st.price_min_text, &st.price_min, false},
                          {"Price max", &st.price_max_text, &st.price_max, false},
                          {"Volume min (K)", &st.volume_min_text, &st.volume_min, true},
                          {"Volume max (K)", &st.volume_max_text, &st.volume_max, true}};
  const std::string volume_hint = ui::tr_string("e.g. 100 = 100K", lang);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
  if (ImGui::BeginTable("movers_filter_grid", 4, ImGuiTableFlags_SizingFixedFit)) {
    for (std::size_t i = 0; i < 4; ++i) {
      if (i % 2 == 0) ImGui::TableNextRow();
      const Field& f = fields[i];
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(std::string(ui::tr_text(f.label, {ui::kMarketMoversTexts}, lang)).c_str());
      ImGui::TableNextColumn();
      ui::TextInputSpec field_look{f.volume ? std::string_view(volume_hint) : std::string_view("\xE2\x80\x94"), 80.0f,
                                   12.0f, true, 0};
      if (ui::text_input(fmt::format("movers_filter_{}", i), *f.text, field_look).changed)
        *f.bound = f.volume ? movers_volume_bound(*f.text) : movers_price_bound(*f.text);
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  if (ImGui::Button((std::string(ui::tr(ui::TextKey{1126}, lang)) + "##movers_clear").c_str())) {
    for (const Field& f : fields) {
      f.text->clear();
      f.bound->reset();
    }
  }
  ImGui::SameLine();
  ui::text_at_size(ui::tr_text("Price = server (Refresh)  \xC2\xB7  Volume = live", lang), 10.0f, kMoversCaption);
}

// The rows, and the symbol clicked this frame.
std::optional<std::string> movers_results(const MarketMoversState& st, ui::Language lang) {
  const std::optional<std::vector<MoverDisplayRow>>& rows = st.rows;
  if (!rows) {
    ImGui::TextUnformatted(ui::tr_string("No data yet. Click Refresh to fetch.", lang).c_str());
    return std::nullopt;
  }
  if (rows->empty()) {
    ImGui::TextUnformatted(ui::tr_string("Twelvedata returned no rows for this market / filter set.", lang).c_str());
    return std::nullopt;
  }
  std::optional<std::string> clicked;
  std::size_t visible = 0;
  const std::string hover = ui::tr_string("Click twice to open in linked charts", lang);
  if (ImGui::BeginTable("movers_rows", 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
    // The name takes what the figures leave; a long one is cut with an ellipsis.
    for (int i = 0; i < 6; ++i)
      ImGui::TableSetupColumn(nullptr, i == 1 ? ImGuiTableColumnFlags_WidthStretch : 0, i == 1 ? 1.0f : 60.0f);
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    for (const char* h : {"Symbol", "Name", "Last", "Volume", "Change", "%"}) {
      ImGui::TableNextColumn();
      ui::text_at_size(ui::tr_text(h, {ui::kMarketMoversTexts}, lang), 12.0f, ui::default_theme().text0,
                       ui::FontFamily::Bold);
    }
    for (std::size_t i = 0; i < std::min(rows->size(), kMoversShown); ++i) {
      const MoverDisplayRow& r = (*rows)[i];
      const double vol = r.volume.value_or(0.0);
      if ((st.volume_min && !(vol >= *st.volume_min)) || (st.volume_max && !(vol <= *st.volume_max))) continue;
      ++visible;
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::PushID(static_cast<int>(i));
      {
        ui::FontScope font(12.0f, ui::FontFamily::Bold);
        if (ImGui::Selectable(r.symbol.c_str(), false, 0, ImGui::CalcTextSize(r.symbol.c_str()))) clicked = r.symbol;
      }
      if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", hover.c_str());
      }
      ImGui::PopID();
      ImGui::TableNextColumn();
      if (r.name)
        ui::text_fitted(*r.name, ImGui::GetContentRegionAvail().x, ImGui::GetFontSize(), ui::default_theme().text0);
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(movers_decimal4(r.last).c_str());
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(movers_volume_text(r.volume).c_str());
      const bool falling = r.percent_change && *r.percent_change < 0;
      ImGui::TableNextColumn();
      ui::text_at_size(movers_decimal4(r.change), 12.0f, falling ? kMoversRed : kMoversGreen);
      ImGui::TableNextColumn();
      ui::text_at_size(movers_percent_text(r.percent_change), 12.0f, falling ? kMoversRed : kMoversGreen);
    }
    ImGui::EndTable();
  }
  if (st.volume_min || st.volume_max) {
    ImGui::Dummy(ImVec2(0, 4));
    std::string line = ui::tr_string("{visible} of {total} match volume filter (TD returns at most 50 movers)", lang);
    auto put = [&](std::string_view key, std::size_t n) {
      if (auto at = line.find(key); at != std::string::npos) line.replace(at, key.size(), std::to_string(n));
    };
    put("{visible}", visible);
    put("{total}", rows->size());
    ui::text_at_size(line, 10.0f, kMoversCaption);
  }
  return clicked;
}

}  // namespace

net::Task<void> movers_refresh_task(twelvedata::TwelvedataClient client, MoverMarket market, MoversDirection direction,
                                    std::optional<double> price_min, std::optional<double> price_max,
                                    kit::JobReporter<std::vector<MoverDisplayRow>> job) {
  twelvedata::MarketMoversQuery q;
  q.market = market;
  q.direction = direction;
  q.outputsize = 50;
  q.country = "USA";
  q.price_greater_than = price_min;
  q.price_lesser_than = price_max;
  auto got = co_await twelvedata::market_movers_fetch(std::move(client), std::move(q));
  if (got) {
    std::vector<MoverDisplayRow> rows;
    rows.reserve(got->size());
    for (twelvedata::MoverRow& r : *got)
      rows.push_back({std::move(r.symbol), std::move(r.name), std::move(r.exchange), r.last, r.change, r.percent_change,
                      r.volume});
    job.send(std::move(rows));
  } else {
    kit::logger("korvane_app::movers")->warn("market movers refresh failed: {}", got.error().to_string());
    job.fail(movers_error_text(got.error()));
  }
}

void poll_movers_refresh(MarketMoversState& st) {
  for (std::vector<MoverDisplayRow>& rows : st.refresh.poll()) st.rows = std::move(rows);
}

namespace {

// The vendor's message fit for one line: its markdown emphasis and closing full stop dropped, a
// web page (a proxy's error) left out, a long message cut.
std::string shown_vendor_message(std::string_view message) {
  std::string out;
  const std::string_view m = kit::trim(message);
  if (m.empty() || m.front() == '<') return out;
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (m.compare(i, 2, "**") == 0) {
      ++i;
      continue;
    }
    out += m[i] == '\n' || m[i] == '\r' ? ' ' : m[i];
  }
  // The sentence ends after the bracket it is quoted in: "(error 401: ... specified)."
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  return kit::ellipsize(out, 120);
}

}  // namespace

std::string movers_error_text(const twelvedata::TwelvedataError& e) {
  using K = twelvedata::TwelvedataErrorKind;
  switch (e.kind) {
    case K::MissingApiKey:
      return "Market movers need a stock-data API key, and none is set.";
    case K::Http:
      // The transfer's own words (address, port, library text) go to the log only.
      return "Could not reach the stock-data service; check the connection and Refresh.";
    case K::Api: {
      const std::string said = shown_vendor_message(e.text);
      return said.empty() ? fmt::format("The stock-data service refused the request (error {}).", e.code)
                          : fmt::format("The stock-data service refused the request (error {}: {}).", e.code, said);
    }
    case K::Decode:
      return "The stock-data service sent a reply that could not be read.";
    case K::RateLimitExhausted:
      return "The stock-data service's request limit was reached; try again in a minute.";
    case K::PlanExcludesEndpoint:
      return fmt::format("The stock-data plan ({}) does not include market movers.", twelvedata::plan_name(e.plan));
  }
  return e.text;
}

std::optional<double> movers_price_bound(std::string_view text) { return movers_read_number(kit::trim(text)); }

std::optional<double> movers_volume_bound(std::string_view text) {
  std::string_view t = kit::trim(text);
  if (!t.empty() && (t.back() == 'k' || t.back() == 'K')) t.remove_suffix(1);
  auto v = movers_read_number(t);
  if (!v) return std::nullopt;
  return *v * 1000.0;
}

std::string movers_decimal4(const std::optional<double>& v) {
  return v ? fmt::format("{:.4f}", *v) : std::string("\xE2\x80\x94");
}

std::string movers_volume_text(const std::optional<double>& v) {
  if (!v) return "\xE2\x80\x94";
  const double a = std::abs(*v);
  if (a >= 1e9) return fmt::format("{:.2f}B", *v / 1e9);
  if (a >= 1e6) return fmt::format("{:.2f}M", *v / 1e6);
  if (a >= 1e3) return fmt::format("{:.2f}K", *v / 1e3);
  return fmt::format("{:.0f}", *v);
}

std::string movers_percent_text(const std::optional<double>& v) {
  // An absent change is not a flat day: it shows as missing, not as +0.00%.
  if (!v) return "\xE2\x80\x94";
  return fmt::format("{}{:.2f}%", *v >= 0 ? "+" : "-", std::abs(*v));
}

void draw_market_movers_panel(panels::PanelContext& ctx) {
  MarketMoversState& st = ctx.state<MarketMoversState>();
  const ui::Language lang = ctx.language;
  ImGui::PushID("market_movers");
  const twelvedata::TwelvedataRuntime* vendor = ctx.services.vendor;
  if (!vendor || !vendor->handle) {
    ui::text_at_size(ui::tr_text("Market Movers", lang), 14.0f, ctx.theme.text0, ui::FontFamily::Bold);
    ImGui::TextUnformatted(ui::tr_string("Set TWELVEDATA_API_KEY to enable this panel.", lang).c_str());
    ImGui::PopID();
    return;
  }
  // Header.
  ImGui::AlignTextToFramePadding();
  ui::text_at_size(ui::tr_text("Market Movers", lang), 14.0f, ctx.theme.text0, ui::FontFamily::Bold);
  ImGui::SameLine();
  ui::text_at_size(ui::tr_text("Top movers", lang), 10.0f, kMoversCaption);
  const float controls = panel_header_controls_width(ctx);
  if (controls > 0) {
    const std::string_view sync = ui::tr_text("Sync:", lang);
    const float sync_w = ui::measure_text(sync, 10.5f).x;
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - controls - sync_w - 6));
    ui::text_at_size(sync, 10.5f, kMoversCaption);
    ImGui::SameLine(0, 6);
    panel_header_controls(ctx, "market_movers");
  }
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
  // Market and direction.
  const std::pair<MoverMarket, const char*> markets[] = {{MoverMarket::Stocks, "Stocks"},
                                                         {MoverMarket::Etf, "ETFs"},
                                                         {MoverMarket::Forex, "Forex"},
                                                         {MoverMarket::Crypto, "Crypto"},
                                                         {MoverMarket::MutualFunds, "Mutual Funds"}};
  for (std::size_t i = 0; i < std::size(markets); ++i) {
    if (i > 0) ImGui::SameLine();
    if (movers_selectable(
            std::string(ui::tr_text(markets[i].second, {ui::kMarketMoversTexts}, lang)) + "##movers_market",
            st.market == markets[i].first))
      st.market = markets[i].first;
  }
  if (movers_selectable(ui::tr_string("Gainers", lang) + "##movers_gainers", st.direction == MoversDirection::Gainers))
    st.direction = MoversDirection::Gainers;
  ImGui::SameLine();
  if (movers_selectable(std::string(ui::tr(ui::TextKey{1118}, lang)) + "##movers_losers",
                        st.direction == MoversDirection::Losers))
    st.direction = MoversDirection::Losers;
  ImGui::SameLine();
  ImGui::TextDisabled("|");
  ImGui::SameLine();
  poll_movers_refresh(st);
  const bool loading = st.refresh.running();
  if (!loading) {
    st.shown_market = st.fetched_market;
    st.shown_direction = st.fetched_direction;
  }
  ImGui::BeginDisabled(loading);
  const bool refresh = ImGui::Button(
      (std::string(ui::tr_text(loading ? "Loading\xE2\x80\xA6" : "Refresh", {ui::kMarketMoversTexts}, lang)) +
       "###movers_refresh")
          .c_str());
  ImGui::EndDisabled();
  if (refresh || (!loading && (st.fetched_market != st.market || st.fetched_direction != st.direction)))
    start_movers_refresh(st, *vendor);
  movers_filters(st, lang);
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
  const kit::JobStatus job = st.refresh.status();
  if (ui::job_status_line("movers_refresh", job, ctx.theme)) st.refresh.cancel();
  if (job.running || job.failure) ImGui::Dummy(ImVec2(0, 4));
  // Rows of another market or direction never stand under this one's tab while it loads.
  if (st.shown_market && (st.shown_market != st.market || st.shown_direction != st.direction)) {
    ImGui::PopID();
    return;
  }
  if (const PaperTrading* paper = ctx.services.trading;
      paper && paper->has_link_group && paper->has_link_group(ctx.id)) {
    ui::text_at_size(ui::tr_text("Double-click a symbol to open it in linked charts", lang), 10.0f, kMoversCaption);
    ImGui::Dummy(ImVec2(0, 2));
  }
  std::optional<std::string> clicked;
  if (ImGui::BeginChild("movers_scroll", ImVec2(0, 0))) clicked = movers_results(st, lang);
  ImGui::EndChild();
  if (clicked) {
    const auto now = ctx.services.clock ? ctx.services.clock->now_mono() : std::chrono::steady_clock::now();
    if (st.last_symbol_click && st.last_symbol_click->first == *clicked &&
        std::max(now - st.last_symbol_click->second, std::chrono::steady_clock::duration::zero()) <
            kMoversDoubleClick) {
      ctx.requests.push(panels::PushLinkedSymbol{ctx.id, *clicked});
      st.last_symbol_click.reset();
    } else {
      st.last_symbol_click = std::pair(*clicked, now);
    }
  }
  ImGui::PopID();
}

}  // namespace korvane::windows
