#pragma once
// What the dock gives a panel beyond its body: the header row with the fullscreen control,
// the pop-out button and the link-group chooser. Windows reach it only through their panel
// context, so they never see the dock or the link state.
#include <cstddef>
#include <string_view>

#include "korvane-app/docking/panel_id.h"

namespace korvane::panels {

// The dock's header controls, one at a time, so each title bar lays them out in its own order.
enum class HeaderControl { LinkGroup, PopOut, Fullscreen };

class PanelChrome {
 public:
  virtual ~PanelChrome() = default;
  // The title in upper case, the count when not 0, and the panel's controls at the right end.
  // `id_text` keeps each kind's link-group chooser apart ("positions", "orderbook"...).
  virtual void header_row(std::string_view title, std::size_t count, const docking::PanelId& panel,
                          std::string_view id_text) = 0;
  // One control at the cursor, for panels with a title bar of their own.
  virtual void control(HeaderControl which, const docking::PanelId& panel, std::string_view id_text) = 0;
  // The room it takes: 0 for the pop-out button of a panel that already floats.
  virtual float control_width(HeaderControl which, const docking::PanelId& panel) const = 0;
  virtual float control_height(HeaderControl which) const = 0;
};

}  // namespace korvane::panels
