// unity-build: off (its im() and kWhite differ from those of the widget sources)
#include "korvane-app/ui/style.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/ui/context_store.h"

namespace korvane::ui {
namespace {

// Opaque alpha is not needed for a "no colour" entry: a zero alpha leaves whatever lies beneath
// visible, which the idle button face and the scrollbar track rely on.
constexpr Color kTransparent{0, 0, 0, 0};
constexpr Color kWhite{255, 255, 255, 255};
// Black has zero colour channels at any alpha, so only the alpha varies here and the shadows need
// no scaling of the other three.
constexpr Color black_at(std::uint8_t a) { return {0, 0, 0, a}; }

// Goes through the packed 32-bit form, so a style entry carries eight bits a channel although the
// toolkit holds it as floats.
ImVec4 im_vec4(Color held) { return ImGui::ColorConvertU32ToFloat4(kit::to_imu32(held)); }

// Serves callers that run with no GUI context. It is built once, on the first call, and deriving
// it touches no context, so that call may come before the GUI exists. The reference is mutable and
// shared: a change made through it lasts for the rest of the run, and gui_style_mut also seeds new
// contexts from it.
GuiStyle& fallback_style() {
  static GuiStyle s = [] {
    GuiStyle g;
    derive_theme_style(g, default_theme(), Language::English);
    return g;
  }();
  return s;
}

// The toolkit's own entries, from the derived roles.
void write_imgui_style(const GuiStyle& g, ImGuiStyle& s) {
  // These are references into `g`, so the style must be fully derived before this runs;
  // apply_theme_style keeps that order.
  const WidgetVisuals& idle = g.visuals(WidgetState::NonInteractive);
  const WidgetVisuals& inactive = g.visuals(WidgetState::Inactive);
  const WidgetVisuals& hovered = g.visuals(WidgetState::Hovered);
  const WidgetVisuals& active = g.visuals(WidgetState::Active);
  const WidgetVisuals& open = g.visuals(WidgetState::Open);

  s.WindowRounding = g.window_rounding;
  s.ChildRounding = g.window_rounding;
  s.PopupRounding = g.menu_rounding;
  s.FrameRounding = inactive.rounding;
  s.GrabRounding = inactive.rounding;
  s.TabRounding = inactive.rounding;
  s.ScrollbarRounding = 0.0f;
  s.WindowBorderSize = g.window_stroke.width;
  s.PopupBorderSize = g.window_stroke.width;
  s.FrameBorderSize = inactive.bg_stroke.width;
  s.ItemSpacing = ImVec2(g.item_spacing.x, g.item_spacing.y);
  s.FramePadding = ImVec2(g.button_padding.x, g.button_padding.y);
  s.IndentSpacing = g.indent;
  // The bar plus a margin on both sides: with the derived 4 and 2 that is 4 + 2 * 2 = 8. The outer
  // margin has no part in it.
  s.ScrollbarSize = g.scroll.bar_width + 2.0f * g.scroll.inner_margin;

  ImVec4* c = s.Colors;
  // An override wins over the widget colour. derive_theme_style clears the override, so after it
  // the text is the idle foreground, text0.
  c[ImGuiCol_Text] = im_vec4(g.override_text_color.value_or(inactive.fg_stroke.color));
  c[ImGuiCol_WindowBg] = im_vec4(g.window_fill);
  c[ImGuiCol_PopupBg] = im_vec4(g.window_fill);
  c[ImGuiCol_MenuBarBg] = im_vec4(g.panel_fill);
  c[ImGuiCol_Border] = im_vec4(g.window_stroke.color);
  c[ImGuiCol_BorderShadow] = im_vec4(kTransparent);
  // Fields take the darkest role instead of the idle widget fill, because that fill is transparent
  // and would leave a text field without a visible face.
  c[ImGuiCol_FrameBg] = im_vec4(g.extreme_bg);
  c[ImGuiCol_FrameBgHovered] = im_vec4(hovered.fill);
  c[ImGuiCol_FrameBgActive] = im_vec4(open.fill);
  c[ImGuiCol_TitleBg] = im_vec4(idle.fill);
  c[ImGuiCol_TitleBgActive] = im_vec4(idle.fill);
  c[ImGuiCol_TitleBgCollapsed] = im_vec4(idle.fill);
  c[ImGuiCol_ScrollbarBg] = im_vec4(kTransparent);
  c[ImGuiCol_ScrollbarGrab] = im_vec4(open.bg_stroke.color);
  c[ImGuiCol_ScrollbarGrabHovered] = im_vec4(hovered.fg_stroke.color);
  c[ImGuiCol_ScrollbarGrabActive] = im_vec4(active.fill);
  c[ImGuiCol_CheckMark] = im_vec4(inactive.fg_stroke.color);
  c[ImGuiCol_SliderGrab] = im_vec4(open.bg_stroke.color);
  c[ImGuiCol_SliderGrabActive] = im_vec4(active.fill);
  // The idle weak fill is transparent as derived, so a button shows its face only once hovered
  // (bg3) or pressed (accent).
  c[ImGuiCol_Button] = im_vec4(inactive.weak_fill);
  c[ImGuiCol_ButtonHovered] = im_vec4(hovered.weak_fill);
  c[ImGuiCol_ButtonActive] = im_vec4(active.weak_fill);
  c[ImGuiCol_Header] = im_vec4(g.selection_fill);
  c[ImGuiCol_HeaderHovered] = im_vec4(hovered.fill);
  c[ImGuiCol_HeaderActive] = im_vec4(active.fill);
  c[ImGuiCol_Separator] = im_vec4(idle.bg_stroke.color);
  c[ImGuiCol_SeparatorHovered] = im_vec4(open.bg_stroke.color);
  c[ImGuiCol_SeparatorActive] = im_vec4(active.fill);
  c[ImGuiCol_ResizeGrip] = im_vec4(kTransparent);
  c[ImGuiCol_ResizeGripHovered] = im_vec4(hovered.fill);
  c[ImGuiCol_ResizeGripActive] = im_vec4(active.fill);
  c[ImGuiCol_Tab] = im_vec4(inactive.weak_fill);
  c[ImGuiCol_TabHovered] = im_vec4(hovered.fill);
  c[ImGuiCol_TabActive] = im_vec4(open.fill);
  c[ImGuiCol_TabUnfocused] = im_vec4(inactive.weak_fill);
  c[ImGuiCol_TabUnfocusedActive] = im_vec4(open.fill);
  c[ImGuiCol_TableHeaderBg] = im_vec4(idle.fill);
  c[ImGuiCol_TableBorderStrong] = im_vec4(open.bg_stroke.color);
  c[ImGuiCol_TableBorderLight] = im_vec4(idle.bg_stroke.color);
  c[ImGuiCol_TableRowBg] = im_vec4(kTransparent);
  c[ImGuiCol_TableRowBgAlt] = im_vec4(g.faint_bg);
  c[ImGuiCol_TextSelectedBg] = im_vec4(g.selection_fill);
  c[ImGuiCol_NavHighlight] = im_vec4(g.selection_stroke.color);
}

}  // namespace

// Every field of GuiStyle is assigned here, so running it each frame over the same object leaves
// nothing of the last theme or language behind. A field added to GuiStyle needs a line here too,
// or it keeps whatever an earlier theme gave it.
void derive_theme_style(GuiStyle& g, const ColorSet& t, Language lang) {
  const bool arabic = lang == Language::Arabic;
  g.dark_mode = is_dark(t);
  g.override_text_color.reset();
  g.panel_fill = t.bg1;
  g.window_fill = t.bg2;
  g.extreme_bg = t.bg0;
  g.code_bg = t.bg2;
  g.faint_bg = kit::at_alpha(t.bg3, 80);
  g.hyperlink = t.accent;

  g.window_stroke = {1.0f, t.border1};
  g.window_rounding = 0.0f;
  g.menu_rounding = 0.0f;
  // The order is x offset, y offset, blur, spread: the window shadow falls 12 down with a blur of
  // 32. Light themes get a much weaker black, 50 against 160.
  g.window_shadow = {0.0f, 12.0f, 32.0f, 0.0f, black_at(g.dark_mode ? 160 : 50)};
  g.popup_shadow = {0.0f, 6.0f, 20.0f, 0.0f, black_at(g.dark_mode ? 120 : 40)};

  g.selection_fill = kit::at_alpha(t.accent, 55);
  g.selection_stroke = {1.0f, t.accent};
  g.text_cursor = {1.5f, t.accent};
  g.pointing_hand_over_interactive = true;

  // Fill and weak fill get the same colour, and rounding and expansion are zero, so states differ
  // only in colour and strokes.
  auto visuals = [](Color fill, Stroke bg, Stroke fg) { return WidgetVisuals{fill, fill, bg, fg, 0.0f, 0.0f}; };
  const Stroke none{0.0f, kTransparent};
  // The indices are the values of WidgetState in order: NonInteractive, Inactive, Hovered, Active,
  // Open. Reordering that enum would silently hand each state another's colours.
  g.widgets[0] = visuals(t.bg1, {1.0f, t.border0}, {1.0f, t.text0});
  g.widgets[1] = visuals(kTransparent, none, {1.0f, t.text0});
  g.widgets[2] = visuals(t.bg3, none, {1.0f, t.text0});
  // The pressed face is the accent itself, so its text is white in every theme rather than text0,
  // which is dark in the light ones.
  g.widgets[3] = visuals(t.accent, none, {1.5f, kWhite});
  g.widgets[4] = visuals(t.bg3, {1.0f, t.border1}, {1.0f, t.text0});

  // Arabic gets more height but the same widths: the gap between items and the button padding go
  // from 3 to 5, and the interactive height from 20 to 24.
  g.item_spacing = arabic ? Vec2{4, 5} : Vec2{4, 3};
  g.button_padding = arabic ? Vec2{7, 5} : Vec2{7, 3};
  g.menu_margin = arabic ? 6.0f : 4.0f;
  g.interact_size = arabic ? Vec2{32, 24} : Vec2{32, 20};
  g.indent = 12.0f;
  g.scroll = {true, 4.0f, 2.0f, 1.0f};

  // Arabic text is one unit larger in every style: Body goes from 12 to 13, Monospace from 11.5 to
  // 12.5.
  const float up = arabic ? 1.0f : 0.0f;
  g.text_styles[TextStyle::Small] = {10.5f + up, FontFamily::Proportional};
  g.text_styles[TextStyle::Body] = {12.0f + up, FontFamily::Proportional};
  g.text_styles[TextStyle::Button] = {12.0f + up, FontFamily::Proportional};
  g.text_styles[TextStyle::Heading] = {15.0f + up, FontFamily::Proportional};
  g.text_styles[TextStyle::Monospace] = {11.5f + up, FontFamily::Monospace};
}

// Reading goes through the mutable lookup, so even a read can create the context's entry.
const GuiStyle& gui_style() { return gui_style_mut(); }

// Each GUI context has a style of its own. Without a current context the shared fallback is given;
// otherwise the context's stored style, which is first created from the fallback when there is
// none yet.
GuiStyle& gui_style_mut() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (ctx == nullptr) return fallback_style();
  if (auto s = find_context_value<GuiStyle>(ctx)) return *s;
  return *store_context_value(ctx, fallback_style());
}

void apply_theme_style(const ThemeColors& theme, Language lang, ImGuiContext* ctx) {
  if (ctx == nullptr) return;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  // gui_style_mut and text_style_font both look at the current context, so `ctx` must be current
  // before either is called, or another context's style would be rewritten.
  ImGui::SetCurrentContext(ctx);
  GuiStyle& g = gui_style_mut();
  derive_theme_style(g, theme, lang);
  write_imgui_style(g, ctx->Style);

  // Body text is the default face, so a language switch resizes text in this frame.
  if (ImFont* body = text_style_font(TextStyle::Body)) {
    // The default face is picked up when the next frame starts. To resize text in the running
    // frame the current font is switched as well, but only inside a frame and with no font pushed,
    // so a caller's pushed face stays in use until it is popped.
    ctx->IO.FontDefault = body;
    if (ctx->FontStack.empty() && ctx->Font != body && ctx->WithinFrameScope) ImGui::SetCurrentFont(body);
  }
  // Puts back the context the caller had, which may be none.
  ImGui::SetCurrentContext(previous);
}

void apply_theme_style(const ThemeColors& theme, ImGuiContext* ctx) {
  apply_theme_style(theme, current_language(ctx), ctx);
}

// Reads the current context's style. A text style missing from the map falls back to the defaults
// of TextStyleSpec, 12 proportional. apply_theme_style tests the result for null before using it.
ImFont* text_style_font(TextStyle style) {
  const GuiStyle& g = gui_style();
  auto it = g.text_styles.find(style);
  const TextStyleSpec spec = it != g.text_styles.end() ? it->second : TextStyleSpec{};
  return find_font(spec.family, spec.size);
}

void themed_popup_style(const ThemeColors& t, const std::function<void()>& content) {
  GuiStyle& g = gui_style_mut();
  // A full copy, since `g` refers to the live style that the lines below change. NonInteractive
  // visuals and all spacing stay as they were.
  const GuiStyle saved = g;
  g.override_text_color = t.text0;
  g.selection_fill = kit::at_alpha(t.accent, 46);
  g.selection_stroke = {1.0f, t.accent};
  g.extreme_bg = t.bg0;
  g.code_bg = t.bg1;
  // Text is text0 in all four states, pressed included: the pressed face here is bg2 with an
  // accent outline, not the accent fill that calls for white.
  auto visuals = [&](Color fill, Stroke bg) { return WidgetVisuals{fill, fill, bg, {1.0f, t.text0}, 0.0f, 0.0f}; };
  g.widgets[static_cast<int>(WidgetState::Inactive)] = visuals(t.bg1, {1.0f, t.border0});
  g.widgets[static_cast<int>(WidgetState::Hovered)] = visuals(t.bg2, {1.0f, t.border1});
  g.widgets[static_cast<int>(WidgetState::Active)] = visuals(t.bg2, {1.0f, t.accent});
  g.widgets[static_cast<int>(WidgetState::Open)] = visuals(t.bg2, {1.0f, t.border1});

  // The toolkit's entries of the same roles, restored when the content is done.
  const ImGuiCol cols[] = {ImGuiCol_Text,           ImGuiCol_TextSelectedBg, ImGuiCol_FrameBg,
                           ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive,  ImGuiCol_Button,
                           ImGuiCol_ButtonHovered,  ImGuiCol_ButtonActive,   ImGuiCol_Header,
                           ImGuiCol_HeaderHovered,  ImGuiCol_HeaderActive,   ImGuiCol_Border};
  // Pairs with `cols` by position, so the two lists must keep the same length and order: the third
  // entry, FrameBg, gets bg0. The selection fill is already the popup's own, set above.
  const Color values[] = {t.text0, g.selection_fill, t.bg0, t.bg2, t.bg2, t.bg1, t.bg2, t.bg2, t.bg1, t.bg2,
                          t.bg2,   t.border0};
  // Stock widgets read the toolkit's stack and not GuiStyle, so both have to change for the popup
  // to look uniform.
  for (std::size_t i = 0; i < std::size(cols); ++i) ImGui::PushStyleColor(cols[i], im_vec4(values[i]));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_GrabRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  if (content) content();
  // The counts match the pushes above, so `content` must leave both stacks as it found them.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(static_cast<int>(std::size(cols)));
  // Looks the style up again instead of using `g`, so the same context must be current here as at
  // the start.
  gui_style_mut() = saved;
}

bool styled_combo(const char* label, const char* preview) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // BeginCombo hashes the label against the same window ID stack, so this ID equals the one it
  // will use, as long as nothing is pushed in between.
  const ImGuiID id = ImGui::GetCurrentWindow()->GetID(label);
  // The toolkit decides hover and press inside the call, after the face's colours are taken:
  // the state is the one the last frame left, a frame's lag the eye does not see.
  const bool open = ImGui::IsPopupOpen(ImHashStr("##ComboPopup", 0, id), ImGuiPopupFlags_None);
  // The first match wins: a held combo counts as pressed even while its list is open, and an open
  // one stays open-coloured when the mouse is over it.
  const WidgetState state = g.ActiveId == id                 ? WidgetState::Active
                            : open                           ? WidgetState::Open
                            : g.HoveredIdPreviousFrame == id ? WidgetState::Hovered
                                                             : WidgetState::Inactive;
  const WidgetVisuals& v = gui_style().visuals(state);
  const ImVec4 fill = im_vec4(v.fill);
  // The toolkit paints the field from the FrameBg pair and the arrow from the Button pair,
  // choosing the hovered one itself. Giving all four one fill makes the face uniform whichever it
  // picks.
  for (ImGuiCol col : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_Button, ImGuiCol_ButtonHovered})
    ImGui::PushStyleColor(col, fill);
  ImGui::PushStyleColor(ImGuiCol_Border, im_vec4(v.bg_stroke.color));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, v.bg_stroke.width);
  const bool shown = ImGui::BeginCombo(label, preview);
  // Popped at once, open or not, so the items the caller puts into the list use the surrounding
  // style.
  ImGui::PopStyleVar();
  // Four fills and the border.
  ImGui::PopStyleColor(5);
  return shown;
}

// Works on the last submitted item, so it must be called directly after the widget, before another
// item replaces that data.
void state_outline() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // An item without an ID has 0 here, and ActiveId is also 0 when nothing is held; without the
  // test against 0 such an item would count as pressed.
  const ImGuiID id = g.LastItemData.ID;
  // A group (a colour button with its picker) names the active item inside it.
  const WidgetState state = id != 0 && g.ActiveId == id ? WidgetState::Active
                            : ImGui::IsItemHovered()    ? WidgetState::Hovered
                                                        : WidgetState::Inactive;
  const Stroke& s = gui_style().visuals(state).bg_stroke;
  // The derived theme gives hovered and pressed widgets a stroke of width 0, so nothing is drawn
  // there. Inside themed_popup_style the width is 1, giving border1 on hover and the accent while
  // pressed.
  if (state == WidgetState::Inactive || s.width <= 0) return;
  ImGui::GetWindowDrawList()->AddRect(g.LastItemData.Rect.Min, g.LastItemData.Rect.Max, kit::to_imu32(s.color), 0.0f, 0,
                                      s.width);
}

}  // namespace korvane::ui
