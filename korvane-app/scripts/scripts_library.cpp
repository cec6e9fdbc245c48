#include "korvane-app/scripts/scripts_library.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>

#include "korvane-app/script_indicator/custom_indicator_registry.h"
#include "korvane-app/scripts/scripts_draw.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::scripts {
namespace {

constexpr std::uint16_t kUpdatedColumnKey = 5750;
constexpr std::uint16_t kLatestFromFollowsKey = 5751;
constexpr std::uint16_t kNameColumnKey = 5752;

// Window-table keys of the panels' own texts.
constexpr std::uint8_t kLibraryHeadingText = 25, kLibrarySearchText = 26, kLibraryImportText = 27,
                       kLibraryExportText = 28, kForkText = 33, kCommunityHeadingText = 34, kStarsText = 35,
                       kRecentText = 36, kSubscriptionsText = 37, kUnfollowText = 39, kTemplatesHeadingText = 45,
                       kCreateFromTemplateText = 46;

constexpr std::array<std::string_view, 6> kLibraryChips = {"All",       "Indicators", "Alerts",
                                                           "Screeners", "Drawings",   "Strategies"};

bool chip(std::string_view label, bool selected, std::string_view id) {
  const std::string full = std::string(label) + "##" + std::string(id);
  const ImVec2 size = ImGui::CalcTextSize(full.c_str(), nullptr, true);
  const bool clicked = ImGui::Selectable(full.c_str(), selected, 0, size);
  observe_item(id);
  return clicked;
}

bool small_button(std::string_view label, std::string_view id) {
  const std::string full = std::string(label) + "##" + std::string(id);
  const bool clicked = ImGui::SmallButton(full.c_str());
  observe_item(id);
  return clicked;
}

bool id_in(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool contains_text(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

std::string join_tags(const std::vector<std::string>& tags) {
  std::string out;
  for (const auto& t : tags) {
    if (!out.empty()) out += ", ";
    out += t;
  }
  return out;
}

constexpr std::array<ScriptTemplate, 7> kScriptTemplates = {{
    {"EMA cross", "alert", "let fast = ema(close, 12)\nlet slow = ema(close, 26)\noutput crossover(fast, slow)",
     "Fires when the 12-EMA crosses above the 26-EMA."},
    {"RSI oversold", "alert", "output rsi(close, 14) < 30", "Fires when RSI(14) drops below 30."},
    {"Bollinger squeeze", "indicator",
     "let bb = bbands(close, 20, 2)\nplot(bb.upper, color = \"blue\")\nplot(bb.middle, color = \"gray\")\n"
     "plot(bb.lower, color = \"blue\")",
     "Standard 20/2 Bollinger Bands."},
    {"VWAP cross", "alert", "let v = vwap(high, low, close, volume)\noutput crossover(close, v)",
     "Fires when price crosses above session VWAP."},
    {"Daily pre-market screener", "screener", "let r = rvol(volume, 20)\noutput r > 2 and close > sma(close, 50)",
     "Symbols with 2x relative volume above the 50-SMA."},
    {"External webhook responder", "alert",
     "// Native webhook payloads arrive as separate alerts.\n// This script is a complement: it fires when local "
     "price\n// confirms what the webhook said.\noutput close > sma(close, 200)",
     "Reinforces an external webhook alert with a local price check."},
    {"MACD divergence (rough)", "indicator",
     "let m = macd(close, 12, 26, 9)\nplot(m.macd, color = \"blue\")\nplot(m.signal, color = \"orange\")\n"
     "plot(m.hist, color = \"gray\", style = \"histogram\")",
     "Standard MACD with histogram."},
}};

// A group frame with a 6-point inner margin and the theme's border.
void begin_card(std::string_view id) {
  ImGui::PushID(std::string(id).c_str());
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::Indent(6);
}
void end_card() {
  ImGui::Unindent(6);
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::EndGroup();
  const ImVec2 a = ImGui::GetItemRectMin();
  const ImVec2 b(std::max(ImGui::GetItemRectMax().x + 6, a.x + ImGui::GetContentRegionAvail().x),
                 ImGui::GetItemRectMax().y);
  ImGui::GetWindowDrawList()->AddRect(a, b, style_colors().border, ImGui::GetStyle().FrameRounding);
  ImGui::PopID();
  ImGui::Dummy(ImVec2(0, 4));
}

}  // namespace

std::string format_minute_time(std::int64_t ms) {
  std::string t = format_event_time(ms);
  if (t.size() >= 3) t.resize(t.size() - 3);
  return t;
}

// --- Library ------------------------------------------------------------------------------

bool library_entry_matches(const StoredScript& entry, ScriptKind kind, std::uint8_t runs_on_filter,
                           std::uint8_t kind_filter, std::string_view lower_search) {
  const auto runs_on = static_cast<std::uint8_t>(runs_on_from_text(entry.runs_on.value_or("chart")));
  if (runs_on_filter != 3 && runs_on_filter != runs_on) return false;
  if (kind_filter != 0 && static_cast<std::uint8_t>(kind) != kind_filter - 1) return false;
  return lower_search.empty() || contains_text(kit::to_lower(entry.name), lower_search);
}

LibraryActions draw_script_library(ScriptsPanelState& state, ui::Language lang) {
  LibraryActions out;
  heading(U(kLibraryHeadingText, lang));
  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::SetNextItemWidth(std::clamp(0.55f * avail, 140.0f, 220.0f));
  ImGui::InputTextWithHint("##library_search", std::string(U(kLibrarySearchText, lang)).c_str(), &state.library_search);
  observe_item("lib:search");
  for (std::uint8_t v = 0; v < kLibraryChips.size(); ++v) {
    ImGui::SameLine();
    if (chip(kLibraryChips[v], state.library_kind_filter == v, "lib:chip:" + std::to_string(v)))
      state.library_kind_filter = v;
  }
  ImGui::SameLine();
  out.import = button(U(kLibraryImportText, lang), "lib:import");
  ImGui::SameLine();
  out.export_bundle = button(U(kLibraryExportText, lang), "lib:export");
  ImGui::Dummy(ImVec2(0, 4));

  const std::string lower = kit::to_lower(state.library_search);
  const ScriptKind kind = state.kind;
  const std::vector<StoredScript>& rows = state.my_scripts[static_cast<std::size_t>(kind)];
  if (const auto& error = state.library_errors[static_cast<std::size_t>(kind)]) {
    ImGui::PushTextWrapPos(0);
    text_colored(rgb(220, 80, 80), *error);
    ImGui::PopTextWrapPos();
    observe_item("lib:error");
  }
  const float height = std::clamp(ImGui::GetContentRegionAvail().y, 220.0f, 420.0f);
  ImGui::BeginChild("##library_rows", ImVec2(0, height));
  if (ImGui::BeginTable("##library_grid", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn(std::string(T(kNameColumnKey, lang)).c_str());
    ImGui::TableSetupColumn(std::string(T(tk::kKind, lang)).c_str());
    ImGui::TableSetupColumn(std::string(U(4, lang)).c_str());
    ImGui::TableSetupColumn(std::string(T(kUpdatedColumnKey, lang)).c_str());
    ImGui::TableSetupColumn("##actions");
    ImGui::TableHeadersRow();
    for (const StoredScript& row : rows) {
      if (!library_entry_matches(row, kind, state.library_runs_on_filter, state.library_kind_filter, lower)) continue;
      ImGui::PushID(row.id.c_str());
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      if (ImGui::Selectable(row.name.c_str(), state.library_selected_id == row.id)) {
        state.library_selected_id = row.id;
        out.open = row.id;
      }
      observe_item("lib:open:" + row.id);
      ImGui::TableNextColumn();
      text_plain(script_kind_name(kind));
      ImGui::TableNextColumn();
      text_plain(runs_on_text(runs_on_from_text(row.runs_on.value_or("chart"))));
      ImGui::TableNextColumn();
      text_plain(format_minute_time(row.updated_at));
      ImGui::TableNextColumn();
      if (small_button("dup", "lib:dup:" + row.id)) out.duplicate = row.id;
      if (kind == ScriptKind::Indicator) {
        ImGui::SameLine();
        if (id_in(state.active_indicator_ids, row.id)) {
          if (small_button("unpin", "lib:unpin:" + row.id)) out.unpin = row.id;
          if (ImGui::IsItemHovered()) tooltip("Remove from chart");
        } else {
          if (small_button("pin", "lib:pin:" + row.id)) out.pin = row.id;
          if (ImGui::IsItemHovered()) tooltip("Pin to active chart");
        }
      }
      ImGui::SameLine();
      if (small_button("delete", "lib:delete:" + row.id)) out.remove = row.id;
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();
  return out;
}

void apply_library_actions(ScriptsPanelState& state, const LibraryActions& a) {
  const ScriptKind kind = state.kind;
  if (a.remove)
    if (auto id = kit::Uuid::parse(*a.remove)) state.requests.delete_script = KindAndId{kind, *id};
  if (a.duplicate)
    if (auto id = kit::Uuid::parse(*a.duplicate)) state.requests.duplicate_script = KindAndId{kind, *id};
  if (a.export_bundle) state.requests.export_bundle_kind = kind;
  if (a.pin)
    if (const StoredScript* s = find_stored_script(state, *a.pin)) {
      if (s->source.empty()) {
        if (auto id = kit::Uuid::parse(s->id)) state.requests.read_sources.push_back({kind, *id, SourceUse::Pin});
      } else {
        app::activate_custom_indicator(s->id, s->name, s->source);
        state.requests.pin_notice = PinRequest{s->id, s->name, s->source};
      }
    }
  if (a.unpin) app::deactivate_custom_indicator(*a.unpin);
  if (a.open)
    if (const StoredScript* s = find_stored_script(state, *a.open)) open_stored_script(state, *s);
}

// --- Community ----------------------------------------------------------------------------

std::vector<CommunityScriptEntry> community_entries(const ScriptsPanelState& state) {
  std::vector<CommunityScriptEntry> out;
  for (const StoredScript& row : state.public_scripts[static_cast<std::size_t>(state.kind)]) {
    CommunityScriptEntry e;
    e.id = row.id;
    e.kind_name = std::string(script_kind_name(state.kind));
    e.name = row.name;
    e.updated_at = row.updated_at;
    out.push_back(std::move(e));
  }
  return out;
}

bool community_entry_matches(const CommunityScriptEntry& entry, std::string_view lower_search) {
  if (entry.hidden) return false;
  if (lower_search.empty()) return true;
  if (contains_text(kit::to_lower(entry.name), lower_search)) return true;
  if (contains_text(kit::to_lower(entry.author), lower_search)) return true;
  return std::any_of(entry.tags.begin(), entry.tags.end(),
                     [&](const std::string& t) { return contains_text(kit::to_lower(t), lower_search); });
}

std::vector<CommunityScriptEntry> shown_community_entries(std::vector<CommunityScriptEntry> entries,
                                                          std::string_view search, std::uint8_t sort) {
  const std::string lower = kit::to_lower(search);
  std::erase_if(entries, [&](const CommunityScriptEntry& e) { return !community_entry_matches(e, lower); });
  if (entries.size() > 1) {
    auto key = [sort](const CommunityScriptEntry& e) -> std::int64_t {
      if (sort == 1) return e.updated_at;
      return sort == 2 ? e.fork_count : e.star_count;
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const CommunityScriptEntry& a, const CommunityScriptEntry& b) { return key(a) > key(b); });
  }
  return entries;
}

CommunityActions draw_community_library(ScriptsPanelState& state, ui::Language lang) {
  CommunityActions out;
  heading(U(kCommunityHeadingText, lang));
  ImGui::PushTextWrapPos(0);
  text_plain(
      "Not investment advice. Scripts in this library are user-authored and not reviewed by Korvane. Backtest "
      "results do not guarantee future performance. You are responsible for your own trading decisions.");
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::SetNextItemWidth(220);
  ImGui::InputTextWithHint("##community_search", "Search public scripts…", &state.community_search);
  observe_item("com:search");
  ImGui::SameLine(0, 6);
  vertical_separator();
  const std::array<std::string, 3> sorts = {std::string(U(kStarsText, lang)), std::string(U(kRecentText, lang)),
                                            "Forks"};
  for (std::uint8_t v = 0; v < sorts.size(); ++v) {
    ImGui::SameLine();
    if (chip(sorts[v], state.community_sort == v, "com:sort:" + std::to_string(v))) state.community_sort = v;
  }
  const auto entries = shown_community_entries(community_entries(state), state.community_search, state.community_sort);
  if (const auto& error = state.community_errors[static_cast<std::size_t>(state.kind)]) {
    ImGui::PushTextWrapPos(0);
    text_colored(rgb(220, 80, 80), *error);
    ImGui::PopTextWrapPos();
    observe_item("com:error");
  }
  ImGui::BeginChild("##community_rows", ImVec2(0, std::min(420.0f, std::max(ImGui::GetContentRegionAvail().y, 1.0f))));
  const ImU32 strong = style_colors().strong_text;
  for (const CommunityScriptEntry& e : entries) {
    begin_card(e.id);
    text_colored(strong, e.name);
    ImGui::SameLine(0, 6);
    vertical_separator();
    ImGui::SameLine(0, 6);
    text_plain("@" + e.author);
    ImGui::SameLine(0, 6);
    vertical_separator();
    ImGui::SameLine(0, 6);
    text_plain("[*] " + std::to_string(e.star_count));
    ImGui::SameLine();
    text_plain("[fork] " + std::to_string(e.fork_count));
    if (!e.tags.empty()) text_plain("tags: " + join_tags(e.tags));
    if (button(U(kForkText, lang), "com:fork:" + e.id)) out.fork = e.id;
    ImGui::SameLine();
    if (small_button("star", "com:star:" + e.id)) out.star = e.id;
    ImGui::SameLine();
    if (small_button("Report", "com:report:" + e.id)) out.report = e.id;
    end_card();
  }
  ImGui::EndChild();
  return out;
}

void apply_community_actions(ScriptsPanelState& state, const CommunityActions& a) {
  if (a.fork)
    if (auto id = kit::Uuid::parse(*a.fork)) state.requests.fork_script = KindAndId{state.kind, *id};
  if (a.star)
    if (auto id = kit::Uuid::parse(*a.star)) state.requests.star_script = *id;
  if (a.report)
    if (auto id = kit::Uuid::parse(*a.report)) state.requests.report_script = *id;
}

// --- Follows ------------------------------------------------------------------------------

void draw_follows(ScriptsPanelState&, ui::Language lang) {
  // Nothing fills the followed authors or their feed yet: the section shows its frame.
  heading(U(kSubscriptionsText, lang));
  if (ImGui::CollapsingHeader("Following")) (void)U(kUnfollowText, lang);
  ImGui::Dummy(ImVec2(0, 4));
  text_plain(T(kLatestFromFollowsKey, lang));
  ImGui::BeginChild("##follow_feed", ImVec2(0, std::min(360.0f, std::max(ImGui::GetContentRegionAvail().y, 1.0f))));
  ImGui::EndChild();
}

// --- Templates ----------------------------------------------------------------------------

std::span<const ScriptTemplate> script_templates() { return kScriptTemplates; }

bool template_matches(const ScriptTemplate& t, std::string_view lower_filter) {
  if (lower_filter.empty()) return true;
  return contains_text(kit::to_lower(t.name), lower_filter) || contains_text(kit::to_lower(t.kind), lower_filter) ||
         contains_text(kit::to_lower(t.description), lower_filter);
}

const ScriptTemplate* draw_templates(ScriptsPanelState& state, ui::Language lang) {
  const ScriptTemplate* chosen = nullptr;
  heading(U(kTemplatesHeadingText, lang));
  ImGui::SetNextItemWidth(220);
  ImGui::InputTextWithHint("##template_filter", "filter templates…", &state.template_filter);
  observe_item("tpl:filter");
  const std::string lower = kit::to_lower(state.template_filter);
  ImGui::BeginChild("##templates", ImVec2(0, std::min(420.0f, std::max(ImGui::GetContentRegionAvail().y, 1.0f))));
  const ImU32 strong = style_colors().strong_text;
  for (std::size_t i = 0; i < kScriptTemplates.size(); ++i) {
    const ScriptTemplate& t = kScriptTemplates[i];
    if (!template_matches(t, lower)) continue;
    const std::string id = "tpl:" + std::to_string(i);
    begin_card(id);
    text_colored(strong, t.name);
    ImGui::SameLine();
    text_plain("[" + std::string(t.kind) + "]");
    text_plain(t.description);
    if (ImGui::CollapsingHeader("source")) text_mono(t.source);
    if (button(U(kCreateFromTemplateText, lang), "tpl:create:" + std::to_string(i))) chosen = &t;
    end_card();
  }
  ImGui::EndChild();
  return chosen;
}

void apply_template(ScriptsPanelState& state, const ScriptTemplate& t) {
  state.editor_source = std::string(t.source);
  state.editor_name = std::string(t.name);
  state.editor_dirty = true;
  state.editor_parse_error.reset();
  // A template starts a new script: saving it must not overwrite the script open before.
  state.editor_script_id.clear();
  state.section = ScriptsSection::Editor;
}

}  // namespace korvane::scripts
