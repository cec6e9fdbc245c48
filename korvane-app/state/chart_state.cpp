#include "korvane-app/state/chart_state.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <map>

#include "korvane-app/drawing/drawing_texts.h"
#include "korvane-app/drawing/shape_reader.h"
#include "korvane-app/drawing/shape_value.h"
#include "korvane-app/kept/row_member_error.h"
#include "korvane-app/state/names.h"
#include "korvane-app/state/read_side_by_side.h"
#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/row_io.h"
#include "korvane-core/kit/row_text.h"
#include "korvane-core/kit/siphash.h"

namespace korvane::state {
namespace {

std::expected<std::vector<drawing::Shape>, kit::JsonError> read_shapes(const kit::JsonValue& v, kit::JsonSource) {
  return drawing::read_shape_list(v);
}
std::expected<drawing::DrawingsPerSymbol, kit::JsonError> read_store(const kit::JsonValue& v, kit::JsonSource) {
  return drawing::read_drawings_per_symbol(v);
}
std::expected<uint8_t, kit::JsonError> read_chart_type_byte(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue chart_type_byte_value(uint8_t t);

}  // namespace
}  // namespace korvane::state

KORVANE_ROW_FIELDS(korvane::chart_types::IndicatorPaneState, "IndicatorPaneState") {
  v(column("id"), row.id), v(column("height"), row.height, F32OrNull<0.0f>{});
}

KORVANE_ROW_FIELDS(korvane::state::SyncOptions, "SyncOptions") {
  v(column("symbol"), row.symbol), v(column("timeframe"), row.timeframe), v(column("crosshair"), row.crosshair),
      v(column("viewport"), row.viewport), v(column("drawings"), row.drawings), v(column("indicators"), row.indicators);
}

KORVANE_ROW_FIELDS(korvane::state::PersistedChartState, "PersistedChartState") {
  using namespace state;
  using namespace chart_types;
  using Timeframe = FnCodec<timeframe_from_value, timeframe_to_value>;
  v(column("symbol"), row.symbol), v(column("timeframe"), row.timeframe, Timeframe{}),
      v(column("chart_type"), row.chart_type, FnCodec<read_chart_type_byte, chart_type_byte_value>{}),
      v(column("renko_params"), row.renko_params, Decoded<RenkoParams, renko_params_to_value>{}),
      v(defaulted("indicators"), row.layout.indicators,
        FnCodec<read_chart_indicator_list, chart_indicator_list_to_value>{}),
      v(defaulted("indicator_panes"), row.layout.indicator_panes, ListOf<RowOf<IndicatorPaneState>>{}),
      v(defaulted("next_indicator_id"), row.layout.next_indicator_id),
      v(defaulted("next_indicator_pane_id"), row.layout.next_pane_id),
      v(defaulted("osc_pane_h"), row.osc_pane_h, F32OrNull<0.0f>{}),
      v(defaulted("active_template_name"), row.layout.active_template_name),
      v(defaulted("drawings"), row.drawings, FnCodec<read_shapes, drawing::drawings_to_value>{}),
      v(defaulted("drawings_timestamps"), row.drawings_timestamps,
        FnCodec<drawing::read_shape_timestamps, drawing::shape_timestamps_to_value>{}),
      v(defaulted("drawings_per_symbol"), row.drawings_per_symbol,
        FnCodec<read_store, drawing::drawings_per_symbol_to_value>{}),
      v(defaulted("drawings_edited_at_ms"), row.drawings_edited_at_ms), v(defaulted("link_group"), row.link_group),
      v(column("sync_options"), row.sync_options, RowOf<SyncOptions>{}),
      v(defaulted("show_price_line"), row.show_price_line), v(defaulted("show_price_label"), row.show_price_label),
      v(defaulted("show_grid"), row.show_grid), v(defaulted("show_legend"), row.show_legend),
      v(defaulted("show_crosshair"), row.show_crosshair), v(defaulted("show_x_axis"), row.show_x_axis),
      v(defaulted("show_y_axis"), row.show_y_axis), v(defaulted("show_trade_history"), row.show_trade_history),
      v(defaulted("show_volume"), row.show_volume), v(defaulted("auto_scroll"), row.auto_scroll),
      v(defaulted("auto_scale"), row.auto_scale), v(defaulted("visible_count"), row.visible_count),
      v(defaulted("vol_pane_h"), row.vol_pane_h, F32OrNull<80.0f>{}),
      v(column("footprint_settings"), row.footprint_settings,
        Decoded<FootprintSettings, footprint_settings_to_value>{}),
      v(defaulted("footprint_tick_size"), row.footprint_tick_size, F32OrNull<10.0f>{}),
      v(defaulted("vpvr_enabled"), row.vpvr_enabled),
      v(column("vpvr_settings"), row.vpvr_settings, Decoded<VpvrSettings, vpvr_settings_to_value>{}),
      v(defaulted("vpvr_show_advanced"), row.vpvr_show_advanced),
      v(column("heatmap_settings"), row.heatmap_settings, Decoded<HeatmapSettings, heatmap_settings_to_value>{}),
      v(defaulted("sweep_settings"), row.sweep_settings,
        Decoded<SweepDetectorConfig, sweep_detector_config_to_value>{}),
      v(defaulted("sweep_show"), row.sweep_show), v(defaulted("tpo_enabled"), row.tpo_enabled),
      v(column("tpo_settings"), row.tpo_settings, Decoded<TpoSettings, tpo_settings_to_value>{}),
      v(defaulted("tpo_show_advanced"), row.tpo_show_advanced), v(defaulted("settings_tab"), row.settings_tab),
      v(defaulted("fp_settings_sub_tab"), row.fp_settings_sub_tab),
      v(defaulted("vpvr_settings_sub_tab"), row.vpvr_settings_sub_tab),
      v(defaulted("heatmap_settings_sub_tab"), row.heatmap_settings_sub_tab),
      v(defaulted("tpo_settings_sub_tab"), row.tpo_settings_sub_tab), v(defaulted("indicator_tab"), row.indicator_tab),
      v(defaulted("indicator_settings_tab"), row.indicator_settings_tab),
      v(defaulted("custom_timeframes"), row.custom_timeframes, ListOf<Timeframe>{});
}

namespace korvane::state {

namespace {

constexpr std::array<std::string_view, 10> kChartTypeNames = {
    "Candlestick", "OhlcBars", "HeikinAshi", "Line", "Area", "Baseline", "Histogram", "Renko", "Footprint", "Heatmap"};

std::expected<uint8_t, kit::JsonError> read_chart_type_byte(const kit::JsonValue& v, kit::JsonSource src) {
  auto t = read_chart_type_value(v, src);
  if (!t) return std::unexpected(std::move(t.error()));
  return static_cast<uint8_t>(*t);
}
kit::JsonValue chart_type_byte_value(uint8_t t) {
  return kit::JsonValue(chart_types::chart_type_name(static_cast<chart_types::ChartType>(t)));
}

using PanesCodec = kit::ListOf<kit::RowOf<chart_types::IndicatorPaneState>>;

}  // namespace

std::expected<SyncOptions, kit::JsonError> deserialize_sync_options(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<SyncOptions>(v, src);
}

kit::JsonValue sync_options_to_value(const SyncOptions& s) { return kit::write_row(s); }

std::expected<chart_types::ChartType, kit::JsonError> read_chart_type_value(const kit::JsonValue& v,
                                                                            kit::JsonSource src) {
  return chart_types::read_unit_enum_as<chart_types::ChartType>(v, src, kChartTypeNames);
}

std::expected<std::vector<chart_types::IndicatorPaneState>, kit::JsonError> read_indicator_pane_state(
    const kit::JsonValue& v, kit::JsonSource src) {
  return PanesCodec::read(v, src);
}

std::expected<PersistedChartState, kit::JsonError> persisted_chart_state_from_value(const kit::JsonValue& v,
                                                                                    kit::JsonSource src) {
  PersistedChartState s;
  s.sweep_show = true;  // what a stored chart without the key reads
  if (auto ok = kit::read_row_into(s, v, src); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

std::expected<PersistedChartState, kit::JsonError> json_decode(std::type_identity<PersistedChartState>,
                                                               const kit::JsonValue& v, kit::JsonSource src) {
  return persisted_chart_state_from_value(v, src);
}

namespace {

bool in_drawings_list(const std::vector<KeptStep>& path) {
  return !path.empty() && !path[0].index && path[0].key == "drawings";
}

// The symbol whose shapes in drawings_per_symbol the path goes into, or nullptr.
const std::string* store_shapes_symbol(const std::vector<KeptStep>& path) {
  if (path.size() < 3 || path[0].index || path[0].key != "drawings_per_symbol" || path[1].index || path[2].index ||
      path[2].key != "shapes")
    return nullptr;
  return &path[1].key;
}

// A symbol whose kept drawings are all it has still gets its entry, to hold them.
void make_room_for_kept_drawings(kit::JsonValue& v, const KeptParts& kept) {
  auto* store = const_cast<kit::JsonValue*>(v.find("drawings_per_symbol"));
  if (!store || !store->is_object()) return;
  for (const KeptPart& p : kept) {
    const std::string* symbol = store_shapes_symbol(p.path);
    if (!p.entry || p.path.size() != 3 || !symbol || store->find(*symbol)) continue;
    if (auto empty = drawing::drawing_snapshot_to_value({})) store->set(*symbol, std::move(*empty));
  }
}

// The place of a kept part, the same for two parts exactly when they go back to the same place.
std::string kept_place(const KeptPart& p) { return (p.entry ? "e" : "m") + kept_path_key(p.path); }

}  // namespace

std::expected<kit::JsonValue, kit::JsonError> persisted_chart_state_to_value(const PersistedChartState& s) {
  auto v = kit::write_row_checked(s);
  if (v && s.kept) {
    make_room_for_kept_drawings(*v, *s.kept);
    put_back_kept_parts(*v, *s.kept);
  }
  return v;
}

SplitKept split_kept_drawings(const std::shared_ptr<const KeptParts>& kept, std::string_view symbol) {
  const auto of_drawings = [](const KeptPart& p) { return in_drawings_list(p.path) || store_shapes_symbol(p.path); };
  if (!kept || std::ranges::none_of(*kept, of_drawings)) return {kept, nullptr};
  auto rest = std::make_shared<KeptParts>();
  auto drawings = std::make_shared<KeptDrawings>();
  KeptParts shown;
  // The shown list's parts by their places: each of the copy's is matched with one look-up.
  std::multimap<std::string, std::size_t> shown_at;
  for (const KeptPart& p : *kept) {
    if (!in_drawings_list(p.path)) continue;
    shown_at.emplace(kept_place(p), shown.size());
    shown.push_back(p);
  }
  const auto in_shown = [&](const KeptPart& q) {
    const auto [from, to] = shown_at.equal_range(kept_place(q));
    return std::any_of(from, to, [&](const auto& at) { return shown[at.second].stored.raw == q.stored.raw; });
  };
  for (const KeptPart& p : *kept) {
    if (in_drawings_list(p.path)) continue;
    const std::string* of = store_shapes_symbol(p.path);
    if (!of) {
      rest->push_back(p);
      continue;
    }
    KeptPart moved = p;
    moved.path.erase(moved.path.begin(), moved.path.begin() + 2);
    moved.path[0].key = "drawings";
    if (*of != symbol)
      (*drawings)[*of].push_back(std::move(moved));
    else if (!in_shown(moved))
      rest->push_back(p);  // the copy's own: it stays there
  }
  if (!shown.empty()) (*drawings)[std::string(symbol)] = std::move(shown);
  return {std::move(rest), drawings->empty() ? nullptr : std::move(drawings)};
}

std::shared_ptr<const KeptParts> kept_for_save(const std::shared_ptr<const KeptParts>& rest,
                                               const KeptDrawings* drawings, std::string_view symbol) {
  if (!drawings || drawings->empty()) return rest;
  auto out = std::make_shared<KeptParts>(rest ? *rest : KeptParts{});
  for (const auto& [of, parts] : *drawings) {
    for (const KeptPart& p : parts) {
      if (of == symbol) out->push_back(p);
      // The symbol's entry in the store holds its drawings, the shown one's as a copy.
      KeptPart in_store = p;
      in_store.path[0].key = "shapes";
      in_store.path.insert(in_store.path.begin(), {KeptStep{"drawings_per_symbol", std::nullopt, std::nullopt},
                                                   KeptStep{of, std::nullopt, std::nullopt}});
      out->push_back(std::move(in_store));
    }
  }
  return out;
}

std::expected<void, kit::JsonError> write_persisted_chart_state_text(std::string& out, const PersistedChartState& s,
                                                                     int level) {
  if (!s.kept || s.kept->empty()) return kit::write_row_text(out, s, level);
  // What did not read goes back into the tree at its places.
  auto v = persisted_chart_state_to_value(s);
  if (!v) return std::unexpected(std::move(v.error()));
  kit::write_json(out, *v, kit::JsonStyle::Pretty, level);
  return {};
}

namespace {

// The defaults an unreadable member of a stored chart takes, and those of an indicator or a
// sub-pane whose members are kept one by one (its id and kind as stored).
RecordShape chart_record_shape(kit::JsonSource src) {
  PersistedChartState defaults;
  defaults.sweep_show = true;
  RecordShape shape;
  shape.defaults = kit::write_row_checked(defaults).value_or(kit::JsonValue::object());
  shape.error = [src](const kit::JsonValue& v) -> std::optional<std::string> {
    auto r = persisted_chart_state_from_value(v, src);
    if (r) return std::nullopt;
    return r.error().to_string();
  };
  shape.member_error = [src](std::span<const std::string> keys) -> PartError {
    return keys.size() == 1 ? row_member_error<PersistedChartState>(keys[0], src) : PartError();
  };
  shape.entry_defaults = [](const std::string& list, const kit::JsonValue& e) -> std::optional<kit::JsonValue> {
    kit::JsonValue d;
    if (list == "indicators")
      d = kit::write_row(ChartIndicator{});
    else if (list == "indicator_panes")
      d = kit::write_row(chart_types::IndicatorPaneState{});
    else
      return std::nullopt;
    for (std::string_view key : {"id", "params"})
      if (const kit::JsonValue* m = e.find(key); m && d.find(key)) d.set(key, *m);
    return d;
  };
  return shape;
}

// The shape of a stored chart whose per-symbol drawings are stored as records: each such
// symbol's entry keeps its drawings one by one, as the drawings list does.
const RecordShape& chart_shape_for(const kit::JsonValue& v, kit::JsonSource src, RecordShape& own) {
  static const RecordShape text_shape = chart_record_shape(kit::JsonSource::Text);
  static const RecordShape tree_shape = chart_record_shape(kit::JsonSource::Tree);
  const RecordShape& shape = src == kit::JsonSource::Text ? text_shape : tree_shape;
  const kit::JsonValue* store = v.find("drawings_per_symbol");
  if (!store || !store->is_object() || std::ranges::none_of(store->items(), &kit::JsonValue::is_object)) return shape;
  auto empty = drawing::drawing_snapshot_to_value({});
  if (!empty) return shape;
  kit::JsonValue defaults = kit::JsonValue::object();
  for (std::size_t i = 0; i < store->size(); ++i)
    if (store->items()[i].is_object()) defaults.set(store->keys()[i], *empty);
  own = shape;
  own.defaults.set("drawings_per_symbol", std::move(defaults));
  return own;
}

// The shown symbol's entry in drawings_per_symbol is written as a copy of the drawings list: an
// unreadable twin there (an entry set aside with the id of a drawing the list holds readable,
// which the copy does not hold) goes back in that drawing's place in the copy while the drawing
// is as read, not beside it, so the copy never holds the drawing twice.
void keep_twins_in_place(KeptParts& kept, const kit::JsonValue& written) {
  const kit::JsonValue* symbol = written.find("symbol");
  const kit::JsonValue* drawings = written.find("drawings");
  const kit::JsonValue* store = written.find("drawings_per_symbol");
  if (!symbol || !symbol->is_string() || !drawings || !drawings->is_array() || !store || !store->is_object()) return;
  const auto by_id = [](const kit::JsonValue* list) {
    std::map<std::string, std::vector<std::size_t>> out;
    if (list && list->is_array())
      for (std::size_t k = 0; k < list->size(); ++k)
        if (const kit::JsonValue* id = kept_entry_id(list->items()[k])) out[kit::to_json_text(*id)].push_back(k);
    return out;
  };
  const kit::JsonValue* copy = store->find(symbol->as_string());
  const auto in_list = by_id(drawings);
  const auto in_copy = by_id(copy && copy->is_object() ? copy->find("shapes") : nullptr);
  std::map<std::string, std::size_t> twins;
  for (KeptPart& p : kept) {
    const std::string* of = store_shapes_symbol(p.path);
    if (!p.entry || p.path.size() != 3 || !of || *of != symbol->as_string()) continue;
    const kit::JsonValue* id = kept_entry_id(p.stored.raw);
    if (!id) continue;
    const std::string text = kit::to_json_text(*id);
    const auto drawing = in_list.find(text);
    if (drawing == in_list.end() || in_copy.contains(text)) continue;
    const std::size_t nth = twins[text]++;
    if (nth >= drawing->second.size()) continue;
    const std::size_t at = drawing->second[nth];
    p.entry = false;
    p.path.push_back({{}, at, *id, nth});
    p.took = drawings->items()[at];
  }
}

// `s` read from `v`, with `kept` and the members of `v` it does not know (a later build's) to go
// back as stored; false when it cannot be written.
bool keep_with_chart(PersistedChartState& s, const kit::JsonValue& v, KeptParts kept) {
  auto written = kit::write_row_checked(s);
  if (!written) return false;
  keep_unknown_members(v, *written, kept);
  if (kept.empty()) return true;
  note_taken_values(kept, *written);
  keep_twins_in_place(kept, *written);
  s.kept = std::make_shared<const KeptParts>(std::move(kept));
  return true;
}

}  // namespace

std::optional<PersistedChartState> salvage_chart_state(const kit::JsonValue& v, kit::JsonSource src) {
  if (!v.is_object()) return std::nullopt;
  RecordShape own;
  auto salvaged = salvage_record(v, chart_shape_for(v, src, own));
  if (!salvaged) return std::nullopt;
  auto s = persisted_chart_state_from_value(salvaged->readable, src);
  if (!s || !keep_with_chart(*s, v, std::move(salvaged->kept))) return std::nullopt;
  return std::move(*s);
}

uint64_t drawings_content_hash(std::span<const drawing::Shape> shapes) {
  auto v = drawing::drawings_to_value(shapes);
  kit::SipHasher13 hasher;
  if (v) hasher.write_str(kit::to_json_text(*v));
  return hasher.finish();
}

std::string chart_id_key(uint32_t id) { return std::to_string(id); }

std::optional<uint32_t> parse_chart_id_key(std::string_view key) {
  // Written without sign or leading zeros, but "+12" and "007" are ids too.
  if (!key.empty() && key.front() == '+') key.remove_prefix(1);
  if (key.empty() || key.front() < '0' || key.front() > '9') return std::nullopt;
  uint32_t id = 0;
  auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (ec != std::errc{} || end != key.data() + key.size()) return std::nullopt;
  return id;
}

std::expected<ChartStateMap, kit::JsonError> read_chart_state_map(const kit::JsonValue& v, kit::JsonSource src) {
  if (!v.is_object()) return std::unexpected(kit::invalid_type(v, src, "a map"));
  using Read = std::expected<PersistedChartState, kit::JsonError>;
  const auto read = [&v, src](size_t i) -> Read {
    const std::string& key = v.keys()[i];
    const kit::JsonValue& e = v.items()[i];
    if (!parse_chart_id_key(key)) return std::unexpected(kit::JsonError{"invalid chart id `" + key + "`", {}});
    if (!e.is_object()) return std::unexpected(kit::invalid_type(e, src, "struct PersistedChartState"));
    // A chart whose every record was read member for member holds nothing of a later build's:
    // only one that held more is written out to find what to keep.
    const uint64_t unasked = kit::records_with_unasked_members();
    auto s = persisted_chart_state_from_value(e, src);
    if (s && kit::records_with_unasked_members() != unasked) keep_with_chart(*s, e, {});
    return s;
  };
  // Each chart holds its drawings and indicators, a start's largest records: they are read side
  // by side, then kept in member order as one at a time would.
  auto read_ones = read_side_by_side(v.size(), read);
  ChartStateMap out;
  for (size_t i = 0; i < v.size(); ++i) {
    const bool whole = read_ones[i]->has_value();
    keep_map_member(out, v, i, std::move(*read_ones[i]));
    out.salvaged.erase(v.keys()[i]);
    if (whole || !parse_chart_id_key(v.keys()[i])) continue;
    if (auto salvaged = salvage_chart_state(v.items()[i], src))
      out.salvaged.insert_or_assign(v.keys()[i], std::move(*salvaged));
  }
  return out;
}

kit::JsonValue chart_state_map_to_value(const ChartStateMap& map, std::vector<std::string>* failed) {
  kit::JsonValue obj = kit::JsonValue::object();
  for (const auto& [key, s] : map.set_aside) obj.set(key, s.raw);
  for (const auto& [key, state] : map.entries) {
    auto v = persisted_chart_state_to_value(state);
    if (v)
      obj.set(key, std::move(*v));
    else if (failed)
      failed->push_back(key + ": " + v.error().to_string());
  }
  return obj;
}

bool same_stored_form(const PersistedChartState& a, const PersistedChartState& b) {
  return static_cast<const ChartViewRecord&>(a) == b && static_cast<const ChartSettingsRecord&>(a) == b &&
         std::bit_cast<uint32_t>(a.osc_pane_h) == std::bit_cast<uint32_t>(b.osc_pane_h) && a.drawings == b.drawings &&
         drawing::same_timestamps(a.drawings_timestamps, b.drawings_timestamps) &&
         a.drawings_per_symbol == b.drawings_per_symbol && a.drawings_edited_at_ms == b.drawings_edited_at_ms &&
         a.show_volume == b.show_volume && a.auto_scale == b.auto_scale && a.visible_count == b.visible_count &&
         (a.kept == b.kept || (a.kept ? *a.kept : KeptParts{}) == (b.kept ? *b.kept : KeptParts{}));
}

}  // namespace korvane::state
