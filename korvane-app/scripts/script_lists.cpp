#include "korvane-app/scripts/script_lists.h"

#include <algorithm>

namespace korvane::scripts {
namespace {

bool same_script_id(std::string_view text, const std::string& want) {
  auto id = kit::Uuid::parse(text);
  return id ? id->to_string() == want : text == want;
}

}  // namespace

void apply_script_list(ScriptsPanelState& state, ScriptKind kind, std::vector<StoredScript> rows) {
  state.my_scripts[static_cast<std::size_t>(kind)] = std::move(rows);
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
  if (same_script_id(state.editor_script_id, text) && !state.editor_script_id.empty()) {
    state.editor_script_id.clear();
    state.editor_name.clear();
    state.editor_source.clear();
    state.editor_dirty = false;
  }
}

}  // namespace korvane::scripts
