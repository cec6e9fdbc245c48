#include "korvane-app/windows/stocks/stocks_widgets.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

namespace {

std::uint8_t stocks_channel(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

ui::Color stocks_from_style(const ImVec4& v) {
  return kit::rgba(stocks_channel(v.x * 255.0f), stocks_channel(v.y * 255.0f), stocks_channel(v.z * 255.0f), 255);
}

}  // namespace

ui::Color stocks_mix(ui::Color a, float wa, ui::Color b) {
  const float wb = 1.0f - wa;
  return kit::rgba(stocks_channel(a.r * wa + b.r * wb), stocks_channel(a.g * wa + b.g * wb),
                   stocks_channel(a.b * wa + b.b * wb), 255);
}

StocksPalette stocks_palette(ui::Color text, ui::Color text_muted, ui::Color base_bg, ui::Color accent) {
  text.a = text_muted.a = base_bg.a = accent.a = 255;
  StocksPalette p;
  p.text = text;
  p.text_muted = text_muted;
  p.text_soft = stocks_mix(text, 0.65f, text_muted);
  p.base_bg = base_bg;
  p.card_fill = stocks_mix(text, 0.04f, base_bg);
  p.card_fill_alt = stocks_mix(text, 0.10f, base_bg);
  p.card_stroke = stocks_mix(text, 0.18f, base_bg);
  p.accent = accent;
  p.positive = kit::rgba(80, 200, 120);
  p.negative = kit::rgba(232, 92, 100);
  p.warning = kit::rgba(240, 180, 80);
  return p;
}

StocksPalette stocks_palette_from_style(const ui::ThemeColors& theme) {
  const ImGuiStyle& s = ImGui::GetStyle();
  return stocks_palette(stocks_from_style(s.Colors[ImGuiCol_Text]), stocks_from_style(s.Colors[ImGuiCol_TextDisabled]),
                        stocks_from_style(s.Colors[ImGuiCol_WindowBg]), theme.accent);
}

std::string format_financial_figure(double x) {
  const double a = std::abs(x);
  if (a >= 1e12) return fmt::format("{:.2f}T", x / 1e12);
  if (a >= 1e9) return fmt::format("{:.2f}B", x / 1e9);
  if (a >= 1e6) return fmt::format("{:.2f}M", x / 1e6);
  if (a >= 1e3) return fmt::format("{:.1f}K", x / 1e3);
  return fmt::format("{:.0f}", x);
}

std::string format_statement_figure(std::optional<double> x) {
  if (!x) return std::string(kDash);
  const double a = std::abs(*x);
  if (a >= 1e9) return fmt::format("{:.2f}B", *x / 1e9);
  if (a >= 1e6) return fmt::format("{:.2f}M", *x / 1e6);
  if (a >= 1e3) return fmt::format("{:.2f}K", *x / 1e3);
  return fmt::format("{:.4f}", *x);
}

std::string format_fixed(std::optional<double> x, int decimals) {
  if (!x) return std::string(kDash);
  return fmt::format("{:.{}f}", *x, decimals);
}

std::string format_percent(std::optional<double> fraction) {
  if (!fraction) return std::string(kDash);
  return fmt::format("{:.2f}%", *fraction * 100.0);
}

std::string text_or_dash(const std::optional<std::string>& t) { return t ? *t : std::string(kDash); }

std::string stocks_upper(std::string_view text) { return kit::to_upper(text); }

// The frame is a child window sized from the content height measured in the previous frame,
// so its fill can be painted behind it and its content gets the frame's width.
StocksFrame::StocksFrame(std::string_view id, ui::Color fill, ui::Color stroke, float rounding, ImVec2 margin)
    : margin_(margin) {
  ImGui::PushID(id.data(), id.data() + id.size());
  id_ = ImGui::GetID("frame");
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const float h = std::max(storage->GetFloat(id_, 2 * margin.y + 1), 1.0f);
  min_ = ImGui::GetCursorScreenPos();
  width_ = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min_, ImVec2(min_.x + width_, min_.y + h), ui::im(fill), rounding);
  dl->AddRect(min_, ImVec2(min_.x + width_, min_.y + h), ui::im(stroke), rounding, 0, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  open_ = ImGui::BeginChild(id_, ImVec2(width_, h), false,
                            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

StocksFrame::~StocksFrame() {
  // Content height: from the child's top to the last item, plus the bottom margin.
  const float used = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + margin_.y;
  ImGui::EndChild();
  if (open_) ImGui::GetStateStorage()->SetFloat(id_, std::max(used, 2 * margin_.y));
  ImGui::PopID();
}

void stocks_wrap_before(float width) {
  // The caller's SameLine already placed the cursor after the previous item and its spacing.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (ImGui::GetCursorScreenPos().x + width > right && ImGui::GetCursorPosX() > ImGui::GetCursorStartPos().x + 1)
    ImGui::NewLine();
}

void stocks_label(std::string_view text, float size, ui::Color colour, bool strong) {
  ui::text_at_size(text, size, colour, strong ? ui::FontFamily::Bold : ui::FontFamily::Proportional);
}

void stocks_card_title(std::string_view title, const StocksPalette& p) {
  if (title.empty()) return;
  stocks_label(title, 10, p.text_muted, true);
  ui::gap(8 - ImGui::GetStyle().ItemSpacing.y);
}

void stocks_caption_label(ui::Color colour, std::string_view text) {
  ui::FontScope font(11.5f);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(ui::im(colour)));
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void stocks_spinner(float size, ui::Color colour) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float line = ImGui::GetFrameHeight();
  ImGui::Dummy(ImVec2(size, std::max(size, line)));
  const ImVec2 c(pos.x + size * 0.5f, pos.y + std::max(size, line) * 0.5f);
  const float start = static_cast<float>(ImGui::GetTime() * 6.0);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(c, size * 0.5f - 1.0f, start, start + 4.2f, 20);
  dl->PathStroke(ui::im(colour), 0, 2.0f);
}

void stocks_loading_row(const StocksPalette& p, std::string_view message) {
  stocks_spinner(13, p.text_muted);
  ImGui::SameLine(0, 8);
  ImGui::AlignTextToFramePadding();
  stocks_label(message, 11.5f, p.text_muted);
}

void stocks_grid_header_row(ui::Color colour, const std::vector<std::string_view>& titles) {
  ImGui::TableNextRow();
  for (std::string_view t : titles) {
    ImGui::TableNextColumn();
    stocks_label(stocks_upper(t), 9.5f, colour, true);
  }
}

bool stocks_begin_grid(std::string_view id, int columns, ImVec2 spacing, bool striped, float column_width) {
  // Without borders the space between two columns is twice the cell padding.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(spacing.x * 0.5f, spacing.y * 0.5f));
  const std::string sid(id);
  const bool fixed = column_width > 0;
  ImGuiTableFlags flags = fixed ? ImGuiTableFlags_SizingFixedFit : ImGuiTableFlags_SizingStretchSame;
  if (striped) flags |= ImGuiTableFlags_RowBg;
  const bool open = ImGui::BeginTable(sid.c_str(), columns, flags);
  if (open && fixed)
    for (int c = 0; c < columns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, column_width);
  ImGui::PopStyleVar();
  return open;
}

void stocks_end_grid() { ImGui::EndTable(); }

void stocks_grid_cell(std::string_view text, ui::Color colour, float size, bool strong) {
  ImGui::TableNextColumn();
  stocks_label(text, size, colour, strong);
}

void stocks_grid_default_cell(std::string_view text, bool strong) {
  ImGui::TableNextColumn();
  if (strong) {
    ui::FontScope f(12.0f, ui::FontFamily::Bold);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
  } else {
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
  }
}

bool stocks_chip(const StocksPalette& p, std::string_view label, bool selected, bool compact,
                 std::string_view hover_text) {
  const float size = compact ? 10.5f : 11.5f;
  const ImVec2 margin = compact ? ImVec2(7, 2) : ImVec2(12, 4);
  const float after = compact ? 4.0f : 6.0f;
  const ImVec2 ts = ui::measure_text(label, size, ui::FontFamily::Bold);
  const ImVec2 box(ts.x + 2 * margin.x, ts.y + 2 * margin.y);
  stocks_wrap_before(box.x);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::PushID(label.data(), label.data() + label.size());
  const bool clicked = ImGui::InvisibleButton("chip", box);
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (!hover_text.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(hover_text.size()), hover_text.data());
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 max(pos.x + box.x, pos.y + box.y);
  dl->AddRectFilled(pos, max, ui::im(selected ? stocks_mix(p.card_fill, 0.65f, p.accent) : p.card_fill), 14);
  dl->AddRect(pos, max, ui::im(selected ? p.accent : p.card_stroke), 14, 0, 1.0f);
  ui::paint_text(dl, ImVec2(pos.x + margin.x, pos.y + margin.y), label, size,
                 selected ? kit::rgba(255, 255, 255) : p.text_soft, ui::FontFamily::Bold);
  ImGui::SameLine(0, after);
  return clicked;
}

void stocks_kpi_grid(const StocksPalette& p, const std::vector<std::pair<std::string, std::string>>& pairs,
                     std::string_view id) {
  if (pairs.empty()) return;
  // Columns as wide as the cells, so the cells stand 20 points apart at any width.
  if (!stocks_begin_grid(id, 3, ImVec2(20, 10), false, 140)) return;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i % 3 == 0) ImGui::TableNextRow();
    ImGui::TableNextColumn();
    // Every cell is the same fixed size, whatever its texts.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::BeginChild("kpi_cell", ImVec2(140, 36), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
      stocks_label(pairs[i].first, 9.5f, p.text_muted);
      stocks_label(pairs[i].second, 12.5f, p.text, true);
    }
    ImGui::EndChild();
    ImGui::PopID();
  }
  // The last row is completed with empty cells.
  for (std::size_t i = pairs.size(); i % 3 != 0; ++i) {
    ImGui::TableNextColumn();
    ImGui::TextUnformatted("");
  }
  stocks_end_grid();
}

}  // namespace korvane::windows
