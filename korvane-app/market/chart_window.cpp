#include "korvane-app/market/chart_window.h"

namespace korvane::app {

void reset_footprint(chart::ChartWindowState& chart) { chart::release_footprint(chart); }

feed::SharedCandleSeries chart_display_series(const chart::ChartWindowState& chart,
                                              feed::SharedCandleSeries symbol_series) {
  return chart.data.series ? chart.data.series : symbol_series;
}

}  // namespace korvane::app
