// The Scripts window frame: consent dialogs, section-entry loads, kind cards, header strip and
// section navigator. Section bodies are in scripts_sections.cpp and scripts_views.cpp.
#include "korvane-app/scripts/scripts_window.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "korvane-app/scripts/backtest_job.h"
#include "korvane-app/scripts/scripts_draw.h"
#include "korvane-app/ui/icons.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::scripts {
namespace {

// Builds the window frame from constant tables of text keys and enum values, which drive the kind
// cards and the navigator. scripts_window is the entry point for each frame: it shows the dialogs
// and polls the backtest even while the window is closed, then raises the loads a section needs,
// fixes the size and draws the content. Clicks on cards and rows change the kind or section in the
// shared state. Consents, loads and quitting are not carried out here but recorded in
// state.requests.
struct NavEntry {
  std::uint16_t label, hint;
  ScriptsSection section;
};
// Every group has room for five entries, and count tells how many are real. The Run group fills
// its last slot with an empty entry that loops must not reach, so they run to count and not to the
// size of the array.
struct NavGroup {
  std::uint16_t title;
  std::array<NavEntry, 5> entries;
  std::size_t count;
};

using S = ScriptsSection;
constexpr std::array<NavGroup, 3> kNavGroups = {{
    {tk::kBuild,
     {{{tk::kLibrary, tk::kLibraryHint, S::Library},
       {tk::kEditor, tk::kEditorHint, S::Editor},
       {tk::kTemplates, tk::kTemplatesHint, S::Templates},
       {tk::kCommunity, tk::kCommunityHint, S::Community},
       {tk::kFollows, tk::kFollowsHint, S::Follows}}},
     5},
    {tk::kTest,
     {{{tk::kPlayground, tk::kPlaygroundHint, S::Playground},
       {tk::kLint, tk::kLintHint, S::Lint},
       {tk::kTrace, tk::kTraceHint, S::Trace},
       {tk::kProfiler, tk::kProfilerHint, S::Profiler},
       {tk::kBacktest, tk::kBacktestHint, S::Backtest}}},
     5},
    {tk::kRun,
     {{{tk::kAlerts, tk::kAlertsHint, S::Alerts},
       {tk::kAutoOrders, tk::kAutoOrdersHint, S::AutoOrders},
       {tk::kErrors, tk::kErrorsHint, S::Errors},
       {tk::kLog, tk::kLogHint, S::Log},
       {}}},
     4},
}};

struct KindCard {
  ui::Icon icon;
  std::uint16_t title, description;
  ScriptKind kind;
};
// The order must follow the numeric values of ScriptKind, because kind_icon uses the kind as an
// index. A new kind needs its card at the matching place.
constexpr std::array<KindCard, 5> kKindCards = {{
    {ui::Icon::Indicators, tk::kKindIndicator, tk::kIndicatorDesc, ScriptKind::Indicator},
    {ui::Icon::Bell, tk::kKindAlert, tk::kAlertDesc, ScriptKind::Alert},
    {ui::Icon::Search, tk::kKindScreener, tk::kScreenerDesc, ScriptKind::Screener},
    {ui::Icon::Draw, tk::kKindDrawing, tk::kDrawingDesc, ScriptKind::Drawing},
    {ui::Icon::Gear, tk::kKindStrategy, tk::kStrategyDesc, ScriptKind::Strategy},
}};

ui::Icon kind_icon(ScriptKind kind) { return kKindCards[static_cast<std::size_t>(kind)].icon; }

// Unpacks the packed ImGui colour into the byte channels of kit::Color. The alpha of the input is
// dropped and the icon is painted fully opaque.
void paint_kind_icon(ImDrawList* dl, ImVec2 min, float size, ScriptKind kind, ImU32 color) {
  const ImVec4 c = ImGui::ColorConvertU32ToFloat4(color);
  ui::paint_icon(dl, min, ImVec2(min.x + size, min.y + size), kind_icon(kind),
                 kit::Color{static_cast<std::uint8_t>(c.x * 255), static_cast<std::uint8_t>(c.y * 255),
                            static_cast<std::uint8_t>(c.z * 255), 255});
}

// Draws the five cards in one row. A wide window shares its width among them; a narrow one gives
// them a fixed size in a strip that scrolls sideways.
void kind_cards(ScriptsPanelState& state, ui::Language lang, bool narrow) {
  const float avail = ImGui::GetContentRegionAvail().x;
  // The 24 stands for four gaps of 6 between five cards. A width of 824 gives cards of 160, and
  // below 574 the floor of 110 takes over.
  const ImVec2 size = narrow ? ImVec2(132, 56) : ImVec2(std::max((avail - 24) / 5, 110.0f), 52);
  // The extra 18 leaves room under the cards for the horizontal scrollbar.
  if (narrow) ImGui::BeginChild("##kind_cards", ImVec2(0, size.y + 18), false, ImGuiWindowFlags_HorizontalScrollbar);
  const StyleColors c = style_colors();
  for (std::size_t i = 0; i < kKindCards.size(); ++i) {
    const KindCard& card = kKindCards[i];
    if (i > 0) ImGui::SameLine(0, 6);
    // All cards use the same button label, so the index on the ID stack is what keeps their clicks
    // apart.
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The button comes first because it yields the hover state that picks the fill. It paints
    // nothing itself; the card is then drawn over the same rectangle.
    const bool clicked = ImGui::InvisibleButton("##card", size);
    observe_item("card:" + std::string(script_kind_name(card.kind)));
    const bool hovered = ImGui::IsItemHovered();
    const bool selected = state.kind == card.kind;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    dl->AddRectFilled(min, max, selected ? c.selection_fill : hovered ? c.hovered_fill : c.inactive_fill, 6);
    dl->AddRect(min, max, selected ? c.selection_stroke : c.border, 6, 0, 1);
    dl->PushClipRect(min, max, true);  // narrow cards cut their texts at the edge
    paint_kind_icon(dl, ImVec2(min.x + 12, min.y + size.y / 2 - 10), 20, card.kind, c.text);
    draw_text_at(dl, ImVec2(min.x + 38, min.y + 10), 12.5f, c.strong_text, T(card.title, lang));
    draw_text_at(dl, ImVec2(min.x + 38, min.y + 28), 10.0f, blend(c.text, c.panel_fill, 0.5f),
                 T(card.description, lang));
    dl->PopClipRect();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (clicked) select_script_kind(state, card.kind);
    ImGui::PopID();
  }
  if (narrow) ImGui::EndChild();
}

// Shows the current kind, script name and status, so it comes after the cards and reflects a kind
// picked in the same frame.
void header_strip(ScriptsPanelState& state, ui::Language lang) {
  const StyleColors c = style_colors();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  paint_kind_icon(ImGui::GetWindowDrawList(), at, 16, state.kind, c.text);
  ImGui::Dummy(ImVec2(16, 16));
  ImGui::SameLine();
  text_sized(13.5f, c.strong_text, state.editor_name.empty() ? T(tk::kUntitled, lang) : state.editor_name);
  ImGui::SameLine(0, 6);
  vertical_separator();
  ImGui::SameLine(0, 6);
  const StatusChip chip = header_status(state);
  text_sized(11.0f, rgb(chip.color), std::string("● ") + std::string(T(chip.text_key, lang)));
  // The shortcut appears only outside the editor and only when there is something to return to.
  // The dirty flag counts by itself, so an edit that emptied the source still offers the way back.
  const bool show_open =
      state.section != ScriptsSection::Editor && (!state.editor_source.empty() || state.editor_dirty);
  if (show_open) {
    const std::string_view label = T(tk::kOpenInEditor, lang);
    const float w =
        ImGui::CalcTextSize(label.data(), label.data() + label.size()).x + ImGui::GetStyle().FramePadding.x * 2;
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w));
    if (button(label, "open_in_editor")) state.section = ScriptsSection::Editor;
  }
}

// Draws one entry as a pill in the narrow strip or as a full-width row in the side list. Both
// forms set the section on a click and share the hint and hand cursor on hover.
void navigator_row(ScriptsPanelState& state, const NavEntry& e, ui::Language lang, bool narrow) {
  const StyleColors c = style_colors();
  const std::string_view label = T(e.label, lang);
  const bool selected = state.section == e.section;
  // The section value serves as the ID, so each section may appear only once in the navigation
  // tables; otherwise two rows would share one button identity.
  ImGui::PushID(static_cast<int>(e.section));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  if (narrow) {
    const ImVec2 ts = text_size(11.5f, label);
    // Leaves 12 on each side and 6 above and below the text, matching the offset at which the
    // label is drawn.
    const ImVec2 size(ts.x + 24, ts.y + 12);
    const bool clicked = ImGui::InvisibleButton("##pill", size);
    observe_item("nav:" + std::to_string(static_cast<int>(e.section)));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    dl->AddRectFilled(min, max, selected ? c.selection_fill : hovered ? c.hovered_fill : c.inactive_fill, size.y / 2);
    if (!selected) dl->AddRect(min, max, c.border, size.y / 2, 0, 1);
    draw_text_at(dl, ImVec2(min.x + 12, min.y + 6), 11.5f, selected ? c.strong_text : c.text, label);
    if (hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      tooltip(T(e.hint, lang));
    }
    if (clicked) state.section = e.section;
  } else {
    const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, 120.0f), 26);
    const bool clicked = ImGui::InvisibleButton("##row", size);
    observe_item("nav:" + std::to_string(static_cast<int>(e.section)));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    if (selected) {
      dl->AddRectFilled(min, max, c.selection_fill, 4);
      // A strip 2.5 wide at the left edge marks the current section in addition to the fill.
      dl->AddRectFilled(ImVec2(min.x, min.y + 4), ImVec2(min.x + 2.5f, max.y - 4), c.selection_stroke);
    } else if (hovered) {
      dl->AddRectFilled(min, max, c.hovered_fill, 4);
    }
    const ImU32 label_color = selected ? c.strong_text : hovered ? c.text : blend(c.text, c.panel_fill, 0.5f);
    const ImVec2 ts = text_size(11.5f, label);
    draw_text_at(dl, ImVec2(min.x + 12, min.y + (size.y - ts.y) / 2), 11.5f, label_color, label);
    if (hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      tooltip(T(e.hint, lang));
    }
    if (clicked) state.section = e.section;
  }
  ImGui::PopID();
}

// In narrow form everything stays on one line, titles included, with a dot between groups, and the
// surrounding child scrolls it. In wide form each group is a title with its rows beneath.
void navigator(ScriptsPanelState& state, ui::Language lang, bool narrow) {
  const StyleColors c = style_colors();
  for (std::size_t g = 0; g < kNavGroups.size(); ++g) {
    const NavGroup& group = kNavGroups[g];
    if (narrow) {
      if (g > 0) {
        ImGui::SameLine(0, 6);
        text_sized(11.0f, c.weak_text, "·");
        ImGui::SameLine(0, 6);
      }
      text_sized(9.5f, c.weak_text, T(group.title, lang));
      for (std::size_t i = 0; i < group.count; ++i) {
        ImGui::SameLine(0, 6);
        navigator_row(state, group.entries[i], lang, true);
      }
    } else {
      // Rows 2 points apart: the gaps below are the only spacing of the list.
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
      ImGui::Dummy(ImVec2(0, 4));
      text_sized(9.5f, c.weak_text, T(group.title, lang));
      for (std::size_t i = 0; i < group.count; ++i) navigator_row(state, group.entries[i], lang, false);
      ImGui::PopStyleVar();
    }
  }
}

// Raises the requests a section needs when it is first shown, and does nothing on the frames after
// that. The marker is set together with the request, not when an answer arrives, so a slow reply
// does not cause a request on every frame.
void section_entry_loads(ScriptsPanelState& state) {
  switch (state.section) {
    case ScriptsSection::Library:
      // Comparing kinds instead of keeping a flag means a kind changed while another section was
      // open is picked up on the next visit. Changing it and then changing back asks for nothing.
      if (state.library_synced_kind != state.kind) {
        state.library_synced_kind = state.kind;
        state.requests.list_my_scripts_kind = state.kind;
      }
      break;
    case ScriptsSection::Community:
      if (state.community_synced_kind != state.kind) {
        state.community_synced_kind = state.kind;
        // Takes the search text as it stands now; editing that text later does not trigger a
        // search from here.
        state.requests.search_public = SearchRequest{state.kind, state.community_search};
      }
      break;
    case ScriptsSection::Alerts:
      if (!state.alert_events_loaded) {
        state.alert_events_loaded = true;
        state.requests.fetch_alert_events = true;
      }
      break;
    case ScriptsSection::AutoOrders:
      // One flag covers all three requests, so resetting it asks for the orders, the health and
      // the secrets together.
      if (!state.auto_orders_loaded) {
        state.auto_orders_loaded = true;
        state.requests.fetch_auto_orders = true;
        state.requests.fetch_vps_health = true;
        state.requests.fetch_webhook_secrets = true;
      }
      break;
    default:
      break;
  }
}

// Stacks cards and header over the navigator and the section body. Narrow windows put the
// navigator in a strip above the body, wide ones in a column to its left, and the body scrolls in
// its own child either way.
void window_content(ScriptsPanelState& state, const ScriptsWindowContext& ctx, bool narrow) {
  const ui::Language lang = ctx.language;
  kind_cards(state, lang, narrow);
  ImGui::Dummy(ImVec2(0, 6));
  header_strip(state, lang);
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 4));
  if (narrow) {
    const StyleColors c = style_colors();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, c.inactive_fill);
    // The padding must be in force when the child begins, since ImGui reads it at that point; it
    // is popped again before the body so that the body keeps the normal style.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
    ImGui::BeginChild("##nav_strip", ImVec2(0, 52), false,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
    navigator(state, lang, true);
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::BeginChild("##body", ImVec2(0, 0), false);
    strategy_only_notice(state, lang);
    scripts_section_body(state, ctx);
    ImGui::EndChild();
  } else {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The column takes 24 percent of the width up to 168, a limit reached at 700. With 600
    // available it is 144, which leaves 448 for the body after the gap of 8.
    const float nav_w = std::min(0.24f * avail.x, 168.0f);
    ImGui::BeginChild("##nav", ImVec2(nav_w, avail.y), false);
    navigator(state, lang, false);
    ImGui::EndChild();
    ImGui::SameLine(0, 8);
    ImGui::BeginChild("##body", ImVec2(std::max(avail.x - nav_w - 8, 280.0f), avail.y), false);
    strategy_only_notice(state, lang);
    scripts_section_body(state, ctx);
    ImGui::EndChild();
  }
}

}  // namespace

// Accepts keys 0 to 48 as offsets from kTableBase and returns an empty view for larger ones, so a
// stray key cannot reach texts beyond that block.
std::string_view scripts_ui_text(std::uint8_t key, ui::Language lang) {
  if (key > 48) return {};
  return T(static_cast<std::uint16_t>(tk::kTableBase + key), lang);
}

// Derives the layout and size limits from the screen size. In both branches the default is at
// least the minimum, which the caller needs because it uses the default as the upper size limit. A
// screen of 700 by 500 is narrow and gives 684 by 484; 1200 by 800 gives 936 by 624.
ScriptsWindowSize scripts_window_size(float w, float h) {
  ScriptsWindowSize s;
  s.narrow = w < 720;
  if (s.narrow) {
    s.min_w = 280;
    s.min_h = 360;
    if (std::isnan(w) || std::isnan(h)) {
      s.default_w = 280;
      s.default_h = 420;
    } else {
      s.default_w = std::max(280.0f, w - 16);
      s.default_h = std::max(420.0f, h - 16);
    }
  } else {
    s.min_w = 640;
    s.min_h = 380;
    // The constant stands first in std::max on purpose of order: when w is NaN the comparison is
    // false and 720 is returned. Swapping the arguments would let NaN through to the window size.
    s.default_w = std::min(1100.0f, std::max(720.0f, 0.78f * w));
    s.default_h = std::min(720.0f, std::max(420.0f, 0.78f * h));
  }
  return s;
}

// The order of the tests decides the chip. Unsaved edits win over everything, so a saved script
// being changed shows as editing. A script with an id counts as saved even if its source is empty,
// and source text without an id is a draft.
StatusChip header_status(const ScriptsPanelState& state) {
  if (state.editor_dirty) return {tk::kEditing, {220, 165, 60}};
  if (!state.editor_script_id.empty()) return {tk::kSaved, {80, 180, 120}};
  if (state.editor_source.empty()) return {tk::kNoScript, {140, 140, 150}};
  return {tk::kDraft, {140, 140, 150}};
}

// Spaces around the typed text are ignored, but the sentence itself must match exactly, including
// upper and lower case.
bool live_confirm_matches(std::string_view typed) { return kit::trim(typed) == kLiveConfirmSentence; }

ScriptsWindowOut scripts_window(ScriptsPanelState& state, const ScriptsWindowContext& ctx) {
  ScriptsWindowOut out;
  bool decline = false;
  if (show_disclaimer_window(state.consent, ctx.language, decline)) state.requests.consent_platform_disclaimer = true;
  if (decline) state.requests.quit_program = true;
  if (show_live_confirm_window(state.consent, ctx.language)) state.requests.consent_auto_order_session = true;
  // A backtest finishes whether or not the window is shown.
  out.busy = poll_backtest(state.backtest, ctx.now);
  if (!state.open) return out;

  // Runs before the content is drawn, so a section chosen in the navigator raises its loads on the
  // next frame.
  section_entry_loads(state);
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const ScriptsWindowSize size = scripts_window_size(screen.x, screen.y);
  // The default size doubles as the maximum, so the user can shrink the window but not enlarge it
  // past that. The limits are set on every frame and follow changes of the screen size.
  ImGui::SetNextWindowSizeConstraints(ImVec2(size.min_w, size.min_h), ImVec2(size.default_w, size.default_h));
  // Centred on first use, so the default size (at most the screen less 16) fits.
  ImGui::SetNextWindowPos(ImVec2(screen.x / 2, screen.y / 2), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(size.default_w, size.default_h), ImGuiCond_FirstUseEver);
  // Begin clears this copy when the close button is pressed. It is written back after End, so a
  // change the content makes to state.open in the same frame is overwritten.
  bool open = state.open;
  const std::string title = std::string(T(tk::kScripts, ctx.language)) + "###scripts_window";
  // Begin returns false for a collapsed window, in which case the content is skipped; End must be
  // called all the same.
  if (ImGui::Begin(title.c_str(), &open)) window_content(state, ctx, size.narrow);
  ImGui::End();
  state.open = open;
  // The poll ran before the content, so the job is checked once more to report a backtest that was
  // started during this frame.
  out.busy = out.busy || state.backtest.job.running();
  return out;
}

}  // namespace korvane::scripts
