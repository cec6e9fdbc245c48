#pragma once
// The frame update: a constant table of steps run in a fixed order every frame. Each step
// runs only in the frame kinds its entry names; the two gates narrow the kind of the frame
// and so end it early.
#include <cstdint>
#include <span>
#include <string_view>

#include "korvane-app/app/frame_context.h"

namespace korvane::app {

struct App;

using StepFn = void (*)(App&, FrameContext&);

struct FrameStep {
  std::string_view name;
  StepFn run;
  std::uint8_t kinds;  // FrameKind bits
};

std::span<const FrameStep> frame_steps();

// One frame: every step of the table whose kinds include the frame's kind, in order.
void app_update(App& app, FrameContext& frame);

}  // namespace korvane::app
