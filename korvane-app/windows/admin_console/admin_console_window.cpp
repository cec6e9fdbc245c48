#include "korvane-app/windows/admin_console/admin_console_window.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::windows {

namespace {

constexpr const char* kDash = "\xE2\x80\x94";

std::string utc_text(std::int64_t ms, const char* pattern) {
  const std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  return std::strftime(buf, sizeof buf, pattern, &tm) ? std::string(buf) : std::string();
}

void console_label(const std::string& text, ui::Color c) {
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

void console_headings(std::initializer_list<const char*> names, ui::Color c) {
  for (const char* n : names) {
    ImGui::TableNextColumn();
    console_label(n, c);
  }
}

int admin_text_resize(ImGuiInputTextCallbackData* d) {
  if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(d->UserData);
    text->resize(static_cast<std::size_t>(d->BufTextLen));
    d->Buf = text->data();
  }
  return 0;
}

// A table cell's text on the baseline of the drop-downs and fields of its row.
void cell_text(const char* text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
}

// A one-line field editing the string in place, of any length.
bool text_field(const char* id, std::string& text, float width, const char* hint = nullptr) {
  ImGui::SetNextItemWidth(width);
  return ImGui::InputTextWithHint(id, hint ? hint : "", text.data(), text.capacity() + 1,
                                  ImGuiInputTextFlags_CallbackResize, admin_text_resize, &text);
}

// Notes where the button just drawn is, under `key`.
void note_button(AdminConsoleState& st, std::string key, bool enabled = true) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  st.drawn_buttons[std::move(key)] = {{a.x, a.y, b.x, b.y}, enabled};
}

// A striped grid of stretch columns, each at least 80 wide: in a narrower scroll area the grid
// keeps that width and the area scrolls sideways.
bool begin_console_grid(const char* id, int columns) {
  constexpr float kLeastColumn = 80;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float least = static_cast<float>(columns) * (kLeastColumn + 2 * style.CellPadding.x + style.ItemSpacing.x);
  const float width = std::max(ImGui::GetContentRegionAvail().x, least);
  if (!ImGui::BeginTable(id, columns, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchSame, ImVec2(width, 0)))
    return false;
  for (int i = 0; i < columns; ++i) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch);
  return true;
}

bool hand_selectable(const char* label, bool selected) {
  const bool clicked = ImGui::Selectable(label, selected);
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked;
}

void top_bar(AdminConsoleState& st, const ui::ThemeColors& theme, AdminConsoleRequests& out) {
  ImGui::AlignTextToFramePadding();
  console_label("Search", theme.text2);
  ImGui::SameLine();
  text_field("##admin_search", st.search, 220, "email or display name");
  ImGui::SameLine();
  if (ImGui::Button("Refresh")) out.refresh = true;
  ImGui::SameLine();
  // A failed load is no empty list: its error stands where the count would.
  if (!st.users_error) console_label(fmt::format("{} users", st.users.size()), theme.text3);
}

// A list's error and the rows it left out, where the list is.
void list_notices(const std::optional<std::string>& error, const std::vector<std::string>& refused) {
  if (!error && refused.empty()) return;
  ImGui::PushTextWrapPos(0);
  if (error) ImGui::TextColored(ImVec4(0.86f, 0.31f, 0.31f, 1), "%s", error->c_str());
  for (const auto& why : refused) ImGui::TextColored(ImVec4(0.9f, 0.7f, 0.3f, 1), "%s", why.c_str());
  ImGui::PopTextWrapPos();
}

void user_actions(AdminConsoleState& st, const auth::UserProfile& u, AdminConsoleRequests& out) {
  const std::string id = u.id.to_string();
  if (ImGui::SmallButton("Sign out")) out.force_signout = u.id;
  note_button(st, "Sign out#" + id);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Revoke this user's refresh tokens. They'll be fully signed out within 1 hour.");
  ImGui::SameLine();
  // The action that fits the account's state, so a suspension can be lifted.
  if (u.suspended) {
    if (ImGui::SmallButton("Unsuspend")) out.suspension = std::pair{u.id, false};
    note_button(st, "Unsuspend#" + id);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("Unfreeze this user \xE2\x80\x94 they can place orders and run auto-orders again.");
  } else {
    if (ImGui::SmallButton("Suspend")) out.suspension = std::pair{u.id, true};
    note_button(st, "Suspend#" + id);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "Freeze this user \xE2\x80\x94 the worker will reject every new order and auto-order until you unsuspend. "
          "Reversible.");
  }
}

void users_table(AdminConsoleState& st, const ui::ThemeColors& theme, AdminConsoleRequests& out) {
  const auto users = filter_admin_users(st.users, st.search);
  list_notices(st.users_error, st.users_refused);
  ImGui::BeginChild("##admin_users_scroll", ImVec2(0, 220), false);
  if (ImGui::BeginTable("##admin_users", 7, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    // The actions column holds its longer pair of buttons whole; the others share the rest.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float actions_w = ImGui::CalcTextSize("Sign out").x + ImGui::CalcTextSize("Unsuspend").x +
                            4 * style.FramePadding.x + style.ItemSpacing.x;
    for (int i = 0; i < 6; ++i) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 80);
    ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, std::max(80.0f, actions_w));
    ImGui::TableNextRow();
    console_headings({"Email", "Display name", "Role", "Last seen", "Trades", "Scripts", "Actions"}, theme.text2);
    for (const auto& u : users) {
      ImGui::PushID(u.id.to_string().c_str());
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      cell_text(u.email ? u.email->c_str() : kDash);
      ImGui::TableNextColumn();
      cell_text(u.display_name ? u.display_name->c_str() : kDash);
      ImGui::TableNextColumn();
      ImGui::SetNextItemWidth(-1);
      if (ImGui::BeginCombo(("##role" + u.id.to_string()).c_str(), u.role.c_str())) {
        for (const char* role : {"user", "admin"})
          if (hand_selectable(role, u.role == role) && u.role != role)
            out.role_change = std::pair{u.id, std::string(role)};
        ImGui::EndCombo();
      }
      const auto act = st.activity.find(u.id);
      ImGui::TableNextColumn();
      cell_text(act != st.activity.end() && act->second.last_sign_in_at_ms
                    ? utc_text(*act->second.last_sign_in_at_ms, "%Y-%m-%d").c_str()
                    : kDash);
      ImGui::TableNextColumn();
      cell_text(act != st.activity.end() ? std::to_string(act->second.trades_count).c_str() : kDash);
      ImGui::TableNextColumn();
      cell_text(act != st.activity.end() ? std::to_string(act->second.scripts_count).c_str() : kDash);
      ImGui::TableNextColumn();
      user_actions(st, u, out);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();
}

void broker_terms_section(AdminConsoleState& st, const ui::ThemeColors& theme, AdminConsoleRequests& out) {
  if (ImGui::Button("Load / Refresh")) out.load_accounts = true;
  ImGui::SameLine();
  if (!st.accounts_error) console_label(fmt::format("{} accounts", st.accounts.size()), theme.text3);
  if (!st.accounts_loaded) {
    ImGui::SameLine();
    console_label("(click Load to fetch)", theme.text3);
  }
  ImGui::Dummy(ImVec2(0, 4));
  list_notices(st.accounts_error, st.accounts_refused);
  ImGui::BeginChild("##admin_terms_scroll", ImVec2(0, 360), false, ImGuiWindowFlags_HorizontalScrollbar);
  if (begin_console_grid("##admin_terms", 8)) {
    ImGui::TableNextRow();
    console_headings({"Account", "Owner", "Balance", "Type", "Taker (bps)", "Maker (bps)", "Leverage (\xC3\x97)", ""},
                     theme.text2);
    for (auto& row : st.accounts) {
      ImGui::PushID(row.id.to_string().c_str());
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      cell_text(row.name.c_str());
      ImGui::TableNextColumn();
      cell_text(row.owner_display_name ? row.owner_display_name->c_str() : kDash);
      ImGui::TableNextColumn();
      cell_text(fmt::format("${:.2f}", row.balance).c_str());
      ImGui::TableNextColumn();
      ImGui::SetNextItemWidth(-1);
      if (ImGui::BeginCombo(("##admin_pos_mode" + row.id.to_string()).c_str(), row.position_mode_edit.c_str())) {
        for (const char* mode : {"Netted", "Hedged"})
          if (hand_selectable(mode, row.position_mode_edit == mode)) row.position_mode_edit = mode;
        ImGui::EndCombo();
      }
      ImGui::TableNextColumn();
      text_field("##taker", row.taker_bps_text, 70);
      ImGui::TableNextColumn();
      text_field("##maker", row.maker_bps_text, 70);
      ImGui::TableNextColumn();
      text_field("##leverage", row.leverage_text, 70);
      ImGui::TableNextColumn();
      const auto save = broker_terms_to_save(row);
      ImGui::BeginDisabled(!save);
      if (ImGui::SmallButton("Save") && save) out.broker_terms.push_back(*save);
      ImGui::EndDisabled();
      note_button(st, "Save#" + row.id.to_string(), save.has_value());
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0, 4));
  console_label(
      "Tip: 1 bps = 0.01% commission. Default 10 bps = 0.10%. Leverage 1\xC3\x97 is unleveraged; 10\xC3\x97 allows "
      "positions up to 10\xC3\x97 cash balance.",
      theme.text3);
}

void audit_section(const AdminConsoleState& st, const ui::ThemeColors& theme) {
  console_label(fmt::format("{} entries (newest first)", st.audit.size()), theme.text3);
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::BeginChild("##admin_audit_scroll", ImVec2(0, 220), false);
  if (ImGui::BeginTable("##admin_audit", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    for (int i = 0; i < 4; ++i) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 120);
    ImGui::TableNextRow();
    console_headings({"When", "Action", "Target", "Details"}, theme.text2);
    for (const auto& e : st.audit) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(utc_text(e.at_ms, "%Y-%m-%d %H:%M").c_str());
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(e.action.c_str());
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(admin_audit_target(e, st.users).c_str());
      ImGui::TableNextColumn();
      std::string details;
      kit::write_json(details, e.details);
      ImGui::TextUnformatted(details.c_str());
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();
}

void commission_section(AdminConsoleState& st, const ui::ThemeColors& theme, AdminConsoleRequests& out) {
  console_label("A flat fee here replaces the account's default flat fee per fill; an empty field keeps the default.",
                theme.text3);
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::BeginChild("##admin_commission_scroll", ImVec2(0, 220), false, ImGuiWindowFlags_HorizontalScrollbar);
  if (begin_console_grid("##admin_commission", 5)) {
    ImGui::TableNextRow();
    console_headings({"Account", "Asset", "Flat ($)", "Charge", ""}, theme.text2);
    for (const auto& account : st.accounts) {
      for (std::string_view asset : kAdminAssetClasses) {
        CommissionEdit& edit = st.commission_edits[CommissionKey{account.id, std::string(asset)}];
        const std::string id = account.id.to_string() + std::string(asset);
        ImGui::PushID(id.c_str());
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        cell_text(account.name.c_str());
        ImGui::TableNextColumn();
        cell_text(std::string(asset).c_str());
        ImGui::TableNextColumn();
        text_field("##flat", edit.flat_text, 70, kDash);
        ImGui::TableNextColumn();
        ImGui::SetNextItemWidth(-1);
        if (ImGui::BeginCombo(("##charge" + id).c_str(), edit.charge_mode.c_str())) {
          for (const char* mode : {"per_side", "once"})
            if (hand_selectable(mode, edit.charge_mode == mode)) edit.charge_mode = mode;
          ImGui::EndCombo();
        }
        ImGui::TableNextColumn();
        const bool acceptable = commission_fee_acceptable(edit.flat_text);
        ImGui::BeginDisabled(!acceptable);
        const bool save_clicked = ImGui::SmallButton("Save");
        ImGui::EndDisabled();
        note_button(st, "Save#" + account.id.to_string() + "/" + std::string(asset), acceptable);
        if (save_clicked)
          if (auto fee = parse_admin_decimal(edit.flat_text); fee && commission_fee_acceptable(edit.flat_text))
            out.account_commission =
                AccountCommissionSave{account.id, std::string(asset), *fee + 0.0, edit.charge_mode};
        ImGui::PopID();
      }
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();
}

}  // namespace

std::string admin_audit_target(const auth::AdminAuditEntry& e, const std::vector<auth::UserProfile>& users) {
  if (e.target_user_id) {
    for (const auto& u : users)
      if (u.id == *e.target_user_id && u.email) return *u.email;
    return e.target_user_id->to_string();
  }
  if (e.target_account_id) return e.target_account_id->to_string();
  return kDash;
}

void admin_console_body(AdminConsoleState& st, const ui::ThemeColors& theme, AdminConsoleRequests& out) {
  st.drawn_buttons.clear();
  top_bar(st, theme, out);
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
  users_table(st, theme, out);
  ImGui::Dummy(ImVec2(0, 12));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 6));
  auto section = [&](const char* title, auto&& body) {
    if (ImGui::CollapsingHeader(title)) {
      ImGui::Indent();
      body();
      ImGui::Unindent();
    }
    ImGui::Dummy(ImVec2(0, 8));
  };
  section("Broker Terms (commission, leverage)", [&] { broker_terms_section(st, theme, out); });
  section("Recent admin actions", [&] { audit_section(st, theme); });
  section("Account Commission Overrides", [&] { commission_section(st, theme, out); });
}

AdminConsoleRequests admin_console_window(AdminConsoleState& st, bool& open, const ui::ThemeColors& theme) {
  AdminConsoleRequests out;
  ImGui::SetNextWindowSize(ImVec2(880, 640), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Admin \xC2\xB7 Users###admin_console", &open, ImGuiWindowFlags_NoCollapse))
    admin_console_body(st, theme, out);
  ImGui::End();
  return out;
}

}  // namespace korvane::windows
