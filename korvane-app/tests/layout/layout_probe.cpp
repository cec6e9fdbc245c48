/*
 * Recovers text from finished ImGui draw lists and reports where it is cut or covered. Both public
 * scans go through scan_window, which turns glyph quads back into characters by their texture
 * coordinates and joins neighbours into runs. find_layout_faults then tests each glyph against its
 * clip rectangle and against glyphs of other runs, while drawn_texts lists the runs with their
 * start points. The context's draw lists must already be built, and one glyph table is shared by
 * all calls, so the scans belong on one thread.
 */
#include "korvane-app/tests/layout/layout_probe.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

namespace korvane::testing {
namespace {

// Packs the bit patterns of both floats, u in the high half, so a lookup matches only exactly
// equal coordinates. That works because ImGui copies a glyph's U0 and V0 unchanged into its
// vertices.
std::uint64_t uv_key(ImVec2 uv) {
  std::uint32_t a = 0, b = 0;
  std::memcpy(&a, &uv.x, 4);
  std::memcpy(&b, &uv.y, 4);
  return (std::uint64_t{a} << 32) | b;
}

// Every glyph of every baked face by the top-left corner of its texture rectangle.
const std::unordered_map<std::uint64_t, ImWchar>& glyph_codes(ImFontAtlas* atlas) {
  // The table outlives the call and is refilled when a different atlas pointer comes in; the
  // returned reference then shows the new content.
  static ImFontAtlas* built_for = nullptr;
  static std::unordered_map<std::uint64_t, ImWchar> codes;
  if (built_for != atlas) {
    codes.clear();
    for (const ImFont* f : atlas->Fonts)
      for (const ImFontGlyph& g : f->Glyphs)
        if (g.Visible) codes.emplace(uv_key({g.U0, g.V0}), static_cast<ImWchar>(g.Codepoint));
    built_for = atlas;
  }
  return codes;
}

// Writes one to three bytes, which covers codes up to 0xFFFF. For example, 0x645 gives 0xD9 (0xC0
// | 0x19) and then 0x85 (0x80 | 0x05).
void append_utf8(std::string& out, unsigned c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// box is the whole quad before clipping, clip is the rectangle of its draw command, and run
// indexes Scan::runs.
struct Glyph {
  ImRect box;
  ImRect clip;
  std::size_t run;
};

struct Scan {
  std::vector<Glyph> glyphs;
  std::vector<std::string> runs;
};

// Glyph quads as ImDrawList::PrimRectUV writes them: indices (0 1 2 0 2 3) over the corners
// min, (max.x, min.y), max, (min.x, max.y), with texture coordinates of a baked glyph.
Scan scan_window(const ImGuiWindow* w, ImFontAtlas* atlas) {
  Scan s;
  const auto& codes = glyph_codes(atlas);
  const ImDrawList* dl = w->DrawList;
  for (const ImDrawCmd& cmd : dl->CmdBuffer) {
    // Callback commands carry no text geometry, and a glyph can only come from the atlas texture.
    if (cmd.UserCallback != nullptr || cmd.TextureId != atlas->TexID) continue;
    const ImRect clip(cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w);
    const unsigned end = cmd.IdxOffset + cmd.ElemCount;
    // Starting afresh here means a run never spans two draw commands, so all glyphs of a run share
    // one clip rectangle.
    const Glyph* prev = nullptr;
    for (unsigned i = cmd.IdxOffset; i + 3 <= end;) {
      const ImDrawIdx* ix = dl->IdxBuffer.Data + i;
      // The length test comes first so that ix[3] to ix[5] are not read past the command's end.
      // Anything else is stepped over as one triangle, which lets the scan find a quad that starts
      // at the next one.
      const bool quad = i + 6 <= end && ix[1] == ix[0] + 1 && ix[2] == ix[0] + 2 && ix[3] == ix[0] &&
                        ix[4] == ix[0] + 2 && ix[5] == ix[0] + 3;
      if (!quad) {
        i += 3;
        prev = nullptr;
        continue;
      }
      i += 6;
      const ImDrawVert* v = dl->VtxBuffer.Data + cmd.VtxOffset + ix[0];
      const bool axis =
          v[0].pos.y == v[1].pos.y && v[1].pos.x == v[2].pos.x && v[3].pos.x == v[0].pos.x && v[3].pos.y == v[2].pos.y;
      const auto code = codes.find(uv_key(v[0].uv));
      // Text this faint is a background mark (the chart's watermark): other text may cover it.
      const bool faint = ((v[0].col >> IM_COL32_A_SHIFT) & 0xFF) < 0x20;
      // Solid shapes have one texture point at all corners, so equal coordinates mean a fill and
      // not a glyph. Each rejected quad also ends the current run.
      if (!axis || faint || (v[0].uv.x == v[2].uv.x && v[0].uv.y == v[2].uv.y) || code == codes.end()) {
        prev = nullptr;
        continue;
      }
      Glyph g{ImRect(v[0].pos, v[2].pos), clip, 0};
      // Glyphs that follow on along one line make one run (one text, or texts side by side).
      const bool follows = prev != nullptr && g.box.Min.x >= prev->box.Min.x &&
                           g.box.Min.x - prev->box.Max.x < prev->box.GetHeight() * 1.5f &&
                           g.box.Min.y < prev->box.Max.y && g.box.Max.y > prev->box.Min.y;
      if (follows) {
        g.run = prev->run;
        // Spaces leave no quad, so they are inferred from the gap. After a glyph 10 high, a gap of
        // 3 adds a space, a gap of 1 adds none, and a gap of 15 has already started a new run.
        const float gap = g.box.Min.x - prev->box.Max.x;
        if (gap > prev->box.GetHeight() * 0.2f) s.runs[g.run] += ' ';
      } else {
        g.run = s.runs.size();
        s.runs.emplace_back();
      }
      append_utf8(s.runs[g.run], code->second);
      s.glyphs.push_back(g);
      // push_back may move the vector's storage, so prev is taken again after every push.
      prev = &s.glyphs.back();
    }
  }
  return s;
}

// The fixture's panel body itself, not a window inside it: a child's name is its whole path.
bool is_panel_body(const ImGuiWindow* w) {
  // Only the first 17 characters of the last path part are compared, because ImGui appends an id
  // to a child's name.
  const char* leaf = std::strrchr(w->Name, '/');
  return std::strncmp(leaf != nullptr ? leaf + 1 : w->Name, "layout_panel_body", 17) == 0;
}

bool same_rect(const ImRect& a, const ImRect& b) {
  return std::abs(a.Min.x - b.Min.x) < 1 && std::abs(a.Min.y - b.Min.y) < 1 && std::abs(a.Max.x - b.Max.x) < 1 &&
         std::abs(a.Max.y - b.Max.y) < 1;
}

}  // namespace

std::vector<LayoutFault> find_layout_faults(ImGuiContext* ctx) {
  std::vector<LayoutFault> out;
  ImFontAtlas* atlas = ctx->IO.Fonts;
  for (const ImGuiWindow* w : ctx->Windows) {
    // The context keeps windows that were not submitted this frame; their draw lists are stale.
    if (!w->Active || w->Hidden || w->DrawList == nullptr) continue;
    Scan s = scan_window(w, atlas);
    std::vector<bool> reported(s.runs.size(), false);
    // A region of its own that scrolls sideways (a wide table, or a window inside one) may cut
    // text at its edge; the panel body itself may not, nor may a widget's own clip rectangle.
    bool window_clip_ok_x = false;
    // The walk ends at the first window that is not a child, so a top-level window's own sideways
    // scroll bar excuses nothing.
    for (const ImGuiWindow* p = w; p != nullptr && (p->Flags & ImGuiWindowFlags_ChildWindow); p = p->ParentWindow)
      if (!is_panel_body(p) && p->ScrollbarX) window_clip_ok_x = true;
    const bool own_scroll_x = w->ScrollbarX && !is_panel_body(w);
    if ((w->Flags & ImGuiWindowFlags_ChildWindow) && !own_scroll_x && w->DC.CursorMaxPos.x > w->InnerRect.Max.x + 1)
      out.push_back({LayoutFault::Kind::Beyond, w->Name, {}, {}, w->DC.CursorMaxPos.x, w->InnerRect.Max.x});
    for (const Glyph& g : s.glyphs) {
      const bool window_clip = same_rect(g.clip, w->ClipRect) || same_rect(g.clip, w->InnerClipRect);
      // A cell's own clip rectangle meets the window's where the cell runs under the window's edge.
      auto near = [](float a, float b) { return std::abs(a - b) < 1; };
      // Cut means crossing the edge: with clip.Min.x at 100, a glyph from 95 to 105 is cut, one
      // from 90 to 99 is wholly hidden and not counted, and one from 99.5 is within the one-pixel
      // slack.
      const bool cut_left = g.box.Min.x < g.clip.Min.x - 1 && g.box.Max.x > g.clip.Min.x;
      const bool cut_right = g.box.Max.x > g.clip.Max.x + 1 && g.box.Min.x < g.clip.Max.x;
      const bool cut_top = g.box.Min.y < g.clip.Min.y - 1 && g.box.Max.y > g.clip.Min.y;
      const bool cut_bottom = g.box.Max.y > g.clip.Max.y + 1 && g.box.Min.y < g.clip.Max.y;
      auto at_edge = [&](float clip, float ImVec2::*axis, bool max_side) {
        const ImVec2& outer = max_side ? w->ClipRect.Max : w->ClipRect.Min;
        const ImVec2& inner = max_side ? w->InnerClipRect.Max : w->InnerClipRect.Min;
        return near(clip, outer.*axis) || near(clip, inner.*axis);
      };
      const bool edge_x = window_clip || ((!cut_left || at_edge(g.clip.Min.x, &ImVec2::x, false)) &&
                                          (!cut_right || at_edge(g.clip.Max.x, &ImVec2::x, true)));
      const bool edge_y = window_clip || ((!cut_top || at_edge(g.clip.Min.y, &ImVec2::y, false)) &&
                                          (!cut_bottom || at_edge(g.clip.Max.y, &ImVec2::y, true)));
      // A cut is excused only when it lies at the window's own edge and scrolling can reach the
      // rest. Sideways, a scrolling parent region counts too; vertically, only this window's
      // scroll bar does.
      const bool fault = ((cut_left || cut_right) && !(edge_x && window_clip_ok_x)) ||
                         ((cut_top || cut_bottom) && !(edge_y && w->ScrollbarY));
      if (fault && !reported[g.run]) {
        reported[g.run] = true;
        out.push_back({LayoutFault::Kind::Clipped, w->Name, s.runs[g.run], {}, g.box.Min.x, g.box.Min.y});
      }
    }
    // Glyphs of two texts on one another: a third of the smaller glyph covered. Glyphs next to
    // each other in one run may touch.
    std::vector<std::size_t> order(s.glyphs.size());
    // Indices are sorted rather than glyphs, which leaves s.glyphs in draw order.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return s.glyphs[a].box.Min.x < s.glyphs[b].box.Min.x; });
    std::vector<std::pair<std::size_t, std::size_t>> pairs_seen;
    for (std::size_t a = 0; a < order.size(); ++a) {
      const Glyph& ga = s.glyphs[order[a]];
      for (std::size_t b = a + 1; b < order.size(); ++b) {
        const Glyph& gb = s.glyphs[order[b]];
        // Left edges ascend from here on, so no later glyph can reach ga either.
        if (gb.box.Min.x >= ga.box.Max.x) break;
        if (ga.run == gb.run) continue;
        ImRect in = ga.box;
        in.ClipWith(gb.box);
        if (in.Min.x >= in.Max.x || in.Min.y >= in.Max.y) continue;
        // Only what shows counts: both glyphs within their clip rectangles.
        ImRect va = ga.box, vb = gb.box;
        va.ClipWith(ga.clip);
        vb.ClipWith(gb.clip);
        in = va;
        in.ClipWith(vb);
        // Clipping disjoint boxes leaves Min past Max. This must be checked before GetArea, since
        // two negative sides would multiply to a positive area.
        if (in.Min.x >= in.Max.x || in.Min.y >= in.Max.y) continue;
        const float smaller = std::min(ga.box.GetArea(), gb.box.GetArea());
        // The visible overlap is measured against the full, unclipped glyph. For glyphs of 10x12
        // and 6x10 the limit is 60 / 3 = 20 square pixels.
        if (in.GetArea() < smaller / 3.0f) continue;
        // Ordering the two runs makes (5, 2) and (2, 5) the same key, so each pair is reported
        // once per window.
        const std::pair<std::size_t, std::size_t> key = std::minmax(ga.run, gb.run);
        if (std::find(pairs_seen.begin(), pairs_seen.end(), key) != pairs_seen.end()) continue;
        pairs_seen.push_back(key);
        out.push_back({LayoutFault::Kind::Overlap, w->Name, s.runs[ga.run], s.runs[gb.run], in.Min.x, in.Min.y});
      }
    }
  }
  return out;
}

std::vector<DrawnText> drawn_texts(ImGuiContext* ctx, const std::string& window_part) {
  std::vector<DrawnText> out;
  for (const ImGuiWindow* w : ctx->Windows) {
    if (!w->Active || w->Hidden || w->DrawList == nullptr) continue;
    // A child window's name contains its parent's, so a parent's name selects its children as
    // well.
    if (std::string_view(w->Name).find(window_part) == std::string_view::npos) continue;
    const Scan s = scan_window(w, ctx->IO.Fonts);
    std::vector<bool> seen(s.runs.size(), false);
    for (const Glyph& g : s.glyphs)
      if (!seen[g.run]) {
        // The first glyph of a run is its leftmost, so its corner is where the text starts.
        seen[g.run] = true;
        out.push_back({w->Name, s.runs[g.run], g.box.Min.x, g.box.Min.y});
      }
  }
  return out;
}

std::string describe(const LayoutFault& f) {
  // For Beyond, f.y holds the x position of the window's edge, not a height.
  if (f.kind == LayoutFault::Kind::Beyond)
    return fmt::format("items of {} reach x={:.0f}, past its edge at x={:.0f} where it does not scroll sideways",
                       f.window, f.x, f.y);
  if (f.kind == LayoutFault::Kind::Clipped)
    return fmt::format("clipped in {} at ({:.0f},{:.0f}): \"{}\"", f.window, f.x, f.y, f.text);
  return fmt::format("overlap in {} at ({:.0f},{:.0f}): \"{}\" over \"{}\"", f.window, f.x, f.y, f.text, f.other);
}

}  // namespace korvane::testing
