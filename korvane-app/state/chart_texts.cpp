#include "korvane-app/state/chart_texts.h"

#include <tbb/parallel_for.h>

#include <optional>
#include <string_view>
#include <utility>

#include "korvane-core/kit/json_writer.h"

namespace korvane::state {

namespace {

constexpr std::string_view kCharts = "charts";
// panel_settings stands at level 1 in the file, its charts member at 2, each chart at 3.
constexpr int kChartLevel = 3;

void put_indent(std::string& out, int level) {
  out += '\n';
  out.append(static_cast<size_t>(level) * 2, ' ');
}

void put_key(std::string& out, std::string_view key) {
  kit::append_json_string(out, key);
  out += ": ";
}

// panel_settings.charts: the tree's members without those `texts` stand for, and the texts, in
// key order.
void write_charts(std::string& out, const kit::JsonValue* tree, const ChartTexts& texts) {
  std::map<std::string_view, const kit::JsonValue*> members;
  if (tree != nullptr && tree->is_object()) {
    for (uint32_t i : kit::json_member_order(tree->keys()))
      if (!texts.contains(tree->keys()[i])) members.emplace(tree->keys()[i], &tree->items()[i]);
  }
  if (members.empty() && texts.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  auto m = members.begin();
  auto t = texts.begin();
  bool first = true;
  while (m != members.end() || t != texts.end()) {
    if (!first) out += ',';
    first = false;
    put_indent(out, kChartLevel);
    if (t == texts.end() || (m != members.end() && m->first < std::string_view(t->first))) {
      put_key(out, m->first);
      kit::write_json(out, *m->second, kit::JsonStyle::Pretty, kChartLevel);
      ++m;
    } else {
      put_key(out, t->first);
      out += t->second->text;
      ++t;
    }
  }
  put_indent(out, kChartLevel - 1);
  out += '}';
}

void write_panel_settings(std::string& out, const kit::JsonValue& panel, const ChartTexts& texts) {
  if (!panel.is_object() && texts.empty()) {
    kit::write_json(out, panel, kit::JsonStyle::Pretty, 1);
    return;
  }
  const std::vector<uint32_t> order =
      panel.is_object() ? kit::json_member_order(panel.keys()) : std::vector<uint32_t>();
  const kit::JsonValue* charts = nullptr;
  for (uint32_t i : order)
    if (panel.keys()[i] == kCharts) charts = &panel.items()[i];
  bool charts_written = false;
  bool first = true;
  out += '{';
  auto put_charts = [&] {
    if (!first) out += ',';
    first = false;
    put_indent(out, 2);
    put_key(out, kCharts);
    write_charts(out, charts, texts);
    charts_written = true;
  };
  for (uint32_t i : order) {
    const std::string& key = panel.keys()[i];
    if (!charts_written && std::string_view(key) >= kCharts) put_charts();
    if (key == kCharts) continue;
    if (!first) out += ',';
    first = false;
    put_indent(out, 2);
    put_key(out, key);
    kit::write_json(out, panel.items()[i], kit::JsonStyle::Pretty, 2);
  }
  if (!charts_written) put_charts();
  put_indent(out, 1);
  out += '}';
}

}  // namespace

ChartTexts write_chart_texts(std::map<std::string, PersistedChartState> charts, const ChartTexts& kept,
                             std::vector<std::string>* failed) {
  ChartTexts out;
  std::vector<std::pair<const std::string*, ChartText>> fresh;
  for (auto& [key, record] : charts) {
    auto k = kept.find(key);
    if (k != kept.end() && same_stored_form(k->second->record, record))
      out.emplace(key, k->second);
    else
      fresh.push_back({&key, ChartText{std::move(record), {}}});
  }
  // The charts are independent of each other, and most of a save's work when they changed.
  std::vector<std::optional<kit::JsonError>> errors(fresh.size());
  tbb::parallel_for(size_t{0}, fresh.size(), [&](size_t i) {
    auto v = persisted_chart_state_to_value(fresh[i].second.record);
    if (v)
      kit::write_json(fresh[i].second.text, *v, kit::JsonStyle::Pretty, kChartLevel);
    else
      errors[i] = std::move(v.error());
  });
  for (size_t i = 0; i < fresh.size(); ++i) {
    if (errors[i]) {
      if (failed) failed->push_back(*fresh[i].first + ": " + errors[i]->to_string());
      continue;
    }
    out.emplace(*fresh[i].first, std::make_shared<const ChartText>(std::move(fresh[i].second)));
  }
  return out;
}

std::string write_state_document(const StateDocument& doc) {
  if (doc.charts.empty()) return write_settings_snapshot(doc.snapshot);
  return write_settings_snapshot(doc.snapshot, [&](std::string& out, const kit::JsonValue& panel) {
    write_panel_settings(out, panel, doc.charts);
  });
}

SettingsSnapshot full_snapshot(StateDocument doc) {
  if (doc.charts.empty()) return std::move(doc.snapshot);
  kit::JsonValue panel = doc.snapshot.panel_settings && doc.snapshot.panel_settings->is_object()
                             ? std::move(*doc.snapshot.panel_settings)
                             : kit::JsonValue::object();
  const kit::JsonValue* found = panel.find(kCharts);
  kit::JsonValue charts = found != nullptr && found->is_object() ? *found : kit::JsonValue::object();
  for (const auto& [key, chart] : doc.charts)
    if (auto v = persisted_chart_state_to_value(chart->record)) charts.set(key, std::move(*v));
  panel.set(kCharts, std::move(charts));
  doc.snapshot.panel_settings = std::move(panel);
  return std::move(doc.snapshot);
}

}  // namespace korvane::state
