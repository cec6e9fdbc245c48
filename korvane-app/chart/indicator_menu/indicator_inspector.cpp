/*
 * Draws the inspector for one selected indicator: a header with hide and remove buttons, three
 * tabs, and a scrolling body of cards for the chosen tab. The rows receive references into the
 * ChartIndicator, so an edit changes the live indicator at once and there is no apply step.
 * Removal is different: the buttons record the id in the actions, and the indicator must stay
 * alive until drawing has returned. Which rows appear is decided by the variant alternative in
 * params, and the pane guides depend on in_pane as well.
 */
#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "korvane-app/chart/indicator_menu/indicator_catalogue.h"
#include "korvane-app/chart/indicator_menu/indicator_modal.h"
#include "korvane-app/chart/indicator_menu/menu_widgets.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::chart::indicator_menu {

namespace {

using K = IndicatorKind;
constexpr ui::Color kInspectorWhite{255, 255, 255, 255};

std::string_view inspector_text(std::uint16_t key, ui::Language lang) { return ui::tr(ui::TextKey{key}, lang); }

// Shared by the kinds that have a single period; the flag merely selects between two help texts.
void length_row(const ui::ThemeColors& theme, std::uint64_t& period, bool window_text, std::uint64_t lo = 1) {
  indicator_int_row(theme, "Length",
                    window_text ? "Bars used by the indicator window." : "Number of bars used to compute the study.",
                    period, lo, 500);
}

void row_gap() { ui::gap(8, ui::GapSpacing::Inside); }

// Visits the variant by mutable reference, so the rows write into the stored parameters
// themselves. The branches are compile-time ones because the alternatives have different fields: a
// branch that names k.period must not be compiled for a kind without one. Vwap, Obv and AdLine
// have no branch of their own and end in the last one, which shows a plain note.
void indicator_inputs_section(const ui::ThemeColors& theme, IndicatorKind& params, ui::Language lang) {
  std::visit(
      [&](auto& k) {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, K::Sma> || std::is_same_v<T, K::Ema> || std::is_same_v<T, K::Wma> ||
                      std::is_same_v<T, K::Dema> || std::is_same_v<T, K::Tema> || std::is_same_v<T, K::Hma> ||
                      std::is_same_v<T, K::Rsi> || std::is_same_v<T, K::Cci> || std::is_same_v<T, K::Atr> ||
                      std::is_same_v<T, K::Aroon> || std::is_same_v<T, K::Dmi>) {
          length_row(theme, k.period, false);
        } else if constexpr (std::is_same_v<T, K::WilliamsR> || std::is_same_v<T, K::Roc> ||
                             std::is_same_v<T, K::Mfi> || std::is_same_v<T, K::Cmo> || std::is_same_v<T, K::Donchian> ||
                             std::is_same_v<T, K::HistVolatility> || std::is_same_v<T, K::Cmf> ||
                             std::is_same_v<T, K::Rvol> || std::is_same_v<T, K::Adx>) {
          length_row(theme, k.period, true);
        } else if constexpr (std::is_same_v<T, K::Macd> || std::is_same_v<T, K::Ppo>) {
          indicator_int_row(theme, "Fast length", "Short lookback for the fast average.", k.fast, 1, 200);
          row_gap();
          indicator_int_row(theme, "Slow length", "Longer lookback for the trend baseline.", k.slow, 1, 500);
          row_gap();
          indicator_int_row(theme, "Signal smoothing", "Smoothing applied to the oscillator line.", k.signal, 1, 100);
        } else if constexpr (std::is_same_v<T, K::Bollinger>) {
          // The lower limit is 2 here and for the Keltner basis, unlike the single-period kinds,
          // which go down to 1.
          indicator_int_row(theme, "Length", "Moving average length for the center basis.", k.period, 2, 500);
          row_gap();
          indicator_drag_row(theme, "Std dev", "Band distance from the middle line.", k.std_dev, 0.1f, 5.0f, 0.05, 1);
        } else if constexpr (std::is_same_v<T, K::Stoch>) {
          indicator_int_row(theme, "%K length", "Bars used to measure the recent range.", k.k_period, 1, 100);
          row_gap();
          indicator_int_row(theme, "%D smoothing", "Signal smoothing for the oscillator.", k.d_period, 1, 50);
          row_gap();
          indicator_int_row(theme, "Internal smoothing", "Additional smoothing applied before plotting.", k.smooth, 1,
                            10);
        } else if constexpr (std::is_same_v<T, K::Keltner>) {
          indicator_int_row(theme, "Basis length", "EMA length used for the channel basis.", k.period, 2, 500);
          row_gap();
          indicator_int_row(theme, "ATR length", "ATR lookback for channel expansion.", k.atr_period, 1, 100);
          row_gap();
          indicator_drag_row(theme, "Multiplier", "Envelope width applied to ATR.", k.multiplier, 0.1f, 10.0f, 0.1, 1);
        } else if constexpr (std::is_same_v<T, K::ParabolicSar>) {
          indicator_drag_row(theme, "Step", "Acceleration factor applied after new extremes.", k.step, 0.001f, 0.5f,
                             0.001, 3);
          row_gap();
          indicator_drag_row(theme, "Max step", "Caps how aggressive the SAR can become.", k.max_step, 0.01f, 1.0f,
                             0.01, 2);
        } else if constexpr (std::is_same_v<T, K::Ichimoku>) {
          indicator_int_row(theme, "Tenkan", "Conversion line lookback.", k.tenkan, 1, 100);
          row_gap();
          indicator_int_row(theme, "Kijun", "Base line lookback.", k.kijun, 1, 200);
          row_gap();
          indicator_int_row(theme, "Senkou B", "Cloud span B lookback.", k.senkou_b, 1, 500);
        } else if constexpr (std::is_same_v<T, K::SuperTrend>) {
          indicator_int_row(theme, "ATR length", "Lookback used by the underlying ATR calculation.", k.period, 1, 100);
          row_gap();
          indicator_drag_row(theme, "Factor", "Trend line distance from price.", k.multiplier, 0.1f, 20.0f, 0.1, 1);
        } else if constexpr (std::is_same_v<T, K::StochRsi>) {
          indicator_int_row(theme, "RSI length", "Base RSI calculation window.", k.rsi_period, 2, 200);
          row_gap();
          indicator_int_row(theme, "Stoch length", "Range length for the stochastic pass.", k.stoch_period, 2, 200);
          row_gap();
          indicator_int_row(theme, "%K smoothing", "Primary line smoothing.", k.k, 1, 10);
          row_gap();
          indicator_int_row(theme, "%D smoothing", "Signal line smoothing.", k.d, 1, 10);
        } else if constexpr (std::is_same_v<T, K::PivotPoints>) {
          // Indexed by the numeric value of PivotType, so the names must stay in the order of its
          // enumerators.
          static constexpr std::array<const char*, 5> names{"Standard", "Fibonacci", "Woodie", "Camarilla", "DeMark"};
          inspector_row(theme, "Pivot model", "Choose the formula used to compute the session levels.", 140, [&] {
            InspectorFieldStyle style(theme);
            const auto cur = static_cast<std::size_t>(k.pivot_type);
            ImGui::SetNextItemWidth(140);
            // A stored value outside the table shows an empty preview instead of reading past the
            // array. EndCombo belongs inside the branch, as ImGui expects it only after BeginCombo
            // has returned true.
            if (ImGui::BeginCombo("##pivot_model", cur < names.size() ? names[cur] : "")) {
              for (std::size_t i = 0; i < names.size(); ++i)
                if (ImGui::Selectable(names[i], i == cur)) k.pivot_type = static_cast<indicators::PivotType>(i);
              ImGui::EndCombo();
            }
          });
        } else if constexpr (std::is_same_v<T, K::ObImbalance>) {
          indicator_drag_row(theme, inspector_text(832, lang), inspector_text(836, lang), k.percentile, 0.1f, 50.0f,
                             0.1, 1);
          // The field stores only values inside 0.1..50; a stored value outside is left as it is.
          row_gap();
          indicator_toggle_row(theme, inspector_text(833, lang), inspector_text(837, lang), k.show_scale_label);
          row_gap();
          indicator_toggle_row(theme, inspector_text(834, lang), inspector_text(838, lang), k.show_plot_label);
        } else if constexpr (std::is_same_v<T, K::Custom>) {
          // Shown for information; a script's inputs are not edited here.
          indicator_info_row(theme, "Custom script", "Open the script editor to change the source.", k.script_id);
        } else {
          indicator_info_row(theme, "Inputs",
                             "This built-in follows its platform defaults and is ready to use immediately.",
                             "No custom inputs");
        }
      },
      params.value);
}

// Paints a fixed sample line with the indicator's colour, width and visibility. It uses no market
// data, so it looks the same for each kind with the same styling.
void live_preview(const ui::ThemeColors& theme, const state::ChartIndicator& ind) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float W = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
  // Reserves the space and moves the layout on. Everything after it is painted over that area from
  // the saved corner and does not affect the layout.
  ImGui::Dummy(ImVec2(W, 62));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float L = p.x, R = p.x + W, T = p.y, B = p.y + 62, C = (T + B) * 0.5f;
  dl->AddRectFilled(ImVec2(L, T), ImVec2(R, B), ui::im(theme.bg0));
  dl->AddRect(ImVec2(L, T), ImVec2(R, B), ui::im(theme.border0), 0.0f, 0, 1.0f);
  // Two faint guide lines at one and two thirds of the height, about 20.7 and 41.3 of the 62.
  for (float f : {1.0f / 3.0f, 2.0f / 3.0f})
    dl->AddLine(ImVec2(L + 12, T + 62 * f), ImVec2(R - 12, T + 62 * f), IM_COL32(255, 255, 255, 14), 1.0f);
  // A hidden indicator is still previewed, but dimmed to alpha 110. The stored colour has no
  // alpha, so it is added here and multiplied in before the colour is converted.
  const kit::Color straight = kit::rgba(ind.color[0], ind.color[1], ind.color[2], ind.visible ? 255 : 110);
  const ImU32 c = ui::im(kit::premultiply(straight));
  // The same limits as the thickness row. They protect the drawing from a stored width outside the
  // range without changing the stored value.
  const float lw = std::clamp(ind.line_width, 0.02f, 6.0f);
  // The end points keep fixed margins while the middle ones scale with the width. At 300 wide the
  // x offsets are 16, 102, 171 and 282, and the y offsets from the top are 44, 37, 23 and 18.
  const ImVec2 pts[4] = {ImVec2(L + 16, B - 18), ImVec2(L + 0.34f * W, C + 6), ImVec2(L + 0.57f * W, C - 8),
                         ImVec2(R - 18, T + 18)};
  dl->AddPolyline(pts, 4, c, ImDrawFlags_None, lw);
  dl->AddCircleFilled(pts[2], 3.5f, c);
  dl->AddCircleFilled(pts[3], 3.5f, c);
  ui::paint_text(dl, ImVec2(L + 12, T + 10), "Live preview", 9.5f, theme.text2);
}

// The style section lays out exactly nine swatches, so changing the number of colours also means
// changing the row width and the position formula there.
constexpr std::array<std::array<std::uint8_t, 3>, 9> kQuickColors{{{41, 98, 255},
                                                                   {38, 166, 154},
                                                                   {239, 83, 80},
                                                                   {255, 152, 0},
                                                                   {171, 71, 188},
                                                                   {0, 188, 212},
                                                                   {124, 179, 66},
                                                                   {255, 202, 40},
                                                                   {255, 255, 255}}};

// Order-book imbalance has an up and a down colour and gets its own rows, then returns early; the
// presets, the line thickness and the preview belong to the other kinds. Both paths end up setting
// ind.color, the indicator's general colour.
void indicator_style_section(const ui::ThemeColors& theme, state::ChartIndicator& ind, ui::Language lang) {
  if (auto* ob = std::get_if<K::ObImbalance>(&ind.params.value)) {
    indicator_color_row(theme, inspector_text(2505, lang), inspector_text(840, lang), ob->up_color);
    // Copied on each pass, so the general colour follows the up colour even when it was changed by
    // something other than the row above.
    ind.color = ob->up_color;
    row_gap();
    indicator_color_row(theme, inspector_text(2506, lang), inspector_text(841, lang), ob->down_color);
    row_gap();
    inspector_row(theme, inspector_text(835, lang), inspector_text(839, lang), 72, [&] {
      if (flat_button(inspector_text(854, lang), theme.text0, theme.bg2, theme.border0, ImVec2(72, 28))) {
        // The stored colours are plain RGB bytes without alpha, so the theme colours have their
        // alpha divided out before the channels are copied.
        const kit::Color bull = kit::unmultiply(theme.bull), bear = kit::unmultiply(theme.bear);
        ob->up_color = {bull.r, bull.g, bull.b};
        ob->down_color = {bear.r, bear.g, bear.b};
        // The copy above ran before this button, so it is repeated here to keep the general colour
        // in step within the same frame.
        ind.color = ob->up_color;
      }
    });
    return;
  }
  // The width is nine swatches of 24 plus eight gaps of 6, which makes 264.
  inspector_row(theme, "Quick colors", "Apply one of the platform-style preset colors instantly.", 9 * 24 + 8 * 6, [&] {
    // Swatch 1 at the right edge.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    for (std::size_t i = 0; i < kQuickColors.size(); ++i) {
      const auto& q = kQuickColors[i];
      // Runs from right to left in steps of 30: the first colour sits 240 from the start and the
      // ninth at 0.
      const ImVec2 p(start.x + (8 - static_cast<float>(i)) * 30, start.y);
      ImGui::SetCursorScreenPos(p);
      ImGui::PushID(static_cast<int>(i));
      // Stored before the comparison below, so the clicked swatch gets its thick outline in the
      // same frame.
      if (ImGui::InvisibleButton("##swatch", ImVec2(24, 24))) ind.color = q;
      ImGui::PopID();
      log_widget_rect(fmt::format("swatch{}", i + 1), p, ImVec2(p.x + 24, p.y + 24));
      ImDrawList* dl = ImGui::GetWindowDrawList();
      dl->AddRectFilled(p, ImVec2(p.x + 24, p.y + 24), IM_COL32(q[0], q[1], q[2], 255));
      const bool same = ind.color == q;
      dl->AddRect(p, ImVec2(p.x + 24, p.y + 24), ui::im(same ? theme.border2 : theme.border0), 0.0f, 0,
                  same ? 2.0f : 1.0f);
    }
  });
  row_gap();
  indicator_color_row(theme, "Custom color", "Dial in an exact color for the primary plotted series.", ind.color);
  row_gap();
  indicator_drag_row(theme, "Line thickness", "Controls the base thickness used for the plotted line work.",
                     ind.line_width, 0.02f, 6.0f, 0.02, 3);
  ui::gap(10, ui::GapSpacing::Inside);
  // Comes last so that it already shows the colour and width set by the rows above.
  live_preview(theme, ind);
}

// Edits the reference levels of an indicator that has its own pane. Both levels accept the same
// range of plus or minus 100000, which leaves room for studies on very different scales. The id
// serves only to make the combo's ImGui name unique.
void pane_guides_section(const ui::ThemeColors& theme, state::IndicatorPaneGuides& g, std::uint32_t id) {
  indicator_toggle_row(theme, "Show guide range", "Draw low/high horizontal reference levels directly inside the pane.",
                       g.visible);
  row_gap();
  indicator_drag_row(theme, "Low guide", "Lower threshold drawn across the indicator pane.", g.low, -100000.0f,
                     100000.0f, 0.5, 2);
  row_gap();
  indicator_drag_row(theme, "High guide", "Upper threshold drawn across the indicator pane.", g.high, -100000.0f,
                     100000.0f, 0.5, 2);
  row_gap();
  // The position is the numeric LineDash value that gets stored, so the order has to match that
  // enum.
  static constexpr std::array<const char*, 3> styles{"Solid", "Dashed", "Dotted"};
  inspector_row(theme, "Guide line style",
                "Pick whether the reference levels render as solid, dashed, or dotted lines.", 120, [&] {
                  InspectorFieldStyle style(theme);
                  const auto cur = static_cast<std::size_t>(g.line_style);
                  ImGui::SetNextItemWidth(120);
                  const std::string combo_id = fmt::format("##indicator_pane_guides_style{}", id);
                  const bool listed = ImGui::BeginCombo(combo_id.c_str(), cur < styles.size() ? styles[cur] : "");
                  // With the list closed, the last item is the combo box itself. Once BeginCombo
                  // has opened the popup, the last item no longer reliably describes the box, so
                  // its rectangle is not logged then.
                  if (!listed) log_widget_rect("Guide line style", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
                  if (listed) {
                    for (std::size_t i = 0; i < styles.size(); ++i) {
                      if (ImGui::Selectable(styles[i], i == cur)) g.line_style = static_cast<drawing::LineDash>(i);
                      if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                    }
                    ImGui::EndCombo();
                  }
                });
  row_gap();
  indicator_drag_row(theme, "Guide thickness", "Adjust the stroke weight for the pane guide levels.", g.line_width,
                     0.1f, 5.0f, 0.05, 2);
}

// Returns the short headline first and the explanation second. Both are string literals, so the
// views stay valid after the call. Kinds without a branch of their own are described as a single
// line.
std::pair<std::string_view, std::string_view> style_profile(const IndicatorKind& kind) {
  return std::visit(
      [](const auto& k) -> std::pair<std::string_view, std::string_view> {
        using T = std::decay_t<decltype(k)>;
        constexpr std::string_view multi = "Multi-line study";
        if constexpr (std::is_same_v<T, K::Ichimoku>)
          return {multi, "Cloud, conversion, base, and lagging lines retain a readable default hierarchy."};
        else if constexpr (std::is_same_v<T, K::Stoch> || std::is_same_v<T, K::StochRsi>)
          return {multi, "Primary and signal lines keep contrast for quick crossover reading."};
        else if constexpr (std::is_same_v<T, K::Bollinger>)
          return {multi, "Plots upper, middle, and lower bands using one shared primary color."};
        else if constexpr (std::is_same_v<T, K::Keltner>)
          return {multi, "Plots a basis plus ATR envelopes with platform-default secondary styling."};
        else if constexpr (std::is_same_v<T, K::Adx>)
          return {multi, "ADX plus DI lines use fixed colors for directional clarity."};
        else if constexpr (std::is_same_v<T, K::Macd> || std::is_same_v<T, K::Ppo>)
          return {multi, "Signal and histogram colors stay standardized so momentum changes remain easy to read."};
        else if constexpr (std::is_same_v<T, K::ParabolicSar>)
          return {"Marker-based overlay", "Plots discrete reversal markers rather than a continuous line."};
        else if constexpr (std::is_same_v<T, K::SuperTrend>)
          return {"Directional trend line",
                  "Automatically flips between bullish and bearish colors based on trend direction."};
        else if constexpr (std::is_same_v<T, K::ObImbalance>)
          return {"Order-book histogram",
                  "Plots signed bid-versus-ask depth from live L2 snapshots around the mid price."};
        else
          return {"Single primary line", "Uses one primary color for the plotted series and legend."};
      },
      kind.value);
}

void rendering_section(const ui::ThemeColors& theme, const IndicatorKind& params, bool in_pane) {
  const auto [value, description] = style_profile(params);
  // The info row takes the explanation before the value, the reverse of the order in the pair.
  indicator_info_row(theme, "Style profile", description, value);
  row_gap();
  if (in_pane)
    indicator_info_row(theme, "Pane", "Uses a dedicated scale so momentum and volume studies do not distort price.",
                       "Indicator pane");
  else
    indicator_info_row(theme, "Pane", "Stays locked to the main chart for overlays and price-based tools.",
                       "Main price pane");
}

// Read-only: placement comes from in_pane and the group from the kind. The description is
// translated, while the group is shown by its English identifier.
void layout_scale_section(const ui::ThemeColors& theme, const IndicatorKind& params, bool in_pane, ui::Language lang) {
  if (in_pane)
    indicator_info_row(theme, "Placement", "Uses its own scale below the main price chart for cleaner reading.",
                       "Separate pane");
  else
    indicator_info_row(theme, "Placement", "Shares the main price pane and moves with the candles.",
                       "Overlay on price");
  row_gap();
  indicator_info_row(theme, "Group", indicator_description(params, lang), indicator_kind_group(params));
}

// Takes the flag by reference. The toggle comes first, so the state row beneath it already shows
// the new value in the frame of the click.
void display_section(const ui::ThemeColors& theme, bool& visible, bool in_pane) {
  indicator_toggle_row(theme, "Show indicator", "Hide the study temporarily without removing it from the chart layout.",
                       visible);
  row_gap();
  if (visible)
    indicator_info_row(theme, "Visibility state", "Rendered on the chart and listed in the active indicators column.",
                       "Visible");
  else
    indicator_info_row(theme, "Visibility state", "Kept in the workspace but not plotted until you turn it back on.",
                       "Hidden");
  row_gap();
  indicator_info_row(theme, "Placement", "Placement follows the indicator type to keep scaling and rendering stable.",
                     in_pane ? "Separate pane" : "Overlay on price");
}

// Frames a title, a description and the given rows in one box. The callbacks passed in capture
// their surroundings by reference, so draw_box has to run them before this call returns.
void section_card(const ui::ThemeColors& theme, std::string_view title, std::string_view description,
                  const std::function<void()>& rows) {
  draw_box(BoxStyle{12, 12, 12, 12, theme.bg0, theme.border0}, [&] {
    // A wrap position of 0 wraps at the right edge of the window's content. It is popped before
    // the rows so that their own text is laid out without it.
    ImGui::PushTextWrapPos(0);
    menu_text(title, 9.0f, theme.text3);
    ui::gap(2, ui::GapSpacing::Inside);
    menu_text(description, 9.0f, theme.text2);
    ImGui::PopTextWrapPos();
    ui::gap(10, ui::GapSpacing::Inside);
    rows();
  });
}

// Hiding flips the flag directly and can be undone, while removal is merely requested through the
// actions. The same two choices are offered in the header, and both places write the same fields.
void actions_section(const ui::ThemeColors& theme, state::ChartIndicator& ind, IndicatorModalActions& actions,
                     ui::Language lang) {
  if (flat_button(ind.visible ? "Hide from chart" : "Show on chart", theme.text0, theme.bg2, theme.border0,
                  ImVec2(126, 32), 10.0f))
    ind.visible = !ind.visible;
  ImGui::SameLine(0, 8);
  if (flat_button(inspector_text(2502, lang), kInspectorWhite, theme.bear, theme.bear, ImVec2(138, 32), 10.0f))
    actions.remove_indicator = ind.id;
}

}  // namespace

// The caller owns the tab number, so the chosen tab survives from frame to frame and is not tied
// to one indicator. Values other than 0 and 1 show the Visibility body.
void draw_indicator_inspector(const ui::ThemeColors& theme, state::ChartIndicator& ind, IndicatorModalActions& actions,
                              std::uint8_t& tab) {
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  // Displays narrower than 720 get a taller minimum. With 500 of height available, a wide display
  // uses 492, but a narrow one uses 560 and so extends past the available region.
  const float floor = ImGui::GetIO().DisplaySize.x < 720.0f ? 560.0f : 300.0f;
  const float min_h = std::max(ImGui::GetContentRegionAvail().y - 8.0f, floor);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushID("indicator_inspector");
  // Header: summary on the left, REMOVE and HIDE / SHOW on the right.
  ImGui::BeginGroup();
  // Keeps the summary clear of the buttons on the right, which take 64 + 4 + 78 = 146 of the 160
  // set aside. In a very narrow inspector the text still gets 120.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(width - 160.0f, 120.0f));
  menu_text(inspector_text(2501, lang), 10.0f, theme.accent);
  ui::gap(3, ui::GapSpacing::Inside);
  menu_text(indicator_short_label(ind.params), 14.0f, theme.text0);
  menu_text(indicator_description(ind.params, lang), 9.5f, theme.text2);
  ui::gap(4, ui::GapSpacing::Inside);
  const std::string status =
      fmt::format("{}  \u00B7  {}  \u00B7  {}", kit::ascii_upper(indicator_kind_group(ind.params)),
                  ind.in_pane ? "SEPARATE PANE" : "OVERLAY", ind.visible ? "VISIBLE" : "HIDDEN");
  menu_text(status, 9.0f, ind.visible ? theme.text2 : theme.bear);
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  // After EndGroup the last item is the whole group, so this is the height of the summary
  // including its wrapped lines.
  const float header_h = ImGui::GetItemRectSize().y;
  // The buttons are placed by moving the cursor back up beside the summary. This saved position
  // lets the layout continue below the summary afterwards.
  const ImVec2 after_header = ImGui::GetCursorScreenPos();
  // Centres the 28 high buttons on the summary: a height of 60 puts them 16 below the top. A
  // summary lower than the buttons leaves them at the top edge, not above it.
  ImGui::SetCursorScreenPos(ImVec2(start.x + width - 78 - 4 - 64, start.y + std::max(header_h - 28, 0.0f) * 0.5f));
  // The status line has already been painted, so it shows the new state from the next frame.
  if (flat_button(ind.visible ? "HIDE" : "SHOW", theme.text1, theme.bg1, theme.border0, ImVec2(64, 28)))
    ind.visible = !ind.visible;
  ImGui::SameLine(0, 4);
  if (flat_button("REMOVE", theme.bear, theme.bg1, theme.border0, ImVec2(78, 28))) actions.remove_indicator = ind.id;
  ImGui::SetCursorScreenPos(after_header);
  ui::gap(10, ui::GapSpacing::Inside);
  menu_separator(theme, 6);
  ui::gap(6, ui::GapSpacing::Inside);
  // Tabs.
  static constexpr std::array<std::string_view, 3> tabs{"Inputs", "Style", "Visibility"};
  for (std::uint8_t i = 0; i < 3; ++i) {
    if (i) ImGui::SameLine();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::PushID(i);
    // The click is stored before the selection test, so the clicked tab is painted as selected
    // straight away.
    if (ImGui::InvisibleButton("##tab", ImVec2(86, 26))) tab = i;
    log_widget_rect(tabs[i], p, ImVec2(p.x + 86, p.y + 26));
    ImGui::PopID();
    const bool sel = tab == i;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 q(p.x + 86, p.y + 26);
    // The accent is turned back into a straight colour before it gets its low alpha, then
    // multiplied again for drawing. Setting the alpha on an already multiplied colour would give
    // the wrong tint.
    if (sel)
      dl->AddRectFilled(p, q, ui::im(kit::premultiply(kit::at_alpha(kit::unmultiply(theme.accent), 18))));
    else if (ImGui::IsItemHovered())
      dl->AddRectFilled(p, q, ui::im(theme.bg0));
    const ImVec2 ts = ui::measure_text(tabs[i], 9.8f);
    ui::paint_text(dl, ImVec2(p.x + (86 - ts.x) * 0.5f, p.y + (26 - ts.y) * 0.5f), tabs[i], 9.8f,
                   sel ? theme.text0 : theme.text2);
    dl->AddLine(ImVec2(p.x, q.y - 1), ImVec2(q.x, q.y - 1), ui::im(sel ? theme.accent : theme.border0),
                sel ? 2.0f : 1.0f);
  }
  ui::gap(10, ui::GapSpacing::Inside);
  // Gives the body what the header and tabs have left of the minimum height: 492 less 130 used
  // leaves 362. It does not go below 64.
  const float body_h = std::max(min_h - (ImGui::GetCursorScreenPos().y - start.y), 64.0f);
  // Adds the indicator's id to the names inside, so scroll position and field state are kept per
  // indicator. The three tabs use the same child name and therefore share one scroll position.
  ImGui::PushID(static_cast<int>(ind.id));
  ImGui::BeginChild("inspector_tab_body", ImVec2(std::max(width, 64.0f), body_h), false);
  auto gap = [] { ui::gap(12, ui::GapSpacing::Inside); };
  if (tab == 0) {
    section_card(theme, "Primary inputs", "Live inputs. Changes apply directly to the selected study.",
                 [&] { indicator_inputs_section(theme, ind.params, lang); });
    gap();
    section_card(theme, "Layout & scale", "The modal mirrors how the study is rendered in the workspace.",
                 [&] { layout_scale_section(theme, ind.params, ind.in_pane, lang); });
  } else if (tab == 1) {
    section_card(theme, "Series style", "Adjust the primary study color and review how it will read on the chart.",
                 [&] { indicator_style_section(theme, ind, lang); });
    // Guide levels are drawn inside an indicator's own pane, so the card is left out for overlays
    // on the price.
    if (ind.in_pane) {
      gap();
      section_card(theme, "Pane guide range", "Configure optional low and high guide levels for pane-based indicators.",
                   [&] { pane_guides_section(theme, ind.pane_guides, ind.id); });
    }
    gap();
    section_card(theme, "Rendering",
                 "Complex studies keep their secondary lines and fills on standard platform defaults.",
                 [&] { rendering_section(theme, ind.params, ind.in_pane); });
  } else {
    section_card(theme, "Display", "Control whether the study is rendered without changing its saved settings.",
                 [&] { display_section(theme, ind.visible, ind.in_pane); });
    gap();
    section_card(theme, "Actions", "Use these when the study should leave the current chart completely.",
                 [&] { actions_section(theme, ind, actions, lang); });
  }
  ImGui::EndChild();
  // Closes the two ID scopes in reverse order, first the indicator's and then the inspector's.
  // Both pops must run on every path, or the IDs of whatever is drawn next would change.
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace korvane::chart::indicator_menu
