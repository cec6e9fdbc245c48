/*
 * Draws the whole stocks panel anew each frame from the window's state, and starts loads in answer
 * to what the user does. draw_stocks_panel gathers palette, clock, state and vendor into one
 * StocksView and stops early without a vendor. Otherwise it refreshes the market state and hands
 * over to stocks_window_tabs, which stacks header, job status, search and then either the browse
 * page or the selected symbol's page. Results arrive through the state's shared slots, so a load
 * started in one frame shows up in a later one.
 */
#include "korvane-app/windows/stocks/stocks_panel.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/job_status.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/stocks/stocks_texts.h"
#include "korvane-app/windows/stocks/stocks_views.h"
#include "korvane-core/feed/twelvedata/price_requests.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

using namespace stocks_text;

namespace {

constexpr auto kStocksMarketStateEvery = std::chrono::seconds(30);

// Starts the market-state load on the first frame and then at most every 30 whole seconds.
void stocks_refresh_market_state(StocksView& v) {
  // No time stored yet means the first frame, which is due at once. The cast drops fractions, so
  // 29.9 seconds count as 29 and are not due.
  const bool due = v.state.market_state_requested_at->read([&](const auto& at) {
    return !at || std::chrono::duration_cast<std::chrono::seconds>(v.now - *at) >= kStocksMarketStateEvery;
  });
  if (!due) return;
  // Stamped before the load starts and whatever its outcome, so a slow or failing request is not
  // repeated on every frame but again after the interval.
  v.state.market_state_requested_at->set(v.now);
  // The vendor is dereferenced without a test; draw_stocks_panel has already returned when there
  // is none.
  spawn_market_state_load(*v.vendor, v.state);
}

// Paints a rounded pill with a dot, the open or closed status and the number of exchanges, at the
// right end of the current line.
void stocks_market_status_pill(StocksView& v) {
  const StocksPalette& p = v.palette;
  v.state.market_state->read([&](const std::vector<twelvedata::MarketState>& rows) {
    // One open exchange is enough for "open". An empty list, as before the first answer, gives
    // "closed" with a count of 0.
    const bool open = std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.is_market_open; });
    const ui::Color colour = open ? p.positive : p.warning;
    const std::string status(tx(open ? kMarketsOpen : kMarketsClosed, v.lang));
    const std::string count = fmt::format("\xC2\xB7 {} {}", rows.size(), tx(kExchanges, v.lang));
    const ImVec2 st = ui::measure_text(status, 9.5f, ui::FontFamily::Bold);
    const ImVec2 ct = ui::measure_text(count, 9.5f);
    // From left to right: 10 of padding, 10 for the dot, the status, a gap of 4, the count and 10
    // of padding. The text offsets below repeat these figures, so a change here must be made there
    // too.
    const float w = 10 + 10 + st.x + 4 + ct.x + 10;
    const float h = std::max(st.y, ct.y) + 6;
    // Right-aligned on the current line.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    ImGui::SameLine();
    // SameLine returns to the labels' line first; then just x is replaced, so the pill keeps that
    // line's height.
    ImGui::SetCursorScreenPos(ImVec2(right - w, ImGui::GetCursorScreenPos().y));
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(w, h));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(pos, ImVec2(pos.x + w, pos.y + h), ui::im(stocks_mix(colour, 0.12f, p.base_bg)), 10);
    dl->AddRect(pos, ImVec2(pos.x + w, pos.y + h), ui::im(stocks_mix(colour, 0.45f, p.base_bg)), 10, 0, 1.0f);
    // The dot's centre lies 14 from the left with a radius of 3, so it covers 11 to 17 and stays
    // clear of the text at 20.
    dl->AddCircleFilled(ImVec2(pos.x + 10 + 4, pos.y + h * 0.5f), 3, ui::im(colour));
    ui::paint_text(dl, ImVec2(pos.x + 20, pos.y + 3), status, 9.5f, colour, ui::FontFamily::Bold);
    ui::paint_text(dl, ImVec2(pos.x + 20 + st.x + 4, pos.y + 3), count, 9.5f, p.text_muted);
  });
}

}  // namespace

void markets_status_row(StocksView& v) {
  stocks_label(tx(kMarkets, v.lang), 10, v.palette.text_muted, true);
  ImGui::SameLine(0, 8);
  stocks_label(tx(kMarketsBlurb, v.lang), 13, v.palette.text, true);
  stocks_market_status_pill(v);
}

void stocks_error_banner(const StocksPalette& p, const std::string& message) {
  stocks_label("\xE2\x9A\xA0", 14, stocks_mix(p.negative, 0.6f, p.text));
  ImGui::SameLine(0, 4);
  // A wrap position of 0 wraps at the window's content edge, so a long message grows downwards.
  ImGui::PushTextWrapPos(0.0f);
  ui::FontScope f(11.5f);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(ui::im(stocks_mix(p.negative, 0.4f, p.text))));
  // The message is printed as plain text, so a percent sign in it is not read as a format.
  ImGui::TextUnformatted(message.c_str());
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
}

// Sends a search once the typing has paused for 400 ms. Each edit that leaves some text restarts
// the wait, so a quickly typed word costs one request.
void stocks_search_bar(StocksView& v) {
  StocksWindowState& st = v.state;
  // The magnifying glass (the icon font's: the GUI cannot draw glyphs beyond U+FFFF).
  const float icon = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(icon, icon));
  ui::paint_icon(ImGui::GetWindowDrawList(), at, ImVec2(at.x + icon, at.y + icon), ui::Icon::Search,
                 v.palette.text_muted);
  ImGui::SameLine();
  ui::TextInputSpec spec;
  const std::string hint(tx(kSearchHint, v.lang));
  spec.hint = hint;
  // Keeps 90 pixels free for the Clear button, but never lets the field shrink below 40.
  spec.width = std::max(ImGui::GetContentRegionAvail().x - 90.0f, 40.0f);
  spec.font_size = 12;
  spec.framed = false;
  const ui::WidgetResponse r = ui::text_input("stocks_search", st.search_query, spec);
  if (r.changed && !kit::trim(st.search_query).empty()) st.search_edited_at = v.now;
  if (st.search_edited_at && v.now - *st.search_edited_at >= std::chrono::milliseconds(400)) {
    // Cleared before acting, so one pause leads to one search and not to one per frame.
    st.search_edited_at.reset();
    if (!kit::trim(st.search_query).empty()) {
      if (v.vendor) spawn_symbol_search(*v.vendor, st, st.search_query);
    } else {
      // Reached when the text was emptied during the wait: the old hits are removed and no request
      // is made.
      st.search_results->set({});
    }
  }
  // Tests the raw text and not the trimmed one, so a query of blanks alone can be cleared as well.
  if (!st.search_query.empty()) {
    ImGui::SameLine();
    const std::string clear(tx(kClear, v.lang));
    if (ImGui::Button(clear.c_str())) {
      st.search_query.clear();
      st.search_results->set({});
    }
    ui::hand_cursor_on_hover();
  }
}

// Draws the hits as clickable rows and returns the symbol clicked in this frame, if any. It
// changes no state itself; the caller acts on the result once the list is closed.
std::optional<std::string> search_results_list(StocksView& v, const std::vector<twelvedata::SymbolSearchResult>& hits) {
  std::optional<std::string> chosen;
  const StocksPalette& p = v.palette;
  // Each row takes 38 pixels plus 4 in all: three hits give 118, while six would give 232 and are
  // cut to 220 and scroll. A single hit gives 42, which is raised to 64 below.
  const float list_h = std::min(220.0f, 38.0f * static_cast<float>(hits.size()) + 4);
  if (ImGui::BeginChild("stocks_hits", ImVec2(0, std::max(list_h, 64.0f)))) {
    for (std::size_t i = 0; i < hits.size(); ++i) {
      const twelvedata::SymbolSearchResult& h = hits[i];
      // Every row's button has the same label, so the index is what tells them apart, even if a
      // symbol occurs twice.
      ImGui::PushID(static_cast<int>(i));
      const ImVec2 pos = ImGui::GetCursorScreenPos();
      // InvisibleButton does not accept a width of zero, so at least one pixel is kept.
      const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
      // The button comes first and takes up the row's space and clicks; the background and texts
      // are then painted over its rectangle.
      if (ImGui::InvisibleButton("hit", ImVec2(w, 38))) chosen = h.symbol;
      const bool hovered = ImGui::IsItemHovered();
      if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      ImDrawList* dl = ImGui::GetWindowDrawList();
      dl->AddRectFilled(pos, ImVec2(pos.x + w, pos.y + 38), ui::im(hovered ? p.card_fill_alt : p.card_fill), 4);
      // Long names are cut off 10 pixels before the row's edges instead of running over them.
      dl->PushClipRect(ImVec2(pos.x + 10, pos.y), ImVec2(pos.x + w - 10, pos.y + 38), true);
      const float cy = pos.y + 19;
      // Here x counts from the row's left edge, while y is the vertical middle of the text, so
      // different font sizes line up.
      auto at = [&](float x, float y, std::string_view t, float size, ui::Color c) {
        const ImVec2 ts = ui::measure_text(t, size);
        ui::paint_text(dl, ImVec2(pos.x + x, y - ts.y * 0.5f), t, size, c);
      };
      at(10, cy, h.symbol, 13, p.text);
      at(90, cy - 6, h.instrument_name.value_or(""), 11.5f, p.text_soft);
      std::string second;
      // Absent and empty parts are skipped, and the dot is added just between two parts, so a lone
      // one has no stray separator.
      for (const auto* part : {&h.exchange, &h.instrument_type})
        if (*part && !(*part)->empty()) second += (second.empty() ? "" : " \xC2\xB7 ") + **part;
      at(90, cy + 7, second, 10, p.text_muted);
      dl->PopClipRect();
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
  return chosen;
}

namespace {

// Centred when it fits on one line, else wrapped at the window's edge (a long hint in German).
void centred(std::string_view t, float size, ui::Color c, bool strong) {
  const float w = ui::measure_text(t, size, strong ? ui::FontFamily::Bold : ui::FontFamily::Proportional).x;
  const float avail = ImGui::GetContentRegionAvail().x;
  if (w < avail) {
    // Shifts the text by half of the spare width: a text 200 wide in 300 starts 50 further right.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - w) * 0.5f);
    stocks_label(t, size, c, strong);
    return;
  }
  ImGui::PushTextWrapPos(0.0f);
  stocks_label(t, size, c, strong);
  ImGui::PopTextWrapPos();
}

}  // namespace

void symbol_lookup_prompt(StocksView& v) {
  centred(tx(kLookUp, v.lang), 16, v.palette.text, true);
  ui::gap(4 - ImGui::GetStyle().ItemSpacing.y);
  centred(tx(kLookUpHint, v.lang), 11.5f, v.palette.text_muted, false);
}

// Draws one chip per tab and makes the clicked one active. stocks_window_tabs calls this before it
// picks the section, so the new tab's content is drawn in the same frame.
void section_tabs(StocksView& v) {
  for (int i = 0; i < kStocksTabCount; ++i) {
    const auto tab = static_cast<StocksTab>(i);
    // The label is found by counting on from kFirstTab, so the tab texts must stand in the same
    // order as the StocksTab values.
    if (stocks_chip(v.palette, tx(static_cast<std::uint16_t>(kFirstTab + i), v.lang), v.state.active_tab == tab, false))
      v.state.active_tab = tab;
  }
  ImGui::NewLine();
}

void stocks_not_connected_view(const StocksPalette& p, ui::Language lang) {
  centred(tx(kNotConnected, lang), 15, p.text, true);
  ui::gap(6 - ImGui::GetStyle().ItemSpacing.y);
  centred(tx(kNotConnectedHint, lang), 11.5f, p.text_muted, false);
}

// Sets the symbol that the views look up in the slots; the load then records the same symbol as
// the choice that running tasks check. Without a vendor the selection changes but nothing is
// loaded.
void choose_stocks_symbol(StocksView& v, const std::string& symbol) {
  v.state.selected_symbol = symbol;
  if (v.vendor) spawn_symbol_fundamentals_load(*v.vendor, v.state, symbol);
}

// Draws the panel from top to bottom. Actions taken higher up take effect at once: a hit chosen in
// the search list shows that symbol's page further down in the same frame.
void stocks_window_tabs(StocksView& v) {
  StocksWindowState& st = v.state;
  const StocksPalette& p = v.palette;
  ui::gap(2);
  // The dock's controls (fullscreen among them) at the right end.
  const float controls = panel_header_controls_width(v.ctx);
  if (controls > 0) {
    // Pushes the controls to the right end, but never to the left of where the cursor already is,
    // should the window be too narrow.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - controls));
    panel_header_controls(v.ctx, "stocks");
  }
  markets_status_row(v);
  ui::gap(8);

  st.loads.take();
  // The window's own banner shows a failure; the shared line shows the running loads.
  kit::JobStatus loads;
  loads.running = st.loads.running() > 0;
  // A true result cancels every load of the window at once, whether it belongs to a symbol, the
  // search or the market state.
  if (ui::job_status_line("stocks_loads", loads, v.ctx.theme)) st.loads.cancel_all();
  if (const std::optional<std::string>& e = st.loads.failure()) {
    {
      // The frame closes at the end of this inner block, so the gap after it falls outside the
      // banner. The other blocks in this function serve the same purpose.
      StocksFrame banner("stocks_error", stocks_mix(p.negative, 0.14f, p.base_bg),
                         stocks_mix(p.negative, 0.55f, p.base_bg), 6, ImVec2(12, 8));
      stocks_error_banner(p, *e);
    }
    ui::gap(8);
  }

  {
    StocksFrame search("stocks_search_card", p.card_fill, p.card_stroke, 8, ImVec2(10, 6));
    stocks_search_bar(v);
  }
  // A copy for this frame, so emptying the slot after a click does not touch the list being used.
  const std::vector<twelvedata::SymbolSearchResult> hits = st.search_results->get();
  if (!hits.empty()) {
    ui::gap(4);
    std::optional<std::string> chosen;
    {
      StocksFrame list("stocks_hits_card", p.card_fill, p.card_stroke, 6, ImVec2(2, 2));
      chosen = search_results_list(v, hits);
    }
    if (chosen) {
      // Hits and query go together; otherwise the list would still stand above the chosen symbol's
      // page on the next frame.
      st.search_results->set({});
      st.search_query.clear();
      choose_stocks_symbol(v, *chosen);
    }
  }
  ui::gap(10);

  // With no symbol selected the page ends here, after the prompt and the catalog browser; the code
  // below counts on a selection.
  if (!st.selected_symbol) {
    ui::gap(8);
    {
      StocksFrame prompt("stocks_prompt", p.card_fill, p.card_stroke, 10, ImVec2(20, 20));
      symbol_lookup_prompt(v);
    }
    ui::gap(12);
    {
      StocksCard card("stocks_browse", p);
      browse_card(v);
    }
    ui::gap(8);
    return;
  }

  // The back row: the whole card is one button.
  const ImVec2 back_min = ImGui::GetCursorScreenPos();
  {
    StocksFrame back("stocks_back", p.card_fill, p.card_stroke, 6, ImVec2(10, 4));
    stocks_label("\xE2\x86\x90", 13, p.text_soft, true);
    ImGui::SameLine(0, 4);
    stocks_label(tx(kBack, v.lang), 11.5f, p.text_soft);
  }
  // ImGui reports the rectangle of the last item, which is the frame just closed, so this must
  // come before anything else is drawn.
  const ImVec2 back_max = ImGui::GetItemRectMax();
  // The frame is a child window, so the click is read over its rectangle.
  const bool back_hovered =
      ImGui::IsMouseHoveringRect(back_min, back_max) && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  if (back_hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const bool back_clicked = back_hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  if (back_clicked) {
    // Going back also resets the tab, so the next symbol opens on its overview. The return is
    // needed because the rest of the page would look up a symbol that is no longer set.
    st.selected_symbol.reset();
    st.active_tab = StocksTab::Overview;
    return;
  }
  ui::gap(6);

  // Each answer is looked up by the selected symbol. Until the quote is there the header shows its
  // spinner, while the tabs below can already be used.
  const std::optional<twelvedata::Quote> quote = slot_for(st.quote, st.selected_symbol);
  const std::optional<twelvedata::CompanyProfile> profile = slot_for(st.profile, st.selected_symbol);
  {
    StocksFrame header("stocks_quote", p.card_fill, p.card_stroke, 10, ImVec2(16, 14));
    quote_header(v, quote, profile);
  }
  ui::gap(10);
  section_tabs(v);
  ui::gap(8);

  switch (st.active_tab) {
    case StocksTab::Overview:
      overview_section(v, profile, slot_for(st.statistics, st.selected_symbol));
      break;
    case StocksTab::Statistics:
      statistics_section(v, slot_for(st.statistics, st.selected_symbol));
      break;
    case StocksTab::Earnings: {
      {
        StocksCard card("stocks_earnings", p);
        earnings_history_card(v);
      }
      ui::gap(8);
      break;
    }
    case StocksTab::Dividends: {
      {
        StocksCard card("stocks_payments", p);
        dividend_payments_card(v);
      }
      ui::gap(10);
      {
        StocksCard card("stocks_splits", p);
        stock_splits_card(v);
      }
      ui::gap(10);
      {
        StocksCard card("stocks_div_calendar", p);
        dividend_calendar_card(v);
      }
      ui::gap(8);
      break;
    }
    case StocksTab::Financials:
      financials_section(v);
      break;
  }
}

void draw_stocks_panel(panels::PanelContext& ctx) {
  StocksWindowState& st = ctx.state<StocksWindowState>();
  const StocksPalette palette = stocks_palette_from_style(ctx.theme);
  // The clock service is used when there is one, else the system's steady clock. Both the search
  // pause and the market-state interval are measured with this one value, taken once per frame.
  const auto now = ctx.services.clock ? ctx.services.clock->now_mono() : std::chrono::steady_clock::now();
  StocksView v{ctx, palette, ctx.language, st, ctx.services.vendor, now};
  ImGui::PushID("stocks");
  // Must come before the market-state refresh, which dereferences the vendor. The ID pushed above
  // is popped on this way out as well.
  if (!v.vendor) {
    ui::gap(40);
    stocks_not_connected_view(palette, ctx.language);
    ImGui::PopID();
    return;
  }
  stocks_refresh_market_state(v);
  // BeginChild reads the padding when it opens the child, so it is popped right afterwards in both
  // branches. Left in place it would also apply to the windows nested inside.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 4));
  if (ImGui::BeginChild("stocks_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding)) {
    ImGui::PopStyleVar();
    stocks_window_tabs(v);
  } else {
    ImGui::PopStyleVar();
  }
  ImGui::EndChild();
  ImGui::PopID();
}

}  // namespace korvane::windows
