#include "korvane-app/scripts/script_bundles.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <set>

#include "korvane-app/scripts/scripts_cloud_records.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::scripts {
namespace {

struct BundleFileRow {
  std::string kind, name, source;
  std::optional<std::string> runs_on;
};

std::expected<BundleFileRow, kit::JsonError> bundle_row_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "BundleRow", 4);
  BundleFileRow out;
  out.kind = r.field<std::string>("kind");
  out.name = r.field<std::string>("name");
  out.source = r.field<std::string>("source");
  out.runs_on = r.field_or<std::optional<std::string>>("runs_on", std::nullopt);
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return out;
}

std::expected<std::vector<BundleFileRow>, kit::JsonError> bundle_rows_from_value(const kit::JsonValue& v,
                                                                                 kit::JsonSource src) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
  std::vector<BundleFileRow> rows;
  rows.reserve(v.size());
  for (const kit::JsonValue& e : v.items()) {
    auto row = bundle_row_from_value(e, src);
    if (!row) return std::unexpected(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
  return rows;
}

// Also keys the bundle does not read: a file with a key twice is not one we wrote.
bool bundle_has_repeated_key(const kit::JsonValue& v) {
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
  return fmt::format("korvane-export-{}-{:%Y%m%d-%H%M%S}.json", script_kind_name(kind),
                     std::chrono::floor<std::chrono::seconds>(now));
}

std::string script_bundle_text(ScriptKind kind, const std::vector<StoredScript>& rows,
                               std::chrono::system_clock::time_point now) {
  const std::string kind_text = kit::to_lower(script_kind_name(kind));
  kit::JsonValue scripts = kit::JsonValue::array();
  scripts.reserve(rows.size());
  for (const StoredScript& s : rows) {
    kit::JsonValue row = kit::JsonValue::object();
    row.set("kind", kind_text);
    row.set("name", s.name);
    row.set("runs_on", s.runs_on.value_or("chart"));
    row.set("source", s.source);
    scripts.push(std::move(row));
  }
  kit::JsonValue bundle = kit::JsonValue::object();
  const auto stamp = kit::format_rfc3339(std::chrono::time_point_cast<std::chrono::nanoseconds>(now),
                                         kit::Rfc3339Fraction::Auto, /*use_z=*/false);
  bundle.set("exported_at", stamp.value_or(""));
  bundle.set("kind", kind_text);
  bundle.set("scripts", std::move(scripts));
  return kit::to_json_text(bundle, kit::JsonStyle::Pretty);
}

std::expected<std::vector<BundleImportEntry>, std::string> read_script_bundle(std::string_view text) {
  auto v = kit::parse_json(text);
  if (!v) return std::unexpected(v.error().to_string());
  if (bundle_has_repeated_key(*v)) return std::unexpected(std::string("a key is given twice"));
  kit::RecordReader r(*v, kit::JsonSource::Text, "Bundle", 1);
  std::vector<BundleFileRow> rows = r.field_with("scripts", bundle_rows_from_value);
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error().to_string());
  std::vector<BundleImportEntry> out;
  for (BundleFileRow& row : rows) {
    const auto kind = bundle_kind(row.kind);
    if (!kind) continue;
    out.push_back({*kind, std::move(row.name), std::move(row.source), row.runs_on.value_or("chart")});
  }
  return out;
}

void read_script_bundle_file(ScriptsPanelState& state, const BundleOpenDialog& dialog, std::uintmax_t max_bytes) {
  if (!dialog) return;
  const auto path = dialog();
  if (!path) return;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(*path, ec);
  if (ec || size > max_bytes) return;
  auto bytes = kit::read_file_bytes(*path);
  if (!bytes || !kit::is_valid_utf8(*bytes)) return;
  auto entries = read_script_bundle(*bytes);
  if (!entries || entries->empty()) return;
  state.requests.import_scripts = std::move(*entries);
}

}  // namespace korvane::scripts
