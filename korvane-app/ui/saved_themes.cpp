#include "korvane-app/ui/saved_themes.h"

#include <chrono>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <spdlog/spdlog.h>
#include "korvane-app/platform/known_folders.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/json_writer.h"

#include "korvane-core/kit/log.h"
#include "korvane-core/kit/row_io.h"
#include "korvane-core/kit/utf8.h"

// The file's text (saved_themes_text) is written pretty by hand, in this order.
KORVANE_ROW_FIELDS(korvane::ui::SavedTheme, "SavedTheme") {
  v(column("id"), row.id), v(column("name"), row.name), v(column("theme"), row.theme, DecodedRow<ui::PersistedTheme>{});
}

namespace korvane::ui {

namespace {

constexpr std::string_view kSavedThemesLog = "korvane_app::saved_themes";

}  // namespace

std::expected<SavedTheme, kit::JsonError> json_decode(std::type_identity<SavedTheme>, const kit::JsonValue& v,
                                                      kit::JsonSource src) {
  return kit::read_row<SavedTheme>(v, src);
}

SavedTheme new_saved_theme(std::string name, const ThemeColors& theme) {
  return SavedTheme{kit::Uuid::v4(), std::string(kit::trim(name)), persisted_theme_from_theme(theme)};
}

std::optional<std::filesystem::path> saved_themes_path() {
  auto dir = platform::roaming_app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "korvane" / "saved_themes.json";
}

std::string saved_themes_text(const std::vector<SavedTheme>& list) {
  if (list.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < list.size(); ++i) {
    indent_json(out, 1);
    out += "{\n";
    indent_json(out, 2);
    out += "\"id\": ";
    kit::append_json_string(out, list[i].id.to_string());
    out += ",\n";
    indent_json(out, 2);
    out += "\"name\": ";
    kit::append_json_string(out, list[i].name);
    out += ",\n";
    indent_json(out, 2);
    out += "\"theme\": ";
    write_persisted_theme_pretty(out, list[i].theme, 2);
    out += '\n';
    indent_json(out, 1);
    out += i + 1 < list.size() ? "},\n" : "}\n";
  }
  out += ']';
  return out;
}

std::expected<std::vector<SavedTheme>, kit::JsonError> read_saved_themes(std::string_view text) {
  return kit::read_json_text<std::vector<SavedTheme>>(text);
}

std::vector<SavedTheme> load_saved_themes_cache() {
  auto path = saved_themes_path();
  if (!path) return {};
  return load_saved_themes_cache(*path);
}

std::vector<SavedTheme> load_saved_themes_cache(const std::filesystem::path& path) {
  auto bytes = kit::read_file_bytes(path);
  if (!bytes) return {};
  auto list = read_saved_themes(*bytes);
  if (list) return std::move(*list);
  // Kept aside rather than overwritten by the next save.
  auto log = kit::logger(kSavedThemesLog);
  auto aside = path;
  aside += fmt::format(".unreadable-{:%Y%m%d-%H%M%S}",
                       fmt::gmtime(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now())));
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec)
    log->warn("saved_themes local cache unreadable ({}); could not move it aside: {}", list.error().to_string(),
              ec.message());
  else
    log->warn("saved_themes local cache unreadable ({}); kept as {}", list.error().to_string(), aside.string());
  return {};
}

void write_saved_themes_cache(const std::vector<SavedTheme>& list) {
  auto path = saved_themes_path();
  if (!path) return;
  write_saved_themes_cache(list, *path);
}

void write_saved_themes_cache(const std::vector<SavedTheme>& list, const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (auto written = kit::write_file_atomic(path, saved_themes_text(list)); !written)
    kit::logger(kSavedThemesLog)->warn("saved_themes local cache write: {}", written.error());
}

void apply_saved_theme(ThemeColors& theme, const SavedTheme& saved) {
  const ThemeColors rebuilt = theme_from_persisted(saved.theme);
  theme.live() = rebuilt.live();
  theme.custom_colors = rebuilt.live();
  theme.indicator_palette = rebuilt.indicator_palette;
  theme.drawing_color = rebuilt.drawing_color;
  theme.crosshair_style = rebuilt.crosshair_style;
  theme.preset = ThemePreset::Custom;
}

}  // namespace korvane::ui
