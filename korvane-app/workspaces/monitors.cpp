/*
 * Asks SDL for the bounds of each display, turns them into Monitor records, and formats one record
 * as a line of text.
 */
#include "korvane-app/workspaces/monitors.h"

#include <SDL.h>
#include <fmt/format.h>
#include <spdlog/logger.h>

#include "korvane-core/kit/log.h"

namespace korvane::workspaces {

std::vector<Monitor> list_monitors() {
  std::vector<Monitor> out;
  const int n = SDL_GetNumVideoDisplays();
  if (n < 0) {
    kit::logger("korvane::display")->warn("monitor enumeration failed: {}", SDL_GetError());
    return out;
  }
  for (int i = 0; i < n; ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(i, &r) != 0) {
      kit::logger("korvane::display")->warn("monitor enumeration failed: {}", SDL_GetError());
      // One unreadable display discards those already collected, so the caller gets the full list
      // or an empty one.
      return {};
    }
    Monitor m;
    m.index = static_cast<uint64_t>(i);
    m.name = fmt::format("Display {}", i + 1);
    m.x = r.x;
    m.y = r.y;
    // Clamped before the unsigned cast: a width of -1 becomes 0, where the bare cast would give
    // 4294967295.
    m.width = static_cast<uint32_t>(std::max(r.w, 0));
    m.height = static_cast<uint32_t>(std::max(r.h, 0));
    // The primary display is the one at the desktop's origin.
    m.is_primary = r.x == 0 && r.y == 0;
    out.push_back(std::move(m));
  }
  return out;
}

std::string monitor_caption(const Monitor& m) {
  return fmt::format("{} ({}×{} @ {},{}{})", m.name, m.width, m.height, m.x, m.y, m.is_primary ? " · primary" : "");
}

}  // namespace korvane::workspaces
