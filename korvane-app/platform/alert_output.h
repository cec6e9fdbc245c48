#pragma once
// Sound and desktop notifications for fired alerts. Both block their thread until done and are
// meant for a worker thread of their own.
#include <cstdint>
#include <expected>
#include <span>
#include <stop_token>
#include <string>

namespace korvane::platform {

// Plays a complete in-memory WAVE image and waits until it has finished, or until `stop` is
// asked; the error text when no sound could be played.
std::expected<void, std::string> play_wave_image(std::span<const std::uint8_t> wave, std::stop_token stop = {});
// The system's warning sound, when the tone cannot be played.
void warning_beep();

// One notification (application name, summary, body); the error text when the service
// refused it. Without a notification service this fails quietly.
std::expected<void, std::string> show_desktop_notification(const std::string& app_name, const std::string& title,
                                                           const std::string& body);

}  // namespace korvane::platform
