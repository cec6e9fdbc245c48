#pragma once
// The Library, Community, Follows and Templates sections of the Scripts window: each panel
// draws and reports its clicks; apply_* carries the clicks out in the same frame, at once or
// as requests for the application.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/scripts/scripts_state.h"
#include "korvane-app/ui/language.h"

namespace korvane::scripts {

struct LibraryActions {
  std::optional<std::string> open, duplicate, remove, pin, unpin;
  bool import = false, export_bundle = false;
};

// Runs-on filter 3 and kind filter 0 take everything; the search text is already lower-case.
bool library_entry_matches(const StoredScript& entry, ScriptKind kind, std::uint8_t runs_on_filter,
                           std::uint8_t kind_filter, std::string_view lower_search);
LibraryActions draw_script_library(ScriptsPanelState& state, ui::Language lang);
void apply_library_actions(ScriptsPanelState& state, const LibraryActions& actions);

struct CommunityScriptEntry {
  std::string id, kind_name, name, author;
  std::vector<std::string> tags;
  std::int64_t updated_at = 0;
  std::uint32_t star_count = 0, fork_count = 0;
  bool hidden = false;
};
// The public rows of the selected kind as the panel shows them (no author, tags or counts:
// the backend gives none).
std::vector<CommunityScriptEntry> community_entries(const ScriptsPanelState& state);
bool community_entry_matches(const CommunityScriptEntry& entry, std::string_view lower_search);
// Filtered and, with more than one left, stably sorted by the chosen key, largest first.
std::vector<CommunityScriptEntry> shown_community_entries(std::vector<CommunityScriptEntry> entries,
                                                          std::string_view search, std::uint8_t sort);

struct CommunityActions {
  std::optional<std::string> fork, star, report;
};
CommunityActions draw_community_library(ScriptsPanelState& state, ui::Language lang);
void apply_community_actions(ScriptsPanelState& state, const CommunityActions& actions);

void draw_follows(ScriptsPanelState& state, ui::Language lang);

struct ScriptTemplate {
  std::string_view name, kind, source, description;
};
std::span<const ScriptTemplate> script_templates();
bool template_matches(const ScriptTemplate& t, std::string_view lower_filter);
const ScriptTemplate* draw_templates(ScriptsPanelState& state, ui::Language lang);
// Loads the template into the editor as a new script (the open script's row is untouched).
void apply_template(ScriptsPanelState& state, const ScriptTemplate& t);

// "%Y-%m-%d %H:%M" in UTC; empty out of range.
std::string format_minute_time(std::int64_t ms);

}  // namespace korvane::scripts
