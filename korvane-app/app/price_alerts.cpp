/*
 * Turns price ticks into announced price alerts. A pass runs in a fixed order: begin notes how
 * many fires are already stored and builds an index, each price is then evaluated against the
 * alert store, and finish hands off what was added beyond that count. The hand-off stamps local
 * fires, patches spent alerts, announces through the tone and desktop outputs, and sends rows for
 * alerts with channels to the backend in one task. The outputs run on their own workers, so a
 * frame does not wait for sound or the notification service.
 */
#include "korvane-app/app/price_alerts.h"

#include <spdlog/logger.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "korvane-app/alerts/alert_engine.h"
#include "korvane-app/alerts/alert_payload_writer.h"
#include "korvane-app/app/alert_cloud.h"
#include "korvane-app/app/app.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/platform/alert_output.h"
#include "korvane-app/ui/language.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/serial_worker.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

namespace {

// The newest price the program holds for a symbol's instrument: its newest trade, else its
// ticker, else 0.
double latest_symbol_price(const App& app, const std::string& symbol) {
  // An empty tape yields NaN rather than 0, so a tape that is held but has no trades yet falls
  // through to the ticker. With no trades and a ticker at 101.5 the result is 101.5.
  if (const auto* held = app.market->serving(symbol, &live_market::SymbolEntry::trade_tape)) {
    const double p = held->second.trade_tape->read([](const feed::TradeTape& t) {
      return t.trades.empty() ? std::nan("") : static_cast<double>(t.trades.front().price);
    });
    if (!std::isnan(p)) return p;
  }
  if (const auto* held = app.market->serving(symbol, &live_market::SymbolEntry::ticker))
    return held->second.ticker->read([](const std::optional<feed::Ticker24h>& t) { return t ? t->last_price : 0.0; });
  return 0.0;
}

// The chime's worker has no exit bound: a chime stops at once, and its thread must be gone
// before the audio library shuts down. The notification service's may never answer.
using OutputWorker = kit::SerialWorker;

constexpr std::chrono::milliseconds kNotificationExitBound{200};

}  // namespace

// Each closure owns its worker through a shared_ptr, so copies of the returned output post to the
// same worker, which lives as long as the last copy.
AlertOutput worker_alert_output(AlertPlayers players) {
  AlertOutput out;
  // Sound and the notification service each have their own worker, so a slow service never
  // holds a chime back.
  out.play_tone = [worker = std::make_shared<OutputWorker>(),
                   play = std::move(players.play_tone)](const alerts::AlertTone& tone) {
    // Player and tone are copied into the job because it runs after the caller has returned. The
    // stop token goes through to the player so that a chime can end early.
    worker->post([play, tone](std::stop_token stop) { play(tone, stop); });
  };
  out.show_desktop = [worker = std::make_shared<OutputWorker>(kNotificationExitBound, OutputWorker::AtEnd::drop_queued,
                                                              "alert output"),
                      show = std::move(players.show_desktop)](std::string title, std::string body) {
    worker->post([show, title = std::move(title), body = std::move(body)](std::stop_token) { show(title, body); });
  };
  return out;
}

AlertOutput default_alert_output() {
  AlertPlayers players;
  players.play_tone = [](const alerts::AlertTone& tone, std::stop_token stop) {
    // The samples are rendered inside the player, which worker_alert_output runs on the chime's
    // worker and not on the caller's thread.
    const auto wave = alerts::wave_image(alerts::alert_tone_samples(tone));
    if (!platform::play_wave_image(wave, stop)) {
      kit::logger("korvane_app::audio")->error("alert chime: sound output failed; falling back to the warning beep");
      platform::warning_beep();
    }
  };
  players.show_desktop = [](const std::string& title, const std::string& body) {
    if (auto ok = platform::show_desktop_notification("Korvane Terminal", title, body); !ok)
      kit::logger("korvane_app::os_notify::native")->warn("os_notify: {}", ok.error());
  };
  return worker_alert_output(std::move(players));
}

// The count is where finish starts reading: with 3 fires stored before the pass and 2 added, it
// hands off entries 3 and 4. The index is rebuilt for each pass, so alerts edited between passes
// are seen.
void begin_price_alert_pass(App& app) {
  app.alert_engine.fires_before_pass = app.alert_store.recent_triggers.size();
  app.alert_engine.price_index.emplace(app.alert_store.alerts);
}

// Call it between begin and finish for the indexed lookup and the hand-off. Without an index the
// same evaluation runs on the store alone.
void evaluate_price_alerts(App& app, std::string_view symbol, double price, std::int64_t now_ms) {
  if (app.alert_engine.price_index)
    alerts::evaluate_price_alerts(app.alert_store, *app.alert_engine.price_index, symbol, price, now_ms);
  else
    alerts::evaluate_price_alerts(app.alert_store, symbol, price, now_ms);
}

void alert_fired_notify(App& app, const kit::Uuid& fire_id, const kit::Uuid& alert_id, std::string_view symbol,
                        std::string_view message) {
  // The decision is made from the notices and the store; only its result is acted on here. Tone
  // and desktop text are separate optionals, so either can come without the other, and an output
  // that is not set is skipped.
  const alerts::NotifyOutcome out =
      alerts::alert_fired_notify(app.alert_engine.notices, app.alert_store, fire_id, alert_id, symbol, message,
                                 app.clock->now_unix_ms(), app.clock->now_mono());
  if (out.tone && app.alert_engine.output.play_tone) app.alert_engine.output.play_tone(*out.tone);
  if (out.desktop && app.alert_engine.output.show_desktop)
    app.alert_engine.output.show_desktop(out.desktop->first, out.desktop->second);
}

void play_alert_sound_tests(App& app) {
  // The exchange empties the request list before the first tone plays, so each test is played
  // once.
  const AlertOutput& output = app.alert_engine.output;
  // A test plays at once: neither the tone switch nor the gap after the last tone holds it.
  for (const alerts::TestAlertSound& t : std::exchange(app.alert_store.sound_tests, {})) {
    if (output.play_tone) output.play_tone(alerts::alert_sound_tone(t.sound_id));
    if (t.desktop_notification && output.show_desktop)
      output.show_desktop("Korvane \u00b7 test",
                          std::string(ui::tr_text("This is a test alert from Korvane.", app.ui.language)));
  }
}

void finish_price_alert_pass(App& app, std::int64_t now_ms) {
  AlertEngineState& engine = app.alert_engine;
  // The index belongs to this pass alone. It goes before the early return below, so a pass without
  // fires does not leave a stale one behind.
  engine.price_index.reset();
  auto& fired = app.alert_store.recent_triggers;
  // The clamp covers a list that got shorter during the pass: with 5 noted and 4 left, first
  // becomes 4, equal to the size, and nothing is handed off.
  const std::size_t first = std::min(engine.fires_before_pass, fired.size());
  if (first == fired.size()) return;
  const auto now = app.clock->now_mono();
  alerts::forget_old_local_fires(engine.notices, now);

  const auth::AuthSession* session = auth::current_session(app.account.sign_in.state);
  const bool can_send =
      session && !auth::is_offline(*session) && !session->access_token.empty() && app.account.auth.client.has_value();
  // Starts out as an error, so without a session the test in the loop fails just as it does for an
  // id that is not a UUID.
  std::expected<kit::Uuid, std::string> user_id = std::unexpected(std::string());
  if (session) user_id = kit::Uuid::parse(session->user.id);
  std::vector<kit::JsonValue> rows;
  // Copied: announcing may not touch the list, but the fires are read after it.
  const std::vector<alerts::FiredAlert> batch(fired.begin() + static_cast<std::ptrdiff_t>(first), fired.end());
  for (const alerts::FiredAlert& f : batch) {
    // Null when the alert is no longer in the store. Such a fire is still stamped and announced,
    // with an empty symbol, but gets no patch and no backend row.
    const alerts::AlertRecord* a = app.alert_store.find(f.alert_id);
    engine.notices.recent_local_fires[f.alert_id] = now;
    // A once-only alert stays spent on the backend too, so no later load arms it again.
    if (a && a->triggered && !a->auto_reset)
      alerts::patch_alert(app.alert_store, *a, alerts::alert_patch_json(*a, {"triggered", "trigger_time"}));
    const std::string symbol = a ? alerts::condition_symbol(a->condition) : std::string();
    // The row carries the newest price held at the hand-off, which can differ from the price that
    // set the alert off.
    if (a && !a->channel_ids.empty() && session && user_id)
      rows.push_back(alert_fire_row(f.alert_id, *user_id, now_ms, symbol, latest_symbol_price(app, symbol), f.message));
    if (!a || a->notify_in_app) alert_fired_notify(app, kit::Uuid{}, f.alert_id, symbol, f.message);
  }
  // Rows are sent only with a client, a token and an online session; otherwise they are dropped.
  // The announcements above do not depend on this.
  if (!rows.empty() && can_send && app.runtime)
    app.runtime->spawn(mirror_alert_fires(std::move(rows), *app.account.auth.client, session->access_token),
                       "alert_fires mirror");
}

}  // namespace korvane::app
