// The table mirror over the paper account's rows: what a diff sends, what a hydration keeps,
// how a failed write is tried again and which realtime rows are the mirror's own echo.
#include "korvane-app/cloud_sync/table_mirror.h"

#include <gtest/gtest.h>

#include "korvane-app/cloud_sync/table_mirror_impl.h"
#include "korvane-app/cloud_sync/trading_mirrors.h"

namespace korvane::cloud_sync::test {

// A named record, as the templates' and themes' tables hold them.
struct NamedRow {
  kit::Uuid id;
  std::string name;
  int body = 0;
};

}  // namespace korvane::cloud_sync::test

// Pairs each column name with its member. The diff sees a row through this list, so a member left
// out of it would never cause a write.
KORVANE_ROW_FIELDS(korvane::cloud_sync::test::NamedRow, "named row") {
  v(column("id"), row.id), v(column("name"), row.name), v(column("body"), row.body);
}

// Instantiates every member of the mirror for this row type here, which needs the definitions from
// table_mirror_impl.h and the field list above it.
template class korvane::cloud_sync::TableMirror<korvane::cloud_sync::test::NamedRow>;

namespace korvane::cloud_sync {
namespace {

using test::NamedRow;

using namespace std::chrono_literals;

// The mirror is handed the time with each call, so the tests move forward by adding to this point
// and never sleep.
const SteadyTime t0{std::chrono::hours(1)};

trading::SimOrder limit_order() {
  trading::SimOrder o;
  o.id = kit::Uuid::v4();
  o.symbol = "BTCUSDT";
  o.order_type = trading::OrderType::Limit;
  o.status = trading::OrderStatus::Open;
  o.quantity = 1;
  o.price = 50;
  return o;
}

trading::SimPosition position(double quantity, double price) {
  trading::SimPosition p;
  p.id = kit::Uuid::v4();
  p.symbol = "ETHUSDT";
  p.quantity = quantity;
  p.entry_price = price;
  p.current_price = price;
  return p;
}

// Starts a job for each queued write, as the app does; the reporters stand for the tasks.
template <class Row>
std::vector<kit::JobReporter<bool>> send(TableMirror<Row>& m, std::vector<WriteKind>* kinds = nullptr) {
  std::vector<kit::JobReporter<bool>> tasks;
  // Taking the writes empties the queue, so each write is given out once.
  for (auto& w : m.take_writes()) {
    if (kinds) kinds->push_back(w.kind);
    auto [job, reporter] = kit::start_job<bool>();
    // The mirror keeps the job and the caller the reporter. A reporter destroyed before it sends
    // true counts as a failed write, so a caller that ignores the returned vector makes all of
    // these writes fail at once.
    m.track(w, std::move(job));
    tasks.push_back(std::move(reporter));
  }
  return tasks;
}

// Counts the queued writes and throws them away without tracking a job, so the mirror hears
// neither success nor failure about them.
template <class Row>
std::size_t queued_after_sync(TableMirror<Row>& m, const std::vector<Row>& local, SteadyTime at) {
  m.sync(local, at);
  return m.take_writes().size();
}

TEST(TableMirror, AnOrderIsSentWhenAnyWrittenColumnChangesAndClosedWhenItLeaves) {
  TableMirror<trading::SimOrder> m(kOrdersTable);
  std::vector<trading::SimOrder> local{limit_order()};
  EXPECT_EQ(queued_after_sync(m, local, t0), 1u) << "a new order";
  // The first write was never confirmed, yet nothing is queued again: the diff compares with what
  // was last handed out, not with what the server acknowledged.
  EXPECT_EQ(queued_after_sync(m, local, t0), 0u) << "nothing changed";

  // Columns outside the old change key count too; a column the server fills, or a member the
  // row does not carry, does not.
  struct Case {
    const char* what;
    void (*change)(trading::SimOrder&);
    bool sent;
  };
  const Case cases[] = {
      {"trail percent", [](trading::SimOrder& o) { o.trail_fraction = 0.02; }, true},
      {"position id", [](trading::SimOrder& o) { o.position_id = kit::Uuid::v4(); }, true},
      {"time in force", [](trading::SimOrder& o) { o.time_in_force = trading::TimeInForce::Day; }, true},
      {"created at (server-filled)", [](trading::SimOrder& o) { o.created_at += 5; }, false},
      {"note (not a column)", [](trading::SimOrder& o) { o.note = "scalp"; }, false},
  };
  // The changes pile up on the same order, and each sync is measured against the one before, so a
  // case sees its own change alone.
  for (const Case& c : cases) {
    c.change(local[0]);
    EXPECT_EQ(queued_after_sync(m, local, t0), c.sent ? 1u : 0u) << c.what;
  }

  const kit::Uuid id = local[0].id;
  local.clear();
  // An order missing from the list is closed by a write that still carries its row. Afterwards the
  // mirror remembers the id as ended and no longer holds it.
  m.sync(local, t0);
  auto writes = m.take_writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].kind, WriteKind::Close);
  EXPECT_EQ(writes[0].row.id, id);
  EXPECT_FALSE(writes[0].retried);
  EXPECT_TRUE(m.ended(id));
  EXPECT_FALSE(m.holds(id));
}

TEST(TableMirror, APositionPriceAloneGoesOutEveryFiveSecondsItsQuantityAtOnce) {
  TableMirror<trading::SimPosition> m(kPositionsTable);
  std::vector<trading::SimPosition> local{position(2, 100)};
  EXPECT_EQ(queued_after_sync(m, local, t0), 1u);
  // The price moves after the send at t0: 4 s later it is still held back, at exactly 5 s it goes
  // out. The quantity change then leaves only 1 s after that send, since the interval applies to
  // the price alone.
  local[0].current_price = 101;
  EXPECT_EQ(queued_after_sync(m, local, t0 + 4s), 0u);
  EXPECT_EQ(queued_after_sync(m, local, t0 + 5s), 1u);
  local[0].quantity = 3;
  EXPECT_EQ(queued_after_sync(m, local, t0 + 6s), 1u);
  local.clear();
  std::vector<WriteKind> kinds;
  m.sync(local, t0 + 7s);
  // A position that leaves the list is deleted, where an order would be closed.
  send(m, &kinds);
  EXPECT_EQ(kinds, std::vector<WriteKind>{WriteKind::Delete});
}

TEST(TableMirror, HydrationKeepsWhatTheServerCannotKnowYet) {
  TableMirror<trading::ClosedTrade> m(kClosedTradesTable);
  trading::ClosedTrade sent_and_loaded, in_flight, refused, sent_not_loaded, never_sent;
  for (auto* t : {&sent_and_loaded, &in_flight, &refused, &sent_not_loaded, &never_sent}) t->id = kit::Uuid::v4();
  // The task indexes below follow this order: 0 landed and loaded, 1 in flight, 2 refused, 3
  // landed but absent from the server's answer. The fifth trade is added only after the sync, so
  // the mirror has never seen it.
  std::vector<trading::ClosedTrade> local{sent_and_loaded, in_flight, refused, sent_not_loaded};
  m.sync(local, t0);
  auto tasks = send(m);
  ASSERT_EQ(tasks.size(), 4u);
  tasks[0].send(true);
  tasks[3].send(true);
  // Erasing from the back keeps the lower indexes valid. Tasks 0 and 3 have already sent true,
  // task 2 ends with no result, and the reporter left in the vector keeps the in-flight write
  // open.
  tasks.erase(tasks.begin() + 3);  // refused: ends without landing
  tasks.erase(tasks.begin() + 2);
  tasks.erase(tasks.begin());
  m.poll(t0);
  local.push_back(never_sent);

  for (bool keep_unsent : {false, true}) {
    SCOPED_TRACE(keep_unsent);
    // Both runs start from a copy of the same mirror and list, because hydrating changes the two
    // of them.
    TableMirror<trading::ClosedTrade> copy = m;
    std::vector<trading::ClosedTrade> here = local;
    copy.hydrate({sent_and_loaded}, here, keep_unsent, t0);
    std::vector<kit::Uuid> ids;
    for (const auto& t : here) ids.push_back(t.id);
    // The in-flight and the refused trade stay because the server may not have them yet. The one
    // that landed but is not in the answer goes, since the server had it and no longer lists it.
    // The unseen trade depends on the flag alone.
    std::vector<kit::Uuid> want{sent_and_loaded.id, in_flight.id, refused.id};
    if (keep_unsent) want.push_back(never_sent.id);
    EXPECT_EQ(ids, want);
    EXPECT_TRUE(copy.holds(sent_and_loaded.id));
  }
}

TEST(TableMirror, ARenameAloneIsItsPatchAndAHydrationForgetsRowsTheServerNoLongerHas) {
  // A change confined to the columns in `patched` is sent as a patch; one that touches any other
  // column sends the whole row.
  TableMirror<NamedRow> m(MirrorTable{.name = "chart_templates", .patched = {"name"}});
  std::vector<NamedRow> local{{kit::Uuid::v4(), "Swing", 1}, {kit::Uuid::v4(), "Scalp", 2}};
  // Holding a row tells the mirror that the server already has it, so the first sync sends only
  // the change and not both rows.
  for (const NamedRow& r : local) m.hold(r, t0);
  struct Case {
    const char* what;
    void (*change)(NamedRow&);
    std::vector<WriteKind> kinds;
  };
  const Case cases[] = {
      {"the name alone", [](NamedRow& r) { r.name += " 2"; }, {WriteKind::Patch}},
      {"the body", [](NamedRow& r) { ++r.body; }, {WriteKind::Upsert}},
      {"name and body", [](NamedRow& r) { r.name += "!", ++r.body; }, {WriteKind::Upsert}},
  };
  for (const Case& c : cases) {
    c.change(local[0]);
    std::vector<WriteKind> kinds;
    m.sync(local, t0);
    // Each write has to land before the next case, because a failed one is sent again as an upsert
    // and would hide the expected patch.
    for (auto& task : send(m, &kinds)) task.send(true);
    m.poll(t0);
    EXPECT_EQ(kinds, c.kinds) << c.what;
  }

  // A failed rename is sent again as the whole row.
  local[1].name = "Range";
  m.sync(local, t0);
  auto tasks = send(m);
  ASSERT_EQ(tasks.size(), 1u);
  tasks.clear();
  m.poll(t0);
  std::vector<WriteKind> kinds;
  // An hour is far beyond the longest retry wait of 60 s, so the retry is surely due.
  m.sync(local, t0 + 1h);
  send(m, &kinds);
  EXPECT_EQ(kinds, std::vector<WriteKind>{WriteKind::Upsert});

  // The server returns only the first row: the second is gone, and leaving the list deletes
  // nothing.
  TableMirror<NamedRow> fresh(m.table());
  for (const NamedRow& r : local) fresh.hold(r, t0);
  const kit::Uuid gone = local[1].id;
  // Both rows were held, so the one missing from the answer was removed on the server. It leaves
  // the local list and the mirror together, which is why the next sync sees no departure to send.
  fresh.hydrate({local[0]}, local, false, t0);
  ASSERT_EQ(local.size(), 1u);
  EXPECT_FALSE(fresh.holds(gone));
  EXPECT_EQ(fresh.held_count(), 1u);
  EXPECT_EQ(queued_after_sync(fresh, local, t0), 0u);
}

TEST(TableMirror, AFailedWriteIsSentAgainLaterEachTimeUntilItLands) {
  TableMirror<trading::SimOrder> m(kOrdersTable);
  const std::vector<trading::SimOrder> local{limit_order()};
  m.sync(local, t0);
  send(m);  // the task ends without the server taking it
  // The failure is noticed in the poll, and the wait is counted from the time given there: first
  // failure at t0, retry at t0 + 2 s.
  m.poll(t0);
  EXPECT_FALSE(m.idle());
  ASSERT_TRUE(m.status().retry_at);
  EXPECT_EQ(*m.status().retry_at, t0 + 2s);
  EXPECT_EQ(queued_after_sync(m, local, t0 + 1s), 0u) << "waits for its retry";
  m.sync(local, t0 + 2s);
  send(m);
  m.poll(t0 + 2s);
  // The second failure is polled at t0 + 2 s and waits 4 s, so the next attempt falls due at t0 +
  // 6 s, the very time of the sync below.
  EXPECT_EQ(*m.status().retry_at, t0 + 2s + 4s) << "twice as late";
  m.sync(local, t0 + 6s);
  auto tasks = send(m);
  ASSERT_EQ(tasks.size(), 1u);
  tasks[0].send(true);
  tasks.clear();
  m.poll(t0 + 6s);
  EXPECT_TRUE(m.idle());
  EXPECT_EQ(queued_after_sync(m, local, t0 + 7s), 0u);

  // The wait is 2 s doubled per failure: the fifth gives 2 × 16 = 32 s, the sixth would give 64 s
  // and is cut to 60 s. Forty failures must stop at the cap too, although 39 doublings would
  // overflow a 64-bit count of nanoseconds.
  const RetryPolicy policy;
  EXPECT_EQ(policy.after(1), SteadyDuration(2s));
  EXPECT_EQ(policy.after(5), SteadyDuration(32s));
  EXPECT_EQ(policy.after(6), SteadyDuration(60s));
  EXPECT_EQ(policy.after(40), SteadyDuration(60s));
}

TEST(TableMirror, ItsOwnEchoIsDroppedAndAnotherClientsRowIsNotWrittenBack) {
  TableMirror<trading::SimOrder> m(kOrdersTable);
  std::vector<trading::SimOrder> local{limit_order()};
  m.sync(local, t0);
  // The upsert is taken but never reported as landed: its echo is recognised even when it arrives
  // before the result of the write.
  m.take_writes();
  EXPECT_FALSE(m.apply_remote(local[0], t0)) << "the echo of the upsert";
  trading::SimOrder theirs = local[0];
  theirs.price = 55;
  ++theirs.version;
  EXPECT_TRUE(m.apply_remote(theirs, t0));
  // The app puts the accepted row into its own list. Since the mirror recorded it as held by the
  // server, the next sync finds no difference.
  local[0] = theirs;
  EXPECT_EQ(queued_after_sync(m, local, t0), 0u) << "a row the server holds is not written back";

  // The balance is patched one write at a time: whatever arrives meanwhile is an earlier echo.
  TableMirror<AccountBalanceRow> balance(kAccountBalanceTable);
  const AccountBalanceRow held{kit::Uuid::v4(), 1000};
  // Unlike an order, a balance is not created by the first sync: until `hold` gives the mirror a
  // server value, there is nothing to patch.
  EXPECT_EQ(queued_after_sync(balance, std::vector{held}, t0), 0u) << "never before the row was read";
  balance.hold(held, t0);
  balance.sync(std::vector{AccountBalanceRow{held.id, 990}}, t0);
  auto tasks = send(balance);
  ASSERT_EQ(tasks.size(), 1u);
  // The value 1000 differs from the 990 being written but is still dropped, because the patch is
  // in flight. Once it has landed, 990 is the echo, and only a different value such as 1200 counts
  // as another client's change.
  EXPECT_FALSE(balance.apply_remote({held.id, 1000}, t0));
  tasks[0].send(true);
  tasks.clear();
  balance.poll(t0);
  EXPECT_FALSE(balance.apply_remote({held.id, 990}, t0));
  EXPECT_TRUE(balance.apply_remote({held.id, 1200}, t0));
}

}  // namespace
}  // namespace korvane::cloud_sync
