/*
 * Clears a chart's history notice and picks the series it shows.
 */
#include "korvane-app/market/chart_window.h"

namespace korvane::live_market {

void clear_history_notice(chart::ChartWindowState& chart) {
  // Compared by text, so a different error shown since then stays on the chart.
  if (chart.data.history_notice && chart.view.error_message == chart.data.history_notice)
    chart.view.error_message.reset();
  chart.data.history_notice.reset();
  chart.data.history_retry_at.reset();
}

feed::SharedCandleSeries chart_display_series(const chart::ChartWindowState& chart,
                                              feed::SharedCandleSeries symbol_series) {
  return chart.data.series ? chart.data.series : symbol_series;
}

}  // namespace korvane::live_market
