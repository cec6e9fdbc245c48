/*
 * Draws the channel list, the add and edit form and the delete question, in a window on wide
 * viewports or a bottom sheet on narrow ones, both around the same body. Each frame the body takes
 * a snapshot of the shared channel state, and button presses append operations to `ops` for the
 * caller instead of changing the channels. What must last between frames lives in the panel: the
 * form, the delete question and the last body height. Row buttons set the form or the question,
 * which are drawn above the rows, so the result shows from the next frame.
 */
#include "korvane-app/windows/notification_channels/notification_channels_window.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <map>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

namespace {

// Fixed status colours that do not follow the theme; IM_COL32 takes red, green, blue, alpha, so
// 255 at the end is opaque.
constexpr ImU32 kChannelRed = IM_COL32(220, 80, 80, 255);
constexpr ImU32 kChannelGreen = IM_COL32(120, 200, 120, 255);
constexpr ImU32 kChannelGrey = IM_COL32(160, 160, 160, 255);
constexpr ImU32 kChannelDimGrey = IM_COL32(140, 140, 140, 255);
constexpr ImU32 kChannelAmber = IM_COL32(220, 160, 80, 255);
constexpr const char* kChannelsWindowId = "notification_channels_window";
// "No notification channels yet. Add one to forward alerts to Discord, Telegram, or a custom webhook."
constexpr ui::TextKey kNoChannelsKey{1361};

// The least button size, chosen by viewport width: 1023 gives 105.6 by 44, 1024 gives 88 by 28.
// The form's kind chips take their height from it too.
ImVec2 channel_button_size() {
  return ImGui::GetMainViewport()->Size.x < 1024.0f ? ImVec2(105.6f, 44.0f) : ImVec2(88.0f, 28.0f);
}

// The size is a minimum: a longer caption (German) widens its button.
bool channel_button(const std::string& label) {
  const ImVec2 least = channel_button_size();
  // The `true` leaves out everything from "##" on, so the hidden id suffix does not widen the
  // button. A caption 100 wide with a padding of 4 needs 108, which wins over the least width of
  // 88.
  const float fit = ImGui::CalcTextSize(label.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
  return ImGui::Button(label.c_str(), ImVec2(std::max(least.x, fit), least.y));
}

void colored_text(ImU32 col, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, col);
  // Unformatted, because channel names and error texts may hold a '%' that a format call would
  // interpret.
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

// A frame around a group: inner margin 6, the theme's corner radius, border, no fill.
template <class F>
void group_frame(const char* id, F&& body) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  ImGui::PushID(id);
  ImGui::SetCursorScreenPos(ImVec2(p0.x + 6, p0.y + 6));
  ImGui::BeginGroup();
  body();
  ImGui::EndGroup();
  // Reads the box of the last item, which is the group just ended, so no item may come between
  // EndGroup and this call. The border waits until here because the body's height is unknown
  // before it is drawn: from y 100, a body 40 high ends at 146 and the frame at 152.
  const ImVec2 inner = ImGui::GetItemRectMax();
  const ImVec2 p1(std::max(inner.x, p0.x + ImGui::GetContentRegionAvail().x) + 6 - 6, inner.y + 6);
  dl->AddRect(p0, p1, ImGui::GetColorU32(ImGuiCol_Border), ImGui::GetStyle().FrameRounding);
  ImGui::SetCursorScreenPos(ImVec2(p0.x, p1.y));
  // ImGui grows the content size by submitted items, not by cursor moves; this empty item makes
  // the lower margin count and starts the next item below the frame.
  ImGui::Dummy(ImVec2(0, 0));
  ImGui::PopID();
}

// Lets ImGui edit a std::string directly: when the text changes length, ImGui asks here for a
// buffer that fits. The string must be the one whose data() was passed as the buffer.
int channel_text_resize(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    // The resize may have moved the string's storage, so ImGui must get the new address or it
    // would go on writing to the old one.
    data->Buf = text->data();
  }
  return 0;
}

bool text_field(const char* id, std::string& text, const std::string& hint) {
  ImGui::SetNextItemWidth(-1);
  // The size passed includes the terminating null, hence capacity plus one: a capacity of 15
  // offers 16 bytes. Longer input goes through the resize callback.
  return ImGui::InputTextWithHint(id, hint.c_str(), text.data(), text.capacity() + 1,
                                  ImGuiInputTextFlags_CallbackResize, channel_text_resize, &text);
}

// The grey example shown while the URL field is empty. For kinds other than Discord and Telegram
// only the host part is translated; scheme and path stay fixed.
std::string url_hint(alerts::ChannelKind kind, ui::Language lang) {
  switch (kind) {
    case alerts::ChannelKind::Discord:
      return ui::tr_string("https://discord.com/api/webhooks/…", lang);
    case alerts::ChannelKind::Telegram:
      return ui::tr_string("https://api.telegram.org/bot<TOKEN>/sendMessage", lang);
    default:
      return "https://" + ui::tr_string("example.com", lang) + "/webhook";
  }
}

void channel_form(NotificationChannelsPanel& panel, ui::Language lang, const kit::Uuid& owner,
                  std::vector<alerts::ChannelOp>& ops) {
  // Needs an open form: the optional is dereferenced unchecked, and the body calls this only when
  // `panel.form` is set. Edits go straight into it, so they survive from frame to frame.
  ChannelForm& f = *panel.form;
  colored_text(ImGui::GetColorU32(ImGuiCol_Text),
               f.editing_id ? ui::tr_string("Edit Channel", lang) : ui::tr_string("Add Channel", lang));
  ImGui::TextUnformatted(std::string(ui::tr(ui::TextKey{1364}, lang)).c_str());
  const float chip_h = channel_button_size().y;
  // Walks the enum values 0 to 2, so a kind added after them needs this bound raised to be
  // offered.
  for (int k = 0; k < 3; ++k) {
    const auto kind = static_cast<alerts::ChannelKind>(k);
    const std::string_view name = alerts::channel_kind_name(kind);
    const std::string label = lang == ui::Language::Arabic ? ui::tr_string(name, lang) : std::string(name);
    if (k > 0) ImGui::SameLine();
    // Given an explicit width because a Selectable otherwise fills the rest of the line, leaving
    // no room for the next chip. Changing the kind keeps the texts already typed.
    if (ImGui::Selectable((label + "##kind").c_str(), f.kind == kind, 0,
                          ImVec2(ImGui::CalcTextSize(label.c_str()).x + 16, chip_h)))
      f.kind = kind;
  }
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::TextUnformatted(ui::tr_string("Name", lang).c_str());
  text_field("##channel_name", f.name, ui::tr_string("Display name (e.g. \"#trades\")", lang));
  ImGui::TextUnformatted(ui::tr_string("URL", lang).c_str());
  text_field("##channel_url", f.url, url_hint(f.kind, lang));
  if (f.kind == alerts::ChannelKind::Telegram) {
    ImGui::TextUnformatted(ui::tr_string("Chat ID", lang).c_str());
    text_field("##channel_chat", f.telegram_chat_id,
               ui::tr_string("Telegram chat id (positive for users, negative for groups)", lang));
  }
  ImGui::Checkbox(std::string(ui::tr(ui::TextKey{1376}, lang)).c_str(), &f.enabled);
  if (channel_button(std::string(ui::tr(ui::TextKey{1379}, lang)) + "##form_cancel")) {
    panel.form = ChannelForm{};
    ops.push_back(alerts::channel_op::ClearStatus{});
    return;
  }
  ImGui::SameLine();
  // Save is greyed out until the required fields are filled, so channel_from_form is reached only
  // with a complete form.
  ImGui::BeginDisabled(!channel_form_complete(f));
  if (channel_button(ui::tr_string("Save", lang) + "##form_save")) {
    alerts::NotificationChannel c = channel_from_form(f, owner);
    // An editing id means the form came from an existing row, so the record replaces that channel;
    // without one it is a new channel.
    if (f.editing_id)
      ops.push_back(alerts::channel_op::Update{std::move(c)});
    else
      ops.push_back(alerts::channel_op::Create{std::move(c)});
  }
  ImGui::EndDisabled();
}

// Draws one channel and queues what its buttons ask for. The caller must have pushed an id unique
// to the channel, since the button ids here are the same in every row.
void channel_row(NotificationChannelsPanel& panel, const alerts::NotificationChannel& c,
                 const std::map<kit::Uuid, std::optional<std::string>>& tests, ui::Language lang,
                 std::vector<alerts::ChannelOp>& ops) {
  ImGui::TextUnformatted(std::string(alerts::channel_kind_name(c.kind)).c_str());
  ImGui::SameLine();
  ImGui::TextUnformatted("\xC2\xB7");
  ImGui::SameLine();
  ImGui::TextUnformatted(c.name.c_str());
  if (!c.enabled) {
    ImGui::SameLine();
    colored_text(kChannelGrey, std::string(ui::tr(ui::TextKey{1377}, lang)));
  }
  if (c.fail_streak > 0) {
    ImGui::SameLine();
    colored_text(kChannelRed,
                 "\xE2\x9A\xA0 " + std::to_string(c.fail_streak) + " " + ui::tr_string("Recent failures", lang));
  }
  {
    ui::FontScope small(11.0f);
    // The row shows the masked URL; Edit copies the full one into the form.
    colored_text(kChannelDimGrey, alerts::mask_channel_url(c.url));
  }
  // Three outcomes: no entry means no test result to show, an entry without text means delivered,
  // and an entry with text is the failure reason.
  if (auto it = tests.find(c.id); it != tests.end()) {
    if (!it->second)
      colored_text(kChannelGreen, ui::tr_string("Test message delivered", lang));
    else
      colored_text(kChannelRed, ui::tr_string("Test failed", lang) + ": " + *it->second);
  }
  // The caption names the present state, with the same text as the form's checkbox when enabled,
  // while a click queues the opposite state.
  if (channel_button(
          (c.enabled ? std::string(ui::tr(ui::TextKey{1376}, lang)) : std::string(ui::tr(ui::TextKey{1377}, lang))) +
          "##toggle"))
    ops.push_back(alerts::channel_op::SetEnabled{c.id, !c.enabled});
  ImGui::SameLine();
  if (channel_button(ui::tr_string("Test", lang) + "##test")) ops.push_back(alerts::channel_op::Test{c.id});
  ImGui::SameLine();
  // Replaces whatever the form held, including unsaved input. It is a copy, so later snapshots do
  // not change what is being edited.
  if (channel_button(std::string(ui::tr(ui::TextKey{116}, lang)) + "##edit")) panel.form = channel_form_from(c);
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, kChannelRed);
  if (channel_button(ui::tr_string("Delete", lang) + "##delete")) {
    // Only asks; the Delete operation is queued by the confirmation in the body. Pressing Delete
    // on another row moves the question to that channel.
    panel.confirm_delete = true;
    panel.confirm_delete_id = c.id;
  }
  ImGui::PopStyleColor();
}

}  // namespace

// Carries the channel's id as `editing_id`, which is what makes Save send an update. The
// designated initializers must keep the order in which ChannelForm declares its fields.
ChannelForm channel_form_from(const alerts::NotificationChannel& c) {
  return {.name = c.name,
          .url = c.url,
          .telegram_chat_id = c.telegram_chat_id,
          .editing_id = c.id,
          .enabled = c.enabled,
          .kind = c.kind};
}

// Trims as channel_from_form does, so a name of blanks counts as empty here and is never sent as
// an empty one. A missing chat id holds back Telegram only.
bool channel_form_complete(const ChannelForm& f) {
  if (kit::trim(f.name).empty() || kit::trim(f.url).empty()) return false;
  return f.kind != alerts::ChannelKind::Telegram || !kit::trim(f.telegram_chat_id).empty();
}

alerts::NotificationChannel channel_from_form(const ChannelForm& f, const kit::Uuid& owner) {
  alerts::NotificationChannel c;
  // A new form gets another random id on each call, so build the record once per save. Fields the
  // form does not hold, such as the failure streak, keep their defaults.
  c.id = f.editing_id ? *f.editing_id : kit::Uuid::v4();
  c.owner = owner;
  c.name = std::string(kit::trim(f.name));
  c.url = std::string(kit::trim(f.url));
  c.telegram_chat_id = std::string(kit::trim(f.telegram_chat_id));
  c.enabled = f.enabled;
  c.kind = f.kind;
  return c;
}

void notification_channels_body(NotificationChannelsPanel& panel, const ui::ThemeColors& colors, ui::Language lang,
                                const kit::Uuid& owner, std::vector<alerts::ChannelOp>& ops) {
  (void)colors;
  // One copy serves the whole frame, so the question, the list and the test results agree with
  // each other. `panel.state` must not be null.
  const alerts::ChannelsSnapshot snap = alerts::snapshot(*panel.state);
  if (snap.status) {
    colored_text(kChannelRed, *snap.status);
    ImGui::Dummy(ImVec2(0, 4));
  }
  // Also discards an edit in progress, since the form is replaced by a blank one.
  if (channel_button("\xE2\x9E\x95 " + ui::tr_string("Add Channel", lang) + "##add")) panel.form = ChannelForm{};
  ImGui::SameLine();
  if (channel_button("\xE2\x9F\xB3 " + std::string(ui::tr(ui::TextKey{1363}, lang)) + "##refresh"))
    ops.push_back(alerts::channel_op::Load{});
  ImGui::Separator();
  if (panel.confirm_delete) {
    group_frame("confirm_delete", [&] {
      colored_text(kChannelAmber,
                   ui::tr_string("Delete this channel? Alerts pointing to it will stop firing through it.", lang));
      std::string name;
      // The name is looked up afresh each frame; if the channel has left the snapshot it stays
      // empty, but the question remains and still works by id.
      for (const auto& c : snap.channels)
        if (c.id == panel.confirm_delete_id) name = c.name;
      ImGui::TextUnformatted(name.c_str());
      if (channel_button(std::string(ui::tr(ui::TextKey{1379}, lang)) + "##confirm_cancel"))
        panel.confirm_delete = false;
      ImGui::SameLine();
      ImGui::PushStyleColor(ImGuiCol_Text, kChannelRed);
      if (channel_button(ui::tr_string("Delete", lang) + "##confirm_delete")) {
        ops.push_back(alerts::channel_op::Delete{panel.confirm_delete_id});
        // Closing the question at once keeps a second press from queueing the same deletion again.
        panel.confirm_delete = false;
      }
      ImGui::PopStyleColor();
    });
    ImGui::Dummy(ImVec2(0, 6));
  }
  if (panel.form) {
    group_frame("form", [&] { channel_form(panel, lang, owner, ops); });
    ImGui::Separator();
  }
  // Tells "not loaded yet" from "loaded and empty", so the hint to add a channel does not appear
  // while the list is still on its way.
  if (!snap.loaded) {
    ImGui::TextUnformatted(ui::tr_string("Loading channels…", lang).c_str());
  } else if (snap.channels.empty() && !panel.form) {
    ImGui::Dummy(ImVec2(0, 20));
    // Centred when it fits on one line, else wrapped to the window's width.
    const std::string_view raw = ui::raw_text(kNoChannelsKey, lang);
    // A language without its own text falls back to English, so the wrapped branch always has
    // something to pass on.
    const std::string_view empty = raw.empty() ? ui::english_text(kNoChannelsKey) : raw;
    const float avail = ImGui::GetContentRegionAvail().x;
    const std::string_view shown = ui::tr(kNoChannelsKey, lang);
    const float w = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x;
    if (w <= avail) {
      // Half the spare width goes to the left: 460 available and a text of 400 shift it by 30.
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - w) * 0.5f);
      ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    } else {
      ui::wrapped_text(empty, lang, avail);
    }
  } else {
    for (const alerts::NotificationChannel& c : snap.channels) {
      const std::string id = c.id.to_string();
      // Keyed by id rather than name, because two channels may share a name and ImGui would then
      // confuse their buttons.
      ImGui::PushID(id.c_str());
      group_frame("row", [&] { channel_row(panel, c, snap.test_results, lang, ops); });
      ImGui::Dummy(ImVec2(0, 2));
      ImGui::PopID();
    }
  }
}

void notification_channels_panel(NotificationChannelsPanel& panel, const ui::ThemeColors& colors, ui::Language lang,
                                 const kit::Uuid& owner, std::vector<alerts::ChannelOp>& ops) {
  if (!panel.open) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Used after "###" below, so ImGui identifies the window by the fixed id alone and a change of
  // language keeps its position and size.
  const std::string title = ui::tr_string("Notification Channels", lang);
  if (vp->Size.x >= 600.0f) {
    // Never shorter than the body drawn last frame, so an opened form or a longer list shows
    // whole; the user may make it larger.
    ImGui::SetNextWindowSize(ImVec2(480, 360), ImGuiCond_FirstUseEver);
    // A body taller than the screen scrolls inside the window instead.
    ImGui::SetNextWindowSizeConstraints(ImVec2(480, std::min(panel.body_height, vp->Size.y - 40.0f)),
                                        ImVec2(720, FLT_MAX));
    bool open = true;
    if (ImGui::Begin((title + "###" + kChannelsWindowId).c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
      notification_channels_body(panel, colors, lang, owner, ops);
      // The cursor position counts from the window's top and includes scrolling, so this is the
      // full height even when part is scrolled away. With a body of 900 on a viewport 700 high,
      // the next frame's minimum height is 660.
      panel.body_height = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y;
    }
    // End must follow Begin even when Begin returns false and the body is skipped.
    ImGui::End();
    if (!open) panel.open = false;
    return;
  }
  // Narrow screens: a bottom sheet over a dimmed backdrop.
  const std::string backdrop_id = std::string(kChannelsWindowId) + "_backdrop";
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  constexpr ImGuiWindowFlags kLayer = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                      ImGuiWindowFlags_NoBringToFrontOnFocus;
  // Takes no input, so it only dims and a tap on it does not close the sheet.
  if (ImGui::Begin(backdrop_id.c_str(), nullptr, kLayer | ImGuiWindowFlags_NoInputs))
    ImGui::GetWindowDrawList()->AddRectFilled(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y),
                                              IM_COL32(0, 0, 0, 160));
  ImGui::End();
  const float w = std::min(720.0f, vp->Size.x);
  // A viewport 800 high gives a sheet of 704; one of 400 would give 352 and gets 360 instead.
  const float h = std::max(0.88f * vp->Size.y, 360.0f);
  // The pivot (0.5, 1) pins the sheet's bottom centre to the viewport's, so it grows upwards.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y), ImGuiCond_Always,
                          ImVec2(0.5f, 1.0f));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 14.0f);
  if (ImGui::Begin(kChannelsWindowId, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove)) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 wp = ImGui::GetWindowPos();
    // A purely drawn grip, 36 by 4 and centred; the Dummy below makes room for it, as draw list
    // shapes take no layout space.
    dl->AddRectFilled(ImVec2(wp.x + w * 0.5f - 18, wp.y + 8), ImVec2(wp.x + w * 0.5f + 18, wp.y + 12),
                      ImGui::GetColorU32(ImGuiCol_TextDisabled), 2.0f);
    ImGui::Dummy(ImVec2(0, 10));
    ui::text_at_size(title, 15.0f, colors.text0);
    // Puts the 44-wide close button 16 short of the sheet's right edge.
    ImGui::SameLine(w - 60);
    {
      ui::FontScope x_font(20.0f);
      if (ImGui::Button("\xC3\x97##sheet_close", ImVec2(44, 44))) panel.open = false;
    }
    ImGui::Separator();
    // The body scrolls in a child, so the title and close button stay in place. EndChild is due
    // whatever BeginChild returns.
    if (ImGui::BeginChild("##channels_sheet_body")) notification_channels_body(panel, colors, lang, owner, ops);
    ImGui::EndChild();
  }
  ImGui::End();
  ImGui::PopStyleVar();
}

}  // namespace korvane::windows
