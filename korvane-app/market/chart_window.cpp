#include "korvane-app/market/chart_window.h"

namespace korvane::app {

void reset_footprint(chart::ChartWindowState& chart) {
  chart::ChartDataState& c = chart.data;
  c.footprint.reset();
  c.footprint_progress.reset();
  c.footprint_loading = false;
  c.footprint_exhausted = false;
  c.footprint_older_requested = false;
  c.footprint_cursor.reset();
  c.footprint_status.reset();
}

feed::SharedCandleSeries chart_display_series(const chart::ChartWindowState& chart,
                                              feed::SharedCandleSeries symbol_series) {
  return chart.data.series ? chart.data.series : symbol_series;
}

}  // namespace korvane::app
