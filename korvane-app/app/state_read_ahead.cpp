#include "korvane-app/app/state_read_ahead.h"

#include <exception>
#include <utility>

#include <tbb/task_arena.h>

#include "korvane-app/state/app_state_file.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

namespace {

// Hashing the drawings is most of what applying a chart costs: done here, off the GUI thread.
void take_drawings_hashes(state::ChartStateMap& charts) {
  for (auto& [key, chart] : charts.entries) chart.drawings_hash = state::drawings_content_hash(chart.drawings);
}

// The charts on screen only: a saved layout's charts, as many as those, are hashed when the
// layout is opened, and the first frame does not wait for them.
void take_drawings_hashes(ReadSections& sections) {
  if (sections.panel_settings && *sections.panel_settings) take_drawings_hashes((*sections.panel_settings)->charts);
}

constexpr int kReadAheadThreads = 2;

std::optional<StateRead> read_state(const std::filesystem::path& path, state::StateLoadReport& report) {
  try {
    auto snapshot = state::load_app_state(path, &report);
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
}

}  // namespace

std::shared_ptr<StateReadAhead> StateReadAhead::start(std::filesystem::path path) {
  auto read = std::async(std::launch::async, [path]() -> Outcome {
    // The window is being made meanwhile: the GL driver loads and its renderer's threads clear
    // the first buffer, each wanting a core, and the App takes the read only after them. On
    // every core the read ends no sooner for the window; on two it leaves the others free, and
    // starts no idle threads, each with its own stack and allocator arena.
    tbb::task_arena arena(kReadAheadThreads);
    Outcome out;
    out.first = arena.execute([&] { return read_state(path, out.second); });
    return out;
  });
  return std::shared_ptr<StateReadAhead>(new StateReadAhead(std::move(path), std::move(read)));
}

std::shared_ptr<StateReadAhead> StateReadAhead::start_standard() {
  auto path = state::app_state_path();
  if (!path) return nullptr;
  return start(std::move(*path));
}

std::optional<StateRead> StateReadAhead::take(state::StateLoadReport* report) {
  if (!read_.valid()) return std::nullopt;
  Outcome out = read_.get();
  if (report) *report = std::move(out.second);
  return std::move(out.first);
}

}  // namespace korvane::app
