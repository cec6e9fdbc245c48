/*
 * Decides which local rows have to be written to the server by comparing them with held_, the last
 * known server copy of each row. hydrate, hold and apply_remote fill held_ from rows that came
 * from outside; sync compares against it, records what it queues and handles the rows that left.
 * Writes handed to track end in poll, which marks a failed row stale and sets its retry time, so
 * that a later sync queues it again.
 */
#pragma once
// The members of TableMirror, for the file that holds the row's field list and instantiates
// the mirror of it (see table_mirror.h).
#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#include "korvane-app/cloud_sync/table_mirror.h"

namespace korvane::cloud_sync {

// The written columns of two rows are equal, but for the columns `skip` names.
template <class Row, class Skip>
bool same_written(const Row& a, const Row& b, Skip skip) {
  // The two visits pair the members by position, so the field list must visit the same members in
  // the same order for every row. A list of more than 64 columns makes at() throw.
  std::array<const void*, 64> members{};
  std::size_t n = 0;
  kit::RowFields<Row>::visit(b, [&](const kit::Column&, const auto& m, const auto&...) { members.at(n++) = &m; });
  std::size_t i = 0;
  bool same = true;
  kit::RowFields<Row>::visit(a, [&](const kit::Column& c, const auto& m, const auto&...) {
    const auto& other = *static_cast<const std::remove_cvref_t<decltype(m)>*>(members[i++]);
    if (same && c.in_row && c.written && !skip(c.name) && !(m == other)) same = false;
  });
  return same;
}

template <class Row>
void TableMirror<Row>::hydrate(std::vector<Row> loaded, std::vector<Row>& local, bool keep_unsent, SteadyTime now) {
  std::set<kit::Uuid> ids;
  for (const Row& r : loaded) ids.insert(r.id);
  std::vector<Row> kept;
  // A local row the answer lacks survives while a write or retry is pending, or, with keep_unsent,
  // if it was never held. For an id in both lists the loaded row wins.
  for (Row& r : local)
    if (!ids.contains(r.id) &&
        (writes_.in_flight(r.id) || retries_.contains(r.id) || (keep_unsent && !held_.contains(r.id)))) {
      ids.insert(r.id);
      kept.push_back(std::move(r));
    }
  // A row held before that the server no longer returns has gone: it is neither deleted nor
  // closed again.
  std::erase_if(held_, [&](const auto& kv) { return !ids.contains(kv.first); });
  // Copied before the move below empties `loaded`.
  for (const Row& r : loaded) held_[r.id] = {r, false, now};
  local = std::move(loaded);
  for (Row& r : kept) local.push_back(std::move(r));
}

template <class Row>
void TableMirror<Row>::hold(const Row& row, SteadyTime now) {
  held_[row.id] = {row, false, now};
}

template <class Row>
bool TableMirror<Row>::waits(const kit::Uuid& id, SteadyTime now) const {
  const auto it = retries_.find(id);
  return it != retries_.end() && now < it->second.next_at;
}

template <class Row>
bool TableMirror<Row>::due(const Held* held, const Row& row, SteadyTime now) const {
  // A stale row has a failed write behind it, so it is sent again even if nothing changed since.
  if (!held || held->stale) return true;
  switch (table_.writes) {
    case TableWrites::InsertOnce:
      return false;
    case TableWrites::PatchHeld:
    case TableWrites::Upsert:
      break;
  }
  auto skip = [&](std::string_view c) { return table_.left_out.has(c) || table_.lazy.has(c); };
  if (!same_written(held->row, row, skip)) return true;
  // Lazy columns count only once the held copy is old enough. With a 5 s limit, a price change
  // alone is not due at 3 s but is at 5 s; a limit of zero means it never is.
  return table_.lazy_after > SteadyDuration{} && now - held->at >= table_.lazy_after &&
         !same_written(held->row, row, [&](std::string_view c) { return table_.left_out.has(c); });
}

template <class Row>
bool TableMirror<Row>::patches_only(const Held* held, const Row& row) const {
  // A stale row gets the whole write, because the failed one may have carried other columns.
  if (table_.writes != TableWrites::Upsert || !held || held->stale) return false;
  auto out = [&](std::string_view c) { return table_.left_out.has(c); };
  return same_written(held->row, row, [&](std::string_view c) { return out(c) || table_.patched.has(c); }) &&
         !same_written(held->row, row, out);
}

template <class Row>
void TableMirror<Row>::sync(std::span<const Row> local, SteadyTime now) {
  // Which rows are still there matters for the rows that leave and for the retries only.
  const bool note_present = table_.writes == TableWrites::Upsert || !retries_.empty();
  // Sorted once, not a node per row each frame.
  std::vector<kit::Uuid> present;
  if (note_present) present.reserve(local.size());
  const WriteKind kind = table_.writes == TableWrites::Upsert       ? WriteKind::Upsert
                         : table_.writes == TableWrites::InsertOnce ? WriteKind::Insert
                                                                    : WriteKind::Patch;
  for (const Row& r : local) {
    if (note_present) present.push_back(r.id);
    const auto it = held_.find(r.id);
    const Held* held = it == held_.end() ? nullptr : &it->second;
    // A patched row must be known to the server, and its writes could land out of order.
    if (table_.writes == TableWrites::PatchHeld && (!held || writes_.in_flight(r.id))) continue;
    if (!due(held, r, now) || waits(r.id, now)) continue;
    const WriteKind k = patches_only(held, r) ? WriteKind::Patch : kind;
    // Recorded when queued, not when landed, or the next frame would queue the same row again. It
    // must follow patches_only, which compares with the old copy that `held` points to.
    held_[r.id] = {r, false, now};
    queue(k, r, true);
  }
  std::sort(present.begin(), present.end());
  const auto is_present = [&](const kit::Uuid& id) { return std::binary_search(present.begin(), present.end(), id); };
  // Nothing more is tried for a row that has left and has no write on its way.
  if (note_present)
    std::erase_if(retries_, [&](const auto& kv) { return !is_present(kv.first) && !writes_.in_flight(kv.first); });
  if (table_.writes != TableWrites::Upsert) return;
  // Each held row missing from `local` gets the vanished write, so an empty `local` queues one for
  // every held row.
  for (auto it = held_.begin(); it != held_.end();) {
    if (is_present(it->first)) {
      ++it;
      continue;
    }
    queue(table_.vanished, it->second.row, false);
    ended_.insert(it->first);
    it = held_.erase(it);
  }
}

template <class Row>
void TableMirror<Row>::track(const MirrorWrite<Row>& w, WriteJob job) {
  writes_.track(w.row.id, w.retried, std::move(job));
}

template <class Row>
void TableMirror<Row>::poll(SteadyTime now) {
  for (const WriteQueue::Ended& e : writes_.poll()) {
    if (e.landed || !e.retried) continue;
    if (auto it = held_.find(e.id); it != held_.end()) it->second.stale = true;
    // The first failure waits after(1), the second after(2). Until next_at, waits keeps sync from
    // sending the stale row.
    Retry& r = retries_[e.id];
    ++r.attempts;
    r.next_at = now + table_.retry.after(r.attempts);
  }
  std::erase_if(retries_, [&](const auto& kv) { return writes_.landed(kv.first); });
}

template <class Row>
bool TableMirror<Row>::apply_remote(const Row& row, SteadyTime now) {
  // The incoming row may predate the value on its way, so it is ignored.
  if (table_.writes == TableWrites::PatchHeld && writes_.in_flight(row.id)) return false;
  if (const auto it = held_.find(row.id); it != held_.end()) {
    if (table_.writes == TableWrites::InsertOnce) return false;
    // A row equal to the held copy, such as the echo of our own write, reports no change. A stale
    // copy is replaced even if equal, which clears the mark.
    if (!it->second.stale &&
        same_written(it->second.row, row, [&](std::string_view c) { return table_.left_out.has(c); }))
      return false;
  }
  held_[row.id] = {row, false, now};
  return true;
}

template <class Row>
void TableMirror<Row>::drop(const kit::Uuid& id, bool ended) {
  // With the held entry gone, sync queues no vanished write for this id.
  held_.erase(id);
  if (ended) ended_.insert(id);
}

template <class Row>
std::vector<kit::Uuid> TableMirror<Row>::held_ids() const {
  std::vector<kit::Uuid> ids;
  ids.reserve(held_.size());
  for (const auto& [id, _] : held_) ids.push_back(id);
  return ids;
}

template <class Row>
void TableMirror<Row>::forget() {
  // writes_ is left alone, so status still counts the writes under way.
  held_.clear();
  ended_.clear();
  retries_.clear();
  queued_.clear();
}

template <class Row>
MirrorStatus TableMirror<Row>::status() const {
  MirrorStatus s;
  s.table = table_.name;
  s.in_flight = writes_.size();
  s.failed = retries_.size();
  // The earliest retry is reported; retry_at stays unset when none waits.
  for (const auto& [_, r] : retries_)
    if (!s.retry_at || r.next_at < *s.retry_at) s.retry_at = r.next_at;
  s.last_failure = writes_.last_failure();
  return s;
}

}  // namespace korvane::cloud_sync
