/*
 * Runs the symbol picker from opening to choice. Opening resets a panel's state; while it is open,
 * each call of the draw function copies the vendor results under their lock, merges them with the
 * other sources, filters them by the query and draws the rows, returning what was clicked. An edit
 * only stamps a time, and a later frame hands the query to the spawner once the debounce has run
 * out. The search task reports through the shared record, so its hits appear in the first frame
 * drawn after they are stored.
 */
#include "korvane-app/linking/panel_symbol_picker.h"

#include <imgui.h>
#include <imgui_stdlib.h>
#include <spdlog/logger.h>

#include <algorithm>
#include <array>

#include "korvane-app/ui/icon_glyphs.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/color.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::linking {

namespace {

// The extent is written by hand: a name beyond 131 does not compile, while a missing one leaves an
// empty view that would be listed as a blank row. Order is free here, since the candidates are
// sorted later.
constexpr std::array<std::string_view, 131> kTickers{
    "AAPL",    "MSFT",    "GOOG",    "GOOGL",   "AMZN",      "NVDA",       "META",    "TSLA",    "BRK.A",   "BRK.B",
    "AVGO",    "LLY",     "JPM",     "V",       "MA",        "XOM",        "UNH",     "JNJ",     "PG",      "HD",
    "COST",    "WMT",     "ABBV",    "KO",      "MRK",       "PEP",        "BAC",     "ORCL",    "CRM",     "ADBE",
    "AMD",     "NFLX",    "INTC",    "QCOM",    "TXN",       "CSCO",       "WFC",     "ABT",     "MCD",     "DIS",
    "PFE",     "TMO",     "ACN",     "DHR",     "VZ",        "T",          "INTU",    "IBM",     "GE",      "NKE",
    "BA",      "GS",      "CAT",     "AXP",     "MS",        "LIN",        "RTX",     "BLK",     "C",       "PLTR",
    "COIN",    "SHOP",    "UBER",    "ABNB",    "SQ",        "PYPL",       "ROKU",    "SOFI",    "F",       "GM",
    "RIVN",    "LCID",    "MRNA",    "BNTX",    "SPY",       "QQQ",        "IWM",     "DIA",     "VOO",     "VTI",
    "EFA",     "EEM",     "GLD",     "SLV",     "TLT",       "HYG",        "LQD",     "ARKK",    "TQQQ",    "SQQQ",
    "SOXL",    "SOXS",    "XLF",     "XLE",     "XLK",       "XLV",        "XLY",     "XLP",     "XLI",     "XLB",
    "XLRE",    "XLU",     "EUR/USD", "GBP/USD", "USD/JPY",   "USD/CHF",    "AUD/USD", "USD/CAD", "NZD/USD", "EUR/GBP",
    "EUR/JPY", "GBP/JPY", "USD/CNH", "USD/MXN", "USD/INR",   "USD/TRY",    "USD/ZAR", "USD/SGD", "USD/HKD", "XAU/USD",
    "XAG/USD", "XPT/USD", "XPD/USD", "WTI/USD", "BRENT/USD", "NATGAS/USD", "$SPX",    "$NDX",    "$DJI",    "$RUT",
    "$VIX"};

uint32_t col(kit::Color c) { return kit::to_imu32(c); }

// A full-width row with 11.5-point text, no outline and rounded corners: no fill at rest, the
// bg2 fill while selected or pointed at. The toolkit's selectable fills square corners in its
// own header colours, so the row is painted here.
bool picker_row(const char* id, std::string_view text, bool selected, kit::Color ink, float height, float rounding,
                const ui::ThemeColors& theme) {
  constexpr float kTextSize = 11.5f, kTextInset = 4.0f;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + ImGui::GetContentRegionAvail().x, min.y + height);
  // The button moves the layout cursor, so the corner is taken before it. It also comes before the
  // painting because the fill depends on its hover state.
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(max.x - min.x, height));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The query field keeps the keyboard while the pointer moves over the rows.
  const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  if (selected || hovered) dl->AddRectFilled(min, max, col(theme.bg2), rounding);
  const float text_h = ui::measure_text(text, kTextSize).y;
  // Centres the text vertically: a 12-pixel text in a 22-pixel row starts 5 pixels down.
  ui::paint_text(dl, ImVec2(min.x + kTextInset, min.y + (height - text_h) * 0.5f), text, kTextSize, ink);
  return clicked;
}

}  // namespace

std::span<const std::string_view> builtin_tickers() { return kTickers; }

// Merges by value, so a symbol offered by several sources is listed once. The comparison is exact:
// names that differ only in case both stay.
std::vector<std::string> picker_candidates(const PickerSources& sources, std::span<const std::string> vendor_results) {
  std::vector<std::string> out;
  // Room to avoid regrowth, not a limit; longer lists still fit.
  out.reserve(8192);
  out.insert(out.end(), sources.live_and_chart_symbols.begin(), sources.live_and_chart_symbols.end());
  out.insert(out.end(), sources.catalogs.begin(), sources.catalogs.end());
  // The prefix keeps an aggregated instrument apart from a plain symbol of the same name: a
  // perpetual "BTC/USDT" becomes "AGG-PERP:BTC/USDT".
  for (const auto& [pair, perpetual] : sources.aggregated) out.push_back((perpetual ? "AGG-PERP:" : "AGG:") + pair);
  for (std::string_view t : kTickers) out.emplace_back(t);
  out.insert(out.end(), vendor_results.begin(), vendor_results.end());
  // std::unique drops only neighbouring equals, so the sort has to come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The views point into `candidates`, which must outlive them, and keep its order. A blank query
// matches everything; " eur/" is searched as "EUR/" and finds "EUR/USD", "EUR/GBP" and "EUR/JPY"
// among the built-in names.
std::vector<std::string_view> picker_matches(std::span<const std::string> candidates, std::string_view query) {
  const std::string q = kit::to_upper(kit::trim(query));
  std::vector<std::string_view> out;
  for (const std::string& c : candidates)
    if (q.empty() || kit::to_upper(c).find(q) != std::string::npos) out.push_back(c);
  return out;
}

// Only the query and the row limit start afresh. Vendor results and the last searched text stay
// from the previous opening, so earlier hits are still among the candidates.
void open_symbol_picker(PickerStates& pickers, const PanelId& p) {
  PanelSymbolPickerState& s = pickers[p];
  s.open = true;
  s.query.clear();
  s.visible = 50;
}

// Meant to be called every frame, since the wait runs out without any further edit. True means a
// search was really started.
bool maybe_start_search(PanelSymbolPickerState& s, PickerClock::time_point now, const PickerSearchSpawner& spawn) {
  if (!s.last_edit) return false;
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - *s.last_edit);
  // Milliseconds are truncated, so 349.9 still waits and 350 is due. While a search is in flight
  // nothing is recorded, so the newest query gets its turn once the flag clears.
  if (waited.count() < 350 || s.search->in_flight.load()) return false;
  const std::string trimmed(kit::trim(s.query));
  // The size is in bytes: one accented letter of two bytes is enough.
  if (trimmed.size() < 2 || trimmed == s.last_searched) return false;
  // Recorded before the outcome is known, so a failed search is not repeated every frame; the same
  // text is tried again only after another one has been recorded.
  s.last_searched = trimmed;
  // Without the vendor only the query is recorded, so it is not tried again.
  if (!spawn) return false;
  // Raised before the task exists. Set afterwards, it could overwrite the clearing done by a quick
  // task and block further searches for this panel.
  s.search->in_flight.store(true);
  spawn(trimmed, s.search);
  return true;
}

// The type is tested before the slash, so a digital currency is dropped even when written as
// "BTC/USD". A missing type becomes empty text, matches neither type test and leaves the symbol as
// it came.
std::optional<std::string> vendor_hit_text(std::string_view symbol, std::optional<std::string_view> instrument_type,
                                           std::optional<std::string_view> currency) {
  const std::string type = instrument_type ? kit::ascii_lower(*instrument_type) : std::string();
  if (type == "digital currency") return std::nullopt;
  if (symbol.find('/') != std::string_view::npos) return std::string(symbol);
  if (type.find("forex") != std::string::npos) return std::string(symbol) + "/" + std::string(currency.value_or(""));
  return std::string(symbol);
}

// On failure the earlier results stay in place, so the list does not shrink because of one failed
// request.
void finish_picker_search(PickerSearch& shared, std::string_view query,
                          const std::expected<std::vector<std::string>, std::string>& outcome) {
  if (outcome) {
    std::lock_guard lock(shared.mutex);
    shared.results = *outcome;
  } else {
    kit::logger("korvane_app::linking")->warn("native panel symbol_search('{}') failed: {}", query, outcome.error());
  }
  // Cleared last and on both paths. Until then maybe_start_search starts nothing new, so an older
  // task cannot overwrite the results of a newer one.
  shared.in_flight.store(false);
}

// A choice is only reported: `links` is not changed here, and the caller applies the result.
// Closing by the backdrop, the × button or Escape chooses nothing.
PickerResult panel_symbol_picker(PickerStates& pickers, const PanelId& p, const LinkState& links,
                                 const PickerSources& sources, std::string_view auto_symbol,
                                 const ui::ThemeColors& theme, PickerClock::time_point now,
                                 const PickerSearchSpawner& spawn) {
  PickerResult result;
  // Looked up with find, so drawing a panel whose picker was never opened creates no state.
  auto it = pickers.find(p);
  if (it == pickers.end() || !it->second.open) return result;
  PanelSymbolPickerState& s = it->second;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  // A 480-pixel square in the middle of the screen: at 1920 by 1080 it spans 720 to 1200 across
  // and 300 to 780 down.
  const ImVec2 wmin{screen.x * 0.5f - 240, screen.y * 0.5f - 240};
  const ImVec2 wmax{wmin.x + 480, wmin.y + 480};
  ImGui::PushID(
      ("symbol_picker" + std::string(docking::panel_stored_name(p.kind)) + std::to_string(p.instance)).c_str());

  // Backdrop over the whole screen; a click outside the window closes.
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(screen);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(3, 5, 12, 180));
  ImGui::Begin("##picker_backdrop", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  ImGui::PopStyleColor();
  if (ImGui::InvisibleButton("##backdrop", screen)) {
    const ImVec2 m = ImGui::GetMousePos();
    // The button also covers the area beneath the picker, so the pointer position decides. The
    // left and top edges count as inside, the right and bottom ones as outside.
    if (m.x < wmin.x || m.x >= wmax.x || m.y < wmin.y || m.y >= wmax.y) s.open = false;
  }
  // The window's shadow goes on the backdrop, under the window: on the foreground list it
  // would veil the window itself.
  ImGui::GetWindowDrawList()->AddRectFilled({wmin.x - 2, wmin.y + 2}, {wmax.x + 2, wmax.y + 6}, IM_COL32(0, 0, 0, 60),
                                            8);
  ImGui::End();

  // Copied so that the lock is not held while the list is built and drawn, which would keep the
  // search task waiting.
  std::vector<std::string> vendor;
  {
    std::lock_guard lock(s.search->mutex);
    vendor = s.search->results;
  }
  const std::vector<std::string> candidates = picker_candidates(sources, vendor);

  ImGui::SetNextWindowPos(wmin);
  ImGui::SetNextWindowSize({480, 480});
  // Raised every frame, so a click on the backdrop cannot leave the picker behind it.
  ImGui::SetNextWindowFocus();
  ImGui::PushStyleColor(ImGuiCol_WindowBg, col(theme.bg1));
  ImGui::PushStyleColor(ImGuiCol_Border, col(theme.border1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {12, 10});
  ImGui::Begin("##picker", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  // Begin has already taken these values; popping them now keeps them from the child windows
  // below.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  ui::text_at_size("Pin symbol", 13.0f, theme.text0);
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 20);
  ImGui::PushStyleColor(ImGuiCol_Button, 0u);
  ImGui::PushStyleColor(ImGuiCol_Text, col(theme.text2));
  {
    ui::FontScope font(14.0f);
    if (ImGui::Button("×##close_picker")) s.open = false;
  }
  ImGui::PopStyleColor(2);
  {
    // The search row in a frame of its own.
    ui::FontScope font(13.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, col(theme.bg0));
    ImGui::PushStyleColor(ImGuiCol_Border, col(theme.border1));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {10, 6});
    // The 12 extra pixels are the vertical padding of 6 above and below. The frame height is
    // measured inside the 13-point font scope, so the row fits its field.
    ImGui::BeginChild("##search_row", {0, ImGui::GetFrameHeight() + 12}, true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    ImGui::AlignTextToFramePadding();
    ui::text_at_size(KORVANE_GLYPH_MAGNIFIER, 13.0f, theme.text2);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(400);
    // Typing always goes into the field; a row or button being clicked keeps the mouse.
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    if (ImGui::InputTextWithHint("##query", "Search symbol…", &s.query)) s.last_edit = now;
    ImGui::EndChild();
  }
  // Comes after the field, so an edit made in this frame has waited 0 ms and restarts the
  // debounce.
  maybe_start_search(s, now, spawn);
  ImGui::Dummy({0, 6});
  const auto pin = links.panel_manual_symbols.find(p);
  // While this is false `pin` may be the end iterator; the row loop tests `pinned` before it reads
  // the pin.
  const bool pinned = pin != links.panel_manual_symbols.end() && !pin->second.empty();
  const std::string auto_label = pinned ? std::string("○ Auto (follow link group)")
                                        : "● Auto · following link group → " + std::string(auto_symbol);
  if (picker_row("##auto", auto_label, !pinned, pinned ? theme.text1 : theme.accent, 24, 4, theme)) {
    result.kind = PickerResult::Kind::FollowGroup;
    s.open = false;
  }
  ImGui::Dummy({0, 4});
  const std::vector<std::string_view> matches = picker_matches(candidates, s.query);
  ImGui::BeginChild("##list", {0, 350});
  // With 137 matches, 50 rows and the button are drawn; two presses raise the limit to 150, all
  // 137 show and the button goes. The raised limit lasts until the picker is opened again.
  const size_t shown = std::min(matches.size(), s.visible);
  for (size_t i = 0; i < shown; ++i) {
    const bool is_pin = pinned && matches[i] == pin->second;
    const std::string text = (is_pin ? "✓ " : "") + std::string(matches[i]);
    const std::string id = "##row" + std::to_string(i);
    if (picker_row(id.c_str(), text, is_pin, is_pin ? theme.accent : theme.text1, 22, 3, theme)) {
      // The match is a view into this call's candidates, so the result takes a copy.
      result = {PickerResult::Kind::Pin, std::string(matches[i])};
      s.open = false;
    }
  }
  if (matches.size() > shown) {
    ImGui::Dummy({0, 4});
    const std::string more = "Load more (" + std::to_string(shown) + " of " + std::to_string(matches.size()) + ")";
    ui::FontScope font(11.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, col(theme.text2));
    ImGui::PushStyleColor(ImGuiCol_Button, col(theme.bg0));
    ImGui::PushStyleColor(ImGuiCol_Border, col(theme.border1));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
    if (ImGui::Button(more.c_str(), {-1, 24})) s.visible += 50;
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(3);
  }
  if (matches.empty()) {
    ImGui::Dummy({0, 12});
    constexpr std::string_view kNone = "No matches";
    // Half the spare width is added to the cursor: 456 pixels of room and a 60-pixel text give
    // 198. The floor of zero keeps a text wider than the list at the left edge.
    ImGui::SetCursorPosX(std::max(0.0f, (ImGui::GetContentRegionAvail().x - ui::measure_text(kNone, 11.0f).x) / 2) +
                         ImGui::GetCursorPosX());
    ui::text_at_size(kNone, 11.0f, theme.text2);
  }
  ImGui::EndChild();
  // Without key repeat, so a held Escape counts once. Closing takes effect at the next call; this
  // frame is drawn to its end so that each Begin and push meets its End and pop.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) s.open = false;
  ImGui::End();
  ImGui::PopID();
  return result;
}

}  // namespace korvane::linking
