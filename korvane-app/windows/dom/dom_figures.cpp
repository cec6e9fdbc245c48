/*
 * Computes what the DOM ladder shows and what a press on it means from plain data; nothing is
 * drawn here. Prices reach a ladder row through dom_row_key: touch marks, alert counts, own orders
 * and the ids to cancel all round by the same tick, so they agree on which row a price belongs to.
 * Apart from a constant colour table there is no state here; the tick list, scroll, hold, pin and
 * panel state belong to the caller and are changed by reference. Settings enter through
 * apply_persisted_dom_state, which floors them, and leave through dom_state_to_persisted, which
 * needs the unfloored copy kept on entry.
 */
#include "korvane-app/windows/dom/dom_figures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "korvane-app/windows/order_book/order_book_figures.h"
#include "korvane-core/kit/saturating_cast.h"
#include "korvane-core/kit/uuid.h"
#include "korvane-core/market/symbols.h"

namespace korvane::windows {

namespace {

// Rounds x to `digits` significant digits, halves away from zero.
double dom_round_significant(double x, int digits) {
  // The decimal exponent of x: 0.123456 gives -1, so for four digits the scale is 10^4, 1234.56
  // rounds to 1235 and the result is 0.1235. Callers keep zero out, because its exponent is minus
  // infinity and 0 times the infinite scale is NaN.
  double e = std::floor(std::log10(std::abs(x)));
  if (e != e) e = 0;
  const auto ei = kit::saturating_cast<std::int32_t>(e);
  const double scale = std::pow(10.0, static_cast<double>(digits - 1) - static_cast<double>(ei));
  return std::round(x * scale) / scale;
}

// The stored bytes are straight RGBA and are premultiplied here; the fallback is passed on
// untouched, which suits the opaque defaults.
kit::Color dom_override_or(const std::optional<state::Rgba8>& o, kit::Color fallback) {
  if (!o) return fallback;
  return kit::premultiply(kit::rgba((*o)[0], (*o)[1], (*o)[2], (*o)[3]));
}

}  // namespace

// Tick is the divisor and must be positive. At tick 0.1 both 100.1 and a computed
// 100.10000000000001 give 1001.
std::int64_t dom_row_key(double price, double tick) {
  return kit::saturating_cast<std::int64_t>(std::round(price / tick));
}

// With bid 100.0, ask 100.3 and tick 0.1 the keys are 1000 and 1003, so rows 1001 and 1002 are the
// spread. A coarse tick can put both sides on one row: at tick 1, 100.1 and 100.3 both give 100,
// which is then best bid and best ask with no spread row.
DomRowMarks dom_row_marks(double price, double best_bid, double best_ask, double tick) {
  const std::int64_t key = dom_row_key(price, tick);
  const std::int64_t bid_key = dom_row_key(best_bid, tick), ask_key = dom_row_key(best_ask, tick);
  return {bid_key < key && key < ask_key, key == bid_key, key == ask_key};
}

std::vector<double> dom_tick_candidates(double best_bid, double best_ask) {
  const double mid = (best_bid + best_ask) * 0.5;
  const double spread = best_ask - best_bid;
  double base = 0.01;
  // The spread counts only while it is positive and under a tenth of the mid, so a crossed,
  // one-sided or very thin book falls back to the mid. Bid 100 and ask 100.2 suggest 0.1, 0.2,
  // 0.4, 1 and 2; with both prices 0 the base stays 0.01.
  if (spread > 0 && spread < 0.1 * mid)
    base = spread;
  else if (mid > 0)
    base = mid * 0.0001;
  std::vector<double> out;
  for (double factor : {0.5, 1.0, 2.0, 5.0, 10.0}) {
    const double x = base * factor;
    // A product that underflows to 0 has no significant digits to round to.
    if (x == 0) continue;
    const double r = dom_round_significant(x, 4);
    // Also drops NaN, which is what an infinite base rounds to, so the list can come back shorter
    // or empty.
    if (r > 0) out.push_back(r);
  }
  return out;
}

// The pills read like the order book's grouping sizes.
std::string dom_tick_pill_text(double v) { return group_size_label(v); }

// The tolerance is relative, 1e-7 for a v of 0.1, so a tick that picked up rounding noise still
// lights its pill.
bool dom_tick_selected(double t, double v) { return std::abs(t - v) < v * 0.000001; }

bool dom_add_custom_tick(std::vector<double>& ticks, double v) {
  // Written as a negation so that NaN is refused along with zero and negative sizes.
  if (!(v > 0)) return false;
  // Rounded before the duplicate test, so the comparison is with what the list would hold:
  // 0.12345678 becomes 0.123457, and typing it again adds nothing.
  const double value = dom_round_significant(v, 6);
  if (std::any_of(ticks.begin(), ticks.end(), [&](double t) { return std::abs(t - value) < value * 1e-6; }))
    return false;
  ticks.push_back(value);
  std::sort(ticks.begin(), ticks.end());
  return true;
}

void dom_remove_custom_tick(std::vector<double>& ticks, double v) {
  // The bound is inclusive, so an exact match is removed even when v is 0 and the tolerance
  // vanishes.
  std::erase_if(ticks, [&](double x) { return std::abs(x - v) <= v * 0.000001; });
}

std::size_t dom_half_rows(float available_height) {
  const float n = std::floor(std::max(available_height - 128.0f, 72.0f) / kDomRowHeight);
  const auto rows = kit::saturating_cast<std::int64_t>(n);
  // One row is set aside for the middle before halving: a height of 560 leaves 432 points, 24
  // rows, and 11 per side. The minimum of 4 wins in a low panel, where the ladder may then be
  // taller than its space.
  return static_cast<std::size_t>(std::max<std::int64_t>(4, (rows - 1) / 2));
}

LadderColumns dom_ladder_columns(float available_width) {
  // A width of 501 scales by 1.5 to 69, 117, 129, 117 and 69. This relies on the default widths in
  // LadderColumns adding up to kDomLadderBaseWidth.
  const float s = std::max(available_width, kDomLadderBaseWidth) / kDomLadderBaseWidth;
  LadderColumns c;
  for (float& w : c.w) w *= s;
  return c;
}

void dom_scroll(std::int64_t& offset, float& accumulator, float delta, std::size_t half_rows) {
  // The remainder stays in the accumulator, so small wheel movements add up across calls: 40
  // points move two rows and leave 4 for the next call.
  accumulator += delta;
  while (accumulator >= kDomRowHeight) {
    ++offset;
    accumulator -= kDomRowHeight;
  }
  while (accumulator <= -kDomRowHeight) {
    --offset;
    accumulator += kDomRowHeight;
  }
  const auto limit = static_cast<std::int64_t>(4 * half_rows);
  // Clamped on each call, even without movement, so an offset from a taller ladder is pulled in
  // when half_rows shrinks; 11 rows per side allow 44 either way.
  offset = std::clamp(offset, -limit, limit);
}

// One hold is shared by the rows, and each row calls this with its own price. Prices are compared
// exactly, so a row whose price changes under the pointer starts the half second again. Phase 1
// lasts until release, which makes a press fire once.
bool dom_hold_step(PriceHoldState& hold, double price, bool held_here, double now) {
  if (held_here) {
    if (hold.phase == 2 || hold.price != price) {
      hold = {price, now, 0};
    } else if (hold.phase == 0 && now - hold.press_time >= 0.5) {
      hold.phase = 1;
      return true;
    }
  } else if (hold.phase != 2 && hold.price == price) {
    // Only the row that owns the hold may end it; the other rows also report not held and must
    // leave it alone.
    hold.phase = 2;
  }
  return false;
}

LevelAlertData dom_level_thresholds(std::uint8_t side, double size, double largest) {
  LevelAlertData d;
  d.side = side;
  d.level_size = size;
  const double half = 0.5 * size;
  // The comparison turns a NaN or negative half into 0.
  d.half_level = half > 0 ? half : 0.0;
  const double twice = 2 * largest;
  // NaN is tested first because std::max returns its first argument when the comparison fails.
  // Size 10 with largest 40 gives a wall of 80; in a thin book, 0.3 with 0.4 gives 1.3 instead of
  // 0.8.
  d.wall_threshold = twice != twice ? size + 1 : std::max(twice, size + 1);
  return d;
}

LevelAlertData dom_level_alert_data(const market::LadderRow& row, double best_bid, double best_ask, double largest,
                                    double tick) {
  const std::int64_t k = dom_row_key(row.price, tick);
  // The bid is tested first, so it wins when both best prices share a row; rows inside the spread
  // also count as bid.
  if (dom_row_key(best_bid, tick) >= k) return dom_level_thresholds(0, row.bid_size, largest);
  if (k >= dom_row_key(best_ask, tick)) return dom_level_thresholds(1, row.ask_size, largest);
  return dom_level_thresholds(0, row.bid_size, largest);
}

std::unordered_map<std::int64_t, std::uint32_t> dom_alert_counts(const std::vector<alerts::AlertRecord>& list,
                                                                 std::string_view symbol, double tick) {
  std::unordered_map<std::int64_t, std::uint32_t> counts;
  const std::string key = market::instrument_key(symbol);
  for (const alerts::AlertRecord& a : list) {
    if (!a.active || a.triggered) continue;
    const std::string* sym = nullptr;
    double price = 0;
    if (const auto* c = std::get_if<alerts::PriceCross>(&a.condition.value)) {
      sym = &c->symbol;
      price = c->price;
    } else if (const auto* d = std::get_if<alerts::DrawingTouch>(&a.condition.value)) {
      const auto* line = std::get_if<alerts::TouchHorizontal>(&d->shape);
      // Other shapes are skipped; only a horizontal line gives one price to place on a row.
      if (!line) continue;
      sym = &d->symbol;
      price = line->price;
    } else if (const auto* i = std::get_if<alerts::IcebergRefresh>(&a.condition.value)) {
      sym = &i->symbol;
      price = i->level_price;
    } else if (const auto* l = std::get_if<alerts::DepthAtLevel>(&a.condition.value)) {
      sym = &l->symbol;
      price = l->price;
    } else {
      continue;
    }
    if (market::instrument_key(*sym) == key) ++counts[dom_row_key(price, tick)];
  }
  return counts;
}

alerts::AlertRecord dom_ladder_alert(const LadderAlertRequest& r, std::string_view symbol,
                                     std::optional<double> last_price) {
  const double last = last_price.value_or(0.0);
  alerts::AlertRecord rec;
  rec.id = kit::Uuid::v4();
  const std::string sym(symbol);
  const std::string_view side_word = r.side == 1 ? "ask" : "bid";
  if (r.kind == 0) {
    // Stays Either when the last price is unknown or equal to the level; with last at 100, a level
    // of 105 waits for a cross from below.
    alerts::CrossDirection dir = alerts::CrossDirection::Either;
    if (last > 0 && r.price > last)
      dir = alerts::CrossDirection::Above;
    else if (last > 0 && r.price < last)
      dir = alerts::CrossDirection::Below;
    rec.condition = alerts::PriceCross{sym, r.price, dir};
    rec.name = fmt::format("{} @ {:.2f}", sym, r.price);
  } else {
    alerts::DepthAtLevel d;
    d.symbol = sym;
    d.price = r.price;
    d.side = r.side == 1 ? alerts::BookSide::Ask : alerts::BookSide::Bid;
    d.min_depth = r.quantity;
    d.direction = r.kind == 1 ? alerts::CrossDirection::Below : alerts::CrossDirection::Above;
    d.tolerance_ticks = 1;
    rec.condition = std::move(d);
    rec.name = r.kind == 1 ? fmt::format("{} {} \xE2\x86\x93 {:.0f} @ {:.2f}", sym, side_word, r.quantity, r.price)
                           : fmt::format("{} {} wall \xE2\x89\xA5{:.0f} @ {:.2f}", sym, side_word, r.quantity, r.price);
  }
  rec.active = true;
  rec.triggered = false;
  rec.auto_reset = false;
  rec.notify_in_app = true;
  rec.notify_sound = true;
  rec.notify_popup_os = false;
  rec.notify_email = false;
  return rec;
}

std::optional<double> dom_order_price(const trading::SimOrder& o) {
  if (o.price) return o.price;
  return o.stop_price;
}

bool dom_order_working(const trading::SimOrder& o) {
  return o.status == trading::OrderStatus::Pending || o.status == trading::OrderStatus::Open ||
         o.status == trading::OrderStatus::PartiallyFilled;
}

std::unordered_map<std::int64_t, RowOwnOrders> dom_own_orders(const trading::SimAccount& a, std::string_view symbol,
                                                              double tick) {
  std::unordered_map<std::int64_t, RowOwnOrders> out;
  for (const trading::SimOrder& o : a.orders) {
    // Symbols must match exactly here, unlike the alerts, which match by instrument key.
    if (o.symbol != symbol || !dom_order_working(o)) continue;
    const std::optional<double> p = dom_order_price(o);
    if (!p) continue;
    // Sums what is still unfilled: an order for 2 with 0.5 filled adds 1.5. Prices that share a
    // key share the entry.
    RowOwnOrders& row = out[dom_row_key(*p, tick)];
    (o.side == trading::Side::Sell ? row.sell : row.buy) += o.quantity - o.filled_qty;
  }
  return out;
}

std::vector<trading::Uuid> dom_orders_at_price(const trading::SimAccount& a, std::string_view symbol, double price,
                                               double tick) {
  std::vector<trading::Uuid> ids;
  const std::int64_t key = dom_row_key(price, tick);
  for (const trading::SimOrder& o : a.orders) {
    // The same filters as in dom_own_orders, so the ids found are those of the orders summed for
    // that row.
    if (o.symbol != symbol || !dom_order_working(o)) continue;
    const std::optional<double> p = dom_order_price(o);
    if (p && dom_row_key(*p, tick) == key) ids.push_back(o.id);
  }
  return ids;
}

double dom_net_position(const trading::SimAccount& a, std::string_view symbol) {
  double net = 0;
  for (const trading::SimPosition& p : a.positions)
    if (p.symbol == symbol) net += p.side == trading::Side::Sell ? -p.quantity : p.quantity;
  return net;
}

// Expects a magnitude: a negative number would take the last branch whatever its size, so
// dom_position_text passes -p and writes the sign itself.
std::string dom_size_text(double q) {
  if (q >= 1000) return fmt::format("{:.2f}K", q / 1000);
  if (q >= 10) return fmt::format("{:.2f}", q);
  return fmt::format("{:.4f}", q);
}

std::string dom_price_text(double x) {
  if (x >= 1000) return fmt::format("{:.2f}", x);
  if (x >= 1) return fmt::format("{:.4f}", x);
  return fmt::format("{:.6f}", x);
}

std::string dom_position_text(double p) {
  if (p > 0) return "+" + dom_size_text(p);
  if (p < 0) return "-" + dom_size_text(-p);
  return "0";
}

const std::array<kit::Color, 8>& dom_default_colors() {
  static const std::array<kit::Color, 8> colors{
      kit::rgba(0, 200, 120),  kit::rgba(255, 56, 92),  kit::rgba(46, 204, 113),  kit::rgba(231, 76, 80),
      kit::rgba(232, 196, 76), kit::rgba(89, 245, 175), kit::rgba(255, 121, 142), kit::rgba(64, 109, 184),
  };
  return colors;
}

DomColors dom_colors(const PersistedDomState& s) {
  const auto& d = dom_default_colors();
  // Filled by position, so the overrides and the indices into the defaults must keep the field
  // order of DomColors.
  return {dom_override_or(s.bid_bar_override, d[0]),
          dom_override_or(s.ask_bar_override, d[1]),
          dom_override_or(s.buy_cell_override, d[2]),
          dom_override_or(s.sell_cell_override, d[3]),
          dom_override_or(s.last_trade_override, d[4]),
          dom_override_or(s.best_bid_text_override, d[5]),
          dom_override_or(s.best_ask_text_override, d[6]),
          dom_override_or(s.spread_band_override, d[7]),
          s.bar_alpha};
}

PersistedDomState DomPanelState::dom_defaults() {
  PersistedDomState s;
  s.tick_size = 0.1;
  s.default_qty = 0.01;
  s.rows_per_side = 20;
  s.show_own_column = true;
  s.bar_alpha = 110;
  return s;
}

namespace {

PersistedDomState with_floors(PersistedDomState p) {
  // The negated test catches NaN too. The floor keeps the divisor of the row keys above zero.
  if (!(p.tick_size > 1e-9)) p.tick_size = 1e-9;
  p.rows_per_side = std::max<std::uint64_t>(p.rows_per_side, 4);
  return p;
}

}  // namespace

// If 2 rows per side were stored, the floor makes it 4, and an untouched panel still writes 2.
// Once another setting changes, the floored record is written, with 4.
PersistedDomState dom_state_to_persisted(const DomPanelState& s) {
  // Compared in their written forms, where a NaN equals itself.
  if (s.as_stored && dom_settings_to_value(with_floors(*s.as_stored)) == dom_settings_to_value(s.stored))
    return *s.as_stored;
  return s.stored;
}

void apply_persisted_dom_state(DomPanelState& s, PersistedDomState p) {
  // The copy must be taken before the next line moves p away.
  s.as_stored = p;
  s.stored = with_floors(std::move(p));
  s.tick_chosen = true;
}

double dom_ladder_centre(LadderPin& pin, double live_centre, const std::string& symbol, double tick,
                         bool pointer_over_ladder) {
  // Pins anew when the pointer is away, nothing is pinned yet, or symbol or tick changed, so the
  // centre is set by the return. With the pointer over the ladder, a live centre going from 100 to
  // 101 still returns 100.
  if (!pointer_over_ladder || !pin.centre || pin.symbol != symbol || pin.tick != tick) {
    pin.centre = live_centre;
    pin.symbol = symbol;
    pin.tick = tick;
  }
  return *pin.centre;
}

}  // namespace korvane::windows
