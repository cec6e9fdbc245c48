#include "korvane-app/state/panel_bundle.h"

#include <array>

#include "korvane-core/kit/json_writer.h"

namespace korvane::state {

namespace {

constexpr std::array<std::string_view, 6> kAssetClassNames = {"Crypto", "StockEtf",  "Index",
                                                              "Forex",  "Commodity", "Unknown"};

using RecordEntry = PanelEntry<kit::JsonValue>;

std::expected<RecordEntry, kit::JsonError> read_record_entry(const PanelRecordFormat& f, const kit::JsonValue& v,
                                                             kit::JsonSource src) {
  kit::RecordReader r(v, src, f.entry_name, 2);
  RecordEntry e;
  e.id = r.field<uint32_t>("id");
  e.settings = r.field_with("settings", f.normalize);
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return e;
}

kit::JsonValue entries_value(const KeptList<RecordEntry>& list) {
  return write_kept_list(list, [&](const RecordEntry& e) {
    kit::JsonValue o = kit::JsonValue::object();
    o.set("id", e.id);
    o.set("settings", e.settings);
    return o;
  });
}

std::expected<docking::DockState, kit::JsonError> read_dock(const kit::JsonValue& v, kit::JsonSource src) {
  return docking::read_dock_state(v, src);
}

std::expected<LiveTab, kit::JsonError> read_live_tab(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "LiveTab", 4);
  LiveTab t;
  t.name = r.field<std::string>("name");
  t.dock = r.field_with("dock", read_dock);
  t.locked = r.field_or("locked", false);
  t.linked_workspace_name = r.field_or<std::optional<std::string>>("linked_workspace_name", std::nullopt);
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return t;
}

std::expected<LiveFloatingTab, kit::JsonError> read_floating_tab(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "LiveFloatingTab", 3);
  LiveFloatingTab t;
  t.name = r.field<std::string>("name");
  t.dock = r.field_with("dock", read_dock);
  t.locked = r.field_or("locked", false);
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return t;
}

std::expected<LiveFloatingPanel, kit::JsonError> read_floating_panel(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "LiveFloatingPanel", 4);
  LiveFloatingPanel f;
  f.panel = r.field_with("panel", docking::read_panel_kind_value);
  f.from_floating_workspace = r.field_or("from_floating_workspace", false);
  f.workspace = r.field<uint64_t>("workspace");
  f.window = r.field_with("window", read_window_geometry);
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return f;
}

template <class T, class F>
std::expected<std::vector<T>, kit::JsonError> strict_list(const kit::JsonValue& v, kit::JsonSource src, F read) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
  std::vector<T> out;
  for (const auto& e : v.items()) {
    auto r = read(e, src);
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

std::expected<PanelLinkEntry, kit::JsonError> read_link_entry(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "PanelLinkEntry", 2);
  PanelLinkEntry e;
  e.panel = r.field_with("panel", docking::read_panel_kind_value);
  e.group = r.field<uint8_t>("group");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return e;
}

std::expected<PanelSymbolEntry, kit::JsonError> read_symbol_entry(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "PanelSymbolEntry", 2);
  PanelSymbolEntry e;
  e.panel = r.field_with("panel", docking::read_panel_kind_value);
  e.symbol = r.field<std::string>("symbol");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return e;
}

std::expected<AssetClassChartPrefs, kit::JsonError> read_prefs(const std::string& key, const kit::JsonValue& v,
                                                               kit::JsonSource src) {
  if (std::find(kAssetClassNames.begin(), kAssetClassNames.end(), key) == kAssetClassNames.end())
    return std::unexpected(kit::unknown_variant(key, kAssetClassNames));
  kit::RecordReader r(v, src, "AssetClassChartPrefs", 4);
  AssetClassChartPrefs p;
  p.prepost_market = r.field<bool>("prepost_market");
  p.prepost_highlight = r.field<bool>("prepost_highlight");
  p.prepost_highlight_color = r.field<Rgba8>("prepost_highlight_color");
  p.continuous_session = r.field<bool>("continuous_session");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return p;
}

kit::JsonValue panel_value(const docking::PanelId& p) { return docking::panel_kind_to_value(p); }

}  // namespace

std::expected<LiveWorkspace, kit::JsonError> read_live_workspace(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "LiveWorkspace", 4);
  LiveWorkspace w;
  w.tabs = r.field_with(
      "tabs", [](const kit::JsonValue& e, kit::JsonSource s) { return strict_list<LiveTab>(e, s, read_live_tab); });
  w.active = r.field_or<uint64_t>("active", 0);
  w.floating = r.field_with_or(
      "floating", std::vector<LiveFloatingTab>{},
      [](const kit::JsonValue& e, kit::JsonSource s) { return strict_list<LiveFloatingTab>(e, s, read_floating_tab); });
  w.floating_panels = r.field_with_or("floating_panels", std::vector<LiveFloatingPanel>{},
                                      [](const kit::JsonValue& e, kit::JsonSource s) {
                                        return strict_list<LiveFloatingPanel>(e, s, read_floating_panel);
                                      });
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return w;
}

kit::JsonValue live_workspace_to_value(const LiveWorkspace& w) {
  kit::JsonValue tabs = kit::JsonValue::array();
  for (const auto& t : w.tabs) {
    kit::JsonValue o = kit::JsonValue::object();
    o.set("name", t.name);
    o.set("dock", docking::dock_state_to_value(t.dock));
    o.set("locked", t.locked);
    kit::put_opt_str(o, "linked_workspace_name", t.linked_workspace_name);
    tabs.push(std::move(o));
  }
  kit::JsonValue floating = kit::JsonValue::array();
  for (const auto& t : w.floating) {
    kit::JsonValue o = kit::JsonValue::object();
    o.set("name", t.name);
    o.set("dock", docking::dock_state_to_value(t.dock));
    o.set("locked", t.locked);
    floating.push(std::move(o));
  }
  kit::JsonValue obj = kit::JsonValue::object();
  obj.set("tabs", std::move(tabs));
  obj.set("active", w.active);
  obj.set("floating", std::move(floating));
  if (!w.floating_panels.empty()) {
    kit::JsonValue panels = kit::JsonValue::array();
    for (const LiveFloatingPanel& f : w.floating_panels) {
      kit::JsonValue o = kit::JsonValue::object();
      o.set("panel", panel_value(f.panel));
      o.set("from_floating_workspace", f.from_floating_workspace);
      o.set("workspace", f.workspace);
      o.set("window", window_geometry_to_value(f.window));
      panels.push(std::move(o));
    }
    obj.set("floating_panels", std::move(panels));
  }
  return obj;
}

// Field order of the array form; the first eight must be there.
constexpr std::array<std::string_view, 15> kPanelBundleFields = {"orderbook",
                                                                 "orderbook_by_id",
                                                                 "tape",
                                                                 "tape_by_id",
                                                                 "dom",
                                                                 "dom_by_id",
                                                                 "watchlist_by_id",
                                                                 "live_workspace",
                                                                 "lang",
                                                                 "timezone",
                                                                 "asset_class_chart_prefs",
                                                                 "default_email_alerts",
                                                                 "charts",
                                                                 "panel_link_groups",
                                                                 "panel_manual_symbols"};

PanelRecords* PanelBundle::records_of(docking::PanelKind kind) {
  for (PanelRecords& r : records)
    if (r.format->kind == kind) return &r;
  return nullptr;
}

const PanelRecords* PanelBundle::records_of(docking::PanelKind kind) const {
  return const_cast<PanelBundle*>(this)->records_of(kind);
}

PanelBundle panel_bundle_for(std::span<const PanelRecordFormat> formats) {
  PanelBundle b;
  b.records.reserve(formats.size());
  for (const PanelRecordFormat& f : formats) b.records.push_back({&f, std::nullopt, {}});
  return b;
}

std::expected<PanelBundle, kit::JsonError> read_panel_bundle(const kit::JsonValue& in,
                                                             std::span<const PanelRecordFormat> formats,
                                                             kit::JsonSource src) {
  if (!in.is_object() && !in.is_array()) return std::unexpected(kit::invalid_type(in, src, "struct PanelBundle"));
  kit::JsonValue from_array;
  if (in.is_array()) {
    if (in.size() < 8)
      return std::unexpected(
          kit::invalid_length(in.size(), "struct PanelBundle with at least 8 elements", in.end_pos()));
    if (in.size() > kPanelBundleFields.size())
      return std::unexpected(kit::invalid_length(in.size(), "fewer elements in array"));
    from_array = kit::JsonValue::object();
    for (std::size_t i = 0; i < in.size(); ++i) from_array.set(std::string(kPanelBundleFields[i]), in.items()[i]);
  }
  const kit::JsonValue& v = in.is_array() ? from_array : in;
  PanelBundle b = panel_bundle_for(formats);
  // Reads one member; a failure keeps the raw member for the next save.
  auto member = [&](std::string_view key, auto&& apply) {
    const kit::JsonValue* m = v.find(key);
    if (!m || m->is_null()) return;
    std::optional<kit::JsonError> err = apply(*m);
    if (err) b.set_aside.insert_or_assign(std::string(key), kept_as_stored(*m, err->to_string()));
  };
  auto into = [&](auto& field, auto read) {
    return [&field, read, src](const kit::JsonValue& m) -> std::optional<kit::JsonError> {
      auto r = read(m, src);
      if (!r) return std::move(r.error());
      field = std::move(*r);
      return std::nullopt;
    };
  };
  member("saved_at_ms", into(b.saved_at_ms, kit::decode<int64_t>));
  for (PanelRecords& slot : b.records) {
    const PanelRecordFormat& f = *slot.format;
    if (!f.default_key.empty()) member(f.default_key, into(slot.kind_default, f.normalize));
    member(f.by_id_key, into(slot.by_id, [&f](const kit::JsonValue& e, kit::JsonSource s) {
             return read_kept_list<RecordEntry>(
                 e, s, [&f](const kit::JsonValue& v, kit::JsonSource vs) { return read_record_entry(f, v, vs); });
           }));
  }
  member("live_workspace", into(b.live_workspace, read_live_workspace));
  member("lang", into(b.lang, language_from_value));
  member("timezone", into(b.timezone, timezone_mode_from_value));
  member("asset_class_chart_prefs", into(b.asset_class_chart_prefs, [](const kit::JsonValue& e, kit::JsonSource s) {
           return read_kept_map<AssetClassChartPrefs>(e, s, read_prefs);
         }));
  member("default_email_alerts", into(b.default_email_alerts, kit::decode<bool>));
  member("charts",
         into(b.charts, [](const kit::JsonValue& e, kit::JsonSource s) { return read_chart_state_map(e, s); }));
  member("panel_link_groups", into(b.panel_link_groups, [](const kit::JsonValue& e, kit::JsonSource s) {
           return read_kept_list<PanelLinkEntry>(e, s, read_link_entry);
         }));
  member("panel_manual_symbols", into(b.panel_manual_symbols, [](const kit::JsonValue& e, kit::JsonSource s) {
           return read_kept_list<PanelSymbolEntry>(e, s, read_symbol_entry);
         }));
  member("last_open_workspaces", into(b.last_open_workspaces, kit::decode<std::vector<std::string>>));
  return b;
}

kit::JsonValue panel_bundle_to_value(const PanelBundle& b) {
  kit::JsonValue o = kit::JsonValue::object();
  for (const auto& [key, s] : b.set_aside) o.set(key, s.raw);
  if (b.saved_at_ms) o.set("saved_at_ms", *b.saved_at_ms);
  for (const PanelRecords& slot : b.records) {
    if (slot.kind_default) o.set(slot.format->default_key, *slot.kind_default);
    o.set(slot.format->by_id_key, entries_value(slot.by_id));
  }
  if (b.live_workspace) o.set("live_workspace", live_workspace_to_value(*b.live_workspace));
  if (b.lang) o.set("lang", kLanguageNames[static_cast<size_t>(*b.lang)]);
  if (b.timezone) o.set("timezone", timezone_mode_to_value(*b.timezone));
  o.set("asset_class_chart_prefs", write_kept_map(b.asset_class_chart_prefs, [](const AssetClassChartPrefs& p) {
          kit::JsonValue v = kit::JsonValue::object();
          v.set("prepost_market", p.prepost_market);
          v.set("prepost_highlight", p.prepost_highlight);
          v.set("prepost_highlight_color", color_override_value(p.prepost_highlight_color));
          v.set("continuous_session", p.continuous_session);
          return v;
        }));
  if (b.default_email_alerts) o.set("default_email_alerts", *b.default_email_alerts);
  o.set("charts", chart_state_map_to_value(b.charts));
  o.set("panel_link_groups", write_kept_list(b.panel_link_groups, [](const PanelLinkEntry& e) {
          kit::JsonValue v = kit::JsonValue::object();
          v.set("panel", panel_value(e.panel));
          v.set("group", e.group);
          return v;
        }));
  o.set("panel_manual_symbols", write_kept_list(b.panel_manual_symbols, [](const PanelSymbolEntry& e) {
          kit::JsonValue v = kit::JsonValue::object();
          v.set("panel", panel_value(e.panel));
          v.set("symbol", e.symbol);
          return v;
        }));
  kit::JsonValue names = kit::JsonValue::array();
  for (const auto& n : b.last_open_workspaces) names.push(kit::JsonValue(n));
  o.set("last_open_workspaces", std::move(names));
  return o;
}

std::vector<std::string> panel_bundle_errors(const PanelBundle& b) {
  std::vector<std::string> out;
  for (const auto& [key, s] : b.set_aside) out.push_back(key + ": " + s.error);
  auto list = [&](std::string_view key, const auto& kept) {
    for (const auto& s : kept.set_aside) out.push_back(std::string(key) + " entry: " + s.error);
  };
  for (const PanelRecords& slot : b.records) list(slot.format->by_id_key, slot.by_id);
  list("panel_link_groups", b.panel_link_groups);
  list("panel_manual_symbols", b.panel_manual_symbols);
  for (const auto& [key, s] : b.charts.set_aside) out.push_back("charts " + key + ": " + s.error);
  for (const auto& [key, s] : b.asset_class_chart_prefs.set_aside)
    out.push_back("asset_class_chart_prefs " + key + ": " + s.error);
  return out;
}

std::expected<WorkspaceLayout, kit::JsonError> read_workspace_layout(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "WorkspaceLayout", 4);
  WorkspaceLayout w;
  w.name = r.field<std::string>("name");
  w.preset = r.field_or<std::optional<std::string>>("preset", std::nullopt);
  w.dock = r.field_with_or("dock", std::optional<docking::DockState>{},
                           [](const kit::JsonValue& e,
                              kit::JsonSource s) -> std::expected<std::optional<docking::DockState>, kit::JsonError> {
                             if (e.is_null()) return std::nullopt;
                             auto d = docking::read_dock_state(e, s);
                             if (!d) return std::unexpected(std::move(d.error()));
                             return std::optional<docking::DockState>(std::move(*d));
                           });
  w.charts = r.field_with_or("charts", ChartStateMap{},
                             [](const kit::JsonValue& e, kit::JsonSource s) { return read_chart_state_map(e, s); });
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return w;
}

kit::JsonValue workspace_layout_to_value(const WorkspaceLayout& w) {
  kit::JsonValue o = kit::JsonValue::object();
  o.set("name", w.name);
  kit::put_opt_str(o, "preset", w.preset);
  if (w.dock) o.set("dock", docking::dock_state_to_value(*w.dock));
  if (!w.charts.entries.empty() || !w.charts.set_aside.empty()) o.set("charts", chart_state_map_to_value(w.charts));
  return o;
}

std::expected<KeptList<WorkspaceLayout>, kit::JsonError> read_workspace_layouts(const kit::JsonValue& v,
                                                                                kit::JsonSource src) {
  return read_kept_list<WorkspaceLayout>(v, src, read_workspace_layout);
}

kit::JsonValue workspace_layouts_to_value(const KeptList<WorkspaceLayout>& list) {
  return write_kept_list(list, workspace_layout_to_value);
}

}  // namespace korvane::state
