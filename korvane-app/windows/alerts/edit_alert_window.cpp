// The edit-alert window: trigger mode, expiry, message, delivery, sound and channel routing of
// one existing alert; Apply writes the form back as one patch and one channel routing.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/alerts/condition_summary.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/alerts/alerts_panel.h"
#include "korvane-core/kit/clock.h"

namespace korvane::windows {

namespace edit_alert_detail {

// Reserves a cell of 100 x 22 and paints the text centred in its height: text 12 high starts 5
// down. The SameLine with zero spacing puts the next widget right at the cell's edge, so the
// fields of different rows line up.
void label_cell(const ui::ThemeColors& c, std::string_view text) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(100, 22));
  const ImVec2 t = ui::measure_text(text, 11.0f);
  ui::paint_text(ImGui::GetWindowDrawList(), ImVec2(p.x, p.y + (22.0f - t.y) * 0.5f), text, 11.0f, c.text2);
  ImGui::SameLine(0, 0);
}

// A caption over a drag field; the value is clamped and rounded to a whole number after it.
void int_drag(const ui::ThemeColors& c, std::string_view caption, std::int32_t& value, const char* id, std::int32_t lo,
              std::int32_t hi) {
  // The group makes caption and field one item, so a SameLine after the call puts the next field
  // beside both, not beside the field alone.
  ImGui::BeginGroup();
  // A field beside another starts its caption at the group's top, as the first one does, not
  // lowered to the text line of the drag value before it.
  ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset = 0.0f;
  ui::text_at_size(caption, 9.5f, c.text3);
  // The widget edits a float copy. The stored integer changes only when the widget reports an
  // edit, and is then rounded: 2.6 becomes 3.
  float v = static_cast<float>(value);
  ImGui::SetNextItemWidth(60.0f);
  // Only an edit writes back: an untouched field keeps a value loaded from outside its range.
  if (ImGui::DragFloat(fmt::format("##{}", id).c_str(), &v, 1.0f, static_cast<float>(lo), static_cast<float>(hi),
                       "%.0f", ImGuiSliderFlags_AlwaysClamp))
    value = static_cast<std::int32_t>(std::clamp(std::round(v), static_cast<float>(lo), static_cast<float>(hi)));
  ImGui::EndGroup();
}

// Reads the rectangle of the last item, so it has to follow its button directly, before any other
// item. Slot 0 is Apply and slot 1 is Cancel.
void keep_button_rect(AlertsPanelState& st, std::size_t slot) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  st.edit_buttons[slot] = {a.x, a.y, b.x, b.y};
}

// Draws a chip for each enabled channel, lit when the form lists the channel's id. A click changes
// the form only; the alert's routing follows on Apply.
void channel_chips(const ui::ThemeColors& c, AlertEditForm& form,
                   const std::vector<alerts::DeliveryChannel>& channels) {
  static constexpr std::string_view kKinds[] = {"Discord", "Telegram", "Webhook"};
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // Marks the first chip drawn, not the first channel: disabled channels are skipped, and with one
  // at the front of the list an index test would put the first chip on the line of the item above.
  bool first = true;
  for (const alerts::DeliveryChannel& ch : channels) {
    if (!ch.enabled) continue;
    // A kind above 2 is shown with the last name, Webhook, so the index never leaves the table.
    const std::string text = fmt::format("{} · {}", kKinds[std::min<std::uint8_t>(ch.kind, 2)], ch.name);
    const ImVec2 t = ui::measure_text(text, 10.0f);
    const ImVec2 size(t.x + 14.0f, 22.0f);
    if (!first) {
      ImGui::SameLine(0, 4.0f);
      // Tries the chip on the current line and wraps when its right edge would pass the content's.
      // With the limit at 500, a chip 80 wide that would start at 430 goes to the next line.
      if (ImGui::GetCursorScreenPos().x + size.x > right) ImGui::NewLine();
    }
    first = false;
    const bool on = std::ranges::find(form.alert.channel_ids, ch.id) != form.alert.channel_ids.end();
    // The channel's id in the hidden part of the label keeps chips apart when two channels have
    // the same kind and name.
    if (ui::solid_button(text + "##chip" + ch.id.to_string(), size, on ? c.accent : c.bg2, c.border1,
                         on ? kit::rgba(255, 255, 255, 255) : c.text2, 10.0f, ui::FontFamily::Proportional))
      toggle_channel_chip(form, ch.id);
  }
}

}  // namespace edit_alert_detail

// Shows and edits st.edit_form, which was loaded when the window was opened; `alert` supplies the
// title, the condition and the base for the patch. Nothing reaches the store until Apply, and then
// only as requests, so Cancel merely has to close the window.
void draw_edit_alert_window(panels::PanelContext& ctx, AlertsPanelState& st, const AlertRecord& alert) {
  using namespace edit_alert_detail;
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  AlertEditForm& f = st.edit_form;
  const std::string key = alert.id.to_string();
  // The ID starts at "###" and holds the alert's id, so renaming the alert or changing the
  // language leaves it the same window, and each alert has its own.
  const std::string title =
      fmt::format("{} — {}###edit_alert_modal{}", ui::tr(ui::TextKey{442}, lang), alert.name, key);
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  // The pivot of 0.5 centres the window on the point. It is set on every frame because the height
  // follows the content and would otherwise grow downwards only.
  ImGui::SetNextWindowPos(ImVec2(screen.x * 0.5f, screen.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // 460 wide; as tall as its rows (at least 360), so Apply is never scrolled out of sight.
  ImGui::SetNextWindowSizeConstraints(ImVec2(460, 360), ImVec2(460, std::max(360.0f, screen.y - 40.0f)));
  bool apply = false, close = false;
  // Filled in near the end of the body. If Begin returns false it keeps its default, and `apply`
  // stays false too, so the value is not used.
  ExpiryCheck expiry{};
  if (ImGui::Begin(title.c_str(), nullptr,
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::PushID(key.c_str());
    ui::text_at_size(alerts::condition_summary(alert.condition), 10.0f, c.text2);
    ImGui::Dummy(ImVec2(0, 8));
    label_cell(c, ui::tr(ui::TextKey{443}, lang));
    ImGui::SetNextItemWidth(160.0f);
    if (ImGui::BeginCombo("##edit_alert_trigger",
                          std::string(ui::tr_text(f.alert.auto_reset ? "Every time" : "Once only", lang)).c_str())) {
      if (ImGui::Selectable(std::string(ui::tr_text("Once only", lang)).c_str(), !f.alert.auto_reset))
        f.alert.auto_reset = false;
      if (ImGui::Selectable(std::string(ui::tr_text("Every time", lang)).c_str(), f.alert.auto_reset))
        f.alert.auto_reset = true;
      ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0, 4));
    label_cell(c, ui::tr_text("Expiration", lang));
    ui::hand_cursor_checkbox(std::string(ui::tr_text("Never expires", lang)), f.never_expires);
    // Covers all date fields and the quick buttons down to EndDisabled. They remain visible and
    // keep their values, so clearing the checkbox brings the earlier date back.
    ImGui::BeginDisabled(f.never_expires);
    ImGui::Dummy(ImVec2(110, 0));
    ImGui::SameLine(0, 0);
    int_drag(c, ui::tr_text("Year", lang), f.year, "alerts_expires_y", 2024, 2099);
    ImGui::SameLine();
    int_drag(c, ui::tr_text("Month", lang), f.month, "alerts_expires_m", 1, 12);
    ImGui::SameLine();
    // Year and month are drawn first, so the upper limit already reflects an edit made to them in
    // this frame.
    int_drag(c, ui::tr(ui::TextKey{458}, lang), f.day, "alerts_expires_d", 1, days_in_month_or_28(f.year, f.month));
    // int_drag writes only when its own field is edited, so a day made too large by another field
    // must be cut here: 31 with the month changed from March to April becomes 30.
    f.day = std::clamp(f.day, 1, days_in_month_or_28(f.year, f.month));
    ImGui::Dummy(ImVec2(110, 0));
    ImGui::SameLine(0, 0);
    int_drag(c, ui::tr_text("Hr", lang), f.hour, "alerts_expires_h", 0, 23);
    ImGui::SameLine();
    int_drag(c, ui::tr_text("Min", lang), f.minute, "alerts_expires_min", 0, 59);
    ImGui::SameLine();
    ui::text_at_size("UTC", 10.0f, c.text3);
    ImGui::Dummy(ImVec2(110, 0));
    ImGui::SameLine(0, 0);
    ImGui::AlignTextToFramePadding();  // on the line of the buttons beside it
    ui::text_at_size(ui::tr_text("Quick:", lang), 10.0f, c.text3);
    // The time is in milliseconds, while the offsets below are in seconds: 604800 is 7 x 86400,
    // one week. set_expiry_from_now is given both as they are.
    const std::int64_t now = ctx.services.clock ? ctx.services.clock->now_unix_ms() : kit::SystemClock().now_unix_ms();
    static constexpr std::pair<std::string_view, std::int64_t> kQuick[] = {
        {"+1h", 3600}, {"+1d", 86400}, {"+1w", 604800}};
    // A click rewrites the form after its date fields were drawn, so they show the new date on the
    // next frame; check_expiry below already sees it.
    for (const auto& [label, secs] : kQuick) {
      ImGui::SameLine();
      if (ui::compact_text_button(c, ui::tr_text(label, lang))) set_expiry_from_now(f, now, secs);
    }
    ImGui::EndDisabled();
    ImGui::Dummy(ImVec2(0, 8));
    ui::text_at_size(ui::tr(ui::TextKey{451}, lang), 11.0f, c.text2);
    ui::text_input(
        "edit_alert_message", f.alert.message,
        {ui::tr_text("What to show when this fires", lang), std::max(ImGui::GetContentRegionAvail().x, 80.0f), 12.0f});
    ImGui::Dummy(ImVec2(0, 8));
    ui::text_at_size(ui::tr_text("Notifications", lang), 11.0f, c.text2);
    ui::hand_cursor_checkbox(std::string(ui::tr_text("In-app", lang)), f.alert.notify_in_app);
    ImGui::SameLine(0, 8);
    ui::hand_cursor_checkbox(std::string(ui::tr(ui::TextKey{431}, lang)), f.alert.notify_email);
    ImGui::Dummy(ImVec2(0, 8));
    ui::text_at_size(ui::tr_text("Delivery", lang), 11.0f, c.text2);
    ui::hand_cursor_checkbox(std::string(ui::tr_text("Sound", lang)), f.alert.notify_sound);
    ImGui::SameLine(0, 8);
    ui::hand_cursor_checkbox(std::string(ui::tr_text("OS popup", lang)), f.alert.notify_popup_os);
    ImGui::Dummy(ImVec2(0, 4));
    // With sound off, the profile and the Test button are both inert, though the chosen profile
    // stays in the form.
    ImGui::BeginDisabled(!f.alert.notify_sound);
    ImGui::AlignTextToFramePadding();
    ui::text_at_size(ui::tr_text("Sound profile", lang), 10.5f, c.text2);
    ImGui::SameLine();
    static constexpr std::pair<std::string_view, std::string_view> kSounds[] = {
        {"default", "Default"}, {"ping", "Ping"}, {"chime", "Chime"}, {"bell", "Bell"}, {"urgent", "Urgent"}};
    // Stays "?" when the stored id is not in the table. The id itself is kept, so opening the
    // window and applying other edits does not replace it; only picking an entry does.
    std::string shown = "?";
    for (const auto& [id, label] : kSounds)
      if (f.sound_id == id) shown = ui::tr_text(label, lang);
    ImGui::SetNextItemWidth(140.0f);
    if (ImGui::BeginCombo("##edit_alert_sound", shown.c_str())) {
      for (const auto& [id, label] : kSounds)
        if (ImGui::Selectable(std::string(ui::tr_text(label, lang)).c_str(), f.sound_id == id))
          f.sound_id = std::string(id);
      ImGui::EndCombo();
    }
    // Test sends the choices now in the form, so a profile can be tried before it is applied.
    ImGui::SameLine();
    // An unknown sound id plays the default tone; the notifier decides that.
    if (ui::solid_button(std::string(ui::tr_text("Test", lang)) + "##edit_alert_test", ImVec2(60, 22), c.bg2, c.border1,
                         c.text0, 10.5f, ui::FontFamily::Proportional))
      ctx.requests.push(alerts::TestAlertSound{f.sound_id, f.alert.notify_popup_os});
    ImGui::EndDisabled();
    ImGui::Dummy(ImVec2(0, 4));
    ui::text_at_size(ui::tr_text("Channels", lang), 10.5f, c.text2);
    // Static so that the reference below has something to refer to when there is no alert service;
    // the window then shows the same text as for an empty channel list.
    static const std::vector<alerts::DeliveryChannel> kNone;
    const auto& channels = ctx.services.alerts ? ctx.services.alerts->delivery.channels : kNone;
    if (channels.empty())
      ui::text_at_size(ui::tr_text("No saved channels.  Add one via Notification Channels…", lang), 13.0f, c.text3);
    else
      channel_chips(c, f, channels);
    // Runs after all inputs that can change the date, so the message, the state of Apply and the
    // value written all rest on this frame's form.
    expiry = check_expiry(f);
    if (!expiry.valid) ui::text_at_size(ui::tr_text("Invalid date", lang), 13.0f, c.bear);
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0, 4));
    // An invalid date blocks the whole Apply, including edits that have nothing to do with the
    // expiry.
    ImGui::BeginDisabled(!expiry.valid);
    if (ui::solid_button(std::string(ui::tr_text("Apply", lang)) + "##edit_apply", ImVec2(80, 24), c.accent, c.accent,
                         kit::rgba(255, 255, 255, 255), 11.0f, ui::FontFamily::Proportional))
      apply = expiry.valid;
    keep_button_rect(st, 0);
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ui::solid_button(std::string(ui::tr(ui::TextKey{105}, lang)) + "##edit_cancel", ImVec2(80, 24), c.bg2,
                         c.border1, c.text1, 11.0f, ui::FontFamily::Proportional))
      close = true;
    keep_button_rect(st, 1);
    ImGui::PopID();
  }
  ImGui::End();
  if (apply) {
    // Builds the full patch from the stored alert and the form, with the expiry that was just
    // checked.
    alerts::PatchAlert patch = apply_edit_form(alert, f, expiry.expires_at);
    // Must come before the patch is moved into the queue: it copies the channel ids out of the
    // patch, and after the move they could no longer be relied on.
    ctx.requests.push(alerts::SetAlertChannels{alert.id, patch.record.channel_ids});
    ctx.requests.push(std::move(patch));
    close = true;
  }
  // The form is left as it is. That does no harm, because the list loads it anew whenever an edit
  // window is opened.
  if (close) st.edit_alert_open = false;
}

// Draws into the window the caller has begun. The flags are only ever set to true, so the caller
// must start both at false on each frame, as import_dialog does.
void shared_alert_preview(const ui::ThemeColors& theme, ui::Language lang, std::string_view name,
                          std::string_view condition_line, bool& confirm, bool& discard) {
  ui::text_at_size(ui::tr_text("Add this shared alert to your list?", lang), 13.0f, theme.text0);
  ImGui::Dummy(ImVec2(0, 6));
  ui::text_at_size(name, 12.0f, theme.text0, ui::FontFamily::Bold);
  ui::text_at_size(condition_line, 10.5f, theme.text2);
  ImGui::Dummy(ImVec2(0, 10));
  if (ui::solid_button(std::string(ui::tr_text("Add alert", lang)) + "##import_add", ImVec2(90, 24), theme.accent,
                       theme.accent, kit::rgba(255, 255, 255, 255), 11.0f, ui::FontFamily::Proportional))
    confirm = true;
  ImGui::SameLine();
  if (ui::solid_button(std::string(ui::tr_text("Discard", lang)) + "##import_discard", ImVec2(90, 24), theme.bg2,
                       theme.border1, theme.text1, 11.0f, ui::FontFamily::Proportional))
    discard = true;
}

}  // namespace korvane::windows
