/*
 * Draws the profile page and the window around it, editing name, language, time zone and e-mail
 * default directly through the caller's pointers. What needs the application to act comes back as
 * flags that start out false on each call, so a request lasts one frame and must be handled then.
 * Reset and delete need two clicks; the armed flags between them belong to the caller and survive
 * from frame to frame. The window adds size limits and disarms both when it is closed.
 */
#include "korvane-app/windows/account_page/account_page.h"

#include <algorithm>
#include <cfloat>

#include <imgui.h>

#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/preference_rows.h"

namespace korvane::windows {

namespace {

constexpr ui::TextKey kPageProfile{35};
constexpr ui::TextKey kPageAccount{36};
constexpr ui::TextKey kPageSaveName{37};
constexpr ui::TextKey kPageDisplayName{38};
constexpr ui::TextKey kPageActions{39};
constexpr ui::TextKey kPageReset{40};
constexpr ui::TextKey kPageResetConfirm{41};
constexpr ui::TextKey kPageDelete{42};
constexpr ui::TextKey kPageDeleteConfirm{43};
constexpr ui::TextKey kPageLanguage{46};
constexpr ui::TextKey kPageResetNote{47};
constexpr ui::TextKey kPageDeleteNote{48};
constexpr ui::TextKey kPageEmailHint{433};
constexpr ui::TextKey kPageAlertSettings{436};

// ImGui calls this when the edited text outgrows the buffer. The string is resized first and its
// data pointer handed back afterwards, because resizing may move the storage. The user data must
// be the very string whose buffer was passed to InputText.
int page_text_resize(ImGuiInputTextCallbackData* d) {
  if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(d->UserData);
    text->resize(static_cast<std::size_t>(d->BufTextLen));
    d->Buf = text->data();
  }
  return 0;
}

std::string page_text(ui::TextKey key, ui::Language lang) { return std::string(ui::tr(key, lang)); }

// The width is measured with the same size and family the text is drawn in, as the row start needs
// it before anything is drawn.
void page_label(bool rtl, std::string_view text, float size, ui::Color colour,
                ui::FontFamily family = ui::FontFamily::Proportional) {
  ui::rtl_row_start(rtl, ui::measure_text(text, size, family).x);
  ui::text_at_size(text, size, colour, family);
}

// The third argument leaves out the part from "##" on, so "Reset###reset_paper" measures as
// "Reset". Frame padding counts once on each side, as ImGui::Button does.
float button_width(const std::string& label) {
  return ImGui::CalcTextSize(label.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}

// One fill for the idle, hovered and pressed states, so the button does not change colour under
// the pointer. The four pushes are undone before returning.
bool filled_button(const std::string& label, ui::Color fill) {
  ImGui::PushStyleColor(ImGuiCol_Button, ui::im(fill));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::im(fill));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui::im(fill));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
  const bool clicked = ImGui::Button(label.c_str());
  ImGui::PopStyleColor(4);
  return clicked;
}

// Call directly after the button concerned; any item drawn in between would replace the rectangle.
std::array<float, 4> last_item_rect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {a.x, a.y, b.x, b.y};
}

std::string timezone_face(const state::TimezoneMode& tz) {
  switch (tz.kind) {
    case state::TimezoneMode::Kind::System:
      return "System (auto)";
    case state::TimezoneMode::Kind::Utc:
      return "UTC";
    default:
      return tz.zone;
  }
}

}  // namespace

// Other languages take the default member values of the struct.
AccountPageSizes account_page_sizes(ui::Language lang) {
  if (lang == ui::Language::Arabic) return {10, 14.5f, 12.5f, 11.5f};
  return {};
}

AccountPageRequests draw_account_page(const AccountPageContext& ctx) {
  AccountPageRequests out;
  const ui::ThemeColors& c = *ctx.theme;
  // A copy, so a language picked further down takes effect on the next frame and this one is not
  // drawn half in each.
  const ui::Language lang = *ctx.language;
  const AccountPageSizes sz = account_page_sizes(lang);
  // Undone at the very end, so a return added in between would need its own pop.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, sz.spacing));
  const bool rtl = lang == ui::Language::Arabic;

  page_label(rtl, page_text(kPageAccount, lang), sz.heading, c.text0, ui::FontFamily::Bold);
  page_label(rtl, ctx.email_line, sz.label, c.text2, ui::FontFamily::Monospace);
  ImGui::Separator();

  page_label(rtl, page_text(kPageDisplayName, lang), sz.label, c.text2);
  std::string& name = *ctx.display_name_input;
  ImGui::SetNextItemWidth(-1);
  // The string itself is the edit buffer: its capacity plus one for the terminator is offered, and
  // the callback enlarges it when that runs out. Typing changes the caller's string at once, while
  // saving is requested by the button below.
  ImGui::InputText("##display_name", name.data(), name.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                   page_text_resize, &name);
  const std::string save_name = page_text(kPageSaveName, lang);
  ui::rtl_row_start(rtl, button_width(save_name));
  if (ImGui::Button(save_name.c_str())) out.save_display_name = true;
  // Cleared before the first rectangle is stored, so the reset entry of an earlier frame does not
  // linger when that button is not drawn.
  if (ctx.layout) {
    *ctx.layout = {};
    ctx.layout->save_name = last_item_rect();
  }
  ImGui::Separator();

  page_label(rtl, page_text(kPageLanguage, lang), sz.label, c.text2);
  ImGui::SetNextItemWidth(-1);
  if (ImGui::BeginCombo("##page_language", std::string(ui::language_native_name(lang)).c_str())) {
    // The language sets both flags, whereas the time zone and the e-mail default set
    // settings_changed alone.
    if (language_chooser(*ctx.language)) out.settings_changed = out.language_picked = true;
    ImGui::EndCombo();
  }
  page_label(rtl, "Time zone", sz.label, c.text2);  // English in every language
  ImGui::SetNextItemWidth(-1);
  if (ImGui::BeginCombo("##page_timezone", timezone_face(*ctx.timezone).c_str())) {
    if (timezone_chooser(*ctx.timezone)) out.settings_changed = true;
    ImGui::EndCombo();
  }
  ImGui::Separator();

  page_label(rtl, page_text(kPageAlertSettings, lang), sz.heading, c.text0, ui::FontFamily::Bold);
  // The checkbox row is a square of frame height, the inner spacing and the label, added up here
  // because the row start needs the full width beforehand.
  ui::rtl_row_start(rtl,
                    ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
                        ImGui::CalcTextSize(std::string(ui::tr_text("Email alerts (global default)", lang)).c_str()).x);
  if (email_alerts_default_checkbox(*ctx.default_email_alerts, lang)) out.settings_changed = true;
  page_label(rtl, page_text(kPageEmailHint, lang), sz.small, c.text3);
  ImGui::Separator();

  bool& reset_armed = *ctx.reset_armed;
  bool& delete_armed = *ctx.delete_armed;
  if (ctx.is_admin) {
    page_label(rtl, page_text(kPageActions, lang), sz.heading, c.text0, ui::FontFamily::Bold);
    page_label(rtl, page_text(kPageResetNote, lang), sz.small, c.text2);
    // With "###" the ID depends only on what follows it, so the button keeps its identity while
    // the text changes between asking and confirming.
    const std::string label = page_text(reset_armed ? kPageResetConfirm : kPageReset, lang) + "###reset_paper";
    ui::rtl_row_start(rtl, button_width(label));
    const bool reset_clicked = filled_button(label, reset_armed ? c.bear : c.bg3);
    if (ctx.layout) {
      ctx.layout->reset = last_item_rect();
      ctx.layout->reset_label = label.substr(0, label.find("###"));
    }
    // The first click arms this button and disarms delete; the second sets the request and disarms
    // again. The label was chosen before the click was read, so the confirming text appears on the
    // next frame.
    if (reset_clicked) {
      if (reset_armed) {
        out.reset_paper = true;
        reset_armed = false;
      } else {
        reset_armed = true;
        delete_armed = false;
      }
    }
    ImGui::Separator();
  }
  // Outside the admin block, so deletion is offered to every role.
  page_label(rtl, page_text(kPageDeleteNote, lang), sz.small, c.bear);
  const std::string del = page_text(delete_armed ? kPageDeleteConfirm : kPageDelete, lang) + "###delete_account";
  ui::rtl_row_start(rtl, button_width(del));
  // Red in both states, so the text is what tells an armed delete button apart.
  const bool delete_clicked = filled_button(del, c.bear);
  if (ctx.layout) {
    ctx.layout->delete_account = last_item_rect();
    ctx.layout->delete_label = del.substr(0, del.find("###"));
  }
  if (delete_clicked) {
    if (delete_armed) {
      out.delete_account = true;
      delete_armed = false;
    } else {
      delete_armed = true;
      reset_armed = false;
    }
  }
  ImGui::PopStyleVar();
  return out;
}

AccountPageRequests profile_window(const AccountPageContext& ctx, bool& open) {
  AccountPageRequests out;
  const bool arabic = *ctx.language == ui::Language::Arabic;
  // Tall enough that an administrator's page, reset and delete included, needs no scrolling;
  // the window keeps its place and size across a language change, so the larger Arabic page
  // also sets the smallest size.
  const ImVec2 fits = arabic ? ImVec2(500, 580) : ImVec2(440, 490);
  ImGui::SetNextWindowSize(fits, ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(fits, ImVec2(FLT_MAX, FLT_MAX));
  // A local flag catches the close button, so that closing can also disarm. open is never set to
  // true here.
  bool still_open = true;
  const std::string title = page_text(kPageProfile, *ctx.language) + "###profile_window";
  // Begin returns false for a collapsed window; the page is then skipped and the requests stay
  // false, but End is still due.
  if (ImGui::Begin(title.c_str(), &still_open)) out = draw_account_page(ctx);
  ImGui::End();
  // Without this, a window closed after one click would reopen with the action a single click
  // away.
  if (!still_open) {
    open = false;
    *ctx.reset_armed = false;
    *ctx.delete_armed = false;
  }
  return out;
}

}  // namespace korvane::windows
