#pragma once
// The dock widget over Dear ImGui: tab bars, tab bodies, split dividers, tab dragging with
// drop zones, windows of ejected tabs inside the main window and the tab context menu.
// Drawing never changes the dock: it returns dock actions that the caller applies after
// the frame (apply_dock_actions), so no list is changed while it is drawn.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/docking/dock_ops.h"

namespace korvane::docking {

// The program's side of the dock: what each tab shows and how it behaves.
class TabViewer {
 public:
  virtual ~TabViewer() = default;
  virtual std::string title(const PanelId& p) = 0;
  // Draws the tab body inside a child region that fills the leaf's viewport.
  virtual void body(const PanelId& p) = 0;
  // Items of the tab's right-click menu before the dock's own "Eject" and "Close".
  virtual void context_menu(const PanelId& p) {}
  // GUI id of the tab, stable across frames, workspaces and languages.
  virtual unsigned int tab_id(const PanelId& p);
  virtual bool closeable(const PanelId& p) { return true; }
  // Asked for every close; false refuses it (the tab then becomes its leaf's active tab).
  virtual bool on_close(const PanelId& p) { return true; }
  virtual bool scroll_bars(const PanelId& p) { return true; }
};

// What the dock allows (a locked workspace turns most of it off).
struct DockSwitches {
  bool close_buttons = true;
  bool context_menus = true;
  bool tabs_draggable = true;
  bool allow_splits = true;
  bool window_close_buttons = true;
  bool window_collapse_buttons = true;
  static DockSwitches for_lock(bool locked);
};

// Colours as ImGui's straight-alpha 32-bit values; from_current_style derives them from the
// GUI style of the frame, then the caller sets the tab text.
struct DockStyle {
  uint32_t tab_text = 0xFFFFFFFF;
  uint32_t tab_bar_bg = 0;
  uint32_t tab_bg = 0;
  uint32_t tab_active_bg = 0;
  uint32_t tab_hovered_bg = 0;
  uint32_t body_bg = 0;  // behind every tab body: the theme's window fill
  uint32_t separator = 0;
  uint32_t separator_hovered = 0;
  uint32_t drop_preview = 0;
  float tab_bar_height = 24.0f;
  float separator_width = 2.0f;
  static DockStyle from_current_style();
};

enum class DockActionKind : uint8_t {
  SetActive,   // surface, node, tab: show that tab and focus its leaf
  Close,       // panel (accepted by the viewer)
  Move,        // from, to_surface, to_node, zone, insert_at
  Resize,      // surface, node (a split), fraction
  Eject,       // from, rect
  MoveWindow,  // surface, rect (a window surface moved or resized by the user)
  Scroll,      // surface, node (a leaf), fraction: the tab bar's new scroll offset
};

struct DockAction {
  DockActionKind kind = DockActionKind::SetActive;
  PanelId panel;
  TabLocation from;
  size_t to_surface = 0;
  size_t to_node = 0;
  DropZone zone = DropZone::Center;
  std::optional<size_t> insert_at;
  float fraction = 0.5f;
  Rect rect;
};

struct DockFrame {
  std::vector<DockAction> actions;
  std::vector<Rect> areas;  // per surface, the area its tree was laid out in this frame
};

// Draws the dock inside the current ImGui window's remaining content region.
DockFrame draw_dock_area(const char* id, const DockState& dock, TabViewer& viewer, const DockSwitches& switches,
                         const DockStyle& style);
// Applies the actions in order, then stores the layout of every drawn surface. Returns
// whether the arrangement (tabs, splits, windows) changed.
bool apply_dock_actions(DockState& dock, const DockFrame& frame, const DockStyle& style);

// The drop zone under a point of a leaf: its tab bar or its centre gives Center, the outer
// quarter of each side that side (only when splits are allowed).
DropZone drop_zone_at(const Rect& leaf, Pos2 p, float tab_bar_height, bool allow_splits);
// The rectangle a drop in that zone would fill, for the preview.
Rect drop_preview_rect(const Rect& leaf, DropZone zone);

}  // namespace korvane::docking
