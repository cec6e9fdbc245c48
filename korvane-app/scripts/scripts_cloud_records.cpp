#include "korvane-app/scripts/scripts_cloud_records.h"

#include <string.h>

#include <algorithm>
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

// The rows of a reply checked one by one and kept as trees for the GUI thread to read again;
// one bad row fails the whole reply.
template <class T>
std::expected<std::vector<kit::JsonValue>, std::string> checked_records(
    std::string_view text, std::expected<T, kit::JsonError> (*read)(const kit::JsonValue&, kit::JsonSource)) {
  auto v = kit::parse_json(text);
  if (!v) return std::unexpected(v.error().to_string());
  if (!v->is_array()) return std::unexpected(kit::invalid_type(*v, kit::JsonSource::Text, "a sequence").to_string());
  std::vector<kit::JsonValue> out;
  out.reserve(v->size());
  for (kit::JsonValue& e : v->items()) {
    if (auto row = read(e, kit::JsonSource::Text); !row) return std::unexpected(row.error().to_string());
    out.push_back(std::move(e).to_tree());
  }
  return out;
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
  return checked_records(text, &script_row_from_value);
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

std::string public_script_query(ScriptKind kind, const kit::Uuid& id) {
  // Only alert scripts have a symbol and timeframe; the other tables have no such columns.
  const char* columns = kind == ScriptKind::Alert ? "name,source,runs_on,symbol,timeframe" : "name,source,runs_on";
  return std::string("select=") + columns + "&id=eq." + id.to_string() + "&visibility=eq.public";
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
  return checked_records(text, &alert_event_from_value);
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
  return checked_records(text, &script_error_from_value);
}

std::string auto_orders_query() {
  return "select=id,client_order_id,exchange_order_id,exchange,symbol,side,qty,price,notional_usd,status,filled_qty,"
         "filled_avg_price,block_reason,origin,created_at,updated_at&order=created_at.desc&limit=100";
}

std::string paper_orders_query() {
  return "select=id,client_order_id,symbol,side,qty,price,notional_usd,status,filled_qty,filled_avg_price,block_reason,"
         "created_at,updated_at&order=created_at.desc&limit=100";
}

namespace {

// Reads one order row strictly; paper rows have no exchange, origin or exchange order id.
std::expected<kit::JsonValue, kit::JsonError> read_order_row(const kit::JsonValue& v, kit::JsonSource src, bool paper) {
  kit::RecordReader r(v, src, paper ? "PaperRow" : "AutoOrderRow", paper ? 13 : 16);
  kit::JsonValue out = kit::JsonValue::object();
  out.set("id", r.field<kit::Uuid>("id").to_string());
  out.set("client_order_id", r.field<std::string>("client_order_id"));
  if (!paper) {
    if (auto x = r.optional_field<std::string>("exchange_order_id")) out.set("exchange_order_id", *x);
    out.set("exchange", r.field<std::string>("exchange"));
  } else {
    out.set("exchange", "paper");
  }
  out.set("symbol", r.field<std::string>("symbol"));
  out.set("side", r.field<std::string>("side"));
  out.set("qty", r.field<double>("qty"));
  if (auto x = r.optional_field<double>("price")) out.set("price", *x);
  out.set("notional_usd", r.field<double>("notional_usd"));
  out.set("status", r.field<std::string>("status"));
  out.set("filled_qty", r.field<double>("filled_qty"));
  if (auto x = r.optional_field<double>("filled_avg_price")) out.set("filled_avg_price", *x);
  if (auto x = r.optional_field<std::string>("block_reason")) out.set("block_reason", *x);
  out.set("origin", paper ? std::string("paper") : r.field<std::string>("origin"));
  out.set("created_at", r.field<std::int64_t>("created_at"));
  out.set("updated_at", r.field<std::int64_t>("updated_at"));
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return out;
}

}  // namespace

std::expected<std::vector<kit::JsonValue>, std::string> parse_auto_order_records(std::string_view text, bool paper) {
  auto v = kit::parse_json(text);
  if (!v) return std::unexpected(v.error().to_string());
  if (!v->is_array()) return std::unexpected(kit::invalid_type(*v, kit::JsonSource::Text, "a sequence").to_string());
  std::vector<kit::JsonValue> out;
  out.reserve(v->size());
  for (const kit::JsonValue& e : v->items()) {
    auto row = read_order_row(e, kit::JsonSource::Text, paper);
    if (!row) return std::unexpected(row.error().to_string());
    out.push_back(std::move(*row));
  }
  return out;
}

std::vector<kit::JsonValue> merge_auto_order_records(std::vector<kit::JsonValue> live,
                                                     std::vector<kit::JsonValue> paper) {
  constexpr std::size_t kMaxAutoOrderRows = 200;
  for (auto& p : paper) live.push_back(std::move(p));
  auto created = [](const kit::JsonValue& r) { return kit::get_i64(r, "created_at", 0); };
  std::stable_sort(live.begin(), live.end(),
                   [&](const kit::JsonValue& a, const kit::JsonValue& b) { return created(a) > created(b); });
  if (live.size() > kMaxAutoOrderRows) live.resize(kMaxAutoOrderRows);
  return live;
}

std::expected<AutoOrderRow, kit::JsonError> auto_order_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  if (!v.is_object()) return std::unexpected(kit::invalid_type(v, src, "struct AutoOrderRow"));
  AutoOrderRow out;
  out.created_at = kit::get_i64(v, "created_at", 0);
  out.exchange = kit::get_string(v, "exchange", "");
  out.symbol = kit::get_string(v, "symbol", "");
  out.side = kit::get_string(v, "side", "");
  out.status = kit::get_string(v, "status", "");
  out.qty = kit::get_f64(v, "qty", 0);
  out.notional_usd = kit::get_f64(v, "notional_usd", 0);
  out.block_reason = kit::get_opt_string(v, "block_reason");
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

namespace {

// Overwrites a secret's bytes before the memory is handed back.
void wipe_secret_text(std::string& text) {
  if (!text.empty()) ::explicit_bzero(text.data(), text.size());
  text.clear();
}

void wipe_secret_strings(kit::JsonValue& v) {
  if (v.is_string()) wipe_secret_text(v.as_string());
  for (kit::JsonValue& c : v.items()) wipe_secret_strings(c);
}

}  // namespace

std::string vps_health_query() {
  return "select=instance_id,at,uptime_secs,scripts_active,queue_depth,cpu_pct,mem_mb&order=at.desc&limit=" +
         std::to_string(kVpsHealthLimit);
}

std::expected<VpsHealthRow, kit::JsonError> vps_health_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "VpsHealthRow", 7);
  VpsHealthRow out;
  out.instance_id = r.field<std::string>("instance_id");
  out.at = r.field<std::int64_t>("at");
  out.uptime_secs = r.optional_field<std::int64_t>("uptime_secs");
  out.scripts_active = r.optional_field<std::int32_t>("scripts_active");
  out.queue_depth = r.optional_field<std::int32_t>("queue_depth");
  out.cpu_pct = r.optional_field<float>("cpu_pct");
  out.mem_mb = r.optional_field<std::int32_t>("mem_mb");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return out;
}

std::expected<std::vector<kit::JsonValue>, std::string> parse_vps_health_records(std::string_view text) {
  return checked_records(text, &vps_health_from_value);
}

std::string webhook_secrets_query() {
  return "select=id,token,label,enabled,allow_auto_order,created_at,last_used_at&order=created_at.desc";
}

std::expected<WebhookSecretRow, kit::JsonError> webhook_secret_from_value(const kit::JsonValue& v,
                                                                          kit::JsonSource src) {
  kit::RecordReader r(v, src, "WebhookSecretRow", 7);
  WebhookSecretRow out;
  out.id = r.field<kit::Uuid>("id");
  out.token = r.field<std::string>("token");
  out.label = r.optional_field<std::string>("label");
  out.enabled = r.field<bool>("enabled");
  out.allow_auto_order = r.optional_field<bool>("allow_auto_order");
  out.created_at = r.field<std::int64_t>("created_at");
  out.last_used_at = r.optional_field<std::int64_t>("last_used_at");
  if (auto ok = r.finish(); !ok) {
    wipe_secret_text(out.token);
    return std::unexpected(std::move(ok.error()));
  }
  return out;
}

std::string mask_webhook_token(std::string_view token) {
  const std::size_t n = token.size();
  if (n == 0) return {};
  if (n <= 8) return std::string(n, '*');
  std::size_t from = n - 6;
  // A tail cut inside a character starts at the next whole one.
  while (from < n && (static_cast<unsigned char>(token[from]) & 0xC0) == 0x80) ++from;
  return "\xE2\x80\xA6" + std::string(token.substr(from));
}

std::expected<std::vector<kit::JsonValue>, std::string> parse_webhook_secret_entries(std::string text) {
  auto v = kit::parse_json(text);
  wipe_secret_text(text);
  if (!v) return std::unexpected(v.error().to_string());
  std::expected<std::vector<kit::JsonValue>, std::string> out = std::vector<kit::JsonValue>{};
  if (!v->is_array()) {
    out = std::unexpected(kit::invalid_type(*v, kit::JsonSource::Text, "a sequence").to_string());
  } else {
    for (const kit::JsonValue& e : v->items()) {
      auto row = webhook_secret_from_value(e, kit::JsonSource::Text);
      if (!row) {
        out = std::unexpected(row.error().to_string());
        break;
      }
      kit::JsonValue entry = kit::JsonValue::object();
      entry.set("id", row->id.to_string());
      entry.set("masked_token", mask_webhook_token(row->token));
      entry.set("label", row->label.value_or(""));
      entry.set("allow_auto_order", row->allow_auto_order.value_or(false));
      entry.set("enabled", row->enabled);
      wipe_secret_text(row->token);
      out->push_back(std::move(entry));
    }
  }
  wipe_secret_strings(*v);
  return out;
}

std::expected<WebhookSecretEntry, kit::JsonError> webhook_secret_entry_from_value(const kit::JsonValue& v,
                                                                                  kit::JsonSource src) {
  kit::RecordReader r(v, src, "WebhookSecretEntry", 5);
  WebhookSecretEntry out;
  out.id = r.field<std::string>("id");
  out.masked_token = r.field<std::string>("masked_token");
  out.label = r.field<std::string>("label");
  out.allow_auto_order = r.field<bool>("allow_auto_order");
  out.enabled = r.field<bool>("enabled");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return out;
}

std::string webhook_secret_path(const kit::Uuid& id) { return "webhook_secrets?id=eq." + id.to_string(); }

kit::JsonValue webhook_secret_enabled_body(bool enabled) {
  kit::JsonValue body = kit::JsonValue::object();
  body.set("enabled", enabled);
  return body;
}

}  // namespace korvane::scripts
