#pragma once
// What the Scripts window does with the backend's answers: the rows of one kind replace that
// kind's cache, the selected kind's list follows, a fresh save's id is adopted by the editor,
// and a deleted script leaves every local list before its delete is sent. GUI thread only.
#include <cstdint>
#include <string_view>
#include <vector>

#include "korvane-app/scripts/scripts_cloud_records.h"
#include "korvane-app/scripts/scripts_state.h"

namespace korvane::scripts {

void apply_script_list(ScriptsPanelState& state, ScriptKind kind, std::vector<StoredScript> rows);
// A source read by id is kept on the listed row it was read for (same id and update time),
// so that script opens and runs again without asking; a row changed since keeps none.
void keep_read_source(ScriptsPanelState& state, ScriptKind kind, const StoredScript& read);
void apply_public_scripts(ScriptsPanelState& state, ScriptKind kind, std::vector<StoredScript> rows);
// An editor with no id, still on the saved kind, takes the new script's id.
void adopt_saved_script_id(ScriptsPanelState& state, ScriptKind kind, const kit::Uuid& id);
void forget_script_locally(ScriptsPanelState& state, ScriptKind kind, const kit::Uuid& id);

// New events (oldest first, at most 10 a batch) become toasts and are marked seen; the list
// shows the whole batch.
void merge_alert_events(ScriptsPanelState& state, std::vector<AlertEventRow> batch);

// Each error named after the user's script with its id (kinds in order), else the id text.
void apply_script_errors(ScriptsPanelState& state, const std::vector<ScriptErrorRow>& rows);

// At sign-out: everything the backend gave for the user leaves the window (their scripts,
// public lists, events, orders, errors, server health, webhook secrets), and the sections ask
// again when next shown. The editor keeps its text as an unsaved draft, no longer tied to the
// user's row.
void forget_signed_in_scripts(ScriptsPanelState& state);

// The newest heartbeat (the first row) decides: online when it is under 60 s old at `now_ms`
// (one stamped in the future counts as online, age 0). An empty list is offline and keeps the
// age. The figures are a snapshot of this moment.
void apply_vps_health(ScriptsPanelState& state, std::vector<VpsHealthRow> rows, std::int64_t now_ms);
void apply_webhook_secrets(ScriptsPanelState& state, std::vector<WebhookSecretEntry> entries);

}  // namespace korvane::scripts
