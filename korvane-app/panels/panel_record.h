#pragma once
// A panel kind's stored record as its row gives it: where it sits in the "panel_settings"
// section and how it reads and writes (for the state), and how it goes into and out of the
// open panels' window states (for loading and saving settings). A window folder defines its
// kind's hooks; the kind's row points at them.
#include <optional>
#include <utility>

#include "korvane-app/docking/panel_id.h"
#include "korvane-app/panels/window_states.h"
#include "korvane-app/state/panel_record_format.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::panels {

struct PanelRecordHooks {
  state::PanelRecordFormat format;
  // The stored record (in its written form) into the panel's window state; what else the state
  // holds (scroll, pin, an open settings card) stays. Null: the window reads its record itself.
  void (*load)(WindowStates& states, const docking::PanelId& panel, const kit::JsonValue& record) = nullptr;
  // The panel's record; nothing while the panel has no state. Null: the kind's stored entries
  // are kept as they were read.
  std::optional<kit::JsonValue> (*save)(const WindowStates& states, const docking::PanelId& panel) = nullptr;
  // The built-in record into the panel's window state, when it has one (the rest stays). Null:
  // the window reads its record itself.
  void (*reset)(WindowStates& states, const docking::PanelId& panel) = nullptr;
  // A new panel of the kind starts from the kind's stored default record.
  bool seeds_new_panels = false;
};

// The hooks of a record kept in the window state `State`: `Read` and `Write` are the record's
// reader and writer (they also make the format's normalizer), `Put` takes a record into the
// state, `Get` gives the state's record.
template <class State, auto Read, auto Write, auto Put, auto Get>
constexpr PanelRecordHooks window_record_hooks(state::PanelRecordFormat format, bool seeds_new_panels = false) {
  format.normalize = state::normalized_record<Read, Write>;
  format.builtin = [] { return kit::JsonValue(Write(Get(State{}))); };
  return {
      .format = format,
      .load =
          [](WindowStates& states, const docking::PanelId& panel, const kit::JsonValue& record) {
            if (auto r = Read(record, kit::JsonSource::Tree)) Put(states.get<State>(panel), std::move(*r));
          },
      .save = [](const WindowStates& states, const docking::PanelId& panel) -> std::optional<kit::JsonValue> {
        const State* st = states.find<State>(panel);
        if (!st) return std::nullopt;
        return Write(Get(*st));
      },
      .reset =
          [](WindowStates& states, const docking::PanelId& panel) {
            if (State* st = states.find<State>(panel)) Put(*st, Get(State{}));
          },
      .seeds_new_panels = seeds_new_panels,
  };
}

}  // namespace korvane::panels
