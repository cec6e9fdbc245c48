#pragma once
// The time-and-sales tape's figures, free of drawing: size tiers, the filter, collecting the
// rows from the tape, the new-trade flash, the row tints and the number and time texts.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane-app/linking/panel_symbol_picker.h"
#include "korvane-app/windows/tape/tape_record.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/kit/color.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::windows {

inline constexpr float kTapeRowHeight = 15.0f;
inline constexpr double kTapeFlashSeconds = 0.35;

enum class TradeTier : std::uint8_t { Whale = 0, Large = 1, Normal = 2, Small = 3 };
// Whale from whale x large, Large from large, Small below small x large, else (NaN too) Normal.
TradeTier tape_tier(float size, float large, float whale_multiplier, float small_multiplier);

// The tape's side byte (1 buy, 0 sell) and the order side it stands for: the two codings
// differ (orders have Buy = 0), so every conversion goes through these.
std::uint8_t tape_side_code(const feed::TapeTrade& t);
trading::Side tape_order_side(std::uint8_t side_code);

// The live settings of one tape panel: the stored fields and the settings window's state.
struct TapeSettings {
  PersistedTapeSettings stored = tape_defaults();
  std::uint8_t settings_tab = 0;
  bool settings_open = false;

  static PersistedTapeSettings tape_defaults();
};
// Stored values into live settings; nothing is clamped.
void apply_persisted_tape_settings(TapeSettings& s, PersistedTapeSettings p);

// The filter bar's choices; shared by every tape panel.
struct TapeFilter {
  float min_size = 0;
  bool only_buys = false;
  bool only_sells = false;
  bool hide_small = false;
};
bool tape_passes(const feed::TapeTrade& t, const TapeFilter& f, TradeTier tier);

// One frame's copy of the tape: at most `max_rows` accepted trades, newest first, and the
// tape's running volumes.
struct TapeRows {
  std::vector<feed::TapeTrade> rows;
  float buy_volume = 0;
  float sell_volume = 0;
  float large = 1;
};
TapeRows tape_collect(const feed::TradeTape& tape, std::uint64_t max_rows, const TapeFilter& filter,
                      const PersistedTapeSettings& s);

// The new-trade flash of one panel. The largest id seen is kept per symbol and venue, since
// venues number their trades independently.
struct TapeFlash {
  std::string symbol;
  std::map<std::uint8_t, std::uint64_t> last_seen;                 // venue byte -> largest id
  std::map<std::pair<std::uint8_t, std::uint64_t>, double> until;  // (venue, id) -> GUI time
  // The keys of `until` by the time their flash ends, so the finished ones come off the front
  // without a walk over every running flash.
  std::deque<std::pair<double, std::pair<std::uint8_t, std::uint64_t>>> ends;
};
// Marks the rows newer than what was seen, forgets finished flashes; true while any runs.
bool tape_flash_update(TapeFlash& flash, std::string_view symbol, const std::vector<feed::TapeTrade>& rows, double now);
std::optional<double> tape_flash_until(const TapeFlash& flash, const feed::TapeTrade& t);
// peak x fraction^2, peak 110 for whale rows and 70 for others; 0 without a flash.
std::uint8_t tape_flash_alpha(std::optional<double> until, double now, TradeTier tier);
// The row tint: the tier's alpha saturating-added to the flash alpha.
std::uint8_t tape_row_alpha(TradeTier tier, const PersistedTapeSettings& s, std::uint8_t flash_alpha);

// "1.50K", "-1.50K", "1.00M", "12.35", "9.500".
std::string format_compact_number(float x);
// "13:05:07.8" in UTC, the tenth truncated.
std::string tape_time_text(std::int64_t time_ms);
std::string tape_price_text(float price);
std::string tape_size_text(float size);
// "$1.3M", "$5.0K", "$6".
std::string tape_usd_text(float price, float size);
// The venue badge and its colour; no badge for trades without a venue.
struct VenueBadge {
  std::string_view text;
  kit::Color color;
  bool theme_text3 = false;  // "other": the theme's text3 instead of `color`
};
std::optional<VenueBadge> tape_venue_badge(const std::optional<market::Venue>& venue);

// What one tape panel keeps between frames.
struct TapePanelState {
  TapeSettings settings;
  std::shared_ptr<TapeFilter> filter;  // shared with the other tape panels
  TapeFlash flash;
  bool follow_newest = true;      // this panel's list stays on the newest row
  linking::PickerStates pickers;  // its "Pin symbol" picker
  std::string subscribed;
};

}  // namespace korvane::windows
