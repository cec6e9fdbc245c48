/*
 * Turns icon identifiers into pictures on ImGui draw lists and builds small widgets and brand
 * marks on top of them. At load time icon_dir picks a folder, load_custom_icons decodes and
 * uploads the files found there, and store_icon_registry keeps the textures in an ImGui context.
 * At paint time paint_icon looks in the current context's registry first, then falls back to the
 * static table's font glyph, then to a vector drawing. Tinted frames keep their open state in the
 * context as well, so each begin needs its matching end on the same window.
 */
#include "korvane-app/ui/icons.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>
#include <vector>

#include <epoxy/gl.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include "korvane-app/platform/known_folders.h"
#include "korvane-app/ui/context_store.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::ui {
namespace {

// Row order must match the Icon enum, because icon_info indexes by enum value and
// load_custom_icons turns the row number back into an Icon. A row inserted out of place shifts the
// picture of each icon after it. An empty file name means no replacement is looked up; a zero
// glyph sends paint_icon to the vector drawing.
const IconInfo kIcons[kIconCount] = {
    {"close", "close.png", 0xE4F6, 0.75f},                                   // 0
    {"trash", "trash.png", 0xE4A8, 0.72f},                                   // 1
    {"delete", "delete.png", 0xE4A8, 0.72f},                                 // 2
    {"sidebar-open", "sidebar-open.png", 0xEAB6, 0.72f},                     // 3
    {"sidebar-closed", "sidebar-closed.png", 0xEC24, 0.72f},                 // 4
    {"undo", "undo.png", 0xE038, 0.72f},                                     // 5
    {"redo", "redo.png", 0xE036, 0.72f},                                     // 6
    {"settings", "settings.png", 0xE22A, 0.72f},                             // 7
    {"lock", "lock.png", 0xE2FA, 0.72f},                                     // 8
    {"unlock", "unlock.png", 0xE306, 0.72f},                                 // 9
    {"eye", "eye.png", 0xE220, 0.72f},                                       // 10
    {"eye-off", "eye-off.png", 0xE224, 0.72f},                               // 11
    {"drag-handle", "drag-handle.png", 0xEAE2, 0.72f},                       // 12
    {"object-tree", "object-tree.png", 0xE67C, 0.72f},                       // 13
    {"more", "more.png", 0xE1FE, 0.72f},                                     // 14
    {"magnet", "magnet.png", 0xE680, 0.72f},                                 // 15
    {"copy", "", 0xE1CA, 0.72f},                                             // 16
    {"select", "select.png", 0xE1DC, 0.72f},                                 // 17
    {"trend-line", "trend-line.png", 0, 0.72f},                              // 18
    {"horizontal-line", "horizontal-line.png", 0, 0.72f},                    // 19
    {"vertical-line", "vertical-line.png", 0, 0.72f},                        // 20
    {"ray", "ray.png", 0, 0.72f},                                            // 21
    {"extended", "extended.png", 0xE534, 0.72f},                             // 22
    {"cross-line", "cross-line.png", 0xE1D6, 0.72f},                         // 23
    {"polyline", "polyline.png", 0, 0.72f},                                  // 24
    {"horizontal-ray", "horizontal-ray.png", 0, 0.72f},                      // 25
    {"price-range", "price-range.png", 0, 0.72f},                            // 26
    {"date-range", "date-range.png", 0, 0.72f},                              // 27
    {"parallel-channel", "parallel-channel.png", 0, 0.72f},                  // 28
    {"disjoint-channel", "disjoint-channel.png", 0, 0.72f},                  // 29
    {"pitchfork", "pitchfork.png", 0, 0.72f},                                // 30
    {"fib", "fib.png", 0, 0.72f},                                            // 31
    {"fib-extension", "fib-extension.png", 0, 0.72f},                        // 32
    {"fib-fan", "fib-fan.png", 0, 0.72f},                                    // 33
    {"fib-arcs", "fib-arcs.png", 0, 0.72f},                                  // 34
    {"fib-time-zones", "fib-time-zones.png", 0, 0.72f},                      // 35
    {"fib-circles", "fib-circles.png", 0, 0.72f},                            // 36
    {"fib-speed-resistance-fan", "fib-speed-resistance-fan.png", 0, 0.72f},  // 37
    {"gann-fan", "gann-fan.png", 0, 0.72f},                                  // 38
    {"gann-box", "gann-box.png", 0, 0.72f},                                  // 39
    {"shapes", "shapes.png", 0xEC5E, 0.78f},                                 // 40
    {"rectangle", "rectangle.png", 0, 0.72f},                                // 41
    {"rotated-rectangle", "rotated-rectangle.png", 0, 0.72f},                // 42
    {"ellipse", "ellipse.png", 0, 0.72f},                                    // 43
    {"triangle", "triangle.png", 0, 0.72f},                                  // 44
    {"arc", "arc.png", 0, 0.72f},                                            // 45
    {"curve", "curve.png", 0xEB00, 0.72f},                                   // 46
    {"brush", "brush.png", 0xE590, 0.72f},                                   // 47
    {"highlighter", "highlighter.png", 0xEC76, 0.72f},                       // 48
    {"arrow-marker", "arrow-marker.png", 0xE52E, 0.72f},                     // 49
    {"flag", "flag.png", 0xE244, 0.72f},                                     // 50
    {"text", "text.png", 0xE48A, 0.72f},                                     // 51
    {"note", "note.png", 0xE348, 0.72f},                                     // 52
    {"callout-box", "callout-box.png", 0xE17A, 0.72f},                       // 53
    {"price-label", "price-label.png", 0xE478, 0.72f},                       // 54
    {"measure", "measure.png", 0xE6B8, 0.72f},                               // 55
    {"long", "long.png", 0xE4AE, 0.72f},                                     // 56
    {"short", "short.png", 0xE4AC, 0.72f},                                   // 57
    {"forecast", "forecast.png", 0, 0.72f},                                  // 58
    {"bars-pattern", "bars-pattern.png", 0, 0.72f},                          // 59
    {"cyclic-lines", "cyclic-lines.png", 0, 0.72f},                          // 60
    {"sine-wave", "sine-wave.png", 0xEA9A, 0.72f},                           // 61
    {"elliott-wave", "elliott-wave.png", 0, 0.72f},                          // 62
    {"abcd-pattern", "abcd-pattern.png", 0, 0.72f},                          // 63
    {"head-shoulders", "head-shoulders.png", 0, 0.72f},                      // 64
    {"order-block", "order-block.png", 0, 0.72f},                            // 65
    {"fair-value-gap", "fair-value-gap.png", 0, 0.72f},                      // 66
    {"breaker-block", "breaker-block.png", 0, 0.72f},                        // 67
    {"premium-discount", "premium-discount.png", 0, 0.72f},                  // 68
    {"liquidity-level", "liquidity-level.png", 0, 0.72f},                    // 69
    {"choch-label", "choch-label.png", 0, 0.72f},                            // 70
    {"bos-label", "bos-label.png", 0, 0.72f},                                // 71
    {"power-of-three", "power-of-three.png", 0, 0.72f},                      // 72
    {"imbalance", "imbalance.png", 0, 0.72f},                                // 73
    {"wyckoff", "wyckoff.png", 0, 0.72f},                                    // 74
    {"indicators", "indicators.png", 0xE156, 0.72f},                         // 75
    {"journal", "journal.png", 0xE34E, 0.72f},                               // 76
    {"order-flow-delta", "order-flow-delta.png", 0xE150, 0.72f},             // 77
    {"volume-profile", "volume-profile.png", 0xE152, 0.72f},                 // 78
    {"tape", "tape.png", 0xEB7A, 0.72f},                                     // 79
    {"bell", "bell.png", 0xE0CE, 0.72f},                                     // 80
    {"search", "search.png", 0xE30C, 0.72f},                                 // 81
    {"theme-toggle", "theme-toggle.png", 0xE18C, 0.72f},                     // 82
    {"auto-scale", "auto-scale.png", 0xE536, 0.72f},                         // 83
    {"volume", "volume.png", 0xE44A, 0.72f},                                 // 84
    {"draw", "draw.png", 0xE3AE, 0.72f},                                     // 85
    {"chart", "chart.png", 0xE154, 0.72f},                                   // 86
    {"camera", "camera.png", 0xE10E, 0.72f},                                 // 87
    {"replay", "replay.png", 0xE1A0, 0.72f},                                 // 88
    {"gear", "gear.png", 0xE272, 0.72f},                                     // 89
    {"fullscreen", "fullscreen.png", 0xE1D0, 0.72f},                         // 90
    {"exit-fullscreen", "", 0xE1CE, 0.72f},                                  // 91
    {"compare", "compare.png", 0xE83C, 0.72f},                               // 92
    {"alert", "alert.png", 0xE5E8, 0.72f},                                   // 93
    {"chevron-down", "chevron-down.png", 0, 0.72f},                          // 94
    {"chevron-right", "chevron-right.png", 0, 0.72f},                        // 95
    {"star", "star.png", 0xE46A, 0.72f},                                     // 96
    {"star-filled", "star-filled.png", 0, 0.72f},                            // 97
    {"check", "check.png", 0xE182, 0.72f},                                   // 98
    {"info", "info.png", 0xE2CE, 0.72f},                                     // 99
    {"plus", "plus.png", 0xE3D4, 0.72f},                                     // 100
};

ImU32 icon_col(Color held) { return kit::to_imu32(held); }

// Upload through OpenGL; the GL context of the main window is current on the GUI thread.
TextureHandle upload_gl(const shell::IconData& image, std::string_view) {
  // GL never hands out zero as a texture name, so a value still zero after the call means nothing
  // was created and the caller gets a null handle.
  GLuint tex = 0;
  glGenTextures(1, &tex);
  if (tex == 0) return nullptr;
  glBindTexture(GL_TEXTURE_2D, tex);
  // The default minifying filter expects mipmaps. Only level 0 is uploaded, so without this
  // setting the texture would be incomplete and would not sample its pixels.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Clamping stops linear filtering from blending the opposite edge of the picture into its border
  // pixels.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows are read without padding, whatever alignment was set before. A 3-pixel row is 12 bytes;
  // under an alignment of 8 GL would step 16 bytes per row and shear the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // GL reads width * height * 4 bytes from the buffer, so it must hold at least that many. The
  // pixels are copied before the call returns, and the image may be freed afterwards.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  auto t = std::make_shared<IconTexture>();
  // The GL name travels inside ImGui's pointer-sized texture id; the renderer backend has to turn
  // it back into the same integer.
  t->id = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex));
  t->width = image.width;
  t->height = image.height;
  // Captures the name by value and runs from the IconTexture destructor. The last handle must
  // therefore go while the GL context still exists and is current on that thread.
  t->release = [tex] { glDeleteTextures(1, &tex); };
  return t;
}

// Uses symlink_status, which does not follow links, so a symbolic link to a folder is refused. A
// missing path or an access error also gives false instead of throwing.
bool is_real_directory(const std::filesystem::path& p) {
  std::error_code ec;
  auto st = std::filesystem::symlink_status(p, ec);
  return !ec && std::filesystem::is_directory(st);
}

// Moves one channel the fraction t of the way and rounds to nearest: from 200 to 100 at 0.4 gives
// 160. The clamp keeps the cast to a byte defined even when t lies outside 0..1.
std::uint8_t mix_byte(std::uint8_t from, std::uint8_t to, float t) {
  const float v = std::round(static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * t);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Open tinted frames; each splits the draw list on its own, so frames may nest.
struct OpenFrame {
  // Outer top-left corner of the frame, taken before the inner margin is applied.
  ImVec2 start;
  // Held by pointer so that the splitter, which owns the channel buffers, stays put while the
  // entry moves into and out of the vector.
  std::shared_ptr<ImDrawListSplitter> splitter;
};
struct FrameStack {
  // The last entry is the innermost open frame; frames close in reverse order of opening.
  std::vector<OpenFrame> open;
};

}  // namespace

// An out-of-range value falls back to the last row instead of reading past the table: 200 becomes
// index 100, the plus icon.
const IconInfo& icon_info(Icon icon) {
  const auto i = std::min<std::size_t>(static_cast<std::size_t>(icon), kIconCount - 1);
  return kIcons[i];
}

// The final relative path is returned without a check and resolves against the working directory.
// If it does not exist, load_custom_icons finds no files and the built-in pictures remain in use.
std::filesystem::path icon_dir() {
  const std::filesystem::path fallback = std::filesystem::path("assets") / "icons";
  auto exe = platform::current_executable_path();
  if (!exe || !exe->has_parent_path()) return fallback;
  const auto folder = exe->parent_path();
  const auto beside = folder / "assets" / "icons";
  if (is_real_directory(beside)) return beside;
  // Climbs three levels from the executable's folder: /src/out/x/bin leads to
  // /src/crates/korvane-app/assets/icons.
  const auto dev = folder / ".." / ".." / ".." / "crates" / "korvane-app" / "assets" / "icons";
  if (is_real_directory(dev)) return dev;
  return fallback;
}

// The debug name has no effect on this path, since upload_gl ignores it.
TextureHandle upload_gl_texture(const shell::IconData& image, std::string_view debug_name) {
  return upload_gl(image, debug_name);
}

IconRegistry load_custom_icons(ImGuiContext* ctx, const std::filesystem::path& dir) {
  return load_custom_icons(ctx, dir, upload_gl);
}

// The result is sparse: it holds an entry only for icons whose file was found, read, decoded and
// uploaded. A failure skips that one icon, and a missing key later means the built-in picture. The
// context argument is not used here, so the result still has to go through store_icon_registry
// before anything paints with it.
IconRegistry load_custom_icons(ImGuiContext*, const std::filesystem::path& dir, const TextureUploader& upload) {
  IconRegistry registry;
  for (std::size_t i = 0; i < kIconCount; ++i) {
    const IconInfo& info = kIcons[i];
    // Joining an empty name would give the folder itself, which exists and would then be read as
    // if it were a picture.
    if (info.file.empty()) continue;
    const auto path = dir / info.file;
    std::error_code ec;
    // A missing file is the normal case and passes without a log line. The error_code overload
    // keeps file system errors from throwing out of the loop.
    if (!std::filesystem::exists(path, ec) || ec) continue;
    auto bytes = kit::read_file_bytes(path);
    if (!bytes) continue;
    auto image = shell::decode_icon(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    // Only a file that was read but cannot be decoded is reported; the loop then goes on with the
    // next icon.
    if (!image) {
      kit::logger("korvane::icons")->warn("failed to decode {}", info.file);
      continue;
    }
    // An empty uploader yields no entries at all, and a null handle from a failed upload is never
    // stored.
    if (auto tex = upload ? upload(*image, info.file) : nullptr) registry[static_cast<Icon>(i)] = std::move(tex);
  }
  return registry;
}

// Must target the context that is current while the interface draws, because paint_icon looks only
// there.
void store_icon_registry(IconRegistry registry, ImGuiContext* ctx) {
  store_context_value<IconRegistry>(ctx, std::move(registry));
}

// Returns a copy of the map. The handles are shared, so the textures stay alive at least as long
// as the copy does; painting avoids this cost by using the stored value directly.
std::optional<IconRegistry> find_icon_registry(ImGuiContext* ctx) {
  if (auto r = find_context_value<IconRegistry>(ctx)) return *r;
  return std::nullopt;
}

void paint_icon(ImDrawList* dl, ImVec2 min, ImVec2 max, Icon icon, Color tint) {
  if (dl == nullptr) return;
  // Looked up without copying the registry: painting runs for every icon every frame.
  if (auto reg = find_context_value<IconRegistry>(ImGui::GetCurrentContext())) {
    // A caller may have stored a registry with a null handle; such an entry counts as absent and
    // the built-in picture is painted.
    auto it = reg->find(icon);
    if (it != reg->end() && it->second) {
      // The whole picture is stretched over the rectangle, so a 32 x 16 file becomes square in a
      // square button. White multiplies each texel by one, which keeps the file's own colours.
      dl->AddImage(it->second->id, min, max, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
      return;
    }
  }
  const IconInfo& info = icon_info(icon);
  if (info.glyph != 0) {
    paint_icon_glyph(dl, min, max, info.glyph, info.glyph_scale, tint);
  } else {
    detail::paint_drawn_icon(dl, min, max, icon, tint);
  }
}

void paint_icon_glyph(ImDrawList* dl, ImVec2 min, ImVec2 max, char32_t glyph, float scale, Color color) {
  if (dl == nullptr) return;
  // A 20-pixel-high rectangle at 0.72 gives 14.4. At 10 pixels the product is 7.2 and is raised to
  // 8, so in very small rectangles the glyph can reach past the edges.
  const float size = icon_glyph_size(max.y - min.y, scale);
  ImFont* font = find_font(FontFamily::Phosphor, size);
  if (font == nullptr) return;
  std::string text;
  kit::append_utf8(text, glyph);
  // FLT_MAX and 0 switch off the width limit and wrapping. The extent is the advance width by the
  // line height, so it is this box that gets centred, not the visible ink.
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size());
  const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  dl->AddText(font, size, ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f), icon_col(color), text.c_str(),
              text.c_str() + text.size());
}

// Even indices lie on the outer radius and odd ones on the inner, 36 degrees apart. Index 0 is at
// (c.x, c.y - outer) and index 5, half a turn later, at (c.x, c.y + inner).
std::array<ImVec2, 10> star_points(ImVec2 c, float outer, float inner) {
  std::array<ImVec2, 10> p;
  for (int i = 0; i < 10; ++i) {
    // Screen y grows downwards, so a growing angle turns clockwise.
    const float a = -IM_PI / 2.0f + static_cast<float>(i) * (IM_PI / 5.0f);
    const float r = (i % 2 == 0) ? outer : inner;
    p[static_cast<std::size_t>(i)] = ImVec2(c.x + r * std::cos(a), c.y + r * std::sin(a));
  }
  return p;
}

IconResponse small_icon_button(const ThemeColors& colors, Icon icon, float width, float height,
                               std::string_view tooltip) {
  // The icon value joins the ID, so buttons with equal or empty tooltips stay distinct. Two
  // buttons with the same icon and tooltip in one ID scope would still clash, and the caller must
  // then push an ID of its own.
  ImGui::PushID(static_cast<int>(icon));
  const std::string id = "##small_icon_" + std::string(tooltip);
  IconResponse r;
  // ImGui asserts that neither dimension is zero.
  r.clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(width, height));
  // This and the rectangle calls below describe the last submitted item, so they must come before
  // any other item is added.
  r.hovered = ImGui::IsItemHovered();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (r.hovered) {
    // Draw list order is paint order: the hover background has to be added before the icon or it
    // would cover it.
    dl->AddRectFilled(min, max, icon_col(colors.bg3), 4.0f);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  const Color tint = (icon == Icon::Trash || icon == Icon::Delete) ? colors.bear : colors.text1;
  // The 4-pixel inset turns a 24 x 24 button into a 16 x 16 icon, whose glyph at 0.72 is 11.52
  // high.
  paint_icon(dl, ImVec2(min.x + 4, min.y + 4), ImVec2(max.x - 4, max.y - 4), icon, tint);
  // The precision argument bounds the read, as a string_view need not end in a null byte, and a
  // percent sign in the tooltip is not taken as a format.
  if (r.hovered && !tooltip.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(tooltip.size()), tooltip.data());
  ImGui::PopID();
  return r;
}

// Only reports the click; flipping the active state is up to the caller. Active wins over hover,
// so hovering an active button changes just the cursor and shows the tooltip.
IconResponse icon_toggle_button(Icon icon, bool active, const ThemeColors& colors, float size,
                                std::string_view tooltip) {
  ImGui::PushID(static_cast<int>(icon));
  const std::string id = "##icon_toggle_" + std::string(tooltip);
  IconResponse r;
  r.clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(size, size));
  r.hovered = ImGui::IsItemHovered();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Zero alpha stands for no background, and the fill below is skipped for it.
  Color bg{0, 0, 0, 0};
  Color tint = colors.text1;
  if (active) {
    bg = kit::at_alpha(colors.accent, 40);
    tint = colors.accent_h;
  } else if (r.hovered) {
    bg = colors.bg3;
    tint = colors.text0;
  }
  if (bg.a != 0) dl->AddRectFilled(min, max, icon_col(bg), 5.0f);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  paint_icon(dl, ImVec2(min.x + 6, min.y + 6), ImVec2(max.x - 6, max.y - 6), icon, tint);
  if (r.hovered && !tooltip.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(tooltip.size()), tooltip.data());
  ImGui::PopID();
  return r;
}

void paint_logo_mark(float size, Color background, Color outline, Color side_candle, Color middle_candle) {
  // Written as a negated comparison so that NaN is rejected together with zero and negative sizes.
  if (!(size > 0.0f)) return;
  // Reserves the square in the layout first; its top-left corner then becomes the origin for the
  // drawing.
  ImGui::Dummy(ImVec2(size, size));
  const ImVec2 o = ImGui::GetItemRectMin();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 end(o.x + size, o.y + size);
  const float radius = 0.225f * size;
  dl->AddRectFilled(o, end, icon_col(background), radius);
  dl->AddRect(o, end, icon_col(outline), radius, 0, 1.0f);
  // Inset by one pixel so the wash stays inside the outline, with the radius reduced by the same
  // pixel to keep the corners parallel. The floor matters for tiny marks: at size 4 the outer
  // radius is 0.9.
  dl->AddRectFilled(ImVec2(o.x + 1, o.y + 1), ImVec2(end.x - 1, end.y - 1), icon_col(Color{61, 61, 61, 12}),
                    std::max(radius - 1.0f, 0.0f));

  // The candles use a 64-unit grid over the middle three quarters of the square. At size 128 a
  // unit is 1.5 pixels, the grid is 96 wide and starts 16 pixels in on each side.
  const float unit = 0.75f * size / 64.0f;
  const ImVec2 inner(o.x + size / 8.0f, o.y + size / 8.0f);
  // Keeps wicks at least one pixel thick: at size 32 a unit is 0.375, and 2.4 units would be only
  // 0.9.
  const float wick = std::max(2.4f * unit, 1.0f);
  auto at = [&](float x, float y) { return ImVec2(inner.x + x * unit, inner.y + y * unit); };
  struct Candle {
    float wick_x, wick_top, wick_bottom, x0, y0, x1, y1;
    bool middle;
  };
  // Each wick's x is the midpoint of its body, such as (8 + 20) / 2 = 14; change them together to
  // keep the candles symmetric.
  const Candle candles[] = {
      {14, 18, 52, 8, 24, 20, 44, false}, {32, 10, 50, 26, 16, 38, 44, true}, {50, 14, 46, 44, 20, 56, 40, false}};
  for (const Candle& c : candles) {
    const ImU32 colour = icon_col(c.middle ? middle_candle : side_candle);
    dl->AddLine(at(c.wick_x, c.wick_top), at(c.wick_x, c.wick_bottom), colour, wick);
    dl->AddRectFilled(at(c.x0, c.y0), at(c.x1, c.y1), colour);
  }
}

// Scales the colour's own alpha instead of replacing it: opacity 0.5 on alpha 255 gives 127.5,
// rounded to 128.
Color wordmark_color(Color color, float opacity) {
  const float o = std::clamp(opacity, 0.0f, 1.0f);
  const float a = std::clamp(std::round(o * static_cast<float>(color.a)), 0.0f, 255.0f);
  return kit::at_alpha(color, static_cast<std::uint8_t>(a));
}

// With a null draw list nothing is painted but the width is still returned, so it can serve for
// measuring. A size or opacity that is not above zero returns 0 before that.
float paint_wordmark(ImDrawList* dl, float left, float bottom, float size, Color color, float opacity) {
  if (!(size > 0.0f)) return 0.0f;
  if (!(std::clamp(opacity, 0.0f, 1.0f) > 0.0f)) return 0.0f;
  const float unit = size / 64.0f;
  if (dl != nullptr) {
    const ImU32 paint = icon_col(wordmark_color(color, opacity));
    // Screen y grows downwards, so the top of the mark is the bottom edge minus its height.
    const ImVec2 o(left, bottom - size);
    auto at = [&](float x, float y) { return ImVec2(o.x + x * unit, o.y + y * unit); };
    // Both bars are listed clockwise on screen, from bottom left up and round, the winding ImGui
    // expects for anti-aliased fills.
    const ImVec2 bar1[] = {at(10, 48), at(24, 12), at(34, 12), at(20, 48)};
    const ImVec2 bar2[] = {at(30, 48), at(44, 12), at(54, 12), at(40, 48)};
    dl->AddConvexPolyFilled(bar1, 4, paint);
    dl->AddConvexPolyFilled(bar2, 4, paint);
    // Without the font the two bars are still drawn and the returned width does not change.
    if (ImFont* font = wordmark_font()) {
      const float text_size = 48.0f * unit;
      const char* text = "KORVANE";
      const ImVec2 extent = font->CalcTextSizeA(text_size, FLT_MAX, 0.0f, text);
      // Unit 30 is the middle of the bars, which run from 12 to 48; the text is centred vertically
      // on it.
      const ImVec2 anchor = at(80, 30);
      dl->AddText(font, text_size, ImVec2(anchor.x, anchor.y - extent.y * 0.5f), paint, text);
    }
  }
  // A fixed width, not the measured text: size 32 gives 140. The text starts at unit 80, which
  // leaves it 200 units, so other wording or another font may need a new figure.
  return 280.0f * unit;
}

// Alpha is mixed like the other channels, and the result is multiplied by it once at the end. A
// border byte of 60 and a fill byte of 110 mix to 80.
Color tinted_frame_stroke(Color border1, Color fill) {
  const Color straight{mix_byte(border1.r, fill.r, 0.4f), mix_byte(border1.g, fill.g, 0.4f),
                       mix_byte(border1.b, fill.b, 0.4f), mix_byte(border1.a, fill.a, 0.4f)};
  return kit::premultiply(straight);
}

void begin_tinted_frame() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  // The stack is created on first use and belongs to the context, so frames in separate ImGui
  // contexts do not mix.
  auto stack = find_context_value<FrameStack>(ctx);
  if (!stack) stack = store_context_value(ctx, FrameStack{});
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Content goes to the front channel so the frame can be painted behind it afterwards.
  OpenFrame f{ImGui::GetCursorScreenPos(), std::make_shared<ImDrawListSplitter>()};
  f.splitter->Split(dl, 2);
  f.splitter->SetCurrentChannel(dl, 1);
  // The margin is applied before the group opens, so the group's rectangle covers the content
  // alone and end_tinted_frame can add the same 7 and 3 on the far side.
  ImGui::SetCursorScreenPos(ImVec2(f.start.x + 7.0f, f.start.y + 3.0f));
  stack->open.push_back(std::move(f));
  ImGui::BeginGroup();
}

// EndGroup comes first because it makes the whole group the last item, whose lower right corner is
// read below. It runs even if no frame is recorded, so a group must be open on entry.
void end_tinted_frame(const ThemeColors& colors, Color fill) {
  ImGui::EndGroup();
  auto stack = find_context_value<FrameStack>(ImGui::GetCurrentContext());
  if (!stack || stack->open.empty()) return;
  OpenFrame f = std::move(stack->open.back());
  stack->open.pop_back();
  const ImVec2 start = f.start;
  const ImVec2 content_max = ImGui::GetItemRectMax();
  const ImVec2 end(content_max.x + 7.0f, content_max.y + 3.0f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Fill and stroke go to the back channel: they are added after the content, once its size is
  // known, yet end up behind it.
  f.splitter->SetCurrentChannel(dl, 0);
  dl->AddRectFilled(start, end, icon_col(fill));
  dl->AddRect(start, end, icon_col(tinted_frame_stroke(colors.border1, fill)), 0.0f, 0, 1.0f);
  // Joins the channels back into one stream, back one first. It must act on the draw list that was
  // split, so the same window has to be current as in begin_tinted_frame.
  f.splitter->Merge(dl);
  // Goes back to the outer corner and submits one item of the full size, so layout and later item
  // queries include the margin. Content of 100 x 20 gives an item of 114 x 26.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(end.x - start.x, end.y - start.y));
}

}  // namespace korvane::ui
