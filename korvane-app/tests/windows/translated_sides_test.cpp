// A position's side is shown in the user's language in the Positions panel and on the
// Quick Trade position card.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/positions/positions_panel.h"
#include "korvane-app/windows/quick_trade/quick_trade_panel.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

// Opens a long and a short on the same symbol, draws the panel in English and then in Arabic, and
// searches all drawn text for the two English side words. The words must appear in the first
// language and be absent in the second. Each panel kind gets a fresh account and GUI, while both
// languages share them, so side texts kept from the English frames must not survive the switch.
TEST(TranslatedSides, ArabicPanelsShowNoEnglishSideWord) {
  struct Case {
    const char* name;
    docking::PanelKind kind;
    void (*draw)(panels::PanelContext&);
  } cases[] = {
      {"positions", docking::PanelKind::Positions, draw_positions_panel},
      {"quick trade", docking::PanelKind::QuickTrade, draw_quick_trade_panel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
    kit::ManualClock clock;
    PaperTrading paper;
    paper.account = trading::new_sim_account(1e9);
    paper.account.clock = &clock;
    paper.account.position_mode = trading::PositionMode::Hedged;  // a long and a short side by side
    trading::on_price_tick(paper.account, "BTCUSDT", 100.0);
    for (trading::Side side : {trading::Side::Buy, trading::Side::Sell})
      ASSERT_TRUE(trading::submit_order(paper.account, trading::new_order("BTCUSDT", side, 1.0, &clock)));
    const ui::ThemeColors theme = ui::default_theme();
    panels::Services services;
    services.clock = &clock;
    services.trading = &paper;
    panels::WindowStates states;
    panels::RequestSink sink;
    // The Quick Trade panel takes its symbol from its own state, so this must be set before the
    // first frame for the position card to have a position to show. The Positions case doesn't use
    // it.
    states.get<QuickTradeState>({docking::PanelKind::QuickTrade, 0}).symbol_text = "BTCUSDT";
    for (ui::Language lang : {ui::Language::English, ui::Language::Arabic}) {
      for (int i = 0; i < 2; ++i)
        gui.run_frame([&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImVec2(1000, 700));
          ImGui::Begin("panel");
          panels::PanelContext ctx{{c.kind, 0}, theme, lang, services, states, sink};
          c.draw(ctx);
          ImGui::End();
        });
      std::string shown;
      for (const auto& [size, text] : korvane::testing::drawn_text_by_size()) shown += text;
      const bool english = lang == ui::Language::English;
      // The English pass keeps the Arabic one honest: if the panel drew no side at all, the words
      // would be missing here and the test would fail.
      EXPECT_EQ(shown.find("Long") != std::string::npos, english) << shown;
      EXPECT_EQ(shown.find("Short") != std::string::npos, english) << shown;
    }
  }
}

}  // namespace
}  // namespace korvane::windows
