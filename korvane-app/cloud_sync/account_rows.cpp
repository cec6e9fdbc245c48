/*
 * Builds the queries for a paper account's rows and turns the answers into terms, a flat fee or
 * the day's opening equity. Each reader takes the first row through first_row_of and gives none
 * when the answer does not have the expected shape, so a caller sees one kind of failure. The
 * field lists tie the halves together: row_select names the columns for a query and read_row_loose
 * decodes the same record type. Nothing here sends a request or keeps state.
 */
#include "korvane-app/cloud_sync/account_rows.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/kit/row_io.h"

namespace korvane::cloud_sync {
namespace {

// The first element of an answer that is an array, when that element is an object.
std::optional<kit::JsonValue> first_row_of(std::string_view body) {
  auto v = kit::parse_json(body);
  // An answer that is a single object, as error replies often are, counts as no row, and so does
  // an empty array.
  if (!v || !v->is_array() || v->items().empty() || !v->items().front().is_object()) return std::nullopt;
  return v->items().front();
}

std::optional<double> account_row_number(const kit::JsonValue& row, std::string_view key) {
  const kit::JsonValue* v = row.find(key);
  // A number sent as a string is refused, not converted.
  if (!v || !v->is_number()) return std::nullopt;
  return v->as_f64();
}

// Any JSON number, as the nearest double.
struct Number {
  static std::expected<double, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    if (!v.is_number()) return std::unexpected(kit::invalid_type(v, src, "a number"));
    return v.as_f64();
  }
};
// Basis points on the wire, a fraction of the traded value in the record.
struct BasisPoints {
  static std::expected<double, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    auto bps = Number::read(v, src);
    if (!bps) return bps;
    // 25 basis points become 0.0025.
    return *bps / 10000.0;
  }
};
// At least 1x; a leverage that is not finite is not read.
struct Leverage {
  static std::expected<double, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    auto lev = Number::read(v, src);
    if (!lev || !std::isfinite(*lev)) return std::unexpected(kit::invalid_value(v, src, "a finite number"));
    // A stored leverage of 0.5 or 0 is raised to 1.
    return std::max(*lev, 1.0);
  }
};
struct Hedged {
  static std::expected<bool, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    auto mode = kit::decode_string(v, src);
    if (!mode) return std::unexpected(std::move(mode.error()));
    return trading::parse_position_mode(*mode) == trading::PositionMode::Hedged;
  }
};

struct SnapshotEquity {
  std::string snapshot_date;
  double equity = 0;
};

}  // namespace
}  // namespace korvane::cloud_sync

// Only the two balances are plain columns. The other four are nullable, and AccountTerms itself
// starts them at 10 basis points for both fees, 1x leverage and not hedged.
KORVANE_ROW_FIELDS(korvane::cloud_sync::AccountTerms, "AccountTerms") {
  using namespace cloud_sync;
  v(column("balance"), row.balance, Number{}), v(column("initial_balance"), row.initial_balance, Number{}),
      v(nullable("position_mode"), row.hedged, Hedged{}),
      v(nullable("commission_taker_bps"), row.taker_rate, BasisPoints{}),
      v(nullable("commission_maker_bps"), row.maker_rate, BasisPoints{}),
      v(nullable("leverage"), row.leverage, Leverage{});
}

// The date stays text here; snapshot_day checks it later, so a malformed one ends as no opening
// equity.
KORVANE_ROW_FIELDS(korvane::cloud_sync::SnapshotEquity, "SnapshotEquity") {
  v(column("snapshot_date"), row.snapshot_date), v(column("equity"), row.equity, cloud_sync::Number{});
}

namespace korvane::cloud_sync {
namespace {

// "%Y-%m-%d" and nothing after it: days since 1970-01-01.
std::optional<std::int64_t> snapshot_day(std::string_view text) {
  // The exact length refuses a full timestamp and keeps the fixed offsets read below within the
  // text.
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
  // The month is checked before days_in_month is asked about it. That call refuses dates such as
  // 2023-02-29.
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > kit::days_in_month(*y, *m)) return std::nullopt;
  return kit::days_from_civil(*y, *m, *d);
}

std::int64_t utc_day_of(std::int64_t unix_ms) {
  constexpr std::int64_t kMsPerDay = 86'400'000;
  // Division rounds towards zero, so times before 1970 are rounded down by hand: -1 ms belongs to
  // day -1, not day 0.
  return unix_ms >= 0 ? unix_ms / kMsPerDay : -((-unix_ms + kMsPerDay - 1) / kMsPerDay);
}

}  // namespace

std::string account_terms_query(std::string_view account_id) {
  return kit::row_select<AccountTerms>() + "&id=eq." + std::string(account_id) + "&limit=1";
}

std::optional<AccountTerms> account_terms_from_body(std::string_view body) {
  const auto row = first_row_of(body);
  if (!row) return std::nullopt;
  return kit::read_row_loose<AccountTerms>(*row);
}

std::optional<trading::FlatFee> flat_commission_from_body(std::string_view body) {
  const auto row = first_row_of(body);
  if (!row) return std::nullopt;
  const auto fee = account_row_number(*row, "flat_usd");
  const kit::JsonValue* mode = row->find("charge_mode");
  // The negated comparison turns away a fee of zero or below, and NaN as well.
  if (!fee || !mode || !mode->is_string() || !(*fee > 0)) return std::nullopt;
  // Any charge_mode other than exactly "once" gives false.
  return trading::FlatFee{*fee, mode->as_string() == "once"};
}

// The descending order matters: with a limit of one row, opening_equity_from_body sees only the
// newest snapshot.
std::string opening_equity_query(std::string_view account_id) {
  return kit::row_select<SnapshotEquity>() + "&account_id=eq." + std::string(account_id) +
         "&order=snapshot_date.desc&limit=1";
}

std::optional<double> opening_equity_from_body(std::string_view body, std::int64_t now_unix_ms) {
  const auto row = first_row_of(body);
  if (!row) return std::nullopt;
  const auto snapshot = kit::read_row_loose<SnapshotEquity>(*row);
  if (!snapshot) return std::nullopt;
  const auto day = snapshot_day(snapshot->snapshot_date);
  // A snapshot of an earlier day is not used as today's opening figure; the caller gets none
  // instead.
  if (!day || *day != utc_day_of(now_unix_ms)) return std::nullopt;
  return snapshot->equity;
}

}  // namespace korvane::cloud_sync
