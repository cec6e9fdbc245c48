#pragma once
// The steps of the frame update, one file each, in the order the step table runs them.
#include "korvane-app/app/app.h"
#include "korvane-app/app/frame_context.h"
#include "korvane-app/panels/request_sink.h"

namespace korvane::app {

void step_frame_start(App& app, FrameContext& frame);                // Frame start
void step_key_bindings(App& app, FrameContext& frame);               // Key bindings and hotkeys
void step_event_pump(App& app, FrameContext& frame);                 // Event pump
void step_alert_queues(App& app, FrameContext& frame);               // Alert and mute queues
void step_economic_calendar_refresh(App& app, FrameContext& frame);  // Economic-calendar refresh
void step_sign_in_gate(App& app, FrameContext& frame);               // Sign-in gate
void step_loading_gate(App& app, FrameContext& frame);               // Loading gate
void step_signed_in_upkeep(App& app, FrameContext& frame);           // Signed-in upkeep
void step_symbol_collection(App& app, FrameContext& frame);          // Symbol garbage collection
void step_screenshot(App& app, FrameContext& frame);                 // Screenshot
void step_price_ticks(App& app, FrameContext& frame);                // Price ticks and local price alerts
void step_relay_resubscribe(App& app, FrameContext& frame);          // Relay resubscription
void step_history_intake(App& app, FrameContext& frame);             // Chart notices and history results
void step_relay_subscribe_charts(App& app, FrameContext& frame);     // Relay subscription of unrouted charts
void step_link_groups(App& app, FrameContext& frame);                // Link groups
void step_queued_subscriptions(App& app, FrameContext& frame);       // Subscription of queued symbols
void step_chart_symbol_changes(App& app, FrameContext& frame);       // Chart symbol changes
void step_history_scheduling(App& app, FrameContext& frame);         // History fetch scheduling
void step_footprint_history(App& app, FrameContext& frame);          // Footprint history
void step_heatmap_backfill(App& app, FrameContext& frame);           // Heatmap backfill
void step_trade_drain(App& app, FrameContext& frame);                // Trade drain and live candles
void step_menu_bar(App& app, FrameContext& frame);                   // Top menu bar
void step_windows_and_dialogs(App& app, FrameContext& frame);        // Windows and dialogs
void step_frame_statistics(App& app, FrameContext& frame);           // Frame statistics and status bar
void step_workspace_tabs(App& app, FrameContext& frame);             // Workspace tab strip
void step_theme_preferences(App& app, FrameContext& frame);          // Theme preferences
void step_panel_requests(App& app, FrameContext& frame);             // Panel requests
void step_click_to_chart(App& app, FrameContext& frame);             // Click-to-chart routing
void step_central_area(App& app, FrameContext& frame);               // Central area
void step_floating_windows(App& app, FrameContext& frame);           // Floating windows
void step_order_requests(App& app, FrameContext& frame);             // Order requests of the trading windows
void step_window_requests(App& app, FrameContext& frame);            // Window requests (apply rows)
void step_cloud_sync(App& app, FrameContext& frame);                 // Cloud mirrors
void step_request_repaint(App& app, FrameContext& frame);            // Request repaint

// This frame's language and theme, from the App's (the frame start sets them).
void set_frame_language_and_theme(App& app, FrameContext& frame);

// The halves of the trading steps, for tests: every live symbol's newest price into the
// paper account; the trading windows' requests carried out.
void feed_price_ticks(App& app, std::int64_t now_ms);
void apply_order_requests(windows::PaperTrading& paper, panels::RequestSink& sink);
// The symbols windows asked for, taken from the request sink and subscribed.
void subscribe_queued_symbols(App& app);
// The chart menu's position exits and order brackets at a price turned into order requests.
void chart_trading_to_order_requests(const trading::SimAccount& account, panels::RequestSink& sink,
                                     const kit::Clock* clock);

}  // namespace korvane::app
