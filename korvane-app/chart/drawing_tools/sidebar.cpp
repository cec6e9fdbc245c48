/*
 * Draws the tool column of one chart with Dear ImGui and handles its clicks, from scratch on every
 * frame. Static tables map tool numbers to categories and icons. drawing_sidebar walks down the
 * column with a running y, and each button is sensed, painted and then acted upon. Popups come in
 * a second pass, placed from the button rects kept in the first one. Nothing is held here between
 * frames: the picked tool and the panel flags live in ChartWindowState, the open popups in ImGui's
 * own stack, and the state at a button press in the window's storage.
 */
#include "korvane-app/chart/drawing_tools/sidebar.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "korvane-app/chart/drawing_tools/drawing_windows.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/hover_animation.h"
#include "korvane-app/ui/widgets/paint.h"

namespace korvane::chart::drawing_tools {

using drawing::DrawingTool;
using ui::Icon;

namespace {

// The order inside these arrays is the row order of the flyout, so it need not be numeric. The
// arrays together hold 1 to 85 once each, with 0 in none, so an active tool lights at most one
// category button.
constexpr DrawingTool kLines[] = {1, 3, 2, 4, 5, 12, 13, 9, 10, 11};
constexpr DrawingTool kChannels[] = {7, 6, 8};
constexpr DrawingTool kForks[] = {26, 27, 28};
constexpr DrawingTool kFib[] = {14, 15, 16, 17, 18, 23, 25, 19, 20, 22, 21, 24};
constexpr DrawingTool kGann[] = {29, 30, 31, 32};
constexpr DrawingTool kShapes[] = {33, 34, 35, 36, 38, 39, 37};
constexpr DrawingTool kBrushes[] = {40, 41};
constexpr DrawingTool kArrows[] = {47, 48, 49, 50, 51};
constexpr DrawingTool kText[] = {42, 43, 44, 45, 46, 53, 52};
constexpr DrawingTool kMeasure[] = {54, 55, 56, 57, 58, 59};
constexpr DrawingTool kCycles[] = {60, 61, 62};
constexpr DrawingTool kPatterns[] = {63, 64, 65, 66, 67, 68};
constexpr DrawingTool kSmc[] = {75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85};
constexpr DrawingTool kWyckoff[] = {69, 70, 71, 72, 73, 74};

// The id string names both the button and its flyout, so it has to be unique in the table. The
// tools spans point into the constant arrays above, which live as long as the program.
const DrawingCategory kCategories[] = {
    {"sb_cat_lines", 523, false, Icon::TrendLine, kLines},
    {"sb_cat_chan", 524, false, Icon::ParallelChannel, kChannels},
    {"sb_cat_fork", 525, true, Icon::Pitchfork, kForks},
    {"sb_cat_fib", 526, false, Icon::Fib, kFib},
    {"sb_cat_gann", 527, true, Icon::GannFan, kGann},
    {"sb_cat_shapes", 528, false, Icon::Shapes, kShapes},
    {"sb_cat_brushes", 529, false, Icon::Brush, kBrushes},
    {"sb_cat_arrows", 530, false, Icon::ArrowMarker, kArrows},
    {"sb_cat_text", 531, true, Icon::Text, kText},
    {"sb_cat_measure", 532, false, Icon::Measure, kMeasure},
    {"sb_cat_cycles", 533, false, Icon::CyclicLines, kCycles},
    {"sb_cat_patterns", 534, true, Icon::ElliottWave, kPatterns},
    {"sb_cat_smc", 535, false, Icon::OrderBlock, kSmc},
    {"sb_cat_wyckoff", 536, false, Icon::Wyckoff, kWyckoff},
};

ImU32 u32(kit::Color c) { return kit::to_imu32(c); }

// Hashes the chart id and the name without ImGui's ID stack, so the button pass and the popup pass
// get the same id whatever IDs are pushed, while two charts get different ones.
ImGuiID popup_id(std::uint32_t chart_id, const char* what) {
  return ImHashStr(what, 0, ImHashData(&chart_id, sizeof chart_id, 0x5d1eba));
}

// Looks at the bottom level of the popup stack only: a popup opened from inside another one is not
// reported.
bool popup_open(ImGuiID id) {
  ImGuiContext& g = *GImGui;
  return g.OpenPopupStack.Size > 0 && g.OpenPopupStack[0].PopupId == id;
}

// Toggles a popup from its button. The press on the button may already have closed the popup
// (a press outside a popup closes it), so the state at the press decides.
void toggle_from_button(ImGuiID button, ImGuiID popup, bool hovered, bool clicked) {
  // The press and the click usually fall on different frames, so the answer has to outlive the
  // frame. The key is the button id with some bits flipped, which keeps it apart from a value
  // stored under the plain id.
  ImGuiStorage* store = ImGui::GetStateStorage();
  const ImGuiID key = button ^ 0x5eedu;
  if (hovered && ImGui::IsMouseClicked(0)) store->SetBool(key, popup_open(popup));
  if (!clicked) return;
  // If the popup was open at the press, this click means close, and there may be nothing left to
  // close. With no press recorded the default is false, and the click opens the popup.
  if (store->GetBool(key, false)) {
    if (popup_open(popup)) ImGui::ClosePopupToLevel(0, true);
  } else {
    ImGui::OpenPopupEx(popup);
  }
}

struct ButtonResult {
  bool clicked = false, hovered = false;
};

// Works on a rect given by the caller and never advances ImGui's layout cursor. When ItemAdd turns
// the item down, as it does for one fully outside the window's clip area, both flags stay false
// and the caller goes on as for an idle button.
ButtonResult sense(ImGuiID id, const ImRect& r) {
  ButtonResult out;
  if (!ImGui::ItemAdd(r, id)) return out;
  bool held = false;
  out.clicked = ImGui::ButtonBehavior(r, id, &out.hovered, &held);
  if (out.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return out;
}

void tooltip(bool hovered, std::string_view text) {
  if (hovered && !text.empty()) {
    ImGui::BeginTooltip();
    // The end pointer is passed because a string_view need not end in a zero byte.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
  }
}

// Tests against the clip rect on top of the draw list's stack, so the result is about the column
// only between the PushClipRect and PopClipRect of drawing_sidebar.
bool clip_shows(const ImDrawList* dl, const ImRect& r) {
  return ImRect(dl->GetClipRectMin(), dl->GetClipRectMax()).Overlaps(r);
}

void paint_button(ImDrawList* dl, const ImRect& r, ImGuiID id, bool hovered, bool active, Icon icon, bool chevron,
                  const ui::ThemeColors& t) {
  // Has to come before the clip test below, since this call is what moves the button's fade
  // forward.
  const ui::SidebarButtonColors colors = ui::animated_sidebar_button_colors(id, hovered, active, t);
  const ui::Color tint = colors.icon;
  // A short column clips its lower buttons whole: their fades run on, nothing is painted.
  if (!clip_shows(dl, r)) return;
  dl->AddRectFilled(r.Min, r.Max, u32(colors.fill), 4.0f);
  if (colors.indicator_alpha > 0)
    dl->AddRectFilled(ImVec2(r.Min.x + 1, r.Min.y + 3), ImVec2(r.Min.x + 3.5f, r.Max.y - 3),
                      u32(kit::at_alpha(t.accent, colors.indicator_alpha)), 2.0f);
  // Half the button height within 13 to 17: a 22 point button gets a 13 point icon, a 32 point one
  // gets 16.
  const float side = std::clamp(r.GetHeight() / 2, 13.0f, 17.0f);
  const ImVec2 c = r.GetCenter();
  ui::paint_icon(dl, ImVec2(c.x - side / 2, c.y - side / 2), ImVec2(c.x + side / 2, c.y + side / 2), icon, tint);
  // Two short strokes meeting 5 points in from the bottom right corner, forming a small "v" that
  // marks a button with a menu.
  if (chevron) {
    const ImU32 cc = u32(kit::fade(tint, 0.55f));
    dl->AddLine(ImVec2(r.Max.x - 7.2f, r.Max.y - 6.2f), ImVec2(r.Max.x - 5, r.Max.y - 5), cc, 1.0f);
    dl->AddLine(ImVec2(r.Max.x - 5, r.Max.y - 5), ImVec2(r.Max.x - 2.8f, r.Max.y - 6.2f), cc, 1.0f);
  }
}

bool in_category(const DrawingCategory& c, DrawingTool t) {
  return std::find(c.tools.begin(), c.tools.end(), t) != c.tools.end();
}

// Sets position and style for the next window, so BeginPopupEx has to follow directly. Each call
// needs one popup_frame_end, also when BeginPopupEx returns false.
void popup_frame_begin(const char* name, ImVec2 pos, const ui::ThemeColors& t) {
  ImGui::SetNextWindowPos(pos);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, u32(t.bg1));
  ImGui::PushStyleColor(ImGuiCol_Border, u32(t.border1));
  (void)name;
}

// Under a popup, in the chart's own list (below the popup's window).
void popup_shadow(const ImRect& popup) {
  // Callers run this after EndPopup, when the current window is the chart's again; before it, the
  // shadow would land in the popup's own list.
  ui::paint_shadow(ImGui::GetWindowDrawList(), popup.Min, popup.Max, ImVec2(4, 8), 24.0f, ui::Color{0, 0, 0, 140},
                   10.0f, true);
}

void popup_frame_end() {
  // The counts match the two colours and three style variables pushed by popup_frame_begin and
  // have to change together with them.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
}

// Fills an open popup in two passes: the first builds and measures all labels, the second lays out
// the rows, because every row needs the final width. Has to run between BeginPopupEx and EndPopup,
// as it draws into the current window and closes the current popup.
void category_flyout(const DrawingCategory& cat, ui::Language lang, const ui::ThemeColors& t, ChartWindowState& w) {
  ImFont* row_font = ui::find_font(ui::FontFamily::Proportional, 11.0f);
  if (row_font == nullptr) row_font = ImGui::GetFont();
  std::vector<std::string> labels;
  float widest = 0;
  for (DrawingTool tool : cat.tools) {
    std::string label(ui::tr(ui::TextKey{drawing::tool_label_key(tool)}, lang));
    // The shortcut becomes part of the label, so the width measured next already has room for it.
    if (const char* sc = drawing_tool_shortcut(tool); sc[0] != '\0') label += std::string("  ") + sc;
    widest = std::max(widest, row_font->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, label.c_str()).x);
    labels.push_back(std::move(label));
  }
  const std::string title(ui::tr(ui::TextKey{cat.title_key}, lang));
  const float title_w = row_font->CalcTextSizeA(9.0f, FLT_MAX, 0.0f, title.c_str()).x;
  // 29 is where the label starts in a row (icon from 6 to 21, then a gap of 8) and 12 is the right
  // margin. A widest label of 100.3 gives ceil(141.3) = 142; a title wider than the rows takes
  // over.
  const float width = std::max(std::ceil(29 + widest + 12), title_w + 12);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImGui::Dummy(ImVec2(width, 2));
  ImGui::PushFont(ui::find_font(ui::FontFamily::Proportional, 9.0f) ? ui::find_font(ui::FontFamily::Proportional, 9.0f)
                                                                    : ImGui::GetFont());
  ImGui::PushStyleColor(ImGuiCol_Text, u32(t.text3));
  ImGui::TextUnformatted(title.c_str());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  ImGui::Dummy(ImVec2(width, 3));
  for (std::size_t i = 0; i < cat.tools.size(); ++i) {
    const DrawingTool tool = cat.tools[i];
    // All rows use the name "row", so the tool number is what keeps their ids apart.
    ImGui::PushID(static_cast<int>(tool));
    // Read before InvisibleButton, which moves the cursor to the next row; the painting below
    // needs this row's corner.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("row", ImVec2(width, 26));
    const bool hovered = ImGui::IsItemHovered();
    const bool active = w.drawings.tool == tool;
    if (active)
      dl->AddRectFilled(p, ImVec2(p.x + width, p.y + 26), u32(t.bg2), 4.0f);
    else if (hovered) {
      ui::Color c = t.bg2;
      c.a = 160;
      dl->AddRectFilled(p, ImVec2(p.x + width, p.y + 26), u32(c), 4.0f);
    }
    const ui::Color tint = active ? t.accent_h : hovered ? t.text0 : t.text1;
    // A 15 point icon in a 26 point row leaves 5.5 above and below.
    ui::paint_icon(dl, ImVec2(p.x + 6, p.y + 5.5f), ImVec2(p.x + 21, p.y + 20.5f), drawing_tool_icon(tool), tint);
    const ImVec2 ts = row_font->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, labels[i].c_str());
    dl->AddText(row_font, 11.0f, ImVec2(p.x + 29, p.y + (26 - ts.y) / 2), u32(tint), labels[i].c_str());
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (clicked) {
      set_chart_drawing_tool(w, tool);
      ImGui::CloseCurrentPopup();
    }
    ImGui::PopID();
  }
  ImGui::Dummy(ImVec2(width, 2));
}

}  // namespace

std::span<const DrawingCategory> drawing_categories() { return kCategories; }

// The table is indexed by tool number, so its order has to follow the numbering and a new tool
// needs its entry at the matching place. For example 4 gives HorizontalLine. Numbers past the end
// fall back to the Select icon.
ui::Icon drawing_tool_icon(DrawingTool tool) {
  static constexpr Icon kIcons[drawing::kToolCount] = {
      Icon::Select,
      Icon::TrendLine,
      Icon::Extended,
      Icon::Ray,
      Icon::HorizontalLine,
      Icon::VerticalLine,
      Icon::HorizontalRay,
      Icon::ParallelChannel,
      Icon::ParallelChannel,
      Icon::PriceRange,
      Icon::DateRange,
      Icon::PriceRange,
      Icon::CrossLine,
      Icon::Polyline,
      // 14..25 Fibonacci
      Icon::Fib,
      Icon::FibExtension,
      Icon::FibExtension,
      Icon::FibFan,
      Icon::FibArcs,
      Icon::FibFan,
      Icon::FibArcs,
      Icon::FibArcs,
      Icon::FibSpeedResistanceFan,
      Icon::FibTimeZones,
      Icon::FibTimeZones,
      Icon::FibCircles,
      // 26..32 pitchforks and Gann
      Icon::Pitchfork,
      Icon::Pitchfork,
      Icon::Pitchfork,
      Icon::GannFan,
      Icon::GannBox,
      Icon::GannBox,
      Icon::GannFan,
      // 33..41 shapes and brushes
      Icon::Rectangle,
      Icon::RotatedRectangle,
      Icon::Ellipse,
      Icon::Triangle,
      Icon::DisjointChannel,
      Icon::Arc,
      Icon::Curve,
      Icon::Brush,
      Icon::Highlighter,
      // 42..53 annotations and arrows
      Icon::Text,
      Icon::Note,
      Icon::CalloutBox,
      Icon::PriceLabel,
      Icon::Note,
      Icon::ArrowMarker,
      Icon::ArrowMarker,
      Icon::ArrowMarker,
      Icon::ArrowMarker,
      Icon::Flag,
      Icon::Text,
      Icon::Text,
      // 54..59 measure
      Icon::Measure,
      Icon::Long,
      Icon::Short,
      Icon::Forecast,
      Icon::BarsPattern,
      Icon::Forecast,
      // 60..68 cycles and patterns
      Icon::CyclicLines,
      Icon::CyclicLines,
      Icon::SineWave,
      Icon::ElliottWave,
      Icon::AbcdPattern,
      Icon::AbcdPattern,
      Icon::AbcdPattern,
      Icon::HeadShoulders,
      Icon::AbcdPattern,
      // 69..74 Wyckoff
      Icon::Wyckoff,
      Icon::Wyckoff,
      Icon::Wyckoff,
      Icon::Wyckoff,
      Icon::Wyckoff,
      Icon::Wyckoff,
      // 75..85 smart money
      Icon::OrderBlock,
      Icon::FairValueGap,
      Icon::BreakerBlock,
      Icon::Fib,
      Icon::PremiumDiscount,
      Icon::LiquidityLevel,
      Icon::ChochLabel,
      Icon::BosLabel,
      Icon::PowerOfThree,
      Icon::LiquidityLevel,
      Icon::Imbalance,
  };
  return tool < drawing::kToolCount ? kIcons[tool] : Icon::Select;
}

// Never returns null, so callers can test the first character directly. This is display text; no
// key is handled here.
const char* drawing_tool_shortcut(DrawingTool tool) {
  if (tool == 4) return "H";
  if (tool == 5) return "V";
  return "";
}

// The column holds 18 buttons (Select, fourteen categories, three small ones) and six separators
// of 8 points, 48 in all. A height of 600 gives 552 / 18 = 30.67, floored to 30. Below 444 the
// size stays at 22 and the lowest buttons are cut off; from 624 up it stays at 32.
float sidebar_button_size(float column_height) {
  return std::floor(std::clamp((column_height - 48.0f) / 18.0f, 22.0f, 32.0f));
}

void set_chart_drawing_tool(ChartWindowState& w, DrawingTool tool) {
  drawing::set_active_drawing_tool(w.drawings, tool);
  // Going back to Select leaves the toolbar flag as it was.
  if (tool != drawing::kSelectTool) w.drawing_ui.drawing_toolbar_enabled = true;
}

// Needs a current ImGui window, whose draw list and ID stack it uses. Clip rect and IDs are pushed
// and popped by hand, so an early return in between would leave them unbalanced.
void drawing_sidebar(const Rect& column, ChartWindowState& w, std::uint32_t chart_id, ui::ThemeColors& t) {
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImGuiIO& io = ImGui::GetIO();
  dl->PushClipRect(ImVec2(column.left, column.top), ImVec2(column.right, column.bottom), true);
  dl->AddRectFilled(ImVec2(column.left, column.top), ImVec2(column.right, column.bottom), u32(t.bg1));
  dl->AddLine(ImVec2(column.right - 0.5f, column.top), ImVec2(column.right - 0.5f, column.bottom), u32(t.border0));
  const float bs = sidebar_button_size(column.height());
  float y = column.top + 4;
  // Captures y by reference: it draws the line in the middle of an 8 point gap and moves y past
  // it.
  auto separator = [&] {
    dl->AddLine(ImVec2(column.left + 6, y + 4), ImVec2(column.right - 6, y + 4), u32(t.border0));
    y += 8;
  };
  auto button_rect = [&](float top) { return ImRect(column.left, top, column.right, top + bs); };
  // Copied once, so all buttons of this frame agree on the active tool even when a click further
  // down changes it. The flyout rows read the live value instead.
  const DrawingTool active_tool = w.drawings.tool;
  ImGui::PushID(static_cast<int>(chart_id));
  ImGui::PushID("drawing_sidebar");

  // Select: also opens the crosshair style menu.
  const ImGuiID crosshair_popup = popup_id(chart_id, "crosshair_style");
  const ImRect select_r = button_rect(y);
  {
    const ImGuiID id = ImGui::GetID("select");
    const ButtonResult b = sense(id, select_r);
    paint_button(dl, select_r, id, b.hovered, active_tool == drawing::kSelectTool || popup_open(crosshair_popup),
                 Icon::Select, true, t);
    tooltip(b.hovered, ui::tr(ui::TextKey{540}, lang));
    if (b.clicked) set_chart_drawing_tool(w, drawing::kSelectTool);
    // A click on Select does both things: it picks the tool above and toggles the menu here.
    toggle_from_button(id, crosshair_popup, b.hovered, b.clicked);
  }
  y += bs;
  separator();

  // Kept for the popup pass, which needs each button's rect for placing its flyout and for the
  // outside click test.
  ImRect cat_rects[std::size(kCategories)];
  for (std::size_t i = 0; i < std::size(kCategories); ++i) {
    const DrawingCategory& cat = kCategories[i];
    const ImRect r = button_rect(y);
    cat_rects[i] = r;
    const ImGuiID id = ImGui::GetID(cat.id);
    const ImGuiID flyout = popup_id(chart_id, cat.id);
    // The category button takes over the icon of the picked tool: with tool 2 active, the lines
    // button shows Extended instead of TrendLine.
    const bool has_tool = in_category(cat, active_tool);
    const ButtonResult b = sense(id, r);
    paint_button(dl, r, id, b.hovered, has_tool || popup_open(flyout),
                 has_tool ? drawing_tool_icon(active_tool) : cat.icon, cat.tools.size() >= 2, t);
    tooltip(b.hovered, ui::tr(ui::TextKey{cat.title_key}, lang));
    // A category with a single tool has nothing to choose from, so the click picks it without a
    // flyout.
    if (cat.tools.size() == 1) {
      if (b.clicked) set_chart_drawing_tool(w, cat.tools[0]);
    } else {
      toggle_from_button(id, flyout, b.hovered, b.clicked);
    }
    y += bs;
    if (cat.separator_after) separator();
  }
  separator();

  // Undo, redo, object tree.
  struct Small {
    const char* id;
    Icon icon;
    std::uint16_t hint;
  };
  // The code below tells these apart by index (0 undo, 1 redo, 2 tree), so the order is fixed.
  const Small smalls[] = {{"undo", Icon::Undo, 538}, {"redo", Icon::Redo, 539}, {"tree", Icon::ObjectTree, 402}};
  for (int k = 0; k < 3; ++k) {
    const ImRect r = button_rect(y + k * bs);
    const ImGuiID id = ImGui::GetID(smalls[k].id);
    const ButtonResult b = sense(id, r);
    // Taken before the click is handled, so a toggle shows in the button from the next frame on.
    const bool tree_open = k == 2 && w.drawing_ui.object_tree_open;
    const bool shown = clip_shows(dl, r);
    if (shown && (b.hovered || tree_open))
      dl->AddRectFilled(ImVec2(r.Min.x + 2, r.Min.y + 2), ImVec2(r.Max.x - 2, r.Max.y - 2), u32(t.bg2), 4.0f);
    if (shown && tree_open)
      dl->AddRectFilled(ImVec2(r.Min.x + 1, r.Min.y + 3), ImVec2(r.Min.x + 3.5f, r.Max.y - 3), u32(t.accent), 2.0f);
    ui::Color tint = t.text2;
    if (k == 0) tint = w.drawings.undo_stack.empty() ? t.text3 : t.text1;
    if (k == 1) tint = w.drawings.redo_stack.empty() ? t.text3 : t.text1;
    // Comes last to override the default tint; it can hold for the tree button only.
    if (tree_open) tint = t.accent_h;
    const float side = std::clamp(bs / 2, 13.0f, 17.0f);
    const ImVec2 c = r.GetCenter();
    if (shown)
      ui::paint_icon(dl, ImVec2(c.x - side / 2, c.y - side / 2), ImVec2(c.x + side / 2, c.y + side / 2), smalls[k].icon,
                     tint);
    tooltip(b.hovered, ui::tr(ui::TextKey{smalls[k].hint}, lang));
    if (b.clicked) {
      // With an empty stack the click does nothing, and drawings_changed is not raised without an
      // actual step.
      if (k == 0 && !w.drawings.undo_stack.empty()) {
        drawing::drawing_undo(w.drawings);
        w.drawings_changed = true;
      } else if (k == 1 && !w.drawings.redo_stack.empty()) {
        drawing::drawing_redo(w.drawings);
        w.drawings_changed = true;
      } else if (k == 2) {
        w.drawing_ui.object_tree_open = !w.drawing_ui.object_tree_open;
      }
    }
    if (k == 2) w.drawing_ui.sidebar_tree_button = Rect{r.Min.x, r.Min.y, r.Max.x, r.Max.y};
  }
  // Has to come before the popups, or their shadows would be clipped to the column.
  dl->PopClipRect();

  // Popups: the crosshair style menu, then the flyouts.
  const float screen_bottom = ImGui::GetMainViewport()->Pos.y + ImGui::GetMainViewport()->Size.y;
  // Puts a popup 6 points right of the column, level with its button, and moves it up when the
  // height allowance h would pass the screen bottom. With the bottom at 900, a button at 700 and h
  // = 380, the top becomes 520. It never goes above 4. h is a fixed allowance from the caller, not
  // the measured height.
  auto place = [&](const ImRect& button, float h) {
    return ImVec2(column.right + 6, std::max(std::min(button.Min.y, screen_bottom - h), 4.0f));
  };
  const ImVec2 mouse = io.MousePos;
  const ImGuiWindowFlags flags =
      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings;
  if (popup_open(crosshair_popup)) {
    popup_frame_begin("crosshair", place(select_r, 220), t);
    if (ImGui::BeginPopupEx(crosshair_popup, flags)) {
      crosshair_style_menu(lang, t);
      const ImRect pr = ImGui::GetCurrentWindow()->Rect();
      // A press on the popup's own button is left to toggle_from_button; closing here as well
      // would interfere with the toggle. pr has to be read before EndPopup, while the popup is
      // still the current window.
      if (io.MouseClicked[0] && !pr.Contains(mouse) && !select_r.Contains(mouse)) ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
      popup_shadow(pr);
    }
    popup_frame_end();
  }
  for (std::size_t i = 0; i < std::size(kCategories); ++i) {
    const ImGuiID flyout = popup_id(chart_id, kCategories[i].id);
    // Skips the closed flyouts before any style is pushed for them.
    if (!popup_open(flyout)) continue;
    popup_frame_begin(kCategories[i].id, place(cat_rects[i], 380), t);
    if (ImGui::BeginPopupEx(flyout, flags)) {
      category_flyout(kCategories[i], lang, t, w);
      const ImRect pr = ImGui::GetCurrentWindow()->Rect();
      if (io.MouseClicked[0] && !pr.Contains(mouse) && !cat_rects[i].Contains(mouse)) ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
      popup_shadow(pr);
    }
    popup_frame_end();
  }
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace korvane::chart::drawing_tools
