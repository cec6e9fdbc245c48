#pragma once
// The 101 pictograms of the interface: each has a built-in picture (an icon-font glyph or
// a small vector drawing) that a PNG file in the icon folder may replace for the run.
// Also the icon buttons, the logo mark, the chart word mark and the tinted frame.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <imgui.h>

#include "korvane-app/shell/shell.h"
#include "korvane-app/ui/theme.h"

namespace korvane::ui {

enum class Icon : std::uint8_t {
  Close,
  Trash,
  Delete,
  SidebarOpen,
  SidebarClosed,
  Undo,
  Redo,
  Settings,
  Lock,
  Unlock,
  Eye,
  EyeOff,
  DragHandle,
  ObjectTree,
  More,
  Magnet,
  Copy,
  Select,
  TrendLine,
  HorizontalLine,
  VerticalLine,
  Ray,
  Extended,
  CrossLine,
  Polyline,
  HorizontalRay,
  PriceRange,
  DateRange,
  ParallelChannel,
  DisjointChannel,
  Pitchfork,
  Fib,
  FibExtension,
  FibFan,
  FibArcs,
  FibTimeZones,
  FibCircles,
  FibSpeedResistanceFan,
  GannFan,
  GannBox,
  Shapes,
  Rectangle,
  RotatedRectangle,
  Ellipse,
  Triangle,
  Arc,
  Curve,
  Brush,
  Highlighter,
  ArrowMarker,
  Flag,
  Text,
  Note,
  CalloutBox,
  PriceLabel,
  Measure,
  Long,
  Short,
  Forecast,
  BarsPattern,
  CyclicLines,
  SineWave,
  ElliottWave,
  AbcdPattern,
  HeadShoulders,
  OrderBlock,
  FairValueGap,
  BreakerBlock,
  PremiumDiscount,
  LiquidityLevel,
  ChochLabel,
  BosLabel,
  PowerOfThree,
  Imbalance,
  Wyckoff,
  Indicators,
  Journal,
  OrderFlowDelta,
  VolumeProfile,
  Tape,
  Bell,
  Search,
  ThemeToggle,
  AutoScale,
  Volume,
  Draw,
  Chart,
  Camera,
  Replay,
  Gear,
  Fullscreen,
  ExitFullscreen,
  Compare,
  Alert,
  ChevronDown,
  ChevronRight,
  Star,
  StarFilled,
  Check,
  Info,
  Plus,
};
inline constexpr std::size_t kIconCount = 101;

struct IconInfo {
  std::string_view stem;      // "trend-line"
  std::string_view file;      // "trend-line.png"; empty for copy and exit-fullscreen
  char32_t glyph = 0;         // icon-font code point; 0 for drawn icons
  float glyph_scale = 0.72f;  // glyph size as a share of the rectangle height
};
const IconInfo& icon_info(Icon icon);

// A texture uploaded to the GPU; released when the last handle goes.
struct IconTexture {
  ImTextureID id = nullptr;
  std::uint32_t width = 0, height = 0;
  std::function<void()> release;
  IconTexture() = default;
  IconTexture(const IconTexture&) = delete;
  IconTexture& operator=(const IconTexture&) = delete;
  ~IconTexture() {
    if (release) release();
  }
};
using TextureHandle = std::shared_ptr<const IconTexture>;
using IconRegistry = std::unordered_map<Icon, TextureHandle>;
// Uploads straight-alpha RGBA; nullptr when it cannot.
using TextureUploader = std::function<TextureHandle(const shell::IconData& image, std::string_view debug_name)>;

// Uploads one image through OpenGL (the main window's context must be current).
TextureHandle upload_gl_texture(const shell::IconData& image, std::string_view debug_name);

// "assets/icons" next to the executable, else in the development layout, else relative.
std::filesystem::path icon_dir();
// Every icon file found and decoded in `dir`, uploaded as a texture (OpenGL by default).
IconRegistry load_custom_icons(ImGuiContext* ctx, const std::filesystem::path& dir);
IconRegistry load_custom_icons(ImGuiContext* ctx, const std::filesystem::path& dir, const TextureUploader& upload);
void store_icon_registry(IconRegistry registry, ImGuiContext* ctx);
std::optional<IconRegistry> find_icon_registry(ImGuiContext* ctx);

// Paints the icon into [min, max]; the tint colours built-in pictures only.
void paint_icon(ImDrawList* painter, ImVec2 min, ImVec2 max, Icon icon, Color tint);
// One icon-font glyph centred on the rectangle at max(scale * height, 8) points.
void paint_icon_glyph(ImDrawList* painter, ImVec2 min, ImVec2 max, char32_t glyph, float scale, Color color);
// The glyph's font size: max(scale * height, 8).
inline float icon_glyph_size(float height, float scale) { return scale * height > 8.0f ? scale * height : 8.0f; }
// Five-pointed star, first vertex straight above the centre, clockwise on screen.
std::array<ImVec2, 10> star_points(ImVec2 centre, float outer_radius, float inner_radius);

struct IconResponse {
  bool clicked = false;
  bool hovered = false;
};
IconResponse small_icon_button(const ThemeColors& colors, Icon icon, float width, float height,
                               std::string_view tooltip);
IconResponse icon_toggle_button(Icon icon, bool active, const ThemeColors& colors, float size,
                                std::string_view tooltip);

// The sign-in screen's mark: a size x size square taken from the layout.
void paint_logo_mark(float size, Color background, Color outline, Color side_candle, Color middle_candle);
// The chart watermark; returns its width (0 when nothing is painted).
float paint_wordmark(ImDrawList* painter, float left, float bottom, float size, Color color, float opacity);

// A framed section: content runs inside a 7 x 3 px inner margin on `fill`.
void begin_tinted_frame();
void end_tinted_frame(const ThemeColors& colors, Color fill);
template <class F>
auto tinted_frame(const ThemeColors& colors, Color fill, F&& content) {
  begin_tinted_frame();
  if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
    content();
    end_tinted_frame(colors, fill);
  } else {
    auto result = content();
    end_tinted_frame(colors, fill);
    return result;
  }
}
// The frame's stroke: border1 moved 40 % of the way toward the fill, byte by byte.
Color tinted_frame_stroke(Color border1, Color fill);
// The word mark's paint colour for an opacity (clamped to 0..1).
Color wordmark_color(Color color, float opacity);

namespace detail {
void paint_drawn_icon(ImDrawList* dl, ImVec2 min, ImVec2 max, Icon icon, Color tint);
}

}  // namespace korvane::ui
