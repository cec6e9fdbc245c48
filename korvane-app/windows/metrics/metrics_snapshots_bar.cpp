// The snapshots bar of the metrics window: save the shown figures under a name, pick a saved
// snapshot to show instead of the live account, delete one.
#include <algorithm>
#include <cstring>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/metrics/metrics_panel.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-app/windows/trading/trading_widgets.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

namespace {

// Save and Cancel both end here, so no text of a finished entry is left in the buffer.
void clear_snapshot_name(MetricsPanelState& st) {
  st.snapshot_naming = false;
  st.snapshot_name.fill('\0');
}

}  // namespace

// The left part has three forms: the name field while naming, the save button for the live
// account, or a button back to it while a snapshot is shown. Changes to the selection do not alter
// the live argument, so the rest of this frame still draws the report the caller chose.
void draw_snapshots_bar(panels::PanelContext& ctx, MetricsPanelState& st, const trading::TradeMetrics& shown,
                        double initial_balance, bool live) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  const std::vector<SavedMetrics>& saved = paper_trading(ctx).metrics_snapshots;
  ImGui::PushID("snapshots");
  ui::text_at_size(ui::tr_string("Snapshots", lang), 10.0f, c.text2);
  ImGui::SameLine(0, 6);
  if (st.snapshot_naming) {
    // The buffer is read as a terminated string. ImGui gets its full size of 128 bytes and keeps
    // the terminator inside, so a name has at most 127 bytes.
    const std::string trimmed = std::string(kit::trim(std::string_view(st.snapshot_name.data())));
    ImGui::SetNextItemWidth(160);
    bool enter = false;
    {
      ui::FontScope font(12.0f);
      enter = ImGui::InputTextWithHint("##snapshot_name", ui::tr_string("Name", lang).c_str(), st.snapshot_name.data(),
                                       st.snapshot_name.size(), ImGuiInputTextFlags_EnterReturnsTrue);
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(trimmed.empty());
    const bool save = ImGui::Button((ui::tr_string("Save", lang) + "##snapshot_save").c_str());
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool cancel = ImGui::Button((std::string(ui::tr(ui::TextKey{105}, lang)) + "##snapshot_cancel").c_str());
    // Enter in the field is not blocked by the disabled Save button, so the blank check is
    // repeated here. The request holds its own copies of the name and figures.
    if ((save || enter) && !trimmed.empty()) {
      ctx.requests.push(SaveMetricsSnapshot{trimmed, shown, initial_balance});
      clear_snapshot_name(st);
    } else if (cancel) {
      clear_snapshot_name(st);
    }
  } else if (live) {
    // An account without trades has no figures worth saving.
    ImGui::BeginDisabled(shown.total_trades == 0);
    if (ImGui::Button((ui::tr_string("Save snapshot", lang) + "##snapshot_start").c_str())) {
      st.snapshot_naming = true;
      st.snapshot_name.fill('\0');
    }
    ImGui::EndDisabled();
  } else if (ImGui::Button((ui::tr_string("Overview", lang) + "##snapshot_overview").c_str())) {
    st.selected_snapshot.reset();
  }
  ImGui::SameLine(0, 8);
  if (saved.empty()) {
    ui::text_at_size(ui::tr_string("No saved snapshots yet", lang), ImGui::GetFontSize(), c.text3);
  } else {
    auto selected =
        std::find_if(saved.begin(), saved.end(), [&](const SavedMetrics& s) { return st.selected_snapshot == s.id; });
    // Closed, the list shows the name of the selected snapshot, a general word if the selected id
    // is not in the list, or a dash for the live account.
    const std::string closed = selected != saved.end() ? selected->name
                               : st.selected_snapshot  ? ui::tr_string("Snapshots", lang)
                                                       : std::string("\xE2\x80\x94");
    // The outer optional tells whether a row was clicked; an empty inner one means the live
    // account. Both choices are applied after the loop, so the selection marks stay consistent
    // while the rows are drawn.
    std::optional<std::optional<std::string>> pick;
    std::optional<std::string> remove;
    ImGui::SetNextItemWidth(180);
    if (ImGui::BeginCombo("##snapshot_list", closed.c_str())) {
      if (ImGui::Selectable("\xE2\x80\x94##snapshot_live", live)) pick = std::optional<std::string>();
      for (const SavedMetrics& s : saved) {
        // The id keeps rows with equal names, and their identical Delete buttons, apart for ImGui.
        ImGui::PushID(s.id.c_str());
        // The fixed width leaves room for Delete beside the name, and the flag keeps the list open
        // after a pick.
        if (ImGui::Selectable(s.name.c_str(), st.selected_snapshot == s.id, ImGuiSelectableFlags_DontClosePopups,
                              ImVec2(120, 0)))
          pick = s.id;
        ImGui::SameLine();
        if (ImGui::SmallButton(ui::tr_string("Delete", lang).c_str())) remove = s.id;
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    if (pick) st.selected_snapshot = *pick;
    if (remove) {
      // Deleting the snapshot on show returns the panel to the live account, so the selection does
      // not keep a removed id.
      if (st.selected_snapshot == *remove) st.selected_snapshot.reset();
      ctx.requests.push(DeleteMetricsSnapshot{*remove});
    }
  }
  if (!live) {
    ImGui::SameLine(0, 8);
    ui::text_at_size("\xE2\x97\x8F snapshot", ImGui::GetFontSize(), c.accent);
  }
  ImGui::PopID();
}

}  // namespace korvane::windows
