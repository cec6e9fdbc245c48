#pragma once
// Values kept in a GUI context for its whole life (icon registry, style extras), keyed by
// their type. They are released when the context is destroyed.

#include <memory>
#include <typeindex>

struct ImGuiContext;

namespace korvane::ui {

namespace detail {
std::shared_ptr<void> find_context_slot(ImGuiContext* ctx, std::type_index key);
void store_context_slot(ImGuiContext* ctx, std::type_index key, std::shared_ptr<void> value);
}  // namespace detail

// The value of type T stored in ctx, or nullptr.
template <class T>
std::shared_ptr<T> find_context_value(ImGuiContext* ctx) {
  return std::static_pointer_cast<T>(detail::find_context_slot(ctx, typeid(T)));
}

// Stores value in ctx, replacing any earlier value of type T; returns the stored value.
template <class T>
std::shared_ptr<T> store_context_value(ImGuiContext* ctx, T value) {
  auto p = std::make_shared<T>(std::move(value));
  detail::store_context_slot(ctx, typeid(T), p);
  return p;
}

}  // namespace korvane::ui
