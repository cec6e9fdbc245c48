/*
 * Keeps chart states as plain strings so that workspace tests can see which chart was copied,
 * restored or reset. Code that places or collects charts works on it through the ChartStates
 * interface, while tests read and fill the map directly.
 */
#pragma once
// A chart-state map for the workspace tests: each chart's state is a short text.

#include <map>
#include <string>

#include "korvane-app/workspaces/workspace_model.h"

namespace korvane::workspaces::testing {

class FakeCharts : public ChartStates {
 public:
  std::map<uint32_t, std::string> states;

  // The map is ordered, so its last key is the largest id; 0 stands for no charts.
  uint32_t largest_chart_id() const override { return states.empty() ? 0 : states.rbegin()->first; }
  bool has_chart(uint32_t id) const override { return states.contains(id); }
  void place(std::span<const ChartRenumber> charts, ChartMode mode, const ChartStateMap* stored) override {
    for (const ChartRenumber& c : charts) {
      // Stays "default" when a copy's source is unknown or the stored map has no entry for the old
      // id. Stored entries are keyed by the old id, and the result goes under the new one,
      // replacing what was there.
      std::string s = "default";
      if (mode == ChartMode::Copy && states.contains(c.old_id)) s = states[c.old_id];
      if (mode == ChartMode::Restore && stored) {
        if (auto it = stored->entries.find(std::to_string(c.old_id)); it != stored->entries.end())
          s = it->second.symbol;
      }
      states[c.new_id] = s;
    }
  }
  ChartStateMap collect(const DockState& dock) const override {
    ChartStateMap out;
    // Chart tabs without a state are left out, not stored as empty.
    for (const PanelId& p : docking::all_tabs(dock))
      if (p.kind == PanelKind::Chart && states.contains(p.instance))
        out.entries[std::to_string(p.instance)].symbol = states.at(p.instance);
    return out;
  }
  void reset_to_defaults() override {
    states.clear();
    for (uint32_t id = 1; id <= 4; ++id) states[id] = "default";
  }
};

}  // namespace korvane::workspaces::testing
