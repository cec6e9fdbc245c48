#pragma once
// The local price-alert evaluation the price-tick pass feeds, one price of one symbol at a
// time, and the hand-off of the pass's fires: each is remembered as a local fire, mirrored to
// the backend when the alert has channels, and announced.
#include <cstdint>
#include <string_view>

#include "korvane-core/kit/uuid.h"

namespace korvane::app {

struct App;

// Before the pass: builds the per-symbol index and notes where this frame's fires start.
void begin_price_alert_pass(App& app);
void evaluate_price_alerts(App& app, std::string_view symbol, double price, std::int64_t now_ms);
// After the pass: the fires it added, handed off.
void finish_price_alert_pass(App& app, std::int64_t now_ms);

// One fire announced: toast, tone and desktop notification as the alert and the user's
// snoozes, mutes and tone switch allow.
void alert_fired_notify(App& app, const kit::Uuid& fire_id, const kit::Uuid& alert_id, std::string_view symbol,
                        std::string_view message);

// The edit window's sound tests: each tone at once, and the test desktop notification when asked.
void play_alert_sound_tests(App& app);

}  // namespace korvane::app
