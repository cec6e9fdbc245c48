#include "korvane-app/platform/alert_output.h"
#include "korvane-app/platform/session_bus.h"

#include <SDL.h>
#include <libnotify/notify.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "korvane-core/kit/shared_library.h"

namespace korvane::platform {
namespace {

constexpr Uint16 kDeviceFrames = 256;

// libnotify, opened at the first notification (see kit/shared_library.h).
struct NotifyLibrary {
  decltype(&::notify_is_initted) is_initted = nullptr;
  decltype(&::notify_init) init = nullptr;
  decltype(&::notify_notification_new) notification_new = nullptr;
  decltype(&::notify_notification_show) show = nullptr;
  decltype(&::g_error_free) error_free = nullptr;  // GLib and GObject, which libnotify loads
  decltype(&::g_object_unref) object_unref = nullptr;
};

std::expected<NotifyLibrary, std::string> load_notify_library() {
  return kit::open_library_functions<NotifyLibrary>({"libnotify.so.4"}, [](kit::SharedLibrary& lib, NotifyLibrary& n) {
    lib.bind(n.is_initted, "notify_is_initted");
    lib.bind(n.init, "notify_init");
    lib.bind(n.notification_new, "notify_notification_new");
    lib.bind(n.show, "notify_notification_show");
    lib.bind(n.error_free, "g_error_free");
    lib.bind(n.object_unref, "g_object_unref");
  });
}

}  // namespace

std::expected<void, std::string> play_wave_image(std::span<const std::uint8_t> wave, std::stop_token stop) {
  // SDL's audio start and stop are not thread-safe: one chime quitting the subsystem under
  // another's open device crashes. Each output plays its chimes in turn, but several outputs
  // (or callers) may play at once, so chimes take turns here.
  static std::mutex audio_mu;
  std::lock_guard audio_lock(audio_mu);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::unexpected(std::string(SDL_GetError()));
  struct AudioGuard {
    ~AudioGuard() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
  } audio_guard;
  SDL_AudioSpec spec{};
  Uint8* buf = nullptr;
  Uint32 len = 0;
  SDL_RWops* rw = SDL_RWFromConstMem(wave.data(), static_cast<int>(wave.size()));
  if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len)) return std::unexpected(std::string(SDL_GetError()));
  struct WavGuard {
    Uint8* b;
    ~WavGuard() { SDL_FreeWAV(b); }
  } wav_guard{buf};
  // A short device buffer: closing the device waits for the buffer under way, so the one the
  // file asks for (4096 frames) held a stopped chime for a quarter of a second.
  spec.samples = kDeviceFrames;
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
  if (dev == 0) return std::unexpected(std::string(SDL_GetError()));
  if (SDL_QueueAudio(dev, buf, len) != 0) {
    std::string err = SDL_GetError();
    SDL_CloseAudioDevice(dev);
    return std::unexpected(std::move(err));
  }
  SDL_PauseAudioDevice(dev, 0);
  // Woken by a stop at once, else every 10 ms to look at the queue.
  std::mutex wait_mu;
  std::condition_variable_any wake;
  std::unique_lock wait_lock(wait_mu);
  while (SDL_GetQueuedAudioSize(dev) > 0 && !stop.stop_requested())
    wake.wait_for(wait_lock, stop, std::chrono::milliseconds(10), [] { return false; });
  // Let the device play out its own buffer.
  if (!stop.stop_requested()) wake.wait_for(wait_lock, stop, std::chrono::milliseconds(30), [] { return false; });
  if (stop.stop_requested()) SDL_ClearQueuedAudio(dev);
  SDL_CloseAudioDevice(dev);
  return {};
}

void warning_beep() {
  // No portable system beep on Linux desktops: the terminal bell is the closest.
  std::fputs("\a", stderr);
}

std::expected<void, std::string> show_desktop_notification(const std::string& app_name, const std::string& title,
                                                           const std::string& body) {
  if (session_bus_off()) return std::unexpected("desktop notices are off: the session bus did not answer at start");
  static const std::expected<NotifyLibrary, std::string> loaded = load_notify_library();
  if (!loaded) return std::unexpected(loaded.error());
  const NotifyLibrary& lib = *loaded;
  static std::mutex init_mu;
  {
    std::lock_guard lk(init_mu);
    if (!lib.is_initted() && !lib.init(app_name.c_str())) return std::unexpected("notification service unavailable");
  }
  NotifyNotification* n = lib.notification_new(title.c_str(), body.c_str(), nullptr);
  if (!n) return std::unexpected("could not build the notification");
  GError* err = nullptr;
  const bool ok = lib.show(n, &err);
  std::string text;
  if (!ok) text = err && err->message ? err->message : "notification refused";
  if (err) lib.error_free(err);
  lib.object_unref(n);
  if (!ok) return std::unexpected(std::move(text));
  return {};
}

}  // namespace korvane::platform
