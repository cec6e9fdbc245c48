#pragma once
// The About window: the application mark, title, version and a Close button. English in
// every UI language.

#include <cstdint>
#include <functional>
#include <optional>

#include <imgui.h>

#include "korvane-app/ui/theme.h"

namespace korvane::windows {

struct AboutState {
  bool open = false;
  std::optional<ImTextureID> logo;  // made on the first showing, kept for the run
};

// Decodes and uploads the mark; nothing when decoding fails (tried again next frame).
using LogoLoader = std::function<std::optional<ImTextureID>()>;

void show_about_window(AboutState& state, const ui::ThemeColors& colors, const LogoLoader& load_logo);

}  // namespace korvane::windows
