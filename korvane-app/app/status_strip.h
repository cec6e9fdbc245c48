#pragma once
// The right-hand end of the status bar: the local clock, the frame rate and the cloud
// indicator, a dot with a label telling whether the terminal works offline, waits for sign-in,
// is still resolving the paper account, or is synced with the backend and its realtime channel.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/cloud_sync/table_mirror.h"
#include "korvane-app/state/refused_state_file.h"
#include "korvane-app/ui/language.h"

namespace korvane::app {

struct App;

enum class CloudIndicator : std::uint8_t {
  NotConfigured,  // no backend client
  NotSignedIn,
  OfflineChosen,  // the offline placeholder session
  Connecting,     // the default paper account is not known yet
  Reconnecting,   // the realtime channel is not joined
  Admin,
  Synced,
};

struct CloudIndicatorInputs {
  bool has_client = false;
  bool has_session = false;
  bool token_empty = true;
  bool account_known = false;
  bool realtime_subscribed = false;
  bool admin = false;  // a loaded profile whose role is exactly "admin"
};

// The first state whose condition holds, in the enumeration's order.
CloudIndicator cloud_indicator(const CloudIndicatorInputs& in);
CloudIndicatorInputs cloud_indicator_inputs(const App& app);

enum class IndicatorTone : std::uint8_t { Muted, Good, Warning, Bad };
IndicatorTone cloud_indicator_tone(CloudIndicator s);
ui::TextKey cloud_indicator_label(CloudIndicator s);
ui::TextKey cloud_indicator_tooltip(CloudIndicator s);

// The frame rate as shown: rounded half away from zero, NaN as 0; 30 and more is good, 15 to
// 29 a warning, less is bad.
int shown_frame_rate(float fps);
IndicatorTone frame_rate_tone(int fps);

// The age of the newest trade: "—ms" before any (Muted); else the age clamped to 0..99999 ms,
// good below 250 ms, a warning below 1000 ms, bad from then on.
struct DataAge {
  std::string text;
  IndicatorTone tone = IndicatorTone::Muted;
};
DataAge data_age(std::int64_t last_trade_ms, std::int64_t now_ms);

// A cloud mirror's line in the cloud indicator's tooltip: its table, the writes on their way,
// and the rows whose write failed with the seconds until the next try ("orders: 1 in flight,
// 2 failed, next try in 4 s"); none while the table has nothing on its way.
std::optional<std::string> mirror_status_line(const cloud_sync::MirrorStatus& s, cloud_sync::SteadyTime now,
                                              ui::Language lang);

// The notice while the state file cannot be saved, from the save's error: "Settings cannot be
// saved: " and the system's reason.
std::string settings_save_notice(std::string_view failure, ui::Language lang);
// Which stored file a start did not read.
enum class RefusedFileKind : std::uint8_t { Settings, Theme };
// The notice after a start whose state or theme file was not read (too large, or not a file):
// it names the file and its new name.
std::string refused_state_notice(const state::RefusedStateFile& refused, ui::Language lang,
                                 RefusedFileKind kind = RefusedFileKind::Settings);

// Where the cloud dot's hover area was drawn, in screen coordinates.
struct StripDot {
  float x = 0, y = 0, width = 0, height = 0;
};
// Draws the strip right-aligned on the current line of the status bar window.
StripDot status_strip(const App& app);

}  // namespace korvane::app
