#include "korvane-app/windows/panel_pin_picker.h"

#include <span>
#include <vector>

#include "korvane-app/linking/link_controls.h"
#include "korvane-app/windows/trading/symbol_picker_popup.h"
#include "korvane-core/kit/clock.h"

namespace korvane::windows {

void panel_pin_button(panels::PanelContext& ctx, linking::PickerStates& pickers, std::string_view symbol, bool pinned) {
  if (linking::symbol_pin_button(symbol, pinned, ctx.theme)) linking::open_symbol_picker(pickers, ctx.id);
}

bool panel_pin_picker(panels::PanelContext& ctx, linking::PickerStates& pickers, std::optional<std::string>& pin,
                      std::string_view auto_symbol) {
  const auto it = pickers.find(ctx.id);
  if (it == pickers.end() || !it->second.open) return false;
  linking::LinkState links;
  if (pin) links.panel_manual_symbols[ctx.id] = *pin;
  // The panel's symbols and the built-in suggestions; the picker adds its tickers.
  linking::PickerSources sources;
  std::vector<std::string> own{std::string(auto_symbol)};
  if (pin) own.push_back(*pin);
  for (const SymbolCandidate& c : symbol_picker_candidates("", own)) sources.live_and_chart_symbols.push_back(c.symbol);
  const linking::PickerClock::time_point now =
      ctx.services.clock ? ctx.services.clock->now_mono() : linking::PickerClock::now();
  const linking::PickerResult r =
      linking::panel_symbol_picker(pickers, ctx.id, links, sources, auto_symbol, ctx.theme, now, {});
  switch (r.kind) {
    case linking::PickerResult::Kind::Pin:
      if (pin == r.symbol) return false;
      pin = r.symbol;
      return true;
    case linking::PickerResult::Kind::FollowGroup: {
      const bool had = pin.has_value();
      pin.reset();
      return had;
    }
    case linking::PickerResult::Kind::Nothing:
      break;
  }
  return false;
}

}  // namespace korvane::windows
