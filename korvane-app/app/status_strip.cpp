/*
 * Draws a row of status items, laid out from the window's right edge leftwards, from what the App
 * holds at that moment. Small functions without drawing turn plain values into a state, a tone or
 * a text; status_strip gathers their inputs, draws the results and returns the dot's rectangle.
 * For the cloud dot the path is App, then CloudIndicatorInputs, then one CloudIndicator, from
 * which tone, label and tooltip are each looked up. Nothing is kept between calls, so a notice
 * stays just as long as its condition holds in the App.
 */
#include "korvane-app/app/status_strip.h"

#include <imgui.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <string>

#include "korvane-app/app/app.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/platform/session_bus.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-core/kit/clock.h"

namespace korvane::app {
namespace {

constexpr float kStripTextSize = 10.5f;
constexpr float kStripGap = 10.0f;
constexpr float kDotAreaWidth = 10.0f;
constexpr float kDotAreaHeight = 12.0f;
constexpr float kDotRadius = 4.0f;

// Text keys per state, in the enumeration's order; both offline states read "Offline".
constexpr std::array<std::uint16_t, 7> kCloudLabelKeys = {7850, 7851, 7850, 7852, 7853, 7854, 7855};
// The tooltip texts are found by adding the state's value to this key, so they must stay
// consecutive and in the enumeration's order: the seven states take 7856 to 7862.
constexpr std::uint16_t kCloudTooltipFirst = 7856;
constexpr ui::TextKey kSettingsSaveFailedKey{7871};
constexpr ui::TextKey kOversizedStateMovedKey{7872};
constexpr ui::TextKey kNotAFileStateMovedKey{7873};
constexpr ui::TextKey kOversizedThemeMovedKey{7877};
constexpr ui::TextKey kNotAFileThemeMovedKey{7878};
constexpr ui::TextKey kSessionBusOffKey{7876};
constexpr ui::TextKey kMirrorInFlightKey{7874};
constexpr ui::TextKey kMirrorFailedKey{7875};

// Muted leaves the switch for the final return, which also gives a value outside the enumeration a
// colour.
ImU32 strip_tone_colour(const ui::ThemeColors& t, IndicatorTone tone) {
  switch (tone) {
    case IndicatorTone::Good:
      return kit::to_imu32(t.bull);
    case IndicatorTone::Warning:
      return kit::to_imu32(t.warning);
    case IndicatorTone::Bad:
      return kit::to_imu32(t.bear);
    case IndicatorTone::Muted:
      break;
  }
  return kit::to_imu32(t.text3);
}

// Whole seconds are enough here: the division drops the milliseconds, so 5999 ms counts as second
// 5. The text takes eight characters and its terminator, within the buffer's sixteen.
std::string strip_local_clock(std::int64_t unix_ms) {
  const std::time_t secs = static_cast<std::time_t>(unix_ms / 1000);
  std::tm local{};
  ::localtime_r(&secs, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// Items are laid out from the right edge leftwards: each call takes the next slot.
class RightToLeft {
 public:
  // `right` is in window coordinates, as ImGui::SameLine expects. From 800, an item 60 wide starts
  // at 740 and the next one ends at 730.
  explicit RightToLeft(float right) : right_(right) {}
  // Returns the left x of an item `width` wide, then leaves a gap before the next one.
  float take(float width, bool gap_after = true) {
    right_ -= width;
    const float left = right_;
    if (gap_after) right_ -= kStripGap;
    return left;
  }

 private:
  float right_;
};

// The font is pushed before measuring, since CalcTextSize uses the current one and the slot must
// fit the text as drawn. A null font leaves the current font in use, and the pop is under the same
// test so that the font stack stays balanced.
void strip_text(RightToLeft& row, ImFont* font, const std::string& text, ImU32 colour, bool gap_after = true) {
  if (font) ImGui::PushFont(font);
  const float w = ImGui::CalcTextSize(text.c_str()).x;
  ImGui::SameLine(row.take(w, gap_after));
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
  if (font) ImGui::PopFont();
}

}  // namespace

// The first condition that fails decides, so the order is the priority. An admin whose realtime
// channel is not subscribed reads Reconnecting, not Admin; an empty token gives OfflineChosen even
// when an account is known.
CloudIndicator cloud_indicator(const CloudIndicatorInputs& in) {
  if (!in.has_client) return CloudIndicator::NotConfigured;
  if (!in.has_session) return CloudIndicator::NotSignedIn;
  if (in.token_empty) return CloudIndicator::OfflineChosen;
  if (!in.account_known) return CloudIndicator::Connecting;
  if (!in.realtime_subscribed) return CloudIndicator::Reconnecting;
  if (in.admin) return CloudIndicator::Admin;
  return CloudIndicator::Synced;
}

CloudIndicatorInputs cloud_indicator_inputs(const App& app) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  CloudIndicatorInputs in;
  in.has_client = app.account.auth.client.has_value();
  in.has_session = s != nullptr;
  // The offline placeholder carries no token.
  in.token_empty = !s || s->access_token.empty() || auth::is_offline(*s);
  in.account_known = app.account.cloud_trading.active_account_id.has_value();
  in.realtime_subscribed = app.account.realtime.subscribed;
  in.admin = auth::profile_is_admin(app.account.profile);
  return in;
}

// Admin is a fully connected state, yet it takes the warning tone, which sets it apart from
// Synced.
IndicatorTone cloud_indicator_tone(CloudIndicator s) {
  switch (s) {
    case CloudIndicator::NotConfigured:
    case CloudIndicator::OfflineChosen:
      return IndicatorTone::Muted;
    case CloudIndicator::NotSignedIn:
      return IndicatorTone::Bad;
    case CloudIndicator::Connecting:
    case CloudIndicator::Reconnecting:
    case CloudIndicator::Admin:
      return IndicatorTone::Warning;
    case CloudIndicator::Synced:
      break;
  }
  return IndicatorTone::Good;
}

// The index is not checked: a new state needs its entry in the label array at the same position,
// and a tooltip key likewise.
ui::TextKey cloud_indicator_label(CloudIndicator s) {
  return ui::TextKey{kCloudLabelKeys[static_cast<std::size_t>(s)]};
}

ui::TextKey cloud_indicator_tooltip(CloudIndicator s) {
  return ui::TextKey{static_cast<std::uint16_t>(kCloudTooltipFirst + static_cast<std::uint16_t>(s))};
}

// A time of zero or less means there is no trade to measure from, and a dash stands in for the
// number.
DataAge data_age(std::int64_t last_trade_ms, std::int64_t now_ms) {
  if (last_trade_ms <= 0) return {"\u2014ms", IndicatorTone::Muted};
  // A clock that stepped back gives a negative age: shown as 0, and fresh.
  const std::int64_t age = now_ms - last_trade_ms;
  // The bounds belong to the worse tone: 249 ms is good, 250 and 999 are warnings, 1000 is bad.
  const IndicatorTone tone = age < 250 ? IndicatorTone::Good : age < 1000 ? IndicatorTone::Warning : IndicatorTone::Bad;
  // Only the text is clamped, the tone comes from the real age: 120000 ms reads "99999ms", which
  // keeps the item's width bounded.
  return {fmt::format("{}ms", std::clamp<std::int64_t>(age, 0, 99999)), tone};
}

// NaN is caught first because clamping does not remove it, and converting it, or a float beyond
// int's range, is undefined. Infinity ends up as 1000000.
int shown_frame_rate(float fps) {
  if (std::isnan(fps)) return 0;
  return static_cast<int>(std::clamp(std::round(fps), -1e6f, 1e6f));
}

// Takes the rounded rate, so the colour agrees with the number shown: 29.6 is displayed as 30 and
// is good.
IndicatorTone frame_rate_tone(int fps) {
  if (fps >= 30) return IndicatorTone::Good;
  if (fps >= 15) return IndicatorTone::Warning;
  return IndicatorTone::Bad;
}

std::string settings_save_notice(std::string_view failure, ui::Language lang) {
  // The system's reason ends the error ("create <file>: Read-only file system").
  const std::size_t colon = failure.rfind(": ");
  // The last separator counts, since a path before it may hold one too; the 2 steps over the colon
  // and the space. Without a separator the whole error is shown.
  const std::string_view reason = colon == std::string_view::npos ? failure : failure.substr(colon + 2);
  // The translated template is known only at run time, so its placeholders are not checked at
  // compile time: one that does not fit the arguments makes fmt throw.
  return fmt::format(fmt::runtime(ui::tr(kSettingsSaveFailedKey, lang)), reason);
}

std::optional<std::string> mirror_status_line(const cloud_sync::MirrorStatus& s, cloud_sync::SteadyTime now,
                                              ui::Language lang) {
  // An idle mirror gives no line at all, and the tooltip skips it.
  if (s.in_flight == 0 && s.failed == 0) return std::nullopt;
  if (s.failed == 0) return fmt::format(fmt::runtime(ui::tr(kMirrorInFlightKey, lang)), s.table, s.in_flight);
  // No retry time, or one already past, counts as no wait. Rounding up turns 1.2 s into 2, so 0
  // appears only once the retry is due.
  const auto wait = s.retry_at && *s.retry_at > now ? *s.retry_at - now : cloud_sync::SteadyDuration{};
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
  return fmt::format(fmt::runtime(ui::tr(kMirrorFailedKey, lang)), s.table, s.in_flight, s.failed, seconds);
}

// Names only the file's new name, to keep the row short. A reason other than NotAFile gets the
// oversized text.
std::string refused_state_notice(const state::RefusedStateFile& refused, ui::Language lang, RefusedFileKind kind) {
  const bool not_a_file = refused.why == state::StateRefusal::NotAFile;
  const ui::TextKey key = kind == RefusedFileKind::Theme
                              ? (not_a_file ? kNotAFileThemeMovedKey : kOversizedThemeMovedKey)
                              : (not_a_file ? kNotAFileStateMovedKey : kOversizedStateMovedKey);
  return fmt::format(fmt::runtime(ui::tr(key, lang)), refused.moved_to.filename().string());
}

// The order of the calls is the order on screen from right to left: an item that appears pushes
// those drawn after it further left.
StripDot status_strip(const App& app) {
  const ui::ThemeColors& theme = app.ui.theme;
  const ui::Language lang = app.ui.language;
  ImFont* mono = ui::find_font(ui::FontFamily::Monospace, kStripTextSize);
  ImFont* text = ui::find_font(ui::FontFamily::Proportional, kStripTextSize);
  RightToLeft row(ImGui::GetWindowContentRegionMax().x);

  strip_text(row, mono, strip_local_clock(app.clock->now_unix_ms()), kit::to_imu32(theme.text0));
  const DataAge age = data_age(live_market::last_live_data_ms(*app.market), app.clock->now_unix_ms());
  strip_text(row, mono, age.text, strip_tone_colour(theme, age.tone));
  const int fps = shown_frame_rate(app.ui.fps_smoothed);
  strip_text(row, mono, fmt::format("{} fps", fps), strip_tone_colour(theme, frame_rate_tone(fps)));
  // The latest hotkey or quick-order notice while it is younger than 4 s.
  if (const std::string* notice = visible_status_line(app.ui, app.clock->now_mono()))
    strip_text(row, text, *notice, kit::to_imu32(theme.text1));

  // Stays while saving fails; the full error (the file and the call) is in its tooltip.
  if (const auto failure = settings_save_failure(app)) {
    strip_text(row, text, settings_save_notice(*failure, lang), strip_tone_colour(theme, IndicatorTone::Bad));
    // IsItemHovered asks about the last item submitted, so this must directly follow the text it
    // belongs to.
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::TextUnformatted(failure->c_str());
      ImGui::EndTooltip();
    }
  }

  // The run started from the defaults: said for the whole run, the full path in its tooltip.
  for (const auto& [refused, kind] : {std::pair{&app.settings.refused_state, RefusedFileKind::Settings},
                                      std::pair{&app.settings.refused_theme, RefusedFileKind::Theme}}) {
    // The pairs hold pointers, so the outer one is always set; this tests whether a file was
    // refused.
    if (!*refused) continue;
    strip_text(row, text, refused_state_notice(**refused, lang, kind),
               strip_tone_colour(theme, IndicatorTone::Warning));
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::TextUnformatted((*refused)->moved_to.string().c_str());
      ImGui::EndTooltip();
    }
  }

  // Said for the whole run: the start went without the desktop's session bus.
  if (platform::session_bus_off())
    strip_text(row, text, std::string(ui::tr(kSessionBusOffKey, lang)),
               strip_tone_colour(theme, IndicatorTone::Warning));

  // The dot senses hovering and shows why the state is what it is; the label left of it does not.
  const CloudIndicator state = cloud_indicator(cloud_indicator_inputs(app));
  ImGui::SameLine(row.take(kDotAreaWidth, false));
  // Read before the button is submitted, which moves the cursor on. The position is in screen
  // coordinates, as the draw list needs, unlike the row's.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Draws nothing itself: it gives the circle an area that can be hovered.
  ImGui::InvisibleButton("##cloud_status_dot", ImVec2(kDotAreaWidth, kDotAreaHeight));
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + kDotAreaWidth * 0.5f, at.y + kDotAreaHeight * 0.5f),
                                              kDotRadius, strip_tone_colour(theme, cloud_indicator_tone(state)));
  if (ImGui::IsItemHovered()) {
    const std::string_view tip = ui::tr(cloud_indicator_tooltip(state), lang);
    ImGui::BeginTooltip();
    // Both ends are passed because a string_view need not end in a null character.
    ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
    auto statuses = app.account.cloud_trading.status();
    for (cloud_sync::MirrorStatus& m : app.account.payload_mirrors.status()) statuses.push_back(std::move(m));
    for (const cloud_sync::MirrorStatus& m : statuses)
      if (auto line = mirror_status_line(m, app.clock->now_mono(), lang)) ImGui::TextUnformatted(line->c_str());
    ImGui::EndTooltip();
  }
  row.take(0.0f);  // the gap between the dot and its label
  strip_text(row, text, std::string(ui::tr(cloud_indicator_label(state), lang)), kit::to_imu32(theme.text2), false);
  // The dot's area in screen coordinates, without its label.
  return {at.x, at.y, kDotAreaWidth, kDotAreaHeight};
}

}  // namespace korvane::app
