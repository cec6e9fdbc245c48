/*
 * Turns the trade tape into what a panel paints: tiers, accepted rows, flash strengths, tints and
 * texts. tape_collect ranks each trade, filters it and copies it out; tape_flash_update then notes
 * in a TapeFlash, kept between frames, which of those rows are new and until when. The update has
 * to run before the same frame's lookups, whose end times fade into an alpha that is added to the
 * tier's tint.
 */
#include "korvane-app/windows/tape/tape_figures.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>

#include <fmt/format.h>

namespace korvane::windows {

// The first match wins, from the top tier down. With large 10 and multipliers 5 and 0.1, size 50
// is Whale, 12 is Large, 3 is Normal and 0.5 is Small.
TradeTier tape_tier(float size, float large, float whale_multiplier, float small_multiplier) {
  if (size >= whale_multiplier * large) return TradeTier::Whale;
  if (size >= large) return TradeTier::Large;
  if (size < small_multiplier * large) return TradeTier::Small;
  return TradeTier::Normal;
}

std::uint8_t tape_side_code(const feed::TapeTrade& t) { return t.is_buy ? 1 : 0; }

trading::Side tape_order_side(std::uint8_t side_code) {
  return side_code == 0 ? trading::Side::Sell : trading::Side::Buy;
}

// A live panel starts from these values and not from the member initialisers of
// PersistedTapeSettings, which differ in the whale multiplier (10) and the two row alphas (90 and
// 50).
PersistedTapeSettings TapeSettings::tape_defaults() {
  PersistedTapeSettings s;
  s.max_rows = 200;
  s.whale_multiplier = 5.0f;
  s.small_multiplier = 0.1f;
  s.whale_row_alpha = 55;
  s.large_row_alpha = 28;
  s.show_usd_value = s.show_badge_col = s.show_time_col = true;
  return s;
}

void apply_persisted_tape_settings(TapeSettings& s, PersistedTapeSettings p) { s.stored = std::move(p); }

bool tape_passes(const feed::TapeTrade& t, const TapeFilter& f, TradeTier tier) {
  // A minimum of 0 turns the size test off, and a trade of exactly the minimum passes. With both
  // side flags set no trade would pass, so code that sets one has to clear the other.
  if (f.min_size > 0 && f.min_size > t.size) return false;
  const bool buy = tape_side_code(t) == 1;
  if (buy && f.only_sells) return false;
  if (!buy && f.only_buys) return false;
  if (f.hide_small && tier == TradeTier::Small) return false;
  return true;
}

TapeRows tape_collect(const feed::TradeTape& tape, std::uint64_t max_rows, const TapeFilter& filter,
                      const PersistedTapeSettings& s) {
  TapeRows out;
  out.large = tape.size_scale;
  // Capping by the tape's length keeps a huge stored max_rows from reserving that much memory.
  // Rejected trades don't count: with a limit of 2 and trades A, B, C of which B is filtered out,
  // A and C are returned.
  const std::uint64_t limit = std::min<std::uint64_t>(max_rows, tape.trades.size());
  out.rows.reserve(static_cast<std::size_t>(limit));
  for (const feed::TapeTrade& t : tape.trades) {
    if (out.rows.size() >= limit) break;
    if (!tape_passes(t, filter, tape_tier(t.size, out.large, s.whale_multiplier, s.small_multiplier))) continue;
    out.rows.push_back(t);
  }
  // The tape's own totals: neither the filter nor the row limit changes them.
  out.buy_volume = tape.buy_volume;
  out.sell_volume = tape.sell_volume;
  return out;
}

namespace {
std::uint8_t tape_venue_byte(const feed::TapeTrade& t) {
  return t.venue ? static_cast<std::uint8_t>(*t.venue) : market::kVenueNone;
}
}  // namespace

bool tape_flash_update(TapeFlash& flash, std::string_view symbol, const std::vector<feed::TapeTrade>& rows,
                       double now) {
  if (flash.symbol != symbol) {
    flash = TapeFlash{};
    flash.symbol = std::string(symbol);
  }
  // Every row looks up its venue's last id: flat tables by venue byte in place of two map
  // searches a row (0 stands for a venue not seen, as the map's default).
  std::array<std::uint64_t, 256> seen{};
  for (const auto& [v, id] : flash.last_seen) seen[v] = id;
  std::array<std::uint64_t, 256> largest = seen;
  std::bitset<256> venues;
  const double end = now + kTapeFlashSeconds;
  // A GUI clock that went back (another window's context) would end a flash before older ones.
  const bool in_order = flash.ends.empty() || !(flash.ends.back().first > end);
  // Rows come newest first, so each new key goes just before the one set last.
  auto hint = flash.until.end();
  for (const feed::TapeTrade& t : rows) {
    const std::uint8_t v = tape_venue_byte(t);
    // The test is against `seen`, which stays fixed during the loop. After id 100 the rows 103,
    // 102, 101 all flash; a test against the growing `largest` would let only 103 through.
    if (t.trade_id > seen[v]) {
      hint = flash.until.insert_or_assign(hint, {v, t.trade_id}, end);
      flash.ends.push_back({end, {v, t.trade_id}});
    }
    largest[v] = std::max(largest[v], t.trade_id);
    venues.set(v);
  }
  for (std::size_t v = 0; v < venues.size(); ++v)
    if (venues.test(v)) flash.last_seen[static_cast<std::uint8_t>(v)] = largest[v];
  if (!in_order)
    std::stable_sort(flash.ends.begin(), flash.ends.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  while (!flash.ends.empty() && !(flash.ends.front().first > now)) {
    flash.until.erase(flash.ends.front().second);
    flash.ends.pop_front();
  }
  return !flash.until.empty();
}

std::optional<double> tape_flash_until(const TapeFlash& flash, const feed::TapeTrade& t) {
  const auto it = flash.until.find({tape_venue_byte(t), t.trade_id});
  if (it == flash.until.end()) return std::nullopt;
  return it->second;
}

std::uint8_t tape_flash_alpha(std::optional<double> until, double now, TradeTier tier) {
  if (!until) return 0;
  // Half way through, f is 0.5, so a whale row gets 27 (110 x 0.25, truncated) and others 17. The
  // upper clamp holds the peak when the clock went back and more than the full time remains.
  const double f = std::clamp(std::max(*until - now, 0.0) / kTapeFlashSeconds, 0.0, 1.0);
  const double peak = tier == TradeTier::Whale ? 110 : 70;
  return static_cast<std::uint8_t>(std::clamp(peak * f * f, 0.0, 255.0));
}

std::uint8_t tape_row_alpha(TradeTier tier, const PersistedTapeSettings& s, std::uint8_t flash_alpha) {
  // Summed as int, since 200 + 110 would wrap in a byte; the cap makes it 255.
  const int base = tier == TradeTier::Whale ? s.whale_row_alpha : tier == TradeTier::Large ? s.large_row_alpha : 0;
  return static_cast<std::uint8_t>(std::min(base + flash_alpha, 255));
}

std::string format_compact_number(float x) {
  const double v = x;
  const double a = std::abs(v);
  if (a >= 1'000'000) return fmt::format("{:.2f}M", v / 1'000'000);
  if (a >= 1'000) return fmt::format("{:.2f}K", v / 1'000);
  if (a >= 10) return fmt::format("{:.2f}", v);
  return fmt::format("{:.3f}", v);
}

std::string tape_time_text(std::int64_t time_ms) {
  constexpr std::int64_t kDay = 86'400'000;
  // The remainder of a negative time is negative, so a day is added and taken off again if it was
  // too much: -1 ms becomes 86,399,999 and prints as 23:59:59.9.
  const std::int64_t ms = ((time_ms % kDay) + kDay) % kDay;
  return fmt::format("{:02}:{:02}:{:02}.{}", ms / 3'600'000, ms / 60'000 % 60, ms / 1'000 % 60, ms % 1'000 / 100);
}

std::string tape_price_text(float price) {
  const double p = price;
  if (p >= 1000) return fmt::format("{:.2f}", p);
  if (p >= 1) return fmt::format("{:.4f}", p);
  return fmt::format("{:.6f}", p);
}

std::string tape_size_text(float size) { return fmt::format("{:.4f}", static_cast<double>(size)); }

std::string tape_usd_text(float price, float size) {
  const double v = static_cast<double>(price) * static_cast<double>(size);
  if (v >= 1'000'000) return fmt::format("${:.1f}M", v / 1'000'000);
  if (v >= 1'000) return fmt::format("${:.1f}K", v / 1'000);
  return fmt::format("${:.0f}", v);
}

std::optional<VenueBadge> tape_venue_badge(const std::optional<market::Venue>& venue) {
  if (!venue) return std::nullopt;
  switch (*venue) {
    case market::Venue::Binance:
      return VenueBadge{"BIN", kit::rgba(240, 185, 11)};
    case market::Venue::Bybit:
      return VenueBadge{"BYB", kit::rgba(255, 160, 90)};
    case market::Venue::Okx:
      return VenueBadge{"OKX", kit::rgba(110, 200, 255)};
    case market::Venue::Bitfinex:
      return VenueBadge{"BFX", kit::rgba(140, 220, 130)};
    case market::Venue::Bitmex:
      return VenueBadge{"BMX", kit::rgba(255, 120, 120)};
    // `Other` leaves the switch for the bullet below, whose black is not painted: theme_text3
    // makes the row take the theme's colour.
    case market::Venue::Other:
      break;
  }
  return VenueBadge{"\xE2\x80\xA2", kit::rgba(0, 0, 0), true};
}

}  // namespace korvane::windows
