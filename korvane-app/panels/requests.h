#pragma once
// Requests any window may raise; windows with their own (orders, alerts, scripts...) define
// theirs beside their state, and their apply step takes them from the same sink.
#include <cstdint>
#include <optional>
#include <string>

#include "korvane-app/docking/panel_id.h"

namespace korvane::panels {

// Keep a symbol's live data coming (trades and quote; depth too when asked).
struct SubscribeSymbol {
  std::string symbol;
  bool depth = false;
};
// Open a chart of the symbol, or show it in the active chart when `new_chart` is false.
struct OpenChart {
  std::string symbol;
  std::optional<std::string> timeframe;
  bool new_chart = true;
};
// Bring a panel of this kind up (a new instance for kinds that can be open several times).
struct OpenPanel {
  docking::PanelKind kind = docking::PanelKind::None;
};
// A symbol chosen in a panel goes to every panel of its link group.
struct PushLinkedSymbol {
  docking::PanelId from;
  std::string symbol;
};
// Pin a market panel to a symbol, or (no symbol) let it follow its link group again.
struct PinPanelSymbol {
  docking::PanelId panel;
  std::optional<std::string> symbol;
};
// Open an http(s) address with the system's opener; anything else is refused by the apply step.
struct OpenUrl {
  std::string url;
};

}  // namespace korvane::panels
