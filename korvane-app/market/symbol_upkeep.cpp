#include "korvane-app/market/symbol_upkeep.h"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/logger.h>

#include "korvane-app/market/market_state.h"
#include "korvane-app/market/subscription.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::live_market {

namespace {

auto symbol_upkeep_log() { return kit::logger("korvane_app::app"); }

void add_referenced(std::set<std::string>& out, const std::string& s) {
  if (!kit::trim(s).empty()) out.insert(s);
}

}  // namespace

std::vector<std::string> collect_unused_symbols(MarketState& m, const ChartWindows& charts,
                                                std::chrono::steady_clock::time_point now, bool bootstrap_ready,
                                                std::span<const std::string> panel_symbols) {
  if (m.last_symbol_gc && now - *m.last_symbol_gc < kSymbolGcInterval) return {};
  m.last_symbol_gc = now;
  if (!bootstrap_ready) return {};

  std::set<std::string> referenced;
  for (const auto& [id, chart] : charts) {
    add_referenced(referenced, chart.view.symbol);
    // A comparison overlay keeps its symbol's live state while a chart shows it.
    for (const auto& slot : chart.data.comparison_slots) add_referenced(referenced, slot.symbol);
  }
  for (const std::string& symbol : panel_symbols) add_referenced(referenced, symbol);
  if (referenced.empty() && !m.symbols.empty()) {
    symbol_upkeep_log()->debug(
        "symbol GC: referenced set empty but state.series has {} entries; skipping this round (will retry "
        "in 30s)",
        m.symbols.size());
    return {};
  }

  // A held symbol serves every text of its instrument (a ladder of "BTCUSDT" reads the chart's
  // "BTC"): it stays while any of them is referenced.
  std::set<std::string> instruments;
  for (const auto& s : referenced) instruments.insert(market::instrument_key(s));
  std::vector<std::string> dropped;
  for (const auto& [symbol, _] : m.symbols)
    if (!referenced.contains(symbol) && !instruments.contains(market::instrument_key(symbol)))
      dropped.push_back(symbol);
  for (const auto& symbol : dropped) {
    // Its stream, sampler and heatmap writer end with it: a later subscription starts fresh
    // ones instead of adding a second set.
    stop_symbol_tasks(m, symbol);
    m.symbols.erase(symbol);
    relay::broker_route_remove(m.broker_router, symbol);
    const bool had_depth = m.relay_depth_symbols.erase(symbol) > 0;
    if (m.broker_client && *m.broker_client) {
      const std::string instrument = relay::broker_instrument(symbol);
      relay::broker_send_unsubscribe(*m.broker_client, relay::BrokerStreamKey::trade(instrument));
      if (had_depth) relay::broker_send_unsubscribe(*m.broker_client, relay::BrokerStreamKey::depth(instrument));
    }
  }
  if (!dropped.empty())
    symbol_upkeep_log()->info("symbol GC: dropped {} unused symbol(s) from per-symbol arc maps ({})", dropped.size(),
                              fmt::format("{}", dropped));
  return dropped;
}

void resubscribe_relay_routes(MarketState& m, ChartWindows& charts) {
  const relay::BrokerClient client = m.broker_client ? *m.broker_client : relay::BrokerClient{};
  // Every flag is taken each frame, client or not: one taken without a client is lost.
  const bool stalled = m.relay_resubscribe_flag->exchange(false);
  const bool connected = relay::broker_refresh_after_connected(m.broker_router, client);
  if (stalled && !connected) relay::broker_refresh_routes(m.broker_router, client);
  // Trades the lost link never delivered are in the relay's history: charts of routed symbols
  // load theirs again (candles and footprint pages), so no minute stays short.
  if (!relay::broker_take_history_refill(m.broker_router) || !client) return;
  for (auto& [id, chart] : charts) {
    if (!relay::broker_routed_contains(m.broker_router, chart.view.symbol)) continue;
    chart.reload_requested = true;
    chart.force_refetch = true;
  }
}

void subscribe_unrouted_charts(MarketState& m, const ChartWindows& charts, const MarketServices& services) {
  if (!m.broker_client || !*m.broker_client) return;
  std::vector<std::string> symbols;
  for (const auto& [id, chart] : charts)
    if (!chart.view.symbol.empty() && !relay::broker_routed_contains(m.broker_router, chart.view.symbol))
      symbols.push_back(chart.view.symbol);
  for (const auto& s : symbols) subscribe_symbol_feed(m, services, s);
}

void subscribe_symbols(MarketState& m, const MarketServices& services, std::vector<std::string> queued) {
  std::sort(queued.begin(), queued.end());
  queued.erase(std::unique(queued.begin(), queued.end()), queued.end());
  for (const auto& s : queued)
    if (!kit::trim(s).empty()) subscribe_symbol_feed(m, services, s);
}

void apply_pending_symbols(MarketState& m, ChartWindows& charts, const linking::LinkState& links,
                           const MarketServices& services) {
  std::vector<std::pair<ChartId, std::string>> requests;
  for (auto& [id, chart] : charts)
    if (auto p = std::exchange(chart.pending_symbol, std::nullopt)) requests.emplace_back(id, std::move(*p));

  std::vector<std::pair<ChartId, std::string>> propagate;
  for (auto& [id, text] : requests) {
    const std::string wanted(kit::trim(text));
    if (wanted.empty()) continue;
    subscribe_symbol_feed(m, services, wanted);
    auto it = charts.find(id);
    if (it == charts.end()) continue;
    chart::ChartWindowState& c = it->second;
    const auto group = c.view.link_group;
    if (c.view.symbol == wanted) continue;
    c.data.drawings_dirty = true;
    c.view.symbol = wanted;
    c.data.symbol_text = wanted;
    c.data.series.reset();
    c.data.timeframe_cache.clear();
    c.data.indicator_caches_stale = true;
    c.view.history_loading = false;
    c.reload_requested = true;
    c.view.auto_scroll = true;
    c.data.view_fitted = false;
    c.view.viewport.auto_scale = true;
    c.data.date_range_window_open = false;
    c.view.history_exhausted = false;
    chart::release_footprint(c);
    // The old symbol's failed load says nothing of the new one, whose series may come without a
    // history result of the chart's own.
    clear_history_notice(c);
    if (!group) continue;
    const auto& members = links.link_members;
    if (auto g = members.find(static_cast<linking::LinkGroup>(*group)); g != members.end())
      for (ChartId member : g->second)
        if (member != id) propagate.emplace_back(member, wanted);
  }
  for (auto& [member, symbol] : propagate) {
    auto it = charts.find(member);
    if (it != charts.end() && it->second.view.symbol != symbol) it->second.pending_symbol = std::move(symbol);
  }
}

}  // namespace korvane::live_market
