#pragma once
// One backend table mirrored from a local list of rows, over the row's field list
// (kit/row_fields.h). The mirror keeps what the server holds of each row as far as this
// terminal knows (sent, loaded or announced), and from that alone decides what to write:
//
// - hydrate: the server's rows replace the local list, except the local rows the server cannot
//   know yet ("keep what was never sent");
// - sync: a row whose written columns differ from what the server holds is queued for its
//   write, a row that left the local list for its close or delete;
// - the app sends the queued writes, each a job the mirror watches; a failed write makes the
//   row count as changed and is tried again after the table's back-off;
// - apply_remote: a realtime row that is what this mirror wrote (or read) is its own echo and
//   is dropped; any other becomes what the server holds, so it is never written back.
//
// The member definitions live in table_mirror_impl.h, included only where the row's field list
// is, which instantiates the mirror for its rows. GUI thread only.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/kit/job.h"
#include "korvane-core/kit/row_fields.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::cloud_sync {

using SteadyTime = std::chrono::steady_clock::time_point;
using SteadyDuration = std::chrono::steady_clock::duration;

// After a failed write the row is sent again `first` later, then twice as late each time,
// never later than `longest`.
struct RetryPolicy {
  SteadyDuration first = std::chrono::seconds(2);
  SteadyDuration longest = std::chrono::seconds(60);
  SteadyDuration after(int attempts) const;
};

// How a table's rows are written.
enum class TableWrites : std::uint8_t {
  Upsert,      // a changed row is upserted; a row that leaves the list is closed or deleted
  InsertOnce,  // a new row is inserted once; rows never change
  PatchHeld,   // a row the server is known to hold is patched when it changes, one write at a time
};

enum class WriteKind : std::uint8_t {
  Upsert,
  Insert,
  Patch,   // the written columns of the row (of a table with patched columns, those), found by its key
  Close,   // the row left the local list; the app writes its closing patch
  Delete,  // the row left the local list
};

struct MirrorTable {
  std::string_view name;  // the table, "orders"
  std::string_view key = "id";
  TableWrites writes = TableWrites::Upsert;
  WriteKind vanished = WriteKind::Delete;  // Close or Delete, for an upserted table
  // Written columns whose change alone sends nothing.
  kit::LeftOut left_out;
  // Written columns whose change alone is sent only once `lazy_after` has passed since the
  // row's last write.
  kit::LeftOut lazy;
  SteadyDuration lazy_after{};
  // Written columns of an upserted table whose change alone is sent as a patch of them (a
  // rename patches the name, and leaves the rest of the row as the server holds it).
  kit::LeftOut patched;
  RetryPolicy retry;
};

// A write the mirror queued: the row to write, or for Close and Delete the row last sent.
template <class Row>
struct MirrorWrite {
  WriteKind kind = WriteKind::Upsert;
  Row row;
  bool retried = true;  // a failed one is tried again
};

// A write task reports true once the server took the write; one that ends without it (a
// refusal, no answer) did not land.
using WriteJob = kit::Job<bool>;

// What the status strip lists of a mirror.
struct MirrorStatus {
  std::string_view table;
  std::size_t in_flight = 0;
  std::size_t failed = 0;  // rows waiting to be tried again
  std::optional<SteadyTime> retry_at;
  std::optional<std::string> last_failure;
};

// The writes of one table on their way, and when each row's last write ended (on a counter
// every ended write moves on), so a read of the server's rows can tell which rows it may have
// missed.
class WriteQueue {
 public:
  struct Ended {
    kit::Uuid id;
    bool landed = false;
    bool retried = false;
  };
  void track(const kit::Uuid& id, bool retried, WriteJob job);
  // The writes that ended since the last poll, in start order.
  std::vector<Ended> poll();
  bool in_flight(const kit::Uuid& id) const;
  // No write of the row is on its way and the last one landed.
  bool landed(const kit::Uuid& id) const;
  // The counter now: taken before a read of the server's rows is sent.
  std::uint64_t mark() const { return ended_; }
  // A write of the row is on its way, its last write did not land, or one ended after `mark`
  // was taken: a read sent at `mark` says nothing about whether the row exists.
  bool written_since(const kit::Uuid& id, std::uint64_t mark) const;
  std::size_t size() const { return entries_.size(); }
  const std::optional<std::string>& last_failure() const { return last_failure_; }

 private:
  struct Entry {
    kit::Uuid id;
    bool retried = false;
    WriteJob job;
  };
  std::vector<Entry> entries_;
  std::map<kit::Uuid, std::uint64_t> last_end_;
  std::set<kit::Uuid> unlanded_;
  std::uint64_t ended_ = 0;
  std::optional<std::string> last_failure_;
};

template <class Row>
class TableMirror {
 public:
  explicit TableMirror(MirrorTable table) : table_(table) {}

  const MirrorTable& table() const { return table_; }

  // The server's rows replace `local`, except the local rows the server cannot know yet: a
  // row with a write on its way or waiting to be tried again, and, with `keep_unsent`, a row
  // never sent. The loaded rows count as held, and no longer any other row but the kept ones;
  // the kept ones follow them.
  void hydrate(std::vector<Row> loaded, std::vector<Row>& local, bool keep_unsent, SteadyTime now);
  // The server holds this row (a load of it): it counts as sent.
  void hold(const Row& row, SteadyTime now);
  // Queues the writes `local` asks for.
  void sync(std::span<const Row> local, SteadyTime now);
  std::vector<MirrorWrite<Row>> take_writes() { return std::exchange(queued_, {}); }
  // The job of a write taken from `take_writes`.
  void track(const MirrorWrite<Row>& w, WriteJob job);
  // Ends the writes that ended: a failed one is tried again after the back-off.
  void poll(SteadyTime now);
  // A realtime row: false when it is the echo of this mirror's own write (what the server is
  // known to hold, or, for a table written one write at a time, any row while a write is on its
  // way); otherwise it is what the server holds from now on, and true.
  bool apply_remote(const Row& row, SteadyTime now);
  // The row is no longer mirrored (the server no longer has it); `ended`: it has ended, and a
  // late row of an earlier state must not bring it back.
  void drop(const kit::Uuid& id, bool ended);
  bool ended(const kit::Uuid& id) const { return ended_.contains(id); }
  bool holds(const kit::Uuid& id) const { return held_.contains(id); }
  // What the server holds of the row, as far as the mirror knows; none when it holds nothing.
  const Row* held_row(const kit::Uuid& id) const {
    const auto it = held_.find(id);
    return it == held_.end() ? nullptr : &it->second.row;
  }
  std::vector<kit::Uuid> held_ids() const;
  std::size_t held_count() const { return held_.size(); }
  // Forgets what the server holds, the ended rows and the retries; writes on their way still
  // end here.
  void forget();
  // No write on its way, none waiting to be tried again.
  bool idle() const { return writes_.size() == 0 && retries_.empty(); }
  const WriteQueue& writes() const { return writes_; }
  MirrorStatus status() const;

 private:
  struct Held {
    Row row;
    bool stale = false;  // its last write failed: it counts as changed
    SteadyTime at{};     // when it was last written or read
  };
  struct Retry {
    int attempts = 0;
    SteadyTime next_at{};
  };
  bool waits(const kit::Uuid& id, SteadyTime now) const;
  bool due(const Held* held, const Row& row, SteadyTime now) const;
  // Only patched columns of a held row changed: the write is their patch.
  bool patches_only(const Held* held, const Row& row) const;
  void queue(WriteKind kind, const Row& row, bool retried) { queued_.push_back({kind, row, retried}); }

  MirrorTable table_;
  std::map<kit::Uuid, Held> held_;
  std::set<kit::Uuid> ended_;
  std::map<kit::Uuid, Retry> retries_;
  std::vector<MirrorWrite<Row>> queued_;
  WriteQueue writes_;
};

}  // namespace korvane::cloud_sync
