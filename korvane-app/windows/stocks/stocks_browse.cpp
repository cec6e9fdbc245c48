// The browse card: catalog class, market and IPO-window chips, and the catalog browser below.
#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/stocks/stocks_texts.h"
#include "korvane-app/windows/stocks/stocks_views.h"

namespace korvane::windows {

using namespace stocks_text;

namespace {

// The order is tied to the text keys: entry i is named by kFirstMarketName + i. Adding or moving a
// code needs the same change in the texts.
constexpr std::string_view kStocksMarketCodes[] = {"US", "GB", "DE", "FR", "CH", "NL", "CA",
                                                   "JP", "HK", "CN", "IN", "AU", "BR"};

// Finds the code's index and uses it as an offset into the market names: "DE" is entry 2, so its
// text key is kFirstMarketName + 2. A code outside the table is returned unchanged, so callers
// still have something to show.
std::string stocks_market_name(std::string_view code, ui::Language lang) {
  for (std::size_t i = 0; i < std::size(kStocksMarketCodes); ++i)
    if (kStocksMarketCodes[i] == code) return std::string(tx(static_cast<std::uint16_t>(kFirstMarketName + i), lang));
  return std::string(code);
}

// Leaves the cursor on the caption's line, 6 to its right, so the caller's first chip or combo
// follows it directly.
void stocks_browse_caption(std::string_view text, const StocksPalette& p) {
  // Centred on the chips beside it.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
  stocks_label(text, 9.5f, p.text_muted);
  ImGui::SameLine(0, 6);
}

// The shared path for class and market clicks. The choice is stored even without a vendor, in
// which case no load is started and the browser draws from what the state already holds.
void stocks_choose_catalog(StocksView& v, CatalogSelection sel) {
  v.state.catalog_choice = sel;
  if (v.vendor) spawn_catalog_load(*v.vendor, v.state, sel);
}

void stocks_catalog_class_chips(StocksView& v) {
  using K = CatalogSelection::Kind;
  // This is a reference into the state, so a click on one chip already changes the highlight of
  // the chips drawn after it in the same frame. Choosing stocks starts at the US market, whichever
  // market was shown before.
  const CatalogSelection& c = v.state.catalog_choice;
  stocks_browse_caption(tx(kClass, v.lang), v.palette);
  if (stocks_chip(v.palette, tx(kStocks, v.lang), c.kind == K::StockMarket, false))
    stocks_choose_catalog(v, {K::StockMarket, "US"});
  if (stocks_chip(v.palette, tx(kCommodities, v.lang), c.kind == K::Commodities, false))
    stocks_choose_catalog(v, {K::Commodities, {}});
  if (stocks_chip(v.palette, tx(kIpoCalendar, v.lang), c.kind == K::IpoCalendar, false))
    stocks_choose_catalog(v, {K::IpoCalendar, {}});
  ImGui::NewLine();
}

// Picks one of three layouts from the flags browse_card computes: a combo when narrow, chips with
// full names when wide, and chips with the bare codes in between. A click in any of them goes
// through stocks_choose_catalog.
void stocks_market_chips(StocksView& v, bool narrow, bool wide, bool compact) {
  // A copy, because a click replaces catalog_choice while the loop is still comparing codes with
  // the market that was current at the start.
  const std::string current = v.state.catalog_choice.market;
  stocks_browse_caption(tx(kMarket, v.lang), v.palette);
  if (narrow) {
    auto line = [&](std::string_view code) {
      return fmt::format("{} \xC2\xB7 {}", code, stocks_market_name(code, v.lang));
    };
    const std::string closed = line(current);
    // Fills the rest of the caption's line, but keeps at least 60 so the combo stays usable when
    // hardly any room is left.
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 60.0f));
    if (ImGui::BeginCombo("##stocks_market", closed.c_str())) {
      for (std::string_view code : kStocksMarketCodes) {
        const std::string text = line(code);
        if (ImGui::Selectable(text.c_str(), code == current))
          stocks_choose_catalog(v, {CatalogSelection::Kind::StockMarket, std::string(code)});
      }
      // EndCombo belongs inside the if: ImGui allows it only when BeginCombo returned true.
      ImGui::EndCombo();
    }
    return;
  }
  for (std::string_view code : kStocksMarketCodes) {
    const std::string name = stocks_market_name(code, v.lang);
    const bool clicked = wide ? stocks_chip(v.palette, name, code == current, compact)
                              : stocks_chip(v.palette, code, code == current, compact, name);
    if (clicked) stocks_choose_catalog(v, {CatalogSelection::Kind::StockMarket, std::string(code)});
  }
  ImGui::NewLine();
}

// Draws the five window chips and Refresh. A window change is mostly a matter of filtering in
// stocks_ipo_view; rows are fetched again only when the new window needs other dates or the user
// asks for it.
void stocks_ipo_window_chips(StocksView& v) {
  stocks_browse_caption(tx(kWindow, v.lang), v.palette);
  // Remembered before the chips so that the change made by a click can be judged once, after the
  // loop.
  const IpoWindow before = v.state.ipo_window;
  for (int i = 0; i < 5; ++i) {
    const auto w = static_cast<IpoWindow>(i);
    if (stocks_chip(v.palette, tx(static_cast<std::uint16_t>(kFirstIpoWindow + i), v.lang), v.state.ipo_window == w,
                    false))
      v.state.ipo_window = w;
  }
  const IpoWindow after = v.state.ipo_window;
  // Only crossing between the past window and a forward one needs other dates.
  if (after != before && ((before == IpoWindow::Past30Days) != (after == IpoWindow::Past30Days))) {
    // Emptying the slot makes stocks_ipo_view show its loading row instead of filtering rows
    // fetched for the other direction. Going from a 7-day to a 30-day window skips this and keeps
    // the rows.
    v.state.ipo_calendar->set(std::nullopt);
    if (v.vendor) spawn_ipo_calendar_load(*v.vendor, v.state, after);
  }
  ImGui::SameLine(0, 8);
  const std::string refresh(tx(kRefresh, v.lang));
  stocks_wrap_before(ui::measure_text(refresh, 12).x + 16);
  if (ImGui::Button(refresh.c_str())) {
    v.state.ipo_calendar->set(std::nullopt);
    // Uses the window as it stands after the chips above, so a refresh asks for the dates now
    // selected.
    if (v.vendor) spawn_ipo_calendar_load(*v.vendor, v.state, v.state.ipo_window);
  }
  ui::hand_cursor_on_hover();
}

// One clickable catalog row: symbol, name and a right-hand text.
bool stocks_catalog_row(const StocksPalette& p, std::string_view symbol, std::string_view name, std::string_view right,
                        int index) {
  // The button below has the same label in each row; the pushed index keeps the ids apart. Callers
  // must pass a different index for each row of a list.
  ImGui::PushID(index);
  // Taken before the button, which moves the layout cursor to the next row. The painting below
  // goes through the draw list at this position and does not affect layout.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // InvisibleButton does not accept a zero size, so the width never falls below 1.
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const bool clicked = ImGui::InvisibleButton("row", ImVec2(w, 36));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (hovered) dl->AddRectFilled(pos, ImVec2(pos.x + w, pos.y + 36), ui::im(p.card_fill_alt), 4);
  // Keeps long texts 10 inside both edges. The last argument intersects this with the current
  // clip, so a row half scrolled out of the list does not paint outside it.
  dl->PushClipRect(ImVec2(pos.x + 10, pos.y), ImVec2(pos.x + w - 10, pos.y + 36), true);
  // Texts of different sizes share this centre line: a text 14 high starts at 18 - 7 = 11 below
  // the row's top.
  const float cy = pos.y + 18;
  const ImVec2 s = ui::measure_text(symbol, 12.5f);
  ui::paint_text(dl, ImVec2(pos.x + 10, cy - s.y * 0.5f), symbol, 12.5f, p.text);
  if (!name.empty()) {
    const ImVec2 n = ui::measure_text(name, 11.5f);
    ui::paint_text(dl, ImVec2(pos.x + 94, cy - n.y * 0.5f), name, 11.5f, p.text_soft);
  }
  if (!right.empty()) {
    const ImVec2 r = ui::measure_text(right, 10.5f);
    ui::paint_text(dl, ImVec2(pos.x + w - 10 - r.x, cy - r.y * 0.5f), right, 10.5f, p.text_muted);
  }
  dl->PopClipRect();
  return clicked;
}

// Continues searching behind the inserted text, so a replacement that contains the placeholder is
// not replaced again: "a" to "aa" turns "aba" into "aabaa" and stops. The placeholder must not be
// empty.
std::string stocks_replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Accepts exactly YYYY-MM-DD with zero padding. "2024-6-01" has nine characters and is refused, as
// is "2024-13-01" for its month. The length test comes first because the index accesses after it
// rely on it.
std::optional<kit::CivilDate> stocks_read_ymd(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  auto num = [&](std::size_t at, std::size_t n) -> std::optional<unsigned> {
    unsigned v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return std::nullopt;
      v = v * 10 + static_cast<unsigned>(t[i] - '0');
    }
    return v;
  };
  auto y = num(0, 4), m = num(5, 2), d = num(8, 2);
  // The month range is tested before days_in_month is called, so that function gets a month from 1
  // to 12.
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > kit::days_in_month(*y, *m)) return std::nullopt;
  return kit::CivilDate{static_cast<int64_t>(*y), *m, *d};
}

std::int64_t stocks_civil_days(const kit::CivilDate& d) { return kit::days_from_civil(d.year, d.month, d.day); }

// Filters the loaded calendar to the chosen window, groups it by date and returns the symbol of a
// row clicked in this frame. Null rows mean still loading, which is kept apart from a calendar
// that arrived empty.
std::optional<std::string> stocks_ipo_view(StocksView& v, const kit::CivilDate& today) {
  const StocksPalette& p = v.palette;
  const auto w = static_cast<int>(v.state.ipo_window);
  const kit::CivilDate lo = add_days(today, v.state.ipo_window == IpoWindow::Past30Days ? -30 : 0);
  // Days from today to the window's last day, indexed by the IpoWindow value; the order must
  // follow that enum. An entry of 0 ends the window today.
  static constexpr int kForwardDays[] = {0, 7, 30, 90, 0};
  const kit::CivilDate hi = add_days(today, kForwardDays[w]);
  const auto rows = v.state.ipo_calendar->get();
  if (!rows) {
    stocks_loading_row(p, tx(kLoadingIpo, v.lang));
    return std::nullopt;
  }
  // The keys are zero-padded dates, so the map's text order is also date order. The pointers refer
  // into rows, which must stay alive and unchanged until drawing is done.
  std::map<std::string, std::vector<const twelvedata::IpoCalendarRow*>> groups;
  std::size_t n = 0;
  for (const auto& r : *rows) {
    if (!r.date) continue;
    const auto d = stocks_read_ymd(*r.date);
    // Both ends count: a 7-day window opened on 10 June keeps listings from 10 June up to and
    // including 17 June. Rows with a missing or unreadable date are left out of n as well.
    if (!d || stocks_civil_days(*d) < stocks_civil_days(lo) || stocks_civil_days(*d) > stocks_civil_days(hi)) continue;
    groups[*r.date].push_back(&r);
    ++n;
  }
  std::optional<std::string> chosen;
  if (!groups.empty()) {
    std::string head = stocks_replace_all(std::string(tx(kListingsAcross, v.lang)), "{n}", std::to_string(n));
    head = stocks_replace_all(std::move(head), "{d}", std::to_string(groups.size()));
    stocks_label(head, 10.5f, p.text_muted);
    ui::gap(6);
    // Runs on across the date groups rather than restarting, so row ids stay unique in the whole
    // list.
    int index = 0;
    for (const auto& [date, group] : groups) {
      ui::gap(4);
      stocks_label(date, 13, p.accent);
      ImGui::SameLine(0, 6);
      stocks_label(fmt::format("{} {}", group.size(), tx(kListings, v.lang)), 10.5f, p.text_muted);
      for (const twelvedata::IpoCalendarRow* r : group) {
        ImGui::PushID(index++);
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
        const std::string symbol = r->symbol.value_or(std::string(kDash));
        if (ImGui::InvisibleButton("ipo", ImVec2(width, 38))) chosen = symbol;
        const bool hovered = ImGui::IsItemHovered();
        ImGui::PopID();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        if (hovered) dl->AddRectFilled(pos, ImVec2(pos.x + width, pos.y + 38), ui::im(p.card_fill_alt), 4);
        dl->PushClipRect(ImVec2(pos.x + 10, pos.y), ImVec2(pos.x + width - 10, pos.y + 38), true);
        const float cy = pos.y + 19;
        auto left = [&](float x, float y, std::string_view t, float size, ui::Color c) {
          ui::paint_text(dl, ImVec2(pos.x + x, y - ui::measure_text(t, size).y * 0.5f), t, size, c);
        };
        auto right = [&](float y, std::string_view t, float size, ui::Color c) {
          const ImVec2 ts = ui::measure_text(t, size);
          ui::paint_text(dl, ImVec2(pos.x + width - 10 - ts.x, y - ts.y * 0.5f), t, size, c);
        };
        left(10, cy, symbol, 12.5f, p.text);
        left(94, cy - 6, r->name.value_or(""), 11.5f, p.text_soft);
        left(94, cy + 7, r->exchange.value_or(""), 10, p.text_muted);
        std::string price(kDash);
        // A range needs both ends, such as "10.00 – 12.00". With just one end the offer price is
        // used, and without that the dash stays.
        if (r->price_range_low && r->price_range_high)
          price = fmt::format("{:.2f} \xE2\x80\x93 {:.2f}", *r->price_range_low, *r->price_range_high);
        else if (r->offer_price)
          price = fmt::format("{:.2f}", *r->offer_price);
        right(cy - 6, price, 11.5f, p.text);
        if (r->status) right(cy + 7, *r->status, 10, p.text_muted);
        dl->PopClipRect();
      }
      ui::gap(8);
    }
    return chosen;
  }
  auto centred = [](const std::string& t, float size, ui::Color c) {
    const float tw = ui::measure_text(t, size).x;
    const float avail = ImGui::GetContentRegionAvail().x;
    // Shifts by half the free space, 100 for a text 100 wide in 300. A text wider than the space
    // starts at the left edge instead of moving to a negative offset.
    if (tw < avail) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - tw) * 0.5f);
    stocks_label(t, size, c);
  };
  std::string first = stocks_replace_all(std::string(tx(kNoIpos, v.lang)), "{window}",
                                         tx(static_cast<std::uint16_t>(kFirstIpoWindowLabel + w), v.lang));
  first = stocks_replace_all(stocks_replace_all(std::move(first), "{lo}", format_ymd(lo)), "{hi}", format_ymd(hi));
  centred(first, 11.5f, p.text_soft);
  ui::gap(2);
  // Tells a calendar whose rows all fell outside the window, with their number, from one that
  // holds no rows.
  if (!rows->empty())
    centred(stocks_replace_all(std::string(tx(kNoneInWindow, v.lang)), "{n}", std::to_string(rows->size())), 10.5f,
            p.text_muted);
  else
    centred(std::string(tx(kZeroListings, v.lang)), 10.5f, p.text_muted);
  return std::nullopt;
}

}  // namespace

// Draws the list for the selection and returns the symbol clicked in this frame, if any. It leaves
// acting on the symbol to the caller.
std::optional<std::string> stocks_catalog_browser(StocksView& v, const CatalogSelection& selection,
                                                  const kit::CivilDate& today) {
  const StocksPalette& p = v.palette;
  using K = CatalogSelection::Kind;
  std::optional<std::string> chosen;
  switch (selection.kind) {
    case K::None:
      stocks_caption_label(p.text_muted, tx(kPickCatalog, v.lang));
      break;
    case K::StockMarket: {
      const std::string name = stocks_market_name(selection.market, v.lang);
      // Copies at most 500 rows out of the cache, so drawing works on its own data after the read
      // callback has ended. A market without an entry gives null and is shown as loading; an entry
      // with no rows gives the "no listings" text.
      const auto rows = v.state.market_lists->read([&](const MarketListCache& c) {
        std::optional<std::vector<twelvedata::StockRow>> out;
        if (auto it = c.lists.find(selection.market); it != c.lists.end())
          out.emplace(it->second.begin(), it->second.begin() + std::min<std::size_t>(it->second.size(), 500));
        return out;
      });
      if (!rows) {
        stocks_loading_row(p, stocks_replace_all(std::string(tx(kLoadingMarket, v.lang)), "{market}", name));
      } else if (rows->empty()) {
        stocks_caption_label(p.text_muted, stocks_replace_all(std::string(tx(kNoListings, v.lang)), "{market}", name));
      } else {
        for (std::size_t i = 0; i < rows->size(); ++i) {
          const auto& r = (*rows)[i];
          if (stocks_catalog_row(p, r.symbol, r.name.value_or(""), r.exchange.value_or(""), static_cast<int>(i)))
            chosen = r.symbol;
        }
      }
      break;
    }
    case K::Commodities:
      v.state.commodities->read([&](const std::optional<std::vector<twelvedata::CommodityRow>>& rows) {
        if (!rows) {
          stocks_loading_row(p, tx(kLoadingCommodities, v.lang));
          return;
        }
        // Built once before the loop and kept as a string, so the choice between category and
        // fallback below can bind to either without making a copy per row.
        const std::string fallback(tx(kCommodity, v.lang));
        for (std::size_t i = 0; i < std::min<std::size_t>(rows->size(), 500); ++i) {
          const auto& r = (*rows)[i];
          if (stocks_catalog_row(p, r.symbol, r.name.value_or(""), r.category ? *r.category : fallback,
                                 static_cast<int>(i)))
            chosen = r.symbol;
        }
      });
      break;
    case K::IpoCalendar:
      chosen = stocks_ipo_view(v, today);
      break;
  }
  return chosen;
}

void browse_card(StocksView& v) {
  stocks_card_title(tx(kBrowseCatalogs, v.lang), v.palette);
  stocks_catalog_class_chips(v);
  ui::gap(6);
  if (v.state.catalog_choice.kind == CatalogSelection::Kind::StockMarket) {
    const float w = ImGui::GetContentRegionAvail().x;
    // At a width of 200 this gives the combo, at 300 compact code chips, at 500 normal code chips
    // and at 640 or more the full names.
    stocks_market_chips(v, w < 240, w >= 640, w < 380);
    ui::gap(6);
  }
  if (v.state.catalog_choice.kind == CatalogSelection::Kind::IpoCalendar) {
    stocks_ipo_window_chips(v);
    ui::gap(6);
  }
  std::optional<std::string> chosen;
  // Read after the chips, so a click on them decides what is drawn below in the same frame.
  const CatalogSelection selection = v.state.catalog_choice;
  // At most 420 high: as high as last frame's content, so a short list leaves no empty box.
  const ImGuiID height_id = ImGui::GetID("stocks_catalog_height");
  // The first frame has no stored value and uses 420. Later a single line of text shrinks the box
  // to 64, while a long list is capped at 420 and scrolls.
  const float height = std::clamp(ImGui::GetStateStorage()->GetFloat(height_id, 420.0f), 64.0f, 420.0f);
  float content = height;
  if (ImGui::BeginChild("stocks_catalog_scroll", ImVec2(0, height), false)) {
    chosen = stocks_catalog_browser(v, selection, local_today());
    // The cursor position includes the scroll offset, so this is the full height of the content
    // and does not change while scrolling. If the child is not drawn, the old height is kept.
    content = ImGui::GetCursorPosY();
  }
  ImGui::EndChild();
  // Must come after EndChild: inside the child the current storage is the child's, and the value
  // read above from the parent would not be found.
  ImGui::GetStateStorage()->SetFloat(height_id, content);
  // Applied once the list is finished, so the symbol change cannot disturb the rows being drawn.
  if (chosen) choose_stocks_symbol(v, *chosen);
}

}  // namespace korvane::windows
