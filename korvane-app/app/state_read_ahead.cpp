#include "korvane-app/app/state_read_ahead.h"

#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "korvane-app/state/app_state_file.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

namespace {

constexpr int kReadThreads = 4;

// Hashing the drawings is most of what applying a chart costs: done here, off the GUI thread.
void take_drawings_hashes(state::ChartStateMap& charts) {
  for (auto& [key, chart] : charts.entries) chart.drawings_hash = state::drawings_content_hash(chart.drawings);
}

void take_drawings_hashes(ReadSections& sections) {
  if (sections.panel_settings && *sections.panel_settings) take_drawings_hashes((*sections.panel_settings)->charts);
  if (sections.workspaces && *sections.workspaces)
    for (auto& layout : (*sections.workspaces)->entries) take_drawings_hashes(layout.charts);
}

}  // namespace

std::shared_ptr<StateReadAhead> StateReadAhead::start(std::filesystem::path path) {
  auto read = std::async(std::launch::async, [path]() -> std::optional<StateRead> {
    try {
      // A few threads read it well before the window is made; one per core would only start
      // threads, each with its own stack and allocator arena, beside the window's making.
      tbb::task_arena threads(std::min(kReadThreads, tbb::info::default_concurrency()));
      auto snapshot = threads.execute([&path] { return state::load_app_state(path); });
      if (!snapshot) return std::nullopt;
      ReadSections sections = read_sections(*snapshot);
      take_drawings_hashes(sections);
      kit::log_startup_phase("state file read ahead");
      return StateRead{std::move(*snapshot), std::move(sections)};
    } catch (const std::exception& e) {
      // Out of memory on a huge file, say: the start goes on with the defaults.
      kit::logger("korvane_app::app")->error("state file read ahead failed: {}", e.what());
      return std::nullopt;
    }
  });
  return std::shared_ptr<StateReadAhead>(new StateReadAhead(std::move(path), std::move(read)));
}

std::shared_ptr<StateReadAhead> StateReadAhead::start_standard() {
  auto path = state::app_state_path();
  if (!path) return nullptr;
  return start(std::move(*path));
}

std::optional<StateRead> StateReadAhead::take() {
  if (!read_.valid()) return std::nullopt;
  return read_.get();
}

}  // namespace korvane::app
