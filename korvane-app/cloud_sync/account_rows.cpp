#include "korvane-app/cloud_sync/account_rows.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/rfc3339.h"

namespace korvane::cloud_sync {
namespace {

// The first element of an answer that is an array, when that element is an object.
std::optional<kit::JsonValue> first_row_of(std::string_view body) {
  auto v = kit::parse_json(body);
  if (!v || !v->is_array() || v->items().empty() || !v->items().front().is_object()) return std::nullopt;
  return v->items().front();
}

std::optional<double> account_row_number(const kit::JsonValue& row, std::string_view key) {
  const kit::JsonValue* v = row.find(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->as_f64();
}

// "%Y-%m-%d" and nothing after it: days since 1970-01-01.
std::optional<std::int64_t> snapshot_day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto digits = [&](std::size_t at, std::size_t n) -> std::optional<unsigned> {
    unsigned v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      v = v * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return v;
  };
  const auto y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > kit::days_in_month(*y, *m)) return std::nullopt;
  return kit::days_from_civil(*y, *m, *d);
}

std::int64_t utc_day_of(std::int64_t unix_ms) {
  constexpr std::int64_t kMsPerDay = 86'400'000;
  return unix_ms >= 0 ? unix_ms / kMsPerDay : -((-unix_ms + kMsPerDay - 1) / kMsPerDay);
}

}  // namespace

std::optional<AccountTerms> account_terms_from_body(std::string_view body) {
  const auto row = first_row_of(body);
  if (!row) return std::nullopt;
  const auto balance = account_row_number(*row, "balance");
  const auto initial = account_row_number(*row, "initial_balance");
  if (!balance || !initial) return std::nullopt;
  AccountTerms t;
  t.balance = *balance;
  t.initial_balance = *initial;
  if (auto bps = account_row_number(*row, "commission_taker_bps")) t.taker_rate = *bps / 10000.0;
  if (auto bps = account_row_number(*row, "commission_maker_bps")) t.maker_rate = *bps / 10000.0;
  if (auto lev = account_row_number(*row, "leverage"); lev && std::isfinite(*lev)) t.leverage = std::max(*lev, 1.0);
  if (const kit::JsonValue* mode = row->find("position_mode"); mode && mode->is_string())
    t.hedged = trading::parse_position_mode(mode->as_string()) == trading::PositionMode::Hedged;
  return t;
}

std::optional<trading::FlatFee> flat_commission_from_body(std::string_view body) {
  const auto row = first_row_of(body);
  if (!row) return std::nullopt;
  const auto fee = account_row_number(*row, "flat_usd");
  const kit::JsonValue* mode = row->find("charge_mode");
  if (!fee || !mode || !mode->is_string() || !(*fee > 0)) return std::nullopt;
  return trading::FlatFee{*fee, mode->as_string() == "once"};
}

std::optional<double> opening_equity_from_body(std::string_view body, std::int64_t now_unix_ms) {
  const auto row = first_row_of(body);
  if (!row) return std::nullopt;
  const kit::JsonValue* date = row->find("snapshot_date");
  const auto equity = account_row_number(*row, "equity");
  if (!date || !date->is_string() || !equity) return std::nullopt;
  const auto day = snapshot_day(date->as_string());
  if (!day || *day != utc_day_of(now_unix_ms)) return std::nullopt;
  return equity;
}

}  // namespace korvane::cloud_sync
