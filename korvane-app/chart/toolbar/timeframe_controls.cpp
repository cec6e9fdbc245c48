/*
 * Draws the timeframe row of a chart's toolbar and the popup that adds, edits, switches to or
 * removes custom timeframes. Each frame timeframe_controls draws the pills or the collapsed menu
 * and then, if the row is wide enough, the buttons and the popup body through
 * custom_timeframe_editor. Editor input lives in w.menus.timeframe_editor and survives between
 * frames, while a fresh TimeframeEditorResults gathers what this frame asked for. The editor only
 * reads the pinned list; apply_timeframe_editor_results changes it once the popup has been drawn.
 */
#include "korvane-app/chart/toolbar/timeframe_controls.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/toolbar/chart_toolbar.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/hover_animation.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::chart::toolbar {

namespace {

// Indexed by the editor unit, so the order has to match the unit numbers 0 to 5 that
// normalize_custom_timeframe takes.
constexpr std::array<std::string_view, 6> kUnitWords{"seconds", "minutes", "hours", "days", "weeks", "months"};

std::string tf_text(std::uint16_t key, ui::Language lang) { return std::string(ui::tr(ui::TextKey{key}, lang)); }

// Acts on the last submitted item, so it has to be called straight after the button it describes.
// The length is passed along because a string_view need not end in a null character.
void tf_hover(std::string_view t) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%.*s", static_cast<int>(t.size()), t.data());
}

// Drops all copies of tf, or nothing when there is none. Taking tf by value keeps the comparison
// value steady even if a caller passes an element of the list itself.
void remove_all(std::vector<Timeframe>& list, Timeframe tf) {
  list.erase(std::remove(list.begin(), list.end(), tf), list.end());
}

// One timeframe pill: its label centred, the selected one underlined in the accent.
bool timeframe_pill(const ui::ThemeColors& theme, Timeframe tf, bool selected) {
  const std::string label = market::timeframe_label(tf);
  const float width = glyph_advance_sum(label);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // The pills share the names "##pill" and "pill_anim", so the label has to scope their ids. The
  // animation id is taken before PopID for the same reason.
  ImGui::PushID(label.c_str());
  const bool clicked = ImGui::InvisibleButton("##pill", ImVec2(width, 24));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const ui::ToolbarButtonColors c =
      ui::animated_toolbar_button_colors(ImGui::GetID("pill_anim"), hovered, selected, theme);
  ImGui::PopID();
  const ImVec2 max(min.x + width, min.y + 24);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, ui::im(c.fill));
  dl->AddRect(min, max, ui::im(selected ? theme.accent : hovered ? theme.border2 : theme.border1), 0.0f, 0, 1.0f);
  if (selected) dl->AddRectFilled(ImVec2(min.x, max.y - 2.0f), max, ui::im(theme.accent));
  const ImVec2 ts = ui::measure_text(label, 11.0f);
  ui::paint_text(dl, ImVec2((min.x + max.x - ts.x) * 0.5f, (min.y + max.y - ts.y) * 0.5f), label, 11.0f, c.text);
  ImGui::SameLine();
  return clicked;
}

// A plain Enter (no modifier) pressed while the widget `id` held keyboard focus from an earlier
// frame: hidden from the widgets drawn while the guard lives, so the field never sees it and
// keeps its focus.
class PlainEnter {
 public:
  // The id must be computed in the id scope the field is drawn in. The active id is tested before
  // the field is drawn, so an Enter pressed while another widget is active is left alone.
  explicit PlainEnter(ImGuiID id) {
    ImGuiIO& io = ImGui::GetIO();
    if (ImGui::GetActiveID() != id || io.KeyCtrl || io.KeyShift || io.KeyAlt || io.KeySuper) return;
    for (ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter}) {
      const int k = ImGui::GetKeyIndex(key);
      // An unmapped key has a negative index, which must not reach the arrays. Repeat is off, so
      // holding Enter counts once. If both keys share an index, the second pass finds it hidden
      // already and does not save the hidden state over the real one.
      if (k < 0 || k >= IM_ARRAYSIZE(io.KeysDown) || !ImGui::IsKeyPressed(k, false)) continue;
      hidden_[count_++] = {k, io.KeysDown[k], io.KeysDownDuration[k]};
      io.KeysDown[k] = false;
      // ImGui marks a key that is up with a duration of -1, so IsKeyPressed answers false until
      // the destructor puts the real value back.
      io.KeysDownDuration[k] = -1.0f;
    }
  }
  ~PlainEnter() {
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < count_; ++i) {
      io.KeysDown[hidden_[i].index] = hidden_[i].down;
      io.KeysDownDuration[hidden_[i].index] = hidden_[i].duration;
    }
  }
  // A copy would restore the same keys again from its own destructor.
  PlainEnter(const PlainEnter&) = delete;
  PlainEnter& operator=(const PlainEnter&) = delete;
  bool pressed() const { return count_ > 0; }

 private:
  struct Hidden {
    int index = 0;
    bool down = false;
    float duration = -1.0f;
  };
  Hidden hidden_[2];
  int count_ = 0;
};

}  // namespace

// Blank text gives neither candidate nor error, so an empty field is not painted as wrong. Text
// that does not parse, such as "0" or "1x", sets error. A count that parses but has no timeframe,
// such as 90 seconds, leaves both unset.
TimeframeEditorStatus timeframe_editor_status(const TimeframeEditorValues& v, std::span<const Timeframe> pinned) {
  TimeframeEditorStatus s;
  const auto n = parse_timeframe_count(v.count_text);
  if (!n) {
    s.error = !kit::trim(v.count_text).empty();
    return s;
  }
  s.candidate = normalize_custom_timeframe(*n, v.unit);
  if (!s.candidate) return s;
  if (is_fixed_toolbar_timeframe(*s.candidate)) {
    s.already_pinned = true;
  } else {
    // The entry being edited does not clash with itself: editing a pinned 45 minutes and leaving
    // it at 45 keeps already_pinned false, while typing another pinned entry's count sets it.
    for (const Timeframe& p : pinned)
      if (p == *s.candidate && !(v.edited && *v.edited == p)) s.already_pinned = true;
  }
  return s;
}

// Splits tf back into unit and count, so W3 loads as unit 4 and "3". Setting edited is what turns
// the next commit into a replacement.
void load_editor_for_edit(TimeframeEditorValues& v, Timeframe tf) {
  const auto [unit, count] = editor_unit_and_count(tf);
  v.edited = tf;
  v.unit = unit;
  v.count_text = count_text(count);
  v.focus_request = true;
}

// Starts from M1, a fixed timeframe, so the main button first reads "Switch". Clearing edited
// drops an edit left from an earlier opening.
void load_editor_for_add(TimeframeEditorValues& v) {
  v.edited.reset();
  v.count_text = "1";
  v.unit = 1;
  v.focus_request = true;
}

void choose_editor_unit(TimeframeEditorValues& v, std::uint8_t unit) {
  v.unit = unit;
  if (!parse_timeframe_count(v.count_text)) v.count_text = unit == 0 ? "5" : "1";
}

// Only fills out; the chart and the pinned list are not touched here. Without a candidate, v and
// out stay as they were. A save also leaves edit mode.
bool commit_timeframe_editor(TimeframeEditorValues& v, std::span<const Timeframe> pinned, TimeframeEditorResults& out) {
  const TimeframeEditorStatus s = timeframe_editor_status(v, pinned);
  if (!s.candidate) return false;
  if (v.edited) {
    out.replacement = std::make_pair(*v.edited, *s.candidate);
    v.edited.reset();
  } else {
    out.application = *s.candidate;
    out.pin = !s.already_pinned;
  }
  return true;
}

// An empty result changes nothing, so this can run on each frame. The fields are independent: one
// frame may carry a removal together with a commit.
void apply_timeframe_editor_results(ChartWindowState& w, const TimeframeEditorResults& r) {
  std::vector<Timeframe>& pinned = w.view.custom_timeframes;
  if (r.removal) {
    remove_all(pinned, *r.removal);
    if (w.view.timeframe == *r.removal) switch_chart_timeframe(w, TimeframeKind::M1);
  }
  if (r.replacement) {
    const auto [a, b] = *r.replacement;
    // Saving an entry unchanged keeps the list and only brings the chart to it.
    if (a == b) {
      switch_chart_timeframe(w, b);
    } else {
      // Removing b as well as a avoids a duplicate when the edit lands on another pinned entry.
      // With 7 and 45 minutes pinned, saving 7 as 45 leaves a single 45; saving 7 as 5 just drops
      // the 7, because M5 is fixed. The chart follows only if it was showing a.
      remove_all(pinned, a);
      remove_all(pinned, b);
      if (!is_fixed_toolbar_timeframe(b)) pin_toolbar_timeframe(pinned, b);
      if (w.view.timeframe == a) switch_chart_timeframe(w, b);
    }
  }
  if (r.application) {
    if (r.pin) pin_toolbar_timeframe(pinned, *r.application);
    switch_chart_timeframe(w, *r.application);
  }
}

bool custom_timeframe_editor(TimeframeEditorValues& v, Timeframe current, std::span<const Timeframe> pinned,
                             float min_width, const ui::ThemeColors& theme, TimeframeEditorResults& out) {
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  const float width = std::max(252.0f, min_width);
  bool close = false;
  // Worked out from the text before this frame's typing, so the field's colours follow an edit one
  // frame later. The status is derived again after each group of widgets that can change v.
  TimeframeEditorStatus s = timeframe_editor_status(v, pinned);
  const bool editing = v.edited.has_value();
  ImGui::Dummy(ImVec2(width, 6));
  ui::text_at_size(editing ? "Edit timeframe" : "Add timeframe", 10.5f, theme.text1);
  ImGui::Dummy(ImVec2(0, 4));
  ui::text_at_size(editing ? "Update the selected pinned timeframe using the same controls."
                           : "Add a shortcut to the toolbar and switch the chart to it.",
                   9.0f, theme.text2);
  ImGui::Dummy(ImVec2(0, 8));

  // The count field, outlined by its state.
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(s.error ? theme.bear : theme.text0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 2));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(s.error ? theme.bear : s.candidate ? theme.accent : theme.border1));
  // ImGui focuses the next widget submitted, so this has to come ahead of the field. Clearing the
  // flag keeps the focus from being pulled back on each frame.
  if (v.focus_request) {
    ImGui::SetKeyboardFocusHere();
    v.focus_request = false;
  }
  ImGui::SetNextItemWidth(244.0f);
  bool enter = false;
  {
    // The block holds just the field: Enter is noted before the field could consume it and is
    // visible again to the code below. The id string has to match the field's, or the guard never
    // finds it active.
    const PlainEnter plain_enter(ImGui::GetID("##tf_count"));
    enter = plain_enter.pressed();
    ui::FontScope font(12.0f);
    ImGui::InputTextWithHint("##tf_count", "Number", &v.count_text);
  }
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  s = timeframe_editor_status(v, pinned);
  if (editing) {
    ui::text_at_size("Editing " + market::timeframe_label(*v.edited), 9.0f, theme.accent);
    ImGui::Dummy(ImVec2(0, 4));
  }
  ImGui::Dummy(ImVec2(0, 6));
  ui::text_at_size(tf_text(1274, lang), 9.5f, theme.text1);
  ImGui::Dummy(ImVec2(0, 4));
  for (std::uint8_t u = 0; u < 6; ++u) {
    if (u > 0) {
      // The right edge the next button would reach: a gap of 4 plus a width of 52. In a content
      // area 252 wide, four buttons take 220 and a fifth would need 276, so it starts a new line.
      const float next = ImGui::GetItemRectMax().x + 4.0f + 52.0f;
      if (next < ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine(0, 4);
    }
    ImGui::PushID(u);
    if (ui::phosphor_icon_button(theme, std::nullopt, tf_text(static_cast<std::uint16_t>(1276 + u), lang), v.unit == u,
                                 52.0f)
            .clicked)
      choose_editor_unit(v, u);
    ImGui::PopID();
  }
  s = timeframe_editor_status(v, pinned);
  ImGui::Dummy(ImVec2(0, 6));
  if (s.error) {
    ui::text_at_size(tf_text(1275, lang), 9.0f, theme.bear);
  } else if (!s.candidate) {
    ui::text_at_size("Any positive whole number of " + std::string(kUnitWords[std::min<std::size_t>(v.unit, 5)]) + ".",
                     9.0f, theme.text2);
  } else {
    const std::string label = market::timeframe_label(*s.candidate);
    // Tested first because already_pinned leaves out the edited entry, which would otherwise be
    // announced as an addition.
    if (v.edited && *v.edited == *s.candidate)
      ui::text_at_size(label + " is loaded in the editor.", 9.0f, theme.text2);
    else if (s.already_pinned)
      ui::text_at_size(label + " is already on the toolbar.", 9.0f, theme.text2);
    else
      ui::text_at_size(label + " will be added to the toolbar.", 9.0f, theme.text2);
  }

  if (!pinned.empty()) {
    ImGui::Dummy(ImVec2(0, 8));
    ui::text_at_size(tf_text(1282, lang), 9.5f, theme.text1);
    ImGui::Dummy(ImVec2(0, 4));
    const std::vector<Timeframe> list(pinned.begin(), pinned.end());
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Timeframe tf = list[i];
      const bool is_edited = v.edited && *v.edited == tf;
      // The captions "Edit" and "Remove" repeat in each row, so the row index scopes their ids.
      ImGui::PushID(static_cast<int>(i));
      const bool label_click =
          ui::phosphor_icon_button(theme, std::nullopt, market::timeframe_label(tf), tf == current || is_edited, 46.0f)
              .clicked;
      tf_hover(tf_text(705, lang));
      ImGui::SameLine(0, 4);
      const bool edit_click = ui::phosphor_icon_button(theme, std::nullopt, "Edit", is_edited, 42.0f).clicked;
      tf_hover(tf_text(706, lang));
      ImGui::SameLine(0, 4);
      const bool remove_click = ui::phosphor_icon_button(theme, std::nullopt, "Remove", false, 58.0f).clicked;
      tf_hover(tf_text(707, lang));
      ImGui::PopID();
      if (label_click || edit_click) load_editor_for_edit(v, tf);
      if (remove_click) {
        out.removal = tf;
        // The edited entry is going away, so a later save must not name it as the one to replace.
        // The unit and count text stay, now as an addition.
        if (is_edited) v.edited.reset();
      }
    }
  }
  ImGui::Dummy(ImVec2(0, 10));
  s = timeframe_editor_status(v, pinned);
  // Taken again because a row click may have started or ended an edit since the title was drawn.
  const bool now_editing = v.edited.has_value();
  const std::string main_label = now_editing ? "Save" : s.already_pinned ? "Switch" : "Add + switch";
  const ImVec2 main_size = now_editing ? ImVec2(168, 26) : ImVec2(244, 26);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The button is submitted before the candidate is tested, so it takes its place in the layout
  // either way; a click without a candidate is dropped.
  const bool main_click = ImGui::InvisibleButton("##tf_main", main_size) && s.candidate.has_value();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 end(at.x + main_size.x, at.y + main_size.y);
  if (s.candidate) dl->AddRectFilled(at, end, ui::im(kit::at_alpha(theme.accent, 40)));
  dl->AddRect(at, end, ui::im(s.candidate ? theme.accent : theme.border1), 0.0f, 0, 1.0f);
  const ImVec2 ms = ui::measure_text(main_label, 11.0f);
  ui::paint_text(dl, ImVec2((at.x + end.x - ms.x) * 0.5f, (at.y + end.y - ms.y) * 0.5f), main_label, 11.0f,
                 s.candidate ? theme.text0 : theme.text2);
  if (now_editing) {
    ImGui::SameLine(0, 4);
    const ImVec2 c0 = ImGui::GetCursorScreenPos();
    // Ends the edit only: the popup stays open with the typed count, and the next frame offers to
    // add it.
    if (ImGui::InvisibleButton("##tf_cancel", ImVec2(76, 26))) v.edited.reset();
    dl->AddRect(c0, ImVec2(c0.x + 76, c0.y + 26), ui::im(theme.border1), 0.0f, 0, 1.0f);
    const std::string cancel = tf_text(105, lang);
    const ImVec2 cs = ui::measure_text(cancel, 11.0f);
    ui::paint_text(dl, ImVec2(c0.x + (76 - cs.x) * 0.5f, c0.y + (26 - cs.y) * 0.5f), cancel, 11.0f, theme.text1);
  }
  if (main_click || (enter && s.candidate)) close = commit_timeframe_editor(v, pinned, out);
  ImGui::Dummy(ImVec2(0, 4));
  return close;
}

void timeframe_controls(ChartWindowState& w, const ui::ThemeColors& theme, const ToolbarWidths& wd,
                        bool pinned_active) {
  ChartViewState& st = w.view;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  const float k = glyph_m_width();
  if (wd.lt860) {
    toolbar_menu_button("timeframes",
                        IconTextJob{std::nullopt, market::timeframe_label(st.timeframe), 11.0f, theme.text1, true},
                        theme, std::nullopt, [&] { timeframe_menu_items(w); });
    ImGui::SameLine();
  } else {
    // The pill list is a separate vector, so a switch made inside the loop cannot disturb the
    // iteration.
    for (const Timeframe& tf : toolbar_timeframe_pills(st.timeframe, st.custom_timeframes))
      if (timeframe_pill(theme, tf, tf == st.timeframe)) switch_chart_timeframe(w, tf);
    toolbar_menu_button("more_timeframes", IconTextJob{U'\uE136', {}, 11.0f, theme.text2, false}, theme, ImVec2(k, 24),
                        [&] { more_timeframes_menu_items(w); });
    ImGui::SameLine();
  }
  if (wd.lt220) return;

  TimeframeEditorValues& values = w.menus.timeframe_editor;
  TimeframeEditorResults results;
  const ImGuiID popup_id = ImGui::GetID("custom_timeframe_popup");
  // edit and remove can become true only in the branch that checks active, which is what makes
  // dereferencing it further down valid.
  const std::optional<Timeframe> active =
      pinned_contains(st.custom_timeframes, st.timeframe) ? std::optional<Timeframe>(st.timeframe) : std::nullopt;
  bool edit = false, remove = false;
  if (active && pinned_active) {
    edit = ui::phosphor_icon_button(theme, std::nullopt, "Edit", false, 42.0f).clicked;
    tf_hover(tf_text(702, lang));
    ImGui::SameLine();
    remove = ui::phosphor_icon_button(theme, std::nullopt, "Remove", false, 58.0f).clicked;
    tf_hover(tf_text(703, lang));
    ImGui::SameLine(0, 4 + 2);
  }
  // Read before the clicks are handled, so "+" works as a toggle and Edit on an open popup only
  // reloads its values.
  const bool open = ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None);
  const ui::WidgetResponse plus = ui::phosphor_icon_button(theme, std::nullopt, "+", open, k);
  tf_hover(tf_text(704, lang));
  ImGui::SameLine();
  // active is the chart's own timeframe, so this removal also sends the chart to M1.
  if (remove) results.removal = *active;
  if (plus.clicked) {
    if (open) {
      // OpenPopupEx puts a popup at the current BeginPopupStack depth, so closing down to that
      // depth closes this one and those opened above it.
      ImGui::ClosePopupToLevel(GImGui->BeginPopupStack.Size, true);
    } else {
      load_editor_for_add(values);
      ImGui::OpenPopupEx(popup_id, ImGuiPopupFlags_None);
    }
  }
  if (edit) {
    load_editor_for_edit(values, *active);
    if (!open) ImGui::OpenPopupEx(popup_id, ImGuiPopupFlags_None);
  }
  ui::set_next_popup_pos(ImVec2(plus.min.x, plus.max.y), popup_id);
  if (ImGui::BeginPopupEx(popup_id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove)) {
    const float min_width = plus.max.x - plus.min.x - 2.0f * ImGui::GetStyle().WindowPadding.x;
    const bool close = custom_timeframe_editor(values, st.timeframe, st.custom_timeframes, min_width, theme, results);
    // Escape closes without a commit. Leftover values do no harm, as "+" and Edit both reload them
    // before opening.
    if (close || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  // Has to follow the popup: the editor reads the pinned list through a span, which a change to
  // the vector could leave dangling.
  apply_timeframe_editor_results(w, results);
}

}  // namespace korvane::chart::toolbar
