/*
 * Opens libraries at run time and binds their functions by name, remembering the first miss so
 * that a caller can bind a whole table and check `bound()` once. A separate, process-wide gate
 * delays callbacks handed to `when_library_opens_allowed`; it does not block `open` itself.
 */
#include "korvane-core/kit/shared_library.h"

#include <dlfcn.h>

#include <mutex>
#include <vector>

namespace korvane::kit {

std::expected<SharedLibrary, std::string> SharedLibrary::open(std::initializer_list<const char*> names) {
  std::string reasons;
  for (const char* name : names) {
    // Bound at once: a function missing later would end the process from inside a call.
    if (void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) return SharedLibrary(handle, name);
    const char* why = dlerror();
    if (!reasons.empty()) reasons += "; ";
    reasons += why != nullptr ? why : name;
  }
  // Two failing names give "cannot load first (reason1; reason2)".
  return std::unexpected("cannot load " + (names.size() > 0 ? std::string(*names.begin()) : std::string("library")) +
                         " (" + reasons + ")");
}

void* SharedLibrary::find(const char* symbol) {
  dlerror();
  void* found = dlsym(handle_, symbol);
  if (found == nullptr && missing_.empty()) missing_ = symbol;
  return found;
}

std::expected<void, std::string> SharedLibrary::bound() const {
  if (missing_.empty()) return {};
  return std::unexpected(name_ + " has no function " + missing_);
}

namespace {

struct OpenGate {
  std::mutex mutex;
  bool deferred = false;
  std::vector<std::function<void()>> waiting;
};

OpenGate& open_gate() {
  static OpenGate gate;
  return gate;
}

}  // namespace

void defer_library_opens() {
  OpenGate& g = open_gate();
  std::lock_guard lock(g.mutex);
  g.deferred = true;
}

void allow_library_opens() {
  OpenGate& g = open_gate();
  std::vector<std::function<void()>> run;
  {
    std::lock_guard lock(g.mutex);
    g.deferred = false;
    // Taken out under the lock but run after its release: a callback that calls back into the gate
    // would deadlock on the non-recursive mutex.
    run.swap(g.waiting);
  }
  for (auto& then : run) then();
}

void when_library_opens_allowed(std::function<void()> then) {
  OpenGate& g = open_gate();
  {
    std::lock_guard lock(g.mutex);
    // Test and push share one lock, so a callback cannot land behind the swap in
    // `allow_library_opens` and stay unrun.
    if (g.deferred) {
      g.waiting.push_back(std::move(then));
      return;
    }
  }
  then();
}

}  // namespace korvane::kit
