/*
 * Lists the paper account's working orders and turns clicks and edits in the rows into requests.
 * Each draw filters the account's orders into a list, drops row state of orders that left it, and
 * builds just the rows it needs or replays their kept paint. Text being edited, focus and bracket
 * editors live in WorkingOrdersState under the order's id, so they survive between draws. The
 * account is only read here: what the user did is gathered while the rows are drawn and pushed to
 * ctx.requests after the table is closed.
 */
#include "korvane-app/windows/working_orders/working_orders_panel.h"

#include <unordered_set>
#include "korvane-app/windows/panel_header.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/order_requests.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/trading/trading_format.h"
#include "korvane-app/windows/trading/trading_widgets.h"

namespace korvane::windows {

namespace {

// Quantity and price can be edited only before the first fill. The small tolerance treats rounding
// residue as unfilled: 5e-10 filled still allows edits, 0.01 does not.
bool wo_modifiable(const trading::SimOrder& o) {
  return o.status != trading::OrderStatus::PartiallyFilled && o.filled_qty <= 1e-9;
}

// An edit cell that commits when it loses focus or Enter is pressed; returns the committed value.
std::optional<double> wo_edit_cell(const char* id, std::string& text, bool& had_focus, bool disabled,
                                   const std::string& from_order, bool rows_focused) {
  ImGui::BeginDisabled(disabled);
  const ui::WidgetResponse r = ui::text_input_in_list(id, text, {"", 84.0f, 10.5f}, had_focus || rows_focused);
  ImGui::EndDisabled();
  std::optional<double> committed;
  // These key tests cover the whole application, so Enter counts below only together with this
  // cell's own focus.
  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
  // had_focus still holds last frame's answer here, so a cell can commit only if it was being
  // edited before this call. Typing 2.5 and clicking elsewhere gives had_focus true and
  // r.has_focus false, which returns 2.5. Text that read_positive turns down commits nothing.
  if (had_focus && ((enter && r.has_focus) || !r.has_focus || r.lost_focus)) {
    if (auto v = read_positive(text)) committed = *v;
  }
  had_focus = r.has_focus;
  // Must come after the text was read above, or the edit would be lost. An unfocused cell mirrors
  // the order, so it shows the old figure after a commit until the order itself changes, and
  // rejected text is replaced the same way.
  if (!r.has_focus) text = from_order;
  return committed;
}

// Looks up with find so that asking about an order does not create an entry for it.
bool bracket_open(const WorkingOrdersState& st, const trading::Uuid& id) {
  const auto kept = st.rows.find(id);
  return kept != st.rows.end() && kept->second.bracket.open;
}

// Everything the shown rows paint: the orders' figures and what their fields hold.
std::uint64_t shown_orders_digest(const WorkingOrdersState& st, const std::vector<const trading::SimOrder*>& listed,
                                  const ShownRows& shown, RowsDigest d) {
  // The flag keeps a missing price apart from a price of zero: the first adds false and 0, the
  // second true and 0.
  auto optional_price = [&](const std::optional<double>& v) { d.add_value(v.has_value()).add_value(v.value_or(0)); };
  for (std::size_t r = shown.first; r < shown.last; ++r) {
    const trading::SimOrder& o = *listed[r];
    d.add(o.symbol).add_value(o.side).add_value(o.order_type).add_value(o.status);
    d.add_value(o.quantity).add_value(o.filled_qty);
    optional_price(o.price);
    optional_price(o.stop_price);
    d.add_value(o.parent_id.has_value()).add_value(o.position_id.has_value());
    const auto row = st.rows.find(o.id);
    // Whether an entry exists is part of the digest: the first build of a row creates its entry,
    // so the next digest differs and the row is painted again with its stored texts.
    d.add_value(row != st.rows.end());
    if (row == st.rows.end()) continue;
    const WorkingOrderRowEdits& e = row->second;
    // Bracket texts are left out because this digest is used only while no bracket editor is open.
    // Anything new that a plain row paints from its state has to be added here, or a change to it
    // would not alter the digest.
    d.add(e.quantity_text).add(e.price_text).add_value(e.quantity_focus).add_value(e.price_focus);
  }
  return d.value();
}

}  // namespace

std::optional<double> working_order_shown_price(const trading::SimOrder& o) {
  if (o.price) return o.price;
  if (o.stop_price) return o.stop_price;
  return std::nullopt;
}

// The case is chosen by the unrounded value: 1234.5 gives 1234.50, 12.5 gives 12.5000, 0.25 gives
// 0.250000, and 999.99996 still takes four decimals and reads 1000.0000.
std::string working_order_price_text(std::optional<double> price) {
  if (!price) return {};
  const double v = *price;
  if (v >= 1000) return fmt::format("{:.2f}", v);
  if (v >= 1) return fmt::format("{:.4f}", v);
  return fmt::format("{:.6f}", v);
}

void draw_working_orders_panel(panels::PanelContext& ctx) {
  WorkingOrdersState& st = ctx.state<WorkingOrdersState>();
  const trading::SimAccount& account = paper_trading(ctx).account;
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  const std::int64_t now = trading_now_ms(ctx);
  // Holds pointers into account.orders, so that container must not change while the panel is being
  // drawn.
  std::vector<const trading::SimOrder*> listed;
  for (const trading::SimOrder& o : account.orders)
    if (o.working() && ui::period_contains(st.period, o.created_at, now)) listed.push_back(&o);

  ImGui::PushID("working_orders");
  panel_header_row(ctx, ui::tr_text("Working orders", lang), listed.size(), "working_orders");
  trading_separator();
  // Comes after the list was filtered, so a newly picked period takes effect on the next draw.
  ui::history_period_selector(st.period, "wo_filter", now);
  ImGui::Dummy(ImVec2(0, 2));
  // Leaves before the pruning below, so st.rows keeps its entries while nothing is listed. The id
  // pushed above has to be popped on this path too.
  if (listed.empty()) {
    ImGui::Dummy(ImVec2(0, 8));
    trading_centred_text(ui::tr_text("No working orders.", lang), c.text2);
    ImGui::PopID();
    return;
  }
  // Entries are only made for listed orders, so while the list stays the same there is nothing
  // to forget.
  const bool same_list = std::equal(listed.begin(), listed.end(), st.pruned_for.begin(), st.pruned_for.end(),
                                    [](const trading::SimOrder* o, const trading::Uuid& id) { return o->id == id; });
  if (!same_list) {
    st.pruned_for.clear();
    for (const trading::SimOrder* o : listed) st.pruned_for.push_back(o->id);
    std::unordered_set<trading::Uuid> listed_ids(st.pruned_for.begin(), st.pruned_for.end());
    // With A and B listed before and A and C now, B's entry goes, along with any unfinished text
    // or open bracket editor; C gets its entry when its row is first built. An order hidden by the
    // period filter is dropped in the same way.
    std::erase_if(st.rows, [&](const auto& e) { return !listed_ids.contains(e.first); });
  }
  // Rows with an open bracket editor are taller and always built; without any, no row needs a look-up
  // before it is known to show.
  const bool any_bracket_open =
      std::any_of(st.rows.begin(), st.rows.end(), [](const auto& e) { return e.second.bracket.open; });

  // Columns as wide as their header in the UI language (Arabic headers are wider); the table
  // scrolls sideways in a narrower window.
  struct Column {
    const char* header;
    float width;
    int align;
  };
  Column cols[] = {{"Symbol", 78, 0},     {"Side", 50, 0},    {"Type", 56, 0},   {"Quantity", 92, 2},
                   {"Stop price", 92, 2}, {"TP / SL", 78, 1}, {"Status", 70, 0}, {"", 28, 0}};
  float table_w = 0;
  // Widths only grow: a 50 wide column whose translated header measures 60 becomes 74, while the
  // column without a header keeps its 28. The sum is therefore at least 544.
  for (Column& col : cols) {
    if (col.header[0])
      col.width = std::max(
          col.width,
          ui::measure_text(ui::tr_text(col.header, {ui::kTradingTexts, ui::kMarketColumnTexts}, lang), 9.5f).x + 14);
    table_w += col.width;
  }
  // Must equal the input width inside wo_edit_cell. The rows put a spacer of column width minus
  // this before each field, at least 92 - 84 = 8, which sets the field against the column's right
  // edge.
  const float edit_w = 84.0f;

  // Filled by the row loop and sent after it. Each holds one action, so at most one of each kind
  // leaves per draw.
  std::optional<trading::Uuid> cancel;
  std::optional<panels::ModifyOrderQuantity> qty_change;
  std::optional<panels::ModifyOrderPrice> price_change;
  std::optional<panels::AttachBracket> bracket;
  std::optional<std::string> route;
  // Keeps 34 pixels for the footer but never goes below 40: with 300 available the table gets 266,
  // with 50 it gets 40. This outer child scrolls sideways with header and rows together; the inner
  // one scrolls the rows, so the header stays in place.
  if (ImGui::BeginChild("wo_table", ImVec2(0, std::max(ImGui::GetContentRegionAvail().y - 34.0f, 40.0f)), false,
                        ImGuiWindowFlags_HorizontalScrollbar)) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    for (const Column& col : cols) {
      ui::table_header_cell(
          col.width, col.header[0] ? ui::tr_text(col.header, {ui::kTradingTexts, ui::kMarketColumnTexts}, lang) : "",
          col.align, c, 2);
      ImGui::SameLine();
    }
    ImGui::NewLine();
    ImGui::PopStyleVar();
    trading_separator();
    if (ImGui::BeginChild("wo_rows", ImVec2(table_rows_width(table_w), 0))) {
      // Keyboard moves between fields only in the focused list: there every field is a live one.
      const bool rows_focused = ImGui::IsWindowFocused();
      const std::string hover(ui::tr_text(
          "Double-click to load this symbol on every chart, DOM, Tape, and Orderbook in this link group", lang));
      // Rows are all one height unless a bracket editor is open; then each row looks for itself.
      const ShownRows shown = begin_shown_rows(any_bracket_open ? 0 : listed.size(), 22.0f);
      const std::size_t first = any_bracket_open ? 0 : shown.first;
      std::optional<KeptRows> kept_paint;
      if (!any_bracket_open)
        kept_paint.emplace(st.rows_paint, shown_orders_digest(st, listed, shown, rows_digest(c, lang)), shown);
      // An open bracket editor makes the loop visit every order, and the row range was begun with
      // a count of 0. Otherwise the range is the shown rows, or empty when their kept paint was
      // replayed.
      const std::size_t last = any_bracket_open ? listed.size() : (kept_paint->replayed() ? first : shown.last);
      for (std::size_t r = first; r < last; ++r) {
        const trading::SimOrder* o = listed[r];
        if (any_bracket_open && !bracket_open(st, o->id) && skip_row_out_of_view(22.0f)) continue;
        push_row_id(o->id);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
        const ui::WidgetResponse sym =
            ui::linked_symbol_cell("wo_symbol", "row", cols[0].width, 22, o->symbol, c.text0);
        if (sym.hovered) ImGui::SetTooltip("%s", hover.c_str());
        if (sym.double_clicked) route = o->symbol;
        ImGui::SameLine();
        const bool buy = o->side == trading::Side::Buy;
        trading_cell(cols[1].width, 22, buy ? "Buy" : "Sell", 10.5f, buy ? c.bull : c.bear, 0,
                     ui::FontFamily::Proportional);
        ImGui::SameLine();
        trading_cell(cols[2].width, 22, order_type_code(o->order_type), 10, c.text1, 0, ui::FontFamily::Proportional);
        ImGui::SameLine();
        const bool mod = wo_modifiable(*o);
        ImGui::Dummy(ImVec2(cols[3].width - edit_w, 22));
        ImGui::SameLine();
        // Finds the order's entry or makes one; fresh is true only on the draw that creates it.
        const auto [kept, fresh] = st.rows.try_emplace(o->id);
        WorkingOrderRowEdits& row = kept->second;
        // quantity_of starts as NaN, which equals nothing, so a new entry gets its text formatted
        // here; later draws reuse the string until the quantity changes.
        if (!(row.quantity_of == o->quantity)) {
          row.quantity_of = o->quantity;
          row.quantity = ui::format_number_trimmed(o->quantity);
        }
        if (const std::optional<double> price = working_order_shown_price(*o); fresh || row.price_of != price) {
          row.price_of = price;
          row.price = working_order_price_text(price);
        }
        const std::string& quantity = row.quantity;
        const std::string& shown = row.price;
        // wo_edit_cell draws the text before it mirrors the order, so without this a new row would
        // show empty fields on its first draw.
        if (fresh) {
          row.quantity_text = quantity;
          row.price_text = shown;
        }
        if (auto v = wo_edit_cell("qty", row.quantity_text, row.quantity_focus, !mod, quantity, rows_focused))
          qty_change = panels::ModifyOrderQuantity{o->id, *v};
        ImGui::SameLine();
        ImGui::Dummy(ImVec2(cols[4].width - edit_w, 22));
        ImGui::SameLine();
        // A market order's price stays locked even when its quantity can still be edited.
        if (auto v = wo_edit_cell("price", row.price_text, row.price_focus,
                                  !mod || o->order_type == trading::OrderType::Market, shown, rows_focused))
          price_change = panels::ModifyOrderPrice{o->id, *v};
        ImGui::SameLine();
        // An order that belongs to a parent order or a position cannot take a bracket of its own;
        // ed then stays null and the editor line below is skipped.
        const bool bracket_free = !o->parent_id && !o->position_id;
        BracketEditor* ed = nullptr;
        if (!bracket_free) {
          trading_cell(cols[5].width, 22, "\xE2\x80\x94", 12, c.text3, 1, ui::FontFamily::Proportional);
        } else {
          ed = &row.bracket;
          const float x = ImGui::GetCursorPosX();
          // The toggle acts on this row at once, but any_bracket_open was read before the loop, so
          // the list as a whole changes its way of drawing on the next draw.
          if (ui::order_chip_button(c, ed->open ? "\xC3\x97" : "+ TP/SL", ImVec2(0, 20))) ed->open = !ed->open;
          // Placed from the remembered x, so the next column starts at the same spot whatever the
          // width of the chip's caption.
          ImGui::SameLine(x + cols[5].width);
          ImGui::Dummy(ImVec2(0, 22));
        }
        ImGui::SameLine();
        trading_cell(cols[6].width, 22, order_status_text(o->status), 10, c.text2, 0, ui::FontFamily::Proportional);
        ImGui::SameLine();
        if (ui::close_x_button(cols[7].width, 22, c, ui::tr_text("Cancel order", lang))) cancel = o->id;
        ImGui::PopStyleVar();
        if (ed && ed->open) {
          // Indents the editor by the first three columns so that it starts under Quantity.
          ImGui::Dummy(ImVec2(cols[0].width + cols[1].width + cols[2].width, 0));
          ImGui::SameLine();
          ui::text_at_size(ui::tr(ui::TextKey{291}, lang), 9.5f, c.bull);
          ImGui::SameLine();
          ui::text_input("tp", ed->take_profit, {ui::tr_text("price", lang), 80, 10.5f});
          ImGui::SameLine();
          ui::text_at_size(ui::tr_text("SL", lang), 9.5f, c.bear);
          ImGui::SameLine();
          ui::text_input("sl", ed->stop_loss, {ui::tr_text("price", lang), 80, 10.5f});
          ImGui::SameLine();
          const std::string apply = std::string(ui::tr_text("Apply", lang)) + "##wo_apply";
          if (ImGui::SmallButton(apply.c_str())) {
            const auto tp = read_positive(ed->take_profit), sl = read_positive(ed->stop_loss);
            // One valid side is enough: a take-profit of 110 with no usable stop goes out with an
            // empty stop. If neither side parses, the editor stays open with its texts.
            if (tp || sl) {
              bracket = panels::AttachBracket{o->id, tp, sl};
              ed->take_profit.clear();
              ed->stop_loss.clear();
              ed->open = false;
            }
          }
        }
        ImGui::PopID();
      }
      if (kept_paint) kept_paint->finish();
      end_shown_rows(shown);
    }
    // ImGui wants EndChild for each BeginChild, even one that returned false, so both calls stand
    // outside their ifs.
    ImGui::EndChild();
  }
  ImGui::EndChild();
  trading_separator();
  ui::text_at_size(fmt::format("{} active", listed.size()), 10, c.text2);
  const std::string cancel_all = std::string(ui::tr_text("Cancel all", lang)) + "##wo_cancel_all";
  // The true argument leaves the part from ## on out of the measurement, so the button is as wide
  // as its visible caption plus 16.
  const float w = ImGui::CalcTextSize(cancel_all.c_str(), nullptr, true).x + 16.0f;
  same_line_at_right(w);
  if (ui::solid_button(cancel_all, ImVec2(w, 20), c.bear, c.bear, ui::Color{255, 255, 255, 255}, 10.5f,
                       ui::FontFamily::Proportional))
    ctx.requests.push(panels::CancelAllOrders{});
  if (cancel) ctx.requests.push(panels::CancelOrder{*cancel});
  if (qty_change) ctx.requests.push(*qty_change);
  if (price_change) ctx.requests.push(*price_change);
  if (bracket) ctx.requests.push(*bracket);
  if (route) ctx.requests.push(panels::PushLinkedSymbol{ctx.id, *route});
  ImGui::PopID();
}

}  // namespace korvane::windows
