#pragma once
// Whether the book a trading window (order book, DOM ladder) shows is live. The relay marks a
// book stale when it knows; a frozen link sends nothing, so a book that has not changed for a
// while counts as stale too. Every such window shows it the same way: a warning line above the
// prices, the prices greyed, and no stale price handed to an order.
#include <cstdint>
#include <string_view>

#include "korvane-core/market/order_book.h"

namespace korvane::panels {
struct PanelContext;
}
namespace korvane::ui {
struct ThemeColors;
}

namespace korvane::windows {

inline constexpr double kBookSilenceSeconds = 15.0;

// When the book last changed: `fingerprint` changes with every book change.
struct BookPulse {
  std::uint64_t fingerprint = 0;
  double changed_at = -1;
};
bool book_pulse_stale(BookPulse& pulse, std::uint64_t fingerprint, double now, bool flagged);
std::uint64_t book_fingerprint(const market::OrderBook& book);

// This frame's verdict for a window's book: the relay's mark for the symbol or the book's
// silence, timed on the panel services' clock.
bool window_book_stale(const panels::PanelContext& ctx, BookPulse& pulse, std::string_view symbol,
                       std::uint64_t fingerprint);

// The warning line a stale book's window shows above its prices.
void stale_book_notice(const panels::PanelContext& ctx);

}  // namespace korvane::windows
