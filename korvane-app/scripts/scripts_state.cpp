/*
 * Keeps the steps on ScriptsPanelState that several sections share: choosing a kind, finding a
 * stored script, loading it into the editor, and turning times into text. Opening goes through
 * open_stored_script, which either loads at once or notes the id as pending and queues a read of
 * the source. Lookups cover the selected kind only, so state.kind has to be right before they are
 * called.
 */
#include "korvane-app/scripts/scripts_state.h"

#include <fmt/format.h>

#include <array>

namespace korvane::scripts {
namespace {

constexpr std::array<std::string_view, kScriptKindCount> kKindNames = {"Indicator", "Alert", "Screener", "Drawing",
                                                                       "Strategy"};

// Rounds down where plain division rounds toward zero: -1 ms becomes second -1, so times before
// 1970 land on the right day.
std::int64_t floor_div_i64(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

struct CivilDate {
  std::int64_t year;
  unsigned month, day;
};

// Days since 1970-01-01 to the proleptic Gregorian date.
CivilDate civil_from_days(std::int64_t z) {
  // Counts from 0000-03-01, so the leap day ends the year. Day 0 gives era 4, yoe 369, doy 306 and
  // mp 10, which is 1970-01-01.
  z += 719468;
  const std::int64_t era = floor_div_i64(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

}  // namespace

std::string_view script_kind_name(ScriptKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < kKindNames.size() ? kKindNames[i] : std::string_view();
}

RunsOn runs_on_from_text(std::string_view text) {
  if (text == "both") return RunsOn::Both;
  if (text == "vps") return RunsOn::Vps;
  return RunsOn::Chart;
}

std::string_view runs_on_text(RunsOn runs_on) {
  switch (runs_on) {
    case RunsOn::Both:
      return "both";
    case RunsOn::Vps:
      return "vps";
    default:
      return "chart";
  }
}

void select_script_kind(ScriptsPanelState& state, ScriptKind kind) {
  state.kind = kind;
  state.library_runs_on_filter = 3;
  state.library_kind_filter = 0;
  state.library_synced_kind.reset();
  state.community_synced_kind.reset();
}

const StoredScript* find_stored_script(const ScriptsPanelState& state, std::string_view id) {
  auto parsed = kit::Uuid::parse(id);
  if (!parsed) return nullptr;
  // Both ids are compared in their parsed form, so a difference in letter case does not matter.
  // The pointer returned goes stale once the list changes.
  const std::string text = parsed->to_string();
  for (const StoredScript& s : state.my_scripts[static_cast<std::size_t>(state.kind)]) {
    auto sid = kit::Uuid::parse(s.id);
    if (sid && sid->to_string() == text) return &s;
  }
  return nullptr;
}

void load_into_editor(ScriptsPanelState& state, const StoredScript& script) {
  auto id = kit::Uuid::parse(script.id);
  state.editor_script_id = id ? id->to_string() : script.id;
  state.editor_name = script.name;
  state.editor_source = script.source;
  state.editor_dirty = false;
  state.editor_parse_error.reset();
  state.section = ScriptsSection::Editor;
}

void open_stored_script(ScriptsPanelState& state, const StoredScript& script) {
  auto id = kit::Uuid::parse(script.id);
  // Without a valid id no read could be requested, so such a script opens even with an empty
  // source.
  if (!script.source.empty() || !id) {
    state.pending_open_id.reset();
    load_into_editor(state, script);
    return;
  }
  state.pending_open_id = id->to_string();
  state.requests.read_sources.push_back({state.kind, *id, SourceUse::Open});
}

std::string format_event_time(std::int64_t ms) {
  const std::int64_t secs = floor_div_i64(ms, 1000);
  const std::int64_t days = floor_div_i64(secs, 86400);
  // Never negative, thanks to the floored day: -1 ms gives day -1 and 86399 s, shown as 1969-12-31
  // 23:59:59.
  const std::int64_t rem = secs - days * 86400;
  const CivilDate date = civil_from_days(days);
  if (date.year < -262144 || date.year > 262143) return {};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", date.year, date.month, date.day, rem / 3600,
                     (rem / 60) % 60, rem % 60);
}

}  // namespace korvane::scripts
