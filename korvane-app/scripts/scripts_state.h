#pragma once
// The whole state of the Scripts window, kept for the life of the process (never written to
// disk), and the request record the window fills each frame and the application empties.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "korvane-app/scripts/backtest_job.h"
#include "korvane-app/scripts/script_backtest.h"
#include "korvane-app/scripts/script_lint.h"
#include "korvane-app/scripts/script_test_run.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::scripts {

enum class ScriptKind : std::uint8_t { Indicator = 0, Alert = 1, Screener = 2, Drawing = 3, Strategy = 4 };
inline constexpr std::size_t kScriptKindCount = 5;
enum class RunsOn : std::uint8_t { Chart = 0, Vps = 1, Both = 2 };

// "Indicator", "Alert", ...
std::string_view script_kind_name(ScriptKind kind);
// "both" gives Both, "vps" Vps, anything else Chart.
RunsOn runs_on_from_text(std::string_view text);
std::string_view runs_on_text(RunsOn runs_on);

enum class ScriptsSection : std::uint8_t {
  Library = 0,
  Editor = 1,
  Playground = 2,
  Lint = 3,
  Trace = 4,
  Profiler = 5,
  Errors = 6,
  Log = 7,
  Community = 9,
  Follows = 10,
  Templates = 12,
  Alerts = 13,
  AutoOrders = 14,
  Backtest = 15,
};

// One of the user's stored scripts, as the list appliers keep it.
struct StoredScript {
  std::string id;  // 36-character UUID text
  std::string name;
  std::string source;
  std::optional<std::string> runs_on;
  std::optional<std::string> symbol, timeframe;
  std::int64_t updated_at = 0;
  std::optional<std::string> visibility;
  std::optional<bool> enabled;  // Alert scripts: armed
};

struct ParseErrorInfo {
  std::string message;
  std::uint32_t line = 0, column = 0, length = 1;
};

struct BacktestState {
  std::string source;
  std::optional<BacktestResult> result;
  std::optional<std::string> error;
  double starting_equity = 0;
  std::uint64_t bar_count = 0;
  std::optional<std::chrono::system_clock::time_point> last_run;
  // The run in progress, off the GUI thread; its outcome lands in result or error. The job is
  // declared after the thread so it goes first: the run is cancelled before the thread is joined.
  std::shared_ptr<BacktestThread> thread;
  kit::JobSlot<BacktestOutcome> job;
  bool last_cancelled = false;  // the last run was stopped by the user
};

struct ProfilerState {
  std::vector<std::string> lines;
  std::vector<std::uint64_t> line_time_us;
  std::vector<std::uint64_t> line_steps;
  std::uint64_t total_steps = 0;  // of the whole run: the lines' steps add up to it
};

struct RuntimeLogState {
  std::vector<LogEntry> entries;
  LogLevel min_level = LogLevel::Info;
};

struct ScriptErrorEntry {
  std::string script_id;
  std::string script_name;
  std::string message;
  std::uint32_t line = 0;
  std::int64_t at = 0;
};

struct ErrorsPanelState {
  std::optional<std::string> expanded_error;
};

struct AlertEventRow {
  std::string id;
  std::int64_t at = 0;
  std::string source_id, symbol, message, kind;
};

struct AutoOrderRow {
  std::int64_t created_at = 0;
  std::string exchange, symbol, side, status;
  double qty = 0, notional_usd = 0;
  std::optional<std::string> block_reason;
};

// One heartbeat of a script server, newest first as the backend sends them.
struct VpsHealthRow {
  std::string instance_id;
  std::int64_t at = 0;  // ms since the Unix epoch
  std::optional<std::int64_t> uptime_secs;
  std::optional<std::int32_t> scripts_active, queue_depth;
  std::optional<float> cpu_pct;
  std::optional<std::int32_t> mem_mb;
};

// A webhook secret as the window may show it: the token only masked. The full token never
// reaches the window state.
struct WebhookSecretEntry {
  std::string id;  // 36-character lower-case UUID text
  std::string masked_token;
  std::string label;
  bool allow_auto_order = false;
  bool enabled = false;
};

struct ConsentDialogsState {
  std::string confirm_text;
  bool disclaimer_open = false;
  bool live_confirm_open = false;
};

struct SaveScriptRequest {
  std::string name, source, runs_on;
  std::optional<std::string> symbol, timeframe;
  std::optional<kit::Uuid> id;
  ScriptKind kind = ScriptKind::Indicator;
};
struct KindAndId {
  std::optional<ScriptKind> kind;
  kit::Uuid id{};
};
struct IdAndFlag {
  kit::Uuid id{};
  std::optional<bool> enabled;
};
struct PublishRequest {
  ScriptKind kind = ScriptKind::Indicator;
  kit::Uuid id{};
  std::string visibility;
};
struct SearchRequest {
  ScriptKind kind = ScriptKind::Indicator;
  std::string query;
};
struct PinRequest {
  std::string id, name, source;
};
// What a script listed without its source is read for: lists carry names only.
enum class SourceUse : std::uint8_t { Open = 0, Pin = 1, Duplicate = 2, Revert = 3 };
struct SourceRequest {
  ScriptKind kind = ScriptKind::Indicator;
  kit::Uuid id{};
  SourceUse use = SourceUse::Open;
};
struct PendingToast {
  std::string category, message;
};
struct BundleImportEntry {
  ScriptKind kind = ScriptKind::Indicator;
  std::string name, source, runs_on;
};

// Filled during the frame, taken whole and emptied by the UI-action handler after drawing.
struct ScriptsRequests {
  std::optional<SaveScriptRequest> save_script;
  KindAndId delete_script;
  IdAndFlag set_script_enabled;
  std::optional<PublishRequest> publish_script;
  KindAndId fork_script;
  std::optional<ScriptKind> list_my_scripts_kind;
  std::optional<SearchRequest> search_public;
  bool fetch_vps_health = false;
  bool fetch_webhook_secrets = false;
  IdAndFlag toggle_webhook_secret;
  bool fetch_alert_events = false;
  bool fetch_auto_orders = false;
  bool consent_platform_disclaimer = false;
  bool consent_auto_order_session = false;
  std::optional<PinRequest> pin_notice;
  std::vector<SourceRequest> read_sources;
  std::vector<PendingToast> toasts;
  std::optional<std::vector<BundleImportEntry>> import_scripts;
  std::optional<ScriptKind> export_bundle_kind;
  KindAndId duplicate_script;
  KindAndId refresh_kind;
  std::optional<std::string> copy_share_text;
  std::optional<bool> set_auto_order_global;
  std::optional<std::string> copy_webhook_text;
  std::optional<std::string> test_webhook;
  bool fetch_script_errors = false;
  std::optional<kit::Uuid> star_script;
  std::optional<kit::Uuid> report_script;
  bool test_ran = false;
  std::optional<kit::Uuid> open_errored_script;
  std::optional<kit::Uuid> disable_script;
  std::optional<std::string> unfollow_author;
  std::optional<std::string> open_followed_script;
  // "Decline & quit" of the platform disclaimer: the application ends through its normal exit.
  bool quit_program = false;
};

struct ScriptsPanelState {
  // Editor
  std::string editor_source;
  std::string editor_script_id;
  std::string editor_name;
  std::optional<ParseErrorInfo> editor_parse_error;
  bool editor_dirty = false;
  RunsOn editor_runs_on = RunsOn::Chart;

  std::string playground_input;
  std::optional<std::string> eval_output;

  std::vector<std::string> active_indicator_ids;
  std::vector<ScriptErrorEntry> script_errors;
  ProfilerState profiler;
  ErrorsPanelState errors_panel;
  RuntimeLogState runtime_log;
  std::vector<TraceRow> trace_rows;
  BacktestState backtest;
  std::vector<Diagnostic> diagnostics;
  // The source the checks last looked at: the findings depend on the text alone, so an
  // unchanged text is not parsed again every frame.
  std::optional<std::string> checked_source;
  std::array<std::vector<StoredScript>, kScriptKindCount> my_scripts;
  // Why the last list of a kind failed, shown over the Library's rows (the rows shown stay).
  std::array<std::optional<std::string>, kScriptKindCount> library_errors;
  std::array<std::optional<std::string>, kScriptKindCount> community_errors;
  // The script whose source is being read to open it; a later open takes its place.
  std::optional<std::string> pending_open_id;
  // The last community search result per kind, newest first.
  std::array<std::vector<StoredScript>, kScriptKindCount> public_scripts;
  std::string library_search;
  std::optional<std::string> library_selected_id;
  std::string community_search;
  std::uint8_t community_sort = 0;  // 0 stars, 1 recent, 2 forks
  std::string template_filter;
  std::vector<AlertEventRow> alert_events;
  std::vector<AutoOrderRow> auto_orders;
  // Script servers: the last fetched heartbeats and what the newest one said when applied.
  std::vector<VpsHealthRow> vps_health;
  std::uint64_t vps_heartbeat_age_secs = 0;
  bool vps_online = false;
  std::vector<WebhookSecretEntry> webhook_secret_entries;
  ConsentDialogsState consent;
  ScriptsRequests requests;
  std::set<std::string> seen_alert_event_ids;
  // Owned for the application: the turn-taking of this window's backend writes.
  std::shared_ptr<void> backend_write_order;

  bool open = false;
  bool alert_events_loaded = false;
  bool auto_orders_loaded = false;
  ScriptKind kind = ScriptKind::Indicator;
  std::optional<ScriptKind> library_synced_kind;
  std::optional<ScriptKind> community_synced_kind;
  ScriptsSection section = ScriptsSection::Library;
  std::uint8_t library_runs_on_filter = 3;
  std::uint8_t library_kind_filter = 0;
};

// Makes `kind` the selected kind: resets the library filters and forgets which kind the
// Library and Community last asked the backend for, so the next visit asks again.
void select_script_kind(ScriptsPanelState& state, ScriptKind kind);
// The stored script of the selected kind with this id text, or null.
const StoredScript* find_stored_script(const ScriptsPanelState& state, std::string_view id);
// Loads a stored script into the editor and shows the Editor.
void load_into_editor(ScriptsPanelState& state, const StoredScript& script);
// Opens a stored script of the selected kind: at once when its source was read, else once
// its source is (the request is raised here).
void open_stored_script(ScriptsPanelState& state, const StoredScript& script);

// Milliseconds since the Unix epoch as "%Y-%m-%d %H:%M:%S" in UTC; empty out of range.
std::string format_event_time(std::int64_t ms);

}  // namespace korvane::scripts
