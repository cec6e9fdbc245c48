#pragma once
// Saved themes: named copies of a whole theme, newest first, mirrored to
// "saved_themes.json" beside the theme file.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/ui/theme_record.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::ui {

struct SavedTheme {
  kit::Uuid id;
  std::string name;
  PersistedTheme theme;
  friend bool operator==(const SavedTheme&, const SavedTheme&) = default;
};

// A fresh id, the trimmed name and the stored form of the live theme.
SavedTheme new_saved_theme(std::string name, const ThemeColors& theme);

std::optional<std::filesystem::path> saved_themes_path();

// The file's text: a pretty array in list order ("[]" when empty).
std::string saved_themes_text(const std::vector<SavedTheme>& list);
std::expected<std::vector<SavedTheme>, kit::JsonError> read_saved_themes(std::string_view text);

// The list in the file. A file that does not read is moved aside to
// "saved_themes.json.unreadable-<unix ms>" (past the read's bound "….oversized-<unix ms>") and
// logged, so the next write cannot erase the themes it still holds; the list is then empty.
std::vector<SavedTheme> load_saved_themes_cache();
std::vector<SavedTheme> load_saved_themes_cache(const std::filesystem::path& path);
// Failures are logged (target korvane_app::saved_themes), never thrown.
void write_saved_themes_cache(const std::vector<SavedTheme>& list);
void write_saved_themes_cache(const std::vector<SavedTheme>& list, const std::filesystem::path& path);

// The live theme rebuilt from a saved one: its colours become the live and the custom
// colours, with its palette, drawing colour and crosshair style; the preset is Custom.
void apply_saved_theme(ThemeColors& theme, const SavedTheme& saved);

}  // namespace korvane::ui
