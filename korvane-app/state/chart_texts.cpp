/*
 * Writes the state file from a settings snapshot and ready-made chart texts, so that a save
 * formats only the charts that changed. write_chart_texts and write_layout_texts reuse or produce
 * the texts in parallel; state_document_parts then splices them into the panel settings and
 * workspaces sections, merged by key with what the snapshot's tree holds. Texts are borrowed and
 * not copied, so the document has to outlive the pieces. saved_texts gives the next save its texts
 * to reuse, and full_snapshot goes the other way, from records back to a plain tree.
 */
#include "korvane-app/state/chart_texts.h"

#include <tbb/parallel_for.h>

#include <atomic>
#include <optional>
#include <string_view>
#include <utility>

#include "korvane-core/kit/json_writer.h"

namespace korvane::state {

namespace {

constexpr std::string_view kCharts = "charts";

// An unknown key gives the section count, an index no section has, so a comparison with it in
// state_document_parts would never match and that section would be written from the tree.
constexpr size_t section_index(std::string_view key) {
  for (size_t i = 0; i < kSnapshotSections.size(); ++i)
    if (kSnapshotSections[i] == key) return i;
  return kSnapshotSections.size();
}
constexpr size_t kPanelSettingsSection = section_index("panel_settings");
constexpr size_t kWorkspacesSection = section_index("workspaces");

// Two spaces a level: level 2 gives a line break and 4 spaces.
void put_indent(std::string& out, int level) {
  out += '\n';
  out.append(static_cast<size_t>(level) * 2, ' ');
}

void put_key(std::string& out, std::string_view key) {
  kit::append_json_string(out, key);
  out += ": ";
}

// A charts member: the tree's members without those `texts` stand for, and the texts (as they
// are, not copied), in key order; each chart at `level`.
void write_charts(kit::TextParts& out, const kit::JsonValue* tree, const ChartTexts& texts, int level) {
  // The keys are views into the tree, which must stay unchanged while this map is in use. A member
  // that also has a text is skipped here, so the text wins and the two sides of the merge never
  // hold the same key.
  std::map<std::string_view, const kit::JsonValue*> members;
  if (tree != nullptr && tree->is_object()) {
    for (uint32_t i : kit::json_member_order(tree->keys()))
      if (!texts.contains(tree->keys()[i])) members.emplace(tree->keys()[i], &tree->items()[i]);
  }
  if (members.empty() && texts.empty()) {
    out.run() += "{}";
    return;
  }
  out.run() += '{';
  auto m = members.begin();
  auto t = texts.begin();
  bool first = true;
  while (m != members.end() || t != texts.end()) {
    std::string& run = out.run();
    if (!first) run += ',';
    first = false;
    put_indent(run, level);
    // An ordinary merge of two sorted ranges: members "a" and "d" with texts "b" and "c" come out
    // as a, b, c, d. Both maps sort by the same byte order, which the comparison relies on.
    if (t == texts.end() || (m != members.end() && m->first < std::string_view(t->first))) {
      put_key(run, m->first);
      kit::write_json(run, *m->second, kit::JsonStyle::Pretty, level);
      ++m;
    } else {
      put_key(run, t->first);
      // The text already carries the indentation of the level it was written for, so that level
      // must equal `level` here.
      out.borrow(t->second->text);
      ++t;
    }
  }
  put_indent(out.run(), level - 1);
  out.run() += '}';
}

// An object at `level` whose "charts" member (written in any case) takes `texts`.
void write_with_charts(kit::TextParts& out, const kit::JsonValue& obj, const ChartTexts& texts, int level) {
  // A value that is not an object gives no order at all, and the result is then an object with
  // "charts" as its only member.
  const std::vector<uint32_t> order = obj.is_object() ? kit::json_member_order(obj.keys()) : std::vector<uint32_t>();
  const kit::JsonValue* charts = nullptr;
  for (uint32_t i : order)
    if (obj.keys()[i] == kCharts) charts = &obj.items()[i];
  bool charts_written = false;
  bool first = true;
  out.run() += '{';
  auto put_charts = [&] {
    if (!first) out.run() += ',';
    first = false;
    put_indent(out.run(), level + 1);
    put_key(out.run(), kCharts);
    // The charts sit two levels below the object: 1 + 2 is kLiveChartLevel for the panel settings,
    // 2 + 2 is kLayoutChartLevel for a layout. Changing the nesting means changing those constants
    // too.
    write_charts(out, charts, texts, level + 2);
    charts_written = true;
  };
  for (uint32_t i : order) {
    const std::string& key = obj.keys()[i];
    // Keeps key order whether or not the object has a "charts" key. With "alpha" and "zoom", the
    // charts go out when "zoom" is reached; with "charts" among the keys they go out there, and
    // the tree's own member is skipped below.
    if (!charts_written && std::string_view(key) >= kCharts) put_charts();
    if (key == kCharts) continue;
    std::string& run = out.run();
    if (!first) run += ',';
    first = false;
    put_indent(run, level + 1);
    put_key(run, key);
    kit::write_json(run, obj.items()[i], kit::JsonStyle::Pretty, level + 1);
  }
  // Reached when each key sorts before "charts", or there are none.
  if (!charts_written) put_charts();
  put_indent(out.run(), level);
  out.run() += '}';
}

void write_panel_settings(kit::TextParts& out, const kit::JsonValue& panel, const ChartTexts& texts) {
  if (!panel.is_object() && texts.empty())
    kit::write_json(out.run(), panel, kit::JsonStyle::Pretty, 1);
  else
    write_with_charts(out, panel, texts, 1);
}

// The "workspaces" section as workspace_layouts_to_value and the pretty writer give it.
void write_layouts(kit::TextParts& out, const LayoutTexts& layouts) {
  if (layouts.entries.empty() && layouts.set_aside.empty()) {
    out.run() += "[]";
    return;
  }
  out.run() += '[';
  bool first = true;
  auto next = [&](std::string& run) {
    if (!first) run += ',';
    first = false;
    put_indent(run, 2);
  };
  for_each_in_stored_order(
      layouts.entries, layouts.set_aside,
      [&](const LayoutText& l) {
        next(out.run());
        // The layout's readable charts were moved out to l.charts, so this value holds only the
        // set-aside ones; write_with_charts merges the two.
        const kit::JsonValue value = workspace_layout_to_value(l.layout);
        // The flag decides, not l.charts: when no chart of the layout could be written, the member
        // still appears.
        if (l.charts_member)
          write_with_charts(out, value, l.charts, 2);
        else
          kit::write_json(out.run(), value, kit::JsonStyle::Pretty, 2);
      },
      [&](const SetAside& raw) {
        std::string& run = out.run();
        next(run);
        kit::write_json(run, raw.raw, kit::JsonStyle::Pretty, 2);
      });
  put_indent(out.run(), 1);
  out.run() += ']';
}

}  // namespace

ChartTexts write_chart_texts(std::map<std::string, PersistedChartState> charts, const ChartTexts& kept,
                             std::vector<std::string>* failed, int level) {
  SharedChartStates shared;
  // The source map is already sorted, so the hint at the end makes each insertion constant time.
  for (auto& [key, record] : charts)
    shared.emplace_hint(shared.end(), key, std::make_shared<const PersistedChartState>(std::move(record)));
  return write_chart_texts(std::move(shared), kept, failed, level);
}

ChartTexts write_chart_texts(SharedChartStates charts, const ChartTexts& kept, std::vector<std::string>* failed,
                             int level) {
  ChartTexts out;
  struct Fresh {
    const std::string* key;
    ChartText text;
    size_t last_size;  // of the chart's text in the save before, when it had one
  };
  std::vector<Fresh> fresh;
  for (auto& [key, record] : charts) {
    auto k = kept.find(key);
    // The pointer test comes first because it spares the full compare. On a match the kept text
    // goes on with its older record, and the new record is dropped, which is right as both are
    // stored alike.
    if (k != kept.end() && (k->second->record == record || same_stored_form(*k->second->record, *record)))
      out.emplace(key, k->second);
    else
      fresh.push_back({&key, ChartText{std::move(record), {}}, k != kept.end() ? k->second->text.size() : 0});
  }
  // The charts are independent of each other, and most of a save's work when they changed.
  std::vector<std::optional<kit::JsonError>> errors(fresh.size());
  // Each text takes its room once, so that it is not copied to ever larger buffers as it grows:
  // what the chart took the save before, or else what the chart written last took per drawing,
  // and a little more. A text given far more than it took gives the rest back, as it is kept.
  static std::atomic<size_t> bytes_per_drawing{0};
  // Each task touches only its own slot of `fresh` and `errors`, and neither vector is resized
  // meanwhile, so no lock is needed.
  tbb::parallel_for(size_t{0}, fresh.size(), [&](size_t i) {
    std::string& text = fresh[i].text.text;
    const PersistedChartState& record = *fresh[i].text.record;
    // The added 1 stands for the chart without its drawings and keeps the division below from
    // being by zero.
    const size_t weight = record.drawings.size() + 1;
    const size_t room =
        fresh[i].last_size != 0 ? fresh[i].last_size : bytes_per_drawing.load(std::memory_order_relaxed) * weight;
    // A chart that took 16000 bytes last time gets 17000. A new one with 9 drawings, at 200 bytes
    // each, gets 10 * 200 = 2000 plus 125.
    text.reserve(room + room / 16);
    auto ok = write_persisted_chart_state_text(text, record, level);
    if (!ok) errors[i] = std::move(ok.error());
    if (text.capacity() > text.size() + text.size() / 4) text.shrink_to_fit();
    // Only a size hint shared by all calls: whichever task stores last wins, and a poor value
    // costs memory or a reallocation, never a wrong text. Relaxed order is therefore enough.
    bytes_per_drawing.store(text.size() / weight, std::memory_order_relaxed);
  });
  // Back on one thread, so `failed` needs no lock and is filled in key order. A chart that failed
  // has no entry in the result, so the next save given these texts tries it again.
  for (size_t i = 0; i < fresh.size(); ++i) {
    if (errors[i]) {
      if (failed) failed->push_back(*fresh[i].key + ": " + errors[i]->to_string());
      continue;
    }
    out.emplace(*fresh[i].key, std::make_shared<const ChartText>(std::move(fresh[i].text)));
  }
  return out;
}

LayoutTexts write_layout_texts(KeptList<WorkspaceLayout> layouts, const SavedTexts& kept) {
  static const ChartTexts kNone;
  LayoutTexts out;
  // Sized before the loop, so that each task fills its own element and the layouts keep their
  // order.
  out.entries.resize(layouts.entries.size());
  // The layouts side by side, and within each its charts, as the live charts are.
  tbb::parallel_for(size_t{0}, layouts.entries.size(), [&](size_t i) {
    WorkspaceLayout& layout = layouts.entries[i];
    LayoutText& text = out.entries[i];
    // Has to be read before the exchange below empties the entries. The name lookup likewise comes
    // before the layout is moved away.
    text.charts_member = !layout.charts.entries.empty() || !layout.charts.set_aside.empty();
    const auto k = kept.layouts.find(layout.name);
    text.charts = write_chart_texts(std::exchange(layout.charts.entries, {}),
                                    k != kept.layouts.end() ? k->second : kNone, nullptr, kLayoutChartLevel);
    text.layout = std::move(layout);
  });
  out.set_aside = std::move(layouts.set_aside);
  return out;
}

SavedTexts StateDocument::saved_texts() const {
  // Copies maps of shared pointers, not the texts. Of two layouts with one name the later wins;
  // the other's charts are at worst written anew, since a text is reused only when its record
  // matches.
  SavedTexts out{charts, {}};
  if (layouts)
    for (const LayoutText& l : layouts->entries) out.layouts.insert_or_assign(l.layout.name, l.charts);
  return out;
}

std::string write_state_document(const StateDocument& doc) { return state_document_parts(doc).joined(); }

kit::TextParts state_document_parts(const StateDocument& doc) {
  // Returning true means the section has been written here; false leaves it to
  // settings_snapshot_parts.
  return settings_snapshot_parts(doc.snapshot, [&](size_t section, kit::TextParts& out) {
    if (section == kPanelSettingsSection && !doc.charts.empty() && doc.snapshot.panel_settings) {
      write_panel_settings(out, *doc.snapshot.panel_settings, doc.charts);
      return true;
    }
    if (section == kWorkspacesSection && doc.layouts) {
      write_layouts(out, *doc.layouts);
      return true;
    }
    return false;
  });
}

SettingsSnapshot full_snapshot(StateDocument doc) {
  if (doc.layouts) {
    KeptList<WorkspaceLayout> layouts;
    layouts.set_aside = std::move(doc.layouts->set_aside);
    for (LayoutText& l : doc.layouts->entries) {
      // Copied, not moved: the record is const and may be shared with the texts kept for the next
      // save.
      for (const auto& [key, chart] : l.charts) l.layout.charts.entries.emplace(key, *chart->record);
      layouts.entries.push_back(std::move(l.layout));
    }
    doc.snapshot.workspaces = workspace_layouts_to_value(layouts);
    doc.layouts.reset();
  }
  if (doc.charts.empty()) return std::move(doc.snapshot);
  kit::JsonValue panel = doc.snapshot.panel_settings && doc.snapshot.panel_settings->is_object()
                             ? std::move(*doc.snapshot.panel_settings)
                             : kit::JsonValue::object();
  // `found` points into `panel`, so its charts are copied before the set below replaces them.
  const kit::JsonValue* found = panel.find(kCharts);
  kit::JsonValue charts = found != nullptr && found->is_object() ? *found : kit::JsonValue::object();
  // A chart with a record overrides the tree's member of the same key; one that cannot be
  // converted leaves that member as it was.
  for (const auto& [key, chart] : doc.charts)
    if (auto v = persisted_chart_state_to_value(*chart->record)) charts.set(key, std::move(*v));
  panel.set(kCharts, std::move(charts));
  doc.snapshot.panel_settings = std::move(panel);
  return std::move(doc.snapshot);
}

}  // namespace korvane::state
