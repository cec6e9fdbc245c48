/*
 * Declares in-memory records for the settings of four panels, with a reader and a writer for each.
 * A reader takes an already parsed JSON value and gives back either a whole record or a JsonError,
 * and the writer turns a record into a JSON value again. The member initialisers are the settings
 * of a panel that has nothing stored. Code that sizes a buffer or a row count goes through the
 * effective_ methods, since the plain size members can hold any 64-bit number.
 */
#pragma once
// Stored settings of the order book, time-and-sales, DOM and watchlist panels. Colours are
// straight sRGB bytes [r, g, b, a]; an absent override is null.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::state {

using Rgba8 = std::array<uint8_t, 4>;

// Sizes that size an allocation are kept as stored but clamped to the editor ranges where used.
inline constexpr uint64_t kMaxBookLevels = 1000;
inline constexpr uint64_t kMaxTapeRows = 5000;
inline constexpr uint64_t kMaxDomRowsPerSide = 500;

struct PersistedOrderBookSettings {
  uint64_t levels = 20;
  uint8_t decimals = 2;
  bool show_depth_chart = true, show_cumulative_col = true, show_imbalance_bar = true, show_spread_row = true,
       show_per_level_imbalance = false;
  double highlight_large_size = 10.0;
  double default_qty = 0.01;
  // The count of four is fixed by the type, whereas custom_group_sizes can have any length,
  // including none.
  std::array<double, 4> qty_presets{0.01, 0.05, 0.1, 0.5};
  bool click_to_trade = false, footer_market_order = false;
  uint8_t footer_tif_idx = 0;
  float heatmap_normal_alpha = 0.25f, heatmap_large_alpha = 0.6f, imbalance_bar_alpha = 0.8f;
  // Absence is carried by the optional and not by a special colour: {0, 0, 0, 0} is an override
  // that is set and fully transparent.
  std::optional<Rgba8> bid_color_override, ask_color_override, large_color_override;
  double group_size = 0.0;
  std::vector<double> custom_group_sizes;
  // With `levels` at 0 this gives 1, and at 5000 it gives 1000. The member keeps the stored
  // number, so saving the record does not write the clamped one.
  uint64_t effective_levels() const;  // 1..kMaxBookLevels
};
std::expected<PersistedOrderBookSettings, kit::JsonError> orderbook_settings_from_value(const kit::JsonValue& v,
                                                                                       kit::JsonSource src);
kit::JsonValue orderbook_settings_to_value(const PersistedOrderBookSettings& s);

struct PersistedTapeSettings {
  uint64_t max_rows = 200;
  bool show_usd_value = true, show_badge_col = true, show_time_col = true;
  float whale_multiplier = 10.0f, small_multiplier = 0.1f;
  // Row alphas are bytes from 0 to 255 here, but the order book's alphas are floats, so a value
  // can't be carried from one record to the other without scaling.
  uint8_t whale_row_alpha = 90, large_row_alpha = 50;
  std::optional<Rgba8> buy_color_override, sell_color_override, whale_color_override;
  uint64_t effective_max_rows() const;  // 1..kMaxTapeRows
};
std::expected<PersistedTapeSettings, kit::JsonError> tape_settings_from_value(const kit::JsonValue& v,
                                                                             kit::JsonSource src);
kit::JsonValue tape_settings_to_value(const PersistedTapeSettings& s);

struct PersistedDomState {
  double tick_size = 0.0;
  double default_qty = 0.01;
  uint64_t rows_per_side = 20;
  bool show_own_column = true;
  uint8_t bar_alpha = 80;
  std::vector<double> custom_tick_sizes;
  std::optional<Rgba8> bid_bar_override, ask_bar_override, buy_cell_override, sell_cell_override,
      last_trade_override, best_bid_text_override, best_ask_text_override, spread_band_override;
  // The bound holds for one side, so both sides together come to at most 1000 rows.
  uint64_t effective_rows_per_side() const;  // 1..kMaxDomRowsPerSide
};
std::expected<PersistedDomState, kit::JsonError> dom_settings_from_value(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue dom_settings_to_value(const PersistedDomState& s);

struct PersistedWatchlistSettings {
  bool show_exchange_label = true, show_change_strip = true;
  float row_height = 36.0f;
  bool show_hover_tooltip = true;
  std::optional<Rgba8> up_color_override, down_color_override;
  float strip_max_pct = 5.0f;
  uint8_t strip_max_alpha = 80;
};
std::expected<PersistedWatchlistSettings, kit::JsonError> watchlist_settings_from_value(const kit::JsonValue& v,
                                                                                       kit::JsonSource src);
kit::JsonValue watchlist_settings_to_value(const PersistedWatchlistSettings& s);

// {"id": panel instance, "settings": record} (object or two-element array form).
template <class T>
struct PanelEntry {
  uint32_t id = 0;
  T settings;
};

// Number readers shared by the records: null (how a non-finite value is written) reads as NaN.
std::expected<std::vector<double>, kit::JsonError> read_number_list(const kit::JsonValue& v, kit::JsonSource src);
// The result has two layers: an error means the value could not be read, while success with an
// empty optional means no override. Test the outer one first.
std::expected<std::optional<Rgba8>, kit::JsonError> read_color_override(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue color_override_value(const std::optional<Rgba8>& c);

}  // namespace korvane::state
