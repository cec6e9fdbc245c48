#pragma once
// The charts of a settings snapshot as the state file holds them: each chart's text kept with
// the record it was written from, so that a save writes anew only the charts that changed
// since the save before it and copies the text of the others.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "korvane-app/state/chart_state.h"
#include "korvane-app/state/settings_snapshot.h"

namespace korvane::state {

struct ChartText {
  PersistedChartState record;
  std::string text;  // pretty, at its nesting level in the file
};
// Chart id key -> its text.
using ChartTexts = std::map<std::string, std::shared_ptr<const ChartText>>;

// The text of every chart of `charts`: an entry of `kept` under the same key whose record is
// stored alike (same_stored_form) gives its text, the others are written anew (side by side). A chart that cannot be
// written is left out and reported through `failed`, when given.
ChartTexts write_chart_texts(std::map<std::string, PersistedChartState> charts, const ChartTexts& kept,
                             std::vector<std::string>* failed = nullptr);

// The texts of the last save, shared by the saves on the blocking pool and the exit's. Any
// texts are right to keep: a text stands for its record alone.
class KeptChartTexts {
 public:
  ChartTexts get() const {
    std::lock_guard lock(m_);
    return texts_;
  }
  void set(ChartTexts texts) {
    std::lock_guard lock(m_);
    texts_ = std::move(texts);
  }

 private:
  mutable std::mutex m_;
  ChartTexts texts_;
};

// A snapshot on its way to the state file: `charts` stand for members of panel_settings.charts
// (over a member of the same key that the tree still holds).
struct StateDocument {
  SettingsSnapshot snapshot;
  ChartTexts charts;
};

// The file text, the same bytes as write_settings_snapshot gives for the snapshot with the
// charts put into its tree.
std::string write_state_document(const StateDocument& doc);
// That snapshot, with the charts as values again (the cloud upload).
SettingsSnapshot full_snapshot(StateDocument doc);

}  // namespace korvane::state
