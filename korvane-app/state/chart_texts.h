#pragma once
// The charts of a settings snapshot as the state file holds them (the live charts and those of
// the saved layouts): each chart's text kept with the record it was written from, so that a
// save writes anew only the charts that changed since the save before it and copies the text
// of the others.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/state/chart_state.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/state/settings_snapshot.h"

namespace korvane::state {

struct ChartText {
  std::shared_ptr<const PersistedChartState> record;
  std::string text;  // pretty, at its nesting level in the file
};
// Chart id key -> its text.
using ChartTexts = std::map<std::string, std::shared_ptr<const ChartText>>;

// The live charts stand at this nesting level in the file, the charts of a saved layout one deeper.
inline constexpr int kLiveChartLevel = 3;
inline constexpr int kLayoutChartLevel = 4;

// The text of every chart of `charts` at nesting level `level`: an entry of `kept` under the
// same key whose record is stored alike (same_stored_form) gives its text, the others are
// written anew (side by side). A chart that cannot be written is left out and reported through
// `failed`, when given.
// A record shared with `kept` (the same object) gives its text without a compare.
using SharedChartStates = std::map<std::string, std::shared_ptr<const PersistedChartState>>;
ChartTexts write_chart_texts(SharedChartStates charts, const ChartTexts& kept,
                             std::vector<std::string>* failed = nullptr, int level = kLiveChartLevel);
ChartTexts write_chart_texts(std::map<std::string, PersistedChartState> charts, const ChartTexts& kept,
                             std::vector<std::string>* failed = nullptr, int level = kLiveChartLevel);

// A saved layout on its way to the file: its readable charts as texts, the rest as the record.
struct LayoutText {
  WorkspaceLayout layout;  // charts.entries moved into `charts`; the set-aside ones stay
  ChartTexts charts;
  bool charts_member = false;  // whether the layout writes a "charts" member at all
};
struct LayoutTexts {
  std::vector<LayoutText> entries;
  std::vector<SetAside> set_aside;
};

// The texts of one save: the live charts' and, by layout name, the saved layouts' charts.
struct SavedTexts {
  ChartTexts charts;
  std::map<std::string, ChartTexts, std::less<>> layouts;
};

// The "workspaces" section with each layout's charts as texts, those of `kept` (the texts of
// the layout of the same name) reused as write_chart_texts does. The layouts are written side
// by side.
LayoutTexts write_layout_texts(KeptList<WorkspaceLayout> layouts, const SavedTexts& kept);

// The texts of the last save, shared by the saves on the blocking pool and the exit's. Any
// texts are right to keep: a text stands for its record alone.
class KeptChartTexts {
 public:
  SavedTexts get() const {
    std::lock_guard lock(m_);
    return texts_;
  }
  void set(SavedTexts texts) {
    std::lock_guard lock(m_);
    texts_ = std::move(texts);
  }

 private:
  mutable std::mutex m_;
  SavedTexts texts_;
};

// A snapshot on its way to the state file: `charts` stand for members of panel_settings.charts
// (over a member of the same key that the tree still holds); `layouts`, when present, for the
// "workspaces" section (which the snapshot then leaves absent).
struct StateDocument {
  SettingsSnapshot snapshot;
  ChartTexts charts;
  std::optional<LayoutTexts> layouts;
  // What a later save may reuse.
  SavedTexts saved_texts() const;
};

// The file text, the same bytes as write_settings_snapshot gives for the snapshot with the
// charts put into its tree.
std::string write_state_document(const StateDocument& doc);
// The same text as its pieces, the charts' texts among them as they are (`doc` must outlive them).
kit::TextParts state_document_parts(const StateDocument& doc);
// That snapshot, with the charts as values again (the cloud upload).
SettingsSnapshot full_snapshot(StateDocument doc);

}  // namespace korvane::state
