#pragma once
// The state of every open tool window, kept across frames by panel id. A window asks for its
// own state type; the first ask makes it with its defaults. Closing a panel erases its state.
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "korvane-app/docking/panel_id.h"

namespace korvane::panels {

class WindowStates {
 public:
  template <class T>
  T& get(const docking::PanelId& id) {
    Slot& s = slots_[id];
    if (!s.value || s.type != std::type_index(typeid(T))) {
      s.value = std::make_shared<T>();
      s.type = std::type_index(typeid(T));
    }
    return *static_cast<T*>(s.value.get());
  }
  template <class T>
  T* find(const docking::PanelId& id) {
    auto it = slots_.find(id);
    if (it == slots_.end() || it->second.type != std::type_index(typeid(T))) return nullptr;
    return static_cast<T*>(it->second.value.get());
  }
  template <class T>
  const T* find(const docking::PanelId& id) const {
    auto it = slots_.find(id);
    if (it == slots_.end() || it->second.type != std::type_index(typeid(T))) return nullptr;
    return static_cast<const T*>(it->second.value.get());
  }
  bool contains(const docking::PanelId& id) const { return slots_.contains(id); }
  void erase(const docking::PanelId& id) { slots_.erase(id); }
  template <class F>
  void for_each_id(F&& f) const {
    for (const auto& [id, s] : slots_) f(id);
  }

 private:
  struct Slot {
    std::shared_ptr<void> value;
    std::type_index type = std::type_index(typeid(void));
  };
  std::unordered_map<docking::PanelId, Slot> slots_;
};

}  // namespace korvane::panels
