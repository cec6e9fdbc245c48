/*
 * Draws the account button and its menu, and turns clicks into request flags that the caller
 * receives by value. The one state it changes itself is the caller's armed flag, which has to
 * outlive the frame because the destructive sign-out takes two clicks. The first click sets the
 * flag and leaves the menu open, the second raises the request, and a closed menu clears the flag.
 */
#include "korvane-app/menus/account_menu.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/menus/menu_bar.h"
#include "korvane-app/ui/widgets/paint.h"

namespace korvane::menus {

namespace {

constexpr ui::TextKey kProfileKey{35};
constexpr ui::TextKey kSignOutKey{44};
constexpr ui::TextKey kResetSignOutKey{45};
constexpr ui::TextKey kAdminUsersKey{49};
constexpr ui::TextKey kExportKey{50};
constexpr ui::TextKey kResetSignOutConfirmKey{6750};

void account_menu_separator() {
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
}

// The popup flag is pushed for this one item and popped at once, so the entries after it still
// close the menu. The rectangle must be reported before another item is drawn.
bool account_item(const std::string& label, bool enabled = true, bool keep_open = false) {
  if (keep_open) ImGui::PushItemFlag(ImGuiItemFlags_SelectableDontClosePopup, true);
  const bool clicked = ImGui::MenuItem(label.c_str(), nullptr, false, enabled);
  if (keep_open) ImGui::PopItemFlag();
  observe_last_item(label);
  return clicked;
}

}  // namespace

std::string account_menu_text(const std::string* email) { return email ? *email : std::string("Offline"); }

void account_menu_items(const AccountMenuContext& ctx, AccountMenuRequests& out) {
  ui::text_at_size(ctx.account_text, 10.0f, ctx.theme->text2);
  account_menu_separator();
  if (account_item(std::string(ui::tr(kProfileKey, ctx.lang)) + "\xE2\x80\xA6")) out.open_profile = true;
  if (account_item(std::string(ui::tr(kExportKey, ctx.lang)), ctx.can_export)) out.export_data = true;
  // ImGui reports a disabled item as not hovered unless asked otherwise, and the greyed-out entry
  // is the one that needs the explanation.
  if (!ctx.can_export && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("The export of all user data is not available in this build.");
  if (ctx.show_admin) {
    account_menu_separator();
    if (account_item(std::string(ui::tr(kAdminUsersKey, ctx.lang)))) out.open_admin = true;
  }
  account_menu_separator();
  // Deleting the local layout cannot be undone: the first click only arms it.
  const bool armed = ctx.reset_sign_out_armed && *ctx.reset_sign_out_armed;
  // ImGui takes the ID from the part starting at ###, so the entry stays the same item when its
  // wording changes between the two clicks.
  const std::string reset_label = armed ? std::string(ui::tr(kResetSignOutConfirmKey, ctx.lang)) + "###reset_sign_out"
                                        : std::string(ui::tr(kResetSignOutKey, ctx.lang)) + "###reset_sign_out";
  if (account_item(reset_label, true, /*keep_open=*/!armed)) {
    if (armed) {
      out.reset_and_sign_out = true;
      *ctx.reset_sign_out_armed = false;
    } else if (ctx.reset_sign_out_armed) {
      *ctx.reset_sign_out_armed = true;
    }
  }
  // Refers to the last item drawn, so this must stay ahead of the sign-out entry.
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Use this if you see chart crashes or layout glitches that persist across restarts. Sign back in to restore "
        "your workspaces from the cloud.");
  if (account_item(std::string(ui::tr(kSignOutKey, ctx.lang)))) out.sign_out = true;
}

AccountMenuRequests account_menu(const AccountMenuContext& ctx) {
  AccountMenuRequests out;
  const std::string label = ctx.account_text + " \xE2\x96\xBC###account_menu";
  // The button's own size; the menu's items keep the bar's.
  ui::FontScope button_font(11.5f);
  // Measured in the font that draws the label: another measure pushed the arrow against the
  // window's right edge.
  const float text_w = ImGui::CalcTextSize((ctx.account_text + " \xE2\x96\xBC").c_str()).x;
  // One item spacing on each side of the text: 80 px of text with a spacing of 8 gives 96, so in a
  // bar ending at 1000 the button starts at 904.
  const float w = text_w + ImGui::GetStyle().ItemSpacing.x * 2;
  const float right = ImGui::GetWindowContentRegionMax().x;
  // When the bar is too narrow the cursor stays put, so the button follows the earlier entries and
  // does not cover them.
  if (right - w > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right - w);
  const bool open = ImGui::BeginMenu(label.c_str());
  observe_last_item("account_menu");
  if (open) {
    {
      // The inner block ends the font scope before EndMenu, while the menu's own window is still
      // current.
      ui::FontScope items_font(12.0f);
      account_menu_items(ctx, out);
    }
    ImGui::EndMenu();
  } else if (ctx.reset_sign_out_armed) {
    // A closed menu forgets the first click.
    *ctx.reset_sign_out_armed = false;
  }
  return out;
}

}  // namespace korvane::menus
