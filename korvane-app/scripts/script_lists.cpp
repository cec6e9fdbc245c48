/*
 * Applies backend answers to the panel state shared by the Scripts window. Lists are replaced
 * whole, one slot per script kind, while the other functions patch single rows, the editor or the
 * toast requests. Script ids are matched through same_script_id, so differences in how an id is
 * written do not split one script into two.
 */
#include "korvane-app/scripts/script_lists.h"

#include <algorithm>
#include <limits>

namespace korvane::scripts {
namespace {

// `want` must be the text that Uuid::to_string gives. `text` is parsed and rewritten in that form
// before comparing; text that is no UUID is compared as it stands.
bool same_script_id(std::string_view text, const std::string& want) {
  auto id = kit::Uuid::parse(text);
  return id ? id->to_string() == want : text == want;
}

}  // namespace

void apply_script_list(ScriptsPanelState& state, ScriptKind kind, std::vector<StoredScript> rows) {
  state.my_scripts[static_cast<std::size_t>(kind)] = std::move(rows);
}

void keep_read_source(ScriptsPanelState& state, ScriptKind kind, const StoredScript& read) {
  // Only rows still without a source are filled, so one already present is not overwritten. The
  // matching update time keeps an old text from landing on a row that was changed after the read.
  for (StoredScript& row : state.my_scripts[static_cast<std::size_t>(kind)])
    if (row.source.empty() && row.updated_at == read.updated_at && same_script_id(row.id, read.id))
      row.source = read.source;
}

void apply_public_scripts(ScriptsPanelState& state, ScriptKind kind, std::vector<StoredScript> rows) {
  state.public_scripts[static_cast<std::size_t>(kind)] = std::move(rows);
}

void adopt_saved_script_id(ScriptsPanelState& state, ScriptKind kind, const kit::Uuid& id) {
  if (state.editor_script_id.empty() && state.kind == kind) state.editor_script_id = id.to_string();
}

void forget_script_locally(ScriptsPanelState& state, ScriptKind kind, const kit::Uuid& id) {
  const std::string text = id.to_string();
  std::erase_if(state.my_scripts[static_cast<std::size_t>(kind)],
                [&](const StoredScript& s) { return same_script_id(s.id, text); });
  if (state.library_selected_id && same_script_id(*state.library_selected_id, text)) state.library_selected_id.reset();
  // The editor is emptied only if it holds the deleted script; a draft or another script stays as
  // it is. Clearing the dirty flag means the emptied editor does not count as unsaved work.
  if (same_script_id(state.editor_script_id, text) && !state.editor_script_id.empty()) {
    state.editor_script_id.clear();
    state.editor_name.clear();
    state.editor_source.clear();
    state.editor_dirty = false;
  }
}

void apply_script_errors(ScriptsPanelState& state, const std::vector<ScriptErrorRow>& rows) {
  std::vector<ScriptErrorEntry> out;
  out.reserve(rows.size());
  for (const ScriptErrorRow& row : rows) {
    const std::string id = row.script_id.to_string();
    // The id text is the fallback name, replaced by the first listed script that matches.
    std::string name = id;
    bool found = false;
    for (const auto& list : state.my_scripts) {
      for (const StoredScript& s : list)
        if (same_script_id(s.id, id)) {
          name = s.name;
          found = true;
          break;
        }
      if (found) break;
    }
    out.push_back({id, std::move(name), row.message,
                   static_cast<std::uint32_t>(static_cast<std::uint64_t>(row.span_line.value_or(0))), row.at});
  }
  state.script_errors = std::move(out);
}

void merge_alert_events(ScriptsPanelState& state, std::vector<AlertEventRow> batch) {
  constexpr std::size_t kMaxNewEventToasts = 10;
  std::vector<const AlertEventRow*> fresh;
  // The batch comes newest first, so walking it backwards gives the oldest new event first.
  for (auto it = batch.rbegin(); it != batch.rend(); ++it)
    if (!state.seen_alert_event_ids.contains(it->id)) fresh.push_back(&*it);
  // Events past the cap are not marked seen. With 12 new ones the oldest 10 become toasts, and the
  // other 2 get theirs from a later batch that still contains them.
  if (fresh.size() > kMaxNewEventToasts) fresh.resize(kMaxNewEventToasts);
  for (const AlertEventRow* e : fresh) {
    state.seen_alert_event_ids.insert(e->id);
    state.requests.toasts.push_back({e->symbol, e->message});
  }
  // Must come last: `fresh` points into `batch`, and moving it earlier would leave the loop above
  // reading moved-from rows.
  state.alert_events = std::move(batch);
}

void forget_signed_in_scripts(ScriptsPanelState& state) {
  for (auto& list : state.my_scripts) list.clear();
  for (auto& list : state.public_scripts) list.clear();
  for (auto& error : state.library_errors) error.reset();
  for (auto& error : state.community_errors) error.reset();
  state.pending_open_id.reset();
  state.library_selected_id.reset();
  state.library_synced_kind.reset();
  state.community_synced_kind.reset();
  state.alert_events.clear();
  state.seen_alert_event_ids.clear();
  state.alert_events_loaded = false;
  state.auto_orders.clear();
  state.auto_orders_loaded = false;
  state.script_errors.clear();
  state.vps_health.clear();
  state.vps_online = false;
  state.vps_heartbeat_age_secs = 0;
  state.webhook_secret_entries.clear();
  // The text stays but its id goes, so it is marked dirty as an unsaved draft. A draft without an
  // id keeps the dirty flag it had.
  if (!state.editor_script_id.empty()) {
    state.editor_script_id.clear();
    state.editor_dirty = true;
  }
}

void apply_vps_health(ScriptsPanelState& state, std::vector<VpsHealthRow> rows, std::int64_t now_ms) {
  constexpr std::int64_t kVpsOnlineWithinMs = 60'000;
  if (rows.empty()) {
    state.vps_online = false;
  } else {
    // Saturating: a heartbeat stamp far out of range must not overflow the difference.
    const std::int64_t at = rows.front().at;
    std::int64_t age = 0;
    // On overflow the sign of `at` tells the direction: a hugely negative stamp counts as
    // infinitely old, hence offline, and a hugely positive one as in the future, hence online.
    if (__builtin_sub_overflow(now_ms, at, &age))
      age = at < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    state.vps_heartbeat_age_secs = age > 0 ? static_cast<std::uint64_t>(age / 1000) : 0;
    // The test uses milliseconds, not the truncated seconds: an age of 59,999 ms shows 59 s and is
    // online, 60,000 ms shows 60 s and is offline.
    state.vps_online = age < kVpsOnlineWithinMs;
  }
  state.vps_health = std::move(rows);
}

void apply_webhook_secrets(ScriptsPanelState& state, std::vector<WebhookSecretEntry> entries) {
  state.webhook_secret_entries = std::move(entries);
}

}  // namespace korvane::scripts
