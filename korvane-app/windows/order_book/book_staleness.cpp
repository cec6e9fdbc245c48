/*
 * Decides each frame whether a window's book is live, from the relay's mark and from how long the
 * book has stayed the same. The window keeps a BookPulse between frames and passes a fingerprint
 * of its book, whose changes restart the silence timer.
 */
#include "korvane-app/windows/order_book/book_staleness.h"

#include <imgui.h>

#include <chrono>

#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/clock.h"

namespace korvane::windows {

namespace {
std::uint64_t pulse_mix(std::uint64_t h, double v) {
  std::uint64_t bits;
  static_assert(sizeof bits == sizeof v);
  // Mixes the exact bit pattern, so the smallest change in a value counts; the order of the calls
  // matters too.
  __builtin_memcpy(&bits, &v, sizeof bits);
  h ^= bits + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}
}  // namespace

bool book_pulse_stale(BookPulse& pulse, std::uint64_t fingerprint, double now, bool flagged) {
  // Restarts on first use (a negative time), on a changed book, and when the clock runs backwards,
  // which would otherwise stretch the silence.
  if (pulse.changed_at < 0 || fingerprint != pulse.fingerprint || now < pulse.changed_at) {
    pulse.fingerprint = fingerprint;
    pulse.changed_at = now;
  }
  // Last changed at 100, a book is live at 114.9 and stale at 115.
  return flagged || now - pulse.changed_at >= kBookSilenceSeconds;
}

std::uint64_t book_fingerprint(const market::OrderBook& book) {
  std::uint64_t h = book.last_update_id;
  h = pulse_mix(h, book.bid_total);
  h = pulse_mix(h, book.ask_total);
  for (const market::OrderBookSide* side : {&book.bids, &book.asks}) {
    h = pulse_mix(h, static_cast<double>(side->size()));
    // An empty side has no level 0; its size of zero still enters the hash.
    if (!side->empty()) {
      const market::BookLevel best = side->level(0);
      h = pulse_mix(h, best.price);
      h = pulse_mix(h, best.size);
    }
  }
  return h;
}

bool window_book_stale(const panels::PanelContext& ctx, BookPulse& pulse, std::string_view symbol,
                       std::uint64_t fingerprint) {
  const bool flagged = ctx.services.market && ctx.services.market->book_stale(symbol);
  // Without a clock service, ImGui's own time in seconds stands in.
  const double now = ctx.services.clock
                         ? std::chrono::duration<double>(ctx.services.clock->now_mono().time_since_epoch()).count()
                         : ImGui::GetTime();
  return book_pulse_stale(pulse, fingerprint, now, flagged);
}

void stale_book_notice(const panels::PanelContext& ctx) {
  ui::text_at_size(ui::tr_text("Order book is stale: prices are not live", ctx.language), 10.5f, ctx.theme.warning,
                   ui::FontFamily::Bold);
}

}  // namespace korvane::windows
