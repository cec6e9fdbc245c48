/*
 * Draws the queued alert toasts in one undecorated, auto-sized window on the main viewport and
 * collects what the user did in a ToastActions value. The entry function places the window by
 * viewport width, raises it, and passes the toasts to the per-toast helper from the back of the
 * queue to the front. That helper lays out its content first and paints the frame behind it
 * afterwards, since the height is known only then. The queue is const here, so a dismissal is
 * reported by toast id and the toast goes away once the caller passes a queue without it.
 */
#include "korvane-app/windows/alert_toasts/alert_toasts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "korvane-app/ui/widgets/hover_animation.h"
#include "korvane-app/ui/widgets/paint.h"

namespace korvane::windows {

namespace {

constexpr ImU32 kToastAmber = IM_COL32(255, 195, 0, 255);
constexpr float kToastGap = 6.0f;

// The Phosphor bell glyph as UTF-8.
constexpr const char* kToastIconGlyph = "\xEE\x8B\x9E";  // U+E2DE

// One toast; what the user did goes into `out`.
void draw_one_toast(const alerts::AlertToast& t, const ui::ThemeColors& colors, ui::Language lang, bool compact,
                    std::int64_t now_ms, alerts::ToastActions& out) {
  const std::string id = t.toast_id.to_string();
  ImGui::PushID(id.c_str());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The frame's height depends on how the message wraps, so the content goes into channel 1 first
  // and the background into channel 0 later; merging puts channel 0 underneath.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 pad(12.0f, 9.0f);
  ImGui::SetCursorScreenPos(ImVec2(origin.x + pad.x, origin.y + pad.y));
  ImGui::BeginGroup();
  {
    // Icon, caption over message, dismiss at the far end.
    ImGui::BeginGroup();
    {
      ui::FontScope icon_font(13.0f, ui::FontFamily::Phosphor);
      ImGui::PushStyleColor(ImGuiCol_Text, kToastAmber);
      ImGui::TextUnformatted(kToastIconGlyph);
      ImGui::PopStyleColor();
    }
    ImGui::EndGroup();
    ImGui::SameLine();
    // A notice of no alert (an export's outcome, a script's message) is its message alone.
    const bool fired = !t.alert_id.is_nil();
    ImGui::BeginGroup();
    if (fired) {
      ui::FontScope caption_font(10.0f, ui::FontFamily::Bold);
      ImGui::PushStyleColor(ImGuiCol_Text, kToastAmber);
      ImGui::TextUnformatted(ui::tr_string("Alert fired", lang).c_str());
      ImGui::PopStyleColor();
    }
    // Wrapping ends 60 short of the toast width, which leaves room for the dismiss control, 44
    // wide on compact screens.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kAlertToastWidth - 60.0f);
    ui::text_at_size(t.message, 11.0f, colors.text0);
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    const float dismiss_w = compact ? 44.0f : 18.0f;
    ImGui::SameLine(kAlertToastWidth - dismiss_w + pad.x);
    bool dismiss = false;
    if (compact) {
      ui::FontScope x_font(18.0f);
      dismiss = ImGui::Button("\xC3\x97##dismiss", ImVec2(44, 44));
    } else {
      ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
      dismiss = ImGui::SmallButton("\xC3\x97##dismiss");
      ImGui::PopStyleColor();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(ui::tr(ui::TextKey{430}, lang)).c_str());
    if (dismiss) out.dismissed.push_back(t.toast_id);

    // The actions.
    ui::FontScope action_font(11.0f);
    const ImVec2 action_size(0, compact ? 32.0f : 22.0f);
    if (fired) {
      if (ImGui::Button(ui::tr_string("Snooze 10 min", lang).c_str(), action_size)) {
        // The snooze is given as an absolute end in milliseconds: with now_ms at 1,000,000 it ends
        // at 1,600,000. The toast is dismissed along with it.
        out.snoozes.push_back({t.alert_id, now_ms + 600'000});
        out.dismissed.push_back(t.toast_id);
      }
      ImGui::SameLine();
      if (ImGui::Button(ui::tr_string("Snooze 1 h", lang).c_str(), action_size)) {
        out.snoozes.push_back({t.alert_id, now_ms + 3'600'000});
        out.dismissed.push_back(t.toast_id);
      }
    }
    // A notice's symbol field holds its category (a script's), no symbol to mute.
    if (fired && !t.symbol.empty()) {
      ImGui::SameLine();
      if (ImGui::Button(ui::tr_string("Mute symbol 1 h", lang).c_str(), action_size)) {
        out.mutes.push_back({alerts::ascii_upper(t.symbol), now_ms + 3'600'000});
        out.dismissed.push_back(t.toast_id);
      }
    }
  }
  ImGui::EndGroup();
  const ImVec2 inner_max = ImGui::GetItemRectMax();
  // The frame is 360 + 2 * 12 = 384 wide whatever the content, and ends 9 below the last row.
  const ImVec2 frame_max(origin.x + kAlertToastWidth + 2 * pad.x, inner_max.y + pad.y);
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(origin, frame_max, ui::im(colors.bg2), 8.0f);
  dl->AddRect(origin, frame_max, kToastAmber, 8.0f, 0, 1.0f);
  dl->ChannelsMerge();
  // Going back to the corner lets the Dummy claim the whole frame as one item, so the window's
  // auto-size and the next toast's position include the padding.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(frame_max.x - origin.x, frame_max.y - origin.y));
  if (compact && ui::swipe_to_dismiss(origin, frame_max, "toast_swipe_" + t.fire_id.to_string() + id).dismissed)
    out.dismissed.push_back(t.toast_id);
  ImGui::Dummy(ImVec2(0, kToastGap));
  ImGui::PopID();
}

}  // namespace

alerts::ToastActions draw_alert_toasts(const std::deque<alerts::AlertToast>& toasts, const ui::ThemeColors& colors,
                                       ui::Language lang, std::int64_t now_ms) {
  alerts::ToastActions out;
  if (toasts.empty()) return out;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float width = vp->Size.x;
  // The two limits overlap: at 800 wide the toasts get the large controls and swiping but stay at
  // the top right; below 600 they are also centred.
  const bool compact = width < 1024.0f;
  const bool narrow = width < 600.0f;
  if (narrow)
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + width * 0.5f, vp->Pos.y + 56.0f), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
  else
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + width - 16.0f, vp->Pos.y + 64.0f), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                      ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBackground;
  ImGui::SetNextWindowBgAlpha(0.0f);
  if (ImGui::Begin("##alert_toasts", nullptr, kFlags)) {
    // Above every window, but below the open menus and popups, which the user is working in.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // Raising the popups in stack order keeps a nested menu above its parent.
    for (const ImGuiPopupData& popup : GImGui->OpenPopupStack)
      if (popup.Window != nullptr) ImGui::BringWindowToDisplayFront(popup.Window);
    for (auto it = toasts.rbegin(); it != toasts.rend(); ++it) draw_one_toast(*it, colors, lang, compact, now_ms, out);
  }
  // ImGui requires End even when Begin returned false.
  ImGui::End();
  return out;
}

}  // namespace korvane::windows
