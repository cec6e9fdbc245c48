#pragma once
// The results that market-data tasks send back to the frame update on their own channels.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvane-core/chart_types/footprint.h"
#include "korvane-core/market/candle_series.h"
#include "korvane-core/market/timeframe.h"

namespace korvane::app {

using ChartId = std::uint32_t;

// A history fetch that failed: the text is already worded for the user.
struct ChartNotice {
  ChartId chart_id = 0;
  std::string text;
};

struct HistoryMain {};
using HistoryTarget = std::variant<HistoryMain, std::uint32_t>;  // main, or comparison slot id

struct HistoryResult {
  std::string symbol;
  market::CandleSeries series;  // oldest first
  HistoryTarget target;
  market::Timeframe timeframe;
  ChartId chart_id = 0;
  bool older = false;
  bool shared = false;
  bool cache = false;
  bool overlay = false;
};

// What one history fetch job reports: its candles, or the notice of its failure.
using HistoryOutcome = std::variant<HistoryResult, ChartNotice>;

struct FootprintHistoryMessage {
  enum Kind : std::uint8_t { seed = 0, chunk = 1, chunks_finished = 2, older_page = 3 };
  std::vector<chart_types::FootprintBar> bars;
  std::optional<std::string> error;
  std::int64_t oldest = 0;
  ChartId chart_id = 0;
  std::uint8_t kind = seed;
};

struct BackfillResult {
  std::string symbol;
  std::variant<std::uint64_t, std::string> outcome;  // imported count, or the error text
  ChartId chart_id = 0;
};

}  // namespace korvane::app
