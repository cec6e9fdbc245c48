/*
 * Converts stored scripts of one kind to JSON text and back. Both directions use the same row
 * descriptions, so the writer and the reader agree on the column names. Reading is strict about
 * the shape of the text but skips rows whose kind it does not know. The import from a file checks
 * size and UTF-8 first, then leaves the accepted rows in the panel state as a request.
 */
#include "korvane-app/scripts/script_bundles.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <set>

#include "korvane-app/scripts/scripts_cloud_records.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/kit/row_io.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::scripts {
namespace {

struct BundleFileRow {
  std::string kind, name, source;
  std::optional<std::string> runs_on;
};

// What a bundle file is read for; the writer adds "exported_at" and "kind" beside the rows.
struct BundleFile {
  std::vector<BundleFileRow> scripts;
};

}  // namespace
}  // namespace korvane::scripts

KORVANE_ROW_FIELDS(korvane::scripts::BundleFileRow, "BundleRow") {
  // The three column() fields must be present; runs_on is defaulted, so a row without it still
  // reads and becomes "chart" in read_script_bundle.
  v(column("kind"), row.kind), v(column("name"), row.name), v(column("source"), row.source),
      v(defaulted("runs_on"), row.runs_on);
}
KORVANE_ROW_FIELDS(korvane::scripts::BundleFile, "Bundle") {
  v(column("scripts"), row.scripts, ListOf<RowOf<scripts::BundleFileRow>>{});
}

namespace korvane::scripts {
namespace {

// Also keys the bundle does not read: a file with a key twice is not one we wrote.
bool bundle_has_repeated_key(const kit::JsonValue& v) {
  // Each object gets its own set, so two rows may both have a "name"; only a repeat inside one
  // object counts. The recursion below carries the check into nested values.
  if (v.is_object()) {
    std::set<std::string_view> seen;
    for (const std::string& k : v.keys())
      if (!seen.insert(k).second) return true;
  }
  for (const kit::JsonValue& c : v.items())
    if (bundle_has_repeated_key(c)) return true;
  return false;
}

std::optional<ScriptKind> bundle_kind(std::string_view text) {
  const std::string lower = kit::to_lower(text);
  for (std::size_t i = 0; i < kScriptKindCount; ++i)
    if (script_kind_lower_name(static_cast<ScriptKind>(i)) == lower) return static_cast<ScriptKind>(i);
  return std::nullopt;
}

}  // namespace

std::string script_bundle_file_name(ScriptKind kind, std::chrono::system_clock::time_point now) {
  // Flooring to whole seconds matters because %S would print a fraction for a finer clock.
  return fmt::format("korvane-export-{}-{:%Y%m%d-%H%M%S}.json", script_kind_name(kind),
                     std::chrono::floor<std::chrono::seconds>(now));
}

std::string script_bundle_text(ScriptKind kind, const std::vector<StoredScript>& rows,
                               std::chrono::system_clock::time_point now) {
  const std::string kind_text = kit::to_lower(script_kind_name(kind));
  BundleFile file;
  file.scripts.reserve(rows.size());
  for (const StoredScript& s : rows) file.scripts.push_back({kind_text, s.name, s.source, s.runs_on.value_or("chart")});
  kit::JsonValue bundle = kit::write_row(file);
  const auto stamp = kit::format_rfc3339(std::chrono::time_point_cast<std::chrono::nanoseconds>(now),
                                         kit::Rfc3339Fraction::Auto, /*use_z=*/false);
  // A time that cannot be formatted leaves the stamp empty instead of failing the export.
  bundle.set("exported_at", stamp.value_or(""));
  bundle.set("kind", kind_text);
  return kit::to_json_text(bundle, kit::JsonStyle::Pretty);
}

std::expected<std::vector<BundleImportEntry>, std::string> read_script_bundle(std::string_view text) {
  auto v = kit::parse_json(text);
  if (!v) return std::unexpected(v.error().to_string());
  if (bundle_has_repeated_key(*v)) return std::unexpected(std::string("a key is given twice"));
  auto file = kit::read_row<BundleFile>(*v, kit::JsonSource::Text);
  if (!file) return std::unexpected(file.error().to_string());
  std::vector<BundleFileRow>& rows = file->scripts;
  std::vector<BundleImportEntry> out;
  for (BundleFileRow& row : rows) {
    const auto kind = bundle_kind(row.kind);
    // Only the row is dropped, so a bundle made up of unknown kinds succeeds with an empty list;
    // read_script_bundle_file treats that as nothing to import.
    if (!kind) continue;
    out.push_back({*kind, std::move(row.name), std::move(row.source), row.runs_on.value_or("chart")});
  }
  return out;
}

void read_script_bundle_file(ScriptsPanelState& state, const BundleOpenDialog& dialog, std::uintmax_t max_bytes) {
  if (!dialog) return;
  const auto path = dialog();
  if (!path) return;
  auto bytes = kit::read_file_bytes(*path, max_bytes);
  // Each failure returns before the state is touched, so a request that is still pending survives
  // a bad pick.
  if (!bytes || !kit::is_valid_utf8(*bytes)) return;
  auto entries = read_script_bundle(*bytes);
  if (!entries || entries->empty()) return;
  state.requests.import_scripts = std::move(*entries);
}

}  // namespace korvane::scripts
