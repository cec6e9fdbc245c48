// The edit-alert window's rows: the date and time fields' captions on one line, and the labels in
// front of buttons and combo boxes centred on them.
#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <string>

#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/tests/layout/layout_probe.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/style.h"
#include "korvane-app/windows/alerts/alert_list.h"
#include "korvane-app/windows/alerts/alerts_panel.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

// Draws the edit window of one price alert without a screen, once in English and once in German,
// then compares the heights at which pairs of its texts were drawn. Each language gets its own
// GUI, form state and services, so nothing carries over between the two passes.
TEST(EditAlertWindow, RowsKeepTheirTextsOnOneLine) {
  for (const ui::Language lang : {ui::Language::English, ui::Language::German}) {
    korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
    const ui::ThemeColors theme = ui::default_theme();
    ui::apply_theme_style(theme, lang, gui.ctx());
    kit::ManualClock clock;
    panels::Services services;
    services.clock = &clock;
    panels::WindowStates states;
    panels::RequestSink sink;
    const docking::PanelId id{docking::PanelKind::Alerts, 0};
    AlertRecord alert;
    alert.id = Uuid::v4();
    alert.name = "BTC 100";
    alert.condition = alerts::PriceCross{"BTCUSDT", 100, alerts::CrossDirection::Above};
    AlertsPanelState& st = states.get<AlertsPanelState>(id);
    st.edit_form = load_edit_form(alert, clock.now_unix_ms());
    // Set after the load, whose result replaces the whole form. The pair "Sound profile" and
    // "Default" below needs this choice.
    st.edit_form.sound_id = "default";
    for (int frame = 0; frame < 3; ++frame)
      gui.run_frame([&] {
        panels::PanelContext ctx{id, theme, lang, services, states, sink};
        draw_edit_alert_window(ctx, st, alert);
      });
    // Read once after the loop, so the positions are those of the last frame, when the sizes taken
    // from earlier frames have settled.
    const auto texts = korvane::testing::drawn_texts(gui.ctx(), "edit_alert_modal");
    // Takes the English caption, translates it and gives the y of the first drawn text that starts
    // with it, or nullopt if none does.
    const auto top_of = [&](std::string_view english) -> std::optional<float> {
      const std::string shown = ui::tr_string(english, lang);
      for (const auto& t : texts)
        if (t.text.starts_with(shown)) return t.y;
      return std::nullopt;
    };
    // Pairs of texts that start with capitals of one size, drawn on one line.
    const std::pair<std::string_view, std::string_view> lines[] = {
        {"Year", "Month"}, {"Year", "Day"}, {"Hr", "Min"}, {"Sound profile", "Default"}};
    for (const auto& [a, b] : lines) {
      const auto ya = top_of(a), yb = top_of(b);
      // Both must be found before they are dereferenced. A miss ends the whole test, so one in
      // English leaves German unchecked.
      ASSERT_TRUE(ya && yb) << a << " / " << b << " " << ui::language_english_name(lang);
      EXPECT_NEAR(*ya, *yb, 1.0f) << a << " / " << b << " " << ui::language_english_name(lang);
    }
  }
}

}  // namespace
}  // namespace korvane::windows
