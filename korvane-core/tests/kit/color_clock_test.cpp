#include <gtest/gtest.h>

#include <cmath>

#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/color.h"

namespace kit = korvane::kit;

namespace {

uint32_t hex(kit::Color c) { return (uint32_t{c.r} << 24) | (uint32_t{c.g} << 16) | (uint32_t{c.b} << 8) | c.a; }

TEST(Color, PremultiplyInLinearLight) {
  EXPECT_EQ(hex(kit::premultiply(kit::rgba(239, 68, 68, 110))), 0xA42C2C6Eu);
  EXPECT_EQ(hex(kit::premultiply(kit::rgba(12, 34, 56, 0))), 0u);
  EXPECT_EQ(kit::premultiply(kit::rgba(12, 34, 56, 255)), kit::rgba(12, 34, 56, 255));
  EXPECT_EQ(kit::at_alpha(kit::rgba(0, 0, 0, 7), 160), kit::rgba(0, 0, 0, 160));
  // Straight -> held -> straight stays within rounding for a mid alpha.
  for (int v : {0, 5, 10, 11, 64, 128, 200, 255}) {
    const auto c = static_cast<uint8_t>(v);
    const kit::Color back = kit::unmultiply(kit::premultiply(kit::rgba(c, c, c, 128)));
    EXPECT_NEAR(back.r, c, 2) << v;
  }
  for (int v = 0; v < 256; ++v) EXPECT_EQ(kit::srgb_encode(kit::srgb_decode(static_cast<uint8_t>(v))), v);
}

TEST(Color, FadeAndPacking) {
  EXPECT_EQ(kit::fade(kit::rgba(255, 255, 255, 255), 0.25f), kit::rgba(137, 137, 137, 64));
  EXPECT_EQ(kit::fade(kit::rgba(10, 20, 30, 255), 1.0f), kit::rgba(10, 20, 30, 255));
  EXPECT_EQ(kit::to_imu32(kit::rgba(0x11, 0x22, 0x33, 0xFF)), 0xFF332211u);
  EXPECT_EQ(kit::to_imu32(kit::rgba(64, 32, 0, 128)), 0x80004080u);  // back to straight for the blender
  EXPECT_EQ(kit::to_imu32(kit::rgba(0, 0, 0, 0)), 0u);
}

// Faded answers are kept between calls: a kept one must never answer for another colour or
// factor, including factors that differ in the last bit and slots shared by many inputs.
TEST(Color, FadeKeptAnswersFollowColourAndFactor) {
  const auto reference = [](kit::Color c, float k) {
    const float a = static_cast<float>(c.a) / 255.0f * k;
    const float alpha = a * 255.0f + 0.5f;
    return kit::Color{kit::srgb_encode(kit::srgb_decode(c.r) * k), kit::srgb_encode(kit::srgb_decode(c.g) * k),
                      kit::srgb_encode(kit::srgb_decode(c.b) * k),
                      static_cast<uint8_t>(!(a * 255.0f > 0.0f) ? 0
                                           : alpha >= 255.0f    ? 255
                                                                : alpha)};
  };
  const float factors[] = {0.55f, std::nextafter(0.55f, 1.0f), 0.25f, 1.0f, 0.0f, 0.9f};
  // One colour by every factor, then the colour one alpha step on (which shares its slots).
  for (int pass = 0; pass < 3; ++pass)
    for (int v = 0; v < 256; v += 3) {
      const kit::Color c = kit::rgba(static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v),
                                     static_cast<uint8_t>(v / 2), static_cast<uint8_t>(v ^ 0x5a));
      const kit::Color next = kit::rgba(c.r, c.g, c.b, static_cast<uint8_t>(c.a + 1));
      for (const kit::Color& in : {c, next})
        for (float k : factors) ASSERT_EQ(kit::fade(in, k), reference(in, k)) << v << " x " << k << " pass " << pass;
    }
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  using namespace std::chrono_literals;
  kit::ManualClock c;
  const auto m0 = c.now_mono();
  EXPECT_EQ(c.now_unix_ms(), 1'700'000'000'000);
  c.advance(1500ms);
  EXPECT_EQ(c.now_mono() - m0, 1500ms);
  EXPECT_EQ(c.now_unix_ms(), 1'700'000'001'500);
  c.set_wall(kit::Clock::Wall{});
  EXPECT_EQ(c.now_unix_ms(), 0);
  EXPECT_EQ(c.now_mono() - m0, 1500ms);
  EXPECT_GT(kit::system_clock()->now_unix_ms(), 1'600'000'000'000);
}

}  // namespace
