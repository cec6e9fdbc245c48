#include "korvane-app/scripts/scripts_cloud_records.h"

#include <array>

#include "korvane-core/kit/siphash.h"

namespace korvane::scripts {
namespace {

constexpr std::array<std::string_view, kScriptKindCount> kScriptTables = {
    "custom_indicators", "custom_alerts", "custom_screeners", "custom_drawings", "custom_strategies"};

constexpr std::string_view kAlertListColumns =
    "select=id,name,source,runs_on,visibility,enabled,symbol,timeframe,updated_at&order=updated_at.desc";
constexpr std::string_view kListColumns = "select=id,name,source,runs_on,visibility,updated_at&order=updated_at.desc";
constexpr std::string_view kSearchQuery =
    "select=id,name,source,runs_on,visibility,updated_at&visibility=eq.public&order=updated_at.desc&limit=100";

// A UUID read in any usual form, kept as its canonical text; other texts are refused.
std::expected<std::string, kit::JsonError> read_script_id(const kit::JsonValue& v, kit::JsonSource src) {
  auto id = kit::decode<kit::Uuid>(v, src);
  if (!id) return std::unexpected(std::move(id.error()));
  return id->to_string();
}

template <class T>
std::expected<std::vector<T>, std::string> read_rows(std::string_view text,
                                                     std::expected<T, kit::JsonError> (*read)(const kit::JsonValue&,
                                                                                              kit::JsonSource)) {
  auto v = kit::parse_json(text);
  if (!v) return std::unexpected(v.error().to_string());
  if (!v->is_array()) return std::unexpected(kit::invalid_type(*v, kit::JsonSource::Text, "a sequence").to_string());
  std::vector<T> out;
  out.reserve(v->size());
  for (const kit::JsonValue& e : v->items()) {
    auto row = read(e, kit::JsonSource::Text);
    if (!row) return std::unexpected(row.error().to_string());
    out.push_back(std::move(*row));
  }
  return out;
}

std::expected<PublicScriptSource, kit::JsonError> public_source_from_value(const kit::JsonValue& v,
                                                                           kit::JsonSource src) {
  kit::RecordReader r(v, src, "PublicScriptSource", 5);
  PublicScriptSource out;
  out.name = r.field<std::string>("name");
  out.source = r.field<std::string>("source");
  out.runs_on = r.optional_field<std::string>("runs_on");
  out.symbol = r.optional_field<std::string>("symbol");
  out.timeframe = r.optional_field<std::string>("timeframe");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return out;
}

}  // namespace

std::string_view script_table(ScriptKind kind) { return kScriptTables[static_cast<std::size_t>(kind)]; }

std::optional<ScriptKind> script_kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kScriptKindCount; ++i)
    if (script_kind_name(static_cast<ScriptKind>(i)) == name) return static_cast<ScriptKind>(i);
  return std::nullopt;
}

std::string script_kind_lower_name(ScriptKind kind) {
  std::string out(script_kind_name(kind));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::expected<StoredScript, kit::JsonError> script_row_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "ScriptRow", 9);
  StoredScript out;
  out.id = r.field_with("id", read_script_id);
  out.name = r.field<std::string>("name");
  out.source = r.field<std::string>("source");
  out.runs_on = r.optional_field<std::string>("runs_on");
  out.visibility = r.optional_field<std::string>("visibility");
  out.enabled = r.optional_field<bool>("enabled");
  out.symbol = r.optional_field<std::string>("symbol");
  out.timeframe = r.optional_field<std::string>("timeframe");
  out.updated_at = r.optional_field<std::int64_t>("updated_at").value_or(0);
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return out;
}

std::expected<std::vector<StoredScript>, std::string> parse_script_rows(std::string_view text) {
  return read_rows<StoredScript>(text, &script_row_from_value);
}

std::expected<std::vector<kit::JsonValue>, std::string> parse_script_row_records(std::string_view text) {
  auto v = kit::parse_json(text);
  if (!v) return std::unexpected(v.error().to_string());
  if (!v->is_array()) return std::unexpected(kit::invalid_type(*v, kit::JsonSource::Text, "a sequence").to_string());
  std::vector<kit::JsonValue> out;
  out.reserve(v->size());
  for (kit::JsonValue& e : v->items()) {
    if (auto row = script_row_from_value(e, kit::JsonSource::Text); !row)
      return std::unexpected(row.error().to_string());
    out.push_back(std::move(e).to_tree());
  }
  return out;
}

std::int64_t script_content_hash(std::string_view source) {
  return static_cast<std::int64_t>(kit::siphash13_str(source));
}

std::string encode_ilike_term(std::string_view term) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(term.size());
  for (const char ch : term) {
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '*';
    if (keep) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

kit::JsonValue script_save_body(const ScriptSave& save, const kit::Uuid& id, const kit::Uuid& owner) {
  kit::JsonValue row = kit::JsonValue::object();
  row.set("id", id.to_string());
  row.set("owner", owner.to_string());
  row.set("name", save.name);
  row.set("source", save.source);
  row.set("runs_on", save.runs_on);
  row.set("content_hash", script_content_hash(save.source));
  row.set("spec_version", 1);
  const bool fresh = !save.existing_id;
  // An existing row keeps its visibility and armed state: a save neither withdraws a
  // published script nor re-arms an alert the user switched off.
  if (fresh) row.set("visibility", "private");
  if (save.kind == ScriptKind::Alert) {
    if (save.symbol) row.set("symbol", *save.symbol);
    if (save.timeframe) row.set("timeframe", *save.timeframe);
    if (fresh) row.set("enabled", save.arm_new_alert);
  }
  kit::JsonValue body = kit::JsonValue::array();
  body.push(std::move(row));
  return body;
}

std::string list_scripts_query(ScriptKind kind, const kit::Uuid& owner) {
  return std::string(kind == ScriptKind::Alert ? kAlertListColumns : kListColumns) + "&owner=eq." + owner.to_string();
}

std::string search_scripts_query(const std::optional<std::string>& term) {
  std::string q(kSearchQuery);
  if (term && !term->empty()) q += "&name=ilike.*" + encode_ilike_term(*term) + "*";
  return q;
}

std::string script_row_path(ScriptKind kind, const kit::Uuid& id) {
  return std::string(script_table(kind)) + "?id=eq." + id.to_string();
}

std::string public_script_query(const kit::Uuid& id) {
  return "select=name,source,runs_on,symbol,timeframe&id=eq." + id.to_string() + "&visibility=eq.public";
}

std::expected<std::vector<PublicScriptSource>, std::string> parse_public_script_sources(std::string_view text) {
  return read_rows<PublicScriptSource>(text, &public_source_from_value);
}

std::string alert_events_query() {
  return "select=id,at,source_id,symbol,message,kind&order=at.desc&limit=" + std::to_string(kAlertEventsLimit);
}

std::expected<AlertEventRow, kit::JsonError> alert_event_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "AlertEventRow", 6);
  AlertEventRow out;
  out.id = r.field_with("id", read_script_id);
  out.at = r.field<std::int64_t>("at");
  out.source_id = r.field<std::string>("source_id");
  out.symbol = r.field<std::string>("symbol");
  out.message = r.field<std::string>("message");
  out.kind = r.field<std::string>("kind");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return out;
}

std::expected<std::vector<kit::JsonValue>, std::string> parse_alert_event_records(std::string_view text) {
  auto v = kit::parse_json(text);
  if (!v) return std::unexpected(v.error().to_string());
  if (!v->is_array()) return std::unexpected(kit::invalid_type(*v, kit::JsonSource::Text, "a sequence").to_string());
  std::vector<kit::JsonValue> out;
  out.reserve(v->size());
  for (kit::JsonValue& e : v->items()) {
    if (auto row = alert_event_from_value(e, kit::JsonSource::Text); !row)
      return std::unexpected(row.error().to_string());
    out.push_back(std::move(e).to_tree());
  }
  return out;
}

std::string script_errors_query() {
  return "select=id,script_id,script_kind,at,message,category,span_line,span_col&order=at.desc&limit=100";
}

std::expected<ScriptErrorRow, kit::JsonError> script_error_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "ScriptErrorRow", 8);
  ScriptErrorRow out;
  out.id = r.field<kit::Uuid>("id");
  out.script_id = r.field<kit::Uuid>("script_id");
  out.script_kind = r.field<std::string>("script_kind");
  out.at = r.field<std::int64_t>("at");
  out.message = r.field<std::string>("message");
  out.category = r.field<std::string>("category");
  out.span_line = r.field_or<std::optional<std::int64_t>>("span_line", std::nullopt);
  out.span_col = r.field_or<std::optional<std::int64_t>>("span_col", std::nullopt);
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return out;
}

std::expected<std::vector<kit::JsonValue>, std::string> parse_script_error_records(std::string_view text) {
  auto v = kit::parse_json(text);
  if (!v) return std::unexpected(v.error().to_string());
  if (!v->is_array()) return std::unexpected(kit::invalid_type(*v, kit::JsonSource::Text, "a sequence").to_string());
  std::vector<kit::JsonValue> out;
  out.reserve(v->size());
  for (kit::JsonValue& e : v->items()) {
    if (auto row = script_error_from_value(e, kit::JsonSource::Text); !row)
      return std::unexpected(row.error().to_string());
    out.push_back(std::move(e).to_tree());
  }
  return out;
}

kit::JsonValue script_star_body(const kit::Uuid& owner, const kit::Uuid& script, std::int64_t now_ms) {
  kit::JsonValue body = kit::JsonValue::object();
  body.set("owner", owner.to_string());
  body.set("script_id", script.to_string());
  body.set("starred_at", now_ms);
  return body;
}

kit::JsonValue script_report_body(const kit::Uuid& owner, const kit::Uuid& script, std::int64_t now_ms) {
  kit::JsonValue body = kit::JsonValue::object();
  body.set("owner", owner.to_string());
  body.set("script_id", script.to_string());
  body.set("reason", "user-report");
  body.set("status", "pending");
  body.set("at", now_ms);
  return body;
}

}  // namespace korvane::scripts
