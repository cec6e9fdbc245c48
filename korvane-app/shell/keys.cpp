/*
 * Keeps the key events of the current frame per ImGui context and translates SDL keycodes into Key
 * values. The shell's event handler passes keyboard events through key_from_sdl and queues them
 * per window. As a frame begins, that queue goes to set_frame_key_events, and frame_key_events
 * reads it back by context until the next frame replaces it.
 */
#include "korvane-app/shell/keys.h"

#include <unordered_map>

#include <SDL_keycode.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace korvane::shell {
namespace {

// GUI thread only, like the contexts themselves.
std::unordered_map<ImGuiContext*, std::vector<KeyEvent>>& registry() {
  static std::unordered_map<ImGuiContext*, std::vector<KeyEvent>> events;
  return events;
}

// Without this, a later context at the same address would inherit the old events and, already
// being in the map, get no hook.
void forget_context(ImGuiContext* ctx, ImGuiContextHook*) { registry().erase(ctx); }

}  // namespace

// The span views the stored vector, so it is valid only until the next set_frame_key_events for
// this context or its shutdown. An unknown context gives an empty span.
std::span<const KeyEvent> frame_key_events(ImGuiContext* ctx) {
  auto it = registry().find(ctx);
  if (it == registry().end()) return {};
  return it->second;
}

void set_frame_key_events(ImGuiContext* ctx, std::vector<KeyEvent> events) {
  if (ctx == nullptr) return;
  auto [it, added] = registry().try_emplace(ctx);
  // Hooked on first insertion only, or every frame would add another hook to the context.
  if (added) {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = forget_context;
    ImGui::AddContextHook(ctx, &hook);
  }
  it->second = std::move(events);
}

Key key_from_sdl(std::int32_t keycode) {
  auto offset = [](Key first, std::int32_t n) { return static_cast<Key>(static_cast<int>(first) + n); };
  if (keycode >= SDLK_a && keycode <= SDLK_z) return offset(Key::A, keycode - SDLK_a);
  if (keycode >= SDLK_0 && keycode <= SDLK_9) return offset(Key::Num0, keycode - SDLK_0);
  // SDL numbers keypad 0 after keypad 9, so it has its own case below. Keypad 7 is 6 past keypad 1
  // and gives Num1 + 6, Num7.
  if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9) return offset(Key::Num1, keycode - SDLK_KP_1);
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return offset(Key::F1, keycode - SDLK_F1);
  // SDL's codes for F13 onwards do not follow F12's, hence a second range.
  if (keycode >= SDLK_F13 && keycode <= SDLK_F24) return offset(Key::F13, keycode - SDLK_F13);
  switch (keycode) {
    case SDLK_KP_0:
      return Key::Num0;
    case SDLK_LEFT:
      return Key::ArrowLeft;
    case SDLK_RIGHT:
      return Key::ArrowRight;
    case SDLK_UP:
      return Key::ArrowUp;
    case SDLK_DOWN:
      return Key::ArrowDown;
    case SDLK_HOME:
      return Key::Home;
    case SDLK_END:
      return Key::End;
    case SDLK_PAGEUP:
      return Key::PageUp;
    case SDLK_PAGEDOWN:
      return Key::PageDown;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return Key::Enter;
    case SDLK_TAB:
      return Key::Tab;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_DELETE:
      return Key::Delete;
    case SDLK_INSERT:
      return Key::Insert;
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
      return Key::Plus;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      return Key::Minus;
    case SDLK_EQUALS:
    case SDLK_KP_EQUALS:
      return Key::Equals;
    case SDLK_SLASH:
    case SDLK_KP_DIVIDE:
      return Key::Slash;
    case SDLK_BACKSLASH:
      return Key::Backslash;
    case SDLK_COMMA:
    case SDLK_KP_COMMA:
      return Key::Comma;
    case SDLK_PERIOD:
    case SDLK_KP_PERIOD:
      return Key::Period;
    case SDLK_LEFTBRACKET:
      return Key::OpenBracket;
    case SDLK_RIGHTBRACKET:
      return Key::CloseBracket;
    case SDLK_QUOTE:
      return Key::Quote;
    case SDLK_SEMICOLON:
      return Key::Semicolon;
    case SDLK_BACKQUOTE:
      return Key::Backquote;
    case SDLK_COLON:
      return Key::Colon;
    case SDLK_KP_VERTICALBAR:
      return Key::Pipe;
    case SDLK_QUESTION:
      return Key::Question;
    case SDLK_COPY:
      return Key::Copy;
    case SDLK_CUT:
      return Key::Cut;
    case SDLK_PASTE:
      return Key::Paste;
    // Modifier and lock keys give None, which the shell's event handler drops; unmapped keys give
    // Other and are still queued.
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return Key::None;
    default:
      return Key::Other;
  }
}

}  // namespace korvane::shell
