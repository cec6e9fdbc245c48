#pragma once
// The stored form of the user's scripts in the hosted backend: the table of each kind, the
// rows read back, the save body with its content hash and the fixed query texts. No network
// code: the requests that send these live with the application.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/scripts/scripts_state.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::scripts {

// "custom_indicators", "custom_alerts", ...
std::string_view script_table(ScriptKind kind);
// The kind whose display name is `name` ("Indicator", ...); none for any other text.
std::optional<ScriptKind> script_kind_from_name(std::string_view name);
// The lower-case display name: "indicator", "alert", ...
std::string script_kind_lower_name(ScriptKind kind);

// One row object: `id`, `name`, `source` required; the rest optional (null counts as absent);
// `updated_at` a whole number. A UUID id is kept as its 36-character lower-case text.
std::expected<StoredScript, kit::JsonError> script_row_from_value(const kit::JsonValue& v, kit::JsonSource src);
// A JSON array of rows, in order; one bad row fails the whole list with the reader's message.
std::expected<std::vector<StoredScript>, std::string> parse_script_rows(std::string_view text);
// The same rows as checked value trees (what background events carry), sources included.
std::expected<std::vector<kit::JsonValue>, std::string> parse_script_row_records(std::string_view text);

// The most bytes a stored script's texts may hold. The source's cap is the most any run's
// source cap can be raised to; a name fits any the editor is given (longer ones are refused
// on save); a symbol and a timeframe are short codes. The backend refuses more, and rows read
// back with more are not kept.
inline constexpr std::uint64_t kMaxStoredScriptSourceBytes = 1'048'576;
inline constexpr std::size_t kMaxScriptNameBytes = 1024;
inline constexpr std::size_t kMaxScriptSymbolBytes = 256;
inline constexpr std::size_t kMaxScriptTimeframeBytes = 64;
// The texts of one row as far as their bounds go; `source_bytes` 0 for a row listed without it.
struct ScriptTexts {
  std::string_view id, name;
  std::size_t source_bytes = 0;
  std::optional<std::string_view> symbol, timeframe;
};
// The text naming a script (its id and the start of its name) that holds a text past its
// bound and why it is not kept; none for a script within every bound.
std::optional<std::string> script_texts_refusal(const ScriptTexts& texts);

// A list or search reply, read without sources: each row checked on its own, kept as a value
// tree for the GUI thread to read again. A row that does not read, or holds a text past its
// bound, is left out with one text naming it and why; the others stay in order. A reply that
// is not an array fails whole.
struct ListedScripts {
  std::vector<kit::JsonValue> rows;
  std::vector<std::string> refused;
};
std::expected<ListedScripts, std::string> parse_listed_scripts(std::string_view text);
// The checked trees of a list or search reply read back; `source` stays empty.
std::vector<StoredScript> decode_script_records(const std::vector<kit::JsonValue>& records);

// SipHash-1-3 (zero keys) of the source's bytes and 0xFF, as a signed number.
std::int64_t script_content_hash(std::string_view source);
// A community search term for the "ilike" filter. Every byte outside A-Z, a-z, 0-9, "-", ".",
// "_", "~" and the wildcard "*" is percent-encoded, so a term can neither add query
// parameters nor break the request line.
std::string encode_ilike_term(std::string_view term);

struct ScriptSave {
  ScriptKind kind = ScriptKind::Indicator;
  std::optional<kit::Uuid> existing_id;
  std::string name, source, runs_on;
  std::optional<std::string> symbol, timeframe;
  // A new Alert script starts armed (an editor save or duplicate) or disarmed (a fork or an
  // imported bundle). Saving an existing script keeps its armed state and its visibility.
  bool arm_new_alert = true;
};
// The copy of a row: a new script named "<name> (copy)" with the row's text, target (runs on
// "chart" when it has none) and armed state.
ScriptSave duplicate_save(ScriptKind kind, const StoredScript& row);
// The upsert body: an array of one object. `id` is the row's id (drawn by the caller for a
// new script).
kit::JsonValue script_save_body(const ScriptSave& save, const kit::Uuid& id, const kit::Uuid& owner);

// The owner's own rows without their sources (public scripts of others are readable too, so
// the list names its owner). A source is read by id when the script is opened, run or copied.
std::string list_scripts_query(ScriptKind kind, const kit::Uuid& owner);
// Public scripts without their sources (a clone fetches its source by id).
std::string search_scripts_query(const std::optional<std::string>& term);
// One of the user's rows by id, its source included.
std::string script_source_query(ScriptKind kind, const kit::Uuid& id);
// "<table>?id=eq.<id>"
std::string script_row_path(ScriptKind kind, const kit::Uuid& id);
// The public row a fork copies.
std::string public_script_query(ScriptKind kind, const kit::Uuid& id);

struct PublicScriptSource {
  std::string name, source;
  std::optional<std::string> runs_on, symbol, timeframe;
};
std::expected<std::vector<PublicScriptSource>, std::string> parse_public_script_sources(std::string_view text);

// Newest alert events of the user's server-side alerts; every key required, `id` a UUID.
inline constexpr std::uint32_t kAlertEventsLimit = 100;
std::string alert_events_query();
std::expected<AlertEventRow, kit::JsonError> alert_event_from_value(const kit::JsonValue& v, kit::JsonSource src);
std::expected<std::vector<kit::JsonValue>, std::string> parse_alert_event_records(std::string_view text);

// Runtime errors of the user's server-side scripts, newest first.
struct ScriptErrorRow {
  kit::Uuid id{}, script_id{};
  std::string script_kind;
  std::int64_t at = 0;
  std::string message, category;
  std::optional<std::int64_t> span_line, span_col;
};
std::string script_errors_query();
std::expected<ScriptErrorRow, kit::JsonError> script_error_from_value(const kit::JsonValue& v, kit::JsonSource src);
std::expected<std::vector<kit::JsonValue>, std::string> parse_script_error_records(std::string_view text);

// Automated orders: live (`auto_orders`) and simulated (`paper_orders`, read as exchange and
// origin "paper") rows, merged newest first by `created_at`, at most 200.
std::string auto_orders_query();
std::string paper_orders_query();
// The rows of one reply as value trees in the common form; one bad row rejects the reply.
std::expected<std::vector<kit::JsonValue>, std::string> parse_auto_order_records(std::string_view text, bool paper);
std::vector<kit::JsonValue> merge_auto_order_records(std::vector<kit::JsonValue> live,
                                                     std::vector<kit::JsonValue> paper);
std::expected<AutoOrderRow, kit::JsonError> auto_order_from_value(const kit::JsonValue& v, kit::JsonSource src);

// Heartbeats of the script servers, newest first, at most 50; no filter by user or instance.
inline constexpr std::uint32_t kVpsHealthLimit = 50;
std::string vps_health_query();
// `instance_id` and `at` required; the figures optional (null counts as absent).
std::expected<VpsHealthRow, kit::JsonError> vps_health_from_value(const kit::JsonValue& v, kit::JsonSource src);
std::expected<std::vector<kit::JsonValue>, std::string> parse_vps_health_records(std::string_view text);

// One webhook secret as the backend sends it, token in full.
struct WebhookSecretRow {
  kit::Uuid id{};
  std::string token;
  std::optional<std::string> label;
  bool enabled = false;
  std::optional<bool> allow_auto_order;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> last_used_at;
};
std::string webhook_secrets_query();
std::expected<WebhookSecretRow, kit::JsonError> webhook_secret_from_value(const kit::JsonValue& v, kit::JsonSource src);
// "…" and the last 6 bytes from 9 bytes on, one "*" per byte up to 8, empty for empty.
std::string mask_webhook_token(std::string_view token);
// The rows of a reply as display entries: the tokens are masked here and the full texts
// wiped, so they go no further than the task that read them. One bad row rejects the reply.
std::expected<std::vector<kit::JsonValue>, std::string> parse_webhook_secret_entries(std::string text);
std::expected<WebhookSecretEntry, kit::JsonError> webhook_secret_entry_from_value(const kit::JsonValue& v,
                                                                                  kit::JsonSource src);
// "webhook_secrets?id=eq.<id>" and the body {"enabled": on}.
std::string webhook_secret_path(const kit::Uuid& id);
kit::JsonValue webhook_secret_enabled_body(bool enabled);

// A star (merged on the backend's key) and a report (always "pending").
kit::JsonValue script_star_body(const kit::Uuid& owner, const kit::Uuid& script, std::int64_t now_ms);
kit::JsonValue script_report_body(const kit::Uuid& owner, const kit::Uuid& script, std::int64_t now_ms);

}  // namespace korvane::scripts
