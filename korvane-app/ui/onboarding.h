#pragma once
// The first-run tour: its state, the file "onboarding.json" that keeps it, and the dimmed
// overlay with the centred card.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::ui {

enum class OnboardingStep : std::uint8_t { Chart, Scripts, Alerts, Account, Done };

struct OnboardingState {
  bool seen = false;
  OnboardingStep current = OnboardingStep::Chart;
  bool finished() const { return seen || current == OnboardingStep::Done; }
  friend bool operator==(const OnboardingState&, const OnboardingState&) = default;
};

std::optional<std::filesystem::path> onboarding_path();
std::string onboarding_text(const OnboardingState& state);
std::optional<OnboardingState> read_onboarding(std::string_view text);
// The state in the file; the initial one when there is none or it does not read (what is there
// set aside as "<name>.<reason>-<unix ms>" and logged, so the next save cannot erase it).
OnboardingState load_onboarding_state();
OnboardingState load_onboarding_state(const std::filesystem::path& path);
std::expected<void, std::string> save_onboarding_state(const OnboardingState& state);
std::expected<void, std::string> save_onboarding_state(const OnboardingState& state, const std::filesystem::path& path);

// Change the state in memory, then save it (a failed save is dropped).
void skip_onboarding(OnboardingState& state);
void advance_onboarding(OnboardingState& state);

// One frame of the overlay over the whole display; true when a button changed the state.
bool onboarding_tour_overlay(OnboardingState& state, Language lang, const ThemeColors& colors);
// The card's width for a display `screen_width` wide.
float onboarding_card_width(float screen_width);

}  // namespace korvane::ui
