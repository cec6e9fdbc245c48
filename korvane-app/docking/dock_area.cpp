/*
 * Draws a dock state held const through ImGui and turns user input into a list of actions that a
 * separate call applies. draw_dock_area builds a DockDrawer for one frame: it reads back a drag in
 * flight, draws the main surface, then the window surfaces, and notes where each drawn leaf and
 * its tabs lie so a drop can be resolved last. apply_dock_actions must get the same dock state the
 * frame was drawn from, because actions name surfaces and nodes by index. Between frames, the drag
 * and the last active tab seen by each leaf live in ImGui's window storage.
 */
#include "korvane-app/docking/dock_area.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace korvane::docking {

// Hashes the kind and instance as eight raw bytes. Kinds without an instance put 0 in its place,
// so a leftover instance value on such a panel cannot give it a second id.
unsigned int TabViewer::tab_id(const PanelId& p) {
  const uint32_t key[2] = {static_cast<uint32_t>(p.kind), has_instance(p.kind) ? p.instance : 0};
  ImGui::PushID("korvane_dock_tab");
  const ImGuiID id = ImGui::GetID(reinterpret_cast<const char*>(key), reinterpret_cast<const char*>(key + 2));
  ImGui::PopID();
  return id;
}

// Switches not set here keep their defaults, so the context menu and the window collapse button
// stay on under a lock as well.
DockSwitches DockSwitches::for_lock(bool locked) {
  DockSwitches s;
  s.close_buttons = !locked;
  s.tabs_draggable = !locked;
  s.allow_splits = !locked;
  s.window_close_buttons = !locked;
  return s;
}

// Reads the style as it is at the call, so style changes must be pushed before it. separator_width
// is not derived and keeps its default.
DockStyle DockStyle::from_current_style() {
  const ImGuiStyle& st = ImGui::GetStyle();
  DockStyle d;
  d.tab_text = ImGui::GetColorU32(st.Colors[ImGuiCol_Text]);
  d.tab_bar_bg = ImGui::GetColorU32(st.Colors[ImGuiCol_MenuBarBg]);
  d.tab_bg = ImGui::GetColorU32(st.Colors[ImGuiCol_Tab]);
  d.tab_active_bg = ImGui::GetColorU32(st.Colors[ImGuiCol_TabActive]);
  d.tab_hovered_bg = ImGui::GetColorU32(st.Colors[ImGuiCol_TabHovered]);
  d.body_bg = ImGui::GetColorU32(st.Colors[ImGuiCol_WindowBg]);
  d.separator = ImGui::GetColorU32(st.Colors[ImGuiCol_Separator]);
  d.separator_hovered = ImGui::GetColorU32(st.Colors[ImGuiCol_SeparatorHovered]);
  ImVec4 drop = st.Colors[ImGuiCol_DragDropTarget];
  // A fixed low alpha, whatever the theme says, lets the leaf under the pointer show through the
  // preview.
  drop.w = 0.3f;
  d.drop_preview = ImGui::GetColorU32(drop);
  // Rounded so that the bar ends on a whole pixel. A 13 px font with 3 px frame padding gives 13 +
  // 6 + 4 = 23.
  d.tab_bar_height = std::round(ImGui::GetFontSize() + st.FramePadding.y * 2.0f + 4.0f);
  return d;
}

// Distances are fractions of the leaf, not pixels. In a 400 x 300 leaf at the origin with a 24 px
// bar, the point (60, 150) is 0.15 from the left and gives Left, while (200, 150) is 0.5 from
// every side and gives Center. The top quarter is measured from the leaf's top, so the bar takes
// its first 24 of 75 px.
DropZone drop_zone_at(const Rect& leaf, Pos2 p, float tab_bar_height, bool allow_splits) {
  if (!allow_splits || p.y < leaf.min.y + tab_bar_height) return DropZone::Center;
  const float w = leaf.width(), h = leaf.height();
  // A leaf without width or height counts as hit in the middle of that axis, which avoids a
  // division by zero and never picks an edge there.
  const float fx = w > 0 ? (p.x - leaf.min.x) / w : 0.5f;
  const float fy = h > 0 ? (p.y - leaf.min.y) / h : 0.5f;
  // The nearest edge within the outer quarter wins.
  struct Edge {
    float dist;
    DropZone zone;
  };
  // On equal distances min_element keeps the first entry, so a corner prefers Left or Right over
  // Top or Bottom.
  const Edge edges[] = {
      {fx, DropZone::Left}, {1 - fx, DropZone::Right}, {fy, DropZone::Top}, {1 - fy, DropZone::Bottom}};
  const Edge* best = std::min_element(std::begin(edges), std::end(edges),
                                      [](const Edge& a, const Edge& b) { return a.dist < b.dist; });
  return best->dist < 0.25f ? best->zone : DropZone::Center;
}

// An edge zone previews exactly half the leaf, matching the 0.5 fraction that move_tab passes to
// split_node. The divider gap is not subtracted.
Rect drop_preview_rect(const Rect& leaf, DropZone zone) {
  Rect r = leaf;
  const float cx = (leaf.min.x + leaf.max.x) * 0.5f, cy = (leaf.min.y + leaf.max.y) * 0.5f;
  switch (zone) {
    case DropZone::Left:
      r.max.x = cx;
      break;
    case DropZone::Right:
      r.min.x = cx;
      break;
    case DropZone::Top:
      r.max.y = cy;
      break;
    case DropZone::Bottom:
      r.min.y = cy;
      break;
    case DropZone::Center:
      break;
  }
  return r;
}

namespace {

ImVec2 iv(Pos2 p) { return {p.x, p.y}; }
Pos2 pv(ImVec2 p) { return {p.x, p.y}; }

constexpr float kTabPadX = 8.0f;
constexpr float kCloseSize = 14.0f;

// What finish_drag needs to know about a leaf drawn this frame. The indices refer to the dock
// state as drawn and go stale once actions are applied.
struct LeafHit {
  size_t surface;
  size_t node;
  Rect rect;
  std::vector<float> tab_edges;  // left edge of each tab, then the end of the last
};

// The drag in flight, kept in the host window's storage between frames.
struct DragState {
  bool active = false;
  TabLocation from;
  PanelId panel;
};

// Lives for a single frame and keeps references to the caller's arguments, so it must not outlast
// the draw call. run() moves the result out and is therefore good for one call.
class DockDrawer {
 public:
  DockDrawer(const DockState& dock, TabViewer& viewer, const DockSwitches& sw, const DockStyle& style, ImGuiID id)
      : dock_(dock), viewer_(viewer), sw_(sw), style_(style), id_(id) {}

  DockFrame run();

 private:
  void draw_tree(size_t surface, Rect area, ImDrawList* dl);
  void draw_leaf(size_t surface, size_t node, const Rect& r, ImDrawList* dl);
  void draw_splitter(size_t surface, size_t node, const Rect& r, float fraction, bool horizontal, ImDrawList* dl);
  void request_close(const PanelId& p, const TabLocation& at);
  void load_drag();
  void store_drag();
  void finish_drag();

  const DockState& dock_;
  TabViewer& viewer_;
  const DockSwitches& sw_;
  const DockStyle& style_;
  ImGuiID id_;
  DockFrame out_;
  std::vector<LeafHit> leaves_;
  DragState drag_;
  Rect main_area_;
};

// The drag takes six integer slots, id_ + 1 to id_ + 6, in the host window's storage. store_drag
// writes the same slots, so the two must change together and both must run while the host window
// is the current one.
void DockDrawer::load_drag() {
  ImGuiStorage* st = ImGui::GetStateStorage();
  drag_.active = st->GetInt(id_ + 1, 0) != 0;
  if (!drag_.active) return;
  drag_.from = {static_cast<size_t>(st->GetInt(id_ + 2)), static_cast<size_t>(st->GetInt(id_ + 3)),
                static_cast<size_t>(st->GetInt(id_ + 4))};
  drag_.panel = {static_cast<PanelKind>(st->GetInt(id_ + 5)), static_cast<uint32_t>(st->GetInt(id_ + 6))};
  // A drag whose tab is no longer where it started (the dock changed) is dropped.
  const auto at = find_tab(dock_, drag_.panel);
  if (!at || !(*at == drag_.from)) drag_.active = false;
}

void DockDrawer::store_drag() {
  ImGuiStorage* st = ImGui::GetStateStorage();
  st->SetInt(id_ + 1, drag_.active ? 1 : 0);
  st->SetInt(id_ + 2, static_cast<int>(drag_.from.surface));
  st->SetInt(id_ + 3, static_cast<int>(drag_.from.node));
  st->SetInt(id_ + 4, static_cast<int>(drag_.from.tab));
  st->SetInt(id_ + 5, static_cast<int>(drag_.panel.kind));
  st->SetInt(id_ + 6, static_cast<int>(drag_.panel.instance));
}

// Order matters here: the drag is loaded before the tabs that show it as highlighted, finish_drag
// needs the leaves of every surface, and store_drag comes last so that an ended drag is not picked
// up again in the next frame.
DockFrame DockDrawer::run() {
  load_drag();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  main_area_ = Rect{pv(pos), {pos.x + std::max(avail.x, 1.0f), pos.y + std::max(avail.y, 1.0f)}};
  // Surfaces that are not drawn, such as a collapsed window, keep this value, and
  // apply_dock_actions lays out only areas with a positive width.
  out_.areas.assign(dock_.surfaces.size(), Rect::nothing());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImGui::PushID(static_cast<int>(id_));
  if (!dock_.surfaces.empty() && dock_.surfaces[0].kind != SurfaceKind::Empty) draw_tree(0, main_area_, dl);
  out_.areas.empty() ? void() : void(out_.areas[0] = main_area_);
  ImGui::Dummy(avail);
  // Windows of ejected tabs, over the main area.
  for (size_t s = 1; s < dock_.surfaces.size(); ++s) {
    const Surface& sf = dock_.surfaces[s];
    if (sf.kind != SurfaceKind::Window || sf.tree.nodes.empty()) continue;
    const WindowState& w = sf.window;
    // A pending position or size is forced on the window. The remembered rectangle is used only
    // when the window appears, so the user can move it freely afterwards.
    if (w.next_position)
      ImGui::SetNextWindowPos(iv(*w.next_position), ImGuiCond_Always);
    else if (w.screen_rect)
      ImGui::SetNextWindowPos(iv(w.screen_rect->min), ImGuiCond_Appearing);
    if (w.next_size)
      ImGui::SetNextWindowSize({w.next_size->x, w.next_size->y}, ImGuiCond_Always);
    else if (w.screen_rect)
      ImGui::SetNextWindowSize({w.screen_rect->width(), w.screen_rect->height()}, ImGuiCond_Appearing);
    else
      ImGui::SetNextWindowSize({400, 300}, ImGuiCond_Appearing);
    // Title: the active tab of the first leaf.
    std::string title = "Window";
    for (const Node& n : sf.tree.nodes)
      if (n.is_leaf() && !n.tabs.empty()) {
        title = viewer_.title(n.tabs[std::min<size_t>(n.active, n.tabs.size() - 1)]);
        break;
      }
    char wid[48];
    // ImGui takes a window's identity from the part after ###, so the visible title can follow the
    // active tab without ImGui seeing a new window. The surface index is part of that identity,
    // which is one reason emptied surfaces keep their slot.
    snprintf(wid, sizeof wid, "###dockwin_%u_%zu", id_, s);
    title += wid;
    bool open = true;
    ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    if (!sw_.window_collapse_buttons) flags |= ImGuiWindowFlags_NoCollapse;
    if (ImGui::Begin(title.c_str(), sw_.window_close_buttons ? &open : nullptr, flags)) {
      const ImVec2 wp = ImGui::GetCursorScreenPos();
      const ImVec2 wa = ImGui::GetContentRegionAvail();
      const Rect area{pv(wp), {wp.x + std::max(wa.x, 1.0f), wp.y + std::max(wa.y, 1.0f)}};
      out_.areas[s] = area;
      draw_tree(s, area, ImGui::GetWindowDrawList());
      ImGui::Dummy(wa);
    }
    const ImVec2 p = ImGui::GetWindowPos(), sz = ImGui::GetWindowSize();
    const Rect now{pv(p), {p.x + sz.x, p.y + sz.y}};
    // Also sent while a forced position or size is pending, even if nothing moved: applying the
    // action is what clears the pending values. Without that the window would be pinned in place
    // in each frame.
    if (!w.screen_rect || !(*w.screen_rect == now) || w.next_position || w.next_size) {
      DockAction a;
      a.kind = DockActionKind::MoveWindow;
      a.to_surface = s;
      a.rect = now;
      out_.actions.push_back(a);
    }
    ImGui::End();
    if (!open) {
      // Closing the window closes each of its tabs that may be closed.
      for (size_t n = 0; n < sf.tree.nodes.size(); ++n)
        if (sf.tree.nodes[n].is_leaf())
          for (size_t k = 0; k < sf.tree.nodes[n].tabs.size(); ++k) {
            const PanelId& pid = sf.tree.nodes[n].tabs[k];
            // Several closes from one window can share a frame because applying them looks each
            // panel up again and does not rely on this location. Tabs that may not be closed stay,
            // and the window stays with them.
            if (viewer_.closeable(pid)) request_close(pid, TabLocation{s, n, k});
          }
    }
  }
  finish_drag();
  ImGui::PopID();
  store_drag();
  return std::move(out_);
}

void DockDrawer::draw_tree(size_t surface, Rect area, ImDrawList* dl) {
  const Tree& t = dock_.surfaces[surface].tree;
  // The gap is twice the separator width because draw_splitter paints one width to each side of
  // the split line. layout_tree is later given the same value, so stored and drawn rectangles
  // agree.
  const std::vector<Rect> rects = node_rects(t, area, style_.separator_width * 2.0f);
  ImGui::PushID(static_cast<int>(surface));
  for (size_t i = 0; i < t.nodes.size(); ++i) {
    const Node& n = t.nodes[i];
    if (n.is_leaf()) draw_leaf(surface, i, rects[i], dl);
  }
  for (size_t i = 0; i < t.nodes.size(); ++i) {
    const Node& n = t.nodes[i];
    if (n.is_split()) draw_splitter(surface, i, rects[i], n.fraction, n.kind == NodeKind::Horizontal, dl);
  }
  ImGui::PopID();
}

// The viewer is asked once, at the moment of the click. A refusal turns into SetActive, which
// brings the tab forward instead of doing nothing.
void DockDrawer::request_close(const PanelId& p, const TabLocation& at) {
  DockAction a;
  a.panel = p;
  a.from = at;
  if (viewer_.on_close(p)) {
    a.kind = DockActionKind::Close;
  } else {
    a.kind = DockActionKind::SetActive;
  }
  out_.actions.push_back(a);
}

// Tab widths for a bar: the widest titles give up room first, down to a few letters each.
// Returns the text width each tab gets.
std::vector<float> fit_tab_text(const std::vector<float>& text, const std::vector<float>& extra, float room,
                                float min_text) {
  // Caps all titles at one common width, so short titles keep theirs. With texts 100, 60 and 20,
  // extras of 16 and room 191, the full bar needs 231. Extras and the 1 px spacing take 51,
  // leaving 140 for text, so the cap closes in on 60 and the widths become about 60, 60 and 20.
  std::vector<float> fit = text;
  float total = 0.0f;
  for (size_t k = 0; k < text.size(); ++k) total += text[k] + extra[k] + 1.0f;
  if (text.empty() || total <= room) return fit;
  // The largest cap on text width whose bar fits, found by halving.
  float lo = min_text, hi = *std::max_element(text.begin(), text.end());
  for (int i = 0; i < 24 && hi - lo > 0.5f; ++i) {
    const float cap = (lo + hi) * 0.5f;
    float t = 0.0f;
    for (size_t k = 0; k < text.size(); ++k) t += std::min(text[k], cap) + extra[k] + 1.0f;
    (t <= room ? lo : hi) = cap;
  }
  for (float& w : fit) w = std::min(w, lo);
  return fit;
}

// Works in steps that depend on each other: measure titles, fit them, settle the scroll offset,
// place the tabs, then draw the active tab's body. The offset must be final before the first tab
// is placed.
void DockDrawer::draw_leaf(size_t surface, size_t node, const Rect& r, ImDrawList* dl) {
  const Node& leaf = dock_.surfaces[surface].tree.nodes[node];
  // A leaf without area is not drawn and leaves no LeafHit, so nothing can be dropped on it.
  if (r.width() <= 0 || r.height() <= 0) return;
  ImGui::PushID(static_cast<int>(node));
  const float bar_h = std::min(style_.tab_bar_height, r.height());
  const Rect bar{r.min, {r.max.x, r.min.y + bar_h}};
  dl->AddRectFilled(iv(bar.min), iv(bar.max), style_.tab_bar_bg);
  LeafHit hit{surface, node, r, {}};
  const size_t active = leaf.tabs.empty() ? 0 : std::min<size_t>(leaf.active, leaf.tabs.size() - 1);

  // Titles shrink (with an ellipsis) before the bar scrolls; past that, arrows at its right end.
  std::vector<std::string> titles;
  std::vector<float> text_w, extra_w;
  for (const PanelId& p : leaf.tabs) {
    titles.push_back(viewer_.title(p));
    text_w.push_back(ImGui::CalcTextSize(titles.back().c_str()).x);
    // For a closeable tab this is 8 + 8 + 14 + 2 = 32. With a 50 px title the tab is 82 wide: text
    // from 8 to 58, a 2 px space, the cross from 60 to 74, then 8 px of padding. The position of
    // the close button below relies on this sum.
    extra_w.push_back(kTabPadX * 2.0f + (sw_.close_buttons && viewer_.closeable(p) ? kCloseSize + 2.0f : 0.0f));
  }
  const float min_text = ImGui::GetFontSize() * 3.0f;
  std::vector<float> shown_w = fit_tab_text(text_w, extra_w, bar.width(), min_text);
  float strip_w = 0.0f;
  for (size_t k = 0; k < shown_w.size(); ++k) strip_w += shown_w[k] + extra_w[k] + 1.0f;
  // The half pixel absorbs rounding in the summed widths, so a bar that just fits does not grow
  // arrows.
  const bool overflow = strip_w > bar.width() + 0.5f;
  // Each arrow takes at most a quarter of the bar, which leaves at least half of it for tabs in a
  // very narrow leaf.
  const float arrow_w = overflow ? std::min(bar_h, bar.width() * 0.25f) : 0.0f;
  const Rect strip{bar.min, {bar.max.x - arrow_w * 2.0f, bar.max.y}};
  // Holds one entry more than there are tabs, so starts[k + 1] is valid for the last tab too.
  std::vector<float> starts{0.0f};  // offset of each tab from the strip's start, then the end
  for (size_t k = 0; k < shown_w.size(); ++k) starts.push_back(starts.back() + shown_w[k] + extra_w[k] + 1.0f);
  const float max_scroll = std::max(0.0f, strip_w - strip.width());
  float scroll = std::clamp(std::isfinite(leaf.scroll) ? leaf.scroll : 0.0f, 0.0f, max_scroll);
  // A tab that became active (by a click, a restore or an apply step) is brought into view.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID seen_key = ImGui::GetID("##active_seen");
  const unsigned int active_id = leaf.tabs.empty() ? 0u : viewer_.tab_id(leaf.tabs[active]);
  // The scroll is adjusted only when the active tab differs from the one seen last. Doing it in
  // every frame would pull the view back whenever the user scrolls the active tab out of sight.
  if (!leaf.tabs.empty() && storage->GetInt(seen_key, 0) != static_cast<int>(active_id)) {
    storage->SetInt(seen_key, static_cast<int>(active_id));
    if (starts[active] < scroll) scroll = starts[active];
    // With a 200 px strip at scroll 0 and a tab from 250 to 350, the scroll becomes min(250, 150)
    // = 150 and the tab ends flush right. A tab wider than the strip shows its left edge instead.
    if (starts[active + 1] > scroll + strip.width())
      scroll = std::min(starts[active], starts[active + 1] - strip.width());
  }
  if (overflow && ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(iv(bar.min), iv(bar.max))) {
    const ImGuiIO& io = ImGui::GetIO();
    const float wheel = io.MouseWheelH != 0.0f ? io.MouseWheelH : io.MouseWheel;
    scroll -= wheel * ImGui::GetFontSize() * 3.0f;
  }
  if (overflow) {
    // One tab per click: the left arrow to the start of the tab before the view, the right to the next one.
    ImGui::SetCursorScreenPos({strip.max.x, bar.min.y});
    if (ImGui::InvisibleButton("##tabs_left", {arrow_w, bar_h})) {
      // With starts 0, 80, 160 and 240, scroll 100 goes left to 80, and from 80 to 0. The half
      // pixel keeps a start the view already sits on from being chosen again.
      float to = 0.0f;
      for (float s : starts)
        if (s < scroll - 0.5f) to = s;
      scroll = to;
    }
    const bool left_hot = ImGui::IsItemHovered();
    ImGui::SetCursorScreenPos({strip.max.x + arrow_w, bar.min.y});
    if (ImGui::InvisibleButton("##tabs_right", {arrow_w, bar_h})) {
      for (float s : starts)
        if (s > scroll + 0.5f) {
          scroll = s;
          break;
        }
    }
    const bool right_hot = ImGui::IsItemHovered();
    const float cy = bar.min.y + bar_h * 0.5f, e = std::min(arrow_w, bar_h) * 0.2f;
    for (int side = 0; side < 2; ++side) {
      const float x0 = strip.max.x + arrow_w * side;
      if (side == 0 ? left_hot : right_hot)
        dl->AddRectFilled({x0, bar.min.y}, {x0 + arrow_w, bar.max.y}, style_.tab_hovered_bg, 2.0f);
      const float cx = x0 + arrow_w * 0.5f, d = side == 0 ? -e : e;
      dl->AddTriangleFilled({cx + d, cy}, {cx - d, cy - e * 1.5f}, {cx - d, cy + e * 1.5f}, style_.tab_text);
    }
  }
  // The wheel and the arrows may have run past either end, and the right arrow can even pick the
  // end of the last tab, so the limits are applied once more here.
  scroll = std::clamp(scroll, 0.0f, max_scroll);
  // An unusable stored scroll stays as read until the strip really scrolls: its text is kept.
  if (scroll != (std::isfinite(leaf.scroll) ? leaf.scroll : 0.0f)) {
    DockAction a;
    a.kind = DockActionKind::Scroll;
    a.to_surface = surface;
    a.to_node = node;
    a.fraction = scroll;
    out_.actions.push_back(a);
  }

  // Tabs outside the strip take no clicks: the clip rect bounds both painting and hovering.
  ImGui::PushClipRect(iv(strip.min), iv(strip.max), true);
  ImGui::PushStyleColor(ImGuiCol_Text, style_.tab_text);
  float x = strip.min.x - scroll;
  for (size_t k = 0; k < leaf.tabs.size(); ++k) {
    const PanelId& p = leaf.tabs[k];
    const std::string& title = titles[k];
    const bool closeable = sw_.close_buttons && viewer_.closeable(p);
    const float w = shown_w[k] + extra_w[k];
    // Recorded before the visibility test below, so that hidden tabs also have an edge and indices
    // into tab_edges match tab indices.
    hit.tab_edges.push_back(x);
    if (x + w < strip.min.x || x > strip.max.x) {
      x += w + 1.0f;
      continue;
    }
    const ImVec2 tmin{x, bar.min.y}, tmax{x + w, bar.max.y};
    const TabLocation at{surface, node, k};
    ImGui::PushID(static_cast<int>(viewer_.tab_id(p)));
    // The close button is submitted first so that it, not the tab under it, takes the click.
    const ImVec2 cmin{tmax.x - kTabPadX - kCloseSize, bar.min.y + (bar_h - kCloseSize) * 0.5f};
    bool close_hovered = false;
    if (closeable) {
      ImGui::SetCursorScreenPos(cmin);
      if (ImGui::InvisibleButton("##close", {kCloseSize, kCloseSize})) request_close(p, at);
      close_hovered = ImGui::IsItemHovered();
    }
    ImGui::SetCursorScreenPos(tmin);
    // The right button is accepted too, so a right click also activates the tab. This must stay
    // the last item submitted before the popup below, which attaches to the previous item.
    ImGui::InvisibleButton("##tab", {w, bar_h}, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const bool hovered = ImGui::IsItemHovered();
    const bool dragged_here = drag_.active && drag_.from == at;
    if (ImGui::IsItemActivated() && k != active) {
      DockAction a;
      a.kind = DockActionKind::SetActive;
      a.panel = p;
      a.from = at;
      out_.actions.push_back(a);
    }
    // Starts only after the pointer has moved past ImGui's drag distance, so a plain click just
    // selects. From then on the drag lives in drag_ and goes on even if this tab is scrolled out
    // of the strip and no longer submitted.
    if (sw_.tabs_draggable && !drag_.active && ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
      drag_.active = true;
      drag_.from = at;
      drag_.panel = p;
    }
    // The tab text colour is taken off while the menu is drawn, so that the menu uses the theme's
    // own text colour, and is pushed again afterwards to keep the push and pop counts even.
    ImGui::PopStyleColor();
    if (sw_.context_menus && ImGui::BeginPopupContextItem("##tabmenu")) {
      viewer_.context_menu(p);
      // Ejecting the sole tab of a window would only produce another window with the same tab, so
      // the entry is left out there.
      const bool only_tab_of_window =
          surface != 0 && leaf.tabs.size() == 1 && dock_.surfaces[surface].tree.nodes.size() == 1;
      if (!only_tab_of_window && ImGui::Selectable(dock_.translations.tab_context_menu.eject_button.c_str())) {
        DockAction a;
        a.kind = DockActionKind::Eject;
        a.panel = p;
        a.from = at;
        const ImVec2 m = ImGui::GetMousePos();
        a.rect = Rect{{m.x, m.y}, {m.x + 400.0f, m.y + 300.0f}};
        out_.actions.push_back(a);
      }
      if (viewer_.closeable(p) && ImGui::Selectable(dock_.translations.tab_context_menu.close_button.c_str()))
        request_close(p, at);
      ImGui::EndPopup();
    }
    ImGui::PushStyleColor(ImGuiCol_Text, style_.tab_text);
    const uint32_t bg = k == active               ? style_.tab_active_bg
                        : hovered || dragged_here ? style_.tab_hovered_bg
                                                  : style_.tab_bg;
    dl->AddRectFilled(tmin, tmax, bg, 3.0f, ImDrawFlags_RoundCornersTop);
    const float text_y = bar.min.y + (bar_h - ImGui::GetFontSize()) * 0.5f;
    const ImVec2 tpos{x + kTabPadX, text_y};
    const float text_end = tpos.x + shown_w[k];
    ImGui::RenderTextEllipsis(dl, tpos, {text_end + 1.0f, bar.max.y}, text_end + 1.0f, text_end + 1.0f, title.c_str(),
                              nullptr, nullptr);
    if (closeable) {
      const ImVec2 c{cmin.x + kCloseSize * 0.5f, cmin.y + kCloseSize * 0.5f};
      const float e = kCloseSize * 0.25f;
      if (close_hovered)
        dl->AddRectFilled(cmin, {cmin.x + kCloseSize, cmin.y + kCloseSize}, style_.tab_hovered_bg, 2.0f);
      if (hovered || close_hovered || k == active) {
        dl->AddLine({c.x - e, c.y - e}, {c.x + e, c.y + e}, style_.tab_text, 1.2f);
        dl->AddLine({c.x + e, c.y - e}, {c.x - e, c.y + e}, style_.tab_text, 1.2f);
      }
    }
    ImGui::PopID();
    x += w + 1.0f;
  }
  ImGui::PopStyleColor();
  hit.tab_edges.push_back(x);
  ImGui::PopClipRect();
  if (!leaf.tabs.empty()) {
    const PanelId& p = leaf.tabs[active];
    const Rect vp = leaf_viewport(r, bar_h);
    if (vp.height() > 0) {
      ImGui::SetCursorScreenPos(iv(vp.min));
      ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings;
      if (!viewer_.scroll_bars(p))
        flags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
      else
        flags |= ImGuiWindowFlags_HorizontalScrollbar;
      // The body's own fill: the host area behind the dock draws none.
      dl->AddRectFilled(iv(vp.min), iv(vp.max), style_.body_bg);
      // The child id comes from the tab, so tabs sharing a leaf do not share one scroll position.
      // EndChild has to run even when BeginChild returns false.
      if (ImGui::BeginChild(viewer_.tab_id(p), {vp.width(), vp.height()}, false, flags)) viewer_.body(p);
      ImGui::EndChild();
    }
  }
  // Kept in drawing order, which finish_drag uses as front-to-back information.
  leaves_.push_back(std::move(hit));
  ImGui::PopID();
}

// r is the rectangle of the whole split, not of the divider. At width 400, fraction 0.25 and
// separator width 2, the band runs from 98 to 102, exactly the gap node_rects leaves with a gap of
// 4.
void DockDrawer::draw_splitter(size_t surface, size_t node, const Rect& r, float fraction, bool horizontal,
                               ImDrawList* dl) {
  const float sw = style_.separator_width;
  // Must treat bad fractions the same way node_rects does, or the divider would be drawn away from
  // the gap.
  const float f = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.5f;
  Rect band = r;
  if (horizontal) {
    const float x = r.min.x + r.width() * f;
    band.min.x = x - sw;
    band.max.x = x + sw;
  } else {
    const float y = r.min.y + r.height() * f;
    band.min.y = y - sw;
    band.max.y = y + sw;
  }
  if (band.width() <= 0 || band.height() <= 0) return;
  ImGui::PushID(static_cast<int>(surface * 100003 + node));
  ImGui::SetCursorScreenPos(iv(band.min));
  ImGui::InvisibleButton("##split", {band.width(), band.height()});
  const bool hot = ImGui::IsItemHovered() || ImGui::IsItemActive();
  if (hot) ImGui::SetMouseCursor(horizontal ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
  dl->AddRectFilled(iv(band.min), iv(band.max), hot ? style_.separator_hovered : style_.separator);
  // The zero threshold makes the divider follow the pointer from the press on, without the
  // distance a tab drag needs.
  if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
    const ImVec2 m = ImGui::GetMousePos();
    const float span = horizontal ? r.width() : r.height();
    const float off = horizontal ? m.x - r.min.x : m.y - r.min.y;
    DockAction a;
    a.kind = DockActionKind::Resize;
    a.to_surface = surface;
    a.to_node = node;
    // Keeps 5% of the span for each side, so a 400 px split can be dragged between 20 and 380 and
    // neither child vanishes.
    a.fraction = span > 0 ? std::clamp(off / span, 0.05f, 0.95f) : f;
    out_.actions.push_back(a);
  }
  ImGui::PopID();
}

// Runs after all surfaces are drawn. While the button is held it only shows the preview; on
// release it emits at most one action and ends the drag.
void DockDrawer::finish_drag() {
  if (!drag_.active) return;
  const Pos2 m = pv(ImGui::GetMousePos());
  // Windows lie over the main area: the last drawn leaf under the pointer wins.
  const LeafHit* target = nullptr;
  for (auto it = leaves_.rbegin(); it != leaves_.rend(); ++it)
    if (it->rect.contains(m)) {
      target = &*it;
      break;
    }
  DropZone zone = DropZone::Center;
  std::optional<size_t> insert_at;
  if (target) {
    zone = drop_zone_at(target->rect, m, style_.tab_bar_height, sw_.allow_splits);
    if (zone == DropZone::Center && m.y < target->rect.min.y + style_.tab_bar_height) {
      const auto& e = target->tab_edges;
      // Counts the tabs whose middle lies left of the pointer. With edges 0, 100 and 180, x = 60
      // is past 50 but not past 140, giving index 1. The index refers to the list with the dragged
      // tab still in it; move_tab corrects for that.
      size_t k = 0;
      while (k + 1 < e.size() && m.x > (e[k] + e[k + 1]) * 0.5f) ++k;
      insert_at = k;
    }
    const Rect preview = insert_at
                             ? Rect{target->rect.min, {target->rect.max.x, target->rect.min.y + style_.tab_bar_height}}
                             : drop_preview_rect(target->rect, zone);
    ImGui::GetForegroundDrawList()->AddRectFilled(iv(preview.min), iv(preview.max), style_.drop_preview);
  }
  if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) return;
  DockAction a;
  a.panel = drag_.panel;
  a.from = drag_.from;
  if (target) {
    a.kind = DockActionKind::Move;
    a.to_surface = target->surface;
    a.to_node = target->node;
    a.zone = zone;
    a.insert_at = insert_at;
    out_.actions.push_back(a);
  } else if (sw_.allow_splits && !main_area_.contains(m)) {
    // Released outside every leaf and outside the dock: a window of its own inside the main window.
    a.kind = DockActionKind::Eject;
    a.rect = Rect{m, {m.x + 400.0f, m.y + 300.0f}};
    out_.actions.push_back(a);
  }
  // Reached for any release, including one on a divider or in another spot that has no leaf, where
  // the drag ends without an action.
  drag_.active = false;
}

}  // namespace

DockFrame draw_dock_area(const char* id, const DockState& dock, TabViewer& viewer, const DockSwitches& switches,
                         const DockStyle& style) {
  DockDrawer drawer(dock, viewer, switches, style, ImGui::GetID(id));
  return drawer.run();
}

// A false result does not mean the dock is untouched: focus, divider fractions, scroll offsets and
// window rectangles are written without being reported as a change.
bool apply_dock_actions(DockState& dock, const DockFrame& frame, const DockStyle& style) {
  bool changed = false;
  for (const DockAction& a : frame.actions) {
    switch (a.kind) {
      case DockActionKind::SetActive: {
        // The tab is found by its panel: earlier actions of the frame may have moved it.
        focus_panel(dock, a.panel);
        break;
      }
      case DockActionKind::Close:
        changed |= remove_panel(dock, a.panel);
        break;
      case DockActionKind::Move: {
        const auto at = find_tab(dock, a.panel);
        // The move is dropped if an earlier action in the frame has already shifted the tab from
        // where the drag began.
        if (at && *at == a.from) changed |= move_tab(dock, a.from, a.to_surface, a.to_node, a.zone, a.insert_at);
        break;
      }
      case DockActionKind::Resize:
        // An earlier action may have reshaped the tree, so the index and the kind of node are
        // checked again before writing.
        if (a.to_surface < dock.surfaces.size()) {
          auto& nodes = dock.surfaces[a.to_surface].tree.nodes;
          if (a.to_node < nodes.size() && nodes[a.to_node].is_split()) nodes[a.to_node].fraction = a.fraction;
        }
        break;
      case DockActionKind::Eject: {
        const auto at = find_tab(dock, a.panel);
        if (at) {
          eject_tab(dock, *at, a.rect);
          changed = true;
        }
        break;
      }
      case DockActionKind::Scroll:
        if (a.to_surface < dock.surfaces.size()) {
          auto& nodes = dock.surfaces[a.to_surface].tree.nodes;
          if (a.to_node < nodes.size() && nodes[a.to_node].is_leaf()) nodes[a.to_node].scroll = a.fraction;
        }
        break;
      case DockActionKind::MoveWindow:
        if (a.to_surface < dock.surfaces.size() && dock.surfaces[a.to_surface].kind == SurfaceKind::Window) {
          WindowState& w = dock.surfaces[a.to_surface].window;
          w.screen_rect = a.rect;
          w.next_position.reset();
          w.next_size.reset();
          w.is_new = false;
        }
        break;
    }
  }
  // Laid out after all actions so that new splits get rectangles at once. A window just appended
  // by an eject has no entry in frame.areas and waits until it has been drawn.
  for (size_t s = 0; s < dock.surfaces.size() && s < frame.areas.size(); ++s) {
    const Rect& area = frame.areas[s];
    if (dock.surfaces[s].kind == SurfaceKind::Empty || !(area.width() > 0)) continue;
    layout_tree(dock.surfaces[s].tree, area, style.tab_bar_height, style.separator_width * 2.0f);
  }
  return changed;
}

}  // namespace korvane::docking
