/*
 * Holds the pinned scripts, the script library and the queue of pin requests as process-wide
 * state, each behind its own mutex. Changes take the list's lock exclusively, while readers share
 * it just long enough to copy the entries. Pinning and publishing stamp their entries from a
 * replaceable clock, which is read before the list's lock is taken, so no two of these locks are
 * held at once.
 */
#include "korvane-app/script_indicator/custom_indicator_registry.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "korvane-core/kit/clock.h"

namespace korvane::app {

namespace {

struct RegistryList {
  std::shared_mutex mutex;
  std::vector<CustomIndicatorEntry> entries;
};

RegistryList& active_registry() {
  static RegistryList list;
  return list;
}
RegistryList& library_registry() {
  static RegistryList list;
  return list;
}

struct PinRequests {
  std::mutex mutex;
  std::vector<std::string> ids;
};
PinRequests& pin_requests() {
  static PinRequests requests;
  return requests;
}

std::mutex& registry_clock_mutex() {
  static std::mutex m;
  return m;
}
// Returns a reference to the shared pointer itself, so callers must hold registry_clock_mutex
// while they use it.
std::shared_ptr<const kit::Clock>& registry_clock() {
  static std::shared_ptr<const kit::Clock> clock;
  return clock;
}

// A wall clock set before 1970 stamps 0 rather than stopping the program.
std::int64_t registry_now_ms() {
  std::shared_ptr<const kit::Clock> clock;
  {
    // Only the pointer is copied under the lock; the copy keeps the clock alive if another thread
    // replaces it before the call below.
    std::lock_guard lock(registry_clock_mutex());
    clock = registry_clock();
  }
  if (!clock) clock = kit::system_clock();
  const std::int64_t ms = clock->now_unix_ms();
  return ms < 0 ? 0 : ms;
}

}  // namespace

void activate_custom_indicator(std::string id, std::string name, std::string source) {
  const std::int64_t now = registry_now_ms();
  RegistryList& r = active_registry();
  std::unique_lock lock(r.mutex);
  float height = 60.0f;
  auto it = std::find_if(r.entries.begin(), r.entries.end(), [&](const auto& e) { return e.id == id; });
  // Pinning an id again replaces its name, source and stamp and moves it to the end, but a pane
  // the user set to 120 stays at 120.
  if (it != r.entries.end()) height = it->pane_height;
  std::erase_if(r.entries, [&](const auto& e) { return e.id == id; });
  r.entries.push_back({std::move(id), std::move(name), std::move(source), now, height});
}

void deactivate_custom_indicator(const std::string& id) {
  RegistryList& r = active_registry();
  std::unique_lock lock(r.mutex);
  std::erase_if(r.entries, [&](const auto& e) { return e.id == id; });
}

std::vector<CustomIndicatorEntry> active_custom_indicators() {
  RegistryList& r = active_registry();
  std::shared_lock lock(r.mutex);
  return r.entries;
}

bool is_custom_indicator_active(const std::string& id) {
  RegistryList& r = active_registry();
  std::shared_lock lock(r.mutex);
  return std::any_of(r.entries.begin(), r.entries.end(), [&](const auto& e) { return e.id == id; });
}

void set_custom_indicator_pane_height(const std::string& id, float height) {
  const float h = std::clamp(height, 24.0f, 240.0f);
  RegistryList& r = active_registry();
  std::unique_lock lock(r.mutex);
  auto it = std::find_if(r.entries.begin(), r.entries.end(), [&](const auto& e) { return e.id == id; });
  if (it != r.entries.end()) it->pane_height = h;
}

std::vector<CustomIndicatorEntry> custom_indicator_library() {
  RegistryList& r = library_registry();
  std::shared_lock lock(r.mutex);
  return r.entries;
}

void publish_custom_indicator_library(const std::vector<CustomIndicatorScriptRow>& rows) {
  const std::int64_t now = registry_now_ms();
  std::vector<CustomIndicatorEntry> list;
  list.reserve(rows.size());
  // The new list is built before the lock is taken, so readers wait only for the swap. All rows
  // share one stamp, and the previous library is dropped whole.
  for (const auto& row : rows) list.push_back({row.id, row.name, row.source, now, 60.0f});
  RegistryList& r = library_registry();
  std::unique_lock lock(r.mutex);
  r.entries = std::move(list);
}

void request_custom_indicator_pin(const std::string& id) {
  PinRequests& p = pin_requests();
  std::lock_guard lock(p.mutex);
  // An id already waiting is not queued twice, so repeated requests within a frame lead to one
  // pin.
  if (std::find(p.ids.begin(), p.ids.end(), id) == p.ids.end()) p.ids.push_back(id);
}

std::vector<std::string> take_custom_indicator_pin_requests() {
  PinRequests& p = pin_requests();
  std::lock_guard lock(p.mutex);
  // Emptying the queue in the same locked step hands each request out once, in the order it was
  // made.
  return std::exchange(p.ids, {});
}

void set_custom_indicator_clock(std::shared_ptr<const kit::Clock> clock) {
  std::lock_guard lock(registry_clock_mutex());
  registry_clock() = std::move(clock);
}

void reset_custom_indicator_registry() {
  for (RegistryList* r : {&active_registry(), &library_registry()}) {
    std::unique_lock lock(r->mutex);
    r->entries.clear();
  }
  // The returned ids are dropped on purpose, which empties the queue. An installed clock stays in
  // place.
  take_custom_indicator_pin_requests();
}

}  // namespace korvane::app
