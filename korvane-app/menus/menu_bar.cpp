/*
 * Draws the menu bar and collects what was clicked in a request structure that starts empty on
 * each call. The bar function sets the style, opens each menu through one local helper and hands
 * the menu bodies the shared context and requests. Two things bypass the requests: the profiler
 * check box and the Themes menu write straight to state the context points to. Entries also report
 * their rectangle to an optional observer right after being drawn.
 */
#include "korvane-app/menus/menu_bar.h"

#include <array>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/docking/panel_id.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/widgets/paint.h"

namespace korvane::menus {

namespace {

void spaced_separator() {
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
}

void lock_notice(const MenuBarContext& ctx) {
  if (!ctx.active_tab_locked) return;
  ui::text_at_size(ui::tr_string("Workspace locked \xE2\x80\x94 unlock to change panels.", ctx.lang), 12.0f,
                   ctx.theme->warning);
  spaced_separator();
}

// Held per thread, so an observer is seen only by menus drawn on the thread that set it. It starts
// out empty, which means nothing is reported.
ItemObserver& observer() {
  static thread_local ItemObserver o;
  return o;
}

bool item(const std::string& label, bool enabled = true) {
  const bool clicked = ImGui::MenuItem(label.c_str(), nullptr, false, enabled);
  observe_last_item(label);
  return clicked;
}

}  // namespace

void set_item_observer(ItemObserver o) { observer() = std::move(o); }

// Reads the rectangle of ImGui's last item, in screen coordinates, so call it before drawing
// anything else.
void observe_last_item(std::string_view label) {
  if (!observer()) return;
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  observer()(label, a.x, a.y, b.x, b.y);
}

void file_menu(const MenuBarContext& ctx, MenuRequests& out) {
  if (item(ui::tr_string("Save Workspace\xE2\x80\xA6", ctx.lang))) out.open_save_workspace = true;
  if (ctx.workspace_tab_count > 1) {
    if (item(ui::tr_string("Save All Workspaces", ctx.lang))) out.save_all_workspaces = true;
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s",
                        ui::tr_string("Save each open tab to the named workspaces library using its tab name. Existing "
                                      "entries with the same name are overwritten.",
                                      ctx.lang)
                            .c_str());
  }
  spaced_separator();
  const bool export_open = ImGui::BeginMenu("Export");
  // Reported before the branch, so the title of a closed submenu is seen as well.
  observe_last_item("Export");
  if (export_open) {
    if (item("Trades to CSV")) out.export_trades_csv = true;
    // Names the chart it takes, so a hidden one is never exported by surprise.
    const std::string candles =
        ctx.focused_chart_symbol ? fmt::format("Current Candles to CSV ({})##export_candles", *ctx.focused_chart_symbol)
                                 : std::string("Current Candles to CSV##export_candles");
    // ImGui hides the text from ## on, so a focused chart of ABC reads "Current Candles to CSV
    // (ABC)". The entry stays enabled without a focused chart, so the request can arrive with no
    // symbol behind it.
    if (item(candles)) out.export_candles_csv = true;
    if (item("Trading Report (PDF)")) out.export_report_pdf = true;
    ImGui::EndMenu();
  }
  if (item(ui::tr_string("Screenshot", ctx.lang) + " (Ctrl+Shift+S)")) out.screenshot = true;
  spaced_separator();
  if (item(ui::tr_string("Notification Channels\xE2\x80\xA6", ctx.lang))) out.toggle_notification_channels = true;
}

void view_menu(const MenuBarContext& ctx, MenuRequests& out) {
  lock_notice(ctx);
  const bool enabled = !ctx.active_tab_locked;
  if (item(ui::tr_string("New Chart", ctx.lang), enabled)) out.new_chart = true;
  spaced_separator();
  for (docking::PanelKind kind : docking::view_menu_kinds())
    if (item(std::string(docking::panel_kind_info(kind).display_name), enabled))
      out.add_panels.push_back(static_cast<std::uint32_t>(kind));
  spaced_separator();
  // Left out when the context has no flag to toggle. A locked workspace does not disable it, since
  // it changes no panels.
  if (ctx.frame_profiler != nullptr) {
    ImGui::PushItemFlag(ImGuiItemFlags_SelectableDontClosePopup, true);
    ImGui::Checkbox(ui::tr_string("Frame profiler", ctx.lang).c_str(), ctx.frame_profiler);
    observe_last_item("Frame profiler");
    ImGui::PopItemFlag();
  }
}

void workspace_menu(const MenuBarContext& ctx, MenuRequests& out) {
  lock_notice(ctx);
  for (std::size_t i = 0; i < ctx.layout_items.size(); ++i) {
    // With three presets the line is drawn ahead of index 3, the first saved workspace. Without
    // saved ones index 3 is never reached, and without presets the test on i avoids a line at the
    // top.
    if (i == ctx.preset_item_count && i > 0) spaced_separator();
    // The index in the hidden part keeps the IDs apart when a preset and a saved workspace share a
    // name. It is also the value returned, so the caller must resolve it against the same list.
    if (item(fmt::format("{}##layout{}", ctx.layout_items[i], i), !ctx.active_tab_locked)) out.apply_layout_item = i;
  }
  if (ctx.has_saved_workspaces) {
    spaced_separator();
    if (item(ui::tr_string("Manage Workspaces\xE2\x80\xA6", ctx.lang))) out.open_manage_workspaces = true;
  }
}

void help_menu(const MenuBarContext& ctx, MenuRequests& out) {
  if (item(std::string(ui::tr(ui::TextKey{55}, ctx.lang)) + " Korvane Terminal")) out.open_about = true;
  if (item("\xE2\x8C\xA8 Keyboard Shortcuts")) out.open_shortcuts = true;
}

MenuRequests draw_menu_bar(MenuBarContext& ctx) {
  MenuRequests out;
  const ui::ThemeColors& c = *ctx.theme;
  // Seven colours and two style variables are pushed here. The pops at the end must match these
  // numbers and stand outside the if, because the pushes happen even when the bar is not drawn.
  ImGui::PushStyleColor(ImGuiCol_MenuBarBg, ui::im(c.bg2));
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::im(c.bg3));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui::im(c.bg3));
  ImGui::PushStyleColor(ImGuiCol_Header, ui::im(c.bg3));
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ui::im(c.bg3));
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 7));
  if (ImGui::BeginMainMenuBar()) {
    // The part after ### fixes the menu's ID, so a change of language alters the title without
    // ImGui taking it for another menu.
    auto menu = [&](std::string_view english, std::string_view id, auto&& body) {
      const std::string title =
          fmt::format("{}###{}", std::string(ui::tr_text(english, {ui::kMenuTexts}, ctx.lang)), id);
      // Taken before BeginMenu: inside an open menu the popup is the current window, and the
      // outline would land in its draw list.
      ImDrawList* bar = ImGui::GetWindowDrawList();
      const ImVec2 at = ImGui::GetCursorScreenPos();
      // The final true leaves the hidden ID out of the width. A 30 px title with a spacing of 8
      // gives 46, and the outline runs from 4 px left of the start to 42 px right of it.
      const float w = ImGui::CalcTextSize(title.c_str(), nullptr, true).x + ImGui::GetStyle().ItemSpacing.x * 2;
      const float h = ImGui::GetFrameHeight();
      const bool open = ImGui::BeginMenu(title.c_str());
      // Reports the fixed ID, not the translated title, so automation finds the menu in any
      // language.
      observe_last_item(id);
      if (open) {
        // The open menu's title: filled and outlined.
        bar->AddRect(ImVec2(at.x - ImGui::GetStyle().ItemSpacing.x * 0.5f, at.y),
                     ImVec2(at.x + w - ImGui::GetStyle().ItemSpacing.x * 0.5f, at.y + h), ui::im(c.border1), 0.0f, 0,
                     1.0f);
        body();
        ImGui::EndMenu();
      }
    };
    menu("File", "menu_file", [&] { file_menu(ctx, out); });
    menu("View", "menu_view", [&] { view_menu(ctx, out); });
    menu("Workspace", "menu_workspace", [&] { workspace_menu(ctx, out); });
    // A theme picked here takes effect during drawing, but the bar's colours were already pushed
    // as values and follow on the next frame.
    menu("Themes", "menu_themes", [&] { themes_menu(*ctx.theme, *ctx.saved_themes, ctx.lang); });
    if (ImGui::Button("Scripts")) out.toggle_scripts = true;
    observe_last_item("Scripts");
    menu("Help", "menu_help", [&] { help_menu(ctx, out); });
    // Comes last because it moves the cursor to the right end; the test is needed since calling an
    // empty std::function throws.
    if (ctx.account_area) ctx.account_area();
    ImGui::EndMainMenuBar();
  }
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(7);
  return out;
}

}  // namespace korvane::menus
