/*
 * Spaces out retries and keeps the books on writes under way. poll moves each finished job out of
 * entries_ and into last_end_ and unlanded_, which landed and written_since then consult.
 */
#include "korvane-app/cloud_sync/table_mirror.h"

#include <algorithm>

namespace korvane::cloud_sync {

SteadyDuration RetryPolicy::after(int attempts) const {
  SteadyDuration d = first;
  // The defaults give 2, 4, 8, 16 and 32 seconds, then 60. Stopping at longest also keeps many
  // attempts from overflowing the doubling.
  for (int i = 1; i < attempts && d < longest; ++i) d *= 2;
  return std::min(d, longest);
}

void WriteQueue::track(const kit::Uuid& id, bool retried, WriteJob job) {
  entries_.push_back({id, retried, std::move(job)});
}

std::vector<WriteQueue::Ended> WriteQueue::poll() {
  std::vector<Ended> out;
  std::erase_if(entries_, [&](Entry& e) {
    if (!e.job.finished()) return false;
    const std::vector<bool> results = e.job.take();
    // Only the job's last result counts; a job that ends with none did not land.
    const bool landed = !results.empty() && results.back();
    last_end_[e.id] = ++ended_;
    if (landed) {
      unlanded_.erase(e.id);
    } else {
      unlanded_.insert(e.id);
      if (auto why = e.job.failure()) last_failure_ = std::move(why);
    }
    out.push_back({e.id, landed, e.retried});
    return true;
  });
  return out;
}

bool WriteQueue::in_flight(const kit::Uuid& id) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
}

bool WriteQueue::landed(const kit::Uuid& id) const { return !in_flight(id) && !unlanded_.contains(id); }

bool WriteQueue::written_since(const kit::Uuid& id, std::uint64_t mark) const {
  if (in_flight(id) || unlanded_.contains(id)) return true;
  const auto it = last_end_.find(id);
  return it != last_end_.end() && it->second > mark;
}

}  // namespace korvane::cloud_sync
