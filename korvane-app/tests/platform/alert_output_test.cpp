#include "korvane-app/platform/alert_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace korvane::platform {
namespace {

// A 16-bit mono PCM image of `samples` silent samples at 8 kHz.
std::vector<std::uint8_t> silent_wave(std::uint32_t samples) {
  const std::uint32_t data = samples * 2;
  std::vector<std::uint8_t> w(44 + data, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&w[at], &v, 4); };
  auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&w[at], &v, 2); };
  std::memcpy(&w[0], "RIFF", 4);
  put32(4, 36 + data);
  std::memcpy(&w[8], "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, 8000);
  put32(28, 16000);
  put16(32, 2);
  put16(34, 16);
  std::memcpy(&w[36], "data", 4);
  put32(40, data);
  return w;
}

// Each chime plays on a thread of its own; several at once must not tear the audio
// subsystem down under one another.
TEST(AlertOutput, ChimesPlayedAtOnceAllFinish) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::vector<std::uint8_t> wave = silent_wave(80);
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < 5; ++k) ok[i] += play_wave_image(wave).has_value() ? 1 : 0;
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ok[i], 5) << "thread " << i;
}

}  // namespace
}  // namespace korvane::platform
