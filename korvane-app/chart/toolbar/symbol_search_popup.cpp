/*
 * Runs the modal symbol search of a chart window, from gathering candidates to storing the picked
 * symbol. While the popup is open, each frame asks for missing lists, refreshes the shared
 * catalog, draws the backdrop and the window, ranks the query and then handles keys and clicks.
 * Ranked rows are indexes into the catalog's entries, so the refresh has to come before ranking
 * and must not happen again until the rows are done with. The query, filter, selection and page
 * size persist in the chart's search state, while the catalog is one object used by every chart.
 */
#include "korvane-app/chart/toolbar/symbol_search_popup.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/toolbar/label_helpers.h"
#include "korvane-app/chart/toolbar/symbol_picker.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/feed/twelvedata/vendor_catalogs.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/market/symbols.h"

namespace korvane::chart::toolbar {

namespace {

// This order is also the order in which the venues' entries enter the catalog, so it decides which
// venue keeps a symbol that two of them spell alike. The count must agree with the store array in
// SymbolCatalog::refresh.
constexpr std::array<feed::CatalogVenue, 5> kVenues{feed::CatalogVenue::Binance, feed::CatalogVenue::Okx,
                                                    feed::CatalogVenue::Bybit, feed::CatalogVenue::Bitfinex,
                                                    feed::CatalogVenue::Bitmex};
constexpr std::array<std::string_view, 4> kVendorClasses{"STOCK", "ETF", "FOREX", "COMMODITY"};

// The filter buttons: class text and its label key.
struct FilterRow {
  // Compared for equality with an entry's asset_class; the empty text means no filter.
  std::string_view cls;
  std::uint16_t key;
};
constexpr std::array<FilterRow, 7> kFilters{{{"", 1209},
                                             {"CRYPTO", 1210},
                                             {"STOCK", 1211},
                                             {"ETF", 1212},
                                             {"INDEX", 1213},
                                             {"FOREX", 1214},
                                             {"COMMODITY", 1215}}};

std::string search_text(std::uint16_t key, ui::Language lang) { return std::string(ui::tr(ui::TextKey{key}, lang)); }

// The search resumes after the inserted text, so a replacement that contains the placeholder, such
// as a query of "{q}", is not expanded again. `from` must not be empty, since an empty text is
// found at every position.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::vector<feed::CatalogEntry> suggested_entries() {
  std::vector<feed::CatalogEntry> out;
  for (const SuggestedSymbol& s : suggested_symbols()) {
    feed::CatalogEntry e;
    e.symbol = std::string(s.symbol);
    e.name = std::string(s.name);
    e.asset_class = std::string(s.category);
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

// Leaves fingerprint_ alone, so entries set directly stay until refresh computes a different
// fingerprint.
void SymbolCatalog::set_entries(std::vector<feed::CatalogEntry> entries) {
  index_ = feed::build_catalog_index(std::move(entries));
}

// Folds the sources into one fingerprint and rebuilds only when it differs, which keeps the call
// cheap enough for every frame. Each mutex is held just while its source is read or copied, and no
// two are held together.
void SymbolCatalog::refresh(const SymbolSearchSources& sources) {
  // Sizes of every source: a change means a list arrived.
  std::size_t fp = 0;
  std::array<std::shared_ptr<feed::VenueCatalogStore>, 5> stores;
  for (std::size_t i = 0; i < kVenues.size(); ++i) {
    stores[i] = feed::find_venue_catalog_store(kVenues[i]);
    if (stores[i]) {
      std::lock_guard lock(stores[i]->mutex);
      // Multiplying before adding makes the order count: sizes 2 and 3 give 3, then 97, while 3
      // and 2 give 4, then 127. The + 1 tells a store that exists but is empty from one that does
      // not exist.
      fp = fp * 31 + stores[i]->entries.size() + 1;
    }
  }
  std::vector<feed::CatalogEntry> vendor_hits;
  if (sources.vendor_search) {
    std::lock_guard lock(sources.vendor_search->mutex);
    vendor_hits = sources.vendor_search->results;
  }
  fp = fp * 31 + vendor_hits.size();
  // A new vendor search can return as many hits as the last one, so the symbols are hashed as well
  // as the count.
  for (const auto& h : vendor_hits) fp = fp * 131 + std::hash<std::string>{}(h.symbol);
  std::map<std::string, std::vector<twelvedata::VendorCatalogItem>> vendor;
  if (sources.vendor_catalogs) {
    std::lock_guard lock(sources.vendor_catalogs->mutex);
    for (const auto& [cls, items] : sources.vendor_catalogs->catalogs) fp = fp * 31 + items.size() + 7;
    // These catalogs are the last part of the fingerprint, so it is complete here and the map is
    // copied only when a rebuild will follow.
    if (fp != fingerprint_) vendor = sources.vendor_catalogs->catalogs;
  }
  if (fp == fingerprint_) return;
  fingerprint_ = fp;
  // The order of the blocks below is the precedence between sources: exchanges, aggregated
  // instruments, suggestions, vendor catalogs, vendor hits. Moving one changes which name and
  // class a shared symbol shows.
  std::vector<feed::CatalogEntry> all;
  for (const auto& store : stores)
    if (store) {
      // The lock was released after the size was read, so a store may have grown since. The next
      // refresh then sees another size and builds again.
      std::lock_guard lock(store->mutex);
      all.insert(all.end(), store->entries.begin(), store->entries.end());
    }
  feed::AggInstrumentSearch agg{market::agg_instrument_catalog(), 0, {}, static_cast<std::size_t>(-1)};
  while (auto e = feed::next_matching_agg_instrument(agg)) all.push_back(std::move(*e));
  for (auto& e : suggested_entries()) all.push_back(std::move(e));
  for (const auto& [cls, items] : vendor)
    for (auto& e : twelvedata::vendor_catalog_entries(cls, items)) all.push_back(std::move(e));
  for (auto& e : vendor_hits) all.push_back(std::move(e));
  // One row per full symbol, the first source winning.
  std::set<std::string> seen;
  std::vector<feed::CatalogEntry> unique;
  unique.reserve(all.size());
  // Letter case is ignored for the comparison only; the surviving entry keeps its own spelling.
  for (auto& e : all)
    if (seen.insert(upper_ascii(e.symbol)).second) unique.push_back(std::move(e));
  set_entries(std::move(unique));
}

// Built at the first call and kept for the life of the program, so opening the search on a second
// chart reuses the index. The index itself has no lock, so callers must stay on one thread.
SymbolCatalog& shared_symbol_catalog() {
  static SymbolCatalog catalog;
  return catalog;
}

std::vector<std::size_t> symbol_search_rows(const feed::CatalogIndex& index, std::string_view query,
                                            std::string_view asset_filter, std::size_t limit) {
  if (asset_filter.empty()) return feed::rank_catalog_matches(index, query, limit);
  std::vector<std::size_t> out;
  // Ranking runs without a limit here because the limit must count rows of the wanted class.
  // Cutting first could fill all the places with CRYPTO matches and leave a STOCK filter with
  // nothing.
  for (std::size_t i : feed::rank_catalog_matches(index, query, static_cast<std::size_t>(-1))) {
    if (index.entries[i].asset_class != asset_filter) continue;
    out.push_back(i);
    if (out.size() >= limit) break;
  }
  return out;
}

// Searches full symbols through the whole index before any native name, so a full symbol wins even
// when an earlier entry has the same text as its native name. Within a pass the first entry wins,
// and a blank query names nothing.
std::optional<std::string> exact_catalog_symbol(const feed::CatalogIndex& index, std::string_view query) {
  const std::string q = upper_ascii(kit::trim(query));
  if (q.empty()) return std::nullopt;
  for (std::size_t i = 0; i < index.entries.size(); ++i)
    if (index.symbol[i] == q) return index.entries[i].symbol;
  for (std::size_t i = 0; i < index.entries.size(); ++i)
    if (index.native[i] == q) return index.entries[i].symbol;
  return std::nullopt;
}

std::string result_kind_text(const feed::CatalogEntry& e, ui::Language lang) {
  if (!e.venue.empty() && e.feed) return e.venue;  // exchange rows carry their venue label
  const std::string& c = e.asset_class;
  if (c == "ETF") return search_text(1220, lang);
  if (c == "STOCK") return search_text(1219, lang);
  if (c == "FOREX") return search_text(1221, lang);
  if (c == "COMMODITY") return search_text(1222, lang);
  if (c == "INDEX") return "Index";
  if (c == "CRYPTO") return "Crypto";
  return search_text(1223, lang);
}

// Draws the first shown_rows rows and reports a click, while hovering moves the selection that the
// popup's Enter key reads on a later frame. `s.selected` counts positions in the ranked rows, not
// catalog entries. The pointers in `in` must be set.
std::optional<std::string> catalog_result_list(SymbolSearchState& s, const ResultListInputs& in,
                                               const ui::ThemeColors& theme, ui::Language lang) {
  const auto& rows = *in.rows;
  const auto& entries = in.index->entries;
  std::optional<std::string> picked;
  ImGui::Dummy(ImVec2(std::max(in.content_width - 16.0f, 0.0f), 0));
  if (rows.empty()) {
    ImGui::Dummy(ImVec2(0, 40));
    const std::string msg = replace_all(search_text(1224, lang), "{q}", s.query);
    const ImVec2 ts = ui::measure_text(msg, 13.0f);
    ImGui::SetCursorPosX(std::max((ImGui::GetContentRegionAvail().x - ts.x) * 0.5f, 0.0f));
    ui::text_at_size(msg, 13.0f, theme.text2);
    return picked;
  }
  // Fixed for this frame: raising shown_rows further down takes effect on the next one.
  const std::size_t n = std::min<std::size_t>(rows.size(), s.shown_rows);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool dark = ui::is_dark(theme);
  for (std::size_t i = 0; i < n; ++i) {
    const feed::CatalogEntry& e = entries[rows[i]];
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const bool clicked = ImGui::InvisibleButton("##result", ImVec2(w, 36));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    if (hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      s.selected = i;
    }
    const ImVec2 end(at.x + w, at.y + 36);
    const bool selected = s.selected == i;
    if (selected)
      dl->AddRectFilled(at, end, ui::im(theme.bg2));
    else if (hovered)
      dl->AddRectFilled(at, end, dark ? IM_COL32(42, 42, 42, 6) : IM_COL32(0, 0, 0, 6));
    if (selected) dl->AddRectFilled(at, ImVec2(at.x + 3, end.y), ui::im(theme.accent));
    dl->PushClipRect(ImVec2(at.x + 8, at.y), ImVec2(end.x - 8, end.y), true);
    const std::string name = e.name.empty() ? market::venue_display_label(e.symbol) : e.name;
    ui::paint_symbol_row_texts(dl, at, end, result_kind_text(e, lang), feed::venue_native_symbol(e.symbol), name,
                               selected, theme);
    dl->PopClipRect();
    if (i + 1 < rows.size())
      dl->AddLine(ImVec2(at.x + 8, end.y - 0.5f), ImVec2(end.x - 8, end.y - 0.5f), ui::im(theme.border0), 1.0f);
    if (clicked) picked = e.symbol;
  }
  if (n < rows.size()) {
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::Dummy(ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 1));
    // The thin item above marks the end of the page, so scrolling to it loads more without a
    // click. For 250 rows the page grows from 100 to 200 to 250, after which this block is no
    // longer entered.
    if (ImGui::IsItemVisible()) s.shown_rows = std::min<std::uint64_t>(s.shown_rows + 100, rows.size());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const bool more = ImGui::InvisibleButton("##load_more", ImVec2(w, 32));
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    dl->AddRectFilled(at, ImVec2(at.x + w, at.y + 32), ui::im(hovered ? theme.bg2 : theme.bg1), 4.0f);
    dl->AddRect(at, ImVec2(at.x + w, at.y + 32), ui::im(theme.border1), 4.0f, 0, 1.0f);
    const std::string label = replace_all(search_text(1225, lang), "{n}", std::to_string(rows.size() - n));
    const ImVec2 ts = ui::measure_text(label, 11.5f);
    ui::paint_text(dl, ImVec2(at.x + (w - ts.x) * 0.5f, at.y + (32 - ts.y) * 0.5f), label, 11.5f, theme.accent);
    if (more) s.shown_rows = std::min<std::uint64_t>(s.shown_rows + 100, rows.size());
    ImGui::Dummy(ImVec2(0, 8));
  } else if (in.vendor_loading > 0) {
    const std::string& f = s.asset_filter;
    // The loading note appears only once all rows are drawn, and only for filters that the vendor
    // catalogs can add to; INDEX and CRYPTO get none.
    if (f.empty() || f == "ETF" || f == "STOCK" || f == "FOREX" || f == "COMMODITY") {
      ImGui::Dummy(ImVec2(0, 8));
      ImGui::Dummy(ImVec2(8, 12));
      ImGui::SameLine(0, 0);
      const ImVec2 c = ImGui::GetCursorScreenPos();
      const float t = static_cast<float>(ImGui::GetTime());
      // The arc spans 4.2 of about 6.28 radians and its start advances 6 radians a second, so it
      // turns about once a second.
      dl->PathArcTo(ImVec2(c.x + 6, c.y + 6), 5.0f, t * 6.0f, t * 6.0f + 4.2f, 12);
      dl->PathStroke(ui::im(theme.text2), 0, 1.5f);
      ImGui::Dummy(ImVec2(12, 12));
      ImGui::SameLine(0, 6);
      ui::text_at_size(search_text(1226, lang), 11.0f, theme.text2);
      ImGui::Dummy(ImVec2(0, 8));
    }
  }
  return picked;
}

std::vector<std::string> vendor_catalog_failure_lines(twelvedata::VendorCatalogs& catalogs, ui::Language lang) {
  std::vector<std::pair<std::string, std::string>> failed;
  {
    // The errors are copied out under the lock and the texts are built after it is released, so a
    // loading thread is not held up by formatting.
    std::lock_guard lk(catalogs.mutex);
    for (const auto& [asset_class, f] : catalogs.failed) failed.emplace_back(asset_class, f.error);
  }
  std::vector<std::string> lines;
  for (const auto& [asset_class, error] : failed) {
    feed::CatalogEntry e;
    e.asset_class = asset_class;
    // The error goes in last, so a "{class}" inside the error text is left as it is.
    lines.push_back(
        replace_all(replace_all(search_text(5250, lang), "{class}", result_kind_text(e, lang)), "{error}", error));
  }
  return lines;
}

// Must be drawn before the window it lies behind, which is then brought to the front. The colour
// is pushed before Begin because Begin paints the background. A click on the window above does not
// count, since the backdrop is not the hovered window then.
bool modal_backdrop(const std::string& id, ImU32 colour) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, colour);
  ImGui::Begin(id.c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::PopStyleColor();
  ui::keep_window_in_front();
  const bool clicked = ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  ImGui::End();
  return clicked;
}

// A 400 by 700 screen gives 384 by 684 and a 1280 by 720 one gives 560 by 540. The minimums win on
// very small screens, so a 200 wide screen still gets 280 and the popup overhangs it.
ImVec2 symbol_search_size(ImVec2 screen) {
  if (screen.x < 600.0f) return ImVec2(std::max(280.0f, screen.x - 16.0f), std::max(380.0f, screen.y - 16.0f));
  return ImVec2(std::min(560.0f, screen.x - 64.0f), std::min(540.0f, screen.y - 64.0f));
}

void symbol_search_popup(ChartWindowState& w, std::uint32_t chart_id, const ui::ThemeColors& theme,
                         const SymbolSearchSources& sources) {
  SymbolSearchState& s = w.menus.symbol_search;
  if (!s.open) return;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  // These requests repeat on every frame while the popup is open, so the callbacks have to return
  // quickly when nothing needs fetching.
  if (sources.fetch_exchange_lists) sources.fetch_exchange_lists();
  if (sources.load_vendor_catalog)
    for (std::string_view cls : kVendorClasses) sources.load_vendor_catalog(std::string(cls));
  SymbolCatalog& catalog = shared_symbol_catalog();
  catalog.refresh(sources);

  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const std::string backdrop_id = "##symbol_search_backdrop" + std::to_string(chart_id);
  const std::string window_id = "##symbol_search" + std::to_string(chart_id);
  const ImGuiWindowFlags bare = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse;
  const bool backdrop_click = modal_backdrop(backdrop_id, IM_COL32(3, 5, 13, 200));

  const ImVec2 size = symbol_search_size(screen);
  const ImVec2 pos((screen.x - size.x) * 0.5f, (screen.y - size.y) * 0.5f);
  ImGui::GetForegroundDrawList()->AddRect(ImVec2(pos.x - 2, pos.y - 2), ImVec2(pos.x + size.x + 2, pos.y + size.y + 2),
                                          IM_COL32(0, 0, 0, 60), 8.0f, 0, 2.0f);
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  if (s.focus_request) ImGui::SetNextWindowFocus();
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::im(theme.bg1));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(theme.border1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::Begin(window_id.c_str(), nullptr, bare);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  // Raises the popup above the backdrop that was just brought forward.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());

  // Query field.
  if (s.focus_request) {
    // Applies to the next item, so it has to stay directly ahead of the query field. Clearing the
    // flag keeps later frames from taking the focus back.
    ImGui::SetKeyboardFocusHere();
    s.focus_request = false;
  }
  ImGui::SetNextItemWidth(-1);
  bool enter = false;
  {
    ui::FontScope font(13.0f);
    // With EnterReturnsTrue the result reports Enter, not edits, so changes are noticed through
    // IsItemEdited and ranked_query below.
    enter = ImGui::InputTextWithHint("##symbol_query", search_text(1208, lang).c_str(), &s.query,
                                     ImGuiInputTextFlags_EnterReturnsTrue);
  }
  if (ImGui::IsItemEdited()) s.message.reset();
  // Asset-class filters.
  for (std::size_t i = 0; i < kFilters.size(); ++i) {
    if (i > 0) ImGui::SameLine(0, 4);
    ImGui::PushID(static_cast<int>(i));
    if (ui::pill_button(search_text(kFilters[i].key, lang), s.asset_filter == kFilters[i].cls, theme).clicked) {
      s.asset_filter = std::string(kFilters[i].cls);
      // The selection is a row position and means nothing in a differently filtered list.
      s.selected = 0;
    }
    ImGui::PopID();
  }
  // Runs once per changed query: paging and selection start over, and the vendor is asked if no
  // search is running. The length test counts bytes after trimming, so " a " starts no vendor
  // search.
  if (s.ranked_query != s.query) {
    s.ranked_query = s.query;
    s.shown_rows = 100;
    s.selected = 0;
    if (sources.search_vendor && sources.vendor_search && kit::trim(s.query).size() >= 2 &&
        !sources.vendor_search->busy.load())
      sources.search_vendor(std::string(kit::trim(s.query)));
  }
  const std::vector<std::size_t> rows = symbol_search_rows(catalog.index(), s.query, s.asset_filter, 5000);
  // Rows can disappear when the filter or the catalog changes, so the selection is clamped before
  // the keys move it and before Enter uses it as an index.
  if (!rows.empty()) s.selected = std::min<std::uint64_t>(s.selected, rows.size() - 1);

  // Keys.
  std::optional<std::string> picked;
  if (!rows.empty()) {
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow), true) && s.selected + 1 < rows.size()) ++s.selected;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow), true) && s.selected > 0) --s.selected;
  }
  // The exact lookup covers the whole catalog and ignores the asset filter, so a fully typed
  // symbol wins over the highlighted row even when the filter hides it.
  if (enter) {
    // A typed symbol is taken only when a list knows it: exactly, or as the highlighted match.
    if (auto exact = exact_catalog_symbol(catalog.index(), s.query))
      picked = *exact;
    else if (!rows.empty())
      picked = catalog.index().entries[rows[s.selected]].symbol;
    else
      s.message = replace_all(std::string(ui::tr(ui::TextKey{2250}, lang)), "{q}", std::string(kit::trim(s.query)));
  }
  const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);

  if (s.message) ui::text_at_size(*s.message, 11.0f, theme.bear);
  if (sources.vendor_catalogs) {
    const VendorCatalogNotices notices =
        vendor_catalog_notices(vendor_catalog_failure_lines(*sources.vendor_catalogs, lang), lang);
    for (const std::string& line : notices.failures) ui::text_at_size(line, 11.0f, theme.bear);
    if (notices.key_hint) ui::text_at_size(*notices.key_hint, 11.0f, theme.text3);
  }
  // The popup's content width, inside its margins: the list's rows keep 16 of it for the scroll bar.
  const float content_width = ImGui::GetContentRegionAvail().x;
  ImGui::BeginChild("##symbol_results", ImVec2(0, 0), false);
  // Holds pointers to the local rows and the shared index, so it is good for this frame only.
  const ResultListInputs in{&catalog.index(), &rows,
                            sources.vendor_catalogs ? sources.vendor_catalogs->loading_count() : 0, content_width};
  // A clicked row replaces a symbol taken by Enter in the same frame.
  if (auto p = catalog_result_list(s, in, theme, lang)) picked = std::move(p);
  ImGui::EndChild();
  ImGui::End();

  // A pick goes ahead of Escape and a backdrop click; those two close the popup without touching
  // pending_symbol.
  if (picked) {
    w.pending_symbol = *picked;
    s.open = false;
    s.message.reset();
  } else if (escape || backdrop_click) {
    s.open = false;
  }
}

}  // namespace korvane::chart::toolbar
