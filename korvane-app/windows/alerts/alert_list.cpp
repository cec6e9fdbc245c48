/*
 * Classifies, filters and labels alert records, and turns user actions on them into change values
 * that are returned to the caller rather than stored here. The current time comes in as now_ms, so
 * results depend on the arguments, apart from the random id a duplicate gets. An edit starts in
 * load_edit_form, may be altered by toggle_channel_chip and set_expiry_from_now, is validated by
 * check_expiry, and becomes a patch in apply_edit_form, which takes the checked expiry as a
 * separate argument. Formatting and form loading share one UTC splitter that yields nothing
 * outside the supported years, and its callers each choose their own fallback.
 */
#include "korvane-app/windows/alerts/alert_list.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "korvane-app/alerts/alert_payload_writer.h"
#include "korvane-core/kit/json_value.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

namespace alert_list_detail {

struct UtcParts {
  std::int64_t year;
  unsigned month, day, hour, minute, second;
};

// For -1 ms the division gives second 0 with a negative remainder, so the second becomes -1; that
// in turn borrows a day, giving day -1 and 86399 seconds: 1969-12-31 23:59:59.
std::optional<UtcParts> alert_list_utc_parts(std::int64_t ms) {
  // Floor division, so times before 1970 land on the right day.
  std::int64_t secs = ms / 1000;
  if (ms % 1000 < 0) --secs;
  std::int64_t days = secs / 86400;
  std::int64_t rem = secs % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  const kit::CivilDate d = kit::civil_from_days(days);
  // The year is tested before any field is handed out, so callers must handle an empty result.
  if (d.year < kit::kMinYear || d.year > kit::kMaxYear) return std::nullopt;
  return UtcParts{d.year,
                  d.month,
                  d.day,
                  static_cast<unsigned>(rem / 3600),
                  static_cast<unsigned>(rem % 3600 / 60),
                  static_cast<unsigned>(rem % 60)};
}

std::string alert_list_lower(std::string_view s) { return kit::ascii_lower(s); }

// The pointer refers into the caller's vector and dies when that vector grows or loses elements.
const AlertRecord* alert_list_find(const std::vector<AlertRecord>& alerts, const Uuid& id) {
  auto it = std::ranges::find(alerts, id, &AlertRecord::id);
  return it == alerts.end() ? nullptr : &*it;
}

}  // namespace alert_list_detail

// An alert without an expiry never expires, and one expiring at 1000 is still live at 1000 and
// expired at 1001.
bool alert_expired(const AlertRecord& a, std::int64_t now_ms) { return a.expires_at && now_ms > *a.expires_at; }

AlertChipCounts alert_chip_counts(std::span<const AlertRecord> alerts, std::int64_t now_ms) {
  AlertChipCounts c;
  c.all = alerts.size();
  for (const AlertRecord& a : alerts) {
    // The order of the tests decides the bucket: a disabled alert that has fired counts as
    // disabled, and an active one that fired and then passed its expiry counts as fired.
    if (!a.active)
      ++c.disabled;
    else if (a.triggered)
      ++c.fired;
    else if (alert_expired(a, now_ms))
      ++c.disabled;
    else
      ++c.armed;
  }
  return c;
}

// The two numbers need not add up to the list size: a disabled alert that has not fired is in
// neither, while a fired one counts even when disabled.
std::pair<std::size_t, std::size_t> alert_header_counts(std::span<const AlertRecord> alerts) {
  std::size_t armed = 0, fired = 0;
  for (const AlertRecord& a : alerts) {
    if (a.active && !a.triggered) ++armed;
    if (a.triggered) ++fired;
  }
  return {armed, fired};
}

// Filters can overlap, unlike the chip buckets: an alert that is both triggered and inactive
// passes Fired as well as Disabled.
bool alert_passes_filter(const AlertRecord& a, AlertListFilter filter, std::int64_t now_ms) {
  const bool expired = alert_expired(a, now_ms);
  switch (filter) {
    case AlertListFilter::All:
      return true;
    case AlertListFilter::Armed:
      return a.active && !a.triggered && !expired;
    case AlertListFilter::Fired:
      return a.triggered;
    case AlertListFilter::Disabled:
      return !a.active || expired;
  }
  return true;
}

bool alert_matches_search(const AlertRecord& a, std::string_view search) {
  const std::string q = alert_list_detail::alert_list_lower(kit::trim(search));
  if (q.empty()) return true;
  for (const std::string& s : alerts::condition_symbols(a.condition))
    if (alert_list_detail::alert_list_lower(s).find(q) != std::string::npos) return true;
  return alert_list_detail::alert_list_lower(a.name).find(q) != std::string::npos;
}

AlertStateLabel alert_state_label(const AlertRecord& a, std::int64_t now_ms) {
  if (!a.active) return {"Disabled", AlertStateTone::Muted};
  // Expiry is tested before the triggered flag here, so an alert that fired and later expired
  // reads as expired.
  if (alert_expired(a, now_ms)) return {"expired", AlertStateTone::Muted};
  if (a.triggered) return {"Fired", AlertStateTone::Amber};
  return {"Armed", AlertStateTone::Bull};
}

std::string alert_symbol_label(const alerts::AlertCondition& c) {
  using K = alerts::AlertKind;
  switch (c.kind()) {
    case K::StopProximity:
    case K::PnlThreshold:
    case K::PositionAge:
    case K::DailyLossLimit:
    case K::WinRateDrop:
    case K::OrderUnfilled:
    case K::MarginLevel:
      return "PORTFOLIO";
    case K::SessionBoundary:
      return "SESSION";
    case K::CronAlert:
      return "SCHEDULE";
    case K::CalendarEvent:
      return "CALENDAR";
    default:
      return alerts::condition_symbol(c);
  }
}

std::string format_time_hms_utc(std::int64_t ms) {
  auto p = alert_list_detail::alert_list_utc_parts(ms);
  if (!p) return "--:--:--";
  return fmt::format("{:02}:{:02}:{:02}", p->hour, p->minute, p->second);
}

std::string format_expiry_short(std::int64_t ms) {
  auto p = alert_list_detail::alert_list_utc_parts(ms);
  if (!p) return {};
  return fmt::format("{:02}-{:02} {:02}:{:02}", p->month, p->day, p->hour, p->minute);
}

std::string format_minute_utc(std::int64_t ms) {
  auto p = alert_list_detail::alert_list_utc_parts(ms);
  // The narrower year range keeps the year at four digits without a sign.
  if (!p || p->year < 0 || p->year > 9999) return "—";
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", p->year, p->month, p->day, p->hour, p->minute);
}

RowActionResult apply_row_actions(std::vector<AlertRecord> alerts, const AlertRowActions& actions) {
  using alert_list_detail::alert_list_find;
  RowActionResult out;
  // Looks the id up afresh for each action, because removals and duplicates move elements and
  // would leave a kept pointer dangling. Ids no longer in the list give null and are skipped.
  auto first = [&](const Uuid& id) -> AlertRecord* {
    auto it = std::ranges::find(alerts, id, &AlertRecord::id);
    return it == alerts.end() ? nullptr : &*it;
  };
  for (const Uuid& id : actions.rearm)
    if (AlertRecord* a = first(id)) {
      a->triggered = false;
      a->trigger_time.reset();
      out.changes.emplace_back(alerts::PatchAlert{*a, alerts::alert_patch_json(*a, {"triggered", "trigger_time"})});
    }
  for (const Uuid& id : actions.toggle_active)
    if (AlertRecord* a = first(id)) {
      a->active = !a->active;
      out.changes.emplace_back(alerts::PatchAlert{*a, alerts::alert_patch_json(*a, {"active"})});
    }
  // Removal runs before duplicate and edit, so an id that is also in those lists finds nothing
  // there. The delete change is emitted even when the id was not in the list.
  for (const Uuid& id : actions.remove) {
    std::erase_if(alerts, [&](const AlertRecord& a) { return a.id == id; });
    out.changes.emplace_back(alerts::DeleteAlert{id});
  }
  for (const Uuid& id : actions.duplicate)
    if (const AlertRecord* a = first(id)) {
      // The copy is taken before push_back, which may reallocate the vector and invalidate a.
      AlertRecord copy = *a;
      copy.id = Uuid::v4();
      copy.triggered = false;
      copy.trigger_time.reset();
      alerts.push_back(copy);
      out.changes.emplace_back(alerts::CreateAlert{std::move(copy)});
    }
  for (const Uuid& id : actions.edit)
    if (alert_list_find(alerts, id)) out.edit = id;
  if (!actions.show_on_chart.empty()) out.show_on_chart = actions.show_on_chart.front();
  return out;
}

std::int32_t days_in_month_or_28(std::int32_t year, std::int32_t month) {
  // Rejecting bad months first also keeps a negative month from wrapping in the unsigned cast.
  if (month < 1 || month > 12) return 28;
  return static_cast<std::int32_t>(kit::days_in_month(year, static_cast<unsigned>(month)));
}

AlertEditForm load_edit_form(const AlertRecord& a, std::int64_t now_ms) {
  AlertEditForm f;
  f.alert = a;
  f.never_expires = !a.expires_at.has_value();
  f.sound_id = a.sound_id.value_or("default");
  // No expiry: offer tomorrow at the current time of day.
  auto p = alert_list_detail::alert_list_utc_parts(a.expires_at ? *a.expires_at : now_ms + 86'400'000);
  // Outside years 0 to 9999 the form keeps its default date. Seconds are not loaded, so an expiry
  // of 12:34:56 shows as 12:34.
  if (p && p->year >= 0 && p->year <= 9999) {
    f.year = static_cast<std::int32_t>(p->year);
    f.month = static_cast<std::int32_t>(p->month);
    f.day = static_cast<std::int32_t>(p->day);
    f.hour = static_cast<std::int32_t>(p->hour);
    f.minute = static_cast<std::int32_t>(p->minute);
  }
  return f;
}

// An empty expires_at has two meanings, so callers must read valid first: true means no expiry,
// false means the fields form no real date.
ExpiryCheck check_expiry(const AlertEditForm& f) {
  if (f.never_expires) return {true, std::nullopt};
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > days_in_month_or_28(f.year, f.month) || f.hour < 0 ||
      f.hour > 23 || f.minute < 0 || f.minute > 59)
    return {false, std::nullopt};
  const std::int64_t days = kit::days_from_civil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day));
  // For 1970-01-02 01:30, day 1 gives 25 hours, then 1530 minutes, then 91,800,000 ms. The 64-bit
  // day count keeps the whole product in 64 bits.
  return {true, ((days * 24 + f.hour) * 60 + f.minute) * 60'000};
}

void set_expiry_from_now(AlertEditForm& f, std::int64_t now_ms, std::int64_t seconds) {
  std::int64_t secs = now_ms / 1000 - (now_ms % 1000 < 0 ? 1 : 0);
  auto p = alert_list_detail::alert_list_utc_parts((secs + seconds) * 1000);
  // A date out of range leaves the form untouched, including never_expires.
  if (!p) return;
  f.never_expires = false;
  f.year = static_cast<std::int32_t>(p->year);
  f.month = static_cast<std::int32_t>(p->month);
  f.day = static_cast<std::int32_t>(p->day);
  f.hour = static_cast<std::int32_t>(p->hour);
  f.minute = static_cast<std::int32_t>(p->minute);
}

alerts::PatchAlert apply_edit_form(const AlertRecord& a, const AlertEditForm& f,
                                   std::optional<std::int64_t> expires_at) {
  AlertRecord r = a;
  // Copies just the members marked as edited, so the rest keep the values of a, even if the form's
  // copy differs.
  kit::RowFields<AlertRecord>::members([&](const auto& c, auto member, const auto&...) {
    if constexpr (kit::marks_of<decltype(c)> & alerts::kAlertEdited) r.*member = f.alert.*member;
  });
  // Must follow the loop, since f.alert still holds the sound and expiry from when the form was
  // loaded. The "default" sound is stored as none, mirroring load_edit_form.
  r.expires_at = expires_at;
  r.sound_id = f.sound_id == "default" ? std::nullopt : std::optional<std::string>(f.sound_id);
  // Every edited column, changed or not; the routing goes separately.
  const kit::JsonValue patch = alerts::encode_alert_columns(r, alerts::kAlertEdited | alerts::kAlertWritten);
  return {std::move(r), kit::to_json_text(patch)};
}

// After a click the channel is in exactly one of the two lists, and the opt-out is not added
// twice.
void toggle_channel_chip(AlertEditForm& f, const Uuid& channel) {
  std::vector<Uuid>& ids = f.alert.channel_ids;
  std::vector<Uuid>& optouts = f.alert.channel_optouts;
  if (std::ranges::find(ids, channel) == ids.end()) {
    ids.push_back(channel);
    std::erase(optouts, channel);
  } else {
    std::erase(ids, channel);
    if (std::ranges::find(optouts, channel) == optouts.end()) optouts.push_back(channel);
  }
}

std::span<const AssetSuggestion> builtin_asset_list() { return market::suggested_symbols(); }

std::string asset_symbol(const AssetSuggestion& a) {
  return a.category == "CRYPTO" ? std::string(a.symbol) + "USDT" : std::string(a.symbol);
}

// The query must already be upper case, as it is compared unchanged. Matching the full symbol lets
// "BTCUSDT" find a crypto row whose ticker is BTC. The returned pointers refer into the built-in
// list, in its order.
std::vector<const AssetSuggestion*> asset_suggestions(std::string_view class_filter, std::string_view query) {
  std::vector<const AssetSuggestion*> out;
  for (const AssetSuggestion& a : builtin_asset_list()) {
    if (!class_filter.empty() && class_filter != a.category) continue;
    if (!query.empty()) {
      const bool hit = kit::to_upper(asset_symbol(a)).find(query) != std::string::npos ||
                       a.symbol.find(query) != std::string_view::npos ||
                       kit::to_upper(a.name).find(query) != std::string::npos;
      if (!hit) continue;
    }
    out.push_back(&a);
  }
  return out;
}

}  // namespace korvane::windows
