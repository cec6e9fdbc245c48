/*
 * Runs ImGui frames without a window and reads back what they drew. Input set between frames goes
 * into the context's IO or a list of pending key events, which begin_frame() hands to the shell;
 * end_frame() renders, drops those events and puts back the context that was current before.
 * HeadlessWindows keeps one such GUI per key: the first request in a frame begins that window's
 * frame, and its end_frame() renders the windows asked for and destroys the others. The glyph
 * readers use the current context's draw data, so a frame must have been rendered there first.
 */
#include "testing/gui/headless_gui.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <utility>

#include <imgui_internal.h>

#include "korvane-app/shell/shell.h"
#include "korvane-app/ui/fonts.h"

namespace korvane::testing {

std::string test_font_cache_dir() {
  if (const char* bin_dir = std::getenv("KORVANE_BINARY_DIR"); bin_dir != nullptr && *bin_dir != '\0')
    return std::string(bin_dir) + "/test-font-cache";
  // The test program's own folder of the build tree.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : (exe.parent_path() / "test-font-cache").string();
}

ImFontAtlas* shared_font_atlas() {
  // Building every face at every size takes long enough to do once per process.
  static ImFontAtlas* atlas = [] {
    auto* fonts = new ImFontAtlas();
    ImGuiContext* builder = ImGui::CreateContext(fonts);
    ui::init_fonts(builder, test_font_cache_dir());
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Asking for the pixels builds the atlas if nothing has yet; NewFrame() asserts on an unbuilt
    // one.
    fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
    ImGui::DestroyContext(builder);  // the atlas is not the context's to free
    return fonts;
  }();
  return atlas;
}

// Above the indices of character keys; KeysDown has 512.
constexpr int kFirstNamedKeyIndex = 256;
static_assert(kFirstNamedKeyIndex + ImGuiKey_COUNT <= IM_ARRAYSIZE(ImGuiIO{}.KeysDown));

HeadlessGui::HeadlessGui(ImVec2 display_size) {
  ImFontAtlas* fonts = shared_font_atlas();
  ctx_ = ImGui::CreateContext(fonts);
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = display_size;
  // A fixed step keeps anything timed in frames independent of how loaded the machine is.
  io.DeltaTime = 1.0f / 60.0f;
  // With a file name ImGui would save window positions and load them again in the next test.
  io.IniFilename = nullptr;
  io.FontDefault = fonts->Fonts.empty() ? nullptr : fonts->Fonts[0];
  // Named keys sit at indices of their own, as the platform layer puts them at scan codes, so
  // code that reads a named key without its index fails here as it does on screen.
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = kFirstNamedKeyIndex + k;
}

HeadlessGui::~HeadlessGui() {
  // A body that throws leaves its frame open. EndFrame() acts on the current context, hence the
  // first check.
  if (ImGui::GetCurrentContext() == ctx_ && ctx_->WithinFrameScope) ImGui::EndFrame();
  ImGui::DestroyContext(ctx_);
}

void HeadlessGui::begin_frame() {
  previous_ = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx_);
  shell::set_frame_key_events(ctx_, std::move(pending_keys_));
  // A moved-from vector may hold anything, so it is emptied before new events are queued.
  pending_keys_.clear();
  ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
}

void HeadlessGui::end_frame() {
  ImGui::SetCurrentContext(ctx_);
  ImGui::Render();
  shell::set_frame_key_events(ctx_, {});
  // A press from key_event() lets go of all modifiers here, also those a test set earlier with
  // modifiers(); to hold them longer, set them again after the frame.
  if (std::exchange(mods_for_one_frame_, false)) modifiers({});
  // With no other context to return to, this one stays current, and drawn_glyphs() can read its
  // frame directly.
  if (previous_ != nullptr && previous_ != ctx_) ImGui::SetCurrentContext(previous_);
}

void HeadlessGui::mouse_move(ImVec2 pos) { ctx_->IO.MousePos = pos; }

void HeadlessGui::mouse_button(int button, bool down) {
  if (button >= 0 && button < IM_ARRAYSIZE(ctx_->IO.MouseDown)) ctx_->IO.MouseDown[button] = down;
}

// Adds up until a frame uses it: two calls of 1 before a frame scroll by 2.
void HeadlessGui::mouse_wheel(float vertical) { ctx_->IO.MouseWheel += vertical; }

void HeadlessGui::key(ImGuiKey key, bool down) {
  // Goes through KeyMap as readers must: named key 5 is held at KeysDown[261].
  if (key >= 0 && key < ImGuiKey_COUNT) ctx_->IO.KeysDown[ctx_->IO.KeyMap[key]] = down;
}

void HeadlessGui::modifiers(shell::KeyMods mods) {
  ImGuiIO& io = ctx_->IO;
  io.KeyCtrl = mods.ctrl;
  io.KeyShift = mods.shift;
  io.KeyAlt = mods.alt;
  io.KeySuper = mods.super;
}

void HeadlessGui::key_event(shell::KeyEvent event) {
  if (event.pressed) {
    // Of several presses queued for one frame, the last one's modifiers hold.
    modifiers(event.mods);
    mods_for_one_frame_ = true;
  }
  pending_keys_.push_back(event);
}

void HeadlessGui::type_text(std::string_view utf8) { ctx_->IO.AddInputCharactersUTF8(std::string(utf8).c_str()); }

shell::NativeWindowView HeadlessWindows::native_window(std::string_view key, std::string_view title,
                                                       shell::Rect initial, const shell::NativeWindowOptions& options) {
  // Both creating a HeadlessGui and beginning its frame change the current context, so the
  // caller's is put back before returning.
  ImGuiContext* caller = ImGui::GetCurrentContext();
  auto it = windows_.find(key);
  bool created = it == windows_.end();
  if (created) {
    Window w;
    w.gui = std::make_unique<HeadlessGui>(ImVec2(initial.width, initial.height));
    w.rect = initial;
    w.options = options;
    it = windows_.emplace(std::string(key), std::move(w)).first;
  }
  Window& w = it->second;
  w.title = title;
  // Asked for again in the same frame, the window keeps the frame already begun; a second
  // NewFrame() would lose what was drawn.
  if (!w.wanted) {
    w.wanted = true;
    w.gui->begin_frame();
  }
  ImGui::SetCurrentContext(caller);
  shell::NativeWindowView view{w.gui->ctx(), w.rect, w.close_pending, false, created};
  // Cleared after the view has copied it, so a close request is reported once.
  w.close_pending = false;
  return view;
}

void HeadlessWindows::end_frame() {
  for (auto it = windows_.begin(); it != windows_.end();) {
    // Not asked for since the last end_frame(): the window counts as closed, and its GUI goes with
    // it.
    if (!it->second.wanted) {
      it = windows_.erase(it);
      continue;
    }
    // On a window's first frame its own context was already current at begin_frame(), so the GUI's
    // own restoring does not bring the caller back.
    ImGuiContext* caller = ImGui::GetCurrentContext();
    it->second.gui->end_frame();
    ImGui::SetCurrentContext(caller);
    it->second.wanted = false;
    ++it;
  }
}

void HeadlessWindows::move(std::string_view key, shell::Rect rect) {
  if (auto it = windows_.find(key); it != windows_.end()) it->second.rect = rect;
}

void HeadlessWindows::request_close(std::string_view key) {
  if (auto it = windows_.find(key); it != windows_.end()) it->second.close_pending = true;
}

std::vector<DrawnGlyph> drawn_glyphs() {
  // Packs the exact bits of both coordinates; this finds a glyph whose texture corner was copied
  // unchanged into the vertex.
  const auto key = [](float u, float v) {
    std::uint32_t a = 0, b = 0;
    std::memcpy(&a, &u, sizeof a);
    std::memcpy(&b, &v, sizeof b);
    return (std::uint64_t{a} << 32) | b;
  };
  std::unordered_map<std::uint64_t, std::pair<const ImFontGlyph*, const ImFont*>> by_corner;
  for (const ImFont* f : ImGui::GetIO().Fonts->Fonts)
    for (const ImFontGlyph& g : f->Glyphs)
      if (g.Visible) by_corner.emplace(key(g.U0, g.V0), std::pair{&g, f});
  std::vector<DrawnGlyph> out;
  const ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr) return out;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* dl = data->CmdLists[l];
    // A glyph is a quad of four vertices, the first at the glyph's top-left texture corner.
    for (int i = 0; i + 3 < dl->VtxBuffer.Size; ++i) {
      const ImDrawVert& v = dl->VtxBuffer[i];
      const auto it = by_corner.find(key(v.uv.x, v.uv.y));
      if (it == by_corner.end()) continue;
      const auto [glyph, font] = it->second;
      // Quads are the glyph's box scaled by the drawn size over the baked one.
      const float box = glyph->Y1 - glyph->Y0;
      // Vertex i + 2 is the bottom-right corner. A face baked at 16 whose glyph box is 10 high,
      // drawn 20 high, gives 16 * 20 / 10 = 32.
      const float size = box > 0 ? font->FontSize * (dl->VtxBuffer[i + 2].pos.y - v.pos.y) / box : font->FontSize;
      out.push_back({static_cast<ImWchar>(glyph->Codepoint), font, size, v.pos});
      // With the loop's own step this passes the whole quad.
      i += 3;
    }
  }
  return out;
}

std::map<float, std::string> drawn_text_by_size() {
  std::map<float, std::string> out;
  for (const DrawnGlyph& g : drawn_glyphs())
    if (g.code < 0x80) out[std::round(g.size * 2.0f) / 2.0f] += static_cast<char>(g.code);
  return out;
}

// Two boxes of the same colour drawn one right after the other come back as one.
std::vector<ImVec4> filled_boxes(const ImDrawList& list, ImU32 fill) {
  const ImU32 rgb = fill & ~IM_COL32_A_MASK;
  std::vector<ImVec4> out;
  bool open = false;
  for (const ImDrawVert& v : list.VtxBuffer) {
    if ((v.col & ~IM_COL32_A_MASK) != rgb) {
      open = false;
      continue;
    }
    // Same colour but another alpha is the soft edge of a fill: it neither widens the box nor ends
    // the run.
    if (v.col != fill) continue;
    if (!open) out.emplace_back(v.pos.x, v.pos.y, v.pos.x, v.pos.y);
    open = true;
    ImVec4& b = out.back();
    b = ImVec4(std::min(b.x, v.pos.x), std::min(b.y, v.pos.y), std::max(b.z, v.pos.x), std::max(b.w, v.pos.y));
  }
  return out;
}

}  // namespace korvane::testing
