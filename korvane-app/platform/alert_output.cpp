#include "korvane-app/platform/alert_output.h"

#include <SDL.h>
#include <libnotify/notify.h>

#include <cstdio>
#include <mutex>

namespace korvane::platform {

std::expected<void, std::string> play_wave_image(std::span<const std::uint8_t> wave) {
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
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
  if (dev == 0) return std::unexpected(std::string(SDL_GetError()));
  if (SDL_QueueAudio(dev, buf, len) != 0) {
    std::string err = SDL_GetError();
    SDL_CloseAudioDevice(dev);
    return std::unexpected(std::move(err));
  }
  SDL_PauseAudioDevice(dev, 0);
  while (SDL_GetQueuedAudioSize(dev) > 0) SDL_Delay(10);
  SDL_Delay(30);  // let the device play out its own buffer
  SDL_CloseAudioDevice(dev);
  return {};
}

void warning_beep() {
  // No portable system beep on Linux desktops: the terminal bell is the closest.
  std::fputs("\a", stderr);
}

std::expected<void, std::string> show_desktop_notification(const std::string& app_name, const std::string& title,
                                                           const std::string& body) {
  static std::mutex init_mu;
  {
    std::lock_guard lk(init_mu);
    if (!notify_is_initted() && !notify_init(app_name.c_str()))
      return std::unexpected("notification service unavailable");
  }
  NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  if (!n) return std::unexpected("could not build the notification");
  GError* err = nullptr;
  const bool ok = notify_notification_show(n, &err);
  std::string text;
  if (!ok) text = err && err->message ? err->message : "notification refused";
  if (err) g_error_free(err);
  g_object_unref(G_OBJECT(n));
  if (!ok) return std::unexpected(std::move(text));
  return {};
}

}  // namespace korvane::platform
