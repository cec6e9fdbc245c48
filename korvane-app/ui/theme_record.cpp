/*
 * Turns the live theme into a stored record and back, and reads and writes that record as JSON and
 * as the theme file. The live theme holds premultiplied colours and the record straight ones, so
 * the record and theme conversions are where the two forms meet. Loading goes from file bytes to
 * JSON, to a record and then to a theme; a record that does not read is salvaged part by part
 * where possible. The parts that could not be used travel with the record and the theme, and
 * saving puts them back into the JSON.
 */
#include "korvane-app/ui/theme_record.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <spdlog/spdlog.h>

#include "korvane-app/kept/kept_parts.h"
#include "korvane-app/kept/row_member_error.h"
#include "korvane-app/platform/known_folders.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/row_io.h"

namespace korvane::ui {
namespace {

constexpr std::string_view kThemeLogTarget = "korvane_app::theme";

// These six names must match the keys that colors_from_persisted fills from candle_bull and
// candle_bear. A key added here without such a fallback would read as absent and stay at the
// default Color.
bool is_optional_key(std::string_view name) {
  return name == "candle_bull_body" || name == "candle_bull_border" || name == "candle_bull_wick" ||
         name == "candle_bear_body" || name == "candle_bear_border" || name == "candle_bear_wick";
}

using StoredColor = std::array<std::uint8_t, 4>;
// The four bytes are red, green, blue and alpha, taken over unchanged. Premultiplying waits until
// the record becomes a theme, so doing it here too would apply alpha twice.
Color from_stored(const StoredColor& c) { return {c[0], c[1], c[2], c[3]}; }

// Colours as their four straight bytes; an optional colour's null reads as absent.
struct ColorCodec {
  static std::expected<Color, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    auto c = kit::decode<StoredColor>(v, src);
    if (!c) return std::unexpected(std::move(c.error()));
    return from_stored(*c);
  }
  static kit::JsonValue write(Color c) { return kit::color_to_value(c); }
};
using OptionalColorCodec = kit::NullOr<ColorCodec>;
kit::JsonValue crosshair_style_value(CrosshairStyle s) { return kit::JsonValue(crosshair_style_name(s)); }

void pretty_key(std::string& out, int level, std::string_view key) {
  indent_json(out, level);
  kit::append_json_string(out, key);
  out += ": ";
}

void pretty_color_value(std::string& out, int level, Color c) {
  // std::to_string promotes each byte to int, so 255 comes out as the digits 255 and not as a
  // character.
  const std::uint8_t bytes[] = {c.r, c.g, c.b, c.a};
  out += "[\n";
  for (int i = 0; i < 4; ++i) {
    indent_json(out, level + 1);
    out += std::to_string(bytes[i]);
    out += i < 3 ? ",\n" : "\n";
  }
  indent_json(out, level);
  out += ']';
}

// Whether `v` lacks a member `defaults` gives a value (null: an optional member), at every depth
// where both are objects.
bool lacks_member(const kit::JsonValue& v, const kit::JsonValue& defaults) {
  // Walks the defaults, not the value, so extra members in `v` do not count here. With the stored
  // theme's defaults, custom_colors without bg0 is lacking, but without candle_bull_wick it is
  // not, because that default is null. A bg0 of the wrong type is present and so not lacking
  // either.
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    const kit::JsonValue& d = defaults.items()[i];
    const kit::JsonValue* m = v.find(defaults.keys()[i]);
    if (!m ? !d.is_null() : m->is_object() && d.is_object() && lacks_member(*m, d)) return true;
  }
  return false;
}

}  // namespace
}  // namespace korvane::ui

// One column per colour key; the candle part colours may be absent (they follow the candle's).
KORVANE_ROW_FIELDS(korvane::ui::PersistedColors, "PersistedColors") {
  using namespace ui;
  // Slot i of the record's values belongs to key i. The conversions and the pretty writer index
  // the same way, so they all depend on the one order color_keys() gives.
  const auto& keys = color_keys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (is_optional_key(keys[i].name))
      v(defaulted(keys[i].name), row.values[i], OptionalColorCodec{});
    else
      v(column(keys[i].name), row.values[i], ColorCodec{});
  }
}
// The record's `kept` is not a column: a row written from a record leaves the kept parts out, and
// persisted_theme_to_value adds them afterwards.
KORVANE_ROW_FIELDS(korvane::ui::PersistedTheme, "PersistedTheme") {
  using namespace ui;
  v(column("preset"), row.preset), v(column("custom_colors"), row.custom_colors, RowOf<PersistedColors>{}),
      v(column("indicator_palette"), row.indicator_palette, ListOf<ColorCodec>{}),
      v(column("drawing_color"), row.drawing_color, ColorCodec{}),
      v(column("crosshair_style"), row.crosshair_style, Decoded<CrosshairStyle, crosshair_style_value>{});
}

namespace korvane::ui {

Color straight_form(Color held) { return kit::unmultiply(held); }

// Sets every slot, the six candle parts included, so a record made from a theme has no absent
// colours. Absent ones come only from stored JSON.
PersistedColors persisted_colors_from_theme(const ColorSet& colors) {
  PersistedColors p;
  const auto& keys = color_keys();
  for (std::size_t i = 0; i < keys.size(); ++i) p.values[i] = straight_form(colors.*keys[i].member);
  return p;
}

PersistedTheme persisted_theme_from_theme(const ThemeColors& theme) {
  PersistedTheme p;
  p.preset = std::string(preset_stored_name(theme.preset));
  p.custom_colors = persisted_colors_from_theme(theme.custom_colors);
  p.indicator_palette.reserve(theme.indicator_palette.size());
  for (Color c : theme.indicator_palette) p.indicator_palette.push_back(straight_form(c));
  p.drawing_color = straight_form(theme.drawing_color);
  p.crosshair_style = theme.crosshair_style;
  // Shares the list by pointer and does not copy it. It is const, so the theme and its records can
  // hold the same one.
  p.kept = theme.kept;
  return p;
}

// Builds the premultiplied set in two passes. The loop has to finish first, because the fallbacks
// below copy candle_bull and candle_bear in their converted form; an absent candle_bull_wick, for
// example, ends up equal to candle_bull.
ColorSet colors_from_persisted(const PersistedColors& p) {
  ColorSet c;
  const auto& keys = color_keys();
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (p.values[i]) c.*keys[i].member = premultiply(*p.values[i]);
  // The lookup result is dereferenced unchecked, so the names passed in must be spelled exactly as
  // in the key list.
  auto unset = [&](std::string_view name) { return !p.values[*color_key_index(name)].has_value(); };
  if (unset("candle_bull_body")) c.candle_bull_body = c.candle_bull;
  if (unset("candle_bull_border")) c.candle_bull_border = c.candle_bull;
  if (unset("candle_bull_wick")) c.candle_bull_wick = c.candle_bull;
  if (unset("candle_bear_body")) c.candle_bear_body = c.candle_bear;
  if (unset("candle_bear_border")) c.candle_bear_border = c.candle_bear;
  if (unset("candle_bear_wick")) c.candle_bear_wick = c.candle_bear;
  return c;
}

ThemeColors theme_from_persisted(PersistedTheme record) {
  ThemeColors t;
  t.preset = preset_from_stored_name(record.preset);
  // A built-in preset takes its colours from the table and ignores the stored custom_colors.
  // Custom is index 11, for which preset_colors gives nothing, so only then do the stored colours
  // become the live ones.
  if (auto builtin = preset_colors(static_cast<std::uint8_t>(t.preset))) {
    t.live() = *builtin;
  } else {
    t.live() = colors_from_persisted(record.custom_colors);
  }
  // The Custom set starts equal to the live colours whatever the preset, so the next save of a
  // built-in preset writes that preset's column as custom_colors.
  t.custom_colors = t.live();
  t.indicator_palette.reserve(record.indicator_palette.size());
  for (Color c : record.indicator_palette) t.indicator_palette.push_back(premultiply(c));
  t.drawing_color = premultiply(record.drawing_color);
  t.crosshair_style = record.crosshair_style;
  t.prefs_open = false;
  if (record.kept && !record.kept->empty()) {
    // What the theme took is what its first save writes: a built-in preset's colours, say.
    state::KeptParts kept = *record.kept;
    // Has to run after the fields above are filled, since the values noted are those of the
    // finished theme. They can differ from the ones noted when the record was read, because a
    // built-in preset replaces the colours. The list is changed in a copy, as the record's own is
    // shared and const.
    state::note_taken_values(kept, kit::write_row(persisted_theme_from_theme(t)));
    t.kept = std::make_shared<const state::KeptParts>(std::move(kept));
  }
  return t;
}

// ---- value form ----

kit::JsonValue persisted_theme_to_value(const PersistedTheme& record) {
  kit::JsonValue v = kit::write_row(record);
  if (record.kept) state::put_back_kept_parts(v, *record.kept);
  return v;
}

std::expected<CrosshairStyle, kit::JsonError> json_decode(std::type_identity<CrosshairStyle>, const kit::JsonValue& v,
                                                          kit::JsonSource src) {
  // The index found in kCrosshairStyleNames is cast straight to the enum, so the order of the
  // names must stay that of the enumerators.
  auto i = kit::read_unit_enum(v, src, kCrosshairStyleNames);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<CrosshairStyle>(*i);
}

std::expected<PersistedColors, kit::JsonError> json_decode(std::type_identity<PersistedColors>, const kit::JsonValue& v,
                                                           kit::JsonSource src) {
  return kit::read_row<PersistedColors>(v, src);
}

// Decoding a theme nested in another value takes the salvaging path, unlike
// persisted_theme_from_value and read_persisted_theme, which fail on the first part that does not
// read.
std::expected<PersistedTheme, kit::JsonError> json_decode(std::type_identity<PersistedTheme>, const kit::JsonValue& v,
                                                          kit::JsonSource src) {
  return stored_theme_from_value(v, src);
}

std::expected<PersistedTheme, kit::JsonError> persisted_theme_from_value(const kit::JsonValue& value) {
  return kit::read_row<PersistedTheme>(value, kit::JsonSource::Tree);
}

std::expected<PersistedTheme, kit::JsonError> read_persisted_theme(std::string_view text) {
  auto v = kit::parse_json(text);
  if (!v) return std::unexpected(std::move(v.error()));
  return kit::read_row<PersistedTheme>(*v, kit::JsonSource::Text);
}

namespace {

// The defaults an unreadable part of a stored theme takes: the default theme's, the candle
// part colours unset, a palette slot the default palette's colour at its place.
state::RecordShape stored_theme_shape(kit::JsonSource src) {
  state::RecordShape shape;
  shape.defaults = kit::write_row(persisted_theme_from_theme(default_theme()));
  if (const kit::JsonValue* colors = shape.defaults.find("custom_colors")) {
    // Edits a copy and sets it back afterwards, since `colors` points into the very tree that
    // set() changes. The nulls also tell lacks_member that these six keys may be missing.
    kit::JsonValue unset = *colors;
    for (const auto& key : color_keys())
      if (is_optional_key(key.name)) unset.set(key.name, kit::JsonValue());
    shape.defaults.set("custom_colors", std::move(unset));
  }
  // Tries the whole record and gives the error text, or nothing when it reads.
  shape.error = [src](const kit::JsonValue& v) -> std::optional<std::string> {
    auto r = kit::read_row<PersistedTheme>(v, src);
    if (r) return std::nullopt;
    return r.error().to_string();
  };
  // The keys are a path from the record's root: one key names a top-level member, two name a
  // colour inside custom_colors. Other paths give an empty PartError.
  shape.member_error = [src](std::span<const std::string> keys) -> state::PartError {
    if (keys.size() == 1) return state::row_member_error<PersistedTheme>(keys[0], src);
    if (keys.size() == 2 && keys[0] == "custom_colors") return state::row_member_error<PersistedColors>(keys[1], src);
    return {};
  };
  shape.slot_default = [](const std::string& list, std::size_t at) -> std::optional<kit::JsonValue> {
    static const std::vector<Color> palette = default_indicator_palette();
    if (list != "indicator_palette" || palette.empty()) return std::nullopt;
    // The slot number wraps around the palette: with eight default colours, slot 10 takes the
    // colour at index 2. The palette is held premultiplied, so the colour is made straight before
    // it enters stored JSON.
    return kit::color_to_value(straight_form(palette[at % palette.size()]));
  };
  return shape;
}

}  // namespace

std::expected<PersistedTheme, kit::JsonError> stored_theme_from_value(const kit::JsonValue& value,
                                                                      kit::JsonSource src) {
  // Each shape is built once and reused. There are two because the error callbacks capture the
  // source they read with.
  static const state::RecordShape text_shape = stored_theme_shape(kit::JsonSource::Text);
  static const state::RecordShape tree_shape = stored_theme_shape(kit::JsonSource::Tree);
  const state::RecordShape& shape = src == kit::JsonSource::Text ? text_shape : tree_shape;
  auto record = kit::read_row<PersistedTheme>(value, src);
  state::KeptParts kept;
  if (!record) {
    // Salvage replaces parts that are there but do not read; a value that is no object, or lacks a
    // required member, is refused with the first read's error.
    if (!value.is_object() || lacks_member(value, shape.defaults)) return record;
    auto salvaged = state::salvage_record(value, shape);
    if (!salvaged) return record;
    // The salvaged tree is read again before it is accepted. `record` keeps the original error
    // until this succeeds, so each early return reports what was wrong with the stored value
    // itself.
    auto readable = kit::read_row<PersistedTheme>(salvaged->readable, src);
    if (!readable) return record;
    record = std::move(readable);
    kept = std::move(salvaged->kept);
  }
  const kit::JsonValue written = kit::write_row(*record);
  // Runs for a record that read at the first try as well, so unknown members survive a load and
  // save even when nothing needed salvaging. `written` serves as the list of known members.
  state::keep_unknown_members(value, written, kept);
  if (kept.empty()) return record;
  state::note_taken_values(kept, written);
  record->kept = std::make_shared<const state::KeptParts>(std::move(kept));
  return record;
}

std::expected<PersistedTheme, kit::JsonError> read_stored_theme(std::string_view text) {
  auto v = kit::parse_json(text);
  if (!v) return std::unexpected(std::move(v.error()));
  return stored_theme_from_value(*v, kit::JsonSource::Text);
}

std::expected<CrosshairStyle, kit::JsonError> read_crosshair_style(std::string_view text) {
  return kit::read_json_text<CrosshairStyle>(text);
}

// ---- text form ----

void pretty_field_color(std::string& out, int level, std::string_view key, Color straight) {
  pretty_key(out, level, key);
  pretty_color_value(out, level, straight);
}

// An absent colour is written as null and not left out, so each key keeps its line; the optional
// codec reads null back as absent.
void pretty_field_optional_color(std::string& out, int level, std::string_view key,
                                 const std::optional<Color>& straight) {
  if (straight) return pretty_field_color(out, level, key, *straight);
  pretty_key(out, level, key);
  out += "null";
}

void pretty_field_crosshair_style(std::string& out, int level, std::string_view key, CrosshairStyle style) {
  pretty_key(out, level, key);
  kit::append_json_string(out, crosshair_style_name(style));
}

// The opening brace goes where the caller's text ends, without indentation. `level` is the depth
// of the closing brace, and the members sit one deeper. No newline follows the closing brace.
void write_persisted_theme_pretty(std::string& out, const PersistedTheme& record, int level) {
  if (record.kept && !record.kept->empty()) {
    // The kept parts go back into the tree at their places; its pretty text is this writer's.
    kit::write_json(out, persisted_theme_to_value(record), kit::JsonStyle::Pretty, level);
    return;
  }
  const int inner = level + 1;
  out += "{\n";
  pretty_key(out, inner, "preset");
  kit::append_json_string(out, record.preset);
  out += ",\n";

  pretty_key(out, inner, "custom_colors");
  out += "{\n";
  const auto& keys = color_keys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    pretty_field_optional_color(out, inner + 1, keys[i].name, record.custom_colors.values[i]);
    out += i + 1 < keys.size() ? ",\n" : "\n";
  }
  indent_json(out, inner);
  out += "},\n";

  pretty_key(out, inner, "indicator_palette");
  // An empty palette is written as [] on one line, with no line break between the brackets.
  if (record.indicator_palette.empty()) {
    out += "[]";
  } else {
    out += "[\n";
    for (std::size_t i = 0; i < record.indicator_palette.size(); ++i) {
      indent_json(out, inner + 1);
      pretty_color_value(out, inner + 1, record.indicator_palette[i]);
      out += i + 1 < record.indicator_palette.size() ? ",\n" : "\n";
    }
    indent_json(out, inner);
    out += ']';
  }
  out += ",\n";

  pretty_field_color(out, inner, "drawing_color", record.drawing_color);
  out += ",\n";
  pretty_field_crosshair_style(out, inner, "crosshair_style", record.crosshair_style);
  out += '\n';
  indent_json(out, level);
  out += '}';
}

// ---- theme file ----

std::optional<std::filesystem::path> theme_file_path() {
  auto dir = platform::roaming_app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "korvane" / "theme.json";
}

// Returns nothing to the caller: a failure is only logged, and without a roaming data folder the
// save ends silently.
void save_theme(const ThemeColors& theme) {
  auto path = theme_file_path();
  if (!path) return;
  auto log = kit::logger(kThemeLogTarget);
  const auto folder = path->parent_path();
  std::error_code ec;
  // A folder that already exists is no error here, and the error_code overload reports failures
  // through `ec` instead of throwing.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    log->warn("theme save: mkdir {} failed: {}", folder.string(), ec.message());
    return;
  }
  std::string text;
  write_persisted_theme_pretty(text, persisted_theme_from_theme(theme));
  // The next start would refuse it: the file stays as it is, and the state file still holds
  // the theme.
  if (text.size() > kMaxThemeFileBytes) {
    log->error("theme save: the theme is {} bytes, more than the {} a theme file may hold; {} left as it was",
               text.size(), kMaxThemeFileBytes, path->string());
    return;
  }
  // The file already holds these bytes (the exit's save of a theme nobody changed): a write and
  // its two flushes to the disk would only put them back.
  if (auto stored = kit::read_file_bytes(*path, text.size()); stored && *stored == text) {
    log->info("theme unchanged in {}", path->string());
    return;
  }

  // Written beside the file, flushed and renamed over it, so a crash never leaves half a theme.
  if (auto written = kit::write_file_atomic(*path, text); !written) {
    log->warn("theme save: write {} failed: {}", path->string(), written.error());
    return;
  }
  log->info("theme saved to {}", path->string());
}

// Gives nothing whenever no theme could be loaded. `refused` may be null, and it is filled only
// when a refused file was actually set aside, not when the file was unreadable or did not parse.
std::optional<ThemeColors> load_theme(std::optional<ThemeFileRefusal>* refused) {
  auto path = theme_file_path();
  if (!path) return std::nullopt;
  auto log = kit::logger(kThemeLogTarget);
  auto bytes = kit::read_file_bytes(*path, kMaxThemeFileBytes);
  if (!bytes) {
    using Kind = kit::ReadFileError::Kind;
    const Kind kind = bytes.error().kind;
    if (kind == Kind::unreadable) {
      // No file is the usual first start and says nothing.
      std::error_code ec;
      // symlink_status does not follow links, so a link whose target is gone still counts as
      // existing and is logged, while a path with nothing there stays silent.
      if (std::filesystem::exists(std::filesystem::symlink_status(*path, ec)))
        log->warn("theme load: {}", bytes.error().text);
      return std::nullopt;
    }
    // The save writes a file in its place.
    log->error("theme load: {}; starting with the default theme", bytes.error().text);
    auto moved = kit::log_set_aside(kit::set_aside_refused(*path, kind), kThemeLogTarget, "theme load");
    if (refused && moved) *refused = ThemeFileRefusal{std::move(*moved), kind == Kind::too_large};
    return std::nullopt;
  }
  auto record = read_stored_theme(*bytes);
  if (!record) {
    log->warn("theme load: parse {} failed: {}", path->string(), record.error().to_string());
    // A copy, as the state file keeps one: the next save replaces the file.
    kit::log_set_aside(kit::copy_aside(*path, "unreadable"), kThemeLogTarget, "theme load");
    return std::nullopt;
  }
  // Kept parts do not fail the load: the theme starts with the values that replaced them, and each
  // one is logged with its error.
  if (record->kept)
    for (const state::KeptPart& part : *record->kept)
      log->warn("theme load: kept a part of {} as stored: {}", path->string(), part.stored.error);
  log->info("theme loaded from {}", path->string());
  return theme_from_persisted(std::move(*record));
}

// Two spaces a level, so level 3 gives six. `level` must not be negative, as the cast would turn
// it into a huge count.
void indent_json(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

}  // namespace korvane::ui
