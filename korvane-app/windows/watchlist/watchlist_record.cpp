/*
 * Maps the watchlist settings struct to and from its JSON row. One field list drives reading and
 * writing alike, and the hook table at the end passes both functions on to the panel registry
 * code.
 */
#include "korvane-app/windows/watchlist/watchlist_record.h"

#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/row_io.h"

// The 36 and 5 given to F32OrNull repeat the struct's own initial values for row_height and
// strip_max_pct, so a new default has to be changed in both places.
KORVANE_ROW_FIELDS(korvane::windows::PersistedWatchlistSettings, "PersistedWatchlistSettings") {
  using namespace state;
  v(column("show_exchange_label"), row.show_exchange_label), v(column("show_change_strip"), row.show_change_strip),
      v(column("row_height"), row.row_height, F32OrNull<36.0f>{}),
      v(column("show_hover_tooltip"), row.show_hover_tooltip),
      v(nullable("up_color_override"), row.up_color_override, ColorBytes{}),
      v(nullable("down_color_override"), row.down_color_override, ColorBytes{}),
      v(column("strip_max_pct"), row.strip_max_pct, F32OrNull<5.0f>{}),
      v(column("strip_max_alpha"), row.strip_max_alpha);
}

namespace korvane::windows {

std::expected<PersistedWatchlistSettings, kit::JsonError> watchlist_settings_from_value(const kit::JsonValue& v,
                                                                                        kit::JsonSource src) {
  return kit::read_row<PersistedWatchlistSettings>(v, src);
}

kit::JsonValue watchlist_settings_to_value(const PersistedWatchlistSettings& s) { return kit::write_row(s); }

// The last entry writes a default-constructed struct, so the default record follows the struct's
// initial values.
const panels::PanelRecordHooks kWatchlistRecordHooks{
    .format = {docking::PanelKind::Watchlist, "", "watchlist_by_id", "WatchlistEntry",
               state::normalized_record<watchlist_settings_from_value, watchlist_settings_to_value>,
               [] { return watchlist_settings_to_value(PersistedWatchlistSettings{}); }},
};

}  // namespace korvane::windows
