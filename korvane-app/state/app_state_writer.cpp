/*
 * Numbers saves and removals so that an older state cannot land over a newer one. Background saves
 * wait in a single slot that one drain job empties; direct saves and removals clear the slot and
 * work on the calling thread. Both paths meet in Shared, where m guards the queue and file_m the
 * file. Where both are held, file_m is taken first; keep that order, or two threads could
 * deadlock.
 */
#include "korvane-app/state/app_state_writer.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "korvane-app/state/app_state_file.h"

namespace korvane::state {

struct AppStateWriter::Shared {
  struct Job {
    uint64_t seq = 0;
    std::filesystem::path path;
    std::function<StateDocument()> make;
  };

  std::mutex m;
  std::condition_variable idle;
  std::optional<Job> pending;
  // Set when a job is queued and cleared when drain finds the slot empty, both under m, so no job
  // slips in between a drain's last look and its end.
  bool running = false;
  uint64_t next_seq = 0;
  // The error of the newest write made, while saving fails.
  std::optional<std::string> failure;

  // Held for the whole of each write; a write older than the last one written is skipped.
  std::mutex file_m;
  uint64_t written_seq = 0;

  template <class Doc>
  std::expected<void, std::string> write(uint64_t seq, const std::filesystem::path& path, const Doc& doc) {
    std::lock_guard lock(file_m);
    // Say job 3 has left the slot when save_now takes number 4 and writes first: job 3 then finds
    // 3 < 4 and returns success without touching the file.
    if (seq < written_seq) return {};
    written_seq = seq;
    auto saved = save_app_state(path, doc);
    std::lock_guard state_lock(m);
    failure = saved ? std::nullopt : std::optional<std::string>(saved.error());
    return saved;
  }

  void remove(uint64_t seq, const std::filesystem::path& path) {
    std::lock_guard lock(file_m);
    // Makes a job already taken from the slot, but not yet writing, skip itself instead of
    // recreating the file.
    written_seq = std::max(written_seq, seq);
    delete_app_state(path);
  }

  void drain() {
    for (;;) {
      std::optional<Job> job;
      {
        std::lock_guard lock(m);
        if (!pending) {
          running = false;
          idle.notify_all();
          return;
        }
        job = std::move(pending);
        // A moved-from optional still holds a value; without the reset the loop would take the
        // emptied job again.
        pending.reset();
      }
      (void)write(job->seq, job->path, job->make());
    }
  }
};

AppStateWriter::AppStateWriter(Post post) : shared_(std::make_shared<Shared>()), post_(std::move(post)) {}

AppStateWriter::~AppStateWriter() = default;

void AppStateWriter::save_later(std::filesystem::path path, SettingsSnapshot snapshot) {
  // std::function needs a copyable callable, so the snapshot sits behind a shared pointer. It is
  // moved out, so only the first call gets it whole.
  auto held = std::make_shared<SettingsSnapshot>(std::move(snapshot));
  save_later(std::move(path), [held] { return std::move(*held); });
}

void AppStateWriter::save_later(std::filesystem::path path, std::function<SettingsSnapshot()> make) {
  save_later(std::move(path), [make = std::move(make)] { return StateDocument{make(), {}}; });
}

void AppStateWriter::save_later(std::filesystem::path path, std::function<StateDocument()> make) {
  bool start = false;
  {
    std::lock_guard lock(shared_->m);
    shared_->pending = Shared::Job{++shared_->next_seq, std::move(path), std::move(make)};
    start = !shared_->running;
    shared_->running = true;
  }
  // The job holds its own reference to Shared, so it can outlive the writer, whose destructor does
  // not wait.
  if (start) post_([s = shared_] { s->drain(); });
}

std::expected<void, std::string> AppStateWriter::save_now(const std::filesystem::path& path,
                                                          const SettingsSnapshot& snapshot) {
  return shared_->write(take_seq(), path, snapshot);
}

std::expected<void, std::string> AppStateWriter::save_now(const std::filesystem::path& path, const StateDocument& doc) {
  return shared_->write(take_seq(), path, doc);
}

void AppStateWriter::remove_file(const std::filesystem::path& path) { shared_->remove(take_seq(), path); }

uint64_t AppStateWriter::take_seq() {
  std::lock_guard lock(shared_->m);
  shared_->pending.reset();
  return ++shared_->next_seq;
}

std::optional<std::string> AppStateWriter::save_failure() const {
  std::lock_guard lock(shared_->m);
  return shared_->failure;
}

void AppStateWriter::wait_idle() {
  std::unique_lock lock(shared_->m);
  shared_->idle.wait(lock, [&] { return !shared_->running; });
}

}  // namespace korvane::state
