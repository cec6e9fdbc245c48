// The chart window under the layout probe: the toolbar, legend, indicator panes and overlays,
// drawings with the floating drawing toolbar, axes, and the footprint and heatmap chart types,
// over a long symbol with seven-digit prices, in the chart's dock leaf at 1280x800 and
// 1920x1080, in English, Arabic and German. A text cut by its window or drawn over another text fails.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "korvane-app/app/app.h"
#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/indicator_menu/indicator_catalogue.h"
#include "korvane-app/chart/indicator_menu/indicator_modal_actions.h"
#include "korvane-app/drawing/fib.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/tests/app/chart_tab.h"
#include "korvane-app/tests/layout/layout_probe.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/style.h"
#include "korvane-core/chart_types/chart_json.h"
#include "korvane-core/chart_types/footprint.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/market/heatmap.h"
#include "korvane-core/net/runtime.h"
#include "testing/gui/headless_gui.h"

namespace korvane::app {
namespace {

constexpr std::string_view kSymbol = "BINANCEF:BTCUSDT-PERP";
constexpr float kBase = 1'234'500.0f;
constexpr std::int64_t kT0 = 1'700'000'000'000;
constexpr int kBars = 300;
constexpr std::uint8_t kFootprint = static_cast<std::uint8_t>(chart_types::ChartType::Footprint);
constexpr std::uint8_t kHeatmap = static_cast<std::uint8_t>(chart_types::ChartType::Heatmap);

market::CandleSeries big_bars() {
  market::CandleSeries s;
  for (int i = 0; i < kBars; ++i) {
    const float o = kBase + static_cast<float>((i * 37) % 400), c = i % 2 ? o + 60 : o - 60;
    market::candle_series_push(s, {kT0 + i * 60'000LL, o, std::max(o, c) + 25, std::min(o, c) - 25, c,
                                   12'345.0f + static_cast<float>(i % 11) * 800});
  }
  return s;
}

// Trades over the last bars, buys and sells at a few price levels each.
std::vector<market::Trade> footprint_trades() {
  std::vector<market::Trade> out;
  for (int bar = kBars - 40; bar < kBars; ++bar)
    for (int k = 0; k < 30; ++k)
      out.push_back({kT0 + bar * 60'000LL + k * 1'000, kBase + static_cast<float>((bar * 37) % 400 + (k % 9) * 10),
                     1.5f + static_cast<float>(k % 4), k % 3 ? market::kTradeSideBuy : market::kTradeSideSell});
  return out;
}

// One depth snapshot a second over the last ten minutes, liquidity on both sides of the mid.
std::vector<market::HeatmapColumn> depth_snapshots() {
  std::vector<market::HeatmapColumn> out;
  const std::int64_t end = kT0 + kBars * 60'000LL;
  for (int k = 0; k < 600; ++k) {
    market::HeatmapColumn c;
    c.time = end - (600 - k) * 1000LL;
    c.row_height = 1.0f;
    c.mid = kBase + 200;
    for (int r = -300; r <= 300; r += 5) {
      const bool bid = r < 0;
      c.rows.push_back({static_cast<std::int32_t>(kBase + 200) + r, bid ? 2.0f + (k % 3) : 0.0f,
                        bid ? 0.0f : 1.0f + (r % 7 == 0 ? 5.0f : 0.0f)});
    }
    c.max = 7.0f;
    out.push_back(std::move(c));
  }
  return out;
}

void add_indicator(chart::ChartWindowState& w, std::string_view label) {
  for (const auto& e : chart::indicator_menu::quick_picks())
    if (e.label == label) {
      chart::indicator_menu::IndicatorModalActions a;
      a.quick_add = chart::indicator_menu::QuickAddRequest{e.make, e.in_pane, e.color};
      chart::indicator_menu::apply_indicator_modal_actions(w, a);
      return;
    }
  ADD_FAILURE() << "no quick pick " << label;
}

// Two overlays, two panes, three drawings with one of them selected (the floating toolbar).
void dress_chart(chart::ChartWindowState& w) {
  for (std::string_view label : {"EMA 20", "Bollinger", "RSI 14", "MACD"}) add_indicator(w, label);
  drawing::TrendLine trend;
  trend.id = kit::Uuid::v4();
  trend.p1 = {kBars - 80.0, kBase + 50};
  trend.p2 = {kBars - 20.0, kBase + 380};
  drawing::HorizontalLine level;
  level.id = kit::Uuid::v4();
  level.price = kBase + 300;
  drawing::FibRetracement fib;
  fib.id = kit::Uuid::v4();
  fib.p1 = {kBars - 150.0, kBase};
  fib.p2 = {kBars - 100.0, kBase + 400};
  fib.levels = drawing::default_fib_levels();
  w.drawings.shapes = {drawing::Shape{trend}, drawing::Shape{level}, drawing::Shape{fib}};
  w.drawings.selected = trend.id;
  drawing::mark_drawings_changed(w.drawings);
  w.drawings_changed = true;
}

struct ChartCase {
  const char* name;
  std::uint8_t chart_type;
};

class ChartLayout : public ::testing::TestWithParam<ChartCase> {
 protected:
  void SetUp() override {
    root_ = std::filesystem::path(::testing::TempDir()) / ("korvane_chart_layout_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "config" / "korvane");
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::unique_ptr<App> make_app() {
    AppDeps d;
    d.runtime = std::make_unique<net::Runtime>(1, 1);
    d.feeds = std::make_shared<feed::FeedRegistry>(feed::feed_registry_new("binance"));
    d.clock = clock_;
    d.data_folder = root_ / "config" / "korvane";
    d.start_network_tasks = false;
    d.load_session = [] { return std::optional<auth::AuthSession>(auth::offline_session()); };
    d.backend_client = [] { return std::optional<auth::AuthClient>(); };
    auto app = std::make_unique<App>(std::move(d));
    app->runtime->shutdown();  // nothing is fetched: the chart shows what is set here
    return app;
  }

  // The chart in its leaf (the chart column of the default layout above the tape), a few
  // frames for the chart to lay out its view; the faults of the last frame.
  // `seed` dresses the chart further; `texts` gets the texts of the last frame.
  std::vector<std::string> draw(ImVec2 screen, ui::Language lang,
                                const std::function<void(chart::ChartWindowState&)>& seed = {},
                                std::vector<std::string>* texts = nullptr) {
    std::unique_ptr<App> app = make_app();
    const std::uint32_t id = app->charts.windows.begin()->first;
    chart::ChartWindowState& w = app->charts.windows.begin()->second;
    w.view.symbol = std::string(kSymbol);
    w.view.chart_type = GetParam().chart_type;
    w.reload_requested = false;
    app->market->symbols[w.view.symbol].series = feed::make_locked<market::CandleSeries>(big_bars());
    if (GetParam().chart_type == kFootprint) {
      chart_types::LiveFootprint fp;
      fp.timeframe = w.view.timeframe;
      fp.tick_size = 10.0f;
      fp.completed = chart_types::build_footprint(footprint_trades(), fp.timeframe, fp.tick_size);
      w.data.footprint = feed::make_locked<chart_types::LiveFootprint>(std::move(fp));
    }
    if (GetParam().chart_type == kHeatmap) {
      auto buffer = feed::make_locked<market::HeatmapBuffer>(market::heatmap_buffer_new(1.0f));
      buffer->write([](market::HeatmapBuffer& b) { market::heatmap_buffer_ingest(b, depth_snapshots()); });
      app->market->symbols[w.view.symbol].heatmap_buffer = buffer;
    }
    dress_chart(w);
    if (seed) seed(w);
    clock_->set_wall(kit::Clock::Wall{std::chrono::milliseconds{kT0 + kBars * 60'000LL}});

    korvane::testing::HeadlessGui gui{screen};
    ui::apply_theme_style(app->ui.theme, lang, gui.ctx());
    app->ui.language = lang;
    ui::store_current_language(gui.ctx(), lang);  // as the frame start does
    const ImVec2 leaf(screen.x * 0.65f - 4.0f, (screen.y - 80.0f) * 0.75f - 28.0f);
    for (int frame = 0; frame < 3; ++frame) {
      clock_->advance(std::chrono::milliseconds(16));
      gui.run_frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(screen);
        ImGui::Begin("layout_host", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        ImGui::SetCursorScreenPos(ImVec2(0, 60.0f));
        if (ImGui::BeginChild("layout_panel_body", leaf, false, ImGuiWindowFlags_NoScrollbar)) draw_chart_tab(*app, id);
        ImGui::EndChild();
        ImGui::End();
      });
    }
    // What the case is about was drawn.
    EXPECT_EQ(w.view.chart_type, GetParam().chart_type);
    EXPECT_EQ(w.view.layout.indicator_panes.size(), 2u);
    EXPECT_TRUE(w.drawing_ui.floating_toolbar_rect) << "no floating drawing toolbar";
    if (GetParam().chart_type == kFootprint) EXPECT_FALSE(w.view.studies.footprint_cache.empty());
    if (GetParam().chart_type == kHeatmap) EXPECT_TRUE(w.view.studies.heatmap_image);
    if (texts)
      for (const auto& t : korvane::testing::drawn_texts(gui.ctx(), "layout_panel_body")) texts->push_back(t.text);
    std::vector<std::string> faults;
    for (const korvane::testing::LayoutFault& f : korvane::testing::find_layout_faults(gui.ctx()))
      faults.push_back(korvane::testing::describe(f));
    app.reset();
    return faults;
  }

  std::filesystem::path root_;
  std::shared_ptr<kit::ManualClock> clock_ = std::make_shared<kit::ManualClock>();
};

TEST_P(ChartLayout, NoTextIsCutOrDrawnOverAnother) {
  for (ImVec2 screen : {ImVec2(1280, 800), ImVec2(1920, 1080)})
    for (ui::Language lang : {ui::Language::English, ui::Language::Arabic, ui::Language::German})
      for (const std::string& f : draw(screen, lang))
        ADD_FAILURE() << GetParam().name << " at " << screen.x << "x" << screen.y << " ("
                      << ui::language_english_name(lang) << "): " << f;
}

// The legend's overlay texts and the error banner's button come from the text table; one chart
// type shows them all.
class ChartTexts : public ChartLayout {};

TEST_P(ChartTexts, LegendAndBannerFollowTheLanguage) {
  const auto seed = [](chart::ChartWindowState& w) {
    w.view.error_message = "Candles could not be loaded: HTTP status 503";
    // Two comparisons still loading.
    w.data.comparison_slots = {{"BINANCE:ETHUSDT", nullptr, 1, true}, {"BINANCE:SOLUSDT", nullptr, 2, true}};
  };
  std::vector<std::string> texts;
  for (const std::string& f : draw(ImVec2(1920, 1080), ui::Language::German, seed, &texts)) ADD_FAILURE() << f;
  const auto has = [&](std::string_view want) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(want) != t.npos; });
  };
  for (const char* de : {"Lade 2 Overlays", "Overlay hinzuf", "Ausblenden"}) EXPECT_TRUE(has(de)) << de;
  for (const char* en : {"Loading 2 overlays", "Add overlay", "Dismiss"}) EXPECT_FALSE(has(en)) << en;
}

INSTANTIATE_TEST_SUITE_P(Candles, ChartTexts, ::testing::Values(ChartCase{"candles", 0}));

INSTANTIATE_TEST_SUITE_P(Types, ChartLayout,
                         ::testing::Values(ChartCase{"candles", 0}, ChartCase{"footprint", kFootprint},
                                           ChartCase{"heatmap", kHeatmap}),
                         [](const ::testing::TestParamInfo<ChartCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace korvane::app
