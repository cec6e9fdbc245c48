// Saved settings of the screener, news and watchlist windows: read from the settings snapshot
// at first draw (and again when the snapshot brings a new section), and a change raises one
// store request with the new stored form.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/state/settings_snapshot.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/news/news_panel.h"
#include "korvane-app/windows/saved_panel_state.h"
#include "korvane-app/windows/screener/screener_panel.h"
#include "korvane-app/windows/watchlist/watchlist_panel.h"
#include "korvane-core/kit/json_reader.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

// Each drawing test puts JSON into a settings snapshot and draws a window headlessly, so the
// window reads its section into its entry in the fixture's window states. It then edits that state
// directly and draws again, and the change comes out as a StoreSavedSection request in the sink.
// States and sink outlive a single draw, and taking requests empties the sink, so the order of
// draws, edits and takes matters. The last test skips the window and sends filters through the
// stored form and back.
kit::JsonValue json(std::string_view text) { return std::move(*kit::parse_json(text)).to_tree(); }

class SavedSections : public ::testing::Test {
 protected:
  korvane::testing::HeadlessGui gui{ImVec2(1920, 1080)};
  ui::ThemeColors theme = ui::default_theme();
  state::SettingsSnapshot saved;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
  // The services hold a pointer to the snapshot, so a test can replace a section of it between two
  // draws and the next draw sees the new one.
  void SetUp() override { services.saved_settings = &saved; }
  // Runs a panel's draw function for one frame inside a fixed-size window. The context is built
  // anew for each frame from references to the fixture's members, so whatever must last until the
  // next draw has to live in the states, the services or the sink.
  template <class F>
  void draw(const docking::PanelId& id, F body) {
    gui.run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 800));
      ImGui::Begin("saved", nullptr, ImGuiWindowFlags_NoTitleBar);
      panels::PanelContext ctx{id, theme, ui::Language::English, services, states, sink};
      body(ctx);
      ImGui::End();
    });
  }
};

TEST_F(SavedSections, ScreenerReadsItsSectionAndStoresChanges) {
  const docking::PanelId id{docking::PanelKind::Screener, 0};
  saved.screener =
      json(R"({"universe":"CryptoTop50","conditions":[{"metric":"Rsi14","op":{"LessThan":30},"enabled":true}],
                            "sort_metric":"PERatio","sort_desc":true})");
  draw(id, draw_screener_panel);
  // This is a reference into the stored window state, not a copy, so the edit below reaches what
  // the next draw compares and stores. It is used again after later draws, so the state has to
  // stay at the same address.
  ScreenerState& st = states.get<ScreenerState>(id);
  EXPECT_EQ(st.filters.universe, ScreenerUniverse::CryptoTop50);
  ASSERT_EQ(st.filters.conditions.size(), 1u);
  EXPECT_EQ(st.filters.sort_metric, Metric::PERatio);
  // Checked before the edit, so that the single request found afterwards can only come from the
  // edit.
  EXPECT_TRUE(sink.take<StoreSavedSection>().empty()) << "reading stores nothing";
  st.filters.sort_desc = false;
  draw(id, draw_screener_panel);
  auto stored = sink.take<StoreSavedSection>();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].section, SavedSection::Screener);
  auto back = state::read_screener_state(stored[0].value, kit::JsonSource::Tree);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->sort_desc);
  EXPECT_EQ(back->universe, ScreenerUniverse::CryptoTop50);
  // An unreadable section from elsewhere keeps the filters.
  saved.screener = json(R"({"universe":"Nope"})");
  draw(id, draw_screener_panel);
  EXPECT_EQ(st.filters.universe, ScreenerUniverse::CryptoTop50);
}

// Stored conditions in every form the record allows are read; those the window cannot use
// are written back as they were by the next store, never dropped.
TEST_F(SavedSections, ScreenerKeepsEveryStoredConditionAcrossAnEdit) {
  const docking::PanelId id{docking::PanelKind::Screener, 0};
  // The first two conditions use the pair form and the object form, both without an enabled flag,
  // and are read as enabled. The third names a metric outside the window's set and the fourth an
  // operator it has no kind for, so only two of the four become filters.
  saved.screener = json(R"({"universe":"SP500Sample","conditions":[
      ["Rsi14", {"LessThan": 30}],
      {"metric": "Price", "op": {"GreaterThan": 5}},
      {"metric": "Sentiment", "op": {"GreaterThan": 1}, "enabled": true},
      {"metric": "Volume", "op": "Sideways"}],
      "sort_desc": false})");
  draw(id, draw_screener_panel);
  ScreenerState& st = states.get<ScreenerState>(id);
  ASSERT_EQ(st.filters.conditions.size(), 2u);
  EXPECT_EQ(st.filters.conditions[0].metric, Metric::Rsi14);
  EXPECT_TRUE(st.filters.conditions[0].enabled);
  EXPECT_TRUE(st.filters.conditions[1].enabled);
  EXPECT_EQ(st.filters.sort_metric, std::nullopt);
  st.filters.sort_desc = true;
  draw(id, draw_screener_panel);
  auto stored = sink.take<StoreSavedSection>();
  ASSERT_EQ(stored.size(), 1u);
  const kit::JsonValue* conditions = stored[0].value.find("conditions");
  ASSERT_TRUE(conditions);
  // Two usable conditions and two kept ones make four. The usable ones come first, so Volume with
  // its unreadable operator moves from index 3 to 2, exactly as it was stored, and Sentiment ends
  // up at index 3.
  ASSERT_EQ(conditions->size(), 4u);
  EXPECT_EQ(conditions->items()[2], json(R"({"metric": "Volume", "op": "Sideways"})"));
  EXPECT_EQ(*conditions->items()[3].find("metric"), kit::JsonValue("Sentiment"));
}

TEST_F(SavedSections, NewsAndWatchlistEntries) {
  const docking::PanelId news{docking::PanelKind::News, 0};
  saved.news = json(R"({"symbol_filter":"AAPL,MSFT","follow_active_chart":false})");
  draw(news, draw_news_panel);
  EXPECT_EQ(states.get<NewsState>(news).symbol_filter, "AAPL,MSFT");
  states.get<NewsState>(news).follow_active_chart = true;
  draw(news, draw_news_panel);
  // Taking the request also clears the sink, so the emptiness check after the watchlist draws is
  // about the watchlists alone.
  auto stored = sink.take<StoreSavedSection>();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].section, SavedSection::News);

  const std::string entry = R"({"show_exchange_label":false,"show_change_strip":true,"row_height":40,
      "show_hover_tooltip":true,"strip_max_pct":5,"strip_max_alpha":80})";
  saved.panel_settings = json(R"({"watchlist_by_id":[{"id":3,"settings":)" + entry + "}]}");
  // The shared settings use row height 30 and the entry for id 3 uses 40, so the height shows
  // which source a panel took. Instance 3 finds its own entry, and instance 4 has none and starts
  // from the shared one.
  saved.watchlist = json(R"({"show_exchange_label":true,"show_change_strip":false,"row_height":30,
      "show_hover_tooltip":true,"strip_max_pct":5,"strip_max_alpha":80})");
  const docking::PanelId third{docking::PanelKind::Watchlist, 3}, fresh{docking::PanelKind::Watchlist, 4};
  draw(third, draw_watchlist_panel);
  draw(fresh, draw_watchlist_panel);
  EXPECT_FLOAT_EQ(states.get<WatchlistPanelState>(third).settings.stored.row_height, 40);
  EXPECT_FLOAT_EQ(states.get<WatchlistPanelState>(fresh).settings.stored.row_height, 30) << "from the template";
  EXPECT_TRUE(sink.take<StoreSavedSection>().empty());
  states.get<WatchlistPanelState>(fresh).settings.stored.row_height = 50;
  draw(fresh, draw_watchlist_panel);
  stored = sink.take<StoreSavedSection>();
  ASSERT_EQ(stored.size(), 1u);
  // The request carries the panel's instance number, which is what keeps the edit to panel 4 apart
  // from the entry of panel 3.
  EXPECT_EQ(stored[0].instance, 4u);
  EXPECT_EQ(states.get<WatchlistPanelState>(third).settings.stored.row_height, 40) << "panels stay apart";
}

// Settings that no longer list a watchlist's entry send it back to the shared settings, or to
// the built-in ones without them; the change stores nothing.
TEST_F(SavedSections, AWatchlistWhoseEntryIsGoneStartsAgain) {
  const docking::PanelId id{docking::PanelKind::Watchlist, 3};
  // Only the per-id list is set here and the shared watchlist section stays unset, so once the
  // entry is gone the built-in settings are all that is left to fall back to.
  saved.panel_settings = json(R"({"watchlist_by_id":[{"id":3,"settings":{"show_exchange_label":false,
      "show_change_strip":true,"row_height":40,"show_hover_tooltip":true,"strip_max_pct":5,"strip_max_alpha":80}}]})");
  draw(id, draw_watchlist_panel);
  ASSERT_FLOAT_EQ(states.get<WatchlistPanelState>(id).settings.stored.row_height, 40);
  saved.panel_settings = json(R"({"watchlist_by_id":[]})");
  draw(id, draw_watchlist_panel);
  EXPECT_FLOAT_EQ(states.get<WatchlistPanelState>(id).settings.stored.row_height,
                  PersistedWatchlistSettings{}.row_height);
  // The removed entry had this flag off, so finding it on shows that the whole entry was replaced
  // and not just the row height.
  EXPECT_TRUE(states.get<WatchlistPanelState>(id).settings.stored.show_exchange_label);
  EXPECT_TRUE(sink.take<StoreSavedSection>().empty());
}

}  // namespace
}  // namespace korvane::windows

namespace korvane::windows {
namespace {

TEST(ScreenerSavedForm, ANonFiniteBoundDoesNotLoseTheOtherFilters) {
  ScreenerFilters f;
  f.conditions.push_back({Metric::Price, {FilterOp::Kind::GreaterThan, std::nan(""), 0}, true});
  f.conditions.push_back({Metric::Rsi14, {FilterOp::Kind::LessThan, 30, 0}, true});
  // JSON has no number for NaN, so the Price bound cannot be written as an ordinary one. The test
  // leaves open what becomes of that condition and asks only that the section still reads and that
  // the Rsi14 filter comes back last.
  const kit::JsonValue written = state::screener_state_to_value(screener_filters_to_state(f));
  auto read = state::read_screener_state(written, kit::JsonSource::Tree);
  ASSERT_TRUE(read) << read.error().to_string();
  const ScreenerFilters back = screener_filters_from_state(*read);
  // Guards the call to back() below, which is undefined on an empty vector.
  ASSERT_FALSE(back.conditions.empty());
  EXPECT_EQ(back.conditions.back().metric, Metric::Rsi14);
}

}  // namespace
}  // namespace korvane::windows
