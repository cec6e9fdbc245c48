/*
 * Keeps the progress of a guided tour in a small JSON file and draws the tour as a dim layer over
 * the whole display with a card on top. The overlay is called once a frame with the caller's state
 * and draws the current step until that state is finished. Its two buttons go through
 * skip_onboarding and advance_onboarding, which change the state in memory first and then write it
 * out. Loading never fails towards the caller: whatever cannot be read ends as the initial state,
 * so the tour starts at its first step.
 */
#include "korvane-app/ui/onboarding.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/platform/known_folders.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/row_io.h"

namespace korvane::ui {

namespace {

constexpr std::string_view kOnboardingLog = "korvane_app::onboarding";
// The order must match OnboardingStep, since a name's index is cast to a step when reading and a
// step indexes this array when writing.
constexpr std::array<std::string_view, 5> kStepNames = {"Chart", "Scripts", "Alerts", "Account", "Done"};
// Title of step s is key kFirstTitle + 2s, its body the key after it.
constexpr std::uint16_t kFirstTitle = 133;
// The four drawn steps use keys 133 to 140 (Account, step 3, has 139 and 140), so the button
// labels start right behind them. One more drawn step would take 141 as its title and show the
// text of kNext.
constexpr TextKey kNext{141}, kGetStarted{142}, kSkipTour{143};

// A step by its name, as the string or as the one-key object {"Name": null}; a name this build
// does not know fails the read.
struct StepName {
  static std::expected<OnboardingStep, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    auto i = kit::read_unit_enum(v, src, kStepNames);
    if (!i) return std::unexpected(std::move(i.error()));
    return static_cast<OnboardingStep>(*i);
  }
  static kit::JsonValue write(OnboardingStep s) {
    // The remainder keeps a value outside the enum within the array: 5 would be written as
    // "Chart".
    return kit::JsonValue(kStepNames[static_cast<std::size_t>(s) % kStepNames.size()]);
  }
};

}  // namespace
}  // namespace korvane::ui

// The file's text (onboarding_text) is written by hand in this order.
KORVANE_ROW_FIELDS(korvane::ui::OnboardingState, "OnboardingState") {
  // These column names must equal the keys onboarding_text writes by hand, or a saved file would
  // not read back. The step goes through StepName because the file holds its name, not its number.
  v(column("seen"), row.seen), v(column("current"), row.current, ui::StepName{});
}

namespace korvane::ui {

std::optional<std::filesystem::path> onboarding_path() {
  auto dir = platform::roaming_app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "korvane" / "onboarding.json";
}

std::string onboarding_text(const OnboardingState& state) {
  // Doubled braces are fmt's escape for a literal brace. The step names are plain letters, so they
  // go between the quotes without JSON escaping.
  return fmt::format("{{\n  \"seen\": {},\n  \"current\": \"{}\"\n}}", state.seen ? "true" : "false",
                     kStepNames[static_cast<std::size_t>(state.current) % kStepNames.size()]);
}

// A syntax error and a wrong field both end as nullopt; the caller needs only to know that the
// text is no valid state.
std::optional<OnboardingState> read_onboarding(std::string_view text) {
  auto v = kit::parse_json(text);
  if (!v) return std::nullopt;
  auto state = kit::read_row<OnboardingState>(*v, kit::JsonSource::Text);
  if (!state) return std::nullopt;
  return *state;
}

OnboardingState load_onboarding_state() {
  auto path = onboarding_path();
  return path ? load_onboarding_state(*path) : OnboardingState{};
}

OnboardingState load_onboarding_state(const std::filesystem::path& path) {
  // What is there and does not read is kept from the tour's next save, which would replace it.
  auto bytes = kit::read_file_bytes(path);
  // With the kind "unreadable" the file is left where it is; the other kinds are set aside. Both
  // ways the tour begins afresh.
  if (!bytes) {
    if (bytes.error().kind != kit::ReadFileError::Kind::unreadable)
      kit::log_set_aside(kit::set_aside_refused(path, bytes.error().kind), kOnboardingLog, "onboarding load");
    return {};
  }
  auto state = read_onboarding(*bytes);
  if (!state) kit::log_set_aside(kit::move_aside(path, "unreadable"), kOnboardingLog, "onboarding load");
  return state.value_or(OnboardingState{});
}

std::expected<void, std::string> save_onboarding_state(const OnboardingState& state) {
  auto path = onboarding_path();
  if (!path) return std::unexpected("config dir unavailable");
  return save_onboarding_state(state, *path);
}

std::expected<void, std::string> save_onboarding_state(const OnboardingState& state,
                                                       const std::filesystem::path& path) {
  std::error_code ec;
  // The first save may find no "korvane" folder yet. An existing one is no error, and the
  // error_code form reports a failure without throwing.
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  auto written = kit::write_file_atomic(path, onboarding_text(state));
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

void skip_onboarding(OnboardingState& state) {
  state = {true, OnboardingStep::Done};
  (void)save_onboarding_state(state);
}

void advance_onboarding(OnboardingState& state) {
  // The step moves by one up to Account: Alerts (2) becomes Account (3), and the next press sets
  // seen and Done together.
  if (state.current < OnboardingStep::Account)
    state.current = static_cast<OnboardingStep>(static_cast<int>(state.current) + 1);
  else
    state = {true, OnboardingStep::Done};
  (void)save_onboarding_state(state);
}

// A narrow display keeps 40 pixels free on each side: 500 wide gives a card of 420. From 540 up
// the card stays at 460.
float onboarding_card_width(float screen_width) { return std::min(screen_width - 80.0f, 460.0f); }

bool onboarding_tour_overlay(OnboardingState& state, Language lang, const ThemeColors& colors) {
  if (state.finished()) return false;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const auto flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing;
  // The dimming layer takes every click so nothing under it can be used.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(screen);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 140));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::Begin("##onboarding_dim", nullptr, flags);
  // ImGui asserts on an invisible button of zero size, so a display reported as 0 by 0 still gets
  // one pixel.
  ImGui::InvisibleButton("##block", ImVec2(std::max(screen.x, 1.0f), std::max(screen.y, 1.0f)));
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();

  const float w = onboarding_card_width(screen.x);
  // The width is known, so the card is centred exactly: on a 1280 wide display x is 640 - 230 =
  // 410. The height is fitted to the text later, hence the fixed 110 above the middle. Rounding
  // keeps the card on whole pixels.
  ImGui::SetNextWindowPos(ImVec2(std::round(screen.x * 0.5f - w * 0.5f), std::round(screen.y * 0.5f - 110.0f)));
  ImGui::SetNextWindowSize(ImVec2(w, 0));
  // Focus is asked for in every frame because a click on the dim layer would otherwise raise that
  // layer above the card.
  ImGui::SetNextWindowFocus();
  ImGui::PushStyleColor(ImGuiCol_WindowBg, im(colors.bg1));
  ImGui::PushStyleColor(ImGuiCol_Border, im(colors.border1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 20));
  bool changed = false;
  if (ImGui::Begin("##onboarding_card", nullptr, flags | ImGuiWindowFlags_AlwaysAutoResize)) {
    // Copied before the buttons run: after a skip the state is already Done, whose title key would
    // be 141, while this frame still draws the old step.
    const int step = static_cast<int>(state.current);
    const std::string count = fmt::format("{}/{}", step + 1, 4);
    text_at_size(count, 10.0f, colors.text3);
    const std::string skip(tr(kSkipTour, lang));
    // Right-aligns the button: card width less the 20 padding, the label and the frame padding on
    // both sides.
    ImGui::SameLine(w - 20.0f - ImGui::CalcTextSize(skip.c_str()).x - ImGui::GetStyle().FramePadding.x * 2);
    if (ImGui::Button(skip.c_str())) {
      skip_onboarding(state);
      changed = true;
    }
    ImGui::Dummy(ImVec2(0, 6));
    text_at_size(tr(TextKey{static_cast<std::uint16_t>(kFirstTitle + 2 * step)}, lang), 16.0f, colors.text0);
    ImGui::Dummy(ImVec2(0, 8));
    {
      FontScope font(12.0f);
      ImGui::PushStyleColor(ImGuiCol_Text, im(colors.text1));
      const TextKey body{static_cast<std::uint16_t>(kFirstTitle + 2 * step + 1)};
      // Takes the raw text, not tr, because tr returns Arabic in visual order, which can no longer
      // be broken into lines in reading order. The fallback to English that tr would give is
      // therefore repeated here.
      wrapped_text(raw_text(body, lang).empty() ? english_text(body) : raw_text(body, lang), lang, w - 40.0f);
      ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, 16));
    const std::string next(tr(state.current == OnboardingStep::Account ? kGetStarted : kNext, lang));
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + w - 40.0f - ImGui::CalcTextSize(next.c_str()).x -
                         ImGui::GetStyle().FramePadding.x * 2);
    // After a skip this button is not evaluated, so one frame changes and saves the state at most
    // once.
    if (!changed && ImGui::Button(next.c_str())) {
      advance_onboarding(state);
      changed = true;
    }
  }
  // End is due whatever Begin returned, and the pops must match the three variables and two
  // colours pushed for the card.
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  return changed;
}

}  // namespace korvane::ui
