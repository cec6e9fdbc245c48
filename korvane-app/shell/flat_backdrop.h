#pragma once
// A frame that starts with one flat rectangle over the whole screen: the clear can paint it.
#include <array>
#include <optional>

#include <imgui.h>

namespace korvane::shell {

// When the first shape of `data` is an opaque rectangle over the whole display in one colour
// and drawn with the atlas's white texel, removes it from the draw data and returns its colour
// (RGBA in 0..1) for the clear; else leaves the draw data alone and returns nothing.
std::optional<std::array<float, 4>> take_flat_backdrop(ImDrawData& data, ImTextureID font_texture, ImVec2 white_uv);

}  // namespace korvane::shell
