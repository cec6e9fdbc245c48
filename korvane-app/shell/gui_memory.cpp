#include "korvane-app/shell/gui_memory.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <imgui.h>
#include <spdlog/logger.h>

#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/log.h"

namespace korvane::shell {

namespace {

constexpr std::string_view kLogTarget = "korvane_app::shell";
// A few kilobytes for a desk of windows; more is no file the toolkit wrote.
constexpr std::uintmax_t kMaxGuiMemoryBytes = 8u << 20;

}  // namespace

void load_gui_memory(const std::filesystem::path& path) {
  auto bytes = kit::read_file_bytes(path, kMaxGuiMemoryBytes);
  if (!bytes) {
    const kit::ReadFileError& error = bytes.error();
    if (error.kind == kit::ReadFileError::Kind::unreadable) {
      if (error.system_error != ENOENT) kit::logger(kLogTarget)->warn("window layout: {}; starting afresh", error.text);
      return;
    }
    kit::logger(kLogTarget)->error("window layout: {}; starting afresh", error.text);
    // Kept from the next save, which would replace it.
    kit::log_set_aside(kit::set_aside_refused(path, error.kind), kLogTarget, "window layout");
    return;
  }
  ImGui::LoadIniSettingsFromMemory(bytes->data(), bytes->size());
}

bool save_gui_memory(const std::filesystem::path& path) {
  std::size_t size = 0;
  const char* text = ImGui::SaveIniSettingsToMemory(&size);  // clears the toolkit's wish to save
  // The next start would refuse it: the file on disk stays as it is.
  if (size > kMaxGuiMemoryBytes) {
    kit::logger(kLogTarget)
        ->error(
            "window layout save: the layout is {} bytes, more than the {} a layout file may hold; {} left as it was",
            size, kMaxGuiMemoryBytes, path.string());
    return false;
  }
  auto written = kit::write_file_atomic(path, std::string_view(text, size));
  if (!written) kit::logger(kLogTarget)->warn("window layout save: {}", written.error());
  return written.has_value();
}

void save_gui_memory_when_wanted(const std::filesystem::path& path) {
  if (ImGui::GetIO().WantSaveIniSettings) save_gui_memory(path);
}

}  // namespace korvane::shell
