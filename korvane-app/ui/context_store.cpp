/*
 * Attaches a type-keyed map of shared values to an ImGui context. Both detail functions reach it
 * through slots(), which searches the context's hooks; a lookup never creates the map, the first
 * store does. Nothing here locks, so callers must not use one context from two threads at once.
 */
#include "korvane-app/ui/context_store.h"

#include <map>

#include <imgui.h>
#include <imgui_internal.h>

namespace korvane::ui {
namespace {

using Slots = std::map<std::type_index, std::shared_ptr<void>>;

// The slots live in the user data of a shutdown hook, which frees them with the context.
const ImGuiID kStoreOwner = ImHashStr("korvane.context_store");

void release_slots(ImGuiContext*, ImGuiContextHook* hook) {
  delete static_cast<Slots*>(hook->UserData);
  // slots() passes over a hook with null user data, so the freed map can't be found again.
  hook->UserData = nullptr;
}

Slots* slots(ImGuiContext* ctx, bool create) {
  if (ctx == nullptr) return nullptr;
  for (ImGuiContextHook& h : ctx->Hooks)
    if (h.Owner == kStoreOwner && h.Type == ImGuiContextHookType_Shutdown && h.UserData != nullptr)
      return static_cast<Slots*>(h.UserData);
  if (!create) return nullptr;
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_Shutdown;
  hook.Owner = kStoreOwner;
  hook.Callback = release_slots;
  auto* s = new Slots();
  hook.UserData = s;
  // ImGui copies the hook, so a local one is enough.
  ImGui::AddContextHook(ctx, &hook);
  return s;
}

}  // namespace

namespace detail {

std::shared_ptr<void> find_context_slot(ImGuiContext* ctx, std::type_index key) {
  Slots* s = slots(ctx, false);
  if (s == nullptr) return nullptr;
  auto it = s->find(key);
  return it == s->end() ? nullptr : it->second;
}

void store_context_slot(ImGuiContext* ctx, std::type_index key, std::shared_ptr<void> value) {
  if (Slots* s = slots(ctx, true)) (*s)[key] = std::move(value);
}

}  // namespace detail
}  // namespace korvane::ui
