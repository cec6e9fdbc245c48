// The DOM and tape pin picker against the stock-data vendor double: a query that no built-in
// symbol matches is searched at the vendor after the pause, and its hit can be pinned.
#include "korvane-app/windows/panel_pin_picker.h"

#include "korvane-app/linking/panel_symbol_picker.h"
#include "korvane-app/tests/windows/stocks_test_fixture.h"

namespace korvane::windows {
namespace {

using namespace std::chrono_literals;

class PanelPinPicker : public stocks_test::StocksVendorTest {
 protected:
  korvane::testing::HeadlessGui gui{ImVec2(1000, 800)};
  ui::ThemeColors theme = ui::default_theme();
  kit::ManualClock clock;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
  linking::PickerStates pickers;
  std::optional<std::string> pin;

  bool draw(const docking::PanelId& id) {
    panels::PanelContext ctx{id, theme, ui::Language::English, services, states, sink};
    return panel_pin_picker(ctx, pickers, pin, "BTCUSDT");
  }
};

TEST_F(PanelPinPicker, AVendorHitOutsideTheBuiltInListCanBePinned) {
  fake.set_body("/symbol_search", R"({"data":[{"symbol":"ZVXQ","instrument_type":"Common Stock","currency":"USD"},)"
                                  R"({"symbol":"ZVX","instrument_type":"Digital Currency","currency":"USD"}]})");
  services.clock = &clock;
  services.vendor = &vendor;
  for (docking::PanelKind kind : {docking::PanelKind::Dom, docking::PanelKind::Tape}) {
    SCOPED_TRACE(std::string(docking::panel_stored_name(kind)));
    const docking::PanelId id{kind, 0};
    pin.reset();
    linking::open_symbol_picker(pickers, id);
    for (int i = 0; i < 2; ++i) gui.run_frame([&] { draw(id); });  // the field takes the keyboard
    gui.type_text("zvx");
    gui.run_frame([&] { draw(id); });
    clock.advance(400ms);
    gui.run_frame([&] { draw(id); });
    auto& search = *pickers.at(id).search;
    ASSERT_EQ(pickers.at(id).last_searched, "zvx") << "query: " << pickers.at(id).query;
    ASSERT_TRUE(eventually([&] {
      std::lock_guard lock(search.mutex);
      return !search.in_flight.load() && !search.results.empty();
    }));
    {
      std::lock_guard lock(search.mutex);
      EXPECT_EQ(search.results, std::vector<std::string>{"ZVXQ"}) << "crypto hits are left out";
    }
    // The one matching row, below the framed search row and the Auto row, pins the hit.
    const ImVec2 c(500, 400);
    bool pinned = false;
    for (float y = c.y - 240 + 128; y < c.y && !pinned && pickers.at(id).open; y += 4) {
      gui.mouse_move(ImVec2(c.x, y));
      gui.mouse_button(0, true);
      gui.run_frame([&] { pinned = draw(id) || pinned; });
      gui.mouse_button(0, false);
      gui.run_frame([&] { pinned = draw(id) || pinned; });
    }
    EXPECT_TRUE(pinned);
    EXPECT_EQ(pin, "ZVXQ");
    EXPECT_EQ(fake.server().count("/symbol_search"), kind == docking::PanelKind::Dom ? 1u : 2u);
  }
}

}  // namespace
}  // namespace korvane::windows
