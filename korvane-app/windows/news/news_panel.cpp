/*
 * Shows news headlines for a list of symbols, fetches them in the background and keeps the filter
 * in the saved settings. Each frame first takes in changed settings and finished results, then
 * lets the followed chart symbol and the header controls alter the filter or start a fetch, and
 * finally draws the rows and stores what changed. NewsState carries everything between frames. All
 * fetches go through start_news_fetch, which allows one at a time, and results come back through
 * the job that poll_news_fetch reads. Clicks on articles leave as requests instead of being acted
 * on here.
 */
#include "korvane-app/windows/news/news_panel.h"

#include "korvane-core/net/runtime.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/requests.h"
#include "korvane-app/state/sections.h"
#include "korvane-app/state/settings_snapshot.h"
#include "korvane-app/ui/icon_glyphs.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/job_status.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/saved_panel_state.h"
#include "korvane-core/feed/twelvedata/vendor_runtime.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

namespace {

constexpr auto kNewsFollowDelay = std::chrono::seconds(10);
constexpr auto kNewsRefresh = std::chrono::seconds(300);
constexpr std::uint32_t kNewsStep = 50, kNewsMax = 200;

// An injected clock takes precedence, so the follow delay and the refresh interval obey the same
// time source as the services.
std::chrono::steady_clock::time_point news_now(const panels::PanelContext& ctx) {
  return ctx.services.clock ? ctx.services.clock->now_mono() : std::chrono::steady_clock::now();
}

// Takes over the saved filter only when the stored section differs from the one last seen;
// otherwise it would overwrite the user's edits on every frame.
void news_read_saved(const panels::PanelContext& ctx, NewsState& st) {
  const state::SettingsSnapshot* saved = ctx.services.saved_settings;
  if (!saved || !saved->news || saved->news == st.saved_seen) return;
  // Recorded before parsing, so a section that cannot be read is not parsed again each frame.
  st.saved_seen = saved->news;
  if (auto r = state::read_news_state(*saved->news, kit::JsonSource::Tree)) {
    st.symbol_filter = r->symbol_filter;
    st.follow_active_chart = r->follow_active_chart;
    // Marks the values as already stored, so news_store_changes does not write back what was just
    // read.
    st.saved_values = std::pair(st.symbol_filter, st.follow_active_chart);
  }
}

// Compares the filter and the follow flag with the last stored pair and pushes a request only on a
// difference. The first pass just records the pair if both still have their defaults.
void news_store_changes(panels::PanelContext& ctx, NewsState& st) {
  const std::pair<std::string, bool> now(st.symbol_filter, st.follow_active_chart);
  if (st.saved_values == now) return;
  const bool first = !st.saved_values;
  st.saved_values = now;
  if (first && now.first.empty() && !now.second) return;  // nothing saved and nothing changed yet
  kit::JsonValue v = state::news_state_to_value({now.first, now.second});
  // Remembering the written section keeps news_read_saved from treating it as an outside change
  // when it comes back through the settings.
  st.saved_seen = v;
  ctx.requests.push(StoreSavedSection{SavedSection::News, 0, std::move(v)});
}

// Copies the active chart's symbol into the filter after a delay, so flicking through charts does
// not start a fetch for each one. If B appears at 0 s and C replaces it at 6 s, the timer restarts
// and C is taken at about 16 s.
void news_follow(panels::PanelContext& ctx, NewsState& st, std::chrono::steady_clock::time_point now) {
  if (!st.follow_active_chart) {
    st.pending_follow_symbol.reset();
    return;
  }
  const std::optional<std::string> s =
      ctx.services.active_chart_symbol ? ctx.services.active_chart_symbol() : std::nullopt;
  // A symbol already followed is left alone, so a filter typed by hand stays until the chart
  // changes to another symbol.
  if (!s || s == st.last_followed_symbol) return;
  if (st.pending_follow_symbol != s) {
    st.pending_follow_symbol = s;
    st.pending_follow_since = now;
  }
  if (now - st.pending_follow_since >= kNewsFollowDelay) {
    st.symbol_filter = *s;
    st.last_followed_symbol = s;
    st.pending_follow_symbol.reset();
    start_news_fetch(st, ctx.services.vendor, now);
  }
}

void news_header(panels::PanelContext& ctx, NewsState& st, std::size_t count,
                 std::chrono::steady_clock::time_point now) {
  const ui::ThemeColors& c = ctx.theme;
  ImGui::AlignTextToFramePadding();
  ui::text_at_size("NEWS", 10.0f, c.text2);
  ImGui::SameLine();
  ui::text_at_size(fmt::format("({})", count), 10.0f, c.text3);
  ImGui::SameLine(0, 8);
  const ui::WidgetResponse filter =
      ui::text_input("news_filter", st.symbol_filter, {"AAPL,MSFT (blank = market)", 180.0f, 12.0f, true, 0});
  // A single-line field gives up focus on Enter, so both conditions together tell Enter from a
  // click elsewhere, which must not start a fetch.
  if (filter.lost_focus && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false)))
    start_news_fetch(st, ctx.services.vendor, now);
  ImGui::SameLine(0, 4);
  const bool was_following = st.follow_active_chart;
  ImGui::Checkbox("Follow active chart##news_follow", &st.follow_active_chart);
  // Forgetting the symbol lets the current chart be followed again when the box is ticked later.
  if (was_following && !st.follow_active_chart) st.last_followed_symbol.reset();

  const bool loading = st.fetch.running();
  // Only the part from ### on forms the ImGui ID, so the button stays the same widget while its
  // text changes.
  const char* refresh = loading ? KORVANE_GLYPH_REFRESH " Refreshing\xE2\x80\xA6###news_refresh"
                                : KORVANE_GLYPH_REFRESH " Refresh###news_refresh";
  // The label announces the count the click will request: 50 headlines show +50 → 100, and at 200
  // the limit is shown instead. Capping before adding keeps the target from passing 200.
  const std::string older = st.headline_count >= kNewsMax
                                ? fmt::format("Older (max {})###news_older", kNewsMax)
                                : fmt::format(KORVANE_GLYPH_CARET_DOWN " Older (+{} \xE2\x86\x92 {})###news_older",
                                              kNewsStep, std::min(st.headline_count, kNewsMax - kNewsStep) + kNewsStep);
  const ImGuiStyle& style = ImGui::GetStyle();
  // Measures both buttons without their ID suffixes, adding padding on two sides of each and the 4
  // px gap between them. The width is needed before drawing in order to align them to the right.
  const float w = ImGui::CalcTextSize(refresh, nullptr, true).x + ImGui::CalcTextSize(older.c_str(), nullptr, true).x +
                  style.FramePadding.x * 4 + 4;
  const float controls = panel_header_controls_width(ctx);
  // Right-aligned after the filter and the checkbox, or on a line of their own when they do not fit there.
  const float right_x = ImGui::GetWindowContentRegionMax().x - controls - 8 - w;
  if (right_x >= after_last_item(8))
    ImGui::SameLine(right_x);
  else
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right_x));
  ImGui::BeginDisabled(loading || st.headline_count >= kNewsMax);
  if (ImGui::Button(older.c_str())) {
    st.headline_count = std::min(st.headline_count + kNewsStep, kNewsMax);
    start_news_fetch(st, ctx.services.vendor, now);
  }
  ImGui::EndDisabled();
  // The flag lets the tooltip appear while the button is disabled as well.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("Request more headlines on the next fetch. Useful for digging back further than the default 50.");
  ImGui::SameLine(0, 4);
  ImGui::BeginDisabled(loading);
  if (ImGui::Button(refresh)) {
    // Refresh drops back to the first 50 headlines, undoing earlier clicks on Older.
    st.headline_count = kNewsStep;
    start_news_fetch(st, ctx.services.vendor, now);
  }
  ImGui::EndDisabled();
  if (controls > 0) {
    ImGui::SameLine(0, 8);
    panel_header_controls(ctx, "news");
  }
}

void news_rows(panels::PanelContext& ctx, const std::vector<NewsItem>& items) {
  const ui::ThemeColors& c = ctx.theme;
  const std::int64_t now_ms =
      ctx.services.clock ? ctx.services.clock->now_unix_ms() : kit::system_clock()->now_unix_ms();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const NewsItem& n = items[i];
    // Titles can repeat and every row has the same Jump button, so the index makes the IDs unique.
    ImGui::PushID(static_cast<int>(i));
    const std::optional<std::int64_t> t = n.published ? twelvedata::news_time_key_ms(*n.published) : std::nullopt;
    {
      ui::FontScope font(11.5f, ui::FontFamily::Bold);
      ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text0));
      // Leaves 200 px for the age and publisher but never wraps narrower than 120 px. The wrap
      // position is relative to the window, hence the added cursor position; 700 px of free width
      // wraps the title at 500.
      ImGui::PushTextWrapPos(std::max(ImGui::GetContentRegionAvail().x - 200.0f, 120.0f) + ImGui::GetCursorPosX());
      ImGui::TextUnformatted(n.title.empty() ? "(untitled)" : n.title.c_str());
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
    }
    if (ImGui::IsItemHovered()) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      ImGui::SetTooltip("Click to open article");
    }
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) ctx.requests.push(panels::OpenUrl{n.link});
    ImGui::SameLine();
    const std::string meta =
        fmt::format("{} \xC2\xB7 {}", news_age_text(t, now_ms), n.publisher ? *n.publisher : std::string("?"));
    const float meta_w = ui::measure_text(meta, 9.5f).x;
    // Without a usable publication time there is no Jump button and no space is reserved for it.
    // Otherwise the 6 px match the gap placed before the button.
    const float jump_w = t ? ui::measure_text("Jump", 9.5f).x + ImGui::GetStyle().FramePadding.x * 2 + 6 : 0;
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - meta_w - jump_w));
    ui::text_at_size(meta, 9.5f, c.text3);
    if (t) {
      ImGui::SameLine(0, 6);
      bool jump = false;
      {
        ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text2));
        ui::FontScope font(9.5f);
        jump = ImGui::SmallButton("Jump##news_jump");
        ImGui::PopStyleColor();
      }
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip(
            "Retarget linked chart / DOM / Order Book to this article's symbol and scroll to the published candle.");
      if (jump) {
        // The first related ticker becomes the target; an article without tickers sends the time
        // alone.
        std::optional<std::string> sym;
        if (!n.related_tickers.empty()) sym = n.related_tickers.front();
        ctx.requests.push(NewsJump{*t, sym});
      }
    }
    if (!n.related_tickers.empty()) {
      for (std::size_t k = 0; k < n.related_tickers.size(); ++k) {
        if (k > 0) ImGui::SameLine();
        ui::text_at_size("#" + n.related_tickers[k], 9.5f, c.text2);
      }
    }
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::Separator();
    ImGui::PopID();
  }
}

}  // namespace

// Splits at commas, trims and upper-cases each piece and drops blank ones: "aapl, ,msft" gives
// AAPL and MSFT. Duplicates and their order are kept, and a blank filter gives an empty list.
std::vector<std::string> news_filter_symbols(std::string_view filter) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= filter.size()) {
    const std::size_t comma = filter.find(',', start);
    const std::string_view piece = filter.substr(start, comma == std::string_view::npos ? filter.npos : comma - start);
    std::string s = kit::to_upper(kit::trim(piece));
    if (!s.empty()) out.push_back(std::move(s));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Each unit is rounded down: 59,999 ms reads "59s ago", 60,000 ms "1m ago", and 90 minutes "1h
// ago". A time ahead of the clock reads "just now", and a missing one shows a dash.
std::string news_age_text(std::optional<std::int64_t> published_ms, std::int64_t now_ms) {
  if (!published_ms) return "\xE2\x80\x94";
  const std::int64_t a = now_ms - *published_ms;
  if (a < 0) return "just now";
  if (a <= 59'999) return fmt::format("{}s ago", a / 1000);
  if (a <= 3'599'999) return fmt::format("{}m ago", a / 60'000);
  if (a <= 86'399'999) return fmt::format("{}h ago", a / 3'600'000);
  return fmt::format("{}d ago", a / 86'400'000);
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references to the caller's locals would dangle after the first suspension.
net::Task<void> news_fetch_task(std::vector<std::string> symbols, std::uint32_t total,
                                kit::JobReporter<std::vector<NewsItem>> job) {
  auto got = co_await twelvedata::news_fetch(std::move(symbols), total);
  if (got)
    job.send(std::move(*got));
  else
    job.fail("News: " + got.error().to_string());
}

// Each batch replaces the whole list, so the newest wins. A failed fetch sends no batch and the
// earlier headlines remain.
void poll_news_fetch(NewsState& st) {
  for (std::vector<NewsItem>& items : st.fetch.poll()) st.items = std::move(items);
}

void start_news_fetch(NewsState& st, const twelvedata::TwelvedataRuntime* vendor,
                      std::chrono::steady_clock::time_point now) {
  if (st.fetch.running()) return;
  std::vector<std::string> symbols = news_filter_symbols(st.symbol_filter);
  const std::uint32_t total = std::clamp<std::uint32_t>(st.headline_count, kNewsStep, kNewsMax);
  // The job starts before the vendor check so that a missing configuration is reported through the
  // same status line as any other failure.
  kit::JobReporter<std::vector<NewsItem>> job = st.fetch.start();
  if (!vendor || !vendor->handle) {
    job.fail(kNewsNotConfigured);
    return;
  }
  vendor->handle->spawn(news_fetch_task(std::move(symbols), total, std::move(job)), "news fetch");
  // Counted from the start of the fetch, not its end, so a failed one also waits for the interval
  // before the automatic retry.
  st.last_fetch = now;
}

void draw_news_panel(panels::PanelContext& ctx) {
  NewsState& st = ctx.state<NewsState>();
  const ui::ThemeColors& c = ctx.theme;
  const auto now = news_now(ctx);
  news_read_saved(ctx, st);
  ImGui::PushID("news");
  poll_news_fetch(st);
  news_follow(ctx, st, now);
  news_header(ctx, st, st.items.size(), now);
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
  // The first fetch starts by itself, and later ones 300 s after the last start. Without a vendor
  // nothing is tried automatically, as the attempt would fail again on each frame.
  if (ctx.services.vendor && !st.fetch.running() && (!st.last_fetch || now - *st.last_fetch >= kNewsRefresh))
    start_news_fetch(st, ctx.services.vendor, now);
  const kit::JobStatus job = st.fetch.status();
  if (ui::job_status_line("news_fetch", job, c)) st.fetch.cancel();
  if (job.running || job.failure) ImGui::Dummy(ImVec2(0, 4));
  const std::vector<NewsItem>& items = st.items;
  if (items.empty()) {
    if (!st.fetch.running()) {
      ImGui::Dummy(ImVec2(0, 20));
      const std::string_view empty = "No news yet. Type a symbol or press Refresh.";
      const ImVec2 m = ui::measure_text(empty, 11.0f);
      const ImVec2 avail = ImGui::GetContentRegionAvail();
      ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + std::max(0.0f, (avail.x - m.x) * 0.5f),
                                 ImGui::GetCursorPosY() + std::max(0.0f, (avail.y - m.y) * 0.5f)));
      ui::text_at_size(empty, 11.0f, c.text3);
    }
  } else {
    if (ImGui::BeginChild("news_rows", ImVec2(0, 0))) news_rows(ctx, items);
    // ImGui requires EndChild even when BeginChild returns false.
    ImGui::EndChild();
  }
  ImGui::PopID();
  // Comes last so that changes made by following or by the header are stored in the same frame.
  news_store_changes(ctx, st);
}

}  // namespace korvane::windows
