/*
 * Replays a table's painted rows from a copy of their vertices and indices while nothing they
 * depend on has changed. The constructor digests the content and drawing state, then either copies
 * the kept geometry into the draw list or notes where the buffers stand. In the second case the
 * caller paints the rows and calls finish(), which saves what was added since.
 */
#include "korvane-app/windows/trading/kept_rows.h"

#include <algorithm>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

namespace korvane::windows {

RowsDigest& RowsDigest::add_bytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) h_ = (h_ ^ p[i]) * 1099511628211ull;
  return *this;
}

RowsDigest& RowsDigest::add(std::string_view text) {
  // The length goes in first so that "ab", "c" and "a", "bc" give different digests.
  add_value(text.size());
  return add_bytes(text.data(), text.size());
}

RowsDigest rows_digest(const ui::ThemeColors& theme, ui::Language lang) {
  RowsDigest d;
  d.add_value(static_cast<const ui::ColorSet&>(theme));
  d.add_value(lang);
  return d;
}

KeptRows::KeptRows(KeptRowsPaint& kept, std::uint64_t content, const ShownRows& shown) : kept_(kept) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* w = g.CurrentWindow;
  // Hover, clicks, keyboard and edits all change what rows paint or do: those frames build them.
  quiet_ = g.HoveredWindow != w && !ImGui::IsMouseHoveringRect(w->Rect().Min, w->Rect().Max, false) &&
           g.NavWindow != w && g.ActiveIdWindow != w;
  if (!quiet_) {
    // Dropping the copy means the first quiet frame afterwards paints and records afresh.
    kept_.kept = false;
    return;
  }
  ImDrawList* dl = w->DrawList;
  const ImVec2 at = w->DC.CursorPos;
  x0_ = at.x;
  y0_ = at.y;
  // The vertices hold screen positions, so the place and clip rectangles belong in the key along
  // with the content, font and alpha.
  RowsDigest d;
  d.add_value(content);
  d.add_value(at);
  d.add_value(w->ClipRect);
  d.add_value(dl->_CmdHeader.ClipRect);
  d.add_value(dl->_CmdHeader.TextureId);
  d.add_value(shown.first);
  d.add_value(shown.last);
  d.add_value(g.Style.Alpha);
  d.add_value(g.CurrentItemFlags);
  d.add_value(g.Font);
  d.add_value(g.FontSize);
  d.add_value(g.IO.Fonts);
  key_ = d.value();
  if (kept_.kept && kept_.key == key_) {
    const int vertices = static_cast<int>(kept_.vertices.size() / sizeof(ImDrawVert));
    const int indices = static_cast<int>(kept_.indices.size());
    dl->PrimReserve(indices, vertices);
    // Read after PrimReserve, which can restart the vertex numbering when 16-bit indices run out.
    const unsigned base = dl->_VtxCurrentIdx;
    std::memcpy(dl->_VtxWritePtr, kept_.vertices.data(), kept_.vertices.size());
    dl->_VtxWritePtr += vertices;
    for (int i = 0; i < indices; ++i) dl->_IdxWritePtr[i] = static_cast<ImDrawIdx>(base + kept_.indices[i]);
    dl->_IdxWritePtr += indices;
    dl->_VtxCurrentIdx += vertices;
    // The content reaches where the last item ended; the next item starts where it did.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::Dummy(ImVec2(kept_.width, kept_.reach));
    ImGui::PopStyleVar();
    w->DC.CursorPos.y = y0_ + kept_.height;
    replayed_ = true;
    return;
  }
  vtx0_ = dl->VtxBuffer.Size;
  idx0_ = dl->IdxBuffer.Size;
  cmds0_ = dl->CmdBuffer.Size;
  base_ = dl->_VtxCurrentIdx;
}

void KeptRows::finish() {
  if (replayed_ || !quiet_) return;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  ImDrawList* dl = w->DrawList;
  // Cleared before the checks below, so a recording they reject can't leave an older one to be
  // replayed.
  kept_.kept = false;
  // Rows that started a draw command of their own (a clip, a texture, a full index range) are
  // not kept: a copy must land in the command the rows found.
  if (dl->CmdBuffer.Size != cmds0_ || dl->_VtxCurrentIdx < base_) return;
  const int vertices = dl->VtxBuffer.Size - vtx0_;
  const int indices = dl->IdxBuffer.Size - idx0_;
  kept_.vertices.resize(static_cast<std::size_t>(vertices) * sizeof(ImDrawVert));
  std::memcpy(kept_.vertices.data(), dl->VtxBuffer.Data + vtx0_, kept_.vertices.size());
  kept_.indices.resize(static_cast<std::size_t>(indices));
  // Stored relative to the first vertex: index 1203 at base 1200 is kept as 3, and a replay at
  // base 400 writes 403.
  for (int i = 0; i < indices; ++i) kept_.indices[i] = dl->IdxBuffer.Data[idx0_ + i] - base_;
  kept_.width = w->DC.CursorMaxPos.x - x0_;
  kept_.height = w->DC.CursorPos.y - y0_;
  kept_.reach = std::max(w->DC.CursorMaxPos.y - y0_, 0.0f);
  kept_.key = key_;
  kept_.kept = true;
}

}  // namespace korvane::windows
