/*
 * Builds the query strings and JSON bodies sent to the cloud tables of scripts, alert events,
 * script errors, orders, server health and webhook secrets, and checks the replies. One field list
 * per row type drives the select text, the strict read and the write back, so a query and its
 * reader have to leave out matching columns. Most replies pass through a parse function that
 * checks rows and returns them as JSON trees, which a second reader later turns into structs.
 * Failures come back as text or JSON errors in std::expected. Webhook tokens are masked during
 * parsing, and the buffers that held them are overwritten before the parse returns.
 */
#include "korvane-app/scripts/scripts_cloud_records.h"

#include <string.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "korvane-core/kit/row_io.h"
#include "korvane-core/kit/siphash.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-script/src/parser/parser.h"

namespace korvane::scripts {
namespace {

// Indexed by the numeric value of ScriptKind, so the order here has to follow the enumerators. A
// missing entry would still compile and give an empty table name.
constexpr std::array<std::string_view, kScriptKindCount> kScriptTables = {
    "custom_indicators", "custom_alerts", "custom_screeners", "custom_drawings", "custom_strategies"};

// A UUID read in any usual form, kept as its canonical text; other texts are refused.
struct ScriptId {
  // Handed to column() as the reader of an id column, so a row can hold its id as a string and
  // still refuse text that is not a UUID. Since the canonical form is stored, two spellings of one
  // UUID compare equal afterwards.
  static std::expected<std::string, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    auto id = kit::decode<kit::Uuid>(v, src);
    if (!id) return std::unexpected(std::move(id.error()));
    return id->to_string();
  }
};

// One automated order as `auto_orders` holds it; `paper_orders` lacks the exchange, its order
// id and the origin.
struct OrderRecordRow {
  // Serves both order tables: live rows fill it completely, while paper rows get their exchange
  // and origin set by read_order_row.
  kit::Uuid id{};
  std::string client_order_id;
  std::optional<std::string> exchange_order_id;
  std::string exchange, symbol, side;
  double qty = 0;
  std::optional<double> price;
  double notional_usd = 0;
  std::string status;
  double filled_qty = 0;
  std::optional<double> filled_avg_price;
  std::optional<std::string> block_reason;
  std::string origin;
  std::int64_t created_at = 0, updated_at = 0;
};
// Used both by paper_orders_query and by read_order_row. The two uses have to stay in step, or the
// reader would look for columns the query never asked for.
constexpr kit::LeftOut kPaperLeavesOut = {"exchange_order_id", "exchange", "origin"};

}  // namespace
}  // namespace korvane::scripts

// The one place that ties column names to StoredScript members. Select text and readers both come
// from this list, and a LeftOut passed to them names columns by these same strings, so a renamed
// column has to change in the LeftOut constants too.
KORVANE_ROW_FIELDS(korvane::scripts::StoredScript, "ScriptRow") {
  v(column("id"), row.id, scripts::ScriptId{}), v(column("name"), row.name), v(column("source"), row.source),
      v(nullable("runs_on"), row.runs_on), v(nullable("visibility"), row.visibility),
      v(nullable("enabled"), row.enabled), v(nullable("symbol"), row.symbol), v(nullable("timeframe"), row.timeframe),
      v(nullable("updated_at"), row.updated_at);
}

// Carries no id, because public_script_query already picks the row by id.
KORVANE_ROW_FIELDS(korvane::scripts::PublicScriptSource, "PublicScriptSource") {
  v(column("name"), row.name), v(column("source"), row.source), v(nullable("runs_on"), row.runs_on),
      v(nullable("symbol"), row.symbol), v(nullable("timeframe"), row.timeframe);
}

KORVANE_ROW_FIELDS(korvane::scripts::AlertEventRow, "AlertEventRow") {
  v(column("id"), row.id, scripts::ScriptId{}), v(column("at"), row.at), v(column("source_id"), row.source_id),
      v(column("symbol"), row.symbol), v(column("message"), row.message), v(column("kind"), row.kind);
}

// Unlike the script and alert rows, the id here is read by its member's own type and not through
// ScriptId.
KORVANE_ROW_FIELDS(korvane::scripts::ScriptErrorRow, "ScriptErrorRow") {
  v(column("id"), row.id), v(column("script_id"), row.script_id), v(column("script_kind"), row.script_kind),
      v(column("at"), row.at), v(column("message"), row.message), v(column("category"), row.category),
      v(defaulted("span_line"), row.span_line), v(defaulted("span_col"), row.span_col);
}

// Paper orders use this list too, minus kPaperLeavesOut and with their own row name, "PaperRow",
// passed at the read.
KORVANE_ROW_FIELDS(korvane::scripts::OrderRecordRow, "AutoOrderRow") {
  v(column("id"), row.id), v(column("client_order_id"), row.client_order_id),
      v(nullable("exchange_order_id"), row.exchange_order_id), v(column("exchange"), row.exchange),
      v(column("symbol"), row.symbol), v(column("side"), row.side), v(column("qty"), row.qty),
      v(nullable("price"), row.price), v(column("notional_usd"), row.notional_usd), v(column("status"), row.status),
      v(column("filled_qty"), row.filled_qty), v(nullable("filled_avg_price"), row.filled_avg_price),
      v(nullable("block_reason"), row.block_reason), v(column("origin"), row.origin),
      v(column("created_at"), row.created_at), v(column("updated_at"), row.updated_at);
}

KORVANE_ROW_FIELDS(korvane::scripts::VpsHealthRow, "VpsHealthRow") {
  v(column("instance_id"), row.instance_id), v(column("at"), row.at), v(nullable("uptime_secs"), row.uptime_secs),
      v(nullable("scripts_active"), row.scripts_active), v(nullable("queue_depth"), row.queue_depth),
      v(nullable("cpu_pct"), row.cpu_pct), v(nullable("mem_mb"), row.mem_mb);
}

// Holds the token in clear text, so a row of this type should live only as long as it takes to
// build the masked WebhookSecretEntry from it.
KORVANE_ROW_FIELDS(korvane::scripts::WebhookSecretRow, "WebhookSecretRow") {
  v(column("id"), row.id), v(column("token"), row.token), v(nullable("label"), row.label),
      v(column("enabled"), row.enabled), v(nullable("allow_auto_order"), row.allow_auto_order),
      v(column("created_at"), row.created_at), v(nullable("last_used_at"), row.last_used_at);
}

// Describes records this program writes itself in parse_webhook_secret_entries. The label and
// allow_auto_order are plain columns here, though nullable in the table row, because that function
// has already replaced a null with "" or false.
KORVANE_ROW_FIELDS(korvane::scripts::WebhookSecretEntry, "WebhookSecretEntry") {
  v(column("id"), row.id), v(column("masked_token"), row.masked_token), v(column("label"), row.label),
      v(column("allow_auto_order"), row.allow_auto_order), v(column("enabled"), row.enabled);
}

namespace korvane::scripts {
namespace {

// Left out when a single script of another kind is fetched, since only the alert table has these
// columns.
constexpr kit::LeftOut kAlertOnlyColumns = {"enabled", "symbol", "timeframe"};
// Lists show names only; a source is read by id when it is needed, so a list of near-cap
// sources cannot pass the reply cap.
constexpr kit::LeftOut kListedLeavesOut = {"source", "enabled", "symbol", "timeframe"};
// Alert lists keep enabled, symbol and timeframe, so only the source is dropped.
constexpr kit::LeftOut kListedAlertLeavesOut = {"source"};

// One reader for the lists of every script kind. It leaves out only the source, even for replies
// whose query also skipped the alert columns.
std::expected<StoredScript, kit::JsonError> listed_row_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<StoredScript>(v, src, kListedAlertLeavesOut);
}

// The start of a text that may be huge, for a notice.
std::string text_head(std::string_view s) {
  // A text of 40 bytes or fewer comes back unchanged. A longer one is cut to at most 40 bytes and
  // gets an ellipsis, so the notice shows that something is missing.
  constexpr std::size_t kHeadBytes = 40;
  const std::string_view head = kit::cut_bytes(s, kHeadBytes);
  return std::string(head) + (head.size() < s.size() ? "\u2026" : "");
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
    // The decoded row is thrown away, as only its success matters here. The check has to run
    // before the next line, which moves the element out.
    if (auto row = read(e, kit::JsonSource::Text); !row) return std::unexpected(row.error().to_string());
    out.push_back(std::move(e).to_tree());
  }
  return out;
}

// Like checked_records, but returns the decoded structs directly. An empty array gives an empty
// vector, and a single bad row again fails the whole reply.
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
  return kit::read_row<PublicScriptSource>(v, src);
}

}  // namespace

// The kind has to be a real enumerator, because the index is not range-checked.
std::string_view script_table(ScriptKind kind) { return kScriptTables[static_cast<std::size_t>(kind)]; }

// Tries each kind in turn and compares exactly, case included. This relies on the enumerators
// running from 0 without gaps.
std::optional<ScriptKind> script_kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kScriptKindCount; ++i)
    if (script_kind_name(static_cast<ScriptKind>(i)) == name) return static_cast<ScriptKind>(i);
  return std::nullopt;
}

std::string script_kind_lower_name(ScriptKind kind) {
  std::string out(script_kind_name(kind));
  // Changes ASCII letters only, so the result does not depend on the locale.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::expected<StoredScript, kit::JsonError> script_row_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<StoredScript>(v, src);
}

std::expected<std::vector<StoredScript>, std::string> parse_script_rows(std::string_view text) {
  return read_rows<StoredScript>(text, &script_row_from_value);
}

std::expected<std::vector<kit::JsonValue>, std::string> parse_script_row_records(std::string_view text) {
  return checked_records(text, &script_row_from_value);
}

// Returns the notice for the first text over its cap, in the order name, source, symbol,
// timeframe, or nothing if all fit. A text exactly as long as its cap passes.
std::optional<std::string> script_texts_refusal(const ScriptTexts& t) {
  // Stops the build if the storage cap and the script engine's own ceiling drift apart, which
  // would let one side accept sources the other refuses.
  static_assert(kMaxStoredScriptSourceBytes == script::kMaxSourceBytesCeiling);
  auto refusal = [&](std::string_view what, std::size_t bytes, std::size_t cap) {
    // Name and id go through text_head because the text being refused may be the name itself, at
    // any length.
    return fmt::format("script \"{}\" ({}) left out: its {} is {} bytes, more than the {} a script may hold",
                       text_head(t.name), text_head(t.id), what, bytes, cap);
  };
  if (t.name.size() > kMaxScriptNameBytes) return refusal("name", t.name.size(), kMaxScriptNameBytes);
  if (t.source_bytes > kMaxStoredScriptSourceBytes)
    return refusal("source", t.source_bytes, kMaxStoredScriptSourceBytes);
  if (t.symbol && t.symbol->size() > kMaxScriptSymbolBytes)
    return refusal("symbol", t.symbol->size(), kMaxScriptSymbolBytes);
  if (t.timeframe && t.timeframe->size() > kMaxScriptTimeframeBytes)
    return refusal("timeframe", t.timeframe->size(), kMaxScriptTimeframeBytes);
  return std::nullopt;
}

// Treats bad rows more gently than checked_records: a row that cannot be read or is over a cap is
// skipped with a notice in `refused`, and the others are kept. Only text that does not parse or is
// not an array fails the call.
std::expected<ListedScripts, std::string> parse_listed_scripts(std::string_view text) {
  auto v = kit::parse_json(text);
  if (!v) return std::unexpected(v.error().to_string());
  if (!v->is_array()) return std::unexpected(kit::invalid_type(*v, kit::JsonSource::Text, "a sequence").to_string());
  ListedScripts out;
  out.rows.reserve(v->size());
  std::size_t index = 0;
  for (kit::JsonValue& e : v->items()) {
    // Counted before any `continue`, so the number is the 1-based position in the reply, refused
    // rows included. If the third element is bad and has no string id, the notice reads "script #3
    // left out: ...".
    ++index;
    auto row = listed_row_from_value(e, kit::JsonSource::Text);
    if (!row) {
      const kit::JsonValue* id = e.is_object() ? e.find("id") : nullptr;
      const std::string named = id && id->is_string() ? text_head(id->as_string()) : fmt::format("#{}", index);
      out.refused.push_back(fmt::format("script {} left out: {}", named, row.error().to_string()));
      continue;
    }
    // The source size is passed as 0 because lists carry no source, so only name, symbol and
    // timeframe can be refused here.
    if (auto why = script_texts_refusal({row->id, row->name, 0, row->symbol, row->timeframe})) {
      out.refused.push_back(std::move(*why));
      continue;
    }
    out.rows.push_back(std::move(e).to_tree());
  }
  return out;
}

// Reinterprets the unsigned 64-bit hash as signed, so hashes from 2^63 upwards come out negative.
// Compare such values for equality only; their order means nothing.
std::int64_t script_content_hash(std::string_view source) {
  return static_cast<std::int64_t>(kit::siphash13_str(source));
}

// Percent-encodes a search term byte by byte, so it cannot end the query parameter early or add
// another one. For example "a b&c" becomes "a%20b%26c", and a two-byte character becomes two
// escapes.
std::string encode_ilike_term(std::string_view term) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(term.size());
  for (const char ch : term) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and the shift below would
    // index outside kHex.
    const auto c = static_cast<unsigned char>(ch);
    // The star is kept along with the characters that URLs allow unescaped, so a term may hold
    // wildcards of its own besides the two that search_scripts_query puts around it.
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

// Leaves existing_id unset, so script_save_body treats the copy as a new row: it starts private
// whatever the visibility of the original. The row must have been read with its source, as list
// rows come without one.
ScriptSave duplicate_save(ScriptKind kind, const StoredScript& row) {
  ScriptSave save;
  save.kind = kind;
  save.name = row.name + " (copy)";
  save.source = row.source;
  save.runs_on = row.runs_on.value_or("chart");
  save.symbol = row.symbol;
  save.timeframe = row.timeframe;
  // A copied alert keeps the armed state of its original, and an unknown state counts as armed.
  // Other kinds ignore the flag.
  save.arm_new_alert = row.enabled.value_or(true);
  return save;
}

// Builds an array holding a single row. The caller supplies the id; existing_id only decides
// whether the row counts as new.
kit::JsonValue script_save_body(const ScriptSave& save, const kit::Uuid& id, const kit::Uuid& owner) {
  kit::JsonValue row = kit::JsonValue::object();
  row.set("id", id.to_string());
  row.set("owner", owner.to_string());
  row.set("name", save.name);
  row.set("source", save.source);
  row.set("runs_on", save.runs_on);
  // Hashed from the same text that is stored above, so source and hash cannot disagree within one
  // save.
  row.set("content_hash", script_content_hash(save.source));
  row.set("spec_version", 1);
  const bool fresh = !save.existing_id;
  // An existing row keeps its visibility and armed state: a save neither withdraws a
  // published script nor re-arms an alert the user switched off.
  if (fresh) row.set("visibility", "private");
  // The other tables lack these columns, so the keys are added for alerts alone.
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
  const kit::LeftOut left_out = kind == ScriptKind::Alert ? kListedAlertLeavesOut : kListedLeavesOut;
  // The select text starts the query, which is why each further part begins with an ampersand. The
  // column choice has to agree with what listed_row_from_value can read.
  return kit::row_select<StoredScript>(left_out) + "&order=updated_at.desc&owner=eq." + owner.to_string();
}

// Has no kind parameter, so it leaves out the alert-only columns and fits any script table. A
// missing or empty term drops the name filter and gives the 100 most recently updated public
// scripts.
std::string search_scripts_query(const std::optional<std::string>& term) {
  std::string q =
      kit::row_select<StoredScript>(kListedLeavesOut) + "&visibility=eq.public&order=updated_at.desc&limit=100";
  if (term && !term->empty()) q += "&name=ilike.*" + encode_ilike_term(*term) + "*";
  return q;
}

// Fetches one row with its source, the counterpart to the lists that omit it. The reply is an
// array and is empty if the id is unknown.
std::string script_source_query(ScriptKind kind, const kit::Uuid& id) {
  const kit::LeftOut left_out = kind == ScriptKind::Alert ? kit::LeftOut{} : kAlertOnlyColumns;
  return kit::row_select<StoredScript>(left_out) + "&id=eq." + id.to_string();
}

// Reads the trees kept by parse_listed_scripts. A record that fails is skipped without a notice,
// so the result can be shorter than the input.
std::vector<StoredScript> decode_script_records(const std::vector<kit::JsonValue>& records) {
  std::vector<StoredScript> rows;
  rows.reserve(records.size());
  for (const kit::JsonValue& r : records)
    if (auto row = listed_row_from_value(r, kit::JsonSource::Tree)) rows.push_back(std::move(*row));
  return rows;
}

// Table name and row filter in one, for requests that address a single stored script.
std::string script_row_path(ScriptKind kind, const kit::Uuid& id) {
  return std::string(script_table(kind)) + "?id=eq." + id.to_string();
}

std::string public_script_query(ScriptKind kind, const kit::Uuid& id) {
  // Only alert scripts have a symbol and timeframe; the other tables have no such columns.
  const kit::LeftOut left_out = kind == ScriptKind::Alert ? kit::LeftOut{} : kit::LeftOut{"symbol", "timeframe"};
  // The visibility filter makes a private script look like a missing one: the reply is an empty
  // array, which parse_public_script_sources returns as an empty vector and not as an error.
  return kit::row_select<PublicScriptSource>(left_out) + "&id=eq." + id.to_string() + "&visibility=eq.public";
}

std::expected<std::vector<PublicScriptSource>, std::string> parse_public_script_sources(std::string_view text) {
  return read_rows<PublicScriptSource>(text, &public_source_from_value);
}

std::string alert_events_query() {
  return kit::row_select<AlertEventRow>() + "&order=at.desc&limit=" + std::to_string(kAlertEventsLimit);
}

std::expected<AlertEventRow, kit::JsonError> alert_event_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<AlertEventRow>(v, src);
}

std::expected<std::vector<kit::JsonValue>, std::string> parse_alert_event_records(std::string_view text) {
  return checked_records(text, &alert_event_from_value);
}

std::string script_errors_query() { return kit::row_select<ScriptErrorRow>() + "&order=at.desc&limit=100"; }

std::expected<ScriptErrorRow, kit::JsonError> script_error_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<ScriptErrorRow>(v, src);
}

std::expected<std::vector<kit::JsonValue>, std::string> parse_script_error_records(std::string_view text) {
  return checked_records(text, &script_error_from_value);
}

std::string auto_orders_query() { return kit::row_select<OrderRecordRow>() + "&order=created_at.desc&limit=100"; }

std::string paper_orders_query() {
  return kit::row_select<OrderRecordRow>(kPaperLeavesOut) + "&order=created_at.desc&limit=100";
}

namespace {

// Reads one order row strictly, as a record whose absent optional keys stay absent.
std::expected<kit::JsonValue, kit::JsonError> read_order_row(const kit::JsonValue& v, kit::JsonSource src, bool paper) {
  // Goes through the struct and back to JSON, so live and paper orders end up as records with the
  // same keys and can be merged. Values are checked on the way in.
  OrderRecordRow row;
  auto ok = paper ? kit::read_row_into(row, v, src, kPaperLeavesOut, "PaperRow") : kit::read_row_into(row, v, src);
  if (!ok) return std::unexpected(std::move(ok.error()));
  // Fills the two columns the paper table lacks, which also marks the record as a paper order
  // after merging.
  if (paper) row.exchange = row.origin = "paper";
  kit::JsonValue out = kit::JsonValue::object();
  kit::write_row_into(row, out, kit::NoneIs::Omitted);
  return out;
}

}  // namespace

// The flag has to match the query that produced the text: true for paper_orders_query, false for
// auto_orders_query. One bad row fails the whole reply.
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

// Joins both lists, newest first, and keeps at most 200 rows. That equals two full replies of 100,
// the limit of each order query, so nothing from those queries is cut.
std::vector<kit::JsonValue> merge_auto_order_records(std::vector<kit::JsonValue> live,
                                                     std::vector<kit::JsonValue> paper) {
  constexpr std::size_t kMaxAutoOrderRows = 200;
  for (auto& p : paper) live.push_back(std::move(p));
  auto created = [](const kit::JsonValue& r) { return kit::get_i64(r, "created_at", 0); };
  // Equal times keep their order, and live rows were put first, so they come before paper ones.
  // Live times 5, 3 and paper times 5, 4 give live 5, paper 5, paper 4, live 3. A record without
  // created_at counts as 0 and sorts behind positive times.
  std::stable_sort(live.begin(), live.end(),
                   [&](const kit::JsonValue& a, const kit::JsonValue& b) { return created(a) > created(b); });
  if (live.size() > kMaxAutoOrderRows) live.resize(kMaxAutoOrderRows);
  return live;
}

// Lenient on purpose of its defaults: only a value that is not an object fails, while missing
// fields become 0 or an empty string. The strict check has already happened in read_order_row, and
// block_reason may be absent because that function omits empty optionals.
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

// One plain object, unlike the one-row array of script_save_body.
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
  // Reason and status are fixed, so a report carries no text from the user.
  body.set("reason", "user-report");
  body.set("status", "pending");
  body.set("at", now_ms);
  return body;
}

namespace {

// Overwrites a secret's bytes before the memory is handed back.
void wipe_secret_text(std::string& text) {
  // explicit_bzero is used because a plain memset just before the string is cleared or freed may
  // be optimised away. It has to run before clear(), which sets the size to 0 and would leave
  // nothing to overwrite.
  if (!text.empty()) ::explicit_bzero(text.data(), text.size());
  text.clear();
}

// Recurses because a token sits inside a row object inside the reply array. It blanks every string
// value it reaches, not just tokens, so the tree is of no use afterwards.
void wipe_secret_strings(kit::JsonValue& v) {
  if (v.is_string()) wipe_secret_text(v.as_string());
  for (kit::JsonValue& c : v.items()) wipe_secret_strings(c);
}

}  // namespace

std::string vps_health_query() {
  return kit::row_select<VpsHealthRow>() + "&order=at.desc&limit=" + std::to_string(kVpsHealthLimit);
}

std::expected<VpsHealthRow, kit::JsonError> vps_health_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<VpsHealthRow>(v, src);
}

std::expected<std::vector<kit::JsonValue>, std::string> parse_vps_health_records(std::string_view text) {
  return checked_records(text, &vps_health_from_value);
}

std::string webhook_secrets_query() { return kit::row_select<WebhookSecretRow>() + "&order=created_at.desc"; }

// On failure the token may already have been read into the struct, so it is overwritten before the
// error goes back. On success the caller gets the clear token and has to wipe it.
std::expected<WebhookSecretRow, kit::JsonError> webhook_secret_from_value(const kit::JsonValue& v,
                                                                          kit::JsonSource src) {
  WebhookSecretRow out;
  if (auto ok = kit::read_row_into(out, v, src); !ok) {
    wipe_secret_text(out.token);
    return std::unexpected(std::move(ok.error()));
  }
  return out;
}

// Short tokens of up to 8 bytes become stars of the same length, as a visible tail would give away
// most of them. Longer ones show an ellipsis and their last 6 bytes: "abcdefghijkl" has 12 bytes,
// the tail starts at 6, and the result is "…ghijkl".
std::string mask_webhook_token(std::string_view token) {
  const std::size_t n = token.size();
  if (n == 0) return {};
  if (n <= 8) return std::string(n, '*');
  std::size_t from = n - 6;
  // A tail cut inside a character starts at the next whole one.
  while (from < n && (static_cast<unsigned char>(token[from]) & 0xC0) == 0x80) ++from;
  return "\xE2\x80\xA6" + std::string(token.substr(from));
}

// Takes the reply by value so that it owns a buffer it can overwrite. The records it returns hold
// masked tokens only.
std::expected<std::vector<kit::JsonValue>, std::string> parse_webhook_secret_entries(std::string text) {
  auto v = kit::parse_json(text);
  // Comes before the parse result is looked at, so a reply that failed to parse is wiped as well.
  wipe_secret_text(text);
  if (!v) return std::unexpected(v.error().to_string());
  // Errors are stored here and not returned at once, so that each path after a successful parse
  // reaches the wipe of the tree at the end.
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
      const WebhookSecretEntry entry{row->id.to_string(), mask_webhook_token(row->token), row->label.value_or(""),
                                     row->allow_auto_order.value_or(false), row->enabled};
      // Wiped inside the loop, since the row is destroyed at the end of each pass and its memory
      // would be released with the token still in it.
      wipe_secret_text(row->token);
      out->push_back(kit::write_row(entry));
    }
  }
  wipe_secret_strings(*v);
  return out;
}

// Reads back the masked records made by parse_webhook_secret_entries, not rows of the table
// itself.
std::expected<WebhookSecretEntry, kit::JsonError> webhook_secret_entry_from_value(const kit::JsonValue& v,
                                                                                  kit::JsonSource src) {
  return kit::read_row<WebhookSecretEntry>(v, src);
}

std::string webhook_secret_path(const kit::Uuid& id) { return "webhook_secrets?id=eq." + id.to_string(); }

// Names just the one column, so the body says nothing about the token, label or order permission.
kit::JsonValue webhook_secret_enabled_body(bool enabled) {
  kit::JsonValue body = kit::JsonValue::object();
  body.set("enabled", enabled);
  return body;
}

}  // namespace korvane::scripts
