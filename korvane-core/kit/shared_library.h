#pragma once
// Libraries that only a few features use (HTTP, the secret service, desktop notifications, PDF)
// are opened when first needed rather than linked: every linked library is loaded and relocated
// before main, and widens the symbol scope every later lookup walks, the GL driver's included.
#include <expected>
#include <functional>
#include <initializer_list>
#include <string>

namespace korvane::kit {

// An opened library; it stays loaded for the rest of the process (libraries that register types
// or threads are not safe to unload).
class SharedLibrary {
 public:
  // The first of `names` (sonames, tried in order) that loads, with its dependencies, in a scope
  // of its own. The error names the library and the loader's reason.
  static std::expected<SharedLibrary, std::string> open(std::initializer_list<const char*> names);

  const std::string& name() const { return name_; }

  // Binds a function of the library (or of one it depends on) to `slot`. A missing one leaves
  // `slot` null and is kept as the error of `bound()`.
  template <class F>
  void bind(F*& slot, const char* symbol) {
    slot = reinterpret_cast<F*>(find(symbol));
  }
  // Every `bind` so far found its function; else which was missing.
  std::expected<void, std::string> bound() const;

 private:
  SharedLibrary(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  void* find(const char* symbol);

  void* handle_ = nullptr;
  std::string name_;
  std::string missing_;
};

// A table of the functions a feature uses (`Api`, function pointers), filled by
// `bind_all(library, api)` from the first of `names` that loads; the error names the missing
// library or function.
template <class Api, class BindAll>
std::expected<Api, std::string> open_library_functions(std::initializer_list<const char*> names, BindAll bind_all) {
  auto lib = SharedLibrary::open(names);
  if (!lib) return std::unexpected(lib.error());
  Api api;
  bind_all(*lib, api);
  if (auto ok = lib->bound(); !ok) return std::unexpected(ok.error());
  return api;
}

// Opening a library holds the dynamic loader's locks for the whole load, and the GUI thread
// takes them to start a thread or look up a GL function while it makes its first frame: a
// library opened on another thread then stalls that frame. Start-up defers the opens that
// background threads make until the first frame is on screen. Not deferred unless asked.
void defer_library_opens();
void allow_library_opens();  // once; later calls do nothing
// Runs `then` once opens are allowed: at once when they are, else on the thread that allows
// them (keep it short: wake the thread that opens).
void when_library_opens_allowed(std::function<void()> then);

}  // namespace korvane::kit
