/*
 * Converts a list of named themes to and from a JSON array on disk, and puts a chosen one back
 * into the live theme. Loading turns every failure into an empty list after logging or setting the
 * file aside where that applies, while writing builds the whole text first and replaces the file
 * in one step. The list itself belongs to the caller; nothing is cached here between calls.
 */
#include "korvane-app/ui/saved_themes.h"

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
  // The names here must equal the keys saved_themes_text writes, or the next load would reject the
  // file.
  v(column("id"), row.id), v(column("name"), row.name), v(column("theme"), row.theme, DecodedRow<ui::PersistedTheme>{});
}

namespace korvane::ui {

namespace {

constexpr std::string_view kSavedThemesLog = "korvane_app::saved_themes";

}  // namespace

// The type_identity argument carries no data; it only selects the overload for the type to decode.
std::expected<SavedTheme, kit::JsonError> json_decode(std::type_identity<SavedTheme>, const kit::JsonValue& v,
                                                      kit::JsonSource src) {
  return kit::read_row<SavedTheme>(v, src);
}

SavedTheme new_saved_theme(std::string name, const ThemeColors& theme) {
  // The random id keeps two themes of the same name apart. A name of blanks alone is trimmed to an
  // empty one.
  return SavedTheme{kit::Uuid::v4(), std::string(kit::trim(name)), persisted_theme_from_theme(theme)};
}

std::optional<std::filesystem::path> saved_themes_path() {
  auto dir = platform::roaming_app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "korvane" / "saved_themes.json";
}

std::string saved_themes_text(const std::vector<SavedTheme>& list) {
  // Without this the loop's framing would give an array broken over two lines.
  if (list.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < list.size(); ++i) {
    indent_json(out, 1);
    out += "{\n";
    indent_json(out, 2);
    out += "\"id\": ";
    // append_json_string adds the quotes and escapes; the name is free text, so a quote in it
    // would otherwise end the string early.
    kit::append_json_string(out, list[i].id.to_string());
    out += ",\n";
    indent_json(out, 2);
    out += "\"name\": ";
    kit::append_json_string(out, list[i].name);
    out += ",\n";
    indent_json(out, 2);
    out += "\"theme\": ";
    // Depth 2 lets the nested object's lines continue the indentation of its key.
    write_persisted_theme_pretty(out, list[i].theme, 2);
    out += '\n';
    indent_json(out, 1);
    // JSON allows no comma after the last element: of three themes, 0 and 1 close with one and 2
    // without.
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
  // What is there and does not read is kept aside rather than overwritten by the next save.
  auto bytes = kit::read_file_bytes(path);
  if (!bytes) {
    // The kind "unreadable" yields an empty list with no log line and leaves the file in place.
    if (bytes.error().kind != kit::ReadFileError::Kind::unreadable) {
      kit::logger(kSavedThemesLog)->error("saved_themes local cache refused: {}", bytes.error().text);
      kit::log_set_aside(kit::set_aside_refused(path, bytes.error().kind), kSavedThemesLog, "saved_themes load");
    }
    return {};
  }
  auto list = read_saved_themes(*bytes);
  if (list) return std::move(*list);
  kit::logger(kSavedThemesLog)->warn("saved_themes local cache unreadable ({})", list.error().to_string());
  kit::log_set_aside(kit::move_aside(path, "unreadable"), kSavedThemesLog, "saved_themes load");
  return {};
}

void write_saved_themes_cache(const std::vector<SavedTheme>& list) {
  auto path = saved_themes_path();
  if (!path) return;
  write_saved_themes_cache(list, *path);
}

void write_saved_themes_cache(const std::vector<SavedTheme>& list, const std::filesystem::path& path) {
  std::error_code ec;
  // The error code is not looked at, only kept from becoming an exception: a folder that could not
  // be made shows as the failed write below, which is logged.
  std::filesystem::create_directories(path.parent_path(), ec);
  const std::string text = saved_themes_text(list);
  // The next start would refuse it: the file on disk stays as it is.
  if (text.size() > kit::kMaxReadFileBytes) {
    kit::logger(kSavedThemesLog)
        ->error(
            "saved_themes local cache write: the list is {} bytes, more than the {} a read takes; {} left as it was",
            text.size(), kit::kMaxReadFileBytes, path.string());
    return;
  }
  if (auto written = kit::write_file_atomic(path, text); !written)
    kit::logger(kSavedThemesLog)->warn("saved_themes local cache write: {}", written.error());
}

void apply_saved_theme(ThemeColors& theme, const SavedTheme& saved) {
  // Rebuilt in full first, then copied field by field, so members of the theme not named below
  // keep their values.
  const ThemeColors rebuilt = theme_from_persisted(saved.theme);
  theme.live() = rebuilt.live();
  // Live and custom colours get the same set, in line with the Custom preset chosen at the end.
  theme.custom_colors = rebuilt.live();
  theme.indicator_palette = rebuilt.indicator_palette;
  theme.drawing_color = rebuilt.drawing_color;
  theme.crosshair_style = rebuilt.crosshair_style;
  theme.preset = ThemePreset::Custom;
}

}  // namespace korvane::ui
