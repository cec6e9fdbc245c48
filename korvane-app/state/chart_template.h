#pragma once
// A chart template (IndicatorTemplate): a named, reusable set-up of one chart. Indicators
// this build cannot read are kept as stored and written back, like unknown top-level keys.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/state/chart_state.h"
#include "korvane-app/ui/theme_record.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::state {

struct IndicatorTemplate {
  kit::Uuid id;
  std::string name;
  KeptList<ChartIndicator> indicators;
  std::vector<chart_types::IndicatorPaneState> panes;
  market::Timeframe timeframe{market::TimeframeKind::M1};
  chart_types::ChartType chart_type = chart_types::ChartType::Candlestick;
  chart_types::RenkoParams renko_params{10.0f, std::nullopt};
  bool tpo_enabled = false;
  chart_types::TpoSettings tpo_settings;
  bool vpvr_enabled = false;
  chart_types::VpvrSettings vpvr_settings;
  chart_types::FootprintSettings footprint_settings;
  chart_types::HeatmapSettings heatmap_settings;
  std::vector<drawing::Shape> drawings;
  std::vector<drawing::ShapeTimestamps> drawings_timestamps;
  std::optional<ui::PersistedTheme> chart_colors;
  std::map<std::string, kit::JsonValue> extra;  // unknown top-level keys, kept unchanged
};

// Only an object reads; a missing "id" gets a fresh random one.
std::expected<IndicatorTemplate, kit::JsonError> chart_template_from_value(const kit::JsonValue& v,
                                                                           kit::JsonSource src = kit::JsonSource::Tree);
// Every known key, then the extra keys; with_identity false leaves out "id" and "name" (a row's payload).
std::expected<kit::JsonValue, kit::JsonError> chart_template_to_value(const IndicatorTemplate& t,
                                                                      bool with_identity = false);
// A backend row {id, name, payload}: the row's columns win over the payload's keys.
std::expected<IndicatorTemplate, kit::JsonError> chart_template_from_row(const kit::Uuid& id, std::string_view name,
                                                                         const kit::JsonValue& payload);

}  // namespace korvane::state
