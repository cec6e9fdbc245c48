#pragma once
// The stored form of the theme (PersistedTheme): straight colours, its two JSON
// renderings (pretty text in field order; value tree), the conversions to and from the
// live theme, and the theme file "theme.json".

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/ui/theme.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::ui {

// The 59 colours in key order, straight. The six candle part keys may be unset; the
// others are always set after a successful read.
struct PersistedColors {
  std::array<std::optional<Color>, kColorKeyCount> values{};
  friend bool operator==(const PersistedColors&, const PersistedColors&) = default;
};

struct PersistedTheme {
  std::string preset;
  PersistedColors custom_colors;
  std::vector<Color> indicator_palette;  // straight
  Color drawing_color;                   // straight
  CrosshairStyle crosshair_style = CrosshairStyle::Cross;
  // Set aside by the stored reader (stored_theme_from_value), put back by the writers.
  std::shared_ptr<const std::vector<state::KeptPart>> kept;
  friend bool operator==(const PersistedTheme&, const PersistedTheme&) = default;
};

// Held -> straight: the inverse of premultiply up to rounding.
Color straight_form(Color held);

PersistedColors persisted_colors_from_theme(const ColorSet& colors);
PersistedTheme persisted_theme_from_theme(const ThemeColors& theme);
ThemeColors theme_from_persisted(PersistedTheme record);
// Every set key premultiplied; unset candle parts take candle_bull / candle_bear.
ColorSet colors_from_persisted(const PersistedColors& colors);

// With the record's kept parts back at their places.
kit::JsonValue persisted_theme_to_value(const PersistedTheme& record);
// The strict readers: any part that does not read fails the record.
std::expected<PersistedTheme, kit::JsonError> persisted_theme_from_value(const kit::JsonValue& value);
// One record as JSON text (object or array form); only white space may follow.
std::expected<PersistedTheme, kit::JsonError> read_persisted_theme(std::string_view text);
// A stored theme (the theme file, the snapshot's section, saved themes, templates): a palette
// entry, a member or a custom colour that does not read costs itself alone, taking its default
// (a palette slot its default colour), and is kept in `kept` with a later build's members and
// colour keys. A record that lacks a required member or colour key still fails whole.
std::expected<PersistedTheme, kit::JsonError> stored_theme_from_value(const kit::JsonValue& value,
                                                                      kit::JsonSource src = kit::JsonSource::Tree);
std::expected<PersistedTheme, kit::JsonError> read_stored_theme(std::string_view text);
// A JSON string "Cross", "DotCross", "DotOnly" or "None".
std::expected<CrosshairStyle, kit::JsonError> read_crosshair_style(std::string_view text);

// Pretty text: two spaces per level, one array element per line, "[]" for an empty
// list; `level` is the nesting level the writer is at. No newline after the last brace.
void write_persisted_theme_pretty(std::string& out, const PersistedTheme& record, int level = 0);
// Field writers: the key at `level`'s indentation, ": ", then the value.
void pretty_field_color(std::string& out, int level, std::string_view key, Color straight);
void pretty_field_optional_color(std::string& out, int level, std::string_view key,
                                 const std::optional<Color>& straight);
void pretty_field_crosshair_style(std::string& out, int level, std::string_view key, CrosshairStyle style);

// JSON decoders found by the kit's record reader; a theme's is the stored reader.
std::expected<PersistedColors, kit::JsonError> json_decode(std::type_identity<PersistedColors>, const kit::JsonValue& v,
                                                           kit::JsonSource src);
std::expected<PersistedTheme, kit::JsonError> json_decode(std::type_identity<PersistedTheme>, const kit::JsonValue& v,
                                                          kit::JsonSource src);
std::expected<CrosshairStyle, kit::JsonError> json_decode(std::type_identity<CrosshairStyle>, const kit::JsonValue& v,
                                                          kit::JsonSource src);

// <roaming app data>/korvane/theme.json, or nothing when the folder is unknown.
std::optional<std::filesystem::path> theme_file_path();
// Writes the theme file; failures are logged (target korvane_app::theme), never thrown. A text
// past kMaxThemeFileBytes is not written, as the next read would refuse it.
void save_theme(const ThemeColors& theme);
// A theme file beyond this is neither read nor written. Real ones hold a few kilobytes, but the
// state file may carry a theme up to its own bound, and what it carries is written here.
inline constexpr std::uintmax_t kMaxThemeFileBytes = 256ull << 20;

// A theme file the read refused unopened or unread, and where it went.
struct ThemeFileRefusal {
  std::filesystem::path moved_to;
  bool oversized = false;  // else not a regular file
};
// The theme from the file; nothing when there is no file or it does not parse (a copy kept as
// "<name>.unreadable-<unix ms>", the file left as it is). As the state
// file's read: a name that is not a regular file once links are followed (a FIFO, a link to a
// device) is renamed to "<name>.not-a-file-<unix ms>" unopened, a file past kMaxThemeFileBytes
// to "<name>.oversized-<unix ms>" unread; both logged and reported in `refused`.
std::optional<ThemeColors> load_theme(std::optional<ThemeFileRefusal>* refused = nullptr);

// Two spaces per nesting level, as the theme files are written.
void indent_json(std::string& out, int level);

}  // namespace korvane::ui
