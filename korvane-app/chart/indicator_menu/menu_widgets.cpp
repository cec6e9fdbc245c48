/*
 * Draws the indicator modal's shared widgets on the toolkit's immediate-mode items, so layout, hit
 * test and painting happen in one call. The row functions pass a callback to inspector_row, which
 * places texts and control, measures both and then reserves the whole row as one item; draw_box
 * does the same for framed content. The number rows let the field edit a copy, check it with
 * value_in_range and store it only when it passes. A refusal is kept in the window's state
 * storage, so its message stays between frames until a valid edit clears it. Buttons and number
 * fields also report their rectangles while a log is set.
 */
#include "korvane-app/chart/indicator_menu/menu_widgets.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "korvane-app/chart/formats.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::chart::indicator_menu {

namespace {

ImU32 menu_col(ui::Color c) { return ui::im(c); }

// How many decimals `x` shows with at most `most`, trailing zeros dropped.
int shown_decimals(float x, int most) {
  // Counts the characters after the point: 0.25 with two decimals allowed gives 4 - 1 - 1 = 2,
  // while 70 has no point and gives 0.
  const std::string text = format_decimals_trimmed(x, static_cast<std::uint64_t>(most));
  const auto point = text.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

float round_to_decimals(float x, int decimals) {
  // Works in double and converts to float once at the end; halves go away from zero. With two
  // decimals 0.126 is scaled to 12.6, rounds to 13 and returns as 0.13.
  const double scale = std::pow(10.0, decimals);
  return static_cast<float>(std::round(static_cast<double>(x) * scale) / scale);
}

// Why the last entry of a field was refused: none, out of range, or not a number.
enum class FieldRefusal : int { None = 0, Range = 1, NotANumber = 2 };

// The refusal has to outlive the frame, so it sits in the current window's storage under `id`
// hashed with the ID stack, which gives differently titled rows their own slot. The enum's int
// base lets the storage's int slot be read as a FieldRefusal, and the default 0 means None.
FieldRefusal& field_refusal(const char* id) {
  ImGuiStorage* st = ImGui::GetStateStorage();
  return *reinterpret_cast<FieldRefusal*>(st->GetIntRef(ImGui::GetID(id), 0));
}

// Adds no item for None, so an accepted field's row gets no extra height. Otherwise the message
// becomes the last item, and the callers log that item's rectangle.
void field_error_line(const ui::ThemeColors& theme, FieldRefusal refusal, double lo, double hi, int decimals) {
  if (refusal == FieldRefusal::None) return;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  menu_text(refusal == FieldRefusal::Range ? range_error_text(lo, hi, decimals)
                                           : std::string(ui::tr(ui::TextKey{2511}, lang)),
            8.8f, theme.bear);
}

// The text typed into the drag field just drawn while it is in text entry, kept until the
// entry ends; on that frame, whether what was typed reads as a number.
std::optional<bool> typed_entry_reads(const char* field) {
  ImGuiStorage* st = ImGui::GetStateStorage();
  // Takes the last item's id, so this has to run before anything else is drawn after the field.
  const ImGuiID id = ImGui::GetItemID();
  const ImGuiID text_key = ImGui::GetID("##typed");
  bool& was_typing = *st->GetBoolRef(ImGui::GetID("##typing"), false);
  // The text is copied on every frame of the entry, because once the input has closed only the
  // copy from the frame before is left here to judge.
  if (ImGui::TempInputIsActive(id)) {
    std::string& typed = ui::edit_text(text_key, "");
    typed.clear();
    if (ImGuiInputTextState* s = ImGui::GetInputTextState(id))
      for (int i = 0; i < s->CurLenW && i < s->TextW.Size; ++i) {
        // Four bytes hold the longest UTF-8 sequence and the fifth stays zero, so the buffer can
        // be appended as a C string.
        char buf[5] = {};
        ImTextCharToUtf8(buf, s->TextW[i]);
        typed += buf;
      }
    was_typing = true;
    return std::nullopt;
  }
  // With no entry just ended there is nothing to judge. Clearing was_typing below makes the
  // verdict come once per entry, on the first call that finds the input closed.
  if (!was_typing) return std::nullopt;
  was_typing = false;
  const std::string* typed = ui::find_edit_text(text_key);
  const std::string text = typed ? std::string(kit::trim(*typed)) : std::string();
  ui::erase_edit_text(text_key);
  (void)field;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text must be consumed: "12x" stops at the x and fails, as does an empty entry.
  // strtod also accepts "inf" and "nan", which the finite test turns down.
  return !text.empty() && end != nullptr && *end == '\0' && std::isfinite(v);
}

// One static pointer shared by the setter and the logger. The vector is not owned here: whoever
// sets it must keep it alive until another log or null is set.
std::vector<WidgetRect>*& widget_rect_log() {
  static std::vector<WidgetRect>* log = nullptr;
  return log;
}

}  // namespace

void set_widget_rect_log(std::vector<WidgetRect>* log) { widget_rect_log() = log; }

void log_widget_rect(std::string_view key, ImVec2 min, ImVec2 max) {
  // Only appends, so emptying the log between frames is up to its owner. The key is copied because
  // a label may be a temporary string.
  if (auto* log = widget_rect_log()) log->push_back({std::string(key), min, max});
}

// The box's size is known only after its content was drawn, yet fill and outline belong beneath
// it. The content therefore goes to channel 1 first, the frame to channel 0 afterwards, and the
// merge puts channel 0 underneath.
BoxBounds draw_box(const BoxStyle& s, const std::function<void()>& content) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImDrawListSplitter split;
  split.Split(dl, 2);
  split.SetCurrentChannel(dl, 1);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(start.x + s.left, start.y + s.top));
  // Without a stated width the box spans the width available to it.
  const float fill_w = std::max(ImGui::GetContentRegionAvail().x - s.left - s.right, 1.0f);
  // The group makes the item rectangle after EndGroup cover everything `content` drew, which is
  // what the box is sized from.
  ImGui::BeginGroup();
  ImGui::PushItemWidth(-1);
  const ImVec2 inner_start = ImGui::GetCursorScreenPos();
  // The content's "available width" ends at the right margin, so rows as wide as what is
  // available stay inside the box (and the box inside its column).
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  // Both right edges are put back after the content, or later items in this window would stay
  // narrowed. Nested boxes add up: a right margin of 8 inside one of 14 keeps rows 22 short of the
  // outer edge.
  const float region_right = win->ContentRegionRect.Max.x, work_right = win->WorkRect.Max.x;
  win->ContentRegionRect.Max.x -= s.right;
  win->WorkRect.Max.x -= s.right;
  content();
  win->ContentRegionRect.Max.x = region_right;
  win->WorkRect.Max.x = work_right;
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  ImVec2 inner_max = ImGui::GetItemRectMax();
  // The minimum applies to the content, and the margins come on top. With min_content.y 220 and
  // margins of 18, content 150 high still gives a box 220 + 18 + 18 = 256 high; taller or wider
  // content enlarges it.
  inner_max.x = std::max(inner_max.x, inner_start.x + (s.min_content.x > 0 ? s.min_content.x : fill_w));
  inner_max.y = std::max(inner_max.y, inner_start.y + s.min_content.y);
  const ImRect outer(start, ImVec2(inner_max.x + s.right, inner_max.y + s.bottom));
  const BoxBounds bounds{outer.Min, outer.Max};
  split.SetCurrentChannel(dl, 0);
  if (s.fill) dl->AddRectFilled(outer.Min, outer.Max, menu_col(*s.fill), s.rounding);
  if (s.outline) dl->AddRect(outer.Min, outer.Max, menu_col(*s.outline), s.rounding, 0, 1.0f);
  split.Merge(dl);
  // Going back to the start and reserving the outer size turns the box into one layout item,
  // margins included, so whatever follows starts below its frame.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(outer.GetSize());
  return bounds;
}

float flat_button_width(std::string_view text, float min_width, float text_size) {
  // Leaves 8 on each side of the text: with a minimum of 58, a text 30 wide keeps 58 and one 60
  // wide gets 76.
  return std::max(min_width, ui::measure_text(text, text_size).x + 16.0f);
}

bool flat_button(std::string_view text, ui::Color text_color, ui::Color fill, ui::Color outline, ImVec2 min_size,
                 float text_size) {
  const ImVec2 ts = ui::measure_text(text, text_size);
  const ImVec2 size(flat_button_width(text, min_size.x, text_size), std::max(min_size.y, ts.y + 8.0f));
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The label is the button's ID, so two buttons with the same label need different IDs pushed
  // around them. Passing both ends of the view avoids relying on a terminating zero.
  ImGui::PushID(text.data(), text.data() + text.size());
  bool clicked = ImGui::InvisibleButton("##flat", size);
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  log_widget_rect(text, pos, ImVec2(pos.x + size.x, pos.y + size.y));
  // Also accepts a release over the button when the toolkit reported no click, provided the press
  // began inside the same rectangle. A press that started elsewhere and was dragged onto the
  // button does not count here.
  if (!clicked && hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
      ImRect(pos, ImVec2(pos.x + size.x, pos.y + size.y)).Contains(ImGui::GetIO().MouseClickedPos[0]))
    clicked = true;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 max(pos.x + size.x, pos.y + size.y);
  dl->AddRectFilled(pos, max, menu_col(fill));
  dl->AddRect(pos, max, menu_col(outline), 0.0f, 0, 1.0f);
  ui::paint_text(dl, ImVec2(pos.x + (size.x - ts.x) * 0.5f, pos.y + (size.y - ts.y) * 0.5f), text, text_size,
                 text_color);
  return clicked;
}

void menu_text(std::string_view text, float size, ui::Color color, bool strong) {
  ui::text_at_size(text, size, color, strong ? ui::FontFamily::Bold : ui::FontFamily::Proportional);
}

void menu_separator(const ui::ThemeColors& theme, float spacing) {
  ui::gap(spacing, ui::GapSpacing::Inside);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x + w, p.y), menu_col(theme.border0), 1.0f);
  // The line is only painted and takes no layout space; this item reserves its one pixel of
  // height.
  ImGui::Dummy(ImVec2(w, 1.0f));
  ui::gap(spacing, ui::GapSpacing::Inside);
}

void inspector_row(const ui::ThemeColors& theme, std::string_view title, std::string_view description,
                   float control_width, const std::function<void()>& control) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // Lets every row use the same inner IDs such as "##v" and "##err". Titles must therefore differ
  // among rows under the same parent ID.
  ImGui::PushID(title.data(), title.data() + title.size());
  ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + 2.0f));
  ImGui::BeginGroup();
  // The texts wrap 12 before the control but keep at least 60: a row 300 wide with a control of
  // 120 gives them 168, one 180 wide gives 60 rather than 48.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(width - control_width - 12.0f, 60.0f));
  menu_text(title, 10.0f, theme.text0);
  menu_text(description, 8.8f, theme.text3);
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  const float text_h = ImGui::GetItemRectSize().y;
  const float row_h = std::max(text_h, 34.0f);
  // The control sits at the right edge, centred on the row.
  ImGui::SetCursorScreenPos(ImVec2(start.x + width - control_width, start.y + 2.0f + (row_h - 28.0f) * 0.5f));
  // Grouped so that the control can be measured as a whole, including an error line under its
  // field.
  ImGui::BeginGroup();
  control();
  ImGui::EndGroup();
  // The taller side decides. Texts 24 high give a row of 34, so the rule lies at 2 + 34 + 8 = 44
  // below the start; a control reaching down to 50 moves it to 58.
  const float bottom = std::max(start.y + 2.0f + row_h, ImGui::GetItemRectMax().y) + 8.0f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(start.x, bottom), ImVec2(start.x + width, bottom), menu_col(theme.border0),
                                      1.0f);
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(width, bottom - start.y + 1.0f));
  ImGui::PopID();
}

void indicator_toggle_row(const ui::ThemeColors& theme, std::string_view title, std::string_view description,
                          bool& value) {
  inspector_row(theme, title, description, 64.0f, [&] {
    const bool on = value;
    if (flat_button(on ? "ON" : "OFF", on ? ui::Color{255, 255, 255, 255} : theme.text2, on ? theme.accent : theme.bg1,
                    on ? theme.accent : theme.border0, ImVec2(64, 28)))
      value = !value;
  });
}

bool indicator_drag_row(const ui::ThemeColors& theme, std::string_view title, std::string_view description,
                        float& value, float lo, float hi, double speed, int decimals) {
  bool changed = false;
  inspector_row(theme, title, description, 120.0f, [&] {
    InspectorFieldStyle style(theme);
    FieldRefusal& refused = field_refusal("##err");
    // The field works on a copy, so a refused entry leaves `value` as it was. Dragging stays
    // within the limits, but typed text is not clamped by the toolkit and can arrive here out of
    // range.
    float shown = value;
    ImGui::SetNextItemWidth(120.0f);
    // Up to `decimals` decimals, no trailing zeros: 0.5 reads "0.5" and 70 "70". The field does not
    // round to what it shows; a dragged value is rounded to `decimals` here.
    const int most = std::clamp(decimals, 0, 6);
    const std::string fmt_text = fmt::format("%.{}f", shown_decimals(shown, most));
    bool edited = ImGui::DragFloat("##v", &shown, static_cast<float>(speed), lo, hi, fmt_text.c_str(),
                                   ImGuiSliderFlags_NoRoundToFormat);
    // Typed numbers pass through here too, before the range check, so the number checked is the
    // number stored.
    if (edited) shown = round_to_decimals(shown, most);
    // Has to come before the error line: the style's destructor would otherwise take the message
    // for the field and outline that.
    style.field_drawn();
    log_widget_rect(title, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    const std::optional<bool> reads = typed_entry_reads("##v");
    if (edited) {
      if (value_in_range(shown, lo, hi)) {
        value = shown;
        refused = FieldRefusal::None;
        changed = true;
      } else {
        refused = FieldRefusal::Range;
      }
    } else if (reads == false) {
      // Reached only when the field reported no edit. An empty `reads` does not equal false, so an
      // idle field keeps whatever message it had.
      refused = FieldRefusal::NotANumber;
    }
    field_error_line(theme, refused, lo, hi, decimals);
    if (refused != FieldRefusal::None)
      log_widget_rect(fmt::format("error:{}", title), ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  });
  return changed;
}

bool indicator_int_row(const ui::ThemeColors& theme, std::string_view title, std::string_view description,
                       std::uint64_t& value, std::uint64_t lo, std::uint64_t hi) {
  bool changed = false;
  inspector_row(theme, title, description, 120.0f, [&] {
    InspectorFieldStyle style(theme);
    FieldRefusal& refused = field_refusal("##err");
    // A double lets a typed -3 stay negative and fail the range check instead of wrapping to a
    // huge unsigned number. Whole numbers are exact up to 2^53; larger ones may be shown rounded.
    double shown = static_cast<double>(value);
    const double dlo = static_cast<double>(lo), dhi = static_cast<double>(hi);
    ImGui::SetNextItemWidth(120.0f);
    const bool edited = ImGui::DragScalar("##v", ImGuiDataType_Double, &shown, 1.0f, &dlo, &dhi, "%.0f");
    style.field_drawn();
    log_widget_rect(title, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    const std::optional<bool> reads = typed_entry_reads("##v");
    if (edited) {
      // The range is tested before the fraction is cut off: with limits 1 to 50, 12.7 is stored as
      // 12, while 50.4 and 0.5 are refused.
      if (value_in_range(shown, dlo, dhi)) {
        const double whole = std::trunc(shown);
        value = whole <= 0 ? 0 : static_cast<std::uint64_t>(whole);
        refused = FieldRefusal::None;
        changed = true;
      } else {
        refused = FieldRefusal::Range;
      }
    } else if (reads == false) {
      refused = FieldRefusal::NotANumber;
    }
    field_error_line(theme, refused, dlo, dhi, 0);
    if (refused != FieldRefusal::None)
      log_widget_rect(fmt::format("error:{}", title), ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  });
  return changed;
}

void indicator_info_row(const ui::ThemeColors& theme, std::string_view title, std::string_view description,
                        std::string_view value) {
  // Measured at the size it is drawn in, so the value ends exactly at the row's right edge.
  const float w = ui::measure_text(value, 10.0f).x;
  inspector_row(theme, title, description, w, [&] { menu_text(value, 10.0f, theme.text1); });
}

bool rgb_color_button(const char* id, std::array<std::uint8_t, 3>& rgb) {
  ImVec4 c(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f);
  float v[3] = {c.x, c.y, c.z};
  if (!ImGui::ColorEdit3(id, v, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) return false;
  // Rounds to the nearest step rather than cutting off, so a channel of 128 survives the trip
  // through 128 / 255. `rgb` is written only when the colour was edited.
  for (int i = 0; i < 3; ++i) rgb[i] = static_cast<std::uint8_t>(std::clamp(std::lround(v[i] * 255.0f), 0L, 255L));
  return true;
}

bool indicator_color_row(const ui::ThemeColors& theme, std::string_view title, std::string_view description,
                         std::array<std::uint8_t, 3>& rgb) {
  bool changed = false;
  inspector_row(theme, title, description, 28.0f, [&] {
    InspectorFieldStyle style(theme);
    changed = rgb_color_button("##rgb", rgb);
  });
  return changed;
}

namespace {

// Where the selected text of the single-line field `id` lies on screen while it is typed in,
// within the field's frame.
std::optional<std::pair<ImVec2, ImVec2>> text_selection_rect(ImGuiID id, const ImRect& frame) {
  const ImGuiInputTextState* s = id != 0 ? ImGui::GetInputTextState(id) : nullptr;
  if (s == nullptr || !s->HasSelection() || s->TextW.Data == nullptr) return std::nullopt;
  // A selection made backwards has its start after its end: dragging from 4 to 1 still gives a = 1
  // and b = 4. The clamp keeps both within the current text.
  const int a = std::clamp(std::min(s->Stb.select_start, s->Stb.select_end), 0, s->CurLenW);
  const int b = std::clamp(std::max(s->Stb.select_start, s->Stb.select_end), 0, s->CurLenW);
  auto width_to = [&](int n) {
    // Room for four UTF-8 bytes per character plus the terminator, 13 bytes for n = 3.
    std::string utf8(static_cast<std::size_t>(n) * 4 + 1, '\0');
    const int len = ImTextStrToUtf8(utf8.data(), static_cast<int>(utf8.size()), s->TextW.Data, s->TextW.Data + n);
    return ImGui::CalcTextSize(utf8.data(), utf8.data() + len).x;
  };
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const float x = frame.Min.x + pad.x - s->ScrollX, y = frame.Min.y + pad.y;
  // As tall as the toolkit's selection fill of a single line.
  ImRect r(ImVec2(x + width_to(a), y - 1.0f), ImVec2(x + width_to(b), y + ImGui::GetFontSize() + 2.0f));
  // A selection scrolled fully out of the field collapses to zero width on the frame's edge and is
  // dropped by the test below.
  r.ClipWithFull(frame);
  if (r.GetWidth() <= 0.0f) return std::nullopt;
  return std::pair{r.Min, r.Max};
}

}  // namespace

InspectorFieldStyle::InspectorFieldStyle(const ui::ThemeColors& theme)
    : hovered_(theme.border1), pressed_(theme.accent), selection_(theme.accent) {
  // The alpha is set on the unmultiplied accent and multiplied back in; selection_ keeps the
  // accent unchanged for the outline.
  const ImU32 sel = ui::im(kit::premultiply(kit::at_alpha(kit::unmultiply(theme.accent), 46)));
  ImGui::PushStyleColor(ImGuiCol_Text, menu_col(theme.text0));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, menu_col(theme.bg1));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, menu_col(theme.bg2));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, menu_col(theme.bg2));
  ImGui::PushStyleColor(ImGuiCol_Border, menu_col(theme.border0));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, sel);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
}

void InspectorFieldStyle::field_drawn() {
  // Only an item of this window (not one left over from a combo's open list).
  ImGuiContext& g = *GImGui;
  // An item without an ID, such as plain text, gets neither a state outline nor a selection.
  const bool ours = g.LastItemData.ID != 0;
  const ImRect frame(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  // Stored now because each later item replaces the toolkit's last-item data, while the outlines
  // are painted only in the destructor.
  field_ = FieldState{frame.Min, frame.Max, ours && ImGui::IsItemHovered(),
                      ours && ImGui::IsItemActive() && g.ActiveIdWindow == g.CurrentWindow,
                      ours ? text_selection_rect(g.LastItemData.ID, frame) : std::nullopt};
}

InspectorFieldStyle::~InspectorFieldStyle() {
  // The toolkit has one frame outline colour; the state's is drawn over it.
  if (!field_) field_drawn();
  if (field_->pressed || field_->hovered)
    ImGui::GetWindowDrawList()->AddRect(field_->min, field_->max, ui::im(field_->pressed ? pressed_ : hovered_), 0.0f,
                                        0, 1.0f);
  if (field_->selection)
    ImGui::GetWindowDrawList()->AddRect(field_->selection->first, field_->selection->second, ui::im(selection_), 0.0f,
                                        0, 1.0f);
  // The counts must match the constructor's two style variables and six colours; adding a push
  // there means changing them here.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(6);
}

std::string range_error_text(double lo, double hi, int decimals) {
  const int d = std::clamp(decimals, 0, 6);
  const std::string_view pattern = ui::tr(ui::TextKey{2510}, ui::current_language(ImGui::GetCurrentContext()));
  // The pattern is a translation known only at run time. If its placeholders are malformed or ask
  // for more than two values, the raw pattern is shown instead of letting the exception escape
  // into the frame.
  try {
    return fmt::format(fmt::runtime(pattern), fmt::format("{:.{}f}", lo, d), fmt::format("{:.{}f}", hi, d));
  } catch (const fmt::format_error&) {
    return std::string(pattern);
  }
}

// Both ends are included, and NaN or infinity fails whatever the limits are.
bool value_in_range(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

}  // namespace korvane::chart::indicator_menu
