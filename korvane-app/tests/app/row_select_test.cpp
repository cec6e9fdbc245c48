// Every backend row type's select text as the program has always sent it: the column lists
// now come from the rows' field lists, and a change there must not reach the wire unseen.
#include <gtest/gtest.h>

#include "korvane-app/app/cloud_settings.h"
#include "korvane-app/app/payload_rows.h"
#include "korvane-app/auth/metrics_snapshots.h"
#include "korvane-app/auth/profile.h"
#include "korvane-app/cloud_sync/account_rows.h"
#include "korvane-app/cloud_sync/trading_rows.h"
#include "korvane-app/scripts/scripts_cloud_records.h"

namespace {

using namespace korvane;

// Builds the query text of each listed row type and compares it with a copy written out by hand in
// the same table. A bare kit::row_select gives only the column list, while the query functions add
// their filters, order and limit, so those are held as well. The expected side is never derived
// from the field lists: a renamed, moved or added field changes one side only and shows up as a
// mismatch. Nothing is sent and no app is built.
TEST(RowSelect, EveryRowTypeAsksForTheColumnsItAlwaysDid) {
  // One id stands in turn for the account, the owner and the script, since only its text matters
  // here. The parse result is dereferenced unchecked, so the literal must stay a valid UUID.
  const kit::Uuid id = *kit::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
  // The expected texts are joined with this string, so they hold only while the queries print an
  // id exactly as to_string does.
  const std::string owner = id.to_string();
  struct Case {
    const char* row;
    // The names passed to row_select are columns to leave out: without suspended_reason a profile
    // still asks for suspended, and without both the list ends at role. Every text is built while
    // the table is initialised, before the first comparison.
    std::string sent;
    // The comparison is on the exact string, so the order of columns and of filters counts too:
    // "id,name" and "name,id" would not match.
    std::string before;
  } cases[] = {
      {"profiles (admin list)", kit::row_select<auth::UserProfile>({"suspended_reason"}),
       "select=id,email,display_name,role,suspended"},
      {"profiles (own)", kit::row_select<auth::UserProfile>({"suspended", "suspended_reason"}),
       "select=id,email,display_name,role"},
      {"profiles (names)", kit::row_select<auth::ProfRow>(), "select=id,display_name"},
      {"accounts (admin)", kit::row_select<auth::AccRow>(),
       "select=id,user_id,name,balance,commission_taker_bps,commission_maker_bps,leverage,position_mode"},
      {"accounts (terms)", cloud_sync::account_terms_query(owner),
       "select=balance,initial_balance,position_mode,commission_taker_bps,commission_maker_bps,leverage&id=eq." +
           owner + "&limit=1"},
      {"account snapshots", cloud_sync::opening_equity_query(owner),
       "select=snapshot_date,equity&account_id=eq." + owner + "&order=snapshot_date.desc&limit=1"},
      {"accounts (ids)", kit::row_select<cloud_sync::AccountRow>(), "select=id"},
      {"orders, positions (ids)", kit::row_select<cloud_sync::IdRow>(), "select=id"},
      {"saved themes, chart templates", kit::row_select<app::PayloadRow>(), "select=id,name,payload"},
      {"user settings", app::user_settings_query("u1"),
       "select=schema_version,theme,panel_settings,filters,workspaces,charts,watchlist,default_qty&user_id=eq.u1"
       "&limit=1"},
      {"metrics snapshots", auth::metrics_snapshots_query(),
       "select=id,name,initial_balance,payload,created_at&order=created_at.desc"},
      // The own lists leave the sources out; one source is read by id.
      {"custom alerts", scripts::list_scripts_query(scripts::ScriptKind::Alert, id),
       "select=id,name,runs_on,visibility,enabled,symbol,timeframe,updated_at&order=updated_at.desc&owner=eq." + owner},
      {"custom indicators", scripts::list_scripts_query(scripts::ScriptKind::Indicator, id),
       "select=id,name,runs_on,visibility,updated_at&order=updated_at.desc&owner=eq." + owner},
      {"own alert source", scripts::script_source_query(scripts::ScriptKind::Alert, id),
       "select=id,name,source,runs_on,visibility,enabled,symbol,timeframe,updated_at&id=eq." + owner},
      {"community search", scripts::search_scripts_query(std::nullopt),
       "select=id,name,runs_on,visibility,updated_at&visibility=eq.public&order=updated_at.desc&limit=100"},
      {"public alert source", scripts::public_script_query(scripts::ScriptKind::Alert, id),
       "select=name,source,runs_on,symbol,timeframe&id=eq." + owner + "&visibility=eq.public"},
      {"public strategy source", scripts::public_script_query(scripts::ScriptKind::Strategy, id),
       "select=name,source,runs_on&id=eq." + owner + "&visibility=eq.public"},
      {"alert events", scripts::alert_events_query(),
       "select=id,at,source_id,symbol,message,kind&order=at.desc&limit=100"},
      {"script errors", scripts::script_errors_query(),
       "select=id,script_id,script_kind,at,message,category,span_line,span_col&order=at.desc&limit=100"},
      {"auto orders", scripts::auto_orders_query(),
       "select=id,client_order_id,exchange_order_id,exchange,symbol,side,qty,price,notional_usd,status,filled_qty,"
       "filled_avg_price,block_reason,origin,created_at,updated_at&order=created_at.desc&limit=100"},
      {"paper orders", scripts::paper_orders_query(),
       "select=id,client_order_id,symbol,side,qty,price,notional_usd,status,filled_qty,filled_avg_price,block_reason,"
       "created_at,updated_at&order=created_at.desc&limit=100"},
      {"script servers", scripts::vps_health_query(),
       "select=instance_id,at,uptime_secs,scripts_active,queue_depth,cpu_pct,mem_mb&order=at.desc&limit=50"},
      {"webhook secrets", scripts::webhook_secrets_query(),
       "select=id,token,label,enabled,allow_auto_order,created_at,last_used_at&order=created_at.desc"},
  };
  // EXPECT rather than ASSERT lets one run name every row type that changed, each by its label.
  for (const Case& c : cases) EXPECT_EQ(c.sent, c.before) << c.row;
}

}  // namespace
