// The layout fixture: every tool window drawn through its registry row at the size its dock leaf
// has at 1280x800 and at 1920x1080, in English, Arabic and German, over long and realistic data (long
// symbols, seven-digit prices, 50 positions, long error texts). A text cut by its window or
// drawn over another text fails, unless it is one of the known exceptions listed below.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/registry/panel_registry.h"
#include "korvane-app/tests/layout/layout_probe.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/style.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/market_movers/market_movers_panel.h"
#include "korvane-app/windows/market_overview_data.h"
#include "korvane-app/windows/sector_heatmap/sector_heatmap_panel.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-app/windows/trading/trading_format.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

using docking::PanelKind;

constexpr const char* kLongSymbols[] = {"1000SHIBUSDT", "BINANCE:ETHUSDT", "XAUUSD", "BTCUSDT-PERP", "AAPL"};
constexpr double kBigPrice = 1'234'567.89;
const std::string kLongError =
    "Quote fetch failed: http error: the connection to the stock-data service timed out after 30 seconds while "
    "reading the response body (received 0 of 182,044 bytes)";

class LayoutMarket final : public panels::MarketView {
 public:
  std::map<std::string, feed::SharedQuote, std::less<>> quotes;
  feed::SharedTradeTape long_tape;
  feed::SharedCandleSeries long_series;
  feed::SharedCandleSeries candles(std::string_view) const override { return long_series; }
  feed::SharedQuote quote(std::string_view s) const override {
    auto it = quotes.find(s);
    return it == quotes.end() ? nullptr : it->second;
  }
  feed::SharedOrderBook book;
  bool stale = false;  // the relay's mark on the book
  feed::SharedOrderBook order_book(std::string_view) const override { return book; }
  bool book_stale(std::string_view) const override { return stale; }
  feed::SharedTradeTape tape(std::string_view) const override { return long_tape; }
  std::vector<std::string> ticker_symbols() const override {
    std::vector<std::string> out;
    for (const auto& [s, q] : quotes) out.push_back(s);
    return out;
  }
};

// The leaf a kind shows in: the right column of the default layout (35 % of the width, 60 %
// of the height below the menu, status bar and workspace strip), or the bottom of the chart
// column for the kinds that sit there.
ImVec2 leaf_size(PanelKind kind, ImVec2 screen) {
  const float area_h = screen.y - 80.0f;
  if (kind == PanelKind::Tape || kind == PanelKind::Metrics) return {screen.x * 0.65f - 4.0f, area_h * 0.25f - 28.0f};
  return {screen.x * 0.35f - 4.0f, area_h * 0.6f - 28.0f};
}

// Windows whose text faults are known and not yet fixed: every fault of the kind is let
// through (text_start empty) or those whose text starts so. Remove a row once its window is fixed.
struct KnownFault {
  PanelKind kind;
  std::string_view text_start;
  std::string_view reason;
};
// None at present; a row names the kind, the start of the text and why.
constexpr std::array<KnownFault, 0> kKnownFaults{};

bool known(PanelKind kind, const korvane::testing::LayoutFault& f) {
  for (const KnownFault& k : kKnownFaults)
    if (k.kind == kind && f.text.rfind(k.text_start, 0) == 0) return true;
  return false;
}

class LayoutFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 40; ++i) {
      auto slot = feed::make_locked<std::optional<feed::Ticker24h>, std::shared_mutex>();
      const std::string s = std::string(kLongSymbols[i % 5]) + std::to_string(i);
      slot->set(feed::Ticker24h{s, kBigPrice + i, -12.3456 + i, kBigPrice * 1.1, kBigPrice * 0.9, 12'345'678.9 * i});
      market.quotes[s] = slot;
    }
    // The followed symbol's own quote (the order book's statistics row) and a deep book.
    auto followed = feed::make_locked<std::optional<feed::Ticker24h>, std::shared_mutex>();
    followed->set(feed::Ticker24h{"BINANCE:ETHUSDT", kBigPrice, -12.3456, kBigPrice * 1.1, kBigPrice * 0.9, 12'345.6});
    market.quotes["BINANCE:ETHUSDT"] = followed;
    market::OrderBook book;
    for (int i = 0; i < 40; ++i) {
      market::order_book_apply_level(book, 0, kBigPrice - 0.01 * (i + 1), 12'345.678 + i);
      market::order_book_apply_level(book, 1, kBigPrice + 0.01 * (i + 1), 98'765.432 - i);
    }
    market.book = feed::make_locked<market::OrderBook>(std::move(book));
    feed::TradeTape tape = feed::trade_tape_new();
    for (int i = 0; i < 200; ++i) {
      feed::TapeTrade t;
      t.time_ms = clock.now_unix_ms() - 200'000 + i * 700;
      t.price = static_cast<float>(kBigPrice);
      t.size = 1234.5f * static_cast<float>(i % 9);
      t.is_buy = i % 3 != 0;
      feed::trade_tape_push(tape, t);
    }
    market.long_tape = feed::make_locked<feed::TradeTape>(std::move(tape));
    market::CandleSeries series = market::candle_series_with_capacity(500);
    for (int i = 0; i < 500; ++i) {
      const float c = static_cast<float>(kBigPrice) + static_cast<float>(i % 50);
      market::candle_series_push(series, {clock.now_unix_ms() - (500 - i) * 60'000, c - 2, c + 5, c - 5, c,
                                          1'000'000.0f + static_cast<float>(i % 7)});
    }
    market.long_series = feed::make_locked<market::CandleSeries>(std::move(series));

    trading::SimAccount& a = paper.account;
    a.clock = &clock;
    a.balance = 12'345'678.9;
    a.initial_balance = 10'000'000;
    a.start_balance = 10'000'000;
    for (int i = 0; i < 50; ++i) {
      trading::SimPosition p;
      p.id = kit::Uuid::v4();
      p.symbol = kLongSymbols[i % 5];
      p.side = i % 2 ? trading::Side::Sell : trading::Side::Buy;
      p.quantity = 1234.5678;
      p.entry_price = kBigPrice;
      p.current_price = kBigPrice * (i % 2 ? 0.97 : 1.03);
      p.commission = 1234.56;
      p.opened_at = clock.now_unix_ms() - 3'600'000;
      a.positions.push_back(p);
      trading::ClosedTrade t;
      t.id = kit::Uuid::v4();
      t.symbol = p.symbol;
      t.quantity = p.quantity;
      t.entry_price = kBigPrice;
      t.exit_price = kBigPrice * 1.01;
      t.entry_time = clock.now_unix_ms() - 7'200'000 - i * 60'000;
      t.exit_time = t.entry_time + 1'800'000;
      t.pnl = t.net_pnl = (i % 3 ? 1 : -1) * 123'456.78;
      t.commission = 2469.12;
      t.duration_ms = 1'800'000;
      a.closed_trades.push_back(t);
      trading::SimOrder o;
      o.id = kit::Uuid::v4();
      o.symbol = p.symbol;
      o.order_type = trading::OrderType::Limit;
      o.status = trading::OrderStatus::Pending;
      o.quantity = p.quantity;
      o.price = kBigPrice * 0.95;
      o.created_at = clock.now_unix_ms() - 60'000;
      a.orders.push_back(o);
      a.last_prices[p.symbol] = kBigPrice;
    }
    for (int i = 0; i < 12; ++i) {
      trading::OrderEvent e;
      e.exec_type = i % 3 == 0 ? trading::ExecType::PartialFill : trading::ExecType::New;
      e.symbol = kLongSymbols[i % 5];
      e.order_type = trading::OrderType::TakeProfitLimit;
      e.quantity = e.filled_qty = 1234.5678;
      e.price = e.fill_price = kBigPrice;
      e.fill_qty = 1234.5678;
      if (i % 4 == 0) e.reason = kLongError;
      e.created_at = clock.now_unix_ms() - i * 1000;
      overview.activity.events.push_back(e);
    }
    paper.followed_symbol = [](const docking::PanelId&) { return std::string("BINANCE:ETHUSDT"); };

    alerts::economic_calendar::CalendarEvent e;
    e.name = "Nonfarm Payrolls and Unemployment Rate (Seasonally Adjusted, Final Revision)";
    e.country = "USD";
    e.importance = 3;
    e.scheduled_at = clock.now_unix_ms() + 3'600'000;
    overview.calendar.events = {e, e, e};
    overview.calendar.loaded = true;

    services.clock = &clock;
    services.market = &market;
    services.trading = &paper;
    services.alerts = &alert_store;
    services.overview = &overview;
    services.active_chart_symbol = [] { return std::optional<std::string>("BINANCE:ETHUSDT"); };
  }

  // Long vendor errors in the windows that show them.
  void seed_errors(PanelKind kind) {
    const docking::PanelId id{kind, 0};
    if (kind == PanelKind::SectorHeatmap) states.get<SectorHeatmapState>(id).load.start().fail(kLongError);
    if (kind == PanelKind::MarketMovers) states.get<MarketMoversState>(id).refresh.start().fail(kLongError);
  }

  // One frame of the kind's body in a window of its leaf's size; the faults found in it.
  // `leaf` overrides the kind's leaf in the default layout. `inspect` then gets the context and
  // a frame of the same body to run more frames with input.
  using Inspect = std::function<void(korvane::testing::HeadlessGui&, const std::function<void()>&)>;
  std::vector<std::string> draw(PanelKind kind, ImVec2 screen, ui::Language lang,
                                std::optional<ImVec2> leaf_override = {}, const Inspect& inspect = {}) {
    korvane::testing::HeadlessGui gui{screen};
    ui::apply_theme_style(theme, lang, gui.ctx());
    const panels::PanelRow& row = panels::panel_row(kind);
    const ImVec2 leaf = leaf_override.value_or(leaf_size(kind, screen));
    std::vector<std::string> faults;
    // The last frame is the one checked: windows size their content and scroll bars from earlier ones.
    const std::function<void()> body = [&] {
      gui.run_frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(screen);
        ImGui::Begin("layout_host", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        ImGui::SetCursorScreenPos(ImVec2(screen.x - leaf.x, 60.0f));
        // As the dock draws a tab body.
        if (ImGui::BeginChild("layout_panel_body", leaf, false, ImGuiWindowFlags_HorizontalScrollbar)) {
          panels::PanelContext ctx{{kind, 0}, theme, lang, services, states, sink};
          row.body(ctx);
        }
        ImGui::EndChild();
        ImGui::End();
      });
    };
    for (int frame = 0; frame < 3; ++frame) body();
    for (const korvane::testing::LayoutFault& f : korvane::testing::find_layout_faults(gui.ctx()))
      if (!known(kind, f)) faults.push_back(korvane::testing::describe(f));
    if (inspect) inspect(gui, body);
    return faults;
  }

  kit::ManualClock clock;
  LayoutMarket market;
  PaperTrading paper;
  alerts::AlertStore alert_store;
  MarketOverviewData overview;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
  ui::ThemeColors theme = ui::default_theme();
};

TEST_F(LayoutFixture, NoWindowCutsOrOverlapsItsTexts) {
  const ImVec2 screens[] = {{1280, 800}, {1920, 1080}};
  // German has the longest words of the languages, Arabic runs right to left.
  const ui::Language langs[] = {ui::Language::English, ui::Language::Arabic, ui::Language::German};
  for (const panels::PanelRow& row : panels::panel_rows()) {
    // The chart's body draws only with the terminal's charts (services.chart), which this
    // fixture has not: ChartLayout draws it through its row in its leaf.
    if (row.kind == PanelKind::Chart) continue;
    seed_errors(row.kind);
    for (ImVec2 screen : screens)
      for (ui::Language lang : langs) {
        const std::vector<std::string> faults = draw(row.kind, screen, lang);
        for (const std::string& f : faults)
          ADD_FAILURE() << row.key << " at " << screen.x << "x" << screen.y << " (" << ui::language_english_name(lang)
                        << "): " << f;
      }
  }
}

// A stale book shows one warning in every window that trades from it, whole and inside the window.
TEST_F(LayoutFixture, EveryWindowTradingFromAStaleBookWarnsOfIt) {
  market.stale = true;
  auto bare = [](std::string t) {
    std::erase(t, ' ');
    return t;
  };
  const std::string warning = bare("Order book is stale: prices are not live");
  for (PanelKind kind : {PanelKind::OrderBook, PanelKind::Dom})
    for (ImVec2 screen : {ImVec2(1280, 800), ImVec2(1920, 1080)})
      for (ui::Language lang : {ui::Language::English, ui::Language::Arabic}) {
        const std::string where = fmt::format("{} at {}x{}{}", panels::panel_row(kind).key, screen.x, screen.y,
                                              lang == ui::Language::Arabic ? " (Arabic)" : "");
        bool warned = false;
        auto inspect = [&](korvane::testing::HeadlessGui& gui, const std::function<void()>&) {
          for (const auto& t : korvane::testing::drawn_texts(gui.ctx(), "layout_panel_body"))
            warned = warned || bare(t.text).find(warning) != std::string::npos;
        };
        for (const std::string& f : draw(kind, screen, lang, {}, inspect)) ADD_FAILURE() << where << ": " << f;
        if (lang == ui::Language::English) EXPECT_TRUE(warned) << where;
      }
}

// A leaf the user narrowed: the market and trading windows keep every text inside it, wrapping
// or cutting with an ellipsis (the tables scroll sideways).
TEST_F(LayoutFixture, MarketAndTradingWindowsFitANarrowLeaf) {
  const PanelKind kinds[] = {PanelKind::OrderBook, PanelKind::OrderEntry, PanelKind::Tape,         PanelKind::Positions,
                             PanelKind::History,   PanelKind::Activity,   PanelKind::WorkingOrders};
  for (PanelKind kind : kinds)
    for (float width : {240.0f, 320.0f})
      for (ui::Language lang : {ui::Language::English, ui::Language::Arabic})
        for (const std::string& f : draw(kind, ImVec2(1280, 800), lang, ImVec2(width, 520)))
          ADD_FAILURE() << panels::panel_row(kind).key << " in a leaf " << width << " wide"
                        << (lang == ui::Language::Arabic ? " (Arabic)" : "") << ": " << f;
}

// Positions in the default layout's leaf: every column shows without a sideways scroll, with
// whole headers; figures too wide for their column show in short form with the whole value in
// a tooltip.
TEST_F(LayoutFixture, PositionsShowEveryColumnInTheDefaultLeaf) {
  const char* headers[] = {"Symbol", "Side", "Qty", "Open", "Current", "Net P/L", "P/L %", "Notional", "Commission"};
  for (ImVec2 screen : {ImVec2(1280, 800), ImVec2(1920, 1080)})
    for (ui::Language lang : {ui::Language::English, ui::Language::Arabic}) {
      const std::string where =
          fmt::format("at {}x{}{}", screen.x, screen.y, lang == ui::Language::Arabic ? " (Arabic)" : "");
      auto inspect = [&](korvane::testing::HeadlessGui& gui, const std::function<void()>& frame) {
        const ImGuiWindow* table = nullptr;
        for (const ImGuiWindow* w : gui.ctx()->Windows)
          if (w->Active &&
              std::string_view(w->Name).substr(std::string_view(w->Name).rfind('/') + 1).starts_with("positions_table"))
            table = w;
        ASSERT_NE(table, nullptr) << where;
        EXPECT_EQ(table->ScrollMax.x, 0.0f) << "the columns scroll sideways " << where;
        const auto texts = korvane::testing::drawn_texts(gui.ctx(), "positions_table");
        std::string all;
        for (const auto& t : texts) all += t.text + "|";
        EXPECT_EQ(all.find("\xE2\x80\xA6"), std::string::npos) << "a text is cut " << where << ": " << all;
        if (lang != ui::Language::English) return;
        for (const char* h : headers) EXPECT_NE(all.find(h), std::string::npos) << h << " " << where << ": " << all;
        // The fixture's P/L is far too wide for its column at 1280: its short form, whole on hover.
        const auto pnl =
            std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.text.starts_with("+$"); });
        ASSERT_NE(pnl, texts.end()) << all;
        gui.mouse_move(ImVec2(pnl->x + 2, pnl->y + 2));
        frame();
        frame();
        // The probe reads a narrow gap in a figure ("45. 7M") as a space.
        auto bare = [](std::string t) {
          std::erase(t, ' ');
          return t;
        };
        std::string tip;
        for (const auto& t : korvane::testing::drawn_texts(gui.ctx(), "Tooltip")) tip += bare(t.text);
        const std::string whole = signed_money(position_pnl(paper.account.positions[0]));
        if (!bare(pnl->text).starts_with(whole)) EXPECT_NE(tip.find(whole), std::string::npos) << tip << " " << where;
      };
      for (const std::string& f : draw(PanelKind::Positions, screen, lang, {}, inspect))
        ADD_FAILURE() << "positions " << where << ": " << f;
    }
}

// Quick trade draws its side words from the text table; the journal's table and the positions
// keep theirs in English in every language (only the journal's side filter is translated).
TEST_F(LayoutFixture, SideWordsAsEachWindowGivesThem) {
  struct Case {
    PanelKind kind;
    ui::Language lang;
    std::vector<std::string> shown, absent;
  };
  const Case cases[] = {
      {PanelKind::QuickTrade, ui::Language::German, {"KAUF", "VERKAUF"}, {"BUY", "SELL"}},
      {PanelKind::Journal, ui::Language::Spanish, {"Long", "Short"}, {"Largo", "Corto"}},
      {PanelKind::Positions, ui::Language::Spanish, {"Long", "Short"}, {"Largo", "Corto"}},
      {PanelKind::QuickTrade, ui::Language::Spanish, {"Largo"}, {"Long"}},
      {PanelKind::Positions, ui::Language::Arabic, {"Long", "Short"}, {}},
      {PanelKind::QuickTrade, ui::Language::Arabic, {}, {"Long", "Short"}},
  };
  for (const Case& c : cases) {
    const std::string key(panels::panel_row(c.kind).key);
    auto inspect = [&](korvane::testing::HeadlessGui& gui, const std::function<void()>&) {
      std::vector<std::string> texts;
      for (const auto& t : korvane::testing::drawn_texts(gui.ctx(), "layout_panel_body")) texts.push_back(t.text);
      const auto has = [&](const std::string& word) {
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
          return t == word || t.starts_with(word + " ") || t.ends_with(" " + word);
        });
      };
      for (const std::string& w : c.shown)
        EXPECT_TRUE(has(w)) << key << ": " << w << " " << ::testing::PrintToString(texts);
      for (const std::string& w : c.absent) EXPECT_FALSE(has(w)) << key << ": " << w;
    };
    for (const std::string& f : draw(c.kind, ImVec2(1920, 1080), c.lang, {}, inspect))
      ADD_FAILURE() << key << ": " << f;
  }
}

// The journal's filter row centres its label on the line of its combo boxes.
TEST_F(LayoutFixture, JournalFilterLabelSitsOnItsCombosLine) {
  for (const ui::Language lang : {ui::Language::English, ui::Language::German}) {
    const std::string label = ui::tr_string("Filter:", lang), combo = ui::tr_string("All Sides", lang);
    auto inspect = [&](korvane::testing::HeadlessGui& gui, const std::function<void()>&) {
      std::optional<float> label_y, combo_y;
      for (const auto& t : korvane::testing::drawn_texts(gui.ctx(), "layout_panel_body")) {
        if (t.text.starts_with(label)) label_y = t.y;
        if (t.text.starts_with(combo)) combo_y = t.y;
      }
      ASSERT_TRUE(label_y && combo_y) << label;
      EXPECT_NEAR(*label_y, *combo_y, 1.0f) << label;
    };
    for (const std::string& f : draw(PanelKind::Journal, ImVec2(1280, 800), lang, {}, inspect)) ADD_FAILURE() << f;
  }
}

// The probe itself: a text cut at a window's edge and two texts drawn on one another are found.
TEST(LayoutProbe, FindsCutAndOverlappingText) {
  korvane::testing::HeadlessGui gui{ImVec2(400, 300)};
  for (int frame = 0; frame < 2; ++frame)
    gui.frame([](ImDrawList*) {
      ImGui::SetCursorPos(ImVec2(20, 40));
      ImGui::TextUnformatted("fine");
      // A watermark under it is no fault.
      ImGui::GetWindowDrawList()->AddText(nullptr, 40.0f, ImVec2(10, 30), IM_COL32(200, 200, 200, 12), "MARK");
      ImGui::SetCursorPos(ImVec2(20, 100));
      ImGui::TextUnformatted("Net P/L");
      ImGui::SetCursorPos(ImVec2(24, 100));
      ImGui::TextUnformatted("Commission");
      ImGui::SetCursorPos(ImVec2(330, 160));
      ImGui::TextUnformatted("EconomicCalendarEconomicCalendar");
    });
  const auto faults = korvane::testing::find_layout_faults(gui.ctx());
  std::string all;
  for (const auto& f : faults) all += korvane::testing::describe(f) + "\n";
  ASSERT_EQ(faults.size(), 2u) << all;
  EXPECT_EQ(faults[0].kind, korvane::testing::LayoutFault::Kind::Clipped);
  EXPECT_EQ(faults[0].text.rfind("Econom", 0), 0u);
  EXPECT_EQ(faults[1].kind, korvane::testing::LayoutFault::Kind::Overlap);
  EXPECT_EQ(faults[1].other, "Commission");
}

// An item wholly past the right edge of a region that does not scroll sideways draws nothing,
// so no cut glyph shows it: the region's extent does. One that scrolls sideways may be wider.
TEST(LayoutProbe, FindsItemsPastAnEdgeThatDoesNotScroll) {
  korvane::testing::HeadlessGui gui{ImVec2(400, 300)};
  for (int frame = 0; frame < 3; ++frame)
    gui.frame([](ImDrawList*) {
      for (const ImGuiWindowFlags flags : {ImGuiWindowFlags_NoScrollbar, ImGuiWindowFlags_HorizontalScrollbar}) {
        ImGui::BeginChild(flags == ImGuiWindowFlags_NoScrollbar ? "fixed" : "scrolls", ImVec2(200, 80), false, flags);
        ImGui::TextUnformatted("Last:");
        ImGui::SameLine(260);
        ImGui::TextUnformatted("Vol: 12.35K");
        ImGui::EndChild();
      }
    });
  const auto faults = korvane::testing::find_layout_faults(gui.ctx());
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].kind, korvane::testing::LayoutFault::Kind::Beyond);
  EXPECT_NE(faults[0].window.find("fixed"), std::string::npos) << faults[0].window;
}

}  // namespace
}  // namespace korvane::windows
