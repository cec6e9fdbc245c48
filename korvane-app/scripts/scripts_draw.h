#pragma once
// Drawing helpers and text keys shared by the Scripts window's files (not for other areas).
#include <imgui.h>

#include <cstdint>
#include <string_view>

#include "korvane-app/scripts/scripts_window.h"
#include "korvane-app/ui/language.h"

namespace korvane::scripts {

// Keys of the Scripts window's block of the UI text table.
namespace tk {
inline constexpr std::uint16_t kTableBase = 5500;  // the window's own table, keys 0..48
inline constexpr std::uint16_t kScripts = 5550, kBuild = 5551, kTest = 5552, kRun = 5553;
inline constexpr std::uint16_t kLibrary = 5554, kEditor = 5555, kLint = 5556, kTrace = 5557, kLog = 5558,
                               kCommunity = 5559, kFollows = 5560, kAlerts = 5561, kAutoOrders = 5562, kBacktest = 5563;
inline constexpr std::uint16_t kPlayground = 5510, kProfiler = 5518, kTemplates = 5545, kErrors = 5513;
inline constexpr std::uint16_t kLibraryHint = 5564, kEditorHint = 5565, kPlaygroundHint = 5566, kLintHint = 5567,
                               kTraceHint = 5568, kProfilerHint = 5569, kErrorsHint = 5570, kLogHint = 5571,
                               kCommunityHint = 5572, kFollowsHint = 5573, kTemplatesHint = 5574, kAlertsHint = 5575,
                               kAutoOrdersHint = 5576, kBacktestHint = 5577;
inline constexpr std::uint16_t kKindIndicator = 5578, kKindAlert = 5579, kKindScreener = 5580, kKindDrawing = 5581,
                               kKindStrategy = 5582;
inline constexpr std::uint16_t kIndicatorDesc = 5583, kAlertDesc = 5584, kScreenerDesc = 5585, kDrawingDesc = 5586,
                               kStrategyDesc = 5587;
inline constexpr std::uint16_t kUntitled = 5588, kSaved = 5589, kEditing = 5590, kNoScript = 5591, kDraft = 5592,
                               kOpenInEditor = 5593;
inline constexpr std::uint16_t kNoticeTitle = 5594, kNoticeBody = 5595, kSwitchToStrategy = 5596, kName = 5597;
inline constexpr std::uint16_t kPlaygroundLabel = 5598, kPlaygroundHintText = 5599;
inline constexpr std::uint16_t kBacktestHeading = 5600, kBacktestWarning = 5601, kStartingEquity = 5602,
                               kSyntheticBars = 5603, kRunBacktest = 5604, kLastRun = 5605, kErrorPrefix = 5606,
                               kPressRun = 5607, kTrades = 5608, kWinPct = 5609, kProfitFactor = 5610, kPnl = 5611,
                               kMaxDd = 5612, kColNumber = 5613, kColSide = 5614, kColEntry = 5615, kColExit = 5616,
                               kColPnl = 5617, kBuy = 5618, kSell = 5619, kCancel = 5620, kRunning = 5621,
                               kCancelled = 5622, kFeeLegend = 5623;
inline constexpr std::uint16_t kNoProfile = 5624, kNoTrace = 5625, kShowingFirst = 5626, kBarColumn = 5627;
inline constexpr std::uint16_t kLevelDebug = 5628;  // then Info, Warn, Error
inline constexpr std::uint16_t kRefreshFromServer = 5632, kLineMessage = 5633;
inline constexpr std::uint16_t kRecentAlertEvents = 5634, kWhen = 5635, kSymbol = 5636, kKind = 5637, kMessage = 5638,
                               kNoAlerts = 5639, kRefresh = 5640, kAutoOrdersHeading = 5641, kAutoOrdersText = 5642,
                               kExchange = 5643, kSide = 5644, kQty = 5645, kStatus = 5646, kNotional = 5647,
                               kReason = 5648, kNoAutoOrders = 5649;
inline constexpr std::uint16_t kDisclaimerTitle = 5650, kDisclaimerWarning = 5651, kDisclaimerText = 5652,
                               kVersion = 5653, kDeclineQuit = 5654, kAccept = 5655, kConfirmTitle = 5656,
                               kConfirmWarning = 5657, kConfirmInstruction = 5658, kConfirmHint = 5659,
                               kEnableLive = 5660, kLogLevel = 5661, kNotAvailable = 5662;
inline constexpr std::uint16_t kDisclaimerRisk = 5664, kDisclaimerConfirm = 5665, kDisclaimerPoint1 = 5666;
// Script servers and webhook secrets, under the automated orders.
inline constexpr std::uint16_t kScriptServers = 7650, kServersOnline = 7651, kServersOffline = 7652,
                               kLastHeartbeat = 7653, kNoHeartbeat = 7654, kWebhookSecrets = 7655, kWebhookLabel = 7656,
                               kWebhookToken = 7657, kWebhookAutoOrders = 7658, kWebhookEnabled = 7659,
                               kNoWebhookSecrets = 7660, kYes = 7661, kNo = 7662;
}  // namespace tk

inline std::string_view T(std::uint16_t key, ui::Language lang) { return ui::tr(ui::TextKey{key}, lang); }
// Keys of the window's own table (0..48).
inline std::string_view U(std::uint8_t key, ui::Language lang) { return scripts_ui_text(key, lang); }

// The theme's colours as the style carries them this frame.
struct StyleColors {
  ImU32 selection_fill, selection_stroke, hovered_fill, inactive_fill, border, text, strong_text, weak_text, panel_fill;
};
StyleColors style_colors();

inline ImU32 rgb(Rgb c, std::uint8_t a = 255) { return IM_COL32(c.r, c.g, c.b, a); }
inline ImU32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) { return IM_COL32(r, g, b, a); }
ImU32 blend(ImU32 a, ImU32 b, float t);

// Text at a given size (the nearest baked face scaled).
void draw_text_at(ImDrawList* dl, ImVec2 pos, float size, ImU32 color, std::string_view text);
ImVec2 text_size(float size, std::string_view text);
// A text item at a given size and colour.
void text_sized(float size, ImU32 color, std::string_view text);
void text_colored(ImU32 color, std::string_view text);
void text_plain(std::string_view text);
void text_mono(std::string_view text, ImU32 color = 0);
void heading(std::string_view text);
bool button(std::string_view label, std::string_view id);
void tooltip(std::string_view text);
void vertical_separator();
// Reports the last item to the test observer under `id`.
void observe_item(std::string_view id);

}  // namespace korvane::scripts
