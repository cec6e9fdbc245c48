#include "korvane-app/shell/flat_backdrop.h"

namespace korvane::shell {

// Screens and the terminal's host window start with a window over the whole display in a flat
// colour. On a software rasteriser that is a textured, blended quad over every pixel, most of
// the frame's fill (and the bulk of the first frame's wait); a clear writes the same pixels
// far cheaper.
std::optional<std::array<float, 4>> take_flat_backdrop(ImDrawData& data, ImTextureID font_texture, ImVec2 white_uv) {
  if (data.CmdListsCount == 0 || font_texture == ImTextureID{}) return std::nullopt;
  ImDrawList& list = *data.CmdLists[0];
  if (list.CmdBuffer.Size == 0) return std::nullopt;
  ImDrawCmd& cmd = list.CmdBuffer[0];
  if (cmd.UserCallback != nullptr || cmd.GetTexID() != font_texture || cmd.ElemCount < 6) return std::nullopt;
  const ImVec2 lo = data.DisplayPos;
  const ImVec2 hi(data.DisplayPos.x + data.DisplaySize.x, data.DisplayPos.y + data.DisplaySize.y);
  if (cmd.ClipRect.x > lo.x || cmd.ClipRect.y > lo.y || cmd.ClipRect.z < hi.x || cmd.ClipRect.w < hi.y)
    return std::nullopt;
  // Two triangles over four corners, as a rectangle without rounding is drawn.
  if (cmd.IdxOffset + 6 > static_cast<unsigned>(list.IdxBuffer.Size)) return std::nullopt;
  const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
  const unsigned first = idx[0];
  const unsigned want[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
  for (int i = 0; i < 6; ++i)
    if (idx[i] != want[i]) return std::nullopt;
  if (cmd.VtxOffset + first + 4 > static_cast<unsigned>(list.VtxBuffer.Size)) return std::nullopt;
  const ImDrawVert* v = list.VtxBuffer.Data + cmd.VtxOffset + first;
  const ImVec2 corners[4] = {lo, ImVec2(hi.x, lo.y), hi, ImVec2(lo.x, hi.y)};
  for (int i = 0; i < 4; ++i) {
    if (v[i].pos.x != corners[i].x || v[i].pos.y != corners[i].y) return std::nullopt;
    if (v[i].uv.x != white_uv.x || v[i].uv.y != white_uv.y || v[i].col != v[0].col) return std::nullopt;
  }
  // Blended at full alpha the quad leaves its own colour and alpha 1 behind, as the clear does.
  if ((v[0].col >> IM_COL32_A_SHIFT & 0xFFu) != 0xFFu) return std::nullopt;
  auto channel = [&](int shift) { return static_cast<float>(v[0].col >> shift & 0xFFu) / 255.0f; };
  std::array<float, 4> colour{channel(IM_COL32_R_SHIFT), channel(IM_COL32_G_SHIFT), channel(IM_COL32_B_SHIFT), 1.0f};
  cmd.IdxOffset += 6;
  cmd.ElemCount -= 6;
  return colour;
}

}  // namespace korvane::shell
