/*
 * Draws the instrument catalog window once per frame and turns a picked row into a request for the
 * charts. The search field and chips run first and change the panel state, then fetches and
 * searches are started, and then the rows are refreshed, so the keys and the list work on rows
 * that match this frame's filters. A fingerprint of the filters and sources decides whether the
 * rows are built again. Vendor data shared with background loads is copied or hashed under its
 * mutex and drawn after the lock is released.
 */
#include "korvane-app/windows/instrument_catalog/instrument_catalog_panel.h"
#include "korvane-app/ui/widgets/common_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/instrument_catalog/catalog_filter_bar.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-core/feed/twelvedata/vendor_catalogs.h"
#include "korvane-core/feed/twelvedata/vendor_runtime.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/market/symbols.h"

namespace korvane::windows {

namespace {

using namespace std::chrono_literals;

// The same venue order as kCatalogStoreFeeds, since the stores found through this array are
// matched to feed names by index.
constexpr std::array<feed::CatalogVenue, 5> kCatalogPanelVenues{feed::CatalogVenue::Binance, feed::CatalogVenue::Okx,
                                                                feed::CatalogVenue::Bybit, feed::CatalogVenue::Bitfinex,
                                                                feed::CatalogVenue::Bitmex};
constexpr std::uint16_t kCatalogMoreKey = 1225, kCatalogFetchingKey = 1226, kCatalogFailedKey = 5250;
constexpr auto kCatalogSearchPause = 350ms;

// Vertical space of `h` points between items, the item spacing included.

std::string catalog_panel_text(std::uint16_t key, ui::Language lang) {
  return std::string(ui::tr(ui::TextKey{key}, lang));
}

// Replaces the first occurrence alone; a text without the placeholder comes back unchanged.
std::string catalog_replace(std::string s, std::string_view from, std::string_view to) {
  if (const auto at = s.find(from); at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Built on the first call and kept for the life of the program, so the pointer stored in
// CatalogRowSources stays valid. It never changes afterwards, which is why the fingerprint leaves
// it out.
const std::vector<market::VenueSymbol>& catalog_agg_instruments() {
  static const std::vector<market::VenueSymbol> instruments = market::agg_instrument_catalog();
  return instruments;
}

// The venue name wins when there is one. "INDEX" and "CRYPTO" are handled here because
// catalog_class_word has no separate word for them.
std::string catalog_row_kind(const feed::CatalogEntry& e, ui::Language lang) {
  if (!e.venue.empty()) return e.venue;
  if (e.asset_class == "INDEX") return "Index";
  if (e.asset_class == "CRYPTO") return "Crypto";
  return catalog_class_word(e.asset_class, lang);
}

// The multiplication makes the order of the values count: the query "ETF" with no class and the
// class "ETF" with no query hash differently.
void catalog_hash_mix(std::uint64_t& h, std::uint64_t v) { h = (h ^ v) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull; }

// What the rows are built from, hashed; the rows are built again only when it changes.
std::uint64_t catalog_rows_fingerprint(const InstrumentCatalogState& st,
                                       const std::array<std::shared_ptr<feed::VenueCatalogStore>, 5>& stores,
                                       const twelvedata::VendorCatalogHandles* shared) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  const std::hash<std::string> text_hash;
  catalog_hash_mix(h, text_hash(st.catalog_query));
  catalog_hash_mix(h, text_hash(st.catalog_class_filter));
  catalog_hash_mix(h, st.catalog_market_filter);
  catalog_hash_mix(h, text_hash(st.catalog_venue_filter));
  for (const auto& store : stores) {
    if (!store) {
      // A missing store counts as 0 and an empty one as 1, so the appearance of a store changes
      // the hash too.
      catalog_hash_mix(h, 0);
      continue;
    }
    std::lock_guard lock(store->mutex);
    catalog_hash_mix(h, store->entries.size() + 1);
  }
  if (shared) {
    {
      // The inner block releases the search mutex before the catalogs mutex is taken, so the two
      // are never held together here.
      std::lock_guard lock(shared->search->mutex);
      catalog_hash_mix(h, shared->search->results.size());
      // Two searches can return the same number of hits, so the symbols are hashed as well as the
      // count.
      for (const feed::CatalogEntry& e : shared->search->results) catalog_hash_mix(h, text_hash(e.symbol));
    }
    std::lock_guard lock(shared->catalogs->mutex);
    for (const auto& [cls, items] : shared->catalogs->catalogs) {
      catalog_hash_mix(h, text_hash(cls));
      catalog_hash_mix(h, items.size());
    }
  }
  return h;
}

void refresh_catalog_rows(InstrumentCatalogState& st, const twelvedata::VendorCatalogHandles* shared) {
  std::array<std::shared_ptr<feed::VenueCatalogStore>, 5> stores;
  for (std::size_t i = 0; i < stores.size(); ++i) stores[i] = feed::find_venue_catalog_store(kCatalogPanelVenues[i]);
  // Taken before the sources are read for the build. If a store grows in between, the saved value
  // is the older one and the next frame builds again; taken afterwards, it could hide entries the
  // build had missed.
  const std::uint64_t fp = catalog_rows_fingerprint(st, stores, shared);
  // An unset fingerprint equals no value, so the first call always builds.
  if (st.rows_fingerprint == fp) return;
  CatalogRowSources sources;
  sources.popular = market::suggested_symbols();
  sources.agg = &catalog_agg_instruments();
  sources.stores = stores;
  if (shared) {
    {
      // The hits and catalogs are copied under their locks, so the longer build runs without
      // holding up a background search or load.
      std::lock_guard lock(shared->search->mutex);
      sources.search_hits = shared->search->results;
    }
    std::lock_guard lock(shared->catalogs->mutex);
    sources.vendor = shared->catalogs->catalogs;
  }
  const CatalogFilters filters{st.catalog_query, st.catalog_class_filter, st.catalog_market_filter,
                               st.catalog_venue_filter};
  // build_catalog_rows locks the venue stores itself, so no store mutex may be held at this point.
  st.rows = build_catalog_rows(filters, sources);
  st.rows_fingerprint = fp;
}

// The vendor symbol search, once the query has rested for 350 ms: at least two bytes, not the
// text searched last, and never two searches at a time.
void run_catalog_search(InstrumentCatalogState& st, const twelvedata::TwelvedataRuntime* vendor,
                        const twelvedata::VendorCatalogHandles* shared, kit::Clock::Mono now) {
  const std::string trimmed(kit::trim(st.catalog_query));
  // The size is in bytes, so a single two-byte character such as "é" is enough to search.
  if (trimmed.size() < 2 || !vendor || !vendor->handle || !shared) return;
  // Each edit restarts the pause: typing again after 200 ms means waiting the full 350 ms from
  // that edit.
  if (!st.catalog_last_edit || now - *st.catalog_last_edit < kCatalogSearchPause) return;
  // While a search is running the edit stamp stays set, so the query is tried again on later
  // frames and starts once the running one has ended.
  if (trimmed == st.catalog_last_search || shared->search->busy.load()) return;
  // Text and stamp are updated before the start, so the next frame does not start the same search
  // again.
  st.catalog_last_search = trimmed;
  st.catalog_last_edit.reset();
  twelvedata::spawn_vendor_symbol_search(*vendor, *shared, trimmed);
}

// The vendor catalogs the class filter lists and that are neither loaded nor loading.
void load_catalog_classes(const InstrumentCatalogState& st, const twelvedata::TwelvedataRuntime* vendor,
                          const twelvedata::VendorCatalogHandles* shared) {
  // Runs on every drawn frame. The loop asks for all four classes under an empty filter, for one
  // under "ETF" and for none under "INDEX".
  if (!vendor || !vendor->handle || !shared) return;
  for (std::string_view cls : kVendorCatalogClasses)
    if (vendor_class_allowed(st.catalog_class_filter, cls))
      twelvedata::spawn_vendor_catalog_load(*vendor, *shared, std::string(cls));
}

// A frame of `margin` around what `body` draws, filled and outlined (both optional).
template <class Body>
void catalog_frame(ImVec2 margin, float rounding, std::optional<kit::Color> fill, std::optional<kit::Color> stroke,
                   Body&& body) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The background's size is known only once the body has been laid out. The body therefore goes
  // into the upper channel and the background into the lower one afterwards, and merging puts it
  // underneath. ImGui cannot nest splits on one draw list, so `body` must not split it or open
  // another catalog_frame in the same window.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // The group makes everything the body draws count as one item, whose rectangle gives the frame
  // its size.
  ImGui::BeginGroup();
  ui::gap(margin.y, ui::GapSpacing::Inside);
  // ImGui reads an indent of 0 as its default indent, so a caller that wants no side margin cannot
  // simply pass 0.
  ImGui::Indent(margin.x);
  body();
  ImGui::Unindent(margin.x);
  ImGui::EndGroup();
  // The frame fills the available width and grows past it for wider content: from x 100 with 300
  // available it ends at 400, but content reaching 405 with a margin of 10 pushes it to 415.
  const ImVec2 end(std::max(ImGui::GetItemRectMax().x + margin.x, start.x + ImGui::GetContentRegionAvail().x),
                   ImGui::GetItemRectMax().y + margin.y);
  dl->ChannelsSetCurrent(0);
  if (fill) dl->AddRectFilled(start, end, ui::im(*fill), rounding);
  if (stroke) dl->AddRect(start, end, ui::im(*stroke), rounding, 0, 1.0f);
  dl->ChannelsMerge();
  // Moves the cursor below the bottom margin, which the group does not include; the empty dummy
  // then makes ImGui count that space as window content.
  ImGui::SetCursorScreenPos(ImVec2(start.x, end.y));
  ImGui::Dummy(ImVec2(0, 0));
}

}  // namespace

std::vector<std::string> catalog_failure_lines(const panels::Services& services, std::string_view class_filter,
                                               ui::Language lang) {
  std::vector<std::string> lines;
  if (!services.vendor_catalogs) return lines;
  std::vector<std::pair<std::string, std::string>> failed;
  {
    // The failures are copied out first, so the texts are put together without holding the mutex.
    twelvedata::VendorCatalogs& c = *services.vendor_catalogs->catalogs;
    std::lock_guard lock(c.mutex);
    for (const auto& [cls, f] : c.failed)
      if (vendor_class_allowed(class_filter, cls)) failed.emplace_back(cls, f.error);
  }
  for (const auto& [cls, error] : failed)
    lines.push_back(catalog_replace(
        catalog_replace(catalog_panel_text(kCatalogFailedKey, lang), "{class}", catalog_class_word(cls, lang)),
        "{error}", error));
  return lines;
}

std::optional<std::string> catalog_keys(InstrumentCatalogState& st, const std::vector<feed::CatalogEntry>& rows) {
  const std::size_t n = rows.size();
  // Written as selected + 1 < n because n - 1 would wrap around on an empty list.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow), true) && st.catalog_selected + 1 < n)
    ++st.catalog_selected;
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow), true) && st.catalog_selected > 0) --st.catalog_selected;
  // A rebuild can leave fewer rows than before: a selection of 40 in a list of 10 becomes 9, and
  // an empty list gives 0.
  st.catalog_selected = std::min<std::uint64_t>(st.catalog_selected, n == 0 ? 0 : n - 1);
  // The arrows repeat while held but Enter does not, so holding it down picks one symbol, not one
  // per repeat.
  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
  // This test still matters after the clamp, because on an empty list the selection is 0 and there
  // is no row 0.
  if (enter && st.catalog_selected < n) return rows[st.catalog_selected].symbol;
  return std::nullopt;
}

std::optional<std::string> catalog_result_list(InstrumentCatalogState& st, const std::vector<feed::CatalogEntry>& rows,
                                               bool vendor_catalogs_loading, const ui::ThemeColors& theme,
                                               ui::Language lang) {
  std::optional<std::string> picked;
  if (rows.empty()) {
    no_matches_label(theme, lang);
    return picked;
  }
  // Both the list and the footer work with this count, so a limit raised further down shows its
  // new rows on the next frame.
  const std::size_t n = std::min<std::size_t>(rows.size(), st.catalog_row_limit);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool light = !ui::is_dark(theme);
  // With no spacing the 36-point rows touch, leaving no gap between them where the pointer would
  // hit nothing. The style is popped after the loop, so the loop body must not return early.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  for (std::size_t i = 0; i < n; ++i) {
    const feed::CatalogEntry& e = rows[i];
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // ImGui asserts on an invisible button of zero width, so a collapsed window still gets 1
    // point.
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const bool clicked = ImGui::InvisibleButton("##catalog_row", ImVec2(w, 36));
    const bool hovered = ImGui::IsItemHovered();
    const bool visible = ImGui::IsItemVisible();
    ImGui::PopID();
    if (hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      // Mouse and keyboard share one selection: the arrow keys carry on from the row last hovered.
      st.catalog_selected = i;
    }
    if (clicked) picked = e.symbol;
    // Rows scrolled out of view have still submitted their button, which keeps the scroll height
    // right, but their texts are neither fitted nor painted.
    if (!visible) continue;
    const ImVec2 end(at.x + w, at.y + 36);
    const bool selected = st.catalog_selected == i;
    if (selected) {
      dl->AddRectFilled(at, end, ui::im(theme.bg2));
      dl->AddRectFilled(at, ImVec2(at.x + 3, end.y), ui::im(theme.accent));
    } else if (hovered) {
      dl->AddRectFilled(at, end, light ? IM_COL32(0, 0, 0, 6) : IM_COL32(42, 42, 42, 6));
    }
    // The row's texts are fitted to it; only the list's own edge may cut a row scrolled half out.
    const std::string name = e.name.empty() ? market::venue_display_label(e.symbol) : e.name;
    ui::paint_symbol_row_texts(dl, at, end, catalog_row_kind(e, lang), feed::venue_native_symbol(e.symbol), name,
                               selected, theme);
    // The divider is left out below the very last row, but the last row above the footer keeps it.
    if (i + 1 < rows.size())
      dl->AddLine(ImVec2(at.x + 8, end.y - 0.5f), ImVec2(end.x - 8, end.y - 0.5f), ui::im(theme.border0), 1.0f);
  }
  ImGui::PopStyleVar();
  if (n < rows.size()) {
    // The footer: raising the limit as soon as it scrolls into view, or on a click.
    ImGui::Dummy(ImVec2(0, 6));
    // A strip one point high serves as a probe for whether the end of the list has come into view.
    ImGui::Dummy(ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 1));
    bool more = ImGui::IsItemVisible();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    // The button stands first in the test so that it is submitted every time; the other way round,
    // a visible probe would skip it, and the footer would lose its layout space and hover state.
    more = ImGui::InvisibleButton("##catalog_more", ImVec2(w, 32)) || more;
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    dl->AddRectFilled(at, ImVec2(at.x + w, at.y + 32), ui::im(hovered ? theme.bg2 : theme.bg1), 4.0f);
    dl->AddRect(at, ImVec2(at.x + w, at.y + 32), ui::im(theme.border1), 4.0f, 0, 1.0f);
    // The number is what remains hidden: 250 rows with 100 listed give 150.
    const std::string label =
        catalog_replace(catalog_panel_text(kCatalogMoreKey, lang), "{n}", std::to_string(rows.size() - n));
    const ImVec2 ts = ui::measure_text(label, 11.5f);
    ui::paint_text(dl, ImVec2(at.x + (w - ts.x) * 0.5f, at.y + (32 - ts.y) * 0.5f), label, 11.5f, theme.accent);
    // Grows by 100 and stops at the row count: with 250 rows the limit goes 100, 200, 250.
    if (more) st.catalog_row_limit = std::min<std::uint64_t>(st.catalog_row_limit + 100, rows.size());
    ImGui::Dummy(ImVec2(0, 8));
  } else if (vendor_catalogs_loading) {
    const std::string& f = st.catalog_class_filter;
    // The note appears below a fully listed result, and only for filters that include a vendor
    // class; under "CRYPTO" or "INDEX" a running vendor load would add nothing to this list.
    if (f.empty() || f == "STOCK" || f == "ETF" || f == "FOREX" || f == "COMMODITY") {
      ImGui::Dummy(ImVec2(0, 8));
      catalog_spinner(12.0f, theme);
      ImGui::SameLine(0, 6);
      ui::text_at_size(catalog_panel_text(kCatalogFetchingKey, lang), 11.0f, theme.text2);
      ImGui::Dummy(ImVec2(0, 8));
    }
  }
  return picked;
}

void draw_instrument_catalog_panel(panels::PanelContext& ctx) {
  InstrumentCatalogState& st = ctx.state<InstrumentCatalogState>();
  const ui::ThemeColors& theme = ctx.theme;
  const ui::Language lang = ctx.language;
  const kit::Clock::Mono now = ctx.services.clock ? ctx.services.clock->now_mono() : std::chrono::steady_clock::now();
  const twelvedata::TwelvedataRuntime* vendor = ctx.services.vendor;
  const twelvedata::VendorCatalogHandles* shared = ctx.services.vendor_catalogs;

  // Opened again (or shown again after a gap): a catalog that failed is fetched at once.
  const int frame = ImGui::GetFrameCount();
  // Drawn in frames 120 and 121, the difference is 1 and the window counts as still open; drawn
  // next in frame 125, it is 4 and counts as opened again.
  if ((!st.last_drawn_frame || frame - *st.last_drawn_frame > 1) && shared)
    twelvedata::allow_failed_catalog_reloads(*shared->catalogs);
  st.last_drawn_frame = frame;

  ImGui::PushID("instrument_catalog");
  // The count comes from the last build, as the rows are refreshed further down, so it can lag
  // behind the list by a frame.
  panel_header_row(ctx, catalog_panel_text(kCatalogTitleKey, lang), st.rows.size(), "instrument_catalog");
  const float width = ImGui::GetContentRegionAvail().x;
  catalog_frame(ImVec2(10, 6), 6.0f, theme.bg0, theme.border1,
                [&] { catalog_search_row(st, theme, lang, width, true, now); });

  if (vendor && vendor->handle && st.start_venue_fetches)
    st.start_venue_fetches(*vendor->handle, shared ? shared->clock : nullptr);
  // Comes after the search row, so an edit made in this frame has already restarted the pause.
  run_catalog_search(st, vendor, shared, now);

  ui::gap(4, ui::GapSpacing::Inside);
  asset_class_chips(st, theme, lang);
  // These rows show for crypto alone because their filters have no effect on other classes.
  if (st.catalog_class_filter == "CRYPTO") {
    ui::gap(4, ui::GapSpacing::Inside);
    market_type_chips(st, theme, lang);
    ui::gap(4, ui::GapSpacing::Inside);
    venue_chips(st, theme, lang);
  }

  std::vector<std::string> loading;
  if (shared) {
    // Copied under the lock; the status line and the list's loading note below both use this
    // snapshot.
    std::lock_guard lock(shared->catalogs->mutex);
    loading.assign(shared->catalogs->loading.begin(), shared->catalogs->loading.end());
  }
  const bool searching = shared && shared->search->busy.load();
  const auto binance = feed::find_venue_catalog_store(feed::CatalogVenue::Binance);
  const bool binance_loading = binance && binance->fetch_in_flight.load();
  ui::gap(4, ui::GapSpacing::Inside);
  if (!loading.empty() || searching || binance_loading)
    catalog_frame(ImVec2(10, 4), 0.0f, std::nullopt, std::nullopt,
                  [&] { catalog_status_line(searching, binance_loading, loading, theme, lang); });
  for (const std::string& line : catalog_failure_lines(ctx.services, st.catalog_class_filter, lang))
    ui::text_at_size(line, 11.0f, theme.bear);

  load_catalog_classes(st, vendor, shared);
  // Has to run after the chips and the search field and before catalog_keys, which clamps the
  // selection to these rows.
  refresh_catalog_rows(st, shared);
  std::optional<std::string> picked;
  // Arrow keys and Enter meant for another window must not move or pick here. Child windows count
  // as well, so the keys still work after a click into the list.
  if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) picked = catalog_keys(st, st.rows);

  if (ImGui::BeginChild("catalog_rows", ImVec2(0, 0), false)) {
    // A click in the list replaces a pick made with Enter in the same frame, so at most one symbol
    // is sent.
    if (auto p = catalog_result_list(st, st.rows, !loading.empty(), theme, lang)) picked = std::move(p);
  }
  // ImGui requires EndChild even when BeginChild returned false, hence its place outside the if.
  ImGui::EndChild();
  ImGui::PopID();
  // The charts of the window's link group take the symbol, else the active chart.
  if (picked) ctx.requests.push(panels::PushLinkedSymbol{ctx.id, std::move(*picked)});
}

}  // namespace korvane::windows
