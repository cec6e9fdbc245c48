/*
 * Turns a chart template into JSON and back, both as a whole value and as a backend row whose id
 * and name stand outside the payload. One field list, given through KORVANE_ROW_FIELDS, drives
 * reading, writing and the set of known keys, so the three cannot drift apart. The functions at
 * the end add what goes beyond the list: a fresh id where none is stored, and the unlisted keys,
 * collected once the row is read and put back once it is written.
 */
#include "korvane-app/state/chart_template.h"

#include <set>

#include <spdlog/logger.h>

#include "korvane-app/drawing/shape_reader.h"
#include "korvane-app/drawing/shape_value.h"
#include "korvane-app/state/names.h"
#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/row_io.h"

namespace korvane::state {
namespace {

// Indicators this build cannot read are set aside (and written back as they were), with a
// warning for each.
struct TemplateIndicators {
  // A value that is not an array fails the read; an unreadable element only moves to set_aside
  // with its index. Stored [A, X, B] with X unreadable gives the entries A and B, and X at place
  // 1.
  static std::expected<KeptList<ChartIndicator>, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    auto list = read_kept_list<ChartIndicator>(v, src, read_chart_indicator);
    if (list)
      for (const SetAside& s : list->set_aside)
        kit::logger("korvane_app::app")
            ->warn(
                "chart template: keeping an indicator this build can't parse (likely a newer indicator type from "
                "a different client): {}",
                s.error);
    return list;
  }
  // Set-aside values go back by place: A is written, the array then holds 1 element, so X (at 1)
  // goes in before B. Had A been deleted meanwhile, the array would still be empty at B's turn,
  // and X would follow B.
  static kit::JsonValue write(const KeptList<ChartIndicator>& list) {
    return write_kept_list(list, serialize_indicator_template);
  }
};

std::expected<std::vector<drawing::Shape>, kit::JsonError> read_template_shapes(const kit::JsonValue& v,
                                                                                kit::JsonSource) {
  return drawing::read_shape_list(v);
}
std::expected<ui::PersistedTheme, kit::JsonError> read_template_colors(const kit::JsonValue& v, kit::JsonSource) {
  return ui::stored_theme_from_value(v);
}
kit::JsonValue template_chart_type_value(chart_types::ChartType t) {
  return kit::JsonValue(chart_types::chart_type_name(t));
}

// The keys the list does not name travel beside it, unchanged: read from the record's object
// by extra_keys_of and set on the written one by put_extra_keys. As a value of its own (the
// form every visitor of the list takes) they are one object.
using ExtraKeyMap = std::map<std::string, kit::JsonValue>;
struct ExtraKeys {
  static std::expected<ExtraKeyMap, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    if (!v.is_object()) return std::unexpected(kit::invalid_type(v, src, "a map"));
    ExtraKeyMap out;
    // A repeated key keeps its last value. The map sorts the keys, so their stored order is not
    // kept.
    for (std::size_t i = 0; i < v.size(); ++i) out.insert_or_assign(v.keys()[i], v.items()[i]);
    return out;
  }
  static kit::JsonValue write(const ExtraKeyMap& extra) {
    kit::JsonValue obj = kit::JsonValue::object();
    for (const auto& [key, value] : extra) obj.set(key, value);
    return obj;
  }
};

}  // namespace
}  // namespace korvane::state

// A field added here is read and written, and its key stops counting as an extra one in
// extra_keys_of. After a key is renamed here, the old key of stored templates lands in `extra` and
// no longer fills the field.
KORVANE_ROW_FIELDS(korvane::state::IndicatorTemplate, "struct IndicatorTemplate") {
  using namespace state;
  using namespace chart_types;
  v(defaulted("id"), row.id), v(defaulted("name"), row.name),
      v(defaulted("indicators"), row.indicators, TemplateIndicators{}),
      v(defaulted("panes"), row.panes, ListOf<RowOf<IndicatorPaneState>>{}),
      v(defaulted("timeframe"), row.timeframe, FnCodec<timeframe_from_value, timeframe_to_value>{}),
      v(defaulted("chart_type"), row.chart_type, FnCodec<read_chart_type_value, template_chart_type_value>{}),
      v(defaulted("renko_params"), row.renko_params, Decoded<RenkoParams, renko_params_to_value>{}),
      v(defaulted("tpo_enabled"), row.tpo_enabled),
      v(defaulted("tpo_settings"), row.tpo_settings, Decoded<TpoSettings, tpo_settings_to_value>{}),
      v(defaulted("vpvr_enabled"), row.vpvr_enabled),
      v(defaulted("vpvr_settings"), row.vpvr_settings, Decoded<VpvrSettings, vpvr_settings_to_value>{}),
      v(defaulted("footprint_settings"), row.footprint_settings,
        Decoded<FootprintSettings, footprint_settings_to_value>{}),
      v(defaulted("heatmap_settings"), row.heatmap_settings, Decoded<HeatmapSettings, heatmap_settings_to_value>{}),
      v(defaulted("drawings"), row.drawings, FnCodec<read_template_shapes, drawing::drawings_to_value>{}),
      v(defaulted("drawings_timestamps"), row.drawings_timestamps,
        FnCodec<drawing::read_shape_timestamps, drawing::shape_timestamps_to_value>{}),
      v(lenient("chart_colors"), row.chart_colors, FnCodec<read_template_colors, ui::persisted_theme_to_value>{}),
      v(beside("extra"), row.extra, ExtraKeys{});
}

namespace korvane::state {

namespace {

// `id` and `name` are listed, so they never come back from here, and put_extra_keys cannot bring
// them back into a payload written without them.
ExtraKeyMap extra_keys_of(const kit::JsonValue& obj) {
  std::set<std::string_view> listed;
  kit::for_each_column<IndicatorTemplate>([&](const kit::Column& c) { listed.insert(c.name); });
  ExtraKeyMap extra;
  for (std::size_t i = 0; i < obj.size(); ++i)
    if (!listed.contains(obj.keys()[i])) extra.insert_or_assign(obj.keys()[i], obj.items()[i]);
  return extra;
}

// A listed key wins over an extra one of the same name.
void put_extra_keys(const ExtraKeyMap& extra, kit::JsonValue& obj) {
  for (const auto& [key, value] : extra)
    if (!obj.find(key)) obj.set(key, value);
}

}  // namespace

std::expected<IndicatorTemplate, kit::JsonError> chart_template_from_value(const kit::JsonValue& v,
                                                                           kit::JsonSource src) {
  if (!v.is_object()) return std::unexpected(kit::invalid_type(v, src, "struct IndicatorTemplate"));
  IndicatorTemplate t;
  if (auto ok = kit::read_row_into(t, v, src); !ok) return std::unexpected(std::move(ok.error()));
  // The test is for the key, not for the value read. Two reads of the same value without an id
  // give two different ids.
  if (!v.find("id")) t.id = kit::Uuid::v4();
  t.extra = extra_keys_of(v);
  return t;
}

std::expected<kit::JsonValue, kit::JsonError> chart_template_to_value(const IndicatorTemplate& t, bool with_identity) {
  // One field that cannot be written fails the whole template; no partial object is returned.
  auto row = kit::write_row_checked(t);
  if (!row) return row;
  kit::JsonValue o = kit::JsonValue::object();
  // A row's payload carries neither id nor name: the row's own columns do.
  for (std::size_t i = 0; i < row->size(); ++i)
    if (with_identity || (row->keys()[i] != "id" && row->keys()[i] != "name")) o.set(row->keys()[i], row->items()[i]);
  // Has to come after the listed keys are set, since put_extra_keys tells a clash by finding the
  // key already there.
  put_extra_keys(t.extra, o);
  return o;
}

std::expected<IndicatorTemplate, kit::JsonError> chart_template_from_row(const kit::Uuid& id, std::string_view name,
                                                                         const kit::JsonValue& payload) {
  // A payload that is not an object counts as an empty one, so the row still reads, with only its
  // id and name to go on.
  kit::JsonValue obj = payload.is_object() ? payload : kit::JsonValue::object();
  // Set before the read, so that chart_template_from_value finds an id and makes no random one;
  // the template would otherwise change its identity with every load.
  obj.set("id", id.to_string());
  obj.set("name", name);
  return chart_template_from_value(obj);
}

}  // namespace korvane::state
